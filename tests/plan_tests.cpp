// The monthly plan: its storage, the carry-over, the sheet's plan line,
// the summaries' plan columns and the plan window, against real database
// files.

#include "charts/chart_window.h"
#include "ledger/plans.h"
#include "plan/plan_window.h"
#include "platform/text/number_text.h"
#include "sheet/sheet_frame.h"
#include "support/accounting_fixture.h"
#include "support/gui.h"
#include "support/qt_printers.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test;
using tally::ledger::Kind;

namespace {

// The carry-over through the months: what each month leaves is added to
// the next one's available amount; a month without a plan breaks the run.
struct CarryCase {
    const char* what;
    QList<ledger::PlannedMonth> months;
    int year;
    int month;
    double carried;
};

class CarryOver : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryOver, AddsWhatWasLeftOfTheMonthsBefore)
{
    const CarryCase& c = GetParam();
    EXPECT_DOUBLE_EQ(ledger::carriedInto(c.months, c.year, c.month), c.carried) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CarryOver,
    ::testing::Values(
        CarryCase{"no plan before", {}, 2026, 3, 0}, CarryCase{"left over", {{2026, 1, 1000, 800}}, 2026, 2, 200},
        CarryCase{"overspent", {{2026, 1, 1000, 1300}}, 2026, 2, -300},
        CarryCase{"through two months", {{2026, 1, 1000, 800}, {2026, 2, 1000, 1100}}, 2026, 3, 100},
        CarryCase{"given out of order", {{2026, 2, 1000, 1100}, {2026, 1, 1000, 800}}, 2026, 3, 100},
        CarryCase{"a month without plan breaks the run", {{2026, 1, 1000, 500}, {2026, 3, 1000, 900}}, 2026, 4, 100},
        CarryCase{"the month before unplanned", {{2026, 1, 1000, 500}}, 2026, 3, 0},
        CarryCase{"December into January", {{2025, 11, 500, 400}, {2025, 12, 500, 700}}, 2026, 1, -100},
        CarryCase{
            "later months do not count", {{2026, 1, 1000, 800}, {2026, 2, 50, 0}, {2026, 3, 70, 0}}, 2026, 2, 200}),
    [](const auto& info) { return std::to_string(info.index); });

class PlanTest : public AccountingTest {
protected:
    void entry(int kind, int project, int month, int year, const QString& summa)
    {
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "values (%1, 'x', %2, %3, %4, %5)")
                         .arg(kind)
                         .arg(summa)
                         .arg(project)
                         .arg(month)
                         .arg(year));
    }
    void plan(int kind, int project, int month, int year, const QString& summa)
    {
        file.execute(
            QStringLiteral("insert into PLAN_AMOUNT (ID_Y, ID_MON, ID_PRO, KIND, SUMMA) values (%1, %2, %3, %4, %5)")
                .arg(year)
                .arg(month)
                .arg(project)
                .arg(kind)
                .arg(summa));
    }
};

