// The chart window on a fixture: its bars and slices against the ledger's
// all-projects summaries and against the figures put in, the year chosen
// from the keyboard, and the window opened from the main menu.

#include "accounting/accounting_window.h"
#include "app/main_window.h"
#include "charts/chart_window.h"
#include "data/connection.h"
#include "platform/text/clock.h"
#include "platform/widgets/tab_strip.h"
#include "sheet/sheet_frame.h"
#include "support/gui.h"
#include "support/ledger_fixture.h"
#include "support/message_recorder.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "support/window_parts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::test::clickTab;
using tally::test::MessageRecorder;
using tally::test::TempDatabase;
using tally::test::typeInto;

namespace {

// The chart window's parts, as its tests look at them.
QComboBox* chartYearBox(const QObject& w)
{
    // The string must match the name the chart window gives its year box, so a rename in the
    // window has to be repeated here; the two helpers below depend on their own names in the same
    // way.
    return child<QComboBox>(w, QStringLiteral("YearBox"));
}
QChartView* monthChart(const QObject& w)
{
    return child<QChartView>(w, QStringLiteral("MonthChart"));
}
QChartView* projectChart(const QObject& w)
{
    return child<QChartView>(w, QStringLiteral("ProjectChart"));
}
// The month chart's first series holds both bar sets, expenses at 0 and income at 1. The tests
// reach the bars through this order, so swapping the sets in the window swaps the meaning of
// expenseBars and incomeBars.
QBarSet* monthBars(const QObject& w, int index)
{
    return qobject_cast<QBarSeries*>(monthChart(w)->chart()->series().at(0))->barSets().at(index);
}
QBarSet* expenseBars(const QObject& w)
{
    return monthBars(w, 0);
}
QBarSet* incomeBars(const QObject& w)
{
    return monthBars(w, 1);
}
// The month names stand on the first horizontal axis, which has to be a category axis for the cast
// to succeed.
QBarCategoryAxis* monthAxis(const QObject& w)
{
    return qobject_cast<QBarCategoryAxis*>(monthChart(w)->chart()->axes(Qt::Horizontal).at(0));
}
QPieSeries* projectSeries(const QObject& w)
{
    return qobject_cast<QPieSeries*>(projectChart(w)->chart()->series().at(0));
}

// Copied into a plain list so that a whole year is compared at once and a mismatch prints the
// twelve figures side by side.
QList<double> values(const QBarSet* set)
{
    QList<double> out;
    for (int i = 0; i < set->count(); ++i)
        out << set->at(i);
    return out;
}

// Labels come in the order of the slices, so comparing lists also checks the order of the
// projects.
QStringList sliceLabels(const QPieSeries* series)
{
    QStringList out;
    for (const QPieSlice* s : series->slices())
        out << s->label();
    return out;
}

QList<double> sliceValues(const QPieSeries* series)
{
    QList<double> out;
    for (const QPieSlice* s : series->slices())
        out << s->value();
    return out;
}

// Years 1..5 are 2024..2028; today is 5 March 2026. Projects "Семья",
// "Дача" and "Гараж" (nothing spent); in 2026:
//   Семья  Jan: expenses 1000.5 and 200, income 50000; Mar: 300 and a NULL amount
//   Дача   Jan: expense 99.5; Jun: income 700, a refund of -50 as expense
// and a row of another kind; in 2025 Семья spent 111 in February.
class ChartTest : public test::LedgerTest {
protected:
    void SetUp() override
    {
        // Set before a window exists: the year chosen on opening and the month limit of asOfToday
        // both follow this date.
        text::Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (2, 'Дача')"));
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (3, 'Гараж')"));
        // Fields in order are KIND, SUMMA, ID_PRO, ID_MON, ID_Y. "1, 99.5, 2, 1, 3" is thus an
        // expense of 99.5 for Дача in January 2026, while kind 3 with its 9999 must appear in
        // neither bars nor slices.
        const char* rows[] = {
            "1, 1000.5, 1, 1, 3", "1, 200, 1, 1, 3", "2, 50000, 1, 1, 3", "1, 300, 1, 3, 3",  "1, null, 1, 3, 3",
            "1, 99.5, 2, 1, 3",   "2, 700, 2, 6, 3", "1, -50, 2, 6, 3",   "3, 9999, 1, 1, 3", "1, 111, 1, 2, 2",
        };
        // Each row is pasted into the statement as text, which lets "null" arrive as the SQL
        // keyword.
        for (const char* r : rows)
            file.execute(QStringLiteral("insert into OPERATION (KIND, SUMMA, ID_PRO, ID_MON, ID_Y) values (%1)")
                             .arg(QLatin1String(r)));
    }
    // The clock is set for the whole program, so it is put back for the tests that run after this
    // one.
    void TearDown() override { text::Clock::reset(); }

