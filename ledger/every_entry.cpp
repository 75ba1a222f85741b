/*
 * Reads the whole OPERATION table for a caller that wants every expense and income entry, and
 * supplies the entry count and the database's size in bytes. All three methods put their own
 * statement into the one query `read_`, which runs in the connection's transaction. A visitor is
 * called while `forEach` is still reading from that query, so it must not call back into the same
 * object.
 */
#include "ledger/every_entry.h"

#include "ledger/entry_rows.h"
#include "ledger/reference_lists.h"

#include "data/connection.h"

#include <QHash>

namespace tally::ledger {

EveryEntry::EveryEntry(data::Connection& connection, ReferenceLists& lists)
    : lists_(lists),
      read_(connection.database(), connection.transaction())
{
}

qint64 EveryEntry::entryCount()
{
    // The same kinds as `forEach` reads, so entries without a year, month or project count too.
    read_.setSql(QStringLiteral("select count(*) as N from OPERATION where KIND in (1, 2)"));
    return qint64(db::Cursor(read_).field(QStringLiteral("N")).asDouble());
}

qint64 EveryEntry::databaseSize()
{
    // Read apart and multiplied here: dialect 1 has no 64-bit product.
    read_.setSql(QStringLiteral("select MON$PAGE_SIZE as PAGE_SIZE, MON$PAGES as PAGES from MON$DATABASE"));
    const db::Cursor row(read_);
    // Each factor is widened before multiplying: 8192 bytes by 1,000,000 pages is 8,192,000,000,
    // beyond 32 bits.
    return qint64(row.field(QStringLiteral("PAGE_SIZE")).asDouble())
           * qint64(row.field(QStringLiteral("PAGES")).asDouble());
}

// Sorting by ID_Y after GOD keeps the sheets of two years with the same GOD from mixing.
void EveryEntry::forEach(const std::function<bool(const LedgerEntry&)>& visit)
{
    struct Row {
        QString year;
        std::optional<qint32> monthId;
        std::optional<qint32> projectId;
        qint32 kind = 0;
        std::optional<QDateTime> day;
        QString name;
        std::optional<double> amount;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Row::year, "GOD"),         db::column(&Row::monthId, "ID_MON"),
                              db::column(&Row::projectId, "ID_PRO"), db::column(&Row::kind, "KIND"),
                              db::column(&Row::day, "NUM"),          db::column(&Row::name, "CAPTION"),
                              db::column(&Row::amount, "SUMMA")};
        }
    };
    // Month and project names from their small tables rather than joined
    // into every row: a third of the statement's time on a large database.
    QHash<qint32, QString> monthNames;
    for (const Named& m : lists_.allMonths())
        monthNames.insert(m.id, m.name);
    QHash<qint32, QString> projectNames;
    for (const Named& p : lists_.projects())
        projectNames.insert(p.id, p.name);

    // Within a sheet, the order the sheet shows.
    read_.setSql(QStringLiteral("select y.GOD, o.ID_MON, o.ID_PRO, o.KIND, o.NUM, o.CAPTION, o.SUMMA "
                                "from OPERATION o left join YEARS y on y.ID = o.ID_Y "
                                "where o.KIND in (1, 2) "
                                "order by y.GOD, o.ID_Y, o.ID_MON, o.ID_PRO, o.KIND, ")
                 + kWrittenOrder.arg(QStringLiteral("o.")));
    // Refilled for every row, so a visitor must copy what it keeps.
    LedgerEntry entry;
    // A database's worth of rows, each read once.
    for (const Row& row : db::Rows<Row>(read_)) {
        entry.year = row.year;
        // An entry with no month, or one missing from the list, is still visited, with an empty
        // name; the project likewise.
        entry.month = row.monthId ? monthNames.value(*row.monthId) : QString();
        entry.project = row.projectId ? projectNames.value(*row.projectId) : QString();
        // The statement lets only kinds 1 and 2 through, so the fallback meets no other kind.
        entry.kind = row.kind == int(Kind::Income) ? Kind::Income : Kind::Expense;
        entry.entry = Entry{row.day, row.name, row.amount};
        // A visitor's false ends the reading, leaving the remaining rows unfetched.
        if (!visit(entry))
            return;
    }
}

} // namespace tally::ledger
