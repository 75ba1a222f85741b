/*
 * Builds, binds and sends the SQL behind the operations sheet on a query object that the caller
 * passes in. The query is closed, its old text cleared, the new text added in pieces and the
 * parameters bound before it is opened or executed, so an earlier result on it is gone after a
 * call. The list and sheet functions leave the query open for the caller to read, and the standing
 * operations share one condition for finding and deleting.
 */
#include "sheet/sheet_statements.h"

namespace sheet_sql {

namespace {

// The kind goes into the statement as a literal, not as a parameter, and whatever is not Expense
// becomes "2".
QString kindText(Kind kind)
{
    return kind == Expense ? QStringLiteral("1") : QStringLiteral("2");
}

} // namespace

void openMonthList(tally::db::Query& q, int monthLimit)
{
    q.close();
    q.clearSql();
    q.addSql(QStringLiteral("select * from namemonth where id<=:Tek"));
    q.setInt(QStringLiteral("Tek"), monthLimit);
    q.open();
}

void openProjectList(tally::db::Query& q)
{
    q.close();
    q.clearSql();
    q.addSql(QStringLiteral("select * from projects"));
    q.open();
}

double sumOf(tally::db::Query& q, Kind kind, int projectId, int monthId, std::optional<int> yearId)
{
    q.close();
    q.clearSql();
    q.addSql(QStringLiteral("select SUMMA from OPERATION "));
    // This test and the one before the binding of id_y have to agree: the parameter stands in the
    // text only when a year is given.
    if (yearId)
        q.addSql(QStringLiteral("where id_pro=:id_pro and kind=%1 and id_mon=:id_mon and id_y=:id_y").arg(kindText(kind)));
    else
        q.addSql(QStringLiteral("where id_pro=:id_pro and kind=%1 and id_mon=:id_mon").arg(kindText(kind)));
    q.setInt(QStringLiteral("id_pro"), projectId);
    q.setInt(QStringLiteral("id_mon"), monthId);
    if (yearId)
        q.setInt(QStringLiteral("id_y"), *yearId);
    q.open();
    // A selection without rows gives 0. The query stays open at its end afterwards.
    double sum = 0;
    for (; !q.eof(); q.next())
        sum += q.field(QStringLiteral("SUMMA")).asDouble();
    return sum;
}

void openSheet(tally::db::Query& q, Kind kind, int projectId, int monthId, int yearId)
{
    q.close();
    q.clearSql();
    q.addSql(QStringLiteral("select NUM, CAPTION, SUMMA from OPERATION "));
    q.addSql(QStringLiteral("where id_pro=:id_pro and kind=%1 and id_mon=:id_mon and id_y=:id_y").arg(kindText(kind)));
    q.setInt(QStringLiteral("id_pro"), projectId);
    q.setInt(QStringLiteral("id_mon"), monthId);
    q.setInt(QStringLiteral("id_y"), yearId);
    q.open();
}

namespace {

void bindStanding(tally::db::Query& q, quint8 kind, const QString& name, float amount)
{
    q.setByte(QStringLiteral("KIND"), kind);
    q.setText(QStringLiteral("NAME"), name);
    q.setSingle(QStringLiteral("SUMMA"), amount);
}

// "<head> where KIND=:KIND and ", "NAME=:NAME and SUMMA=:SUMMA", bound.
void whereStanding(tally::db::Query& q, const QString& head, quint8 kind, const QString& name, float amount)
{
    q.close();
    q.clearSql();
    q.addSql(head + QStringLiteral(" where KIND=:KIND and "));
    q.addSql(QStringLiteral("NAME=:NAME and SUMMA=:SUMMA"));
    bindStanding(q, kind, name, amount);
}

} // namespace

bool standingExists(tally::db::Query& q, quint8 kind, const QString& name, float amount)
{
    whereStanding(q, QStringLiteral("select * from constoper"), kind, name, amount);
    q.open();
    // At the end right after opening means no row matched; one match is enough, however many equal
    // rows there are.
    const bool found = !q.eof();
    q.close();
    return found;
}

// Inserts without looking for an equal row first, so a caller who wants no duplicates asks
// standingExists before.
void addStanding(tally::db::Query& q, quint8 kind, const QString& name, float amount)
{
    q.close();
    q.clearSql();
    q.addSql(QStringLiteral("insert into constoper"));
    q.addSql(QStringLiteral("(KIND,NAME,SUMMA)"));
    q.addSql(QStringLiteral("values"));
    q.addSql(QStringLiteral("(:KIND,:NAME,:SUMMA)"));
    bindStanding(q, kind, name, amount);
    q.exec();
}

// Deletes every row equal in kind, name and amount, duplicates included.
void removeStanding(tally::db::Query& q, quint8 kind, const QString& name, float amount)
{
    whereStanding(q, QStringLiteral("delete from constoper"), kind, name, amount);
    q.exec();
}

} // namespace sheet_sql
