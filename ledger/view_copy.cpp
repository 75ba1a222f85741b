#include "ledger/view_copy.h"

#include "ledger/entry_rows.h"
#include "ledger/find_copy.h"
#include "ledger/operation_index.h"

#include "data/connection.h"
#include "platform/db/services.h"

namespace tally::ledger {

ViewCopy::ViewCopy(data::Connection& connection, FindCopy& findCopy)
    : findCopy_(findCopy),
      read_(connection.database(), connection.transaction())
{
}

const EntryIndex* ViewCopy::current()
{
    // The copy adds in memory as the engine does only where the amounts
    // are binary floats; where an index finds the sheets, the statements
    // are quick already.
    if (!use_) {
        const bool indexed = operationIndexFindsSheets(read_);
        const AmountColumn amounts = indexed ? AmountColumn::Other : operationAmountColumn(read_);
        // On a server another program may attach, write and leave between
        // two checks of the copy's stamp without the stamp showing it; the
        // embedded engine holds the file for this process alone.
        const bool alone = db::ServiceAddress::of(read_.database().name()).embedded();
        use_ = Use{alone && amounts != AmountColumn::Other, amounts == AmountColumn::Single};
    }
    return use_->serves ? findCopy_.current() : nullptr;
}

std::vector<GroupTotal> ViewCopy::totals(const EntryIndex& copy, const EntryScope& scope, bool byYear) const
{
    return copy.totals(scope, byYear, use_ && use_->singlePrecision);
}

std::vector<GroupTotal> ViewCopy::monthsSpent(const EntryIndex& copy, qint32 projectId) const
{
    std::vector<GroupTotal> spent;
    for (const GroupTotal& g :
         copy.totals(EntryScope{std::nullopt, projectId, std::nullopt}, true, use_ && use_->singlePrecision, false))
        if (g.kind == Kind::Expense)
            spent.push_back(g);
    return spent;
}

std::optional<Sheet> ViewCopy::sheet(const SheetKey& key)
{
    const EntryIndex* copy = current();
    if (!copy)
        return std::nullopt;
    const std::optional<EntryIndex::SheetEntries> positions = copy->sheetEntries(key);
    if (!positions)
        return std::nullopt;
    const auto entries = [&](const std::vector<int>& of) {
        QList<Entry> out;
        out.reserve(qsizetype(of.size()));
        for (int p : of)
            out.append(WrittenEntry{copy->entry(p), copy->name(p)}.asEntry());
        return out;
    };
    return Sheet{entries(positions->expenses), entries(positions->income)};
}

} // namespace tally::ledger
