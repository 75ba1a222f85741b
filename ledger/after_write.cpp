/*
 * Brings the find copy in line with a committed write and signals the windows afterwards, so a
 * window that searches on the signal meets the new entries.
 */
#include "ledger/after_write.h"

#include "ledger/find_copy.h"
#include "ledger/ledger_events.h"

#include <set>

namespace tally::ledger {

AfterWrite::AfterWrite(FindCopy& findCopy, LedgerEvents& events) : findCopy_(findCopy), events_(events) {}

bool AfterWrite::keepsEntries() const
{
    return findCopy_.isLoaded();
}

void AfterWrite::committed(const Written& written)
{
    // Old entries go before the new ones are added; the other way round, a saved sheet would lose
    // them.
    for (const auto& [sheet, kind] : written.replaced)
        findCopy_.removeSheet(sheet, kind);
    if (written.removedProject)
        findCopy_.removeProject(*written.removedProject);
    findCopy_.add(written.entries);

    // A sheet with both kinds written is announced once.
    std::set<SheetKey> changed;
    for (const auto& key : written.replaced)
        changed.insert(key.first);
    for (const auto& key : written.appended)
        changed.insert(key.first);
    for (const SheetKey& sheet : changed)
        emit events_.sheetSaved(sheet);
    emit events_.storedChanged();
}

void AfterWrite::databaseChanged()
{
    findCopy_.forget();
}

} // namespace tally::ledger
