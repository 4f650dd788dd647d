// Typing into a widget as the keyboard does, also characters no key names (Chinese text): each one a
// key press and release carrying its text.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kp::test {

inline void typeKeys(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

} // namespace kp::test
