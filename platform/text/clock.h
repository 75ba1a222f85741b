#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

namespace tally::text {

// The one source of "now" and "today"; tests set it to a fixed moment.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }

    static void set(const QDateTime& fixed);
    static void reset();

private:
    static std::optional<QDateTime>& fixed();
};

} // namespace tally::text
