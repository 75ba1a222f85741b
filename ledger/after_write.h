#pragma once

#include "ledger/entry_rows.h"
#include "ledger/ledger_types.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tally::ledger {

class FindCopy;
class LedgerEvents;

// What one committed unit wrote.
struct Written {
    // Kinds of sheets whose entries were replaced (a save), and those only
    // added to at the end (an import).
    std::vector<std::pair<SheetKey, Kind>> replaced;
    std::vector<std::pair<SheetKey, Kind>> appended;
    // The rows inserted, as stored.
    std::vector<WrittenEntry> entries;
    std::optional<qint32> removedProject;
};

// The one step after every committed write: the find copy follows it, the
// write counters count it, and the windows are told which sheets changed.
// The counters let a window's save see that its sheet was written since it
// showed it.
class AfterWrite {
public:
    AfterWrite(FindCopy& findCopy, LedgerEvents& events);

    void committed(const Written& written);
    // Whether the entries written need be kept for the find copy (they do
    // once it is loaded; a large import would keep a second copy of every
    // name for nothing otherwise).
    bool keepsEntries() const;
    // A kind of a sheet that can no longer be saved as shown, as if written.
    void markStale(const SheetKey& sheet, Kind kind);

    // The connection reaches another database: nothing written is known.
    void databaseChanged();

    ShownSheet shown(const SheetKey& sheet) const;
    SheetChange changeSince(const ShownSheet& shown, bool expenses, bool income) const;

private:
    using Counters = std::map<std::pair<SheetKey, Kind>, quint64>;
    static quint64 countOf(const Counters& counters, const SheetKey& sheet, Kind kind);

    FindCopy& findCopy_;
    LedgerEvents& events_;
    // How many times each kind of each sheet was written, and of those the
    // writes that only added entries.
    Counters writes_;
    Counters imports_;
};

} // namespace tally::ledger
