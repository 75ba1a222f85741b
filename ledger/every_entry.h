#pragma once

#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <functional>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class ReferenceLists;

// The whole ledger at once: every entry in order (the export), and the
// figures of the database.
class EveryEntry {
public:
    EveryEntry(data::Connection& connection, ReferenceLists& lists);

    // See Ledger for each.
    qint64 entryCount();
    qint64 databaseSize();
    void forEach(const std::function<bool(const LedgerEntry&)>& visit);

private:
    ReferenceLists& lists_;
    db::Query read_;
};

} // namespace tally::ledger
