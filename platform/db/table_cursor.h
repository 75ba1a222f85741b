#pragma once

#include "platform/db/query.h"

namespace tally::db {

// A whole table in ascending ID, walked row by row.
class TableCursor {
public:
    TableCursor(Database& database, Transaction& transaction, QString tableName = {});

    const QString& tableName() const { return tableName_; }
    // Closes the cursor. Only a plain identifier is taken.
    void setTableName(const QString& name);

    void open();
    void close() { query_.close(); }
    bool isOpen() const { return query_.isOpen(); }
    bool eof() const { return query_.eof(); }
    void first() { query_.first(); }
    void next() { query_.next(); }
    Field field(const QString& name) const { return query_.field(name); }
    QStringList fieldNames() const { return query_.fieldNames(); }

private:
    Query query_;
    QString tableName_;
};

} // namespace tally::db
