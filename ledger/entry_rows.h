#pragma once

// How the ledger's parts read and write the rows of OPERATION.

#include "ledger/entry_index.h"
#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <QString>
#include <optional>
#include <tuple>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

// A sheet's rows in the order they were written. Storage order is not
// that: a rewrite puts rows wherever deleted ones left room, and the
// engine's garbage collector frees that room at times of its own. The id
// the database assigns rises with every insert; rows without one (a
// database without an id trigger) keep their storage order. %1: the
// table's alias with its dot, or nothing.
extern const QString kWrittenOrder;

// The sheets know two kinds; rows of any other are no entry of theirs.
std::optional<Kind> kindOf(qint32 storedKind);

// The last guard of the amount limit: the windows name the line first.
void refuseOversized(const Entry& entry);

// A stored entry's columns as a statement gives them (the find copy's
// load, an insert's RETURNING).
struct StoredRow {
    std::optional<qint32> id;
    std::optional<qint32> yearId;
    std::optional<qint32> monthId;
    std::optional<qint32> projectId;
    qint32 kind = 0;
    db::codec::DayAndTime day;
    QString name;
    std::optional<double> amount;
    QByteArray rowKey; // RDB$DB_KEY

    static QString columnList();
    static constexpr auto columns()
    {
        return std::tuple{db::column(&StoredRow::id, "ID"),          db::column(&StoredRow::yearId, "ID_Y"),
                          db::column(&StoredRow::monthId, "ID_MON"), db::column(&StoredRow::projectId, "ID_PRO"),
                          db::column(&StoredRow::kind, "KIND"),      db::column(&StoredRow::day, "NUM"),
                          db::column(&StoredRow::name, "CAPTION"),   db::column(&StoredRow::amount, "SUMMA"),
                          db::column(&StoredRow::rowKey, "ROW_KEY")};
    }
    // Only for a row of a sheet (year, month and project given) of a known kind.
    IndexedEntry indexed() const;
};

// An entry as the database stored it, with its name: what the find copy
// takes in after a write.
struct WrittenEntry {
    IndexedEntry entry;
    QString name;
    // As a sheet reads it back.
    Entry asEntry() const;
};

// Inserts entries at the end of their sheets, one statement prepared once
// for every insert; the caller's unit commits.
class EntryWriter {
public:
    explicit EntryWriter(data::Connection& connection);
    WrittenEntry insert(const SheetKey& sheet, Kind kind, const Entry& entry);

private:
    db::Query insert_;
};

} // namespace tally::ledger
