#pragma once

#include "ledger/entry_rows.h"
#include "ledger/ledger_types.h"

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

// The one step after every committed write: the find copy follows it and
// the windows are told which sheets changed, and that the views must follow.
class AfterWrite {
public:
    AfterWrite(FindCopy& findCopy, LedgerEvents& events);

    void committed(const Written& written);
    // Whether the entries written need be kept for the find copy (they do
    // once it is loaded; a large import would keep a second copy of every
    // name for nothing otherwise).
    bool keepsEntries() const;
    // The connection reaches another database: nothing written is known.
    void databaseChanged();

private:
    FindCopy& findCopy_;
    LedgerEvents& events_;
};

} // namespace tally::ledger
