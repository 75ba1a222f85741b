#pragma once

#include <QMetaType>
#include <QtGlobal>
#include <compare>

namespace tally::ledger {

// The two lists of a sheet; OPERATION.KIND holds the number.
enum class Kind { Expense = 1, Income = 2 };

// One sheet: the ids of its year, month and project. Ordered by year,
// then month, then project.
struct SheetKey {
    qint32 yearId = 0;
    qint32 monthId = 0;
    qint32 projectId = 0;

    friend auto operator<=>(const SheetKey&, const SheetKey&) = default;
};

} // namespace tally::ledger

Q_DECLARE_METATYPE(tally::ledger::SheetKey)
