/*
 * Stores yearly plans in two optional tables and sets them against what the entries add up to.
 * Reads go through one query object and the writes of a plan through another, both on the
 * connection's transaction, and plan reads first ask whether the tables exist, giving an empty
 * result where they do not. For a single sheet, the plans come from one statement in one of three
 * forms, chosen by where the spent sums are cheapest to get, and the leftover of earlier months is
 * then computed in memory. The summary views share one grouped query that differs only in its
 * columns.
 */
#include "ledger/plans.h"

#include "ledger/after_write.h"
#include "ledger/entry_rows.h"
#include "ledger/kopeck_sum.h"
#include "ledger/operation_index.h"
#include "ledger/view_copy.h"

#include "data/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/error.h"

#include <algorithm>

namespace tally::ledger {

// The primary key allows one amount for a year, month, project and kind, so a second one makes the
// insert fail. The other table is a plain list of projects: a row means the carry-over is on, and
// it holds for all years.
QStringList planTableStatements()
{
    // No foreign keys: the program must work beside tables made by hand,
    // whose ids need not be keys; a deleted project takes its plan along.
    return {
        QStringLiteral("create table %1 (ID_Y integer not null, ID_MON integer not null, ID_PRO integer not null,"
                       " KIND smallint not null, SUMMA double precision not null,"
                       " primary key (ID_Y, ID_MON, ID_PRO, KIND))")
            .arg(QLatin1String(kPlanTable)),
        QStringLiteral("create table %1 (ID_PRO integer not null primary key)").arg(QLatin1String(kCarryTable)),
    };
}

// Runs a balance through the unbroken chain of planned months that ends just before the given one.
// Plans of 100 in January, February and March with 80, 150 and 60 spent leave 20, then -30, then
// 10, so April gets 10. Without a February plan the chain restarts in March and April gets 40;
// without a March plan April gets 0.
double carriedInto(const QList<PlannedMonth>& months, int year, int month)
{
    QList<PlannedMonth> before;
    for (const PlannedMonth& m : months)
        if (m.year < year || (m.year == year && m.month < month))
            before.append(m);
    // The caller's rows come in no set order, while the balance and the gap check need them oldest
    // first.
    std::sort(before.begin(), before.end(), [](const PlannedMonth& a, const PlannedMonth& b) {
        return std::pair(a.year, a.month) < std::pair(b.year, b.month);
    });
    // Numbers months without a break across years: December 2023 is 24287 and January 2024 is
    // 24288, so neighbours differ by exactly one.
    const auto index = [](int y, int m) { return y * 12 + (m - 1); };
    double carry = 0;
    int last = -1;
    for (const PlannedMonth& m : before) {
        if (index(m.year, m.month) != last + 1)
            carry = 0;
        carry = m.plan + carry - m.spent;
        last = index(m.year, m.month);
    }
    // The last planned month must be the direct predecessor. With no earlier month at all the
    // result is 0 as well.
    return last == index(year, month) - 1 ? carry : 0;
}

Plans::Plans(data::Connection& connection, ViewCopy& viewCopy, AfterWrite& afterWrite)
    : connection_(connection),
      viewCopy_(viewCopy),
      afterWrite_(afterWrite),
      read_(connection.database(), connection.transaction()),
      write_(connection.database(), connection.transaction())
{
}

// True only when both tables are there. The answer is kept after the first query, so createTable
// has to update it.
bool Plans::tableExists()
{
    if (!exists_) {
        read_.setSql(
            QStringLiteral("select count(*) as N from RDB$RELATIONS where RDB$RELATION_NAME in (:PLAN, :CARRY)"));
        read_.setText(QStringLiteral("PLAN"), QLatin1String(kPlanTable));
        read_.setText(QStringLiteral("CARRY"), QLatin1String(kCarryTable));
        exists_ = db::Cursor(read_).field(QStringLiteral("N")).asDouble() == 2;
    }
    return *exists_;
}

// Does nothing when the tables exist. A failure is passed on as an Error whose message puts the
// reason after a general sentence.
void Plans::createTable()
{
    if (tableExists())
        return;
    try {
        connection_.commitAsUnit([&] {
            for (const QString& ddl : planTableStatements())
                connection_.database().executeImmediate(connection_.transaction(), ddl);
        });
    } catch (const Error& e) {
        // Forgets the remembered answer, so the next call asks the database again.
        exists_.reset();
        throw Error(QStringLiteral("Таблицу плана создать не удалось, база не изменена.\n%1").arg(e.message()));
    }
    exists_ = true;
}

// Amounts are those of the given year, but the carry-over list is read whole, as the switch has no
// year. Rows whose KIND maps to no known kind are left out.
YearPlan Plans::year(qint32 yearId)
{
    YearPlan plan;
    if (!tableExists())
        return plan;
    struct Row {
        qint32 projectId = 0;
        qint32 monthId = 0;
        qint32 kind = 0;
        double amount = 0;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Row::projectId, "ID_PRO"), db::column(&Row::monthId, "ID_MON"),
                              db::column(&Row::kind, "KIND"), db::column(&Row::amount, "SUMMA")};
        }
    };
    read_.setSql(
        QStringLiteral("select ID_PRO, ID_MON, KIND, SUMMA from %1 where ID_Y=:ID_Y").arg(QLatin1String(kPlanTable)));
    read_.setInt(QStringLiteral("ID_Y"), yearId);
    for (const Row& r : db::Rows<Row>(read_))
        if (const std::optional<Kind> kind = kindOf(r.kind))
            plan.amounts.append({r.projectId, r.monthId, *kind, r.amount});
    struct Carry {
        qint32 projectId = 0;
        static constexpr auto columns() { return std::tuple{db::column(&Carry::projectId, "ID_PRO")}; }
    };
    read_.setSql(QStringLiteral("select ID_PRO from %1").arg(QLatin1String(kCarryTable)));
    for (const Carry& c : db::Rows<Carry>(read_))
        plan.carryOver.append(c.projectId);
    return plan;
}

