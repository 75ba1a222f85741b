/*
 * Hands out the system time until set() stores a fixed moment for now() to return, and again after
 * reset().
 */
#include "platform/text/clock.h"

namespace tally::text {

std::optional<QDateTime>& Clock::fixed()
{
    static std::optional<QDateTime> value;
    return value;
}

QDateTime Clock::now()
{
    return fixed() ? *fixed() : QDateTime::currentDateTime();
}

void Clock::set(const QDateTime& value)
{
    fixed() = value;
}

void Clock::reset()
{
    fixed().reset();
}

} // namespace tally::text
