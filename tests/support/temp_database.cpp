/*
 * Creates a database file in a temporary folder and runs a test's SQL on it. Each statement or
 * query gets its own connection and transaction, committed before the call returns, so nothing
 * stays open between calls. The reading methods all end in rowsIn(), which turns each row into one
 * text.
 */
#include "support/temp_database.h"

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "ledger/new_database.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace tally::test {

TempDatabase::TempDatabase(bool demo, QDate today) : TempDatabase(QStringLiteral("test.fdb"), demo, today) {}

TempDatabase::TempDatabase(const QString& relativePath, bool demo, QDate today)
{
    // GoogleTest's ASSERT_ macros return from a void function and do not compile in a constructor,
    // so a failure here throws.
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary directory");
    path_ = dir_.filePath(relativePath);
    if (!QFileInfo(path_).dir().mkpath(QStringLiteral(".")))
        throw std::runtime_error("cannot create the database's folder");
    ledger::NewDatabaseOptions options;
    options.demo = demo;
    options.today = today;
    ledger::createNewDatabase(path_, db::Credentials{}, options);
}

void TempDatabase::execute(const QString& sql) const
{
    db::Database database;
    database.setName(path_);
    db::Transaction tr(database);
    database.executeImmediate(tr, sql);
    tr.commit();
}

QString TempDatabase::scalar(const QString& sql) const
{
    // The query must select one column, since rows() joins several with ";". value(0) gives an
    // empty string when there is no row.
    return rows(sql).value(0); // one column: its text
}

} // namespace tally::test

namespace tally::test {

QStringList TempDatabase::rows(const QString& sql) const
{
    return rowsIn(path_, sql);
}

QStringList TempDatabase::rowsIn(const QString& path, const QString& sql)
{
    db::Database database;
    database.setName(path);
    db::Transaction tr(database);
    db::Query q(database, tr);
    q.addSql(sql);
    q.open();
    QStringList out;
    const QStringList names = q.fieldNames();
    for (; !q.eof(); q.next()) {
        QStringList fields;
        for (const QString& name : names)
            fields << q.field(name).asText();
        out << fields.join(QLatin1Char(';'));
    }
    q.close();
    tr.commit();
    return out;
}

} // namespace tally::test
