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

const ViewCopy::Use& ViewCopy::use()
{
    if (!use_) {
        const bool indexed = operationIndexFindsSheets(read_);
        const AmountColumn amounts = operationAmountColumn(read_);
        // On a server another program may attach, write and leave between
        // two checks of the copy's stamp without the stamp showing it; the
        // embedded engine holds the file for this process alone.
        const bool alone = db::ServiceAddress::of(read_.database().name()).embedded();
        use_ = Use{indexed, alone && amounts != AmountColumn::Other, amounts == AmountColumn::Single};
    }
    return *use_;
}

const EntryIndex* ViewCopy::servingSums(const EntryScope& scope, bool byYear)
{
    if (!use().serves)
        return nullptr;
    if (use_->indexed) {
        // The summaries' statement groups in the index's column order, so
        // the engine walks the index, unless a fixed month leaves a gap
        // before the year the groups end with; what names a project or one
        // month of one year the index finds quickly.
        if (scope.projectId || (scope.monthId && (scope.yearId || byYear)))
            return nullptr;
    } else if (!use_->singlePrecision) {
        return nullptr;
    }
    const EntryIndex* current = findCopy_.current();
    if (!current || (use_->indexed && !current->placesKnown()))
        return nullptr;
    ++served_;
    return current;
}

bool ViewCopy::servesNow()
{
    if (!use().serves)
        return false;
    const EntryIndex* current = findCopy_.current();
    return current && (!use_->indexed || current->placesKnown());
}

EntryIndex::SumRule ViewCopy::sumRule(bool singleSum) const
{
    return {use_->indexed ? EntryIndex::AddOrder::IndexWalk : EntryIndex::AddOrder::Sorted, use_->singlePrecision,
            singleSum};
}

std::vector<GroupTotal> ViewCopy::totals(const EntryIndex& copy, const EntryScope& scope, bool byYear) const
{
    return copy.totals(scope, byYear, sumRule(true));
}

std::vector<GroupTotal> ViewCopy::monthsSpent(const EntryIndex& copy, qint32 projectId) const
{
    std::vector<GroupTotal> spent;
    for (const GroupTotal& g : copy.totals(EntryScope{std::nullopt, projectId, std::nullopt}, true, sumRule(false)))
        if (g.kind == Kind::Expense)
            spent.push_back(g);
    return spent;
}

std::optional<Sheet> ViewCopy::sheet(const SheetKey& key)
{
    // With the index a sheet's statement is quick already.
    if (!use().serves || use_->indexed)
        return std::nullopt;
    const EntryIndex* current = findCopy_.current();
    if (!current)
        return std::nullopt;
    const std::optional<EntryIndex::SheetEntries> positions = current->sheetEntries(key);
    if (!positions)
        return std::nullopt;
    ++served_;
    const auto entries = [&](const std::vector<int>& of) {
        QList<Entry> out;
        out.reserve(qsizetype(of.size()));
        for (int p : of)
            out.append(WrittenEntry{current->entry(p), current->name(p)}.asEntry());
        return out;
    };
    return Sheet{entries(positions->expenses), entries(positions->income)};
}

} // namespace tally::ledger
