/*
 * Stores an edited month sheet by replacing whole kinds of entries instead of tracking single
 * rows. saveMonthSheet() first turns the changed grids into row lists, which is where bad input is
 * refused, and only then deletes and reinserts them inside one unit. The frame's two changed flags
 * decide which kinds are touched and are cleared last.
 */
#include "accounting/sheet_saver.h"

#include "data/data_module.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "sheet/project_frame.h"

namespace {

struct SheetRow {
    std::optional<QDateTime> day;
    QString name;
    double amount = 0;
};

// The rows to store: those with an amount. An amount that is no number
// refuses the whole save, so a mistyped entry is never dropped.
QList<SheetRow> rowsToStore(const tally::widgets::StringGrid& grid, const QString& gridName)
{
    QList<SheetRow> rows;
    // Grid row 0 is not read, so r is also the row number shown in the error message.
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString amountText = grid.cell(3, r);
        // Clearing the amount of a stored entry therefore removes it at the next save, even if its
        // day and name are still filled in.
        if (amountText.trimmed().isEmpty())
            continue; // no amount, no entry
        const std::optional<double> amount = tally::text::parseFloat(amountText);
        // The typed text is substituted last, so a "%1" inside it is not taken for a placeholder.
        // Typing "abc" in row 4 of the expenses gives: Расход, строка 4: "abc" — не число.
        if (!amount)
            throw tally::Error(QStringLiteral("%1, строка %2: \"%3\" — не число").arg(gridName).arg(r).arg(amountText));
        rows.append({tally::text::parseDateTime(grid.cell(1, r)), grid.cell(2, r), *amount});
    }
    return rows;
}

// Must run inside a unit, because the old entries are deleted before the new ones are written. An
// empty list is valid and leaves the sheet with no entries of this kind.
void replaceKind(tally::db::Query& q, int kind, const QList<SheetRow>& rows, int monthId, int projectId,
                 int yearId)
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
    for (const SheetRow& row : rows) {
        const std::optional<QDateTime>& day = row.day;
        q.close();
        q.clearSql();
        q.addSql(QStringLiteral("insert into operation "));
        q.addSql(QStringLiteral("(KIND,NUM, CAPTION, SUMMA,ID_PRO,ID_MON,ID_Y) "));
        q.addSql(QStringLiteral("values"));
        q.addSql(QStringLiteral("(%1,%2, :CAPTION, :SUMMA,:ID_PRO,:ID_MON,%3)")
                     .arg(k, day ? QStringLiteral(":NUM") : QStringLiteral("NULL"), yearName));
        // The NUM parameter exists only in the text built for a row with a day; otherwise the
        // statement holds a literal NULL and there is nothing to bind.
        if (day)
            q.setDateTime(QStringLiteral("NUM"), *day);
        q.setText(QStringLiteral("CAPTION"), row.name);
        q.setDouble(QStringLiteral("SUMMA"), row.amount);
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

    // Both grids are parsed before the database is touched, so a bad income amount also stops the
    // expenses from being replaced. The empty list for an unchanged grid must never reach
    // replaceKind(), which would delete its entries.
    const QList<SheetRow> expenses
        = frame.ExpensesChanged ? rowsToStore(*frame.RasGrid, QStringLiteral("Расход")) : QList<SheetRow>();
    const QList<SheetRow> income
        = frame.IncomeChanged ? rowsToStore(*frame.PriGrid, QStringLiteral("Приход")) : QList<SheetRow>();
    dm.CommitAsUnit([&] {
        if (frame.ExpensesChanged)
            replaceKind(dm.IBQuery3, 1, expenses, monthId, projectId, yearId);
        if (frame.IncomeChanged)
            replaceKind(dm.IBQuery3, 2, income, monthId, projectId, yearId);
    });
    // Reached only when the unit did not throw; after a failure the flags stay set and the next
    // save tries again.
    frame.ExpensesChanged = false;
    frame.IncomeChanged = false;
}
