#include "ledger/summaries.h"

#include "ledger/amount_limit.h"
#include "ledger/entry_rows.h"
#include "ledger/reference_lists.h"

#include "data/data_module.h"
#include "platform/db/db_error.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"

#include <cmath>

namespace tally::ledger {

Summaries::Summaries(TDataModule1& data, ReferenceLists& lists)
    : lists_(lists), read_(data.IBDatabase1, data.IBTransaction1)
{
}

QString Summaries::scopeColumn(Scope scope)
{
    return scope == Scope::Year  ? QStringLiteral("ID_Y")
        : scope == Scope::Project ? QStringLiteral("ID_PRO")
                                  : QStringLiteral("ID_MON");
}

Summaries::SumsByProjectAndMonth Summaries::sums(Scope scope, qint32 id, const ShownMonths& shown)
{
    // Sums over every year leave out the months the limited year does not
    // show; a year's own sums keep to the months listed for it.
    QSet<qint32> limitedYears;
    if (scope != Scope::Year && shown.lastMonth < ShownMonths::kAllMonths)
        limitedYears = lists_.yearIdsOf(shown.limitedYear);
    struct Total {
        std::optional<qint32> projectId;
        std::optional<qint32> monthId;
        qint32 kind = 0;
        double total = 0;
        std::optional<qint32> yearId;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Total::projectId, "ID_PRO"), db::column(&Total::monthId, "ID_MON"),
                              db::column(&Total::kind, "KIND"), db::column(&Total::total, "TOTAL")};
        }
    };
    struct TotalOfYear : Total {
        static constexpr auto columns()
        {
            return std::tuple_cat(Total::columns(), std::tuple{db::column(&TotalOfYear::yearId, "ID_Y")});
        }
    };
    const bool byYear = !limitedYears.isEmpty();
    const QString yearColumn = byYear ? QStringLiteral(", ID_Y") : QString();
    read_.setSql(QStringLiteral("select ID_PRO, ID_MON, KIND, sum(SUMMA) as TOTAL%2 from OPERATION "
                                "where %1=:ID group by ID_PRO, ID_MON, KIND%2")
                     .arg(scopeColumn(scope), yearColumn));
    read_.setInt(QStringLiteral("ID"), id);
    SumsByProjectAndMonth out;
    const auto add = [&](const Total& row) {
        if (!row.projectId || !row.monthId)
            return;
        if (row.yearId && limitedYears.contains(*row.yearId) && *row.monthId > shown.lastMonth)
            return;
        const std::optional<Kind> kind = kindOf(row.kind);
        if (!kind)
            return;
        Sums& s = out[{*row.projectId, *row.monthId}];
        (*kind == Kind::Expense ? s.expenses : s.income) += row.total;
    };
    try {
        if (byYear)
            for (const TotalOfYear& row : db::Rows<TotalOfYear>(read_))
                add(row);
        else
            for (const Total& row : db::Rows<Total>(read_))
                add(row);
    } catch (const db::DbError&) {
        // The engine's own "Floating-point overflow" when amounts written
        // by other means are too large to add up: said with the entries.
        throwIfOversized(scope, id);
        throw;
    }
    return out;
}

void Summaries::throwIfOversized(Scope scope, qint32 id)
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
    read_.setSql(QStringLiteral("select first 5 y.GOD, m.NAME as MONTH_NAME, p.NAME as PROJECT_NAME, o.KIND, o.SUMMA "
                                "from OPERATION o left join YEARS y on y.ID = o.ID_Y "
                                "left join NAMEMONTH m on m.ID = o.ID_MON left join PROJECTS p on p.ID = o.ID_PRO "
                                "where o.%1=:ID and abs(o.SUMMA) >= :LIMIT order by abs(o.SUMMA) desc")
                     .arg(scopeColumn(scope)));
    read_.setInt(QStringLiteral("ID"), id);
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

QList<SummaryLine> Summaries::lines(const QList<Named>& outer, const QList<Named>& inner,
                                    const SumsByProjectAndMonth& sums, bool outerIsMonth)
{
    QList<SummaryLine> out;
    out.reserve(outer.size());
    for (const Named& o : outer) {
        SummaryLine line{o.name};
        for (const Named& i : inner) {
            const auto key = outerIsMonth ? qMakePair(i.id, o.id) : qMakePair(o.id, i.id);
            const auto it = sums.constFind(key);
            if (it != sums.constEnd()) {
                line.expenses += it->expenses;
                line.income += it->income;
            }
        }
        out.append(line);
    }
    return out;
}

QList<SummaryLine> Summaries::checked(QList<SummaryLine> lines, Scope scope, qint32 id)
{
    // Sums the engine could add may still overflow once added up here,
    // or in the totals of the view.
    double expenses = 0;
    double income = 0;
    for (const SummaryLine& l : lines) {
        expenses += l.expenses;
        income += l.income;
    }
    if (!std::isfinite(expenses) || !std::isfinite(income) || !std::isfinite(income - expenses)) {
        throwIfOversized(scope, id);
        throw Error(QStringLiteral("Суммы не удаётся сложить: итог выходит за пределы чисел программы"));
    }
    return lines;
}

QList<SummaryLine> Summaries::yearByMonth(qint32 yearId, const ShownMonths& shown)
{
    const QList<Named> monthList = lists_.months(yearId, shown);
    const QList<Named> projectList = lists_.projects();
    return checked(lines(monthList, projectList, sums(Scope::Year, yearId, shown), true), Scope::Year, yearId);
}

QList<SummaryLine> Summaries::yearByProject(qint32 yearId, const ShownMonths& shown)
{
    const QList<Named> projectList = lists_.projects();
    const QList<Named> monthList = lists_.months(yearId, shown);
    return checked(lines(projectList, monthList, sums(Scope::Year, yearId, shown), false), Scope::Year, yearId);
}

QList<SummaryLine> Summaries::projectByMonth(qint32 projectId, qint32 yearId, const ShownMonths& shown)
{
    const QList<Named> monthList = lists_.months(yearId, shown);
    return checked(lines(monthList, {{projectId, QString()}}, sums(Scope::Project, projectId, shown), true),
                   Scope::Project, projectId);
}

QList<SummaryLine> Summaries::monthByProject(qint32 monthId, const ShownMonths& shown)
{
    const QList<Named> projectList = lists_.projects();
    return checked(lines(projectList, {{monthId, QString()}}, sums(Scope::Month, monthId, shown), false), Scope::Month,
                   monthId);
}

} // namespace tally::ledger
