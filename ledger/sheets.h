#pragma once

#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <functional>
#include <optional>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class AfterWrite;
class EntryWriter;
struct Written;

// One sheet's entries: read in the order written, saved as one unit.
class Sheets {
public:
    Sheets(data::Connection& connection, EntryWriter& writer, AfterWrite& afterWrite);

    // See Ledger for each.
    Sheet sheet(const SheetKey& key);
    std::optional<int> sheetRow(const FoundEntry& found);
    Sheet save(const SheetKey& key, const std::optional<QList<Entry>>& expenses,
               const std::optional<QList<Entry>>& income, const std::optional<ShownSheet>& shown);

private:
    // One stored row of a sheet: its ID, and its RDB$DB_KEY, by which the
    // save deletes exactly the rows its check read.
    struct StoredLine {
        Kind kind = Kind::Expense;
        std::optional<qint32> id;
        QByteArray rowKey;
        Entry entry;
    };
    // Each entry of one sheet in the order written; sheet(), sheetRow() and
    // the save's check share it, so all see the same order.
    void read(const SheetKey& key, const std::function<void(StoredLine&&)>& each);
    // The check, the delete and the inserts as one unit, waiting for rows
    // others hold at most `lockSeconds` where given; `stored` is the sheet
    // as the unit leaves it.
    void write(const SheetKey& key, const std::optional<QList<Entry>>& expenses,
               const std::optional<QList<Entry>>& income, const std::optional<Sheet>& shown,
               std::optional<int> lockSeconds, Written& written, Sheet& stored);
    // Throws SheetChangedElsewhere when a kind to be written is no longer
    // stored as shown.
    static void refuseChangedElsewhere(const SheetKey& key, const Sheet& shown, const Sheet& stored,
                                       const std::optional<QList<Entry>>& expenses,
                                       const std::optional<QList<Entry>>& income);

    data::Connection& connection_;
    EntryWriter& writer_;
    AfterWrite& afterWrite_;
    db::Query read_;
    db::Query delete_;
};

} // namespace tally::ledger
