#pragma once

#include "ledger/entry_index.h"
#include "ledger/entry_rows.h"
#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <memory>
#include <optional>
#include <vector>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class ReferenceLists;

// Every entry's name and place in memory, read on the first find and kept
// current with what the ledger writes itself, and the finds over it.
class FindCopy {
public:
    FindCopy(data::Connection& connection, ReferenceLists& lists);
    ~FindCopy();

    // See Ledger::find.
    FindResult find(const QString& text, int limit);
    // Reads every entry now rather than on the first find.
    void load() { (void)index(); }
    bool isLoaded() const { return index_ != nullptr; }
    // Forgets what was read; the next find reads again.
    void forget() { index_.reset(); }

    // What committed writes changed; nothing to do while not loaded.
    void add(const std::vector<WrittenEntry>& written);
    void removeSheet(const SheetKey& sheet, Kind kind);
    void removeProject(qint32 projectId);

    // The ledger's own write is in the copy: what is stored now is what it
    // holds (a write of another program in the moment between is missed
    // until the next one).
    void restamp();

private:
    // What changes with nearly every write of OPERATION, read in one pass
    // without reading the rows out: a find compares it with the one taken
    // when the copy was read and reads again when it differs.
    struct Stamp {
        double count = 0;
        std::optional<qint32> lastId;
        std::optional<double> amounts;
        std::optional<double> nameLengths;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    Stamp stampNow();
    const EntryIndex& index();

    ReferenceLists& lists_;
    db::Query entries_;
    std::unique_ptr<EntryIndex> index_;
    Stamp stamp_;
};

} // namespace tally::ledger