TEST_F(PlanTest, StoredAsOneUnitAndGoesWithItsProject)
{
    ledger::YearPlan p;
    p.amounts = {{1, 1, Kind::Expense, 1000}, {1, 2, Kind::Income, 5000.5}, {2, 1, Kind::Expense, 300}};
    p.carryOver = {1};
    ledger.savePlan(3, p);
    EXPECT_EQ(file.rows(QStringLiteral("select ID_PRO, ID_MON, KIND, SUMMA from PLAN_AMOUNT where ID_Y=3 "
                                       "order by ID_PRO, ID_MON")),
              (QStringList{QStringLiteral("1;1;1;1000"), QStringLiteral("1;2;2;5000,5"), QStringLiteral("2;1;1;300")}));
    // A save replaces the year's plan; other years stay.
    plan(1, 1, 5, 2, QStringLiteral("77"));
    p.amounts = {{2, 4, Kind::Expense, 10}};
    p.carryOver = {};
    ledger.savePlan(3, p);
    EXPECT_EQ(file.rows(QStringLiteral("select ID_Y, ID_PRO, SUMMA from PLAN_AMOUNT order by ID_Y")),
              (QStringList{QStringLiteral("2;1;77"), QStringLiteral("3;2;10")}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from PLAN_CARRY")), 0);

    // A failing save (a plan twice for one cell) leaves the stored plan.
    p.amounts = {{1, 1, Kind::Expense, 1}, {1, 1, Kind::Expense, 2}};
    EXPECT_THROW(ledger.savePlan(3, p), tally::Error);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PLAN_AMOUNT where ID_Y=3 and ID_PRO=2")), 1);

    p.amounts = {{1, 1, Kind::Expense, 1000}, {2, 4, Kind::Expense, 10}};
    p.carryOver = {1};
    ledger.savePlan(3, p);
    ledger.deleteProject(1);
    EXPECT_EQ(file.rows(QStringLiteral("select ID_Y, ID_PRO from PLAN_AMOUNT order by ID_Y")),
              (QStringList{QStringLiteral("3;2")}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from PLAN_CARRY")), 0);
}

TEST_F(PlanTest, SheetPlanLineFollowsTheTypingAndCarriesOver)
{
    plan(1, 1, 1, 3, QStringLiteral("1000"));
    plan(1, 1, 2, 3, QStringLiteral("1000"));
    plan(1, 1, 3, 3, QStringLiteral("1000"));
    plan(2, 1, 3, 3, QStringLiteral("50000"));
    entry(1, 1, 1, 3, QStringLiteral("700"));
    entry(1, 1, 2, 3, QStringLiteral("1200"));
    entry(1, 1, 3, 3, QStringLiteral("100")); // this sheet: the grid counts, as typed
    entry(2, 1, 3, 3, QStringLiteral("20000"));
    sheet::SheetFrame frame{ledger};
    frame.setSelectedYear(3, QStringLiteral("2026"));
    frame.showSheet({3, 3, 1});
    auto* left = sheetPart<QLineEdit>(frame, "ExpenseLeftEdit");
    EXPECT_EQ(sheetPart<QLineEdit>(frame, "ExpensePlanEdit")->text(), QStringLiteral("1000,00"));
    EXPECT_EQ(left->text(), QStringLiteral("900,00")); // without carry-over
    EXPECT_EQ(sheetPart<QLineEdit>(frame, "IncomeExpectedEdit")->text(), QStringLiteral("30000,00"));

    typeInto(expenseGrid(frame), 3, 2, QStringLiteral("850"));
    EXPECT_EQ(left->text(), QStringLiteral("50,00"));
    EXPECT_FALSE(left->property("overspent").toBool());
    typeText(expenseGrid(frame)->cellEditor(), QStringLiteral("0")); // 8500
    EXPECT_EQ(left->text(), QStringLiteral("-7600,00"));
    EXPECT_TRUE(left->property("overspent").toBool());
    EXPECT_EQ(sheetPart<QLabel>(frame, "ExpenseLeftLabel")->text(), QStringLiteral("Перерасход"));
    EXPECT_EQ(left->accessibleName(), QStringLiteral("Перерасход")); // a screen reader says what the screen says
    QTest::keyClick(expenseGrid(frame)->cellEditor(), Qt::Key_Backspace);
    QTest::keyClick(expenseGrid(frame)->cellEditor(), Qt::Key_Backspace); // 85
    EXPECT_EQ(left->accessibleName(), QStringLiteral("Осталось"));
    frame.discardChanges();

    // Carry-over on: January left 300, February overspent 200: 100 more.
    file.execute(QStringLiteral("insert into PLAN_CARRY (ID_PRO) values (1)"));
    connection.commitAndStart(); // what the test wrote aside is seen from the next snapshot
    frame.showSheet({3, 3, 1});
    EXPECT_EQ(left->text(), QStringLiteral("1000,00"));

    // A sheet without plan and every summary show no plan line.
    frame.showSheet({3, 3, 2});
    EXPECT_FALSE(left->isVisibleTo(&frame));
    frame.showProjectSummary(1);
    EXPECT_FALSE(left->isVisibleTo(&frame));
}

// The carry-over read from the database, across a year's end, with the
// sheet index as the program makes it and without any (a database made by
// other means): the spent sums are looked up month by month or read in one
// pass, with the same figures.
class SheetPlanRead : public PlanTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SheetPlanRead, CarriesOverWithAndWithoutTheSheetIndex)
{
    if (!GetParam())
        file.execute(QStringLiteral("drop index OPERATION_SHEET"));
    // Project 1 carries over: November 2025 to February 2026, then April
    // after an unplanned March. Project 2 does not.
    plan(1, 1, 11, 2, QStringLiteral("500"));
    plan(1, 1, 12, 2, QStringLiteral("500"));
    plan(1, 1, 1, 3, QStringLiteral("1000"));
    plan(1, 1, 2, 3, QStringLiteral("1000"));
    plan(2, 1, 2, 3, QStringLiteral("7000"));
    plan(1, 1, 4, 3, QStringLiteral("1000"));
    plan(1, 2, 1, 3, QStringLiteral("300"));
    entry(1, 1, 11, 2, QStringLiteral("400"));
    entry(1, 1, 11, 2, QStringLiteral("50"));
    entry(1, 1, 12, 2, QStringLiteral("700"));
    entry(1, 1, 1, 3, QStringLiteral("800"));
    entry(2, 1, 1, 3, QStringLiteral("9999")); // income does not carry
    entry(1, 2, 1, 3, QStringLiteral("5000")); // nor another project's spending
    entry(1, 1, 3, 3, QStringLiteral("2000")); // nor an unplanned month's
    file.execute(QStringLiteral("insert into PLAN_CARRY (ID_PRO) values (1)"));

    struct Expected {
        ledger::SheetKey sheet;
        double carried;
    };
    for (const Expected& e : {Expected{{2, 11, 1}, 0}, Expected{{2, 12, 1}, 50}, Expected{{3, 1, 1}, -150},
                              Expected{{3, 2, 1}, 50}, Expected{{3, 4, 1}, 0}}) {
        SCOPED_TRACE(testing::Message() << e.sheet.yearId << "/" << e.sheet.monthId);
        const std::optional<ledger::SheetPlan> p = ledger.sheetPlan(e.sheet);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->carryOver);
        EXPECT_DOUBLE_EQ(p->carriedIn, e.carried);
    }
    const std::optional<ledger::SheetPlan> february = ledger.sheetPlan({3, 2, 1});
    EXPECT_EQ(february->expenses, 1000.0);
    EXPECT_EQ(february->income, 7000.0);
    const std::optional<ledger::SheetPlan> other = ledger.sheetPlan({3, 1, 2});
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->carryOver);
    EXPECT_EQ(other->carriedIn, 0);
    EXPECT_FALSE(ledger.sheetPlan({3, 3, 1})); // no plan of its own

    // The year of a later id may come first in the calendar: December 2023
    // (the last id) carries into January 2024 (the first).
    file.execute(QStringLiteral("update YEARS set GOD=2023 where ID=5"));
    plan(1, 1, 12, 5, QStringLiteral("100"));
    plan(1, 1, 1, 1, QStringLiteral("200"));
    entry(1, 1, 12, 5, QStringLiteral("30"));
    entry(1, 1, 1, 1, QStringLiteral("45"));
    connection.commitAndStart();
    const std::optional<ledger::SheetPlan> january = ledger.sheetPlan({1, 1, 1});
    ASSERT_TRUE(january);
    EXPECT_DOUBLE_EQ(january->carriedIn, 70);
}

INSTANTIATE_TEST_SUITE_P(Schemas, SheetPlanRead, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithSheetIndex" : "WithoutIndex"; });

TEST_F(PlanTest, SummariesShowPlanAndDeviationOnlyWherePlanned)
{
    plan(1, 1, 3, 3, QStringLiteral("1000"));
    plan(2, 1, 4, 3, QStringLiteral("500"));
    plan(1, 2, 3, 3, QStringLiteral("200"));
    entry(1, 1, 3, 3, QStringLiteral("1250.5"));
    entry(1, 2, 3, 3, QStringLiteral("150"));
    entry(2, 1, 4, 3, QStringLiteral("600"));
    sheet::SheetFrame frame{ledger};
    frame.setSelectedYear(3, QStringLiteral("2026"));

    frame.showProjectSummary(1); // a line per month
    auto* expenses = expenseGrid(frame);
    auto* income = incomeGrid(frame);
    ASSERT_EQ(expenses->colCount(), 6);
    EXPECT_EQ(expenses->cell(4, 0), QStringLiteral("План"));
    EXPECT_EQ(expenses->cell(5, 0), QStringLiteral("Отклонение"));
    EXPECT_EQ(expenses->cell(4, 3), QStringLiteral("1000,00"));
    EXPECT_EQ(expenses->cell(5, 3), QStringLiteral("250,50"));
    EXPECT_EQ(income->cell(4, 4), QStringLiteral("500,00"));
    EXPECT_EQ(income->cell(5, 4), QStringLiteral("100,00"));
    EXPECT_EQ(expenses->cell(4, 4), QString()); // no expense plan in April: nothing, not 0
    EXPECT_EQ(expenses->cell(5, 1), QString());

    frame.showMonthSummary(3); // a line per project
    EXPECT_EQ(expenses->cell(5, 1), QStringLiteral("250,50"));
    EXPECT_EQ(expenses->cell(5, 2), QStringLiteral("-50,00"));

    // A summary without any plan keeps its four columns; so does every year.
    frame.showMonthSummary(5);
    EXPECT_EQ(expenses->colCount(), 4);
    frame.setEveryYear();
    frame.showProjectSummary(1);
    EXPECT_EQ(expenses->colCount(), 4);
}

TEST_F(PlanTest, ChartDrawsTheYearsExpensePlanOverTheBars)
{
    plan(1, 1, 1, 3, QStringLiteral("1000"));
    plan(1, 2, 1, 3, QStringLiteral("500"));
    plan(2, 1, 2, 3, QStringLiteral("9000")); // income: not drawn
    plan(1, 1, 3, 3, QStringLiteral("300"));
    plan(1, 1, 4, 2, QStringLiteral("777")); // another year
    charts::ChartWindow chart(ledger);
    chart.fillYears();
    ASSERT_EQ(chart.selectedYearId(), 3);
    EXPECT_EQ(chart.expensePlanPoints(), (QList<QPointF>{{-0.2, 1500}, {1.8, 300}}));
    child<QComboBox>(chart, QStringLiteral("YearBox"))->setCurrentIndex(0); // 2024: no plan
    EXPECT_TRUE(chart.expensePlanPoints().isEmpty());
}

class PlanWindowTest : public PlanTest {
protected:
    std::unique_ptr<plan::PlanWindow> openPlan()
    {
        auto w = std::make_unique<plan::PlanWindow>(ledger);
        w->show();
        w->fillYears();
        return w;
    }
    static widgets::StringGrid* grid(const plan::PlanWindow& w, Kind kind)
    {
        return child<widgets::StringGrid>(w, kind == Kind::Expense ? QStringLiteral("PlanRasGrid")
                                                                   : QStringLiteral("PlanPriGrid"));
    }
    static void click(const plan::PlanWindow& w, const char* name)
    {
        child<QPushButton>(w, QString::fromLatin1(name))->click();
    }
};

TEST_F(PlanWindowTest, TypedAndFilledPlanIsSavedAsOneUnit)
{
    entry(1, 2, 1, 2, QStringLiteral("100")); // 2025 January, Дача
    entry(1, 2, 4, 2, QStringLiteral("240")); // 2025 April
    auto w = openPlan();
    ASSERT_EQ(w->selectedYearId(), 3); // today's year, 2026
    widgets::StringGrid* expenses = grid(*w, Kind::Expense);
    EXPECT_EQ(expenses->cell(0, 1), QStringLiteral("Семья"));

    typeInto(expenses, 1, 1, QStringLiteral("1500,5"));
    expenses->finishEditing();
    EXPECT_EQ(expenses->cell(plan::PlanWindow::kYearCol, 1), QStringLiteral("1500,50"));
    // One cell selected: its whole row from the month before.
    expenses->selectCell(1, 1);
    click(*w, "FillPrevMonthBtn");
    EXPECT_EQ(expenses->cell(12, 1), QStringLiteral("1500,50"));
    EXPECT_EQ(expenses->cell(plan::PlanWindow::kYearCol, 1), QStringLiteral("18006,00"));
    // The year's total and the carry-over mark are not typed into, even on
    // a row that has no plan yet.
    for (int col : {plan::PlanWindow::kYearCol, plan::PlanWindow::kCarryCol}) {
        expenses->selectCell(col, 2);
        QTest::keyClicks(expenses, QStringLiteral("5"));
        EXPECT_EQ(expenses->cellEditor(), nullptr) << col;
        EXPECT_EQ(expenses->cell(col, 2), QString()) << col;
    }

    // Last year's actuals fill the row's empty months; a typed one stays
    // when the user does not want it replaced.
    typeInto(expenses, 2, 2, QStringLiteral("999"));
    expenses->finishEditing();
    messages.setAnswer(QMessageBox::No);
    expenses->selectCell(1, 2);
    click(*w, "FillLastYearBtn");
    EXPECT_EQ(expenses->cell(1, 2), QStringLiteral("100,00"));
    EXPECT_EQ(expenses->cell(2, 2), QStringLiteral("999"));
    EXPECT_EQ(expenses->cell(3, 2), QString()); // nothing spent in March 2025
    // March and April of row 2, selected with Shift and an arrow: the
    // average of the twelve months before March 2026 (April 2025 on) is
    // 240 / 12; April keeps last year's 240 the user did not want
    // replaced, and the question counts the cells the fill would write.
    expenses->selectCell(3, 2);
    QTest::keyClick(expenses, Qt::Key_Right, Qt::ShiftModifier);
    messages.clear();
    click(*w, "FillAverageBtn");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("В 1 из 2 заполняемых ячеек план уже введён.")))
        << messages.texts()[0].toStdString();
    EXPECT_EQ(expenses->cell(3, 2), QStringLiteral("20,00"));
    EXPECT_EQ(expenses->cell(4, 2), QStringLiteral("240,00"));
    EXPECT_EQ(expenses->cell(5, 2), QString()); // outside the block
    // The question counts only the cells the fill has an amount for: of
    // January and February (a click, then Shift and a click) only January,
    // whose plan is there already.
    clickCell(expenses, 1, 2);
    clickCell(expenses, 2, 2, Qt::ShiftModifier);
    messages.clear();
    click(*w, "FillLastYearBtn");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В 1 из 1 заполняемых ячеек план уже введён. Заменить его?\n"
                                                           "«Нет» — оставить всё как есть.")});
    EXPECT_EQ(expenses->cell(2, 2), QStringLiteral("999"));
    // Nothing to fill from is said so, and nothing is asked.
    clickCell(expenses, 5, 2);
    QTest::keyClick(expenses, Qt::Key_Right, Qt::ShiftModifier);
    messages.clear();
    click(*w, "FillLastYearBtn");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Заполнить нечем"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(expenses->cell(5, 2), QString());

    child<QTabWidget>(*w, QStringLiteral("PlanTabs"))->setCurrentIndex(1);
    typeInto(grid(*w, Kind::Income), 6, 1, QStringLiteral("60000"));
    child<QTabWidget>(*w, QStringLiteral("PlanTabs"))->setCurrentIndex(0);
    // A click on the project's name makes its row the current one, which
    // the carry-over switch names.
    expenses->selectCell(1, 1);
    EXPECT_EQ(child<QPushButton>(*w, QStringLiteral("CarryOverBtn"))->text(),
              QStringLiteral("Переносить остаток: Семья"));
    QHeaderView* names = expenses->verticalHeader();
    QTest::mouseClick(names->viewport(), Qt::LeftButton, {},
                      QPoint(names->width() / 2, names->sectionViewportPosition(1) + names->sectionSize(1) / 2));
    EXPECT_EQ(expenses->selectedRow(), 2);
    EXPECT_EQ(child<QPushButton>(*w, QStringLiteral("CarryOverBtn"))->text(),
              QStringLiteral("Переносить остаток: Дача"));
    click(*w, "CarryOverBtn");

    messages.setAnswer(QMessageBox::Yes);
    click(*w, "SavePlanBtn");
    EXPECT_FALSE(w->hasUnsavedChanges());
    EXPECT_EQ(count(QStringLiteral("select count(*) from PLAN_AMOUNT where ID_Y=3 and ID_PRO=1 and KIND=1")), 12);
    EXPECT_EQ(
        file.scalar(QStringLiteral("select SUMMA from PLAN_AMOUNT where ID_Y=3 and ID_PRO=1 and KIND=2 and ID_MON=6")),
        QStringLiteral("60000"));
    EXPECT_EQ(file.scalar(QStringLiteral("select SUMMA from PLAN_AMOUNT where ID_Y=3 and ID_PRO=2 and ID_MON=3")),
              QStringLiteral("20"));
    EXPECT_EQ(file.scalar(QStringLiteral("select ID_PRO from PLAN_CARRY")), QStringLiteral("2"));
}

