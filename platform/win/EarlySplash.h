// The picture the launcher shows before the program's libraries are loaded. The program takes it
// over: its own splash, or the first message box, replaces it.
#pragma once

class QWidget;

namespace kp::win {

// Takes the launcher's picture (nullptr: none); shownMs is how long it has been up already.
void SetEarlySplash(QWidget *picture, long long shownMs);
// Milliseconds since the launcher's picture appeared; -1 when there was none.
long long EarlySplashElapsed();
// Closes the picture, once; later calls do nothing.
void EndEarlySplash();

}  // namespace kp::win
