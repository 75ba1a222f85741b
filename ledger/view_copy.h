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
// - without the sheet index, the sheets, the summaries and what the plan's
//   months spent;
// - with it, the summaries for which the engine walks the whole index (no
//   project named, nor one month of one year).
// Amounts in double precision are added up in kopecks (KopeckSum), in any
// order; a scope with an amount beyond whole kopecks is read from the
// database. In single precision the copy adds as the engine does: in the
// order its sort leaves them, where rounding the sum to single precision
// leaves no trace of that order, or in the walk's order, by year and then
// where the rows lie.
// Each view from the copy first asks the monitoring tables whether another
// program wrote, about a millisecond; on a small ledger the statements are
// quicker, so the copy serves from a floor of entries on.
class ViewCopy {
public:
    ViewCopy(data::Connection& connection, FindCopy& findCopy);

    // The connection reaches another database: its indexes are not known.
    void databaseChanged() { use_.reset(); }
    // Whether the statements add up amounts in kopecks (KopeckSum): where
    // SUMMA holds double precision.
    bool kopeckSums();
    // The sums of the scope's entries by project, month and kind (and year,
    // with `byYear`) as the engine's aggregate gives them; nothing where
    // they are read from the database.
    std::optional<std::vector<GroupTotal>> sums(const EntryScope& scope, bool byYear);
    // Whether some views are read from the copy now.
    bool servesNow();
    // How many views were read from the copy so far, for the figures.
    quint64 viewsServed() const { return served_; }
    static constexpr qsizetype kServesFrom = 10000;
    void setServesFrom(qsizetype entries) { servesFrom_ = entries; }

    // What was spent in each month of each year of a project (year, month
    // and the sum, as a double however SUMMA holds it); nothing where it is
    // read from the database.
    std::optional<std::vector<GroupTotal>> monthsSpent(qint32 projectId);
    // The sheet as its statement reads it; nothing where the copy does not
    // serve it or does not know it (see EntryIndex::sheetEntries).
    std::optional<Sheet> sheet(const SheetKey& key);

private:
    // What the database is like, asked once: whether the sheet index is
    // there, whether the copy may serve at all (the amounts are binary
    // floats, as the copy holds them) and how precise they are.
    struct Use {
        bool indexed = false;
        bool serves = false;
        bool singlePrecision = false;
        bool doublePrecision = false;
    };
    const Use& use();
    // The copy if it is current and serves at all.
    const EntryIndex* currentCopy();
    // The copy the sums of `scope` may come from now.
    const EntryIndex* copyFor(const EntryScope& scope, bool byYear);
    EntryIndex::SumRule sumRule(bool singleSum) const;
    // The totals, where the copy knows every one as the engine gives it.
    std::optional<std::vector<GroupTotal>> served(std::vector<GroupTotal> totals);

    FindCopy& findCopy_;
    db::Query read_;
    std::optional<Use> use_;
    quint64 served_ = 0;
    qsizetype servesFrom_ = kServesFrom;
};

} // namespace tally::ledger
