/*
 * Keeps a table's rows as lists of texts beside their database keys and turns a change to one row
 * into a single-row SQL statement. open() fills the copy through read_; a change then goes through
 * requireOpen(), runWrite() and write_, and updates and deletes first pass lockUnchanged(). The
 * copy in rows_ is altered only after runWrite() returns, so an exception from the statement or
 * its commit leaves it as it was. The writing_ flag links runWrite() to close(), which a commit
 * reaches while the write is still running.
 */
#include "platform/db/table_editor.h"

#include "platform/db/db_error.h"
#include "platform/db/transaction.h"

#include <QRegularExpression>
#include <utility>

namespace tally::db {
namespace {

const QString kKeyColumn = QStringLiteral("TALLYMOR_DBKEY");

// Table and column names are pasted unquoted into the SQL text, where a bound parameter cannot
// stand, so this check decides what may get there.
bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return plain.match(name).hasMatch();
}

// Parameters are numbered by column position: column 2 becomes V2 in the SQL text and in
// bindValues() alike, so both must walk columns_ in the same order.
QString param(int col)
{
    return QStringLiteral("V%1").arg(col);
}

// An empty cell is a missing value.
std::optional<QString> valueOfCell(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

TableEditor::TableEditor(Database& database, Transaction& transaction)
    : Dataset(database, transaction),
      read_(database, transaction),
      write_(database, transaction)
{
}

void TableEditor::setTableName(const QString& name)
{
    // Checked before anything is touched: a refused name leaves the previous table and its rows in
    // place.
    if (!isPlainIdentifier(name))
        throw DbError(QStringLiteral("Invalid table name \"%1\"").arg(name));
    close();
    table_ = name;
}

void TableEditor::open()
{
    close();
    read_.setSql(QStringLiteral("select t.RDB$DB_KEY as %1, t.* from %2 t order by t.ID").arg(kKeyColumn, table_));
    Cursor rows(read_);
    QStringList names = rows.fieldNames();
    // The key is selected first, so dropping the first name leaves the table's own columns.
    names.removeFirst();
    for (const QString& n : names)
        if (!isPlainIdentifier(n))
            throw DbError(QStringLiteral("Column \"%1\" cannot be edited here").arg(n));
    columns_ = names;
    for (; !rows.atEnd(); rows.next())
        rows_.append({rows.field(kKeyColumn).asBytes(), valuesOf(rows)});
    // Set last: if a query or the column check throws, the editor stays closed and requireOpen()
    // refuses writes.
    open_ = true;
}

QStringList TableEditor::valuesOf(const Cursor& row) const
{
    QStringList values;
    for (const QString& c : columns_)
        values << row.field(c).asText();
    return values;
}

QStringList TableEditor::storedValues(const QByteArray& key, const QStringList& written)
{
    read_.setSql(QStringLiteral("select t.* from %1 t where t.RDB$DB_KEY = :TALLYMOR_KEY").arg(table_));
    read_.setBytes(QStringLiteral("TALLYMOR_KEY"), key);
    const Cursor row(read_);
    // A row that a trigger hid from this table keeps what was written.
    return row.atEnd() ? written : valuesOf(row);
}

void TableEditor::close()
{
    read_.close();
    if (writing_)
        return; // the write's own commit: the rows are still what the table holds
    rows_.clear();
    open_ = false;
}

void TableEditor::releaseStatements()
{
    close();
    read_.releaseStatements();
    write_.releaseStatements();
}

QString TableEditor::text(int row, int col) const
{
    // QList::value() gives a default for an index out of range, so a missing row or column reads
    // as "".
    return rows_.value(row).values.value(col);
}

QByteArray TableEditor::key(int row) const
{
    return rows_.value(row).key;
}

int TableEditor::rowOfKey(const QByteArray& key) const
{
    // key() returns an empty key for a missing row; that must not match anything.
    if (key.isEmpty())
        return -1;
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].key == key)
            return r;
    return -1;
}

void TableEditor::requireOpen() const
{
    if (!open_)
        throw DbError(QStringLiteral("Справочник закрыт после сохранения данных: перечитайте его кнопкой "
                                     "«Перезагрузить данные» и повторите изменение"));
}

