#include "ledger/after_write.h"

#include "ledger/find_copy.h"
#include "ledger/ledger_events.h"

#include <set>
#include <tuple>

namespace tally::ledger {

AfterWrite::AfterWrite(FindCopy& findCopy, LedgerEvents& events) : findCopy_(findCopy), events_(events) {}

bool AfterWrite::keepsEntries() const
{
    return findCopy_.isLoaded();
}

void AfterWrite::committed(const Written& written)
{
    for (const auto& [sheet, kind] : written.replaced)
        findCopy_.removeSheet(sheet, kind);
    if (written.removedProject)
        findCopy_.removeProject(*written.removedProject);
    findCopy_.add(written.entries);

    std::set<SheetKey> changed;
    for (const auto& key : written.replaced) {
        ++writes_[key];
        changed.insert(key.first);
    }
    for (const auto& key : written.appended) {
        ++writes_[key];
        ++imports_[key];
        changed.insert(key.first);
    }
    for (const SheetKey& sheet : changed)
        emit events_.sheetSaved(sheet);
}

void AfterWrite::databaseChanged()
{
    findCopy_.forget();
    writes_.clear();
    imports_.clear();
}

void AfterWrite::markStale(const SheetKey& sheet, Kind kind)
{
    ++writes_[{sheet, kind}];
}

quint64 AfterWrite::countOf(const Counters& counters, const SheetKey& sheet, Kind kind)
{
    const auto it = counters.find({sheet, kind});
    return it == counters.end() ? 0 : it->second;
}

ShownSheet AfterWrite::shown(const SheetKey& sheet) const
{
    return {sheet, countOf(writes_, sheet, Kind::Expense), countOf(writes_, sheet, Kind::Income),
            countOf(imports_, sheet, Kind::Expense), countOf(imports_, sheet, Kind::Income)};
}

SheetChange AfterWrite::changeSince(const ShownSheet& shown, bool expenses, bool income) const
{
    const ShownSheet now = this->shown(shown.sheet);
    bool imported = false;
    for (const auto& [asked, before, beforeImports, after, afterImports] :
         {std::tuple{expenses, shown.expenseWrites, shown.expenseImports, now.expenseWrites, now.expenseImports},
          std::tuple{income, shown.incomeWrites, shown.incomeImports, now.incomeWrites, now.incomeImports}}) {
        if (!asked || before == after)
            continue;
        if (after - afterImports != before - beforeImports)
            return SheetChange::Saved;
        imported = true;
    }
    return imported ? SheetChange::Imported : SheetChange::None;
}

} // namespace tally::ledger
