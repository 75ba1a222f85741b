#include "ledger/kopeck_sum.h"

#include <cmath>

namespace tally::ledger {

QString KopeckSum::of(const QString& column, bool inKopecks)
{
    if (!inKopecks)
        return QStringLiteral("sum(%1)").arg(column);
    // The engine's ROUND, as std::round, takes halves away from zero.
    return QStringLiteral("(sum(round(%1*100))/100 + sum(%1 - round(%1*100)/100))").arg(column);
}

void KopeckSum::add(double amount)
{
    const double kopecks = std::round(amount * 100);
    whole_ = whole_ && amount - kopecks / 100 == 0;
    kopecks_ += kopecks;
    magnitude_ += std::fabs(kopecks);
    any_ = true;
}

void KopeckSum::merge(const KopeckSum& other)
{
    kopecks_ += other.kopecks_;
    magnitude_ += other.magnitude_;
    whole_ = whole_ && other.whole_;
    any_ = any_ || other.any_;
}

std::optional<double> KopeckSum::value() const
{
    if (!any_)
        return std::nullopt;
    // What is left beyond whole kopecks is a sum of zeros here; adding it
    // as the statement does keeps its sign of a zero.
    const double rest = 0;
    return kopecks_ / 100 + rest;
}

} // namespace tally::ledger
