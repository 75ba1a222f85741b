#pragma once

#include "ledger/entry_rows.h"
#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class AfterWrite;
class EntryWriter;
class ReferenceLists;

// Entries from outside (an import): which are there already, and adding
// them with the years and projects they name.
class ImportWrites {
public:
    ImportWrites(data::Connection& connection, ReferenceLists& lists, EntryWriter& writer, AfterWrite& afterWrite);

    // See Ledger for each.
    std::vector<bool> presentEntries(const QList<NewEntry>& entries, const QStringList& fileNames = {});
    qint64 countPresent(const QList<NewEntry>& entries);
    using Progress = std::function<bool(qsizetype written)>;
    bool addEntries(const QList<NewEntry>& entries, const Progress& progress);
    std::optional<LastImport> lastImport() const;
    qsizetype undoLastImport();
    // The connection reaches another database: no import of it to take back.
    void databaseChanged() { lastWritten_.clear(); }

private:
    // Inserts a row of YEARS or PROJECTS with one value and gives its id:
    // the database's id trigger assigns it where there is one, otherwise
    // the next after the highest.
    qint32 insertNamed(const QString& table, const QString& column, const std::function<void(db::Query&)>& bind);

    data::Connection& connection_;
    ReferenceLists& lists_;
    EntryWriter& writer_;
    AfterWrite& afterWrite_;
    db::Query read_;
    db::Query write_;
    // The rows the last import stored, as stored.
    std::vector<WrittenEntry> lastWritten_;
    QDateTime lastWhen_;
};

} // namespace tally::ledger
