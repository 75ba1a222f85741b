#pragma once

#include "platform/text/number_text.h"

#include <QString>

namespace tally::ledger {

// The amounts the program takes in, typed or imported: below 10^15 in
// absolute value. A household never books more, and up to there sums of
// millions of entries stay exact to the kopeck and can always be added up;
// 1e308 twice is already beyond what a double holds.
constexpr double kAmountLimit = text::kMoneyLimit; // the money form shows every one of them

bool withinAmountLimit(double amount);

// Why `amountText` (as the user typed or the file holds it) is refused.
QString amountOverLimitText(const QString& amountText);

} // namespace tally::ledger
