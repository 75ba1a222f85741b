#pragma once

#include "ledger/sheet_merge.h"

#include <QList>
#include <QString>

namespace tally::sheet {

// For each place where this window and another changed the same rows
// differently, asks which version to keep, showing both; "Да" keeps this
// window's. `listName` names the list ("Расход", "Приход").
QList<bool> askWhichToKeep(const ledger::KindMerge& merge, const QString& listName);

// One entry as a line of those questions: "05.03.2026 Хлеб 50".
QString entryLine(const ledger::Entry& entry);

} // namespace tally::sheet
