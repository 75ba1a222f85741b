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
// database where no index of the database finds a sheet's entries (so each
// statement would read the whole table), while the copy is current: the
// sheets, and where SUMMA holds single precision also the sums (the
// summaries, what the plan's months spent). The engine adds doubles in the
// order its sort leaves them, which on a large ledger is not known here;
// rounded to single precision, as the engine's sum is then, that order
// leaves no trace.
class ViewCopy {
public:
    ViewCopy(data::Connection& connection, FindCopy& findCopy);

    // The connection reaches another database: its indexes are not known.
    void databaseChanged() { use_.reset(); }
    // The copy a view of sums is read from now; nothing where it reads the
    // database.
    const EntryIndex* servingSums();
    // Whether some views are read from the copy now.
    bool servesNow();
    // How many views were read from the copy so far, for the figures.
    quint64 viewsServed() const { return served_; }

    // The sums of the scope's entries as the engine's aggregate gives them;
    // only with a copy servingSums() gave.
    std::vector<GroupTotal> totals(const EntryIndex& copy, const EntryScope& scope, bool byYear) const;
    // What was spent in each month of each year of a project (year, month
    // and the sum, as a double however SUMMA holds it); only with a copy
    // servingSums() gave.
    std::vector<GroupTotal> monthsSpent(const EntryIndex& copy, qint32 projectId) const;
    // The sheet as its statement reads it; nothing where the copy does not
    // serve it or does not know it (see EntryIndex::sheetEntries).
    std::optional<Sheet> sheet(const SheetKey& key);

private:
    enum class View { Entries, Sums };
    const EntryIndex* copy(View view);

    FindCopy& findCopy_;
    db::Query read_;
    // Whether the copy may serve on this database (no index finds the
    // sheets, the amounts are binary floats, as the copy holds them) and
    // whether they are single precision: asked once.
    struct Use {
        bool serves = false;
        bool singlePrecision = false;
    };
    const Use& use();
    std::optional<Use> use_;
    quint64 served_ = 0;
};

} // namespace tally::ledger
