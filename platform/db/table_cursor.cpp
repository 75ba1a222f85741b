/*
 * Walks one table through a Query; the table name is spliced into the SQL text, so it is matched
 * against a pattern before being stored.
 */
#include "platform/db/table_cursor.h"

#include "platform/db/db_error.h"

#include <QRegularExpression>

namespace tally::db {

TableCursor::TableCursor(Database& database, Transaction& transaction, QString tableName)
    : query_(database, transaction)
{
    if (!tableName.isEmpty())
        setTableName(tableName);
}

void TableCursor::setTableName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!plain.match(name).hasMatch())
        throw DbError(QStringLiteral("Invalid table name \"%1\"").arg(name));
    // Closing comes after the check, so a rejected name leaves the current cursor open on its
    // table.
    query_.close();
    tableName_ = name;
}

void TableCursor::open()
{
    if (tableName_.isEmpty())
        throw DbError(QStringLiteral("Table name is missing"));
    query_.setSql(QStringLiteral("select * from %1 order by ID").arg(tableName_));
    query_.open();
}

} // namespace tally::db
