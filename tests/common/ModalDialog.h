// Acting on a modal dialog that the code under test opens and waits on.
#pragma once

#include "tests/common/EventPump.h"

#include <QApplication>
#include <QTimer>

#include <functional>

namespace kp::test {

// Runs act on the first visible modal dialog of class Dlg once open() has shown it; whether it ran
// within ms.
template <class Dlg>
bool onModal(const std::function<void()> &open, const std::function<void(Dlg *)> &act, int ms = 15000)
{
    bool done = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<Dlg *>(QApplication::activeModalWidget());
        if (done || !d || !d->isVisible())
            return;
        done = true;
        poll.stop();
        act(d);
    });
    poll.start();
    open();
    pumpUntil([&] { return done; }, ms);
    return done;
}

} // namespace kp::test
