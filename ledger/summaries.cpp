#include "ledger/summaries.h"

#include "ledger/amount_limit.h"
#include "ledger/entry_rows.h"
#include "ledger/kopeck_sum.h"
#include "ledger/plans.h"
#include "ledger/reference_lists.h"
#include "ledger/view_copy.h"

#include "data/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace tally::ledger {

namespace {

const QString kSumOverflow = QStringLiteral("Суммы не удаётся сложить: итог выходит за пределы чисел программы");

// A year's plan beside the lines of a view: the line ids in the order of
// the lines.
void addPlans(QList<SummaryLine>& lines, const QList<Named>& lineList, const QHash<qint32, Plans::LinePlan>& plans)
{
    for (qsizetype i = 0; i < lines.size() && i < lineList.size(); ++i) {
        const auto plan = plans.constFind(lineList[i].id);
        if (plan == plans.constEnd())
            continue;
        lines[i].expensePlan = plan->expenses;
        lines[i].incomePlan = plan->income;
    }
}

QString scopeCondition(const EntryScope& scope, const QString& alias)
{
    // Each bound column stands alone, so the engine can use its index.
    QStringList conditions;
    if (scope.yearId)
        conditions << QStringLiteral("%1ID_Y=:ID_Y").arg(alias);
    if (scope.projectId)
        conditions << QStringLiteral("%1ID_PRO=:ID_PRO").arg(alias);
    if (scope.monthId)
        conditions << QStringLiteral("%1ID_MON=:ID_MON").arg(alias);
    return conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
}

void bindScope(db::Query& q, const EntryScope& scope)
{
    if (scope.yearId)
        q.setInt(QStringLiteral("ID_Y"), *scope.yearId);
    if (scope.projectId)
        q.setInt(QStringLiteral("ID_PRO"), *scope.projectId);
    if (scope.monthId)
        q.setInt(QStringLiteral("ID_MON"), *scope.monthId);
}

// One kind of one group of entries added up.
struct GroupRow {
    std::optional<qint32> projectId;
    std::optional<qint32> monthId;
    qint32 kind = 0;
    double total = 0;
    std::optional<qint32> yearId = 0; // 0 where not grouped by year
    static constexpr auto columns()
    {
        return std::tuple{db::column(&GroupRow::projectId, "ID_PRO"), db::column(&GroupRow::monthId, "ID_MON"),
                          db::column(&GroupRow::kind, "KIND"), db::column(&GroupRow::total, "TOTAL")};
    }
};
struct GroupRowOfYear : GroupRow {
    static constexpr auto columns()
    {
        return std::tuple_cat(GroupRow::columns(), std::tuple{db::column(&GroupRowOfYear::yearId, "ID_Y")});
    }
};

// The scope's sums by project, month and kind (and year, with `byYear`).
std::vector<GroupRow> readTotals(db::Query& read, const EntryScope& scope, bool byYear, bool kopecks)
{
    read.setSql(Summaries::totalsStatement(scope, byYear, kopecks));
    bindScope(read, scope);
    std::vector<GroupRow> rows;
    if (byYear)
        for (const GroupRowOfYear& row : db::Rows<GroupRowOfYear>(read))
            rows.push_back(row);
    else
        for (const GroupRow& row : db::Rows<GroupRow>(read))
            rows.push_back(row);
    return rows;
}

} // namespace

QString Summaries::totalsStatement(const EntryScope& scope, bool byYear, bool kopecks)
{
    // Grouped only by what the scope leaves open, in an order that steers
    // the engine: in the sheet index's order (project, kind, month, year)
    // it walks the index, which pays where the scope fixes the project or
    // keeps many rows; with the kind first it sorts what the scope picks,
    // which pays for one month of one year. A column the scope fixes is
    // one value in each group.
    const bool walkIndex = scope.projectId || !scope.monthId || !scope.yearId;
    QStringList columns;
    QStringList groups;
    if (byYear)
        columns << QStringLiteral("ID_Y");
    for (const auto& [fixed, column] : {std::pair{scope.projectId.has_value(), QStringLiteral("ID_PRO")},
                                        std::pair{scope.monthId.has_value(), QStringLiteral("ID_MON")}})
        columns << (fixed ? QStringLiteral("max(%1) as %1").arg(column) : column);
    if (!walkIndex)
        groups << QStringLiteral("KIND");
    if (!scope.projectId)
        groups << QStringLiteral("ID_PRO");
    if (walkIndex)
        groups << QStringLiteral("KIND");
    if (!scope.monthId)
        groups << QStringLiteral("ID_MON");
    if (byYear)
        groups << QStringLiteral("ID_Y");
    return QStringLiteral("select %1, KIND, %2 as TOTAL from OPERATION%3 group by %4")
        .arg(columns.join(QStringLiteral(", ")), KopeckSum::of(QStringLiteral("SUMMA"), kopecks),
             scopeCondition(scope, QString()), groups.join(QStringLiteral(", ")));
}

