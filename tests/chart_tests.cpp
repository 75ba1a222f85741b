// The chart window on a fixture: its bars and slices against the ledger's
// all-projects summaries and against the figures put in, the year chosen
// from the keyboard, and the window opened from the main menu.

#include "accounting/buh_form.h"
#include "app/main_form.h"
#include "charts/chart_form.h"
#include "data/connection.h"
#include "platform/text/clock.h"
#include "platform/widgets/tab_strip.h"
#include "sheet/project_frame.h"
#include "support/gui.h"
#include "support/ledger_fixture.h"
#include "support/message_recorder.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"

#include <QBarCategoryAxis>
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
using tally::test::clickTab;
using tally::test::MessageRecorder;
using tally::test::TempDatabase;
using tally::test::typeInto;

namespace {

QList<double> values(const QBarSet* set)
{
    QList<double> out;
    for (int i = 0; i < set->count(); ++i)
        out << set->at(i);
    return out;
}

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
        text::Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (2, 'Дача')"));
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (3, 'Гараж')"));
        const char* rows[] = {
            "1, 1000.5, 1, 1, 3", "1, 200, 1, 1, 3", "2, 50000, 1, 1, 3", "1, 300, 1, 3, 3", "1, null, 1, 3, 3",
            "1, 99.5, 2, 1, 3",   "2, 700, 2, 6, 3", "1, -50, 2, 6, 3",   "3, 9999, 1, 1, 3", "1, 111, 1, 2, 2",
        };
        for (const char* r : rows)
            file.execute(QStringLiteral("insert into OPERATION (KIND, SUMMA, ID_PRO, ID_MON, ID_Y) values (%1)")
                             .arg(QLatin1String(r)));
    }
    void TearDown() override { text::Clock::reset(); }

    std::unique_ptr<TChartForm> open()
    {
        auto form = std::make_unique<TChartForm>(ledger);
        form->show();
        form->FormCreate();
        return form;
    }
};

