/*
 * Reads the years, months and projects into lists and lookups, counts the entries of a year or
 * month, finds the length of text columns and hands out editors for the reference tables. Every
 * query here shares the one statement lists_, so each method sets its SQL, binds, and copies the
 * result out before another query may start. Calendar years are kept as text in GOD and become
 * numbers only where they are compared or used as keys.
 */
#include "ledger/reference_lists.h"

#include "data/connection.h"
#include "platform/text/clock.h"
#include "platform/text/number_text.h"

namespace tally::ledger {
namespace {

// A row of a list: its id and what the user sees of it.
struct NamedRow {
    qint32 id = 0;
    QString name;
    static constexpr auto columns()
    {
        return std::tuple{db::column(&NamedRow::id, "ID"), db::column(&NamedRow::name, "NAME")};
    }
};

// A row of YEARS; GOD may be text on a database made by other means.
struct YearRow {
    qint32 id = 0;
    QString god;
    static constexpr auto columns()
    {
        return std::tuple{db::column(&YearRow::id, "ID"), db::column(&YearRow::god, "GOD")};
    }
};

} // namespace

// With lastMonth 5 and limitedYear 2024, " 2024 " gives 5 and "2023" gives kAllMonths. Text that
// is no whole number parses to an empty optional, which equals no year, so such a year is shown in
// full.
int ShownMonths::lastMonthIn(const QString& calendarYear) const
{
    return lastMonth < kAllMonths && text::parseWholeNumber(calendarYear.trimmed()) == limitedYear ? lastMonth
                                                                                                   : kAllMonths;
}

ShownMonths ShownMonths::asOfToday(bool currentMonthOnly)
{
    // The date is read once, so month and year belong to the same day even when midnight passes
    // during the call.
    const QDate today = text::Clock::today();
    return {currentMonthOnly ? today.month() : kAllMonths, today.year()};
}

ReferenceLists::ReferenceLists(data::Connection& connection)
    : connection_(connection),
      lists_(connection.database(), connection.transaction())
{
}

// The SQL must return columns called ID and NAME, as NamedRow reads them by name. A monthLimit is
// passed exactly when the SQL contains :Tek.
QList<Named> ReferenceLists::namedList(const QString& sql, std::optional<int> monthLimit)
{
    lists_.setSql(sql);
    if (monthLimit)
        lists_.setInt(QStringLiteral("Tek"), *monthLimit);
    QList<Named> out;
    for (const NamedRow& row : db::Rows<NamedRow>(lists_))
        out.append({row.id, row.name});
    return out;
}

int ReferenceLists::lastMonthShown(std::optional<qint32> yearId, const ShownMonths& shown)
{
    // Only the current-month mode needs to know which year this is.
    return yearId && shown.lastMonth < ShownMonths::kAllMonths ? shown.lastMonthIn(calendarYear(*yearId))
                                                               : ShownMonths::kAllMonths;
}

QList<Named> ReferenceLists::months(std::optional<qint32> yearId, const ShownMonths& shown)
{
    // lastMonthShown may run its own query on lists_. As an argument it is finished before
    // namedList sets the SQL, so the two don't collide. A limit of 5 leaves the months with ids up
    // to 5.
    return namedList(QStringLiteral("select * from namemonth where id<=:Tek"), lastMonthShown(yearId, shown));
}

QString ReferenceLists::calendarYear(qint32 yearId)
{
    lists_.setSql(QStringLiteral("select ID, GOD from YEARS where ID=:ID"));
    lists_.setInt(QStringLiteral("ID"), yearId);
    return db::firstRow<YearRow>(lists_).value_or(YearRow{}).god;
}

QSet<qint32> ReferenceLists::yearIdsOf(int calendarYear)
{
    lists_.setSql(QStringLiteral("select ID, GOD from YEARS"));
    QSet<qint32> out;
    // Several rows can carry one calendar year: "2024" and "2024 " both match 2024, and both ids
    // are returned.
    for (const YearRow& row : db::Rows<YearRow>(lists_))
        if (text::parseWholeNumber(row.god.trimmed()) == calendarYear)
            out.insert(row.id);
    return out;
}

QList<Named> ReferenceLists::projects()
{
    return namedList(QStringLiteral("select * from projects"), std::nullopt);
}

QList<Named> ReferenceLists::years()
{
    lists_.setSql(QStringLiteral("select ID, GOD from YEARS order by ID"));
    QList<Named> out;
    for (const YearRow& row : db::Rows<YearRow>(lists_))
        out.append({row.id, row.god});
    return out;
}

QList<Named> ReferenceLists::allMonths()
{
    return namedList(QStringLiteral("select ID, NAME from NAMEMONTH"), std::nullopt);
}

QList<Named> ReferenceLists::yearNames()
{
    // GOD is renamed to NAME in the query so that the rows fit NamedRow.
    return namedList(QStringLiteral("select ID, GOD as NAME from YEARS order by ID"), std::nullopt);
}

// Rows whose GOD is no whole number are left out. When two rows hold the same year, the one read
// first keeps the key; the query sets no order, so which comes first is up to the server.
QHash<int, qint32> ReferenceLists::yearIds()
{
    lists_.setSql(QStringLiteral("select ID, GOD from YEARS"));
    QHash<int, qint32> out;
    for (const YearRow& row : db::Rows<YearRow>(lists_)) {
        const std::optional<qint32> year = text::parseWholeNumber(row.god.trimmed());
        if (year && !out.contains(*year))
            out.insert(*year, row.id);
    }
    return out;
}

QHash<QString, qint32> ReferenceLists::projectIds()
{
    QHash<QString, qint32> out;
    // Names are compared as stored, letter case and trailing blanks included.
    for (const Named& p : projects())
        if (!out.contains(p.name))
            out.insert(p.name, p.id);
    return out;
}

// Counts across all projects and both kinds, since the condition names only the year or the month.
qint64 ReferenceLists::entryCountOf(Owner owner, qint32 id)
{
    lists_.setSql(owner == Owner::Year ? QStringLiteral("select count(*) as N from OPERATION where ID_Y=:ID")
                                       : QStringLiteral("select count(*) as N from OPERATION where ID_MON=:ID"));
    lists_.setInt(QStringLiteral("ID"), id);
    return qint64(db::Cursor(lists_).field(QStringLiteral("N")).asDouble());
}

// Gives nothing when the column isn't found or isn't a text type. The names must be spelled as the
// system tables hold them, which is upper case for names created without quotes. A VARCHAR(50) in
// UTF8 has 50 characters and 200 bytes, and the result is 50; the bytes count only when the
// character length is null.
std::optional<int> ReferenceLists::textColumnLength(const QString& table, const QString& column)
{
    struct ColumnType {
        qint32 type = 0;
        std::optional<qint32> characters;
        qint32 bytes = 0;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&ColumnType::type, "T"), db::column(&ColumnType::characters, "CHARS"),
                              db::column(&ColumnType::bytes, "BYTES")};
        }
    };
    // Types 14 (CHAR) and 37 (VARCHAR); the length in characters where the
    // database keeps it, else in bytes (a byte a character in WIN1251).
    lists_.setSql(QStringLiteral("select f.RDB$FIELD_TYPE as T, f.RDB$CHARACTER_LENGTH as CHARS, "
                                 "f.RDB$FIELD_LENGTH as BYTES from RDB$RELATION_FIELDS r "
                                 "join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                                 "where r.RDB$RELATION_NAME = :TABLE_NAME and r.RDB$FIELD_NAME = :COLUMN_NAME"));
    lists_.setText(QStringLiteral("TABLE_NAME"), table);
    lists_.setText(QStringLiteral("COLUMN_NAME"), column);
    const std::optional<ColumnType> found = db::firstRow<ColumnType>(lists_);
    if (!found || (found->type != 14 && found->type != 37))
        return std::nullopt;
    return found->characters.value_or(found->bytes);
}

// The caller owns the editor, but its write unit captures this object and goes through
// connection_, so the ReferenceLists must outlive every editor it hands out.
std::unique_ptr<db::TableEditor> ReferenceLists::referenceTable(const QString& table)
{
    auto editor = std::make_unique<db::TableEditor>(connection_.database(), connection_.transaction());
    editor->setTableName(table);
    // Each row posted is stored at once, so nothing of a book waits for
    // another save or holds a row from another program.
    editor->setWriteUnit([this](const std::function<void()>& write) { connection_.commitAsUnit(write); });
    return editor;
}

} // namespace tally::ledger
