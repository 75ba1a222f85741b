#pragma once

#include "ledger/entry_index.h"
#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <optional>
#include <vector>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class FindCopy;

// The views read from the find's copy of every entry instead of the
// database, while the copy is current, where no index of the database finds
// their entries quickly and the copy gives what the statements give:
// - without the sheet index, the sheets; and the sums (the summaries, what
//   the plan's months spent) where SUMMA holds single precision. The engine
//   adds doubles in the order its sort leaves them, which on a large ledger
//   is not known here; rounded to single precision, as the engine's sum is
//   then, that order leaves no trace.
// - with it, the summaries for which the engine walks the whole index (no
//   project named, nor one month of one year): the copy adds in the walk's
//   order, by year and then where the rows lie.
class ViewCopy {
public:
    ViewCopy(data::Connection& connection, FindCopy& findCopy);

    // The connection reaches another database: its indexes are not known.
    void databaseChanged() { use_.reset(); }
    // The copy the sums of `scope` (by year too with `byYear`) are read
    // from now; nothing where they are read from the database.
    const EntryIndex* servingSums(const EntryScope& scope, bool byYear);
    // Whether some views are read from the copy now.
    bool servesNow();
    // How many views were read from the copy so far, for the figures.
    quint64 viewsServed() const { return served_; }

    // The sums of the scope's entries as the engine's aggregate gives them;
    // only with a copy servingSums() gave for the same scope.
    std::vector<GroupTotal> totals(const EntryIndex& copy, const EntryScope& scope, bool byYear) const;
    // What was spent in each month of each year of a project (year, month
    // and the sum, as a double however SUMMA holds it); only with a copy
    // servingSums() gave for the project.
    std::vector<GroupTotal> monthsSpent(const EntryIndex& copy, qint32 projectId) const;
    // The sheet as its statement reads it; nothing where the copy does not
    // serve it or does not know it (see EntryIndex::sheetEntries).
    std::optional<Sheet> sheet(const SheetKey& key);

private:
    // What the database is like, asked once: whether the sheet index is
    // there, whether the copy may serve at all (the amounts are binary
    // floats, as the copy holds them) and whether they are single
    // precision.
    struct Use {
        bool indexed = false;
        bool serves = false;
        bool singlePrecision = false;
    };
    const Use& use();
    EntryIndex::SumRule sumRule(bool singleSum) const;

    FindCopy& findCopy_;
    db::Query read_;
    std::optional<Use> use_;
    quint64 served_ = 0;
};

} // namespace tally::ledger
