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
    const double rest = amount - kopecks / 100;
    whole_ = whole_ && rest == 0;
    rest_ += rest;
    kopecks_ += kopecks;
    magnitude_ += std::fabs(kopecks);
    any_ = true;
}

void KopeckSum::merge(const KopeckSum& other)
{
    kopecks_ += other.kopecks_;
    rest_ += other.rest_;
    magnitude_ += other.magnitude_;
    whole_ = whole_ && other.whole_;
    any_ = any_ || other.any_;
}

std::optional<double> KopeckSum::value() const
{
    if (!any_)
        return std::nullopt;
    // What is left beyond whole kopecks added apart, as the statement does
    // (a sum of zeros where every amount was whole kopecks).
    return kopecks_ / 100 + rest_;
}

} // namespace tally::ledger