    // The window draws as soon as its years are filled, so data and month limits have to be in
    // place before this call. The caller owns the window, which is gone before the fixture's
    // ledger is.
    std::unique_ptr<tally::charts::ChartWindow> open()
    {
        auto form = std::make_unique<tally::charts::ChartWindow>(ledger);
        form->show();
        form->fillYears();
        return form;
    }
};

// Checked twice on purpose: against the ledger's summaries, then against literal figures. A
// mistake shared by summary and chart would pass the first comparison and fail the second.
TEST_F(ChartTest, BarsAndSlicesHoldTheAllProjectsSummariesOfThisYear)
{
    auto form = open();
    EXPECT_EQ(chartYearBox(*form)->currentText(), QStringLiteral("2026"));
    // Years are numbered from 2024, so 2026 has ID 3.
    EXPECT_EQ(form->selectedYearId(), 3);

    const QList<ledger::SummaryLine> byMonth = ledger.yearByMonth(3);
    ASSERT_EQ(byMonth.size(), 12);
    QStringList months;
    QList<double> expenses, income;
    for (const ledger::SummaryLine& l : byMonth) {
        months << l.name;
        expenses << l.expenses;
        income << l.income;
    }
    // The axis shows the first three letters of a month as long as these differ from month to
    // month.
    QStringList abbreviated;
    for (const QString& m : months)
        abbreviated << m.left(3);
    EXPECT_EQ(monthAxis(*form)->categories(), abbreviated);
    EXPECT_EQ(abbreviated.mid(0, 5), (QStringList{"Янв", "Фев", "Мар", "Апр", "Май"}));
    EXPECT_EQ(values(expenseBars(*form)), expenses);
    EXPECT_EQ(values(incomeBars(*form)), income);
    // The same figures as put in.
    EXPECT_EQ(values(expenseBars(*form)), (QList<double>{1300, 0, 300, 0, 0, -50, 0, 0, 0, 0, 0, 0}));
    // January's 1300 above is 1000.5 + 200 + 99.5 over two projects, March's 300 takes nothing
    // from the NULL amount, and the refund leaves June at -50. Income comes from one row in
    // January and one in June.
    EXPECT_EQ(values(incomeBars(*form)), (QList<double>{50000, 0, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0}));
    // Two labels a month, expense before income, make 24; June, the sixth month, therefore starts
    // at index 10. A zero gets an empty label, a negative figure keeps its own.
    const QStringList labels = form->barLabels();
    ASSERT_EQ(labels.size(), 24);
    EXPECT_EQ(labels.mid(0, 6), (QStringList{"1300,00", "50000,00", "", "", "300,00", ""}));
    EXPECT_EQ(labels.mid(10, 2), (QStringList{"-50,00", "700,00"}));

    // A slice needs a positive amount, so Гараж, with nothing spent, is left out of the pie.
    QList<double> projectExpenses;
    for (const ledger::SummaryLine& l : ledger.yearByProject(3))
        if (l.expenses > 0)
            projectExpenses << l.expenses;
    EXPECT_EQ(sliceValues(projectSeries(*form)), projectExpenses);
    // Семья is 1000.5 + 200 + 300 = 1500.5; Дача is 99.5 - 50 = 49.5, the refund being taken off
    // before the slice is made.
    EXPECT_EQ(sliceValues(projectSeries(*form)), (QList<double>{1500.5, 49.5}));
    EXPECT_EQ(sliceLabels(projectSeries(*form)), (QStringList{"Семья: 1500,50", "Дача: 49,50"}));

    EXPECT_EQ(chartYearBox(*form)->accessibleName(), QStringLiteral("Год:"));
    EXPECT_EQ(monthChart(*form)->accessibleName(), QStringLiteral("Расход и приход по месяцам"));
    EXPECT_EQ(projectChart(*form)->accessibleName(), QStringLiteral("Расход по проектам"));
    // The totals follow from the bars: 1300 + 300 - 50 = 1550 and 50000 + 700 = 50700.
    EXPECT_EQ(monthChart(*form)->accessibleDescription(),
              QStringLiteral("Расход за год: 1550,00, приход за год: 50700,00"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ChartTest, AnotherYearFromTheKeyboardIsReadAndDrawn)
{
    auto form = open();
    chartYearBox(*form)->setFocus();
    // An arrow key acts as the user's own choice and moves to the previous year, since the list
    // runs upwards from 2024.
    QTest::keyClick(chartYearBox(*form), Qt::Key_Up);
    EXPECT_EQ(chartYearBox(*form)->currentText(), QStringLiteral("2025"));
    EXPECT_EQ(values(expenseBars(*form)), (QList<double>{0, 111, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(incomeBars(*form)), QList<double>(12, 0));
    EXPECT_EQ(sliceLabels(projectSeries(*form)), QStringList{"Семья: 111,00"});
    QTest::keyClick(chartYearBox(*form), Qt::Key_Up);
    EXPECT_EQ(chartYearBox(*form)->currentText(), QStringLiteral("2024"));
    // A year without entries keeps its twelve months with zero bars, while the pie loses its
    // slices and the 24 labels are empty.
    EXPECT_EQ(values(expenseBars(*form)), QList<double>(12, 0));
    EXPECT_TRUE(projectSeries(*form)->slices().isEmpty());
    EXPECT_EQ(form->barLabels(), QStringList(24, QString()));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ChartTest, TheMonthLimitBoundsTheBarsAsItBoundsTheSummary)
{
    ledger.setShownMonths(ledger::ShownMonths::asOfToday(true)); // March 2026
    auto form = open();
    // With today in March the limit is month 3, so June's -50 and 700 fall outside the chart.
    EXPECT_EQ(monthAxis(*form)->categories(), (QStringList{"Янв", "Фев", "Мар"}));
    EXPECT_EQ(values(expenseBars(*form)), (QList<double>{1300, 0, 300}));
    // Only the current year is cut short.
    QTest::keyClick(chartYearBox(*form), Qt::Key_Up);
    ASSERT_EQ(chartYearBox(*form)->currentText(), QStringLiteral("2025"));
    EXPECT_EQ(monthAxis(*form)->categories().size(), 12);
    // Index 1 is February; value() gives 0 instead of stopping the test if the bars are missing.
    EXPECT_EQ(values(expenseBars(*form)).value(1), 111);
}

TEST_F(ChartTest, MonthNamesThatWouldClashWhenShortStayWhole)
{
    // Cut to three letters, these names would all read "Мес" and the months could not be told
    // apart.
    file.execute(QStringLiteral("update NAMEMONTH set NAME = 'Месяц ' || ID"));
    auto form = open();
    EXPECT_EQ(monthAxis(*form)->categories().mid(0, 2), (QStringList{"Месяц 1", "Месяц 2"}));
}

TEST_F(ChartTest, WithoutYearsTheWindowOpensEmpty)
{
    // Entries go first, because the foreign key refuses to delete a year they refer to.
    file.execute(QStringLiteral("delete from OPERATION"));
    file.execute(QStringLiteral("delete from YEARS"));
    auto form = open();
    EXPECT_EQ(chartYearBox(*form)->count(), 0);
    // The series and its bar sets exist even without data; the helpers above reach into them by
    // index.
    EXPECT_EQ(expenseBars(*form)->count(), 0);
    EXPECT_TRUE(projectSeries(*form)->slices().isEmpty());
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ChartTest, OpenedFromTheMenuItShowsWhatTheAccountingWindowSaved)
{
    tally::app::MainWindow main{connection};
    // The main window has a ledger of its own, so the fixture's month setting has to be handed
    // over.
    main.ledger().setShownMonths(ledger.shownMonths()); // the months the fixture shows
    startUpTimer(main)->stop();
    main.show();
    QAction* chart = main.findChild<QAction*>(QStringLiteral("ChartBtn"));
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->isEnabled());
    EXPECT_EQ(chart->text(), QStringLiteral("Диаграмма"));
    EXPECT_TRUE(main.menuBar()->findChild<QMenu*>(QStringLiteral("N1"))->actions().contains(chart));
    EXPECT_TRUE(main.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->actions().contains(chart));
    chart->trigger();
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    auto* first = qobject_cast<tally::charts::ChartWindow*>(main.mdiArea()->subWindowList()[0]->widget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Диаграмма"));
    EXPECT_EQ(expenseBars(*first)->at(2), 300);

    // March 2026 of "Семья": one more expense, typed and saved by leaving the month.
    triggerAction(main, QStringLiteral("N7"));
    tally::accounting::AccountingWindow* buh = nullptr;
    // The chart window is in the same list, so the accounting window is picked by its type.
    for (QMdiSubWindow* w : main.mdiArea()->subWindowList())
        if (auto* b = qobject_cast<tally::accounting::AccountingWindow*>(w->widget()))
            buh = b;
    ASSERT_NE(buh, nullptr);
    // Setting the index from code does not emit activated, so the signal a user's choice would
    // send is emitted by hand. Index 2 is 2026.
    yearBox(*buh)->setCurrentIndex(2);
    emit yearBox(*buh)->activated(2);
    clickTab(monthTabs(*buh), 3);
    clickTab(projectTabs(*buh), 1);
    typeInto(expenseGrid(*buh), 3, 3, QStringLiteral("77"));
    clickTab(monthTabs(*buh), 4);
    // 300 + 77 = 377. Asserted in the database first, so that a failed save is not mistaken for a
    // chart that did not refresh.
    ASSERT_EQ(file.scalar(QStringLiteral("select sum(SUMMA) from OPERATION where ID_MON=3 and ID_Y=3 and KIND=1")),
              QStringLiteral("377"));

    // The open chart follows the save at once, and a new one shows it too.
    EXPECT_EQ(chartYearBox(*first)->currentText(), QStringLiteral("2026"));
    EXPECT_EQ(expenseBars(*first)->at(2), 377);
    chart->trigger();
    auto* second = qobject_cast<tally::charts::ChartWindow*>(main.mdiArea()->activeSubWindow()->widget());
    ASSERT_NE(second, nullptr);
    // The menu opens another chart window beside the first.
    ASSERT_NE(second, first);
    EXPECT_EQ(expenseBars(*second)->at(2), 377);
    EXPECT_EQ(sliceLabels(projectSeries(*second)), (QStringList{"Семья: 1577,50", "Дача: 49,50"}));
    EXPECT_TRUE(messages.shown().isEmpty());
}

} // namespace
