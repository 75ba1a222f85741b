#include "ledger/view_copy.h"

#include "ledger/entry_rows.h"
#include "ledger/find_copy.h"
#include "ledger/operation_index.h"

#include "data/connection.h"
#include "platform/db/services.h"

#include <algorithm>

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
        use_ = Use{indexed, alone && amounts != AmountColumn::Other, amounts == AmountColumn::Single,
                   amounts == AmountColumn::Double};
    }
    return *use_;
}

bool ViewCopy::kopeckSums()
{
    return use().doublePrecision;
}

const EntryIndex* ViewCopy::currentCopy()
{
    if (!use().serves)
        return nullptr;
    // Below the floor the stamp is not even asked.
    if (findCopy_.isLoaded() && findCopy_.entriesHeld() < servesFrom_)
        return nullptr;
    const EntryIndex* current = findCopy_.current();
    return current && current->size() >= servesFrom_ ? current : nullptr;
}

const EntryIndex* ViewCopy::copyFor(const EntryScope& scope, bool byYear)
{
    if (!use().serves)
        return nullptr;
    const bool walked = use_->indexed && !use_->doublePrecision;
    if (use_->indexed) {
        // What names a project or one month of one year the index finds
        // quickly. In the walk's order a fixed month leaves a gap before
        // the year the groups end with, so the engine sorts them instead.
        if (scope.projectId || (scope.monthId && (scope.yearId || (walked && byYear))))
            return nullptr;
    }
    const EntryIndex* current = currentCopy();
    return current && (!walked || current->placesKnown()) ? current : nullptr;
}

bool ViewCopy::servesNow()
{
    const EntryIndex* current = currentCopy();
    return current && (!use_->indexed || use_->doublePrecision || current->placesKnown());
}

EntryIndex::SumRule ViewCopy::sumRule(bool singleSum) const
{
    return {use_->doublePrecision, use_->indexed ? EntryIndex::AddOrder::IndexWalk : EntryIndex::AddOrder::Sorted,
            use_->singlePrecision, singleSum};
}

std::optional<std::vector<GroupTotal>> ViewCopy::served(std::vector<GroupTotal> totals)
{
    if (!std::all_of(totals.begin(), totals.end(), [](const GroupTotal& g) { return g.known; }))
        return std::nullopt;
    ++served_;
    return totals;
}

std::optional<std::vector<GroupTotal>> ViewCopy::sums(const EntryScope& scope, bool byYear)
{
    const EntryIndex* copy = copyFor(scope, byYear);
    if (!copy)
        return std::nullopt;
    return served(copy->totals(scope, byYear, sumRule(true)));
}

std::optional<std::vector<GroupTotal>> ViewCopy::monthsSpent(qint32 projectId)
{
    const EntryScope scope{std::nullopt, projectId, std::nullopt};
    const EntryIndex* copy = copyFor(scope, true);
    if (!copy)
        return std::nullopt;
    std::vector<GroupTotal> spent;
    for (const GroupTotal& g : copy->totals(scope, true, sumRule(false)))
        if (g.kind == Kind::Expense)
            spent.push_back(g);
    return served(std::move(spent));
}

std::optional<Sheet> ViewCopy::sheet(const SheetKey& key)
{
    // With the index a sheet's statement is quick already.
    if (!use().serves || use_->indexed)
        return std::nullopt;
    const EntryIndex* current = currentCopy();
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