void Summaries::bindTotals(db::Query& q, const EntryScope& scope)
{
    bindScope(q, scope);
}

Summaries::Summaries(data::Connection& connection, ReferenceLists& lists, Plans& plans, ViewCopy& viewCopy)
    : lists_(lists),
      plans_(plans),
      viewCopy_(viewCopy),
      read_(connection.database(), connection.transaction())
{
}

QList<Summaries::GroupSums> Summaries::sums(const SumScope& scope, bool byYear, const ShownMonths& shown)
{
    // Sums over every year leave out the months the limited year does not
    // show; a year's own sums keep to the months listed for it.
    QSet<qint32> limitedYears;
    if (!scope.yearId && shown.lastMonth < ShownMonths::kAllMonths)
        limitedYears = lists_.yearIdsOf(shown.limitedYear);
    byYear = byYear || !limitedYears.isEmpty();
    // Each kind of each group is one row, in whatever order it comes; the
    // groups are added up in ascending order, as always, so a total is the
    // same to the last bit however the engine went through them.
    std::vector<GroupRow> rows;
    if (const std::optional<std::vector<GroupTotal>> copied = viewCopy_.sums(scope, byYear)) {
        for (const GroupTotal& g : *copied) {
            // Where the engine would stop with its overflow.
            if (g.total && !std::isfinite(*g.total)) {
                throwIfOversized(scope);
                throw Error(kSumOverflow);
            }
            rows.push_back(GroupRow{g.projectId, g.monthId, qint32(g.kind), g.total.value_or(0), g.yearId});
        }
    } else {
        try {
            rows = readTotals(read_, scope, byYear, viewCopy_.kopeckSums());
        } catch (const db::DbError&) {
            // The engine's own "Floating-point overflow" when amounts written
            // by other means are too large to add up: said with the entries.
            throwIfOversized(scope);
            throw;
        }
    }
    std::sort(rows.begin(), rows.end(), [](const GroupRow& a, const GroupRow& b) {
        return std::tie(a.yearId, a.projectId, a.monthId, a.kind) < std::tie(b.yearId, b.projectId, b.monthId, b.kind);
    });
    QList<GroupSums> out;
    for (const GroupRow& row : rows) {
        if (!row.projectId || !row.monthId || !row.yearId)
            continue;
        if (limitedYears.contains(*row.yearId) && *row.monthId > shown.lastMonth)
            continue;
        const std::optional<Kind> kind = kindOf(row.kind);
        if (!kind)
            continue;
        const GroupSums group{*row.yearId, *row.projectId, *row.monthId, {}};
        if (out.isEmpty() || out.last().yearId != group.yearId || out.last().projectId != group.projectId
            || out.last().monthId != group.monthId)
            out.append(group);
        Sums& s = out.last().sums;
        (*kind == Kind::Expense ? s.expenses : s.income) += row.total;
    }
    return out;
}

void Summaries::throwIfOversized(const SumScope& scope)
{
    struct Oversized {
        QString year;
        QString month;
        QString project;
        qint32 kind = 0;
        double amount = 0;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Oversized::year, "GOD"), db::column(&Oversized::month, "MONTH_NAME"),
                              db::column(&Oversized::project, "PROJECT_NAME"), db::column(&Oversized::kind, "KIND"),
                              db::column(&Oversized::amount, "SUMMA")};
        }
    };
    const QString where = scopeCondition(scope, QStringLiteral("o."));
    read_.setSql(QStringLiteral("select first 5 y.GOD, m.NAME as MONTH_NAME, p.NAME as PROJECT_NAME, o.KIND, o.SUMMA "
                                "from OPERATION o left join YEARS y on y.ID = o.ID_Y "
                                "left join NAMEMONTH m on m.ID = o.ID_MON left join PROJECTS p on p.ID = o.ID_PRO"
                                "%1 %2 abs(o.SUMMA) >= :LIMIT order by abs(o.SUMMA) desc")
                     .arg(where, where.isEmpty() ? QStringLiteral("where") : QStringLiteral("and")));
    bindScope(read_, scope);
    read_.setDouble(QStringLiteral("LIMIT"), kAmountLimit);
    QStringList found;
    for (const Oversized& o : db::Rows<Oversized>(read_))
        found << QStringLiteral("%1, %2, %3, %4: %5")
                     .arg(o.year, o.month, o.project,
                          o.kind == int(Kind::Income) ? QStringLiteral("приход") : QStringLiteral("расход"),
                          text::floatToText(o.amount));
    if (found.isEmpty())
        return;
    throw Error(QStringLiteral("Суммы не удаётся сложить: в базе есть операции с суммами по модулю "
                               "1 000 000 000 000 000 и больше (записаны не этой программой):\n%1\n"
                               "Исправьте или удалите эти операции на их листах.")
                    .arg(found.join(QLatin1Char('\n'))));
}