// Replaces the year's plan as a whole: an amount missing from `plan` is gone afterwards. The
// carry-over list is replaced for all years at once, so the caller must pass every project that is
// to keep its switch, not just those planned in this year.
void Plans::save(qint32 yearId, const YearPlan& plan)
{
    if (!tableExists())
        throw Error(QStringLiteral("В этой базе нет таблицы плана: план не сохранён"));
    connection_.commitAsUnit([&] {
        write_.setSql(QStringLiteral("delete from %1 where ID_Y=:ID_Y").arg(QLatin1String(kPlanTable)));
        write_.setInt(QStringLiteral("ID_Y"), yearId);
        write_.exec();
        write_.setSql(
            QStringLiteral(
                "insert into %1 (ID_Y, ID_MON, ID_PRO, KIND, SUMMA) values (:ID_Y, :ID_MON, :ID_PRO, :KIND, :SUMMA)")
                .arg(QLatin1String(kPlanTable)));
        // The statement is set once and run again with new values for each amount.
        for (const PlanAmount& a : plan.amounts) {
            write_.setInt(QStringLiteral("ID_Y"), yearId);
            write_.setInt(QStringLiteral("ID_MON"), a.monthId);
            write_.setInt(QStringLiteral("ID_PRO"), a.projectId);
            write_.setInt(QStringLiteral("KIND"), int(a.kind));
            write_.setDouble(QStringLiteral("SUMMA"), a.amount);
            write_.exec();
        }
        write_.setSql(QStringLiteral("delete from %1").arg(QLatin1String(kCarryTable)));
        write_.exec();
        write_.setSql(QStringLiteral("insert into %1 (ID_PRO) values (:ID_PRO)").arg(QLatin1String(kCarryTable)));
        for (qint32 projectId : plan.carryOver) {
            write_.setInt(QStringLiteral("ID_PRO"), projectId);
            write_.exec();
        }
    });
    // Reached only when the unit above did not throw, so nobody is told of a plan that was not
    // stored.
    afterWrite_.committed({});
}

