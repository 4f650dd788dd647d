/*
 * Shows message boxes with an owner chosen from the window focus, fits dialogs to their background
 * pictures and tracks whether the running page command met page calls without an answer.
 * KP_AfxMessageBox asks that tracking first, so a plain OK box can be dropped in favour of one
 * no-answer message. The tracking state sits in three file-level variables that KpPageCommandScope
 * saves, resets and puts back, so commands may nest.
 */
#include "core/data/KpCoreFuncs.h"

#include "core/data/PageAnswer.h"
#include "core/data/KpGlobals.h"
#include "platform/html/WebDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <cmath>

namespace {
// The pointer turns null by itself when the window is destroyed, so KP_GetMainWnd does not return
// a dangling window.
QPointer<QWidget> g_coreFuncsMainWnd;

QWidget *mainWindow()
{
    return g_coreFuncsMainWnd;
}

bool onUiThread()
{
    // Before the application object exists this is false, so callers take the path of a foreign
    // thread.
    return qApp && QThread::currentThread() == qApp->thread();
}
} // namespace

QWidget *KP_GetMainWnd()
{
    return mainWindow();
}

void KP_SetMainWnd(QWidget *w)
{
    g_coreFuncsMainWnd = w;
}

QWidget *KP_MessageBoxOwner()
{
    // Focus and activation belong to the UI thread; a box from another thread gets no owner.
    if (!onUiThread())
        return nullptr;
    QWidget *main = mainWindow();
    QWidget *fg = QApplication::activeWindow();
    QWidget *owner = nullptr;
    // A box asked for from a bar belongs to the main window.
    for (QWidget *w = QApplication::focusWidget() ? QApplication::focusWidget() : fg; w; w = w->parentWidget()) {
        // The walk starts at the focused widget, or at the active window without one, and climbs
        // the parents to the first dock widget.
        if (qobject_cast<QDockWidget *>(w) && main) {
            main->activateWindow();
            main->setFocus();
            owner = main;
            break;
        }
    }
    // When no window of the program is active, the main window steps in, but only while visible;
    // otherwise the owner stays null.
    if (!owner && !fg && main && main->isVisible())
        owner = main;
    if (!owner)
        owner = fg;
    return owner;
}

int KP_AfxMessageBox(const QString &text, unsigned type, unsigned helpId)
{
    Q_UNUSED(helpId);
    // A dropped box reports IDOK, the only answer a plain OK box can give.
    if (KP_PageNoAnswerTakesBox(type))
        return IDOK;
    QWidget *owner = KP_MessageBoxOwner();
    const int answer = kp::win::MessageBoxService::show(text, g_strProductTitle, type, owner);
    if (onUiThread()) {
        // repaint draws at once instead of queueing, so the area under the box is restored even if
        // the caller works on without returning to the event loop.
        if (QWidget *main = mainWindow(); main && main->isVisible())
            main->repaint();
    }
    return answer;
}

int KP_Help(quint32 data, unsigned command)
{
    Q_UNUSED(command);
    return kp::win::OpenHelpTopic(data);
}

void KP_StartupMark(const char *what)
{
    // Read once, at the first call; a variable that is set but empty counts as off.
    static const bool on = !qEnvironmentVariableIsEmpty("KP_STARTUP_TRACE");
    if (on) {
        std::fprintf(stderr, "kp-startup %s\n", what);
        std::fflush(stderr);
    }
}

int KP_OS_VER_BE_VISTA()
{
    return 1;
}

