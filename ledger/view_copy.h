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

// The views (summaries, sheets, what the plan's months spent) read from
// the find's copy of every entry instead of the database, where no index
// of the database finds a sheet's entries (so each statement would read
// the whole table) and only while the copy is current.
class ViewCopy {
public:
    ViewCopy(data::Connection& connection, FindCopy& findCopy);

    // The connection reaches another database: its indexes are not known.
    void databaseChanged() { use_.reset(); }
    // The copy the views are read from now; nothing where they read the
    // database.
    const EntryIndex* current();

    // The sums of the scope's entries as the engine's aggregate gives them;
    // only with a copy current() gave.
    std::vector<GroupTotal> totals(const EntryIndex& copy, const EntryScope& scope, bool byYear) const;
    // What was spent in each month of each year of a project (year, month
    // and the sum, as a double however SUMMA holds it); only with a copy
    // current() gave.
    std::vector<GroupTotal> monthsSpent(const EntryIndex& copy, qint32 projectId) const;
    // The sheet as its statement reads it; nothing where the copy does not
    // know that (see EntryIndex::sheetEntries) or is not current.
    std::optional<Sheet> sheet(const SheetKey& key);

private:
    FindCopy& findCopy_;
    db::Query read_;
    // Whether the copy may serve on this database (no index finds the
    // sheets, the amounts are binary floats) and how it adds: asked once.
    struct Use {
        bool serves = false;
        bool singlePrecision = false;
    };
    std::optional<Use> use_;
};

} // namespace tally::ledger