// Sums the year's entries into the same shape as the planned amounts, so the two can be matched by
// project, month and kind. Groups without a project or month are skipped, and a group whose total
// is NULL counts as 0.
QList<PlanAmount> Plans::actuals(qint32 yearId)
{
    struct Row {
        std::optional<qint32> projectId;
        std::optional<qint32> monthId;
        qint32 kind = 0;
        std::optional<double> total;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Row::projectId, "ID_PRO"), db::column(&Row::monthId, "ID_MON"),
                              db::column(&Row::kind, "KIND"), db::column(&Row::total, "TOTAL")};
        }
    };
    read_.setSql(QStringLiteral("select ID_PRO, ID_MON, KIND, %1 as TOTAL from OPERATION where ID_Y=:ID_Y "
                                "group by ID_PRO, ID_MON, KIND")
                     .arg(sumOfAmounts(QStringLiteral("SUMMA"))));
    read_.setInt(QStringLiteral("ID_Y"), yearId);
    QList<PlanAmount> out;
    for (const Row& r : db::Rows<Row>(read_))
        if (const std::optional<Kind> kind = kindOf(r.kind); kind && r.projectId && r.monthId)
            out.append({*r.projectId, *r.monthId, *kind, r.total.value_or(0)});
    return out;
}

QString Plans::sumOfAmounts(const QString& column)
{
    return KopeckSum::of(column, viewCopy_.kopeckSums());
}

// Asked once and then remembered. The first call runs on read_, so it must come before read_ is
// given the statement it is to run next.
bool Plans::spentLookedUp()
{
    if (!spentLookedUp_)
        spentLookedUp_ = operationIndexFindsSheets(read_);
    return *spentLookedUp_;
}

// Without carry-over only the sheet's own month is read; with it, every
// expense plan of the project and what was spent in its month, looked up
// month by month through the index. The carry-over runs only through the
// months before the sheet's, so the months from the sheet's on in its own
// year are not looked up; other years' months all are, as which of them
// come before is known only from their year numbers.
QString Plans::sheetPlanLookingUpSpent()
{
    // SPENT stays NULL for the months not looked up. For a March sheet these are the plans from
    // March on in its own year, which carriedInto drops anyway, so reading NULL as 0 later changes
    // nothing.
    return QStringLiteral("select y.GOD, p.ID_Y, p.ID_MON, p.KIND, p.SUMMA, "
                          "case when c.ID_PRO is not null and p.KIND=1 and (p.ID_Y<>:ID_Y or p.ID_MON<:ID_MON) "
                          "then (select %3 from OPERATION o "
                          "where o.ID_PRO=p.ID_PRO and o.KIND=1 and o.ID_MON=p.ID_MON and o.ID_Y=p.ID_Y) end as SPENT, "
                          "case when c.ID_PRO is null then 0 else 1 end as CARRY, 0 as SPENT_ONLY "
                          "from %1 p join YEARS y on y.ID=p.ID_Y left join %2 c on c.ID_PRO=p.ID_PRO "
                          "where p.ID_PRO=:ID_PRO and ((p.ID_Y=:ID_Y and p.ID_MON=:ID_MON) "
                          "or (c.ID_PRO is not null and p.KIND=1))")
        .arg(QLatin1String(kPlanTable), QLatin1String(kCarryTable), sumOfAmounts(QStringLiteral("o.SUMMA")));
}

// The same where no index finds a month's entries: the plans, then what was
// spent in each planned month in one pass over the table. The switch comes
// first in the join, so a project without carry-over reads nothing more.
QString Plans::sheetPlanScanningSpent()
{
    // The second half adds rows marked SPENT_ONLY, one for each planned month that has entries.
    // They match the first half by column position and carry no GOD, so the reader must set them
    // aside before it looks at the year. The arg call applies to the second literal only, as the
    // first half comes with its names filled in.
    return sheetPlanWithoutSpent()
           + QStringLiteral(" union all "
                            "select null, o.ID_Y, o.ID_MON, 1, 0, %3, 1, 1 "
                            "from %2 c left join (%1 p join OPERATION o on o.ID_PRO=p.ID_PRO and o.KIND=p.KIND "
                            "and o.ID_MON=p.ID_MON and o.ID_Y=p.ID_Y) on p.ID_PRO=c.ID_PRO and p.KIND=1 "
                            "where c.ID_PRO=:ID_PRO and o.ID_Y is not null group by o.ID_Y, o.ID_MON")
                 .arg(QLatin1String(kPlanTable), QLatin1String(kCarryTable), sumOfAmounts(QStringLiteral("o.SUMMA")));
}

