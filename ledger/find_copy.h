#pragma once

#include "ledger/entry_index.h"
#include "ledger/entry_rows.h"
#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class ReferenceLists;

// Every entry's name and place in memory, kept current with what the
// ledger writes itself, and the finds over it. The copy is read on the
// first find, or before it on a thread of its own (with an attachment of
// its own, in a snapshot of the database) while the windows go on reading
// the database.
class FindCopy {
public:
    FindCopy(data::Connection& connection, ReferenceLists& lists);
    // Stops a read in the background and waits for its attachment to go.
    ~FindCopy();
    FindCopy(const FindCopy&) = delete;
    FindCopy& operator=(const FindCopy&) = delete;

    // See Ledger::find.
    FindResult find(const QString& text, int limit);
    // Reads every entry now rather than on the first find; a read in the
    // background is waited for.
    void load() { (void)index(); }
    // Starts reading every entry in the background, unless read or being
    // read. Its errors are not shown: the copy just stays unread.
    void loadInBackground() noexcept;
    // How far the copy is. A read in the background is taken in as the
    // event loop tells of its end (or by a find, or current()); until then
    // it is being read.
    FindCopyState state() const;
    bool isLoaded() const { return index_ != nullptr; }
    // What the copy holds in memory; 0 while not loaded.
    qsizetype bytesHeld() const { return index_ ? index_->bytesHeld() : 0; }
    // How many entries it holds, current or not; 0 while not loaded.
    qsizetype entriesHeld() const { return index_ ? index_->size() : 0; }
    // The copy while it is known to hold what the database holds (read,
    // and no other program may have written since); otherwise nothing,
    // and a stale copy is forgotten.
    const EntryIndex* current();
    // Forgets what was read (and stops a read in the background); the next
    // find reads again.
    void forget();

    // What committed writes changed; a copy being read in the background
    // then is read again.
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
    // A read in the background, from its start on the main thread to its
    // end, when it has detached.
    struct BackgroundRead;
    void readInBackground(BackgroundRead& read) noexcept;
    // Takes in the read in the background once it ended (waiting for it
    // with `wait`); after a write of ours meanwhile it is read again,
    // in the background unless waited for.
    void finishBackgroundRead(bool wait);
    void wroteEntries();

    ReferenceLists& lists_;
    db::Database& database_;
    db::Query entries_;
    std::unique_ptr<EntryIndex> index_;
    Stamp stamp_;
    // Counts the ledger's writes, so that a copy read meanwhile is known
    // to lack one.
    quint64 writes_ = 0;
    std::unique_ptr<BackgroundRead> reading_;
    // Where the end of a read in the background is told, on the thread
    // the copy lives on.
    QObject readEnded_;
};

} // namespace tally::ledger
