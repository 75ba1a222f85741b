#pragma once

#include "ledger/ledger_types.h"
#include "platform/text/error.h"

#include <QList>
#include <optional>

namespace tally::ledger {

// Whether two entries say the same: day, name (trailing blanks of a CHAR
// column ignored) and amount (to the last digits a text round trip keeps).
bool sameEntry(const Entry& a, const Entry& b);
bool sameEntries(const QList<Entry>& a, const QList<Entry>& b);

// Where a row of a merged list comes from.
enum class RowOrigin {
    Both,      // as shown here and as stored
    Here,      // added or changed in this window
    Elsewhere, // added or changed by another window or program
};

struct MergedRow {
    Entry entry;
    RowOrigin origin = RowOrigin::Both;
};

// A stretch of the merged list: rows that merge, or rows that both sides
// changed differently, with each side's version.
struct MergePiece {
    QList<MergedRow> rows; // when merged
    bool conflict = false;
    QList<Entry> here;      // when in conflict: this window's version (may be empty: deleted here)
    QList<Entry> elsewhere; // and the stored one (may be empty: deleted there)
};

// One kind of a sheet merged three ways: the rows the window showed, the
// rows it would save now, and the rows stored now. Rows changed on one side
// only take that side's version; rows added on both sides at one place are
// all kept, the stored ones first.
struct KindMerge {
    QList<MergePiece> pieces;
    bool hasConflict() const;
    // The merged rows, each conflict resolved by `keepHere` (in order).
    QList<MergedRow> rows(const QList<bool>& keepHere = {}) const;
    int conflictCount() const;
};

KindMerge mergeRows(const QList<Entry>& shown, const QList<Entry>& here, const QList<Entry>& stored);

// A save that found the rows it would replace changed since the window
// showed them: nothing was written. It carries the sheet as stored now and,
// for each kind the save would have written, the merge of both sides.
class SheetChangedElsewhere : public tally::Error {
public:
    SheetChangedElsewhere(const SheetKey& sheet, Sheet stored, std::optional<KindMerge> expenses,
                          std::optional<KindMerge> income);
    SheetKey sheet;
    Sheet stored;
    std::optional<KindMerge> expenses;
    std::optional<KindMerge> income;
};

} // namespace tally::ledger
