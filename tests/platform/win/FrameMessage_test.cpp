#include "platform/win/FrameMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kp::win;

namespace {

// Processes events until done() or a generous limit (no timing is asserted).
template <typename F>
bool waitFor(F done)
{
    QDeadlineTimer limit(5000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class Frame : public QWidget {
public:
    QList<std::tuple<unsigned, quintptr, qintptr>> got;

protected:
    bool event(QEvent *e) override
    {
        if (FrameMessageEvent::is(e)) {
            auto *m = static_cast<FrameMessageEvent *>(e);
            got.append({m->message(), m->wParam(), m->lParam()});
            m->setResult(qintptr(m->message()) + 1);
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

TEST(FrameMessage, PostedInOrderFromAnyThreadWithTheirNumbers)
{
    Frame frame;
    const unsigned WM_PHONE_CALLED = WM_USER + 1002;
    EXPECT_EQ(WM_PHONE_CALLED, 0x07EAu);
    EXPECT_EQ(PostFrameMessage(&frame, WM_USER + 1, 10, -20), 1);
    QThread *worker = QThread::create([&] {
        PostFrameMessage(&frame, WM_PHONE_CALLED, quintptr(0xFFFFFFFFull), qintptr(-1));
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(frame.got.isEmpty()); // queued, not delivered yet
    ASSERT_TRUE(waitFor([&] { return frame.got.size() == 2; }));
    EXPECT_EQ(frame.got[0], std::make_tuple(WM_USER + 1, quintptr(10), qintptr(-20)));
    EXPECT_EQ(frame.got[1], std::make_tuple(WM_PHONE_CALLED, quintptr(0xFFFFFFFFull), qintptr(-1)));
    EXPECT_EQ(SendFrameMessage(&frame, WM_USER + 5), qintptr(WM_USER + 6));
    EXPECT_EQ(PostFrameMessage(nullptr, WM_USER), 0);
}

TEST(FrameMessage, MapDispatchesByNumber)
{
    QObject window;
    QList<qintptr> seen;
    FrameMessageMap::of(&window)->on(WM_USER + 7, [&](quintptr w, qintptr l) {
        seen.append(qintptr(w) + l);
        return qintptr(99);
    });
    EXPECT_EQ(FrameMessageMap::of(&window), FrameMessageMap::of(&window));
    EXPECT_EQ(SendFrameMessage(&window, WM_USER + 7, 1, 2), 99);
    EXPECT_EQ(SendFrameMessage(&window, WM_USER + 8, 1, 2), 0); // no handler
    PostFrameMessage(&window, WM_USER + 7, 3, 4);
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList<qintptr>{3, 7}));
}

TEST(WindowTimers, ByIdRestartAndKill)
{
    QObject window;
    QList<unsigned> fired;
    ASSERT_EQ(SetWindowTimer(&window, 1, 1, [&](unsigned id) { fired.append(id); }), 1);
    ASSERT_EQ(SetWindowTimer(&window, 2, 1, [&](unsigned id) {
                  fired.append(id);
                  KillWindowTimer(&window, id); // a handler may stop its own timer
              }),
              1);
    EXPECT_TRUE(HasWindowTimer(&window, 1));
    ASSERT_TRUE(waitFor([&] { return fired.count(1u) >= 2 && fired.count(2u) == 1; }));
    EXPECT_FALSE(HasWindowTimer(&window, 2));
    // setting id 1 again replaces its handler
    int replaced = 0;
    SetWindowTimer(&window, 1, 1, [&](unsigned) { ++replaced; });
    const int before = int(fired.count(1u));
    ASSERT_TRUE(waitFor([&] { return replaced >= 1; }));
    EXPECT_EQ(fired.count(1u), before);
    EXPECT_EQ(fired.count(2u), 1);
    EXPECT_EQ(KillWindowTimer(&window, 1), 1);
    EXPECT_EQ(KillWindowTimer(&window, 1), 0);
    EXPECT_EQ(KillWindowTimer(&window, 3), 0);
}