// The plans alone, where what was spent comes from the copy of every entry.
QString Plans::sheetPlanWithoutSpent()
{
    // Keeps the column names and order of the other forms, so one row type reads all three. The
    // cast gives the NULL a type, which the union with real sums needs.
    return QStringLiteral("select y.GOD, p.ID_Y, p.ID_MON, p.KIND, p.SUMMA, cast(null as double precision) as SPENT, "
                          "case when c.ID_PRO is null then 0 else 1 end as CARRY, 0 as SPENT_ONLY "
                          "from %1 p join YEARS y on y.ID=p.ID_Y left join %2 c on c.ID_PRO=p.ID_PRO "
                          "where p.ID_PRO=:ID_PRO and ((p.ID_Y=:ID_Y and p.ID_MON=:ID_MON) "
                          "or (c.ID_PRO is not null and p.KIND=1))")
        .arg(QLatin1String(kPlanTable), QLatin1String(kCarryTable));
}

// Gives nothing when the sheet has no plan of its own, even if earlier months left something over.
// Where only income is planned, the expense plan stays empty.
std::optional<SheetPlan> Plans::sheetPlan(const SheetKey& sheet)
{
    if (!tableExists())
        return std::nullopt;
    // One statement: every plan of the project with what was spent in its
    // month (the carry-over runs back through them) and its switch.
    struct Row {
        QString year; // GOD, whatever its column type
        qint32 yearId = 0;
        qint32 monthId = 0;
        qint32 kind = 0;
        double amount = 0;
        std::optional<double> spent;
        qint32 carry = 0;
        qint32 spentOnly = 0;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Row::year, "GOD"),       db::column(&Row::yearId, "ID_Y"),
                              db::column(&Row::monthId, "ID_MON"), db::column(&Row::kind, "KIND"),
                              db::column(&Row::amount, "SUMMA"),   db::column(&Row::spent, "SPENT"),
                              db::column(&Row::carry, "CARRY"),    db::column(&Row::spentOnly, "SPENT_ONLY")};
        }
    };
    // An empty optional means the copy cannot answer, and the sums then have to come from SQL.
    const std::optional<std::vector<GroupTotal>> spentFromCopy = viewCopy_.monthsSpent(sheet.projectId);
    // The form is chosen before read_ takes the new text, which matters because spentLookedUp may
    // run its own query on read_.
    read_.setSql(spentFromCopy     ? sheetPlanWithoutSpent()
                 : spentLookedUp() ? sheetPlanLookingUpSpent()
                                   : sheetPlanScanningSpent());
    read_.setInt(QStringLiteral("ID_PRO"), sheet.projectId);
    read_.setInt(QStringLiteral("ID_Y"), sheet.yearId);
    read_.setInt(QStringLiteral("ID_MON"), sheet.monthId);
    SheetPlan plan;
    QList<PlannedMonth> months;
    // Needed beside `months` because the chain is ordered by calendar year while the spent sums
    // are keyed by year id. Both lists grow together, so index i means the same month in each.
    QList<std::pair<qint32, qint32>> monthIds; // year and month id of each of `months`
    QHash<std::pair<qint32, qint32>, double> spentByMonth;
    int sheetYear = 0;
    for (const Row& r : db::Rows<Row>(read_)) {
        if (r.spentOnly) {
            spentByMonth.insert({r.yearId, r.monthId}, r.spent.value_or(0));
            continue;
        }
        // The same in each plan row, since the switch belongs to the project and not to a month.
        plan.carryOver = r.carry > 0;
        const bool thisSheet = r.yearId == sheet.yearId && r.monthId == sheet.monthId;
        // The calendar year is known only from the sheet's own plan rows. It stays 0 when there
        // are none or GOD is not a number, and then nothing is carried.
        if (thisSheet)
            sheetYear = r.year.trimmed().toInt();
        if (r.kind == int(Kind::Expense)) {
            if (thisSheet)
                plan.expenses = r.amount;
            // Later months and other years are added too; carriedInto picks those before the
            // sheet.
            months.append({r.year.trimmed().toInt(), r.monthId, r.amount, r.spent.value_or(0)});
            monthIds.append({r.yearId, r.monthId});
        } else if (r.kind == int(Kind::Income) && thisSheet) {
            plan.income = r.amount;
        }
    }
    if (spentFromCopy && plan.carryOver)
        for (const GroupTotal& g : *spentFromCopy)
            spentByMonth.insert({g.yearId, g.monthId}, g.total.value_or(0));
    // An empty map means the sums came with the rows, or there were none, and the values already
    // set must stay. Otherwise a planned month missing from the map had nothing spent and gets 0.
    if (!spentByMonth.isEmpty())
        for (qsizetype i = 0; i < months.size(); ++i)
            months[i].spent = spentByMonth.value(monthIds[i], 0);
    if (!plan.expenses && !plan.income)
        return std::nullopt;
    if (plan.carryOver && sheetYear != 0)
        plan.carriedIn = carriedInto(months, sheetYear, sheet.monthId);
    return plan;
}