QList<SummaryLine> Summaries::lines(const QList<Named>& lineList, LineBy by, const QList<GroupSums>& sums,
                                    const QList<Named>& monthList, const QList<Named>& projectList)
{
    // Only the months shown and the projects that exist count; so does a
    // line only for a year that exists.
    QSet<qint32> months, projects;
    for (const Named& m : monthList)
        months.insert(m.id);
    for (const Named& p : projectList)
        projects.insert(p.id);
    QHash<qint32, Sums> byLine;
    for (const GroupSums& g : sums) {
        if (!months.contains(g.monthId) || !projects.contains(g.projectId))
            continue;
        Sums& s = byLine[by == LineBy::Year ? g.yearId : by == LineBy::Project ? g.projectId : g.monthId];
        s.expenses += g.sums.expenses;
        s.income += g.sums.income;
    }
    QList<SummaryLine> out;
    out.reserve(lineList.size());
    for (const Named& l : lineList) {
        const Sums s = byLine.value(l.id);
        out.append({l.name, s.expenses, s.income, std::nullopt, std::nullopt});
    }
    return out;
}

QList<SummaryLine> Summaries::summary(const QList<Named>& lineList, LineBy by, const SumScope& scope,
                                      const QList<Named>& monthList, const QList<Named>& projectList,
                                      const ShownMonths& shown)
{
    QList<SummaryLine> out = lines(lineList, by, sums(scope, by == LineBy::Year, shown), monthList, projectList);
    // Sums the engine could add may still overflow once added up here,
    // or in the totals of the view.
    double expenses = 0;
    double income = 0;
    for (const SummaryLine& l : out) {
        expenses += l.expenses;
        income += l.income;
    }
    if (!std::isfinite(expenses) || !std::isfinite(income) || !std::isfinite(income - expenses)) {
        throwIfOversized(scope);
        throw Error(kSumOverflow);
    }
    return out;
}

QList<SummaryLine> Summaries::yearByMonth(std::optional<qint32> yearId, const ShownMonths& shown)
{
    const QList<Named> monthList = lists_.months(yearId, shown);
    QList<SummaryLine> out = summary(monthList, LineBy::Month, {yearId, {}, {}}, monthList, lists_.projects(), shown);
    if (yearId)
        addPlans(out, monthList, plans_.yearByMonth(*yearId));
    return out;
}

QList<SummaryLine> Summaries::yearByProject(std::optional<qint32> yearId, const ShownMonths& shown)
{
    const QList<Named> projectList = lists_.projects();
    return summary(projectList, LineBy::Project, {yearId, {}, {}}, lists_.months(yearId, shown), projectList, shown);
}

QList<SummaryLine> Summaries::projectByMonth(qint32 projectId, std::optional<qint32> yearId, const ShownMonths& shown)
{
    const QList<Named> monthList = lists_.months(yearId, shown);
    QList<SummaryLine> out =
        summary(monthList, LineBy::Month, {yearId, projectId, {}}, monthList, {{projectId, QString()}}, shown);
    // A plan is made for one year: every year together shows none.
    if (yearId)
        addPlans(out, monthList, plans_.projectByMonth(projectId, *yearId));
    return out;
}

QList<SummaryLine> Summaries::monthByProject(qint32 monthId, std::optional<qint32> yearId, const ShownMonths& shown)
{
    const QList<Named> projectList = lists_.projects();
    // A month the year does not show counts nothing there.
    const bool monthShown = monthId <= lists_.lastMonthShown(yearId, shown);
    QList<SummaryLine> out =
        summary(projectList, LineBy::Project, {yearId, {}, monthId},
                monthShown ? QList<Named>{{monthId, QString()}} : QList<Named>{}, projectList, shown);
    if (yearId && monthShown)
        addPlans(out, projectList, plans_.monthByProject(monthId, *yearId));
    return out;
}

QList<SummaryLine> Summaries::sheetByYear(qint32 monthId, qint32 projectId, const ShownMonths& shown)
{
    return summary(lists_.yearNames(), LineBy::Year, {{}, projectId, monthId}, {{monthId, QString()}},
                   {{projectId, QString()}}, shown);
}

} // namespace tally::ledger
