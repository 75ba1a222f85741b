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
    // What the copy holds in memory; 0 while not loaded.
    qsizetype bytesHeld() const { return index_ ? index_->bytesHeld() : 0; }
    // Forgets what was read; the next find reads again.
    void forget() { index_.reset(); }

    // What committed writes changed; nothing to do while not loaded.
    void add(const std::vector<WrittenEntry>& written);
    void removeSheet(const SheetKey& sheet, Kind kind);
    void removeProject(qint32 projectId);

private:
    // The newest transaction other connections have open, and how many:
    // another program of ours starts a new one right after each commit
    // (and a program only reading keeps its one), so these change when
    // another program wrote. Read from the monitoring tables without
    // touching OPERATION; a false alarm costs one more read of the copy.
    struct Stamp {
        std::optional<double> lastId; // BIGINT, which dialect 1 gives as a double
        double count = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    Stamp stampNow();
    const EntryIndex& index();

    ReferenceLists& lists_;
    db::Database& database_;
    db::Query entries_;
    std::unique_ptr<EntryIndex> index_;
    Stamp stamp_;
};

} // namespace tally::ledger
