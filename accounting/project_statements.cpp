/*
 * Creates, renames and deletes projects through the data module's shared query objects. Each
 * operation runs its statements inside one CommitAsUnit() call, so a project and its entries
 * change together. Creating a project can also fill its first month sheet from the constoper
 * table, which is read completely into memory before the copies are inserted.
 */
#include "accounting/project_statements.h"

#include "data/data_module.h"

#include <QList>

namespace project_sql {

namespace {

struct StandingOperation {
    QString name;
    qint32 kind;
    float amount; // held in single precision, as marked
};

// Returns the rows as a list because the caller reuses the same query object for its inserts;
// changing the SQL while still walking the result would lose the remaining rows. An empty table
// gives an empty list.
QList<StandingOperation> readStandingOperations(tally::db::Query& q)
{
    q.close();
    q.clearSql();
    q.addSql(QStringLiteral("select * from constoper"));
    q.open();
    QList<StandingOperation> list;
    for (; !q.eof(); q.next())
        list.append({q.field(QStringLiteral("Name")).asText(), q.field(QStringLiteral("kind")).asInteger(),
                     float(q.field(QStringLiteral("SUMMA")).asDouble())});
    q.close();
    return list;
}

} // namespace

qint32 createProject(TDataModule1& dm, const QString& name, std::optional<qint32> monthId, qint32 yearId)
{
    qint32 id = 0;
    dm.CommitAsUnit([&] {
        tally::db::Query& q = dm.IBQuery2;
        q.close();
        q.clearSql();
        q.addSql(QStringLiteral("insert into projects(name)"));
        q.addSql(QStringLiteral("values (:name)"));
        q.addSql(QStringLiteral("returning ID")); // the row just inserted, whatever its name
        q.setText(QStringLiteral("name"), name);
        // Opened rather than executed, since RETURNING hands back a row; the id has to be read
        // before close().
        q.open();
        id = q.field(QStringLiteral("id")).asInteger();
        q.close();

        const QList<StandingOperation> standing = readStandingOperations(dm.IBQuery3);
        // This leaves only the lambda: the project row is still committed and its id returned,
        // just without any entries.
        if (!monthId)
            return;
        tally::db::Query& ins = dm.IBQuery3;
        for (const StandingOperation& op : standing) {
            ins.close();
            ins.clearSql();
            ins.addSql(QStringLiteral("insert into operation "));
            ins.addSql(QStringLiteral("(KIND,NUM, CAPTION, SUMMA,ID_PRO,ID_MON,ID_Y) "));
            ins.addSql(QStringLiteral("values"));
            ins.addSql(QStringLiteral("(:KIND,NULL, :CAPTION, :SUMMA,:ID_PRO,:ID_MON,:ID_Y)"));
            ins.setInt(QStringLiteral("KIND"), op.kind);
            ins.setText(QStringLiteral("CAPTION"), op.name);
            // Widening to double does not bring back digits lost in the float. Near 1234567.89
            // floats are 0.125 apart, so that amount is written as 1234567.875.
            ins.setDouble(QStringLiteral("SUMMA"), double(op.amount));
            ins.setInt(QStringLiteral("ID_PRO"), id);
            ins.setInt(QStringLiteral("ID_MON"), *monthId);
            ins.setInt(QStringLiteral("ID_Y"), yearId);
            ins.exec();
        }
    });
    return id;
}

void renameProject(TDataModule1& dm, qint32 projectId, const QString& name)
{
    dm.CommitAsUnit([&] {
        tally::db::Query& q = dm.IBQuery2;
        q.close();
        q.clearSql();
        // The name is bound as a parameter, so quotes in it need no escaping. An id that matches
        // no row changes nothing.
        q.addSql(QStringLiteral("update projects SET name=:name where id=:id"));
        q.setInt(QStringLiteral("id"), projectId);
        q.setText(QStringLiteral("name"), name);
        q.exec();
    });
}

void deleteProject(TDataModule1& dm, qint32 projectId)
{
    dm.CommitAsUnit([&] {
        tally::db::Query& q = dm.IBQuery2;
        q.close();
        q.clearSql();
        // Entries go before the project row, so at no point does an entry refer to a project that
        // is already gone. Sharing one unit keeps a failure in the second delete from leaving a
        // project stripped of its entries.
        q.addSql(QStringLiteral("delete from operation where id_pro=:id_pro"));
        q.setInt(QStringLiteral("id_pro"), projectId);
        q.exec();
        q.close();
        q.clearSql();
        q.addSql(QStringLiteral("delete from projects where id=:id"));
        q.setInt(QStringLiteral("id"), projectId);
        q.exec();
    });
}

} // namespace project_sql