void TableEditor::bindValues(const QStringList& values)
{
    // A list shorter than columns_ writes NULL for the rest: with three columns and the values "7"
    // and "", V0 gets "7" while V1 and V2 get NULL.
    for (int c = 0; c < columns_.size(); ++c)
        write_.setText(param(c), valueOfCell(values.value(c)));
}

void TableEditor::runWrite(const std::function<void()>& write)
{
    const bool wasWriting = std::exchange(writing_, true);
    try {
        if (writeUnit_)
            writeUnit_(write);
        else
            write();
    } catch (...) {
        // Restored on failure too; left set, it would make later closes keep outdated rows.
        writing_ = wasWriting;
        throw;
    }
    writing_ = wasWriting;
}

void TableEditor::insertRow(int position, const QStringList& values)
{
    requireOpen();
    QStringList params;
    for (int c = 0; c < columns_.size(); ++c)
        params << QLatin1Char(':') + param(c);
    Row row;
    runWrite([&] {
        write_.setSql(QStringLiteral("insert into %1 (%2) values (%3) returning RDB$DB_KEY")
                          .arg(table_, columns_.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
        bindValues(values);
        row.key = Cursor(write_).field(QStringLiteral("DB_KEY")).asBytes();
        // Triggers and defaults may have filled what was left empty (an ID above all).
        row.values = storedValues(row.key, values);
    });
    // The position is clamped: with 3 rows, 9 appends at 3 and -1 inserts at 0.
    rows_.insert(qBound(0, position, int(rows_.size())), row);
}

QString TableEditor::assignments() const
{
    QStringList set;
    for (int c = 0; c < columns_.size(); ++c)
        set << QStringLiteral("%1 = :%2").arg(columns_[c], param(c));
    return set.join(QStringLiteral(", "));
}

void TableEditor::lockUnchanged(int row)
{
    static const QString kBeforeLock = QStringLiteral("TALLYMOR_ROW_CHECK");
    read_.setSql(QStringLiteral("select t.* from %1 t where t.RDB$DB_KEY = :TALLYMOR_KEY with lock").arg(table_));
    read_.setBytes(QStringLiteral("TALLYMOR_KEY"), rows_.at(row).key);
    // Set before the cursor runs the locking select, so that rolling back to it also gives up the
    // row lock.
    transaction().savepoint(kBeforeLock);
    std::optional<QStringList> now;
    {
        const Cursor stored(read_);
        if (!stored.atEnd())
            now = valuesOf(stored);
    }
    // A vanished row leaves this empty, which never equals a list of values. On a match the lock
    // is kept for the statement that follows.
    if (now == rows_.at(row).values)
        return;
    // The other program may change the row again at once: not held here.
    transaction().rollbackToSavepoint(kBeforeLock);
    const QString message =
        now ? QStringLiteral("Эту строку изменила другая программа: теперь «%1».").arg(now->join(QStringLiteral(", ")))
            : QStringLiteral("Эту строку удалила другая программа.");
    throw RowChangedElsewhere(message, std::move(now));
}

void TableEditor::updateRow(int row, const QStringList& values)
{
    requireOpen();
    QStringList stored;
    runWrite([&] {
        lockUnchanged(row);
        write_.setSql(QStringLiteral("update %1 set %2 where RDB$DB_KEY = :TALLYMOR_KEY").arg(table_, assignments()));
        bindValues(values);
        write_.setBytes(QStringLiteral("TALLYMOR_KEY"), rows_.at(row).key);
        write_.exec();
        stored = storedValues(rows_.at(row).key, values);
    });
    rows_[row].values = stored;
}

void TableEditor::deleteRow(int row)
{
    requireOpen();
    runWrite([&] {
        lockUnchanged(row);
        write_.setSql(QStringLiteral("delete from %1 where RDB$DB_KEY = :TALLYMOR_KEY").arg(table_));
        write_.setBytes(QStringLiteral("TALLYMOR_KEY"), rows_.at(row).key);
        write_.exec();
    });
    // Later rows move up by one: after deleting row 2, the former row 3 is row 2, so indexes held
    // by a caller shift.
    rows_.removeAt(row);
}

} // namespace tally::db
