#include "core/data/KpClock.h"

#include <atomic>
#include <limits>

namespace {

// set moment as milliseconds since the epoch; INT64_MIN for none
std::atomic<qint64> s_clockMs{std::numeric_limits<qint64>::min()};

} // namespace

namespace kp {

void SetClock(const QDateTime &now)
{
    s_clockMs = now.isValid() ? now.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QDateTime Now()
{
    const qint64 ms = s_clockMs;
    return ms == std::numeric_limits<qint64>::min() ? QDateTime::currentDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
}

QDate Today()
{
    return Now().date();
}

} // namespace kp
