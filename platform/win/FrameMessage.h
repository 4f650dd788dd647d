// Window messages WM_USER+n as posted Qt events carrying wParam and lParam; timers by id on a window.
#pragma once
#include <QEvent>
#include <QHash>
#include <QObject>
#include <functional>

inline constexpr unsigned WM_USER = 0x0400;

namespace kp::win {

class FrameMessageEvent : public QEvent {
public:
    FrameMessageEvent(unsigned message, quintptr wParam, qintptr lParam);
    static QEvent::Type eventType();
    static bool is(const QEvent *e) { return e && e->type() == eventType(); }

    unsigned message() const { return m_message; }
    quintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }
    // The handler's answer (SendFrameMessage returns it).
    qintptr result() const { return m_result; }
    void setResult(qintptr r) { m_result = r; }

private:
    unsigned m_message;
    quintptr m_wParam;
    qintptr m_lParam;
    qintptr m_result = 0;
};

// Queues the message for target (any thread; handled on target's thread). 1 when posted.
int PostFrameMessage(QObject *target, unsigned message, quintptr wParam = 0, qintptr lParam = 0);
// Delivers the message at once on the calling thread, which must be target's; the handler's result.
qintptr SendFrameMessage(QObject *target, unsigned message, quintptr wParam = 0, qintptr lParam = 0);

// Handlers by message number for one window, without subclassing it: the map filters the window's events.
// A window may instead handle FrameMessageEvent in its own event().
class FrameMessageMap : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qintptr(quintptr wParam, qintptr lParam)>;
    // The window's map, made on first use (a child of the window).
    static FrameMessageMap *of(QObject *window);
    void on(unsigned message, Handler handler);
    void remove(unsigned message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FrameMessageMap(QObject *window);
    QHash<unsigned, Handler> m_handlers;
};

// Timers by id on a window: setting an id again restarts it with the new interval and handler.
// The handler runs on the window's thread (call these there); timers go with the window.
int SetWindowTimer(QObject *window, unsigned id, int intervalMs, std::function<void(unsigned id)> onTimer);
int KillWindowTimer(QObject *window, unsigned id);
bool HasWindowTimer(QObject *window, unsigned id);
// The interval of a running timer in milliseconds, -1 when the window has no timer of the id.
int WindowTimerInterval(QObject *window, unsigned id);

} // namespace kp::win