// Both column names go into the SQL text itself, so they must be fixed names and never user input.
// With ID_MON and ID_PRO the query groups one project's plan by month; an empty `where` drops the
// condition and sums over all projects.
QHash<qint32, Plans::LinePlan> Plans::linePlans(const QString& lineColumn, const QString& where, qint32 id,
                                                qint32 yearId)
{
    QHash<qint32, LinePlan> out;
    if (!tableExists())
        return out;
    struct Row {
        qint32 line = 0;
        qint32 kind = 0;
        double amount = 0;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Row::line, "LINE"), db::column(&Row::kind, "KIND"),
                              db::column(&Row::amount, "SUMMA")};
        }
    };
    read_.setSql(
        QStringLiteral("select %1 as LINE, KIND, sum(SUMMA) as SUMMA from %2 where ID_Y=:ID_Y%3 group by %1, KIND")
            .arg(lineColumn, QLatin1String(kPlanTable),
                 where.isEmpty() ? QString() : QStringLiteral(" and %1=:ID").arg(where)));
    read_.setInt(QStringLiteral("ID_Y"), yearId);
    // Bound only when the text contains :ID; otherwise `id` is ignored.
    if (!where.isEmpty())
        read_.setInt(QStringLiteral("ID"), id);
    for (const Row& r : db::Rows<Row>(read_)) {
        // A line has up to two rows of known kinds, one for expenses and one for income, and both
        // land in the same element. A kind without a row stays unset, which is how a view tells no
        // plan from a plan of 0.
        LinePlan& p = out[r.line];
        if (r.kind == int(Kind::Expense))
            p.expenses = r.amount;
        else if (r.kind == int(Kind::Income))
            p.income = r.amount;
    }
    return out;
}

QHash<qint32, Plans::LinePlan> Plans::projectByMonth(qint32 projectId, qint32 yearId)
{
    return linePlans(QStringLiteral("ID_MON"), QStringLiteral("ID_PRO"), projectId, yearId);
}

// Adds up the plans of all projects in each month; the 0 is a filler for the unused id.
QHash<qint32, Plans::LinePlan> Plans::yearByMonth(qint32 yearId)
{
    return linePlans(QStringLiteral("ID_MON"), QString(), 0, yearId);
}

QHash<qint32, Plans::LinePlan> Plans::monthByProject(qint32 monthId, qint32 yearId)
{
    return linePlans(QStringLiteral("ID_PRO"), QStringLiteral("ID_MON"), monthId, yearId);
}

// Works through the caller's query and neither commits nor notifies, so the deletion belongs to
// the caller's own unit of work. With no foreign keys on these tables, the database itself would
// not clear or protect these rows when the project goes.
void Plans::removeProject(db::Query& write, qint32 projectId)
{
    if (!tableExists())
        return;
    for (const char* table : {kPlanTable, kCarryTable}) {
        write.setSql(QStringLiteral("delete from %1 where ID_PRO=:ID_PRO").arg(QLatin1String(table)));
        write.setInt(QStringLiteral("ID_PRO"), projectId);
        write.exec();
    }
}

} // namespace tally::ledger
