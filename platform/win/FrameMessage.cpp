#include "platform/win/FrameMessage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace kp::win {

FrameMessageEvent::FrameMessageEvent(unsigned message, quintptr wParam, qintptr lParam)
    : QEvent(eventType()), m_message(message), m_wParam(wParam), m_lParam(lParam)
{
}

QEvent::Type FrameMessageEvent::eventType()
{
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

int PostFrameMessage(QObject *target, unsigned message, quintptr wParam, qintptr lParam)
{
    if (!target)
        return 0;
    QCoreApplication::postEvent(target, new FrameMessageEvent(message, wParam, lParam));
    return 1;
}

qintptr SendFrameMessage(QObject *target, unsigned message, quintptr wParam, qintptr lParam)
{
    if (!target)
        return 0;
    FrameMessageEvent e(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &e);
    return e.result();
}

FrameMessageMap::FrameMessageMap(QObject *window) : QObject(window)
{
    setObjectName(QStringLiteral("kpFrameMessageMap"));
    window->installEventFilter(this);
}

FrameMessageMap *FrameMessageMap::of(QObject *window)
{
    auto *m = window->findChild<FrameMessageMap *>(QStringLiteral("kpFrameMessageMap"), Qt::FindDirectChildrenOnly);
    return m ? m : new FrameMessageMap(window);
}

void FrameMessageMap::on(unsigned message, Handler handler) { m_handlers.insert(message, std::move(handler)); }

void FrameMessageMap::remove(unsigned message) { m_handlers.remove(message); }

bool FrameMessageMap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && FrameMessageEvent::is(event)) {
        auto *fm = static_cast<FrameMessageEvent *>(event);
        auto it = m_handlers.constFind(fm->message());
        if (it != m_handlers.constEnd()) {
            Handler h = *it; // the handler may replace itself
            fm->setResult(h(fm->wParam(), fm->lParam()));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- timers ----
namespace {

class WindowTimers : public QObject {
public:
    explicit WindowTimers(QObject *window) : QObject(window) { setObjectName(QStringLiteral("kpWindowTimers")); }
    static WindowTimers *of(QObject *window, bool create)
    {
        auto *t = window->findChild<WindowTimers *>(QStringLiteral("kpWindowTimers"), Qt::FindDirectChildrenOnly);
        return t || !create ? t : new WindowTimers(window);
    }
    QHash<unsigned, QTimer *> timers;
};

} // namespace

int SetWindowTimer(QObject *window, unsigned id, int intervalMs, std::function<void(unsigned)> onTimer)
{
    if (!window || intervalMs < 0)
        return 0;
    WindowTimers *wt = WindowTimers::of(window, true);
    QTimer *t = wt->timers.value(id);
    if (!t) {
        t = new QTimer(wt);
        wt->timers.insert(id, t);
    }
    t->disconnect();
    QObject::connect(t, &QTimer::timeout, t, [id, onTimer = std::move(onTimer)] {
        if (onTimer)
            onTimer(id);
    });
    t->start(intervalMs);
    return 1;
}

int KillWindowTimer(QObject *window, unsigned id)
{
    WindowTimers *wt = window ? WindowTimers::of(window, false) : nullptr;
    QTimer *t = wt ? wt->timers.take(id) : nullptr;
    if (!t)
        return 0;
    t->stop();
    t->deleteLater(); // the handler may be the caller
    return 1;
}

bool HasWindowTimer(QObject *window, unsigned id)
{
    WindowTimers *wt = window ? WindowTimers::of(window, false) : nullptr;
    return wt && wt->timers.contains(id);
}

int WindowTimerInterval(QObject *window, unsigned id)
{
    WindowTimers *wt = window ? WindowTimers::of(window, false) : nullptr;
    const QTimer *t = wt ? wt->timers.value(id) : nullptr;
    return t ? t->interval() : -1;
}

} // namespace kp::win
