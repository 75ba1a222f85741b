/*
 * Tests amounts against kAmountLimit, the limit itself being refused, and words the refusal in
 * Russian with the amount's text as given.
 */
#include "ledger/amount_limit.h"

#include <cmath>

namespace tally::ledger {

bool withinAmountLimit(double amount)
{
    return std::fabs(amount) < kAmountLimit; // NaN is outside too
}

QString amountOverLimitText(const QString& amountText)
{
    return QStringLiteral("сумма «%1» слишком велика: по модулю она должна быть меньше 1 000 000 000 000 000")
        .arg(amountText);
}

} // namespace tally::ledger
