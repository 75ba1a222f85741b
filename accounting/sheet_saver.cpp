#include "accounting/sheet_saver.h"

#include "data/data_module.h"
#include "platform/text/number_text.h"
#include "sheet/project_frame.h"

namespace {

void replaceKind(tally::db::Query& q, int kind, const tally::widgets::StringGrid& grid, int monthId,
                 int projectId, int yearId)
{
    const QString k = QString::number(kind);
    q.close();
    q.clearSql();
    q.addSql(QStringLiteral("delete from operation where id_pro=:id_pro and kind=%1 and id_mon=:id_mon and id_y=:id_y").arg(k));
    q.setInt(QStringLiteral("id_pro"), projectId);
    q.setInt(QStringLiteral("id_mon"), monthId);
    q.setInt(QStringLiteral("id_y"), yearId);
    q.exec();

    // The year placeholder is spelled differently for the two kinds.
    const QString yearName = kind == 1 ? QStringLiteral(":Id_Y") : QStringLiteral(":ID_Y");
    for (int r = 1; r < grid.rowCount(); ++r) {
        const std::optional<double> amount = tally::text::parseFloat(grid.cell(3, r));
        if (!amount)
            continue; // no number, no entry
        const std::optional<QDate> day = tally::text::parseDate(grid.cell(1, r));
        q.close();
        q.clearSql();
        q.addSql(QStringLiteral("insert into operation "));
        q.addSql(QStringLiteral("(KIND,NUM, CAPTION, SUMMA,ID_PRO,ID_MON,ID_Y) "));
        q.addSql(QStringLiteral("values"));
        q.addSql(QStringLiteral("(%1,%2, :CAPTION, :SUMMA,:ID_PRO,:ID_MON,%3)")
                     .arg(k, day ? QStringLiteral(":NUM") : QStringLiteral("NULL"), yearName));
        if (day)
            q.setDate(QStringLiteral("NUM"), *day);
        q.setText(QStringLiteral("CAPTION"), grid.cell(2, r));
        q.setDouble(QStringLiteral("SUMMA"), *amount);
        q.setInt(QStringLiteral("id_pro"), projectId);
        q.setInt(QStringLiteral("id_mon"), monthId);
        q.setInt(QStringLiteral("id_y"), yearId);
        q.exec();
    }
}

} // namespace

void saveMonthSheet(TDataModule1& dm, TProjectFrame& frame, int monthId, int projectId, int yearId)
{
    if (!frame.ExpensesChanged && !frame.IncomeChanged)
        return;
    frame.RasGrid->finishEditing();
    frame.PriGrid->finishEditing();

    dm.CommitAsUnit([&] {
        if (frame.ExpensesChanged)
            replaceKind(dm.IBQuery3, 1, *frame.RasGrid, monthId, projectId, yearId);
        if (frame.IncomeChanged)
            replaceKind(dm.IBQuery3, 2, *frame.PriGrid, monthId, projectId, yearId);
    });
    frame.ExpensesChanged = false;
    frame.IncomeChanged = false;
}
