#include "platform/win/EarlySplash.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> g_earlyPicture;
QElapsedTimer g_earlyClock;
long long g_earlyShownBefore = 0;
bool g_earlyHad = false;
}  // namespace

namespace kp::win {

void SetEarlySplash(QWidget *picture, long long shownMs)
{
    g_earlyPicture = picture;
    g_earlyHad = picture != nullptr;
    g_earlyShownBefore = shownMs;
    g_earlyClock.start();
}

long long EarlySplashElapsed()
{
    return g_earlyHad ? g_earlyShownBefore + g_earlyClock.elapsed() : -1;
}

void EndEarlySplash()
{
    if (QWidget *w = g_earlyPicture.data()) {
        g_earlyPicture = nullptr;
        w->hide();
        w->deleteLater();
    }
}

}  // namespace kp::win