int KP_AdjustSizeForDPI(QWidget *dialog, const QSize &bitmapSize)
{
    if (!dialog || bitmapSize.isEmpty())
        return 1;
    const int windowWidth = dialog->frameGeometry().width();
    // Equal widths end the call before the resize, whatever the heights are.
    if (windowWidth <= 0 || bitmapSize.width() == windowWidth)
        return 1;
    const double ratio = double(bitmapSize.width()) / double(windowWidth);
    for (QObject *o : dialog->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        // Child windows are placed in screen coordinates, so they are not scaled.
        if (!child || child->isWindow())
            continue;
        const QRect g = child->geometry();
        // Windows rectangles: right and bottom lie one past the last pixel.
        const int l = int(std::trunc(g.left() * ratio));
        const int t = int(std::trunc(g.top() * ratio));
        // Edges are scaled, not widths, so neighbours that share an edge still share it. With
        // picture width 600 and window width 480 the ratio is 1.25: a child at left 10, width 30
        // gets l = 12 and r = 50, so width 38, where scaling the width alone would give 37.
        const int r = int(std::trunc((g.left() + g.width()) * ratio));
        const int b = int(std::trunc((g.top() + g.height()) * ratio));
        child->setGeometry(l, t, r - l, b - t);
    }
    const QPoint topLeft = dialog->pos();
    dialog->resize(bitmapSize);
    dialog->move(topLeft);
    return 1;
}

int KP_AdjustSizeForDPI(QWidget *dialog, unsigned bitmapId)
{
    // A picture that cannot be loaded has an empty size, which leaves the dialog unchanged.
    return KP_AdjustSizeForDPI(dialog, KP_LoadBitmap(bitmapId).size());
}

QString KP_BitmapPath(unsigned bitmapId)
{
    return kp::sys::AppPaths::appPath(QStringLiteral("interface\\bmp\\%1.png").arg(bitmapId));
}

QImage KP_LoadBitmap(unsigned bitmapId)
{
    return QImage(KP_BitmapPath(bitmapId));
}

bool KP_CheckFilled(QLineEdit *edit, const QString &message)
{
    // The text is not trimmed, so blanks count as filled.
    if (!edit->text().isEmpty())
        return true;
    KP_AfxMessageBox(message, 0x40);
    edit->setFocus();
    return false;
}

// ---- page commands and unanswered page calls (PageAnswer.h) ----

namespace {
// The unanswered calls when the running command began (-1 outside a command), its text, and
// whether it was told.
int g_pageCmdBase = -1;
QString g_pageCmdText;
bool g_pageCmdTold = false;
} // namespace

KpPageCommandScope::KpPageCommandScope()
    : m_outerBase(g_pageCmdBase), m_outerText(g_pageCmdText), m_outerTold(g_pageCmdTold)
{
    // Only calls that go unanswered after this point count for the command: with a base of 3, a
    // count of 4 means no answer.
    g_pageCmdBase = kp::html::WebDocument::unansweredCalls();
    g_pageCmdText = QString::fromUtf16(kPageNoAnswerText);
    g_pageCmdTold = false;
}

KpPageCommandScope::~KpPageCommandScope()
{
    // The outer command gets its own told flag back, so a message shown in the inner one does not
    // silence it.
    g_pageCmdBase = m_outerBase;
    g_pageCmdText = m_outerText;
    g_pageCmdTold = m_outerTold;
}

bool KP_PageCommandAnswered()
{
    if (!onUiThread() || g_pageCmdBase < 0 || kp::html::WebDocument::unansweredCalls() <= g_pageCmdBase)
        return true;
    if (!g_pageCmdTold) {
        // Set before the box opens, so a call arriving while it is on screen does not open a
        // second one. The box goes straight to the service because KP_AfxMessageBox would come
        // back here, find the flag set and drop it.
        g_pageCmdTold = true;
        kp::win::MessageBoxService::show(g_pageCmdText, g_strProductTitle, MB_OK | MB_ICONINFORMATION,
                                         KP_MessageBoxOwner());
    }
    return false;
}

void KP_SetPageNoAnswerText(const QString &text)
{
    if (g_pageCmdBase >= 0)
        g_pageCmdText = text;
}

bool KP_PageNoAnswerTakesBox(unsigned type)
{
    // Boxes with a choice, such as yes/no, are still shown because the caller needs the answer.
    // The type is tested first, so they do not trigger the no-answer message either.
    return (type & MB_TYPEMASK) == MB_OK && !KP_PageCommandAnswered();
}
