#pragma once

#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/text/error.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

namespace tally::db {

// A write refused because another transaction committed a change to the
// row, or deleted it, since this editor read it. Nothing was written.
class RowChangedElsewhere : public tally::Error {
public:
    RowChangedElsewhere(const QString& message, std::optional<QStringList> now)
        : tally::Error(message),
          now_(std::move(now))
    {
    }
    // What the row holds now; nothing when it is gone.
    const std::optional<QStringList>& now() const { return now_; }

private:
    std::optional<QStringList> now_;
};

// A whole table in ascending ID, held in memory, whose single rows are
// inserted, changed and deleted at once, each write run by the write unit
// (which commits it) or else left in the transaction. Rows are identified
// by RDB$DB_KEY. Another commit closes the editor; its own committed writes
// keep it open: a key that came to name another row since is caught by the
// check that a row still holds what was read.
class TableEditor : public Dataset {
public:
    using WriteUnit = std::function<void(const std::function<void()>& write)>;

    TableEditor(Database& database, Transaction& transaction);

    void setWriteUnit(WriteUnit unit) { writeUnit_ = std::move(unit); }

    // Only a plain identifier is taken.
    void setTableName(const QString& name);
    void open();
    bool isOpen() const override { return open_; }
    void close() override;
    void releaseStatements() override;

    const QStringList& columns() const { return columns_; }
    int rowCount() const { return int(rows_.size()); }
    // "" for NULL.
    QString text(int row, int col) const;
    // What identifies a row until the next commit; empty for no such row.
    QByteArray key(int row) const;
    // The row holding the key now, -1 when none does.
    int rowOfKey(const QByteArray& key) const;

    // Values for every column as text, converted by the server; an empty
    // text writes NULL. Afterwards the row holds what the database stored.
    // A rejected write throws and changes nothing here. A change or delete
    // first locks the row and checks it still holds what was read: when not,
    // RowChangedElsewhere.
    void insertRow(int position, const QStringList& values);
    void updateRow(int row, const QStringList& values);
    void deleteRow(int row);

private:
    struct Row {
        QByteArray key;
        QStringList values;
    };
    void requireOpen() const;
    QStringList valuesOf(const Cursor& row) const;
    QStringList storedValues(const QByteArray& key, const QStringList& written);
    // Locks the row until the transaction ends and throws RowChangedElsewhere
    // when it no longer holds what this editor read.
    void lockUnchanged(int row);
    void bindValues(const QStringList& values);
    QString assignments() const;
    // Runs one write through the write unit; the rows stay through its commit.
    void runWrite(const std::function<void()>& write);

    Query read_;
    Query write_;
    QString table_;
    QStringList columns_;
    QList<Row> rows_;
    bool open_ = false;
    bool writing_ = false;
    WriteUnit writeUnit_;
};

} // namespace tally::db
