/*
 * Stores, renames and deletes projects, and keeps the standing operations in CONSTOPER that are
 * copied into a new project's first sheet. Each change runs inside one commitAsUnit call.
 * Creating, renaming and removing a project then report to afterWrite_, once the unit has
 * returned, while changing a standing operation reports nothing. Reads go through read_ and
 * changes through write_, two statements on one connection and transaction, so a unit can read
 * between its own writes.
 */
#include "ledger/projects.h"

#include "ledger/after_write.h"
#include "ledger/entry_rows.h"
#include "ledger/plans.h"

#include "data/connection.h"

namespace tally::ledger {
namespace {

// The amount typed, brought to CONSTOPER.SUMMA's own type before it is
// compared, so a mark is found and removed again by the amount an insert
// of the same text stored there, whatever precision the column has.
const QString kStandingMatch =
    QStringLiteral("KIND=:KIND and NAME=:NAME and SUMMA=cast(:SUMMA as type of column CONSTOPER.SUMMA)");

// The match and the insert name their parameters alike, so this serves both; the statement's SQL
// is set before the call.
void bindStanding(db::Query& q, const StandingOperation& op)
{
    q.setByte(QStringLiteral("KIND"), quint8(op.kind));
    q.setText(QStringLiteral("NAME"), op.name);
    q.setDouble(QStringLiteral("SUMMA"), op.amount);
}

} // namespace

Projects::Projects(data::Connection& connection, EntryWriter& writer, AfterWrite& afterWrite, Plans& plans)
    : connection_(connection),
      writer_(writer),
      afterWrite_(afterWrite),
      plans_(plans),
      read_(connection.database(), connection.transaction()),
      write_(connection.database(), connection.transaction())
{
}

// KIND 2 is income; a row with any other number, say 0 or 3, counts as an expense. The query sets
// no order.
QList<StandingOperation> Projects::standingOperations()
{
    struct Standing {
        qint32 kind = 0;
        QString name;
        double amount = 0;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Standing::kind, "KIND"), db::column(&Standing::name, "NAME"),
                              db::column(&Standing::amount, "SUMMA")};
        }
    };
    read_.setSql(QStringLiteral("select * from constoper"));
    QList<StandingOperation> list;
    for (const Standing& s : db::Rows<Standing>(read_))
        list.append({s.kind == int(Kind::Income) ? Kind::Income : Kind::Expense, s.name, s.amount});
    return list;
}

qint32 Projects::create(const QString& name, std::optional<qint32> monthId, qint32 yearId)
{
    qint32 id = 0;
    Written written;
    connection_.commitAsUnit([&] {
        write_.setSql(QStringLiteral("insert into projects(name) values (:name) returning ID"));
        write_.setText(QStringLiteral("name"), name);
        id = db::Cursor(write_).field(QStringLiteral("ID")).asInteger(); // the row just inserted, whatever its name
        const QList<StandingOperation> standing = standingOperations();
        // Leaves only the lambda: the project row is still committed and reported, with no entries
        // written.
        if (!monthId)
            return;
        // Each copy has no day. With three standing operations the new sheet gets three rows, and
        // written.entries holds them as insert returned them.
        for (const StandingOperation& op : standing)
            written.entries.push_back(
                writer_.insert({yearId, *monthId, id}, op.kind, Entry{std::nullopt, op.name, op.amount}));
    });
    afterWrite_.committed(written);
    return id;
}

void Projects::rename(qint32 projectId, const QString& name)
{
    connection_.commitAsUnit([&] {
        write_.setSql(QStringLiteral("update projects SET name=:name where id=:id"));
        write_.setInt(QStringLiteral("id"), projectId);
        write_.setText(QStringLiteral("name"), name);
        write_.exec();
    });
    afterWrite_.committed({}); // the summaries name it
}

// Rows that refer to the project go before its own row. All three steps share one unit, so a
// failure part way doesn't leave a project stripped of its entries.
void Projects::remove(qint32 projectId)
{
    connection_.commitAsUnit([&] {
        write_.setSql(QStringLiteral("delete from operation where id_pro=:id_pro"));
        write_.setInt(QStringLiteral("id_pro"), projectId);
        write_.exec();
        plans_.removeProject(write_, projectId);
        write_.setSql(QStringLiteral("delete from projects where id=:id"));
        write_.setInt(QStringLiteral("id"), projectId);
        write_.exec();
    });
    Written written;
    written.removedProject = projectId;
    afterWrite_.committed(written);
}

qint64 Projects::entryCount(qint32 projectId)
{
    read_.setSql(QStringLiteral("select count(*) as N from OPERATION where ID_PRO=:ID_PRO"));
    read_.setInt(QStringLiteral("ID_PRO"), projectId);
    // A double holds whole numbers exactly up to 2^53, so the count survives the detour.
    return qint64(db::Cursor(read_).field(QStringLiteral("N")).asDouble());
}

bool Projects::isStanding(const StandingOperation& op)
{
    read_.setSql(QStringLiteral("select * from constoper where ") + kStandingMatch);
    bindStanding(read_, op);
    return !db::Cursor(read_).atEnd();
}

void Projects::setStanding(const StandingOperation& op, bool standing)
{
    connection_.commitAsUnit([&] {
        // The condition text is appended to the delete alone, as + binds tighter than ?:. The
        // delete takes out every matching row, so one call also clears duplicates.
        write_.setSql(standing
                          ? QStringLiteral("insert into constoper (KIND, NAME, SUMMA) values (:KIND, :NAME, :SUMMA)")
                          : QStringLiteral("delete from constoper where ") + kStandingMatch);
        bindStanding(write_, op);
        write_.exec();
    });
}

} // namespace tally::ledger
