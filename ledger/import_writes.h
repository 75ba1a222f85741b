#pragma once

#include "ledger/entry_rows.h"
#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class AfterWrite;
class EntryWriter;
class ReferenceLists;

// Entries given one at a time: the feed calls `write` with each.
using EntryFeed = std::function<void(const std::function<void(const NewEntry&)>& write)>;

// Tells, one entry at a time, which entries are stored already: in the
// month and kind they name, in any project, with the same day, name and
// amount. Each stored entry answers for one entry only. The stored
// entries of a year are read when its first entry comes, and kept in few
// bytes each; an entry of a year that does not exist is stored nowhere.
class PresenceCheck {
public:
    PresenceCheck(db::Query& read, QHash<int, qint32> yearIds);
    // Whether the entry is stored; then that stored entry is taken. Also
    // under `fileName`, the line's name in its file, where a rule renamed
    // it since.
    bool take(const NewEntry& entry, const QString* fileName = nullptr);

private:
    struct Key {
        qint32 monthId = 0;
        qint32 kind = 0;
        qint64 julianDay = 0; // 0 with no day
        qint32 second = 0;    // of the day: a stored time may hold parts of a second
        qint32 nameId = 0;
        quint64 amount = 0; // bits of its general-form value; a missing amount: kNoAmount
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept;
    };
    static Key keyOf(qint32 monthId, Kind kind, const std::optional<QDateTime>& day, qint32 nameId,
                     std::optional<double> amount);
    void readYear(qint32 yearId);

    db::Query& read_;
    QHash<int, qint32> yearIds_;
    QSet<qint32> readYears_;
    QHash<QString, qint32> nameIds_; // the stored names
    std::unordered_map<Key, qint32, KeyHash> stored_;
};

// The rows an import stored, as stored, in few bytes each (names shared),
// so that an import of a million lines can be taken back.
class ImportedRows {
public:
    // "05.12.2026 «Хлеб» 55", as a user is told of a row.
    static QString describe(const WrittenEntry& row);

    void add(const WrittenEntry& row);
    qsizetype size() const { return qsizetype(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    WrittenEntry at(qsizetype index) const;
    std::vector<WrittenEntry> all() const;

private:
    struct Row {
        qint32 id;
        qint32 yearId;
        qint32 monthId;
        qint32 projectId;
        qint32 julianDay; // no day: kNoDay
        qint32 msecs;     // no time: -1
        double amount;
        qint32 nameId;
        quint32 rowNumber; // none: kNoRowNumber
        qint8 kind;
        bool hasId;
        bool hasAmount;
    };
    std::vector<Row> rows_;
    QHash<QString, qint32> nameIds_;
    QStringList names_;
};

// Entries from outside (an import): which are there already, and adding
// them with the years and projects they name.
class ImportWrites {
public:
    ImportWrites(data::Connection& connection, ReferenceLists& lists, EntryWriter& writer, AfterWrite& afterWrite);

    // See Ledger for each.
    PresenceCheck presenceCheck();
    std::vector<bool> presentEntries(const QList<NewEntry>& entries, const QStringList& fileNames = {});
    qint64 countPresent(const QList<NewEntry>& entries);
    using Progress = std::function<bool(qsizetype written)>;
    bool addEntries(const EntryFeed& feed, const Progress& progress);
    std::optional<LastImport> lastImport() const;
    const ImportedRows& lastImported() const { return lastWritten_; }
    QString databaseName() const;
    std::vector<WrittenEntry> changedSinceImport(const ImportedRows& rows);
    qsizetype undoImport(const ImportedRows& rows, qsizetype changedAccepted);
    qsizetype undoLastImport();
    // The connection reaches another database: no import of it to take back.
    void databaseChanged() { lastWritten_ = ImportedRows(); }

private:
    // Inserts a row of YEARS or PROJECTS with one value and gives its id:
    // the database's id trigger assigns it where there is one, otherwise
    // the next after the highest.
    qint32 insertNamed(const QString& table, const QString& column, const std::function<void(db::Query&)>& bind);
    // Which stored rows are the import's: see import_writes.cpp.
    struct Found;
    Found findImported(const ImportedRows& rows);

    data::Connection& connection_;
    ReferenceLists& lists_;
    EntryWriter& writer_;
    AfterWrite& afterWrite_;
    db::Query read_;
    db::Query write_;
    // The rows the last import stored, as stored.
    ImportedRows lastWritten_;
    QDateTime lastWhen_;
};

} // namespace tally::ledger
