// The program's present moment: the system clock unless a test has set one.
#pragma once

#include <QDate>
#include <QDateTime>

namespace kp {

// The moment to use instead of the system clock; an invalid one puts the system clock back.
void SetClock(const QDateTime &now);
QDateTime Now();
QDate Today();

} // namespace kp