TEST_F(ChartTest, BarsAndSlicesHoldTheAllProjectsSummariesOfThisYear)
{
    auto form = open();
    EXPECT_EQ(form->yearBox->currentText(), QStringLiteral("2026"));
    EXPECT_EQ(form->SelectedYearId(), 3);

    const QList<ledger::SummaryLine> byMonth = ledger.yearByMonth(3);
    ASSERT_EQ(byMonth.size(), 12);
    QStringList months;
    QList<double> expenses, income;
    for (const ledger::SummaryLine& l : byMonth) {
        months << l.name;
        expenses << l.expenses;
        income << l.income;
    }
    QStringList abbreviated;
    for (const QString& m : months)
        abbreviated << m.left(3);
    EXPECT_EQ(form->monthAxis->categories(), abbreviated);
    EXPECT_EQ(abbreviated.mid(0, 5), (QStringList{"Янв", "Фев", "Мар", "Апр", "Май"}));
    EXPECT_EQ(values(form->expenseBars), expenses);
    EXPECT_EQ(values(form->incomeBars), income);
    // The same figures as put in.
    EXPECT_EQ(values(form->expenseBars), (QList<double>{1300, 0, 300, 0, 0, -50, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(form->incomeBars), (QList<double>{50000, 0, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0}));
    const QStringList labels = form->barLabels();
    ASSERT_EQ(labels.size(), 24);
    EXPECT_EQ(labels.mid(0, 6), (QStringList{"1300,00", "50000,00", "", "", "300,00", ""}));
    EXPECT_EQ(labels.mid(10, 2), (QStringList{"-50,00", "700,00"}));

    QList<double> projectExpenses;
    for (const ledger::SummaryLine& l : ledger.yearByProject(3))
        if (l.expenses > 0)
            projectExpenses << l.expenses;
    EXPECT_EQ(sliceValues(form->projectSeries), projectExpenses);
    EXPECT_EQ(sliceValues(form->projectSeries), (QList<double>{1500.5, 49.5}));
    EXPECT_EQ(sliceLabels(form->projectSeries), (QStringList{"Семья: 1500,50", "Дача: 49,50"}));

    EXPECT_EQ(form->yearBox->accessibleName(), QStringLiteral("Год:"));
    EXPECT_EQ(form->monthChart->accessibleName(), QStringLiteral("Расход и приход по месяцам"));
    EXPECT_EQ(form->projectChart->accessibleName(), QStringLiteral("Расход по проектам"));
    EXPECT_EQ(form->monthChart->accessibleDescription(), QStringLiteral("Расход за год: 1550,00, приход за год: 50700,00"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ChartTest, AnotherYearFromTheKeyboardIsReadAndDrawn)
{
    auto form = open();
    form->yearBox->setFocus();
    QTest::keyClick(form->yearBox, Qt::Key_Up);
    EXPECT_EQ(form->yearBox->currentText(), QStringLiteral("2025"));
    EXPECT_EQ(values(form->expenseBars), (QList<double>{0, 111, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(form->incomeBars), QList<double>(12, 0));
    EXPECT_EQ(sliceLabels(form->projectSeries), QStringList{"Семья: 111,00"});
    QTest::keyClick(form->yearBox, Qt::Key_Up);
    EXPECT_EQ(form->yearBox->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(values(form->expenseBars), QList<double>(12, 0));
    EXPECT_TRUE(form->projectSeries->slices().isEmpty());
    EXPECT_EQ(form->barLabels(), QStringList(24, QString()));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ChartTest, TheMonthLimitBoundsTheBarsAsItBoundsTheSummary)
{
    ledger.setShownMonths(ledger::ShownMonths::asOfToday(true)); // March 2026
    auto form = open();
    EXPECT_EQ(form->monthAxis->categories(), (QStringList{"Янв", "Фев", "Мар"}));
    EXPECT_EQ(values(form->expenseBars), (QList<double>{1300, 0, 300}));
    // Only the current year is cut short.
    QTest::keyClick(form->yearBox, Qt::Key_Up);
    ASSERT_EQ(form->yearBox->currentText(), QStringLiteral("2025"));
    EXPECT_EQ(form->monthAxis->categories().size(), 12);
    EXPECT_EQ(values(form->expenseBars).value(1), 111);
}

TEST_F(ChartTest, MonthNamesThatWouldClashWhenShortStayWhole)
{
    file.execute(QStringLiteral("update NAMEMONTH set NAME = 'Месяц ' || ID"));
    auto form = open();
    EXPECT_EQ(form->monthAxis->categories().mid(0, 2), (QStringList{"Месяц 1", "Месяц 2"}));
}

TEST_F(ChartTest, WithoutYearsTheWindowOpensEmpty)
{
    file.execute(QStringLiteral("delete from OPERATION"));
    file.execute(QStringLiteral("delete from YEARS"));
    auto form = open();
    EXPECT_EQ(form->yearBox->count(), 0);
    EXPECT_EQ(form->expenseBars->count(), 0);
    EXPECT_TRUE(form->projectSeries->slices().isEmpty());
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ChartTest, OpenedFromTheMenuItShowsWhatTheAccountingWindowSaved)
{
    TMainForm main{connection};
    main.ledger().setShownMonths(ledger.shownMonths()); // the months the fixture shows
    main.Timer1.stop();
    main.show();
    QAction* chart = main.findChild<QAction*>(QStringLiteral("ChartBtn"));
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->isEnabled());
    EXPECT_EQ(chart->text(), QStringLiteral("Диаграмма"));
    EXPECT_TRUE(main.menuBar()->findChild<QMenu*>(QStringLiteral("N1"))->actions().contains(chart));
    EXPECT_TRUE(main.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->actions().contains(chart));
    chart->trigger();
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    auto* first = qobject_cast<TChartForm*>(main.mdiArea()->subWindowList()[0]->widget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Диаграмма"));
    EXPECT_EQ(first->expenseBars->at(2), 300);

    // March 2026 of "Семья": one more expense, typed and saved by leaving the month.
    main.N7Click();
    TBuhForm* buh = nullptr;
    for (QMdiSubWindow* w : main.mdiArea()->subWindowList())
        if (auto* b = qobject_cast<TBuhForm*>(w->widget()))
            buh = b;
    ASSERT_NE(buh, nullptr);
    buh->yearBox->setCurrentIndex(2);
    emit buh->yearBox->activated(2);
    clickTab(buh->MonthTabControl, 3);
    clickTab(buh->ProjectTabControl, 1);
    typeInto(buh->sheetFrame->expenseGrid, 3, 3, QStringLiteral("77"));
    clickTab(buh->MonthTabControl, 4);
    ASSERT_EQ(file.scalar(QStringLiteral("select sum(SUMMA) from OPERATION where ID_MON=3 and ID_Y=3 and KIND=1")),
              QStringLiteral("377"));

    // The open chart shows it once its year is chosen again, a new one at once.
    EXPECT_EQ(first->expenseBars->at(2), 300);
    first->yearBox->setFocus();
    QTest::keyClick(first->yearBox, Qt::Key_Up);
    QTest::keyClick(first->yearBox, Qt::Key_Down);
    EXPECT_EQ(first->yearBox->currentText(), QStringLiteral("2026"));
    EXPECT_EQ(first->expenseBars->at(2), 377);
    chart->trigger();
    auto* second = qobject_cast<TChartForm*>(main.mdiArea()->activeSubWindow()->widget());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->expenseBars->at(2), 377);
    EXPECT_EQ(sliceLabels(second->projectSeries), (QStringList{"Семья: 1577,50", "Дача: 49,50"}));
    EXPECT_TRUE(messages.shown().isEmpty());
}

} // namespace