// Each month typed into the first row, Enter, then a click on the cell the
// cursor moved to and the second row's amount typed at once.
TEST_F(PlanWindowTest, DigitsTypedAtOnceAfterAClickOnTheSelectedCellAreAllStored)
{
    auto w = openPlan();
    activate(w.get());
    widgets::StringGrid* expenses = grid(*w, Kind::Expense);
    QStringList expected;
    for (int month = 1; month <= 12; ++month) {
        for (int row = 1; row <= 2; ++row) {
            const QString amount = QString::number(month * 1000 + row);
            clickCell(expenses, month, row);
            typeToFocus(amount);
            keyToFocus(Qt::Key_Return);
            expected << QStringLiteral("%1;%2;%3").arg(row).arg(month).arg(amount);
        }
    }
    click(*w, "SavePlanBtn");
    expected.sort();
    QStringList storedPlan = file.rows(QStringLiteral("select ID_PRO, ID_MON, SUMMA from PLAN_AMOUNT where KIND=1"));
    storedPlan.sort();
    EXPECT_EQ(storedPlan, expected);
}

// A sheet, a summary and the chart open while the plan is saved and an
// import writes: each shows what is stored then, without being opened anew;
// a sheet with typing of its own keeps it.
TEST_F(PlanWindowTest, OpenViewsFollowAPlanSavedAndAnImport)
{
    auto sheetWindow = openWindow();
    yearBox(*sheetWindow)->setCurrentIndex(2);
    emit yearBox(*sheetWindow)->activated(2); // 2026, as a user's pick
    clickTab(monthTabs(*sheetWindow), 3);
    clickTab(projectTabs(*sheetWindow), 1);
    auto typedWindow = openWindow();
    yearBox(*typedWindow)->setCurrentIndex(2);
    emit yearBox(*typedWindow)->activated(2);
    clickTab(monthTabs(*typedWindow), 3);
    clickTab(projectTabs(*typedWindow), 1);
    typeInto(incomeGrid(*typedWindow), 3, 1, QStringLiteral("10"));
    auto summaryWindow = openWindow();
    yearBox(*summaryWindow)->setCurrentIndex(2);
    emit yearBox(*summaryWindow)->activated(2);
    clickTab(monthTabs(*summaryWindow), 3); // March over the projects
    charts::ChartWindow chart(ledger);
    chart.fillYears();
    auto* expensePlan = sheetPart<QLineEdit>(*sheetWindow, "ExpensePlanEdit");
    ASSERT_FALSE(expensePlan->isVisibleTo(sheetWindow.get()));

    auto w = openPlan();
    typeInto(grid(*w, Kind::Expense), 3, 1, QStringLiteral("1200"));
    click(*w, "SavePlanBtn");
    EXPECT_TRUE(expensePlan->isVisibleTo(sheetWindow.get()));
    EXPECT_EQ(expensePlan->text(), QStringLiteral("1200,00"));
    EXPECT_EQ(sheetPart<QLineEdit>(*typedWindow, "ExpensePlanEdit")->text(), QStringLiteral("1200,00"));
    const QString description = chart.findChild<QWidget*>(QStringLiteral("MonthChart"))->accessibleDescription();
    EXPECT_TRUE(description.contains(QStringLiteral("план расхода за год: 1200,00"))) << description.toStdString();

    ASSERT_TRUE(ledger.addEntries(
        {{2026, 3, QStringLiteral("Семья"), Kind::Expense, {std::nullopt, QStringLiteral("Импорт"), 250.5}},
         {2026, 3, QStringLiteral("Семья"), Kind::Income, {std::nullopt, QStringLiteral("Возврат"), 7}}}));
    EXPECT_EQ(expenseGrid(*sheetWindow)->cell(2, 1), QStringLiteral("Импорт"));
    EXPECT_EQ(expenseTotal(*sheetWindow)->text(), QStringLiteral("250,50"));
    EXPECT_EQ(sheetPart<QLineEdit>(*sheetWindow, "ExpenseLeftEdit")->text(), QStringLiteral("949,50"));
    EXPECT_EQ(expenseGrid(*summaryWindow)->cell(2, 1), QStringLiteral("Семья"));
    EXPECT_EQ(expenseGrid(*summaryWindow)->cell(3, 1), QStringLiteral("250,50"));
    EXPECT_EQ(incomeGrid(*summaryWindow)->cell(3, 1), QStringLiteral("7,00"));
    EXPECT_EQ(chart.barLabels().mid(4, 2), (QStringList{QStringLiteral("250,50"), QStringLiteral("7,00")}));
    // The window typed into keeps its typing; its save merges the import.
    EXPECT_EQ(incomeGrid(*typedWindow)->cell(3, 1), QStringLiteral("10"));
    EXPECT_TRUE(sheetFrame(*typedWindow)->hasUnsavedChanges());
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// Escape, or an amount typed as it stood, leaves nothing to ask about; every
// figure fits its cell.
TEST_F(PlanWindowTest, OnlyACellThatDiffersFromTheStoredPlanIsAChangeAndEveryFigureFits)
{
    plan(2, 1, 6, 3, QStringLiteral("180000"));
    plan(1, 1, 1, 3, QStringLiteral("1000"));
    auto w = openPlan();
    widgets::StringGrid* income = grid(*w, Kind::Income);
    const auto fits = [&](widgets::StringGrid* g, int col, int row) {
        return g->columnWidth(col - 1) > g->fontMetrics().horizontalAdvance(g->cell(col, row));
    };
    EXPECT_EQ(income->cell(6, 1), QStringLiteral("180000,00"));
    EXPECT_TRUE(fits(income, 6, 1));
    EXPECT_TRUE(fits(income, plan::PlanWindow::kYearCol, 1));
    typeInto(income, 7, 1, QStringLiteral("12345678,25"));
    income->finishEditing();
    EXPECT_TRUE(fits(income, 7, 1));
    EXPECT_TRUE(fits(income, plan::PlanWindow::kYearCol, 1));
    QTest::keyClick(income, Qt::Key_Delete);
    EXPECT_FALSE(w->hasUnsavedChanges());

    widgets::StringGrid* expenses = grid(*w, Kind::Expense);
    typeInto(expenses, 2, 1, QStringLiteral("5"));
    QTest::keyClick(expenses->cellEditor(), Qt::Key_Escape);
    EXPECT_FALSE(w->hasUnsavedChanges());
    typeInto(expenses, 1, 1, QStringLiteral("1000"));
    expenses->finishEditing();
    EXPECT_FALSE(w->hasUnsavedChanges());
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(PlanWindowTest, NonNumberRefusesTheSaveNamingGridRowAndText)
{
    auto w = openPlan();
    typeInto(grid(*w, Kind::Expense), 4, 2, QStringLiteral("сто"));
    click(*w, "SavePlanBtn");
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().contains(QStringLiteral("Расход, строка 2 (Дача, Апр): \"сто\" — не число")))
        << messages.texts().last().toStdString();
    EXPECT_TRUE(w->hasUnsavedChanges());
    EXPECT_EQ(count(QStringLiteral("select count(*) from PLAN_AMOUNT")), 0);
}

TEST_F(PlanWindowTest, DatabaseWithoutPlanTableAsksBeforeMakingIt)
{
    file.execute(QStringLiteral("drop table PLAN_AMOUNT"));
    file.execute(QStringLiteral("drop table PLAN_CARRY"));
    EXPECT_FALSE(ledger.hasPlanTable());
    // Works as before: no plan anywhere.
    EXPECT_FALSE(ledger.sheetPlan({3, 3, 1}));
    auto w = openPlan();
    typeInto(grid(*w, Kind::Expense), 3, 1, QStringLiteral("700"));
    messages.setAnswer(QMessageBox::No);
    click(*w, "SavePlanBtn");
    EXPECT_EQ(messages.texts().last(), QStringLiteral("В этой базе нет таблицы плана. Создать её?"));
    EXPECT_TRUE(w->hasUnsavedChanges());
    EXPECT_EQ(count(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='PLAN_AMOUNT'")), 0);

    messages.setAnswer(QMessageBox::Yes);
    click(*w, "SavePlanBtn");
    EXPECT_FALSE(w->hasUnsavedChanges());
    EXPECT_EQ(file.scalar(QStringLiteral("select SUMMA from PLAN_AMOUNT where ID_Y=3 and ID_PRO=1 and ID_MON=3")),
              QStringLiteral("700"));
}

// Delete empties every selected month of a block, and leaves the year's
// total and the carry-over mark, which are not typed into.
TEST_F(PlanWindowTest, DeleteEmptiesTheSelectedMonthsOnly)
{
    auto w = openPlan();
    widgets::StringGrid* expenses = grid(*w, Kind::Expense);
    for (int month : {1, 2, 3}) {
        typeInto(expenses, month, 1, QStringLiteral("100"));
        expenses->finishEditing();
    }
    clickCell(expenses, 1, 1);
    click(*w, "CarryOverBtn");
    ASSERT_EQ(expenses->cell(plan::PlanWindow::kCarryCol, 1), QStringLiteral("да"));
    clickCell(expenses, 2, 1);
    clickCell(expenses, plan::PlanWindow::kCarryCol, 1, Qt::ShiftModifier);
    QTest::keyClick(expenses, Qt::Key_Delete);
    EXPECT_EQ(expenses->cell(1, 1), QStringLiteral("100"));
    EXPECT_EQ(expenses->cell(2, 1), QString());
    EXPECT_EQ(expenses->cell(3, 1), QString());
    EXPECT_EQ(expenses->cell(plan::PlanWindow::kYearCol, 1), QStringLiteral("100,00"));
    EXPECT_EQ(expenses->cell(plan::PlanWindow::kCarryCol, 1), QStringLiteral("да"));
}

TEST_F(PlanWindowTest, LeavingWithUnsavedChangesAsks)
{
    auto w = openPlan();
    typeInto(grid(*w, Kind::Expense), 3, 1, QStringLiteral("700"));
    grid(*w, Kind::Expense)->finishEditing();
    messages.setAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(w->close());
    child<QComboBox>(*w, QStringLiteral("YearBox"))->setCurrentIndex(0);
    EXPECT_EQ(w->selectedYearId(), 3); // the year stays
    messages.setAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(count(QStringLiteral("select count(*) from PLAN_AMOUNT")), 1);
}

} // namespace
