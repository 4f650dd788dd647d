// The IC-card reader: a polling thread that reads the numbers of this installation's cards and
// hands each to a target window as WM_READ_CARD, waiting until it is handled.
#pragma once

#include <QtGlobal>

class QObject;

// Reads the card key of the system information; with a key of 38 characters a running reader is
// closed and target and beep flag are kept for the next start. 1 on success.
int StartScReader(QObject *target, int beepOnRead);
// Opens the reader, loads the key and starts polling; 1 when the thread runs.
int LoadScKeyAndStart(int silent);
int InitScReader(int silent);
int CloseScReader();
// Stops a running polling thread, serving this thread's events meanwhile. 1.
int WaitScReaderStop();

// Key B of sector 0 from the key text (braces and dashes removed, 32 hexadecimal digits). 1 on success.
int DeriveSectorKey(unsigned char key[6]);
void BuildBlockKey(unsigned char key[6]);
// Beeps the open reader times times for ms milliseconds each; 0 when no reader is open.
int ScReaderBeep(int ms, int times = 1);
// 1 while a polling thread runs.
int ScReaderPolling();
