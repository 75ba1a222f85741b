// The accounting window driven as a user drives it: tabs clicked, text
// typed into the cell editor, windows closed; then the database is read.

#include "accounting/accounting_window.h"
#include "app/main_window.h"
#include "data/connection.h"
#include "platform/text/clock.h"
#include "platform/text/format_settings.h"
#include "platform/widgets/tab_strip.h"
#include "sheet/sheet_frame.h"
#include "accounting/project_name_dialog.h"
#include "support/accounting_fixture.h"
#include "support/gui.h"
#include "support/modal.h"
#include "support/qt_printers.h"
#include "support/window_parts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::test::clickTab;
using tally::test::typeInto;
using tally::test::typeText;
using tally::widgets::StringGrid;
using tally::widgets::TabStrip;

namespace {

// How many times a widget has been painted since.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// Lets the posted layout and geometry work run.
void settle()
{
    // Handling one round of events can post more: a layout request, once handled, resizes
    // children, and their resize events may ask for layout again. Three passes are a fixed bound,
    // not a wait for a condition, so what finishes only after a delay is awaited with
    // QTest::qWaitFor in the tests instead.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The index is a position in the list, not a database id: 0 is 2024 with id 1, 2 is 2026 with id
// 3, and 5 is "Все годы". Tests that read the database afterwards therefore use index + 1 as the
// year.
void chooseYear(tally::accounting::AccountingWindow& form, int index)
{
    // setCurrentIndex() called from code emits currentIndexChanged but not activated, which
    // QComboBox keeps for a user's choice. Without the explicit emit below, a window listening for
    // the pick would hear nothing. The emit also comes when the index was already current.
    yearBox(form)->setCurrentIndex(index);
    emit yearBox(form)->activated(index); // as a user's pick does
}

// April 2026 of project 1, its picker opened by a double click on the day
// cell of row 2.
tally::sheet::SheetFrame& aprilSheetWithItsPickerOpen(tally::accounting::AccountingWindow& form)
{
    // Year, month and project have to be chosen before the double click, because a day cell can be
    // edited only on a single sheet: one month of one project in one year. With a strip still on
    // its tab 0 the grid would show a summary and the picker would stay closed.
    chooseYear(form, 2);
    clickTab(monthTabs(form), 4);
    clickTab(projectTabs(form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(form);
    // Cells are addressed as column, then row. Column 0 holds the line number, 1 the day, 2 the
    // name and 3 the amount; row 0 is the heading, so the first line of a sheet is row 1. The same
    // order holds in typeInto(), selectCell(), cellRect() and cell().
    doubleClickCell(expenseGrid(f), 1, 2);
    // An EXPECT, not an ASSERT: the fatal macros of googletest return without a value and compile
    // only in functions returning void, while this one has to return the frame. A test that
    // depends on the picker goes on checking it for itself.
    EXPECT_TRUE(expenseDateEdit(f)->isVisible());
    return f;
}

// Base of most tests here. The fixture below it supplies the test database (file), the ledger, the
// connection, the recorded message boxes (messages) and stored(), which reads a sheet back as
// "day;name;amount" lines. The arguments of stored() are kind, month, project, year id, an order
// that differs from the project, month, year of the insert statements.
class WindowTest : public test::AccountingTest {
protected:
    std::unique_ptr<tally::accounting::AccountingWindow> open() { return openWindow(); }
    // Two windows on January 2024 of "Семья", whose expenses (or income)
    // hold Хлеб 300.
    std::pair<std::unique_ptr<tally::accounting::AccountingWindow>,
              std::unique_ptr<tally::accounting::AccountingWindow>>
    twoWindowsOnOneSheet(ledger::Kind kind = ledger::Kind::Expense)
    {
        // Kind 1 is an expense and 2 an income. The three ones after the sum are project 1, month
        // 1 and year id 1, that is January 2024 of "Семья". The row is inserted before either
        // window opens, so both load the same stored sheet and start from the same copy.
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "values (%1, 'Хлеб', 300, 1, 1, 1)")
                         .arg(int(kind)));
        auto a = open();
        auto b = open();
        // The year needs no choosing, since a window opens on the first one, 2024. Both windows
        // are on the sheet before the caller types anything, which the tests about competing saves
        // rely on: neither has seen a change made by the other yet.
        for (tally::accounting::AccountingWindow* w : {a.get(), b.get()}) {
            clickTab(monthTabs(*w), 1);
            clickTab(projectTabs(*w), 1);
        }
        // The windows are handed over to the caller's pair, so they live as long as the test's
        // structured binding. In tests that loop, each round ends by destroying its two windows
        // before the next round empties the table.
        return {std::move(a), std::move(b)};
    }
};

TEST_F(WindowTest, OpensOnTheFirstYearWithBothStripsAndTheMonthSummary)
{
    auto form = open();
    // Five years and the item for every year make six entries, so "Все годы" sits at index 5, the
    // number other tests pass to chooseYear(). The list index and the year's id differ by one:
    // index 0 goes with selectedYearId() 1.
    QStringList years;
    for (int i = 0; i < yearBox(*form)->count(); ++i)
        years << yearBox(*form)->itemText(i);
    EXPECT_EQ(years, (QStringList{"2024", "2025", "2026", "2027", "2028", "Все годы"}));
    EXPECT_EQ(yearBox(*form)->currentIndex(), 0);
    EXPECT_EQ(form->selectedYearId(), 1);
    // Tab 0 stands for every month and tabs 1 to 12 for the months, so a month's number is also
    // its tab index. The project strip is built alike, with "Все проекты" at 0 and the projects
    // from 1 on.
    EXPECT_EQ(monthTabs(*form)->count(), 13);
    EXPECT_EQ(monthTabs(*form)->tabText(0), QStringLiteral("Все месяцы"));
    EXPECT_EQ(monthTabs(*form)->tabText(3), QStringLiteral("Март"));
    EXPECT_EQ((monthTabs(*form)->count() - 1), 12);
    EXPECT_EQ(projectTabs(*form)->tabText(0), QStringLiteral("Все проекты"));
    EXPECT_EQ(form->projectIds(), (QVector<qint32>{1, 2}));
    // Adding a project needs no selection, while renaming and deleting act on the selected one.
    // With "Все проекты" chosen at the start there is none, hence the two disabled buttons.
    EXPECT_TRUE(addProjectButton(*form)->isEnabled());
    EXPECT_FALSE(renameProjectButton(*form)->isEnabled());
    EXPECT_FALSE(deleteProjectButton(*form)->isEnabled());
    EXPECT_EQ(expenseGrid(*form)->cell(2, 1), QStringLiteral("Январь"));
    EXPECT_FALSE(sheetFrame(*form)->isEditable());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бухгалтерия "));
    EXPECT_EQ(swapButton(*form)->toolTip(), QStringLiteral("Поменять данные местами"));
    // What a screen reader finds.
    EXPECT_EQ(yearBox(*form)->accessibleName(), QStringLiteral("Год:"));
    EXPECT_EQ(expenseGrid(*form)->accessibleName(), QStringLiteral("Расход"));
    EXPECT_EQ(incomeGrid(*form)->accessibleName(), QStringLiteral("Приход"));
    EXPECT_EQ(balanceTotal(*form)->accessibleName(), QStringLiteral("Итого"));
}

// The month limit (the current-month mode) cuts only the current year,
// 2026: every other year shows all twelve months.
struct MonthTabsCase {
    const char* title;
    // The last month to show in the current year. 13 is past December and cuts nothing, 0 leaves
    // no month at all, and 5 leaves January to May.
    int limit;
    int yearIndex; // 0..4: 2024..2028
    int months;
};

class MonthTabs : public WindowTest, public ::testing::WithParamInterface<MonthTabsCase> {};

TEST_P(MonthTabs, FollowTheLimitOnlyInTheCurrentYear)
{
    const MonthTabsCase& c = GetParam();
    // The limit is set in the ledger before the window is opened, and the year is chosen after
    // that, so the strip being counted was built under this case's limit and for this case's year.
    showMonthsUpTo(c.limit);
    auto form = open();
    chooseYear(*form, c.yearIndex);
    // One tab more than months, for "Все месяцы". With limit 5 the year 2026 has 6 tabs, while
    // 2025 and 2028 keep 13.
    EXPECT_EQ(monthTabs(*form)->count(), c.months + 1) << c.title;
    EXPECT_EQ((monthTabs(*form)->count() - 1), c.months) << c.title;
    // With limit 0 in 2026 the strip holds nothing but "Все месяцы", so there is no last month to
    // name. Otherwise the last tab is compared with the month's name in the database: tab 5 has to
    // carry the name stored under ID 5.
    if (c.months > 0) {
        EXPECT_EQ(monthTabs(*form)->tabText(c.months),
                  file.scalar(QStringLiteral("select NAME from NAMEMONTH where ID = %1").arg(c.months)))
            << c.title;
    }
}

// The limits 5 and 0 are tried on the current year and on others, so that a limit applied to the
// wrong year fails as surely as one not applied. The last case shows that 2026 is not short by
// itself: with 13 it has its twelve months.
INSTANTIATE_TEST_SUITE_P(
    Years, MonthTabs,
    ::testing::Values(MonthTabsCase{"limit 5, two years ago", 5, 0, 12}, MonthTabsCase{"limit 5, last year", 5, 1, 12},
                      MonthTabsCase{"limit 5, this year", 5, 2, 5}, MonthTabsCase{"limit 5, a later year", 5, 4, 12},
                      MonthTabsCase{"limit 0, this year", 0, 2, 0}, MonthTabsCase{"limit 0, last year", 0, 1, 12},
                      MonthTabsCase{"every month, this year", 13, 2, 12}));

// In March 2026 with the current-month mode: a past year's later months
// are reached in its tabs and counted in its summaries and totals; moving
// to 2026 the strip ends with March, and a month it does not show leaves
// "Все месяцы" selected; moving back brings every month again. Sums over
// every year show every month and leave out only 2026's months after March.
TEST_F(WindowTest, PastYearsShowEveryMonthInTabsSummariesAndTotals)
{
    // The fields are kind, caption, sum, project, month, year id. Year id 1 is 2024 and 3 is 2026.
    // The 300 in October 2026 is the entry that must stay out of the sums, since it lies after
    // March of the current year.
    const char* rows[] = {"1, 'Январь 2024', 100, 1, 1, 1", "1, 'Октябрь 2024', 1000, 1, 10, 1",
                          "2, 'Октябрь 2024', 5000, 1, 10, 1", "1, 'Февраль 2026', 20, 1, 2, 3",
                          "1, 'Октябрь 2026', 300, 1, 10, 3"};
    for (const char* r : rows)
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values (%1)")
                         .arg(QString::fromUtf8(r)));
    ledger.setShownMonths(ledger::ShownMonths::asOfToday(true)); // 5 March 2026
    auto form = open();
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    ASSERT_EQ(yearBox(*form)->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(monthTabs(*form)->count(), 13);
    // Every month of 2024 by month: twelve lines, October's sums in the totals.
    EXPECT_EQ(expenseGrid(f)->cell(2, 12), QStringLiteral("Декабрь"));
    // 2024 is a past year, so its October counts in full: 100 from January and 1000 from October
    // give the 1100,00 below, and the income of 5000 is October's alone.
    EXPECT_EQ(expenseGrid(f)->cell(3, 10), QStringLiteral("1000,00"));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("1100,00"));
    EXPECT_EQ(incomeTotal(f)->text(), QStringLiteral("5000,00"));
    // Project 1 over 2024's months.
    clickTab(projectTabs(*form), 1);
    EXPECT_EQ(expenseGrid(f)->cell(2, 10), QStringLiteral("Октябрь"));
    EXPECT_EQ(expenseGrid(f)->cell(3, 10), QStringLiteral("1000,00"));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("1100,00"));
    // October 2024's sheet, typed into and left for 2026.
    clickTab(monthTabs(*form), 10);
    EXPECT_EQ(expenseGrid(f)->cell(2, 1), QStringLiteral("Октябрь 2024"));
    // The amount goes into the open editor and is not yet in the database. Choosing 2026 on the
    // next line leaves the sheet, which is what stores it, and it must be stored under 2024, the
    // year being left.
    typeInto(expenseGrid(f), 3, 1, QStringLiteral("1001"));
    chooseYear(*form, 2);
    EXPECT_EQ(stored(1, 10, 1, 1), QStringList{QStringLiteral(";Октябрь 2024;1001")});
    // Four tabs are "Все месяцы" and January to March. The selected tab 10 no longer exists, so
    // the selection falls back to 0 and the view becomes a read-only summary of project 1, not the
    // sheet of some other month.
    EXPECT_EQ(monthTabs(*form)->count(), 4);
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 0);
    EXPECT_FALSE(f.isEditable());
    EXPECT_EQ(expenseGrid(f)->cell(2, 4), QString());            // Jan to Mar only
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("20,00")); // project 1, 2026's January to March
    // Every year: every month, but October of 2026 is not shown, so not counted.
    chooseYear(*form, 5);
    EXPECT_EQ(yearBox(*form)->currentText(), QStringLiteral("Все годы"));
    EXPECT_EQ(monthTabs(*form)->count(), 13);
    // October over every year shows 2024's 1001 without 2026's 300. The total is 100 + 1001 + 20 =
    // 1121: January and the corrected October of 2024 and February 2026.
    EXPECT_EQ(expenseGrid(f)->cell(3, 10), QStringLiteral("1001,00"));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("1121,00"));
    chooseYear(*form, 0);
    EXPECT_EQ(monthTabs(*form)->count(), 13);
    clickTab(projectTabs(*form), 0);
    clickTab(monthTabs(*form), 10);
    EXPECT_EQ(expenseGrid(f)->cell(3, 1), QStringLiteral("1001,00"));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("1001,00"));
    // The strip keeps a month both years show.
    clickTab(monthTabs(*form), 2);
    chooseYear(*form, 2);
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 2);
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("20,00"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

// In March 2026 with the current-month mode, March itself is shown in
// full: in 2026's summaries and in those of every year, by month, by
// project and year by year; only 2026's April is left out.
TEST_F(WindowTest, TheCurrentMonthKeepsItsSumsInEverySummaryOfTheCurrentMonthMode)
{
    // kind, caption, amount, project, month, year (2: 2025, 3: 2026)
    const char* rows[] = {"1, 'Март 2026', 100, 1, 3, 3",   "2, 'Март 2026', 40, 1, 3, 3",
                          "1, 'Март 2025', 10, 1, 3, 2",    "1, 'Дача, март 2026', 7, 2, 3, 3",
                          "1, 'Февраль 2026', 20, 1, 2, 3", "1, 'Апрель 2026', 1000, 1, 4, 3"};
    // The income of 40 lies in March 2026 of project 1, which each view below includes, so the
    // loop can expect the same income total throughout. April 2026 holds 1000, large enough that
    // counting it by mistake could not be overlooked.
    for (const char* r : rows)
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values (%1)")
                         .arg(QString::fromUtf8(r)));
    ledger.setShownMonths(ledger::ShownMonths::asOfToday(true)); // 5 March 2026
    const int everyYear = 5;
    const int year2026 = 2;
    // Each case is a view and the lines in it that hold a sum. For March over every year "Семья"
    // adds 100 of 2026 and 10 of 2025 to 110, "Дача" has 7, and the total is 117; by month,
    // February's 20 brings it to 137.
    const struct {
        const char* title;
        int yearIndex;
        int monthTab;      // 0: «Все месяцы»
        int projectTab;    // 0: «Все проекты»
        QStringList lines; // those with a sum: name, expenses, income
        const char* expenses;
    } cases[] = {
        {"every year by month",
         everyYear,
         0,
         0,
         {QStringLiteral("Февраль 20,00 0,00"), QStringLiteral("Март 117,00 40,00")},
         "137,00"},
        {"March of every year by project",
         everyYear,
         3,
         0,
         {QStringLiteral("Семья 110,00 40,00"), QStringLiteral("Дача 7,00 0,00")},
         "117,00"},
        {"March of 2026 by project",
         year2026,
         3,
         0,
         {QStringLiteral("Семья 100,00 40,00"), QStringLiteral("Дача 7,00 0,00")},
         "107,00"},
        {"2026 by month",
         year2026,
         0,
         0,
         {QStringLiteral("Февраль 20,00 0,00"), QStringLiteral("Март 107,00 40,00")},
         "127,00"},
        {"Семья in every year by month",
         everyYear,
         0,
         1,
         {QStringLiteral("Февраль 20,00 0,00"), QStringLiteral("Март 110,00 40,00")},
         "130,00"},
        {"Семья's March year by year",
         everyYear,
         3,
         1,
         {QStringLiteral("2025 10,00 0,00"), QStringLiteral("2026 100,00 40,00")},
         "110,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A new window for each case, so that the view does not depend on the strips clicked in
        // the case before. When both strips stay at 0, the order in which they were last used
        // would otherwise decide between lines by month and lines by project.
        auto form = open();
        chooseYear(*form, c.yearIndex);
        clickTab(monthTabs(*form), c.monthTab);
        clickTab(projectTabs(*form), c.projectTab);
        tally::sheet::SheetFrame& f = *sheetFrame(*form);
        ASSERT_FALSE(f.isEditable());
        QStringList lines;
        // Rows start at 1, after the headings. Lines whose two sums are blank or 0,00 are skipped,
        // which lets a case list two lines of a summary that may have twelve. A line with a sum on
        // one side is kept whole: "Февраль 20,00 0,00".
        for (int row = 1; row < expenseGrid(f)->rowCount(); ++row) {
            const QString expenses = expenseGrid(f)->cell(3, row);
            const QString income = incomeGrid(f)->cell(3, row);
            if ((!expenses.isEmpty() && expenses != QStringLiteral("0,00"))
                || (!income.isEmpty() && income != QStringLiteral("0,00")))
                lines << expenseGrid(f)->cell(2, row) + QLatin1Char(' ') + expenses + QLatin1Char(' ') + income;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(expenseTotal(f)->text(), QString::fromUtf8(c.expenses));
        EXPECT_EQ(incomeTotal(f)->text(), QStringLiteral("40,00"));
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A user's pick in the year list: the arrow keys move through it one item
// a press, each press a choice, as in the real list.
void pickYear(tally::accounting::AccountingWindow& form, const QString& item)
{
    // findText() returns -1 for an unknown item. The check has to stop the helper there, because
    // the second loop would press Up forever: the index can not go below 0 and so would remain
    // above -1.
    const int target = yearBox(form)->findText(item);
    ASSERT_GE(target, 0) << qPrintable(item);
    // The years in between are really chosen on the way. Going from 2024 to "Все годы" takes five
    // presses, each loading its year, and the first of them already leaves the sheet being shown
    // and saves it.
    while (yearBox(form)->currentIndex() < target)
        QTest::keyClick(yearBox(form), Qt::Key_Down);
    while (yearBox(form)->currentIndex() > target)
        QTest::keyClick(yearBox(form), Qt::Key_Up);
}

// Entries in several years (ids 1..5 are 2024..2028): Семья's March in
// three years, Дача's December in two.
class YearSummaryTest : public WindowTest {
protected:
    // The inserts run in the constructor, before the test body opens a window. Expenses come to
    // 300 in 2024, 4656,70 in 2025 and 4650 in 2026, together 9606,70; income is 70 in 2025 and
    // 500 in 2026, together 570. The expected totals of the cases below are built from these.
    YearSummaryTest()
    {
        const char* rows[] = {
            "1, 'Продукты', 100, 1, 3, 1", "1, 'Продукты', 4656.70, 1, 3, 2", "1, 'Продукты', 1000, 1, 3, 3",
            "2, 'Зарплата', 500, 1, 3, 3", "1, 'Аптека', 50, 1, 1, 3",        "1, 'Дрова', 3600, 2, 12, 3",
            "1, 'Дрова', 200, 2, 12, 1",   "2, 'Урожай', 70, 2, 6, 2",
        };
        for (const char* r : rows)
            file.execute(
                QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values (%1)")
                    .arg(QString::fromUtf8(r)));
    }
    // A line of the shown view: "name expenses/income".
    static QString line(const tally::sheet::SheetFrame& f, int row)
    {
        // Both grids are read at the same row, which works because a summary names its lines alike
        // on both sides; the name is taken from the expense grid. Summaries show two decimals, a
        // sheet shows the amounts as entered, so the same March reads "1000,00/500,00" in a
        // summary and "1000/500" in its sheet.
        return expenseGrid(f)->cell(2, row) + QLatin1Char(' ') + expenseGrid(f)->cell(3, row) + QLatin1Char('/')
               + incomeGrid(f)->cell(3, row);
    }
    static QString totals(const tally::sheet::SheetFrame& f)
    {
        return expenseTotal(f)->text() + QLatin1Char('/') + incomeTotal(f)->text();
    }
};

struct YearViewCase {
    const char* title;
    const char* year; // the item picked in the year list
    int monthTab;
    // With both strips on their tab 0 the view has two shapes, and the strip clicked last decides
    // which. 0 leaves the lines by month, as the window opens, and -1 asks for the lines by
    // project.
    int projectTab;     // -1: "Все проекты" reached by the project strip (a line per project)
    const char* totals; // expenses/income
    int row;
    const char* line; // that row: "name expenses/income"
    const char* caption;
};

class YearViews : public YearSummaryTest, public ::testing::WithParamInterface<YearViewCase> {};

// Each view adds up the year picked, «Все годы» every year, and the window
// says which; a month of a project over every year is a read-only line per
// year instead of a sheet.
TEST_P(YearViews, AddUpTheYearPicked)
{
    const YearViewCase& c = GetParam();
    auto form = open();
    pickYear(*form, QString::fromUtf8(c.year));
    clickTab(monthTabs(*form), c.monthTab);
    // Tab 0 of the project strip is current already, and clicking a current tab moves nothing.
    // Going to project 1 and back makes the project strip the last one used, which turns the
    // summary into a line per project.
    if (c.projectTab < 0) {
        clickTab(projectTabs(*form), 1);
        clickTab(projectTabs(*form), 0);
    } else {
        clickTab(projectTabs(*form), c.projectTab);
    }
    const tally::sheet::SheetFrame& f = *sheetFrame(*form);
    EXPECT_EQ(totals(f), QString::fromUtf8(c.totals));
    EXPECT_EQ(line(f, c.row), QString::fromUtf8(c.line));
    EXPECT_EQ(shownCaption(*form)->text(), QString::fromUtf8(c.caption));
    // A sheet that can be typed into needs one month, one project and one year together. If one of
    // the three is missing the grid shows sums, which have no single entry to write back to.
    const bool sheet = c.monthTab > 0 && c.projectTab > 0 && QString::fromUtf8(c.year) != QStringLiteral("Все годы");
    EXPECT_EQ(f.isEditable(), sheet);
    // A view that is only looked at should raise no message box. Each one that did appear is
    // reported with its own text, which tells more than a failed comparison of counts.
    for (const widgets::BoxRequest& shown : messages.shown())
        ADD_FAILURE() << shown.text.toStdString();
}

// The row picks one line of the view: months and projects stand at the row of their number, and
// over every year row 2 is 2025. Worked once for March over every year: 100 + 4656,70 + 1000 =
// 5756,70 in expenses and 500 in income, all of it in project 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, YearViews,
    ::testing::Values(
        YearViewCase{"Семья, 2026", "2026", 0, 1, "1050,00/500,00", 3, "Март 1000,00/500,00", "Суммы за 2026 год"},
        YearViewCase{"Семья, 2025", "2025", 0, 1, "4656,70/0,00", 3, "Март 4656,70/0,00", "Суммы за 2025 год"},
        YearViewCase{"Семья, every year", "Все годы", 0, 1, "5806,70/500,00", 3, "Март 5756,70/500,00",
                     "Суммы за все годы"},
        YearViewCase{"Дача, 2024", "2024", 0, 2, "200,00/0,00", 12, "Декабрь 200,00/0,00", "Суммы за 2024 год"},
        YearViewCase{"Дача, every year", "Все годы", 0, 2, "3800,00/70,00", 12, "Декабрь 3800,00/0,00",
                     "Суммы за все годы"},
        YearViewCase{"March, 2026", "2026", 3, 0, "1000,00/500,00", 1, "Семья 1000,00/500,00", "Суммы за 2026 год"},
        YearViewCase{"March, 2025", "2025", 3, 0, "4656,70/0,00", 1, "Семья 4656,70/0,00", "Суммы за 2025 год"},
        YearViewCase{"March, every year", "Все годы", 3, 0, "5756,70/500,00", 1, "Семья 5756,70/500,00",
                     "Суммы за все годы"},
        YearViewCase{"December, 2024", "2024", 12, 0, "200,00/0,00", 2, "Дача 200,00/0,00", "Суммы за 2024 год"},
        YearViewCase{"2026 by month", "2026", 0, 0, "4650,00/500,00", 12, "Декабрь 3600,00/0,00", "Суммы за 2026 год"},
        YearViewCase{"2026 by project", "2026", 0, -1, "4650,00/500,00", 2, "Дача 3600,00/0,00", "Суммы за 2026 год"},
        YearViewCase{"every year by month", "Все годы", 0, 0, "9606,70/570,00", 3, "Март 5756,70/500,00",
                     "Суммы за все годы"},
        YearViewCase{"every year by project", "Все годы", 0, -1, "9606,70/570,00", 1, "Семья 5806,70/500,00",
                     "Суммы за все годы"},
        YearViewCase{"Семья's March, every year by year", "Все годы", 3, 1, "5756,70/500,00", 2, "2025 4656,70/0,00",
                     "Семья, Март: суммы по годам. Чтобы открыть лист, выберите год"},
        YearViewCase{"Семья's March 2026 sheet", "2026", 3, 1, "1000,00/500,00", 1, "Продукты 1000/500",
                     "Лист: Семья, Март 2026"}));

// One project in one year (or every year) gives the same figures in every
// view: its summary's total is its line among all projects, its March line
// is its line in March's summary and the total of its March sheet.
TEST_F(YearSummaryTest, OneProjectAndYearAgreeAcrossViews)
{
    auto form = open();
    const tally::sheet::SheetFrame& f = *sheetFrame(*form);
    // The expected figures are not written down here. They are read from one view and compared
    // with another, so the test holds for whatever the fixture inserts, and "Все годы" is checked
    // by the same steps as a single year.
    for (const QString& year :
         {QStringLiteral("2024"), QStringLiteral("2025"), QStringLiteral("2026"), QStringLiteral("Все годы")}) {
        pickYear(*form, year);
        for (int project : {1, 2}) {
            const QString name = projectTabs(*form)->tabText(project);
            SCOPED_TRACE((year + QLatin1Char(' ') + name).toStdString());
            clickTab(monthTabs(*form), 0);
            clickTab(projectTabs(*form), project);
            // Taken from the project's summary by month, where row 3 is March. For "Семья" in 2026
            // the total is 1050,00/500,00 and March is 1000,00/500,00; these two texts are then
            // looked for in the other views.
            const QString projectTotal = totals(f);
            const QString march = expenseGrid(f)->cell(3, 3) + QLatin1Char('/') + incomeGrid(f)->cell(3, 3);
            // This click comes from the project strip while the months stand at 0, so the result
            // is a line per project rather than per month. The project's tab number is also its
            // row there, which lets line() be called with it.
            clickTab(projectTabs(*form), 0); // a line per project
            EXPECT_EQ(line(f, project), name + QLatin1Char(' ') + projectTotal);
            clickTab(monthTabs(*form), 3);
            EXPECT_EQ(line(f, project), name + QStringLiteral(" ") + march);
            // For a single year this opens the March sheet, whose totals come from its entries;
            // for "Все годы" it opens the lines year by year. Both have to add up to the March
            // line read earlier.
            clickTab(projectTabs(*form), project); // the sheet, or its years
            EXPECT_EQ(totals(f), march);
            clickTab(projectTabs(*form), 0);
        }
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A sheet is kept for one year: left for «Все годы» it is saved under its
// year; the month of the project then shows its sums year by year, where
// nothing can be typed; picking a year shows that year's sheet again.
TEST_F(YearSummaryTest, EveryYearNeverShowsAnEditableSheet)
{
    auto form = open();
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    // 2028 has no entries in the fixture, so what is stored afterwards can only come from this
    // test. It is also the item directly above "Все годы", so the later move is a single key press
    // straight off the sheet. Its year id is 5.
    pickYear(*form, QStringLiteral("2028"));
    clickTab(monthTabs(*form), 3);
    clickTab(projectTabs(*form), 1);
    ASSERT_TRUE(f.isEditable());
    typeInto(expenseGrid(f), 2, 1, QStringLiteral("Книги"));
    typeInto(expenseGrid(f), 3, 1, QStringLiteral("250"));
    // The sheet is saved as it is left, under year id 5 and not under anything that stands for
    // every year. The view that follows reads the new entry back: 2028 is its fifth line, and the
    // total grows from 5756,70 to 6006,70.
    pickYear(*form, QStringLiteral("Все годы"));
    EXPECT_EQ(stored(1, 3, 1, 5), QStringList{QStringLiteral(";Книги;250")});
    EXPECT_FALSE(f.isEditable());
    EXPECT_EQ(line(f, 5), QStringLiteral("2028 250,00/0,00"));
    EXPECT_EQ(totals(f), QStringLiteral("6006,70/500,00"));
    // Typing a digit on the selected amount is the shortest way to open an editor in a sheet. Here
    // no editor may appear and the figure has to stay, since the line is a sum over a year and has
    // no row of its own to be stored in.
    expenseGrid(f)->selectCell(3, 5);
    QTest::keyClick(expenseGrid(f), Qt::Key_7);
    EXPECT_EQ(expenseGrid(f)->cellEditor(), nullptr);
    EXPECT_EQ(line(f, 5), QStringLiteral("2028 250,00/0,00"));
    // Leaving the years' lines saves nothing.
    clickTab(monthTabs(*form), 1);
    // The fixture inserted eight entries and the typed one makes nine. Had the lines of the years
    // been taken for a sheet and saved on leaving, this count would have changed.
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 9);
    clickTab(monthTabs(*form), 3);
    pickYear(*form, QStringLiteral("2026"));
    EXPECT_TRUE(f.isEditable());
    EXPECT_EQ(line(f, 1), QStringLiteral("Продукты 1000/500"));
    EXPECT_EQ(shownCaption(*form)->text(), QStringLiteral("Лист: Семья, Март 2026"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

// Standing operations go into one year's sheet: a project made while every
// year is chosen starts empty, even with a month selected.
TEST_F(YearSummaryTest, ProjectMadeForEveryYearStartsEmpty)
{
    // A standing operation that would be copied into a new project's sheet. With no year chosen
    // there is no sheet for it to go into, so the new project must end up with no entries instead
    // of getting one under a guessed year.
    file.execute(QStringLiteral("insert into CONSTOPER (KIND, NAME, SUMMA) values (1, 'Интернет', 450)"));
    auto form = open();
    pickYear(*form, QStringLiteral("Все годы"));
    clickTab(monthTabs(*form), 3);
    // The answer to the dialog is registered before the button is clicked. The click does not
    // return until the modal dialog is closed, so code placed after it could not fill the dialog
    // in, and the test would hang.
    const auto dialog =
        test::whenModalOpens<tally::accounting::ProjectNameDialog>([](tally::accounting::ProjectNameDialog& d) {
            typeText(child<QLineEdit>(d, QStringLiteral("LabeledEdit1")), QStringLiteral("Гараж"));
            child<QPushButton>(d, QStringLiteral("Button2"))->click();
        });
    QTest::mouseClick(addProjectButton(*form), Qt::LeftButton);
    // Checked because the later expectations partly hold without a dialog too: a project that was
    // not created has no entries either. The name on the selected tab then shows that the project
    // exists and was moved to.
    EXPECT_TRUE(dialog.done());
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION o join PROJECTS p on p.ID = o.ID_PRO "
                                   "where p.NAME = 'Гараж'")),
              0);
    EXPECT_EQ(projectTabs(*form)->tabText(projectTabs(*form)->tabIndex()), QStringLiteral("Гараж"));
    EXPECT_EQ(totals(*sheetFrame(*form)), QStringLiteral("0,00/0,00"));
}

TEST_F(WindowTest, EmptyYearsTableOpensWithoutAYear)
{
    file.execute(QStringLiteral("delete from YEARS"));
    auto form = open();
    // Without years the list is quite empty: the item for every year is missing as well. The
    // window still has to open, show zero totals and raise no message.
    EXPECT_EQ(yearBox(*form)->count(), 0);
    EXPECT_EQ(expenseTotal(*form)->text(), QStringLiteral("0,00"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(WindowTest, WithoutAYearThePickerHasNoDefaultDateAndSaysSoOnce)
{
    file.execute(QStringLiteral("delete from YEARS"));
    auto form = open();
    // A month and a project are chosen although there is no year, so the day cell is one that
    // would normally offer the picker. A default date can not be made up for it: the month is
    // known, the year is not.
    clickTab(monthTabs(*form), 4);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    doubleClickCell(expenseGrid(f), 1, 1);
    // The message is awaited, not expected at once, as it may come after the double click has
    // returned. The wait ends as soon as a message is there and gives up after three seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown().isEmpty(); }, 3000));
    // Asked again, the cell says it no more.
    doubleClickCell(expenseGrid(f), 1, 1);
    // F4 is the other way to ask for the picker, and it must stay silent too. The events are then
    // run once, so that a second message still queued would be in the list before the list is
    // compared with exactly one text.
    QTest::keyClick(expenseGrid(f), Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Для даты нет года: в справочнике лет нет ни одного "
                                                           "года. Заведите год (Справочники → Годы) и откройте "
                                                           "лист снова.")});
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());
}

TEST_F(WindowTest, TabPairsChooseTheViewAndTheStripChoosesItsShape)
{
    auto form = open();
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    // The steps form one walk: each clicks a single strip and starts from the view the step before
    // left behind. They can not be reordered or run alone without changing what they show.
    struct Step {
        const char* title;
        TabStrip* strip;
        int tab;
        const char* firstName; // column 2 of line 1
        bool editable;
        bool projectButtons;
    };
    // From both strips at 0: project 1 gives lines by month, month 3 then opens a sheet, and
    // project 0 gives lines by project for March. Month 0 returns both strips to 0 but arrives by
    // the month strip, so the lines are by month; the last step arrives at the same pair by the
    // project strip and gets lines by project.
    const Step steps[] = {
        {"one project over the months", projectTabs(*form), 1, "Январь", false, true},
        {"month sheet", monthTabs(*form), 3, "", true, true},
        {"one month over the projects", projectTabs(*form), 0, "Семья", false, false},
        {"all, reached by the month strip: by month", monthTabs(*form), 0, "Январь", false, false},
        {"another project", projectTabs(*form), 2, "Январь", false, true},
        {"all, reached by the project strip: by project", projectTabs(*form), 0, "Семья", false, false},
    };
    for (const Step& s : steps) {
        clickTab(s.strip, s.tab);
        EXPECT_EQ(s.strip->tabIndex(), s.tab) << s.title;
        EXPECT_EQ(expenseGrid(f)->cell(2, 1), QString::fromUtf8(s.firstName)) << s.title;
        EXPECT_EQ(f.isEditable(), s.editable) << s.title;
        // Renaming and deleting follow the project strip alone. They are enabled in the month
        // sheet and in one project's summary, whatever the month, and disabled as soon as "Все
        // проекты" is chosen.
        EXPECT_EQ(renameProjectButton(*form)->isEnabled(), s.projectButtons) << s.title;
        EXPECT_EQ(deleteProjectButton(*form)->isEnabled(), s.projectButtons) << s.title;
        EXPECT_TRUE(addProjectButton(*form)->isEnabled());
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(WindowTest, SwapButtonTwiceRestoresTheLayout)
{
    auto form = open();
    // The group at x 0 is the left one. The first click brings the income there and the second
    // brings the expenses back, so the pair of checks covers both the exchange and its undoing.
    swapButton(*form)->click();
    EXPECT_EQ(incomeGroup(*form)->x(), 0);
    swapButton(*form)->click();
    EXPECT_EQ(expenseGroup(*form)->x(), 0);
}

TEST_F(WindowTest, TypingFollowsEveryKeystrokeAndLeavingTheMonthSavesTheSheet)
{
    auto form = open();
    chooseYear(*form, 2); // 2026
    clickTab(monthTabs(*form), 3);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);

    typeInto(expenseGrid(f), 2, 1, QStringLiteral("Хлеб"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
    EXPECT_TRUE(expenseGrid(f)->cell(1, 1).isEmpty()); // a name brings no date
    // typeInto() leaves the cell's editor open, and an empty text makes it open the editor and
    // nothing more. The loop below can then send one character at a time and read the total after
    // each.
    typeInto(expenseGrid(f), 3, 1, QString());
    QStringList totals;
    for (const QString& key : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral(","), QStringLiteral("5")}) {
        typeText(expenseGrid(f)->cellEditor(), key);
        totals << expenseTotal(f)->text();
    }
    // The total is recalculated on each key. "1" gives 1,00, "12" gives 12,00, "12," still reads
    // as 12 because the comma has no digit after it yet, and "12,5" gives 12,50.
    EXPECT_EQ(totals, (QStringList{"1,00", "12,00", "12,00", "12,50"}));
    EXPECT_EQ(expenseGrid(f)->cell(1, 1), QStringLiteral("05.03.2026")); // the current month's sheet
    EXPECT_EQ(balanceTotal(f)->text(), QStringLiteral("-12,50"));

    typeInto(incomeGrid(f), 3, 1, QStringLiteral("1000"));
    EXPECT_TRUE(incomeGrid(f)->cell(1, 1).isEmpty()); // income gets no date of its own
    // The balance is income less expenses: 1000 - 12,50 = 987,50. Before the income was typed the
    // same rule gave -12,50.
    EXPECT_EQ(balanceTotal(f)->text(), QStringLiteral("987,50"));

    // The amount's editor is still open when the tab is clicked, so this also checks that an
    // unfinished edit is part of what is saved. The stored amount is 12,5, the number itself,
    // while the totals show two decimals.
    clickTab(monthTabs(*form), 4);
    EXPECT_EQ(stored(1, 3, 1, 3), QStringList{QStringLiteral("05.03.2026;Хлеб;12,5")});
    EXPECT_EQ(stored(2, 3, 1, 3), QStringList{QStringLiteral(";;1000")});
    EXPECT_TRUE(expenseGrid(f)->cell(2, 1).isEmpty()); // April's sheet

    // Straight onto a selected cell, as users type: the first key opens the
    // editor and counts.
    expenseGrid(f)->setFocus();
    expenseGrid(f)->selectCell(3, 2);
    // The first digit goes to the grid, as there is no editor yet; it opens one, and the second
    // digit goes there. Sending both to the grid, or losing the one that opened the editor, would
    // leave 5 or 7 in place of 75.
    for (const QChar key : QStringLiteral("75"))
        typeText(expenseGrid(f)->cellEditor() ? expenseGrid(f)->cellEditor() : expenseGrid(f),
                 key); // where the focus is
    EXPECT_EQ(expenseGrid(f)->cell(3, 2), QStringLiteral("75"));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("75,00"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
    EXPECT_TRUE(expenseGrid(f)->cell(1, 2).isEmpty()); // not the current month
    clickTab(monthTabs(*form), 3);
    EXPECT_EQ(expenseGrid(f)->cell(2, 1), QStringLiteral("Хлеб"));
    EXPECT_EQ(stored(1, 4, 1, 3), QStringList{QStringLiteral(";;75")});
    EXPECT_TRUE(messages.shown().isEmpty());
}

// Today (5 March 2026) is written beside an amount only in the sheet of its
// own month and year; in the same month of another year the day stays
// empty, and so it is stored.
struct AutomaticDayCase {
    const char* title;
    // The year's id is this index plus one, as the check of the stored sheet uses it. The month
    // tab, by contrast, equals the month's number and needs no shift.
    int yearIndex; // 0..4: 2024..2028
    int monthTab;
    QString day;
};

class AutomaticDay : public test::AccountingTest, public ::testing::WithParamInterface<AutomaticDayCase> {};

TEST_P(AutomaticDay, OnlyInTheSheetOfTodaysMonthAndYear)
{
    const AutomaticDayCase& c = GetParam();
    auto form = openWindow();
    chooseYear(*form, c.yearIndex);
    clickTab(monthTabs(*form), c.monthTab);
    clickTab(projectTabs(*form), 1);
    // An amount brings the day along, so typing the amount alone is enough to see whether the day
    // is filled in. The day cell is checked before leaving and again as stored, where an empty day
    // shows as ";;150".
    typeInto(expenseGrid(*form), 3, 1, QStringLiteral("150"));
    EXPECT_EQ(expenseGrid(*form)->cell(1, 1), c.day) << c.title;
    clickTab(projectTabs(*form), 2); // saves the sheet
    EXPECT_EQ(stored(1, c.monthTab, 1, c.yearIndex + 1), QStringList{c.day + QStringLiteral(";;150")}) << c.title;
    EXPECT_TRUE(messages.shown().isEmpty()) << c.title;
}

// One case matches today in both month and year. The others keep one of the two and change the
// other: the same March in 2024, 2025 and 2028, and February of 2026. A rule that compared only
// the month would pass the last and fail the three before it.
INSTANTIATE_TEST_SUITE_P(Sheets, AutomaticDay,
                         ::testing::Values(AutomaticDayCase{"this month of this year", 2, 3,
                                                            QStringLiteral("05.03.2026")},
                                           AutomaticDayCase{"this month two years ago", 0, 3, QString()},
                                           AutomaticDayCase{"this month of last year", 1, 3, QString()},
                                           AutomaticDayCase{"this month of a later year", 4, 3, QString()},
                                           AutomaticDayCase{"another month of this year", 2, 2, QString()}));

TEST_F(WindowTest, AnAmountInTheLastRowAddsARowANameDoesNot)
{
    auto form = open();
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    StringGrid* g = incomeGrid(*form);
    // A new sheet has 18 rows: the headings and 17 lines, so row 17 is the last. The name leaves
    // the count as it is. The amount makes the row an entry, and a new empty one numbered 18 is
    // added below it.
    typeInto(g, 2, 17, QStringLiteral("name"));
    EXPECT_EQ(g->rowCount(), 18);
    typeInto(g, 3, 17, QStringLiteral("5"));
    EXPECT_EQ(g->rowCount(), 19);
    EXPECT_EQ(g->cell(0, 18), QStringLiteral("18"));
    // Typed on, the amount becomes 50 in the same open editor. The grid must not grow with each
    // key: row 18 now follows, so the condition for adding a row no longer holds.
    QTest::keyClicks(g->cellEditor(), QStringLiteral("0"));
    EXPECT_EQ(g->rowCount(), 19); // row 17 is no longer the last
    EXPECT_EQ(expenseGrid(*form)->rowCount(), 18);
}

// Projects made by an import, renamed or deleted elsewhere: the tabs of an
// open window follow, the sheet on show staying where it is.
TEST_F(WindowTest, TheProjectTabsFollowProjectsStoredElsewhere)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(monthTabs(*form), 3);
    clickTab(projectTabs(*form), 2); // Дача, March 2026
    // Reads the strip anew at each call, so the same check can be repeated after each change made
    // through the ledger, with no action in the window between.
    const auto tabs = [&] {
        QStringList out;
        for (int i = 0; i < projectTabs(*form)->count(); ++i)
            out << projectTabs(*form)->tabText(i);
        return out;
    };
    // The entry names a project that does not exist yet, which creates "Гараж". The change is made
    // through the ledger rather than by SQL in the test database, because the open window can
    // follow what the ledger does but is not told of a foreign insert.
    ASSERT_TRUE(ledger.addEntries(
        {{2026, 3, QStringLiteral("Гараж"), ledger::Kind::Expense, {std::nullopt, QStringLiteral("Шины"), 9000}}}));
    ledger.renameProject(1, QStringLiteral("Семья Ивановых"));
    EXPECT_EQ(tabs(), (QStringList{"Все проекты", "Семья Ивановых", "Дача", "Гараж"}));
    EXPECT_EQ(projectTabs(*form)->tabIndex(), 2);
    EXPECT_EQ(shownCaption(*form)->text(), QStringLiteral("Лист: Дача, Март 2026"));

    // Deleting project 1 moves the shown project from tab 2 to tab 1. The selection therefore has
    // to follow the project and not the index: keeping index 2 would land the user on "Гараж",
    // which now stands there.
    ledger.deleteProject(1);
    EXPECT_EQ(tabs(), (QStringList{"Все проекты", "Дача", "Гараж"}));
    EXPECT_EQ(projectTabs(*form)->tabText(projectTabs(*form)->tabIndex()), QStringLiteral("Дача"));
    // Tab 2 is now "Гараж". Opening it shows the entry added above, so the tabs still lead to the
    // right projects after the shift, beyond merely carrying the right names.
    clickTab(projectTabs(*form), 2);
    EXPECT_EQ(expenseGrid(*form)->cell(2, 1), QStringLiteral("Шины"));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// The user sees where the keys go: the current cell is framed while its
// grid has the keyboard, and only that cell.
TEST_F(WindowTest, TheCurrentCellIsFramedWhereTheKeysGo)
{
    auto form = open();
    // The frame depends on the grid having keyboard focus, and a widget has that only in an active
    // window. Without this call the click below could select the cell and still leave it unframed.
    activate(form.get());
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    StringGrid* g = expenseGrid(*form);
    clickCell(g, 3, 2);
    settle();
    const QImage shown = g->viewport()->grab().toImage();
    const QColor frame = g->palette().color(QPalette::Highlight);
    const auto edgeOf = [&](int col, int row) {
        // cellRect() is in the coordinates of the grid, headings included, while the picture shows
        // the viewport alone. The rectangle is moved by the viewport's position before a pixel is
        // taken, one pixel inside the left edge at half height, where a frame would be and the
        // text is not.
        const QRect cell = g->cellRect(col, row).translated(-g->viewport()->geometry().topLeft());
        return QColor(shown.pixel(cell.left() + 1, cell.center().y()));
    };
    // The cell below shares the column and the cell to the left shares the row, so a highlight of
    // the whole row or the whole column would fail one of the two checks.
    EXPECT_EQ(edgeOf(3, 2), frame);
    EXPECT_NE(edgeOf(3, 3), frame);
    EXPECT_NE(edgeOf(2, 2), frame);
}

// Enter moves down; the user clicks the cell the cursor now stands on and
// types at once, as a quick typist does, row after row.
TEST_F(WindowTest, DigitsTypedAtOnceAfterAClickOnTheSelectedCellAreAllStored)
{
    auto form = open();
    activate(form.get());
    chooseYear(*form, 2);
    clickTab(monthTabs(*form), 4);
    clickTab(projectTabs(*form), 1);
    StringGrid* g = expenseGrid(*form);
    QStringList expected;
    clickCell(g, 3, 1);
    for (int row = 1; row <= 20; ++row) {
        // The amounts differ in each row, so a digit lost or sent to a neighbouring row shows up:
        // 1007, 2007 and so on to 20007. Their sum is 210 * 1000 + 20 * 7 = 210140.
        const QString amount = QString::number(row * 1000 + 7);
        clickCell(g, 3, row); // the selected cell: Enter has just moved here
        // The keys go to whatever widget has the focus at that moment, first the grid and then the
        // editor it opens. No events are awaited between the click and the typing, which is the
        // situation being tested. Twenty rows also run past the 17 lines of a new sheet, so the
        // grid grows under the typing.
        typeToFocus(amount);
        keyToFocus(Qt::Key_Return);
        expected << QStringLiteral(";;%1").arg(amount);
    }
    EXPECT_EQ(expenseTotal(*form)->text(), QStringLiteral("210140,00"));
    clickTab(monthTabs(*form), 5);
    EXPECT_EQ(stored(1, 4, 1, 3), expected);
}

TEST_F(WindowTest, TheDatePickerIsTheEditorOfOneDayCellOpenedByADoubleClickOrF4)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(monthTabs(*form), 4);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    StringGrid* g = expenseGrid(f);
    // A day cell only selected shows no date over its empty row.
    clickCell(g, 1, 2);
    settle();
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());
    EXPECT_FALSE(incomeDateEdit(f)->isVisible());

    doubleClickCell(g, 1, 2);
    ASSERT_TRUE(expenseDateEdit(f)->isVisible());
    EXPECT_TRUE(expenseDateEdit(f)->hasFocus());
    // An empty day cell offers the first of the sheet's own month and year. This is only a
    // proposal: the next check makes sure that opening the picker does not count as a change, or
    // merely looking at a sheet would cause a save.
    EXPECT_EQ(expenseDateEdit(f)->date(), QDate(2026, 4, 1));
    EXPECT_FALSE(f.hasUnsavedChanges(ledger::Kind::Expense)); // presetting is no change
    const QRect cell = g->cellRect(1, 2);
    // The picker is a child of the group around the grid, so its position is in the group's
    // coordinates. The cell's corner has to be mapped there first; comparing the two rectangles
    // directly would be off by the grid's own position.
    EXPECT_EQ(expenseDateEdit(f)->geometry().topLeft(), g->mapTo(expenseGroup(f), cell.topLeft()));

    // A date set in the open picker goes into the cell at once, before the edit is ended. That is
    // why Escape has something to take back afterwards, and why the cell is empty again and not
    // left at the first of April.
    expenseDateEdit(f)->setDate(QDate(2026, 4, 20));
    EXPECT_EQ(g->cell(1, 2), QStringLiteral("20.04.2026"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
    // Escape ends the edit and gives the cell its text back.
    QTest::keyClick(expenseDateEdit(f), Qt::Key_Escape);
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());
    EXPECT_TRUE(g->cell(1, 2).isEmpty());
    EXPECT_TRUE(g->hasFocus());
    EXPECT_EQ(std::pair(g->selectedCol(), g->selectedRow()), std::pair(1, 2));

    // F4 opens it from the keyboard, on the day the cell holds.
    StringGrid* income = incomeGrid(f);
    // setCell() writes the text without marking the sheet as typed into. The later check that
    // income has no unsaved changes depends on this: it shows that opening the picker on a filled
    // cell does not mark it either.
    income->setCell(1, 3, QStringLiteral("15.04.2026"));
    clickCell(income, 1, 3);
    QTest::keyClick(income, Qt::Key_F4);
    ASSERT_TRUE(incomeDateEdit(f)->isVisible());
    EXPECT_EQ(incomeDateEdit(f)->date(), QDate(2026, 4, 15));
    EXPECT_FALSE(f.hasUnsavedChanges(ledger::Kind::Income));
    // A click elsewhere ends it; another sheet never shows it.
    clickCell(income, 2, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !incomeDateEdit(f)->isVisible(); }, 3000));
    QTest::keyClick(income, Qt::Key_Left);
    QTest::keyClick(income, Qt::Key_F4);
    ASSERT_TRUE(incomeDateEdit(f)->isVisible());
    clickTab(projectTabs(*form), 2);
    EXPECT_FALSE(incomeDateEdit(f)->isVisible());
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowTest, SummariesShowNoPicker)
{
    auto form = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    // Both ways of opening the picker are tried in each view, first with the mouse and then from
    // the keyboard, since either could be blocked while the other still worked.
    const auto askForThePicker = [&] {
        doubleClickCell(expenseGrid(f), 1, 1);
        QTest::keyClick(expenseGrid(f), Qt::Key_F4);
    };
    // On a sheet the same steps do show it.
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    askForThePicker();
    ASSERT_TRUE(expenseDateEdit(f)->isVisible());

    struct View {
        const char* title;
        int month;
        int project;
    };
    for (const View& v : {View{"one project over the months", 0, 1}, View{"all projects", 0, 0},
                          View{"one month over the projects", 1, 0}}) {
        clickTab(monthTabs(*form), v.month);
        clickTab(projectTabs(*form), v.project);
        // Guards the case itself: if one of these tab pairs opened a sheet, a missing picker would
        // mean something else. The edit triggers are checked too, so the summary is closed to
        // plain typing as well as to the picker.
        ASSERT_FALSE(f.isEditable()) << v.title;
        askForThePicker();
        EXPECT_FALSE(expenseDateEdit(f)->isVisible()) << v.title;
        EXPECT_EQ(expenseGrid(f)->cellEditor(), nullptr) << v.title;
        EXPECT_EQ(expenseGrid(f)->editTriggers(), QAbstractItemView::NoEditTriggers) << v.title;
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowTest, ChoosingAnotherYearSavesUnderTheYearBeingLeft)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(monthTabs(*form), 2);
    clickTab(projectTabs(*form), 2);
    typeInto(expenseGrid(*form), 3, 1, QStringLiteral("42"));
    chooseYear(*form, 1);
    // The same month and project is read under both years: year id 3, 2026, holds the amount, and
    // id 2, 2025, holds nothing. Had the year changed before the save, the two would be exchanged.
    EXPECT_EQ(stored(1, 2, 2, 3), QStringList{QStringLiteral(";;42")});
    EXPECT_TRUE(stored(1, 2, 2, 2).isEmpty());
    EXPECT_TRUE(expenseGrid(*form)->cell(3, 1).isEmpty()); // 2025's sheet
}

// A name longer than the database's column is refused before anything is
// written, the grid and the row named, the length as the database has it.
struct LongNameCase {
    const char* title;
    ledger::Kind kind;
    int columnLength; // CAPTION's length; 150 as the tool makes it
    int typed;
    // An empty message marks a case that is saved, so the test has two outcomes in one body and
    // this field chooses between them.
    const char* message; // empty: saved
};

class LongName : public WindowTest, public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(LongName, IsRefusedBeforeTheSaveWithTheGridAndRowNamed)
{
    const LongNameCase& c = GetParam();
    // The column is dropped and added anew, which also discards its contents, so this has to come
    // before the insert below. The length the window enforces must come from the database it is
    // connected to: with 200 characters allowed, a name of 151 passes.
    if (c.columnLength != 150) {
        // A database made by other means, with a column of another length.
        file.execute(QStringLiteral("alter table OPERATION drop CAPTION"));
        file.execute(QStringLiteral("alter table OPERATION add CAPTION varchar(%1)").arg(c.columnLength));
    }
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (%1, 'stored', 3, 1, 1, 1)")
                     .arg(int(c.kind)));
    auto form = open();
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    StringGrid* grid = c.kind == ledger::Kind::Expense ? expenseGrid(f) : incomeGrid(f);
    // A Cyrillic letter takes two bytes in UTF-8, so 150 of them are 300 bytes. The case in which
    // 150 fit shows that characters are counted and not bytes. The row also gets an amount, as a
    // row without one would raise a different question.
    const QString longName(c.typed, QChar(u'ж'));
    typeInto(grid, 2, 2, longName);
    typeInto(grid, 3, 2, QStringLiteral("7"));

    clickTab(monthTabs(*form), 2);
    if (QString::fromUtf8(c.message).isEmpty()) {
        EXPECT_TRUE(messages.shown().isEmpty()) << c.title << ": " << messages.texts().join(u'\n').toStdString();
        EXPECT_EQ(monthTabs(*form)->tabIndex(), 2) << c.title;
        EXPECT_EQ(stored(int(c.kind), 1, 1, 1),
                  (QStringList{QStringLiteral(";stored;3"), QStringLiteral(";") + longName + QStringLiteral(";7")}))
            << c.title;
        return;
    }
    // The refusal is a single critical message, and after it nothing has moved: the month tab, the
    // typed name, the unsaved mark and the stored sheet are checked in turn. The amount 7 of the
    // same row is not stored without its name either.
    ASSERT_EQ(messages.shown().size(), 1) << c.title;
    EXPECT_EQ(messages.shown()[0].text, QString::fromUtf8(c.message)) << c.title;
    EXPECT_EQ(messages.shown()[0].icon, QMessageBox::Critical) << c.title;
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 1) << c.title;
    EXPECT_EQ(grid->cell(2, 2), longName) << c.title;
    EXPECT_TRUE(c.kind == ledger::Kind::Expense ? f.hasUnsavedChanges(ledger::Kind::Expense)
                                                : f.hasUnsavedChanges(ledger::Kind::Income))
        << c.title;
    EXPECT_EQ(stored(int(c.kind), 1, 1, 1), QStringList{QStringLiteral(";stored;3")}) << c.title << ": nothing written";

    // Mended, the same move saves.
    typeInto(grid, 2, 2, QString());
    QTest::keyClick(grid->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(grid->cellEditor(), QStringLiteral("short"));
    clickTab(monthTabs(*form), 2);
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 2) << c.title;
    EXPECT_EQ(stored(int(c.kind), 1, 1, 1), (QStringList{QStringLiteral(";stored;3"), QStringLiteral(";short;7")}))
        << c.title;
}

// The refused cases go one character past the limit, 151 for 150 and 22 for 21, and 150 typed into
// 150 is the last length that fits. The message also has to decline its noun after the number:
// "150 знаков" but "21 знака".
INSTANTIATE_TEST_SUITE_P(Cases, LongName,
                         ::testing::Values(LongNameCase{"151 in expenses", ledger::Kind::Expense, 150, 151,
                                                        "Название длиннее 150 знаков: Расход, строка 2."},
                                           LongNameCase{"151 in income", ledger::Kind::Income, 150, 151,
                                                        "Название длиннее 150 знаков: Приход, строка 2."},
                                           LongNameCase{"150 fits", ledger::Kind::Expense, 150, 150, ""},
                                           LongNameCase{"a column of 200 takes 151", ledger::Kind::Expense, 200, 151,
                                                        ""},
                                           LongNameCase{"a column of 21", ledger::Kind::Income, 21, 22,
                                                        "Название длиннее 21 знака: Приход, строка 2."}));

TEST_F(WindowTest, TwoWindowsKeepTheirOwnYears)
{
    auto a = open();
    chooseYear(*a, 2); // 2026
    // The second window is opened after the first has changed its year and still starts on 2024,
    // so the choice belongs to the window and not to the ledger they share.
    auto b = open();   // opens on 2024
    chooseYear(*b, 1); // 2025
    for (tally::accounting::AccountingWindow* w : {a.get(), b.get()}) {
        clickTab(monthTabs(*w), 3);
        clickTab(projectTabs(*w), 1);
    }
    typeInto(expenseGrid(*a), 3, 1, QStringLiteral("1"));
    typeInto(expenseGrid(*b), 3, 1, QStringLiteral("2"));
    // The windows are left in the opposite order to the typing, so the save done last is not that
    // of the window typed into last. Each amount must still land under its own window's year, id 3
    // for the first and id 2 for the second.
    clickTab(monthTabs(*b), 0);
    clickTab(monthTabs(*a), 0);
    EXPECT_EQ(stored(1, 3, 1, 3), QStringList{QStringLiteral("05.03.2026;;1")});
    EXPECT_EQ(stored(1, 3, 1, 2), QStringList{QStringLiteral(";;2")}); // March 2025: today is no day of it
    // Each summary of all projects reads its own year, whatever ran last.
    clickTab(projectTabs(*a), 0);
    clickTab(projectTabs(*b), 0);
    EXPECT_EQ(expenseGrid(*a)->cell(3, 1), QStringLiteral("1,00"));
    EXPECT_EQ(expenseGrid(*b)->cell(3, 1), QStringLiteral("2,00"));
}

// Two windows on one sheet, typed into the expense grid or the income
// grid alike.
class TwoWindowsOneGrid : public WindowTest, public ::testing::WithParamInterface<ledger::Kind> {
protected:
    // The parameter picks the kind for the SQL, the grid and the unsaved mark, so that the test
    // bodies need not ask which side they run on. GetParam() is static in googletest, which is
    // what lets these helpers be static too.
    static int kind() { return int(GetParam()); }
    static StringGrid* grid(const std::unique_ptr<tally::accounting::AccountingWindow>& w)
    {
        return GetParam() == ledger::Kind::Income ? incomeGrid(*w) : expenseGrid(*w);
    }
    static bool changed(const std::unique_ptr<tally::accounting::AccountingWindow>& w)
    {
        return GetParam() == ledger::Kind::Income ? sheetFrame(*w)->hasUnsavedChanges(ledger::Kind::Income)
                                                  : sheetFrame(*w)->hasUnsavedChanges(ledger::Kind::Expense);
    }
};

// What one window saved is never overwritten by the other's older copy:
// the other's save writes nothing, shows the stored sheet with its own
// typing on top (the rows from elsewhere marked), and the next move stores
// both.
TEST_P(TwoWindowsOneGrid, ASaveAfterAnotherWindowsSaveMergesAndTheNextMoveStoresBoth)
{
    auto [a, b] = twoWindowsOnOneSheet(GetParam());
    // The second window has to be typed into before the first one saves. An untouched sheet
    // follows a save made elsewhere, and there would then be no older copy left and nothing to
    // merge.
    typeInto(grid(b), 2, 2, QStringLiteral("Молоко"));
    typeInto(grid(a), 3, 1, QStringLiteral("444"));
    clickTab(monthTabs(*a), 2);
    ASSERT_EQ(stored(kind(), 1, 1, 1), QStringList{QStringLiteral(";Хлеб;444")});

    typeInto(grid(b), 3, 2, QStringLiteral("80"));
    // This attempt only brings the sheets together. The user stays on January and sees 444 from
    // the other window above the own row, and the database still holds what the first window
    // stored. Saving at once would store a combination the user has not seen.
    clickTab(monthTabs(*b), 2);
    ASSERT_EQ(messages.shown().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.shown()[0].text.startsWith(
        QStringLiteral("Пока лист был открыт здесь, его сохранили в другом окне или другой программой")))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(monthTabs(*b)->tabIndex(), 1);
    EXPECT_EQ(grid(b)->cell(3, 1), QStringLiteral("444"));
    EXPECT_EQ(grid(b)->cell(2, 2), QStringLiteral("Молоко"));
    EXPECT_EQ(grid(b)->cell(3, 2), QStringLiteral("80"));
    EXPECT_TRUE(changed(b));
    EXPECT_EQ(stored(kind(), 1, 1, 1), QStringList{QStringLiteral(";Хлеб;444")});

    // After the merge the second window's copy is up to date, so the same click now saves and
    // moves on, with no further message. The stored sheet has the other window's row and its own.
    clickTab(monthTabs(*b), 2);
    EXPECT_EQ(monthTabs(*b)->tabIndex(), 2);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(stored(kind(), 1, 1, 1), (QStringList{QStringLiteral(";Хлеб;444"), QStringLiteral(";Молоко;80")}));
    // The first window's next save starts from what it stored itself.
    clickTab(monthTabs(*a), 1);
    typeInto(grid(a), 3, 1, QStringLiteral("446"));
    clickTab(monthTabs(*a), 2);
    EXPECT_EQ(stored(kind(), 1, 1, 1), (QStringList{QStringLiteral(";Хлеб;446"), QStringLiteral(";Молоко;80")}));
    EXPECT_EQ(messages.shown().size(), 1);
}

// The same row changed in both windows: the second is shown both versions
// and keeps its own on "Да", the stored one on "Нет"; nothing is written
// until the next move.
TEST_P(TwoWindowsOneGrid, TheSameRowChangedInBothAsksWhichToKeep)
{
    for (const auto& [answer, kept] :
         {std::pair{QMessageBox::Yes, QStringLiteral("555")}, std::pair{QMessageBox::No, QStringLiteral("444")}}) {
        // Both answers run in one test on one database, so the entries and the recorded messages
        // of the first round are removed. The helper then inserts the starting entry again and
        // opens two new windows.
        file.execute(QStringLiteral("delete from OPERATION"));
        messages.clear();
        auto [a, b] = twoWindowsOnOneSheet(GetParam());
        typeInto(grid(b), 3, 1, QStringLiteral("555"));
        typeInto(grid(a), 3, 1, QStringLiteral("444"));
        clickTab(monthTabs(*a), 2);
        // The answer is set before the click, because the question is asked inside the save that
        // the click starts. The answer goes back to Ok further down, before the save that is
        // expected to raise no more questions.
        messages.setAnswer(answer);
        clickTab(monthTabs(*b), 2);
        // Two boxes come up: first the question with both versions of the row, then the notice
        // that the sheet was saved elsewhere. The default is "Да", which keeps what was typed in
        // this window.
        ASSERT_EQ(messages.shown().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
        const QString question = messages.shown()[0].text;
        EXPECT_TRUE(question.contains(QStringLiteral("Здесь:\n    Хлеб 555"))) << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("Сохранено там:\n    Хлеб 444"))) << question.toStdString();
        EXPECT_EQ(messages.shown()[0].defaultButton, QMessageBox::Yes);
        EXPECT_EQ(monthTabs(*b)->tabIndex(), 1);
        EXPECT_EQ(grid(b)->cell(3, 1), kept);
        EXPECT_EQ(stored(kind(), 1, 1, 1), QStringList{QStringLiteral(";Хлеб;444")});
        messages.setAnswer(QMessageBox::Ok);
        clickTab(monthTabs(*b), 2);
        EXPECT_EQ(monthTabs(*b)->tabIndex(), 2);
        // On "Нет" the second window took over 444 and the stored sheet stays as it was; on "Да"
        // its 555 is stored. Until this second move the database held 444 in both rounds.
        EXPECT_EQ(stored(kind(), 1, 1, 1), QStringList{QStringLiteral(";Хлеб;") + kept});
    }
}

// A row's day changed alone is a change like any other: the other window's
// save notices it, never puts the old day back, and asks where both
// changed the row.
TEST_P(TwoWindowsOneGrid, AChangeOfOnlyADayIsMergedLikeAnyOtherAndNeverUndoneSilently)
{
    struct Typed {
        int col;
        int row;
        const char* text;
    };
    // In the first case the two windows touch different rows, so nothing has to be asked and both
    // changes are stored. In the other two they touch different cells of one row, which counts as
    // the same row changed twice; the answer "Нет" keeps what the first window saved.
    const struct {
        const char* title;
        std::vector<Typed> inA; // saved first
        std::vector<Typed> inB; // typed before A saved, saved after
        const char* here;       // the question's versions; "" no question
        const char* there;      // "Нет" keeps this one
        QStringList stored;
    } cases[] = {
        {"a day there, a row added here",
         {{1, 1, "5"}},
         {{2, 2, "Молоко"}, {3, 2, "80"}},
         "",
         "",
         {QStringLiteral("05.01.2024;Хлеб;300"), QStringLiteral(";Молоко;80")}},
        {"a day there, the amount of that row here",
         {{1, 1, "5"}},
         {{3, 1, "301"}},
         "Здесь:\n    Хлеб 301",
         "Сохранено там:\n    05.01.2024 Хлеб 300",
         {QStringLiteral("05.01.2024;Хлеб;300")}},
        {"the amount there, only a day here",
         {{3, 1, "444"}},
         {{1, 1, "5"}},
         "Здесь:\n    05.01.2024 Хлеб 300",
         "Сохранено там:\n    Хлеб 444",
         {QStringLiteral(";Хлеб;444")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        file.execute(QStringLiteral("delete from OPERATION"));
        messages.clear();
        auto [a, b] = twoWindowsOnOneSheet(GetParam());
        // B types first: its sheet keeps its typing when A saves.
        for (const Typed& t : c.inB)
            typeInto(grid(b), t.col, t.row, QString::fromUtf8(t.text));
        for (const Typed& t : c.inA)
            typeInto(grid(a), t.col, t.row, QString::fromUtf8(t.text));
        clickTab(monthTabs(*a), 2);
        // Kept to be compared after the second window's first attempt, which must write nothing.
        // The typed "5" is already stored as 05.01.2024 here, since the sheet is January 2024.
        const QStringList savedByA = stored(kind(), 1, 1, 1);
        ASSERT_EQ(messages.shown().size(), 0);

        messages.setAnswer(QMessageBox::No);
        clickTab(monthTabs(*b), 2);
        const QString told = messages.texts().join(QLatin1Char('\n'));
        EXPECT_TRUE(told.contains(QStringLiteral("Пока лист был открыт здесь, его сохранили в другом окне")))
            << told.toStdString();
        // An empty text means that no question is due, only the notice. The day saved by the first
        // window must then appear in the second window's grid, in the row that was not touched
        // there.
        if (*c.here) {
            EXPECT_EQ(messages.shown().size(), 2) << told.toStdString();
            // The count above is an EXPECT, so the test goes on even when no box was shown. The
            // check for emptiness keeps the access to the first message valid in that case.
            const QString question = messages.shown().isEmpty() ? QString() : messages.shown()[0].text;
            EXPECT_TRUE(question.contains(QString::fromUtf8(c.here))) << told.toStdString();
            EXPECT_TRUE(question.contains(QString::fromUtf8(c.there))) << told.toStdString();
        } else {
            EXPECT_EQ(messages.shown().size(), 1) << told.toStdString();
            EXPECT_EQ(grid(b)->cell(1, 1), QStringLiteral("05.01.2024"));
        }
        EXPECT_EQ(monthTabs(*b)->tabIndex(), 1);
        EXPECT_EQ(stored(kind(), 1, 1, 1), savedByA);

        messages.setAnswer(QMessageBox::Ok);
        clickTab(monthTabs(*b), 2);
        EXPECT_EQ(monthTabs(*b)->tabIndex(), 2);
        EXPECT_EQ(stored(kind(), 1, 1, 1), c.stored);
    }
}

// An import into a sheet a window shows: untouched, the window shows the
// imported entries; with typing of its own, its save writes nothing, shows
// the imported entries under the typing, and the next move saves both.
TEST_F(WindowTest, AnImportIntoATypedSheetIsShownUnderTheTypingAndSavedWithIt)
{
    auto [a, b] = twoWindowsOnOneSheet();
    // This window now has typing of its own in the expenses and none in the income. The import
    // adds an entry to each, so the two ways of treating a sheet can be seen side by side in one
    // window.
    typeInto(expenseGrid(*b), 3, 1, QStringLiteral("301"));
    ASSERT_TRUE(ledger.addEntries(
        {{2024, 1, QStringLiteral("Семья"), ledger::Kind::Expense, {std::nullopt, QStringLiteral("Импорт"), 5}},
         {2024, 1, QStringLiteral("Семья"), ledger::Kind::Income, {std::nullopt, QStringLiteral("Возврат"), 7}}}));
    EXPECT_EQ(expenseGrid(*a)->cell(2, 2), QStringLiteral("Импорт"));

    // The save is held back with the notice alone. The imported expense does not touch the typed
    // row, so there is no question: row 1 keeps 301, row 2 shows the import, and the total is 301
    // + 5 = 306.
    clickTab(monthTabs(*b), 2);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Пока лист был открыт здесь")))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(monthTabs(*b)->tabIndex(), 1); // the user sees it first
    EXPECT_EQ(stored(1, 1, 1, 1), (QStringList{QStringLiteral(";Хлеб;300"), QStringLiteral(";Импорт;5")}));
    tally::sheet::SheetFrame& f = *sheetFrame(*b);
    EXPECT_EQ(expenseGrid(f)->cell(2, 1), QStringLiteral("Хлеб"));
    EXPECT_EQ(expenseGrid(f)->cell(3, 1), QStringLiteral("301"));
    EXPECT_EQ(expenseGrid(f)->cell(2, 2), QStringLiteral("Импорт"));
    EXPECT_EQ(expenseGrid(f)->cell(3, 2), QStringLiteral("5"));
    EXPECT_EQ(incomeGrid(f)->cell(2, 1), QStringLiteral("Возврат")); // untyped: shown as stored
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("306,00"));

    clickTab(monthTabs(*b), 2);
    EXPECT_EQ(messages.shown().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(monthTabs(*b)->tabIndex(), 2);
    EXPECT_EQ(stored(1, 1, 1, 1), (QStringList{QStringLiteral(";Хлеб;301"), QStringLiteral(";Импорт;5")}));
    EXPECT_EQ(stored(2, 1, 1, 1), QStringList{QStringLiteral(";Возврат;7")});
}

// The two parameters run each test of this class once on the expenses and once on the income. The
// lambda turns the kind into a word, as googletest needs names made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Grids, TwoWindowsOneGrid, ::testing::Values(ledger::Kind::Expense, ledger::Kind::Income),
                         [](const auto& info) {
                             return std::string(info.param == ledger::Kind::Income ? "Income" : "Expenses");
                         });

// A window showing the sheet untouched follows what another saved, so the
// typing that follows in it starts from that and saves.
TEST_F(WindowTest, AnUntouchedSheetFollowsASaveInAnotherWindow)
{
    auto [a, b] = twoWindowsOnOneSheet();
    typeInto(expenseGrid(*a), 3, 1, QStringLiteral("444"));
    clickTab(monthTabs(*a), 2);
    // The second window was not clicked or typed into since it opened, so its grid and total can
    // only have changed because the first window saved.
    EXPECT_EQ(expenseGrid(*b)->cell(3, 1), QStringLiteral("444"));
    EXPECT_EQ(expenseTotal(*b)->text(), QStringLiteral("444,00"));

    typeInto(expenseGrid(*b), 2, 2, QStringLiteral("Молоко"));
    typeInto(expenseGrid(*b), 3, 2, QStringLiteral("80"));
    clickTab(monthTabs(*b), 2);
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(stored(1, 1, 1, 1), (QStringList{QStringLiteral(";Хлеб;444"), QStringLiteral(";Молоко;80")}));
}

TEST_F(WindowTest, ClosingTheWindowSavesASheetButNotASummary)
{
    auto form = open();
    clickTab(monthTabs(*form), 6);
    clickTab(projectTabs(*form), 2);
    typeInto(incomeGrid(*form), 3, 1, QStringLiteral("77"));
    // The edit is still open when the window is closed, and close() returning true means the
    // closing was accepted. The amount must have been stored by then, in June of project 2.
    EXPECT_TRUE(form->close());
    EXPECT_EQ(stored(2, 6, 2, 1), QStringList{QStringLiteral(";;77")});

    auto summary = open();
    // A summary takes no typing, so a changed cell is put there by force and marked as typed. Even
    // then closing must store nothing: a line of a summary is a sum, and written back it would
    // become an entry. The one row counted below is the 77 from the first part.
    expenseGrid(*summary)->setCell(3, 1, QStringLiteral("5"));
    markTyped(expenseGrid(*summary));
    EXPECT_TRUE(summary->close());
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), QStringLiteral("1"));
}

TEST_F(WindowTest, ClosingTheMainWindowSavesEveryOpenSheet)
{
    tally::app::MainWindow main{connection};
    // The main window has a ledger of its own, so the months the fixture's ledger shows are copied
    // to it. Otherwise its windows could have other month tabs than the test clicks.
    main.ledger().setShownMonths(ledger.shownMonths()); // the months the fixture shows
    startUpTimer(main)->stop();
    // The action is triggered twice and opens a new accounting window each time, rather than
    // returning to the one already open.
    triggerAction(main, QStringLiteral("N7"));
    triggerAction(main, QStringLiteral("N7"));
    const auto windows = main.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    int amount = 10;
    for (QMdiSubWindow* w : windows) {
        auto* form = static_cast<tally::accounting::AccountingWindow*>(w->widget());
        clickTab(monthTabs(*form), 1);
        // The amount also picks the project: 10 / 10 is tab 1 and 20 / 10 is tab 2. The two
        // windows therefore edit different sheets, and neither save has to be merged with the
        // other.
        clickTab(projectTabs(*form), amount / 10);
        typeInto(expenseGrid(*form), 3, 1, QString::number(amount));
        amount += 10;
    }
    main.close();
    // Closing the main window also closes the database connection, so both sheets have to be saved
    // before that happens. The entries are read back only afterwards.
    EXPECT_FALSE(connection.database().isOpen());
    EXPECT_EQ(stored(1, 1, 1, 1), QStringList{QStringLiteral(";;10")});
    EXPECT_EQ(stored(1, 1, 2, 1), QStringList{QStringLiteral(";;20")});
}

// Stored amounts shown and written back under the users' locale: what
// Russian users see, and nothing stored changes but what they typed.
TEST_F(WindowTest, AmountsShowInTheUsersFormAndTypingOneLeavesTheOthersExact)
{
    ASSERT_EQ(text::FormatSettings::current().decimalSeparator, QLatin1Char(','));
    // Each text is a row in brackets; mid(1) and chopped(1) take the brackets off, so that "(1,
    // 'Хлеб', 100)" becomes a select list. The values are 100, 250,5, 0,1 and ten thousand
    // million: a whole number, two fractions of which 0,1 has no exact binary form, and a large
    // one.
    for (const char* values : {"(1, 'Хлеб', 100)", "(1, 'Молоко', 250.5)", "(1, 'Спички', 0.1)",
                               "(1, 'Дом', 10000000000)", "(2, 'Зарплата', 3500)"})
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "select k, c, s, 1, 3, 3 from (select %1 from RDB$DATABASE) as t(k, c, s)")
                         .arg(QString::fromUtf8(values).mid(1).chopped(1)));
    auto form = open();
    chooseYear(*form, 2);
    clickTab(monthTabs(*form), 3);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    QStringList shown;
    for (int r = 1; r <= 4; ++r)
        shown << expenseGrid(f)->cell(3, r);
    // The sheet shows the shortest form with the user's comma, without added zeros and without an
    // exponent for the large amount. The total is 10000000000 + 250,5 + 100 + 0,1 =
    // 10000000350,60.
    EXPECT_EQ(shown, (QStringList{"100", "250,5", "0,1", "10000000000"}));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("10000000350,60"));
    EXPECT_EQ(incomeTotal(f)->text(), QStringLiteral("3500,00"));

    // One new amount in the free row 5 makes the whole sheet be saved. The point is what happens
    // to the four rows that were not touched: they must not pick up a rounding on their way
    // through the grid and back.
    typeInto(expenseGrid(f), 3, 5, QStringLiteral("12,5"));
    clickTab(monthTabs(*form), 4);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // The expected side lets the database itself turn the same numbers into text, so both sides
    // are formatted by the same rules and a difference can only come from the stored values. The
    // count below compares the numbers directly, where 0.1 has to be equal to 0.1 and not nearly
    // so.
    EXPECT_EQ(file.rows(QStringLiteral("select CAPTION, cast(SUMMA as varchar(30)) from OPERATION where KIND = 1 "
                                       "order by ID")),
              file.rows(QStringLiteral("select CAPTION, cast(SUMMA as varchar(30)) from (select 1 from RDB$DATABASE) "
                                       "as t(x) cross join (select 'Хлеб' as CAPTION, cast(100 as double precision) "
                                       "as SUMMA from RDB$DATABASE union all select 'Молоко', 250.5 from RDB$DATABASE "
                                       "union all select 'Спички', 0.1 from RDB$DATABASE union all select 'Дом', "
                                       "10000000000 from RDB$DATABASE union all select '', 12.5 from RDB$DATABASE)")));
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION where KIND = 1 and SUMMA in "
                                         "(100, 250.5, 0.1, 10000000000, 12.5)")),
              QStringLiteral("5"));

    clickTab(monthTabs(*form), 3);
    EXPECT_EQ(expenseGrid(f)->cell(3, 5), QStringLiteral("12,5"));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("10000000363,10"));
}

// The largest amount the program takes shows in the totals digit for
// digit; a sum beyond the limit is named, and the balance still counts it.
TEST_F(WindowTest, TotalsShowTheLargestAmountInFullAndNameASumBeyondTheLimit)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(monthTabs(*form), 3);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    // Typed with spaces between groups of three, as it would be copied from a document. It is one
    // less than a thousand million million, and all fifteen digits have to come out in the total.
    typeInto(expenseGrid(f), 3, 1, QStringLiteral("999 999 999 999 999"));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("999999999999999,00"));
    EXPECT_EQ(balanceTotal(f)->text(), QStringLiteral("-999999999999999,00"));

    typeInto(incomeGrid(f), 3, 1, QStringLiteral("999 999 999 999 999"));
    typeInto(incomeGrid(f), 3, 2, QStringLiteral("999 999 999 999 999"));
    // Two such amounts add up to 1999999999999998, past the limit, so the field names the limit
    // instead of the figure. The balance uses the real sum: less the one expense it is
    // 999999999999999 again, and with the second expense it is 0,00.
    EXPECT_EQ(incomeTotal(f)->text(), QStringLiteral("1 000 000 000 000 000 и больше"));
    EXPECT_EQ(balanceTotal(f)->text(), QStringLiteral("999999999999999,00"));
    typeInto(expenseGrid(f), 3, 2, QStringLiteral("999 999 999 999 999"));
    EXPECT_EQ(balanceTotal(f)->text(), QStringLiteral("0,00"));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// A summary adds its lines' sums: a month beyond the limit, named in its
// line, still counts in the total, which is never smaller than a month.
TEST_F(WindowTest, ASummaryTotalCountsALineBeyondTheLimit)
{
    // The columns are listed with the month before the sum, so each text is "month, amount".
    // November gets the largest amount taken; December gets the same plus 55, which goes past the
    // limit even though neither entry does alone.
    for (const char* values : {"11, 999999999999999", "12, 55", "12, 999999999999999"})
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, ID_PRO, ID_Y, ID_MON, SUMMA) "
                                    "values (1, 'x', 1, 3, %1)")
                         .arg(QString::fromLatin1(values)));
    auto form = open();
    chooseYear(*form, 2); // 2026, every month
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    EXPECT_EQ(expenseGrid(f)->cell(3, 11), QStringLiteral("999999999999999,00"));
    EXPECT_EQ(expenseGrid(f)->cell(3, 12), QStringLiteral("1 000 000 000 000 000 и больше"));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("1 000 000 000 000 000 и больше"));
    // A balance below the limit on the negative side has its own wording, "и меньше". With no
    // income it is the expense total with its sign changed.
    EXPECT_EQ(balanceTotal(f)->text(), QStringLiteral("-1 000 000 000 000 000 и меньше"));
    // Seen whole, in the cells and the fields alike.
    StringGrid* g = expenseGrid(f);
    // columnWidth() counts the view's columns, in which the line numbers are a header and not a
    // column. The amount, column 3 for cell(), is therefore 2 here. The long wording has to fit in
    // December's line and the fifteen digits in November's.
    for (int row : {11, 12})
        EXPECT_GT(g->columnWidth(2), g->fontMetrics().horizontalAdvance(g->cell(3, row))) << row;
    for (QLineEdit* figure : {expenseTotal(f), balanceTotal(f)})
        EXPECT_GT(figure->width(), figure->fontMetrics().horizontalAdvance(figure->text()))
            << figure->objectName().toStdString();
}

// What a user types as an amount and what the save makes of it.
struct AmountCase {
    const char* typed;
    // Three outcomes share this field: nothing means the save is refused, an empty text means the
    // row goes without being stored, and other text is the amount as stored() shows it.
    std::optional<const char*> stored; // nothing: the save is refused
    const char* refusal = nullptr;     // the message then, when not "no number"
};

class AmountTyped : public WindowTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountTyped, IsStoredOrRefusesTheSaveNamingGridRowAndText)
{
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'stored', 250.5, 1, 1, 1)"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'second', 100, 1, 1, 1)"));
    auto form = open();
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    const QString typed = QString::fromUtf8(GetParam().typed);
    // The amount is typed first and the name after it; then the amount is opened again with its 1
    // still in it, and Backspace takes that away. For the empty case this leaves a named row whose
    // amount has been removed, not one that never had any.
    typeInto(expenseGrid(f), 3, 3, QStringLiteral("1"));
    typeInto(expenseGrid(f), 2, 3, QStringLiteral("new"));
    typeInto(expenseGrid(f), 3, 3, QString());
    QTest::keyClick(expenseGrid(f)->cellEditor(), Qt::Key_Backspace);
    typeText(expenseGrid(f)->cellEditor(), typed);

    // The answer matters only in the empty case, in which the row without an amount may be
    // dropped. For the refused amounts the message is a statement, and the sheet stays open
    // whatever the answer is.
    messages.setAnswer(QMessageBox::Yes);
    clickTab(monthTabs(*form), 2);
    if (GetParam().stored) {
        // A row left without its amount goes only after the user agreed.
        EXPECT_EQ(messages.texts(),
                  typed.isEmpty() ? QStringList{QStringLiteral("Строки без суммы будут удалены: "
                                                               "Расход, строка 3 «new».\nСохранить лист без них?")}
                                  : QStringList())
            << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(monthTabs(*form)->tabIndex(), 2);
        QStringList expected{QStringLiteral(";stored;250,5"), QStringLiteral(";second;100")};
        // The first * takes the text out of the optional and the second its first character, which
        // is 0 for an empty text. So no third line is expected when the row was dropped.
        if (**GetParam().stored)
            expected << QStringLiteral(";new;") + QString::fromUtf8(*GetParam().stored);
        EXPECT_EQ(stored(1, 1, 1, 1), expected);
    } else {
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].text, GetParam().refusal
                                                ? QString::fromUtf8(GetParam().refusal)
                                                : QStringLiteral("Расход, строка 3: \"%1\" — не число.").arg(typed));
        EXPECT_EQ(monthTabs(*form)->tabIndex(), 1);
        // After a refusal the typed text stays as it was, misprint included, so that it can be
        // corrected, and the two stored rows are untouched although they belong to the same sheet.
        EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
        EXPECT_EQ(expenseGrid(f)->cell(3, 3), typed);
        EXPECT_EQ(stored(1, 1, 1, 1), (QStringList{QStringLiteral(";stored;250,5"), QStringLiteral(";second;100")}));
    }
}

// Spaces are taken as separators between groups of three, a no-break space included, so "1 500" is
// 1500 while "1 50" is refused. A point works like a comma. "1e400" is beyond what a double can
// hold and counts as no number; "1E15" is a number but equals the limit, which an amount must stay
// below, and 999 999 999 999 999 is the last that passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountTyped,
    ::testing::Values(AmountCase{"1 500", "1500"}, AmountCase{"1\u00a0500,25", "1500,25"}, AmountCase{"12,5", "12,5"},
                      AmountCase{"12.5", "12,5"}, AmountCase{"", ""}, AmountCase{"100р", std::nullopt},
                      AmountCase{"abc", std::nullopt}, AmountCase{"1e400", std::nullopt},
                      AmountCase{"1 50", std::nullopt}, AmountCase{"999 999 999 999 999", "999999999999999"},
                      AmountCase{"1E15", std::nullopt,
                                 "Расход, строка 3: сумма «1E15» слишком велика: по модулю она "
                                 "должна быть меньше 1 000 000 000 000 000."},
                      AmountCase{"-1,7976931348623157E308", std::nullopt,
                                 "Расход, строка 3: сумма «-1,7976931348623157E308» слишком "
                                 "велика: по модулю она должна быть меньше 1 000 000 000 000 000."}));

TEST_F(WindowTest, TheWheelChangesTheDateOnlyInTheOpenPicker)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(monthTabs(*form), 4);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    StringGrid* g = expenseGrid(f);
    // A new sheet has too few rows to count on a scroll bar with room to move. With 60 the wheel
    // has something to scroll.
    g->setRowCount(60);
    settle();
    // The event is made by hand and delivered at once, at the middle of the target. A delta of 120
    // is one notch away from the user, and -120 one notch towards them, which scrolls down.
    const auto wheel = [&](QWidget* target, int delta) {
        const QPoint at = target->rect().center();
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Over a selected day cell the wheel scrolls the sheet, changing nothing.
    clickCell(g, 1, 2);
    const int scrolledBefore = g->verticalScrollBar()->value();
    wheel(g->viewport(), -120);
    EXPECT_GT(g->verticalScrollBar()->value(), scrolledBefore);
    EXPECT_TRUE(g->cell(1, 2).isEmpty());
    EXPECT_FALSE(f.hasUnsavedChanges(ledger::Kind::Expense));

    // In the open picker the wheel is the user's choice of the date.
    g->verticalScrollBar()->setValue(0);
    doubleClickCell(g, 1, 2);
    ASSERT_TRUE(expenseDateEdit(f)->hasFocus());
    wheel(expenseDateEdit(f), 120);
    EXPECT_EQ(g->cell(1, 2), QStringLiteral("02.04.2026"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
}

TEST_F(WindowTest, AfterTheCalendarTabWalksTheRowAsInASpreadsheet)
{
    auto form = open();
    activate(form.get());
    tally::sheet::SheetFrame& f = aprilSheetWithItsPickerOpen(*form);
    StringGrid* g = expenseGrid(f);
    ASSERT_EQ(expenseDateEdit(f)->date(), QDate(2026, 4, 1));

    // Open the calendar as a user does and take a day in it.
    QTest::mouseClick(expenseDateEdit(f), Qt::LeftButton, {},
                      QPoint(expenseDateEdit(f)->width() - 4, expenseDateEdit(f)->height() / 2));
    QCalendarWidget* calendar = expenseDateEdit(f)->calendarWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }, 3000));
    // The days are an item view inside the calendar widget, and the keys have to go to it. Right
    // moves from 1 to 2 April, and Return takes that day and closes the calendar, which is awaited
    // before the cell is read.
    QWidget* days = calendar->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar->isVisible(); }, 3000));
    EXPECT_EQ(g->cell(1, 2), QStringLiteral("02.04.2026"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
    ASSERT_TRUE(QTest::qWaitFor([&] { return expenseDateEdit(f)->hasFocus(); }, 3000));
    activate(form.get()); // the offscreen platform leaves no window active after a popup

    // Tab: the name of the same row, then its amount, then the next row's day.
    keyToFocus(Qt::Key_Tab);
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), g);
    EXPECT_EQ(std::pair(g->selectedCol(), g->selectedRow()), std::pair(2, 2));
    typeToFocus(QStringLiteral("Хлеб"));
    ASSERT_NE(g->cellEditor(), nullptr);
    keyToFocus(Qt::Key_Tab);
    // The selection is awaited before the next keys are sent. Sent too early, the 9 could still go
    // to the name's editor and end up as part of the name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->selectedCol() == 3; }, 3000));
    typeToFocus(QStringLiteral("9"));
    keyToFocus(Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->selectedRow() == 3; }, 3000));
    EXPECT_EQ(g->selectedCol(), 1);
    // Shift+Tab from an open picker goes back to the row above's amount.
    keyToFocus(Qt::Key_Escape);
    keyToFocus(Qt::Key_F4);
    ASSERT_TRUE(expenseDateEdit(f)->hasFocus());
    keyToFocus(Qt::Key_Backtab);
    EXPECT_EQ(std::pair(g->selectedCol(), g->selectedRow()), std::pair(3, 2));
    EXPECT_EQ(QApplication::focusWidget(), g);
    // Never a read-only figure on the way.
    for (QLineEdit* figure : {expenseTotal(*form), incomeTotal(*form), balanceTotal(*form)})
        EXPECT_FALSE(figure->focusPolicy() & Qt::TabFocus) << figure->objectName().toStdString();
    clickTab(monthTabs(*form), 5);
    EXPECT_EQ(stored(1, 4, 1, 3), QStringList{QStringLiteral("02.04.2026;Хлеб;9")});
}

TEST_F(WindowTest, TypingIntoADayCellShowsWhatIsTypedAndThePickerShowsWholeDates)
{
    auto form = open();
    chooseYear(*form, 2); // 2026
    clickTab(monthTabs(*form), 12);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    StringGrid* g = expenseGrid(f);
    doubleClickCell(g, 1, 1);
    ASSERT_TRUE(expenseDateEdit(f)->isVisible());
    // The whole year, not "01.12.202": the text, the line's margins (two
    // pixels a side) and the cursor fit.
    const auto* dateText = expenseDateEdit(f)->findChild<QLineEdit*>();
    ASSERT_NE(dateText, nullptr);
    EXPECT_EQ(dateText->text(), QStringLiteral("01.12.2026"));
    // Two pixels of margin on either side and one for the cursor make the 5. With less room the
    // field would scroll its text and cut off a digit of the year.
    EXPECT_GE(dateText->width(), dateText->fontMetrics().horizontalAdvance(dateText->text()) + 5);
    QTest::keyClick(expenseDateEdit(f), Qt::Key_Escape);

    // A key on the selected cell opens the editor with it, as a user types.
    QTest::keyClick(g, '5');
    auto* editor = qobject_cast<QLineEdit*>(g->cellEditor());
    ASSERT_NE(editor, nullptr);
    typeText(editor, QStringLiteral(".12"));
    EXPECT_EQ(editor->text(), QStringLiteral("5.12"));
    ASSERT_TRUE(editor->isVisible());
    // The editor draws its own text: what it shows changes with the text.
    const QImage typed = editor->grab().toImage();
    editor->setText(QString());
    EXPECT_NE(editor->grab().toImage(), typed);
    editor->setText(QStringLiteral("5.12"));
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());

    // Enter ends the edit: no picker comes to the next day cell, and opened
    // on the typed one it shows the typed day.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->cellEditor() == nullptr; }, 3000));
    // The cell keeps the text as typed, without a year. Only when it is opened in the picker is it
    // read as a date, taking the year from the sheet: 5 December 2026.
    EXPECT_EQ(g->cell(1, 1), QStringLiteral("5.12"));
    EXPECT_EQ(std::pair(g->selectedCol(), g->selectedRow()), std::pair(1, 2));
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());
    doubleClickCell(g, 1, 1);
    EXPECT_EQ(expenseDateEdit(f)->date(), QDate(2026, 12, 5));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(WindowTest, ThePickerFollowsScrollingAndPaintingLeavesItAlone)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(monthTabs(*form), 4);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    StringGrid* g = expenseGrid(f);
    g->setRowCount(60);
    settle();
    // Compares the whole rectangle, position and size, in the coordinates of the group that holds
    // both the grid and the picker. The cell's place is asked for anew at each call, so the check
    // follows the sheet as it scrolls.
    const auto onTheCell = [&](int row) {
        return expenseDateEdit(f)->geometry()
               == QRect(g->mapTo(expenseGroup(f), g->cellRect(1, row).topLeft()), g->cellRect(1, row).size());
    };
    doubleClickCell(g, 1, 3);
    ASSERT_TRUE(expenseDateEdit(f)->isVisible());
    EXPECT_TRUE(onTheCell(3));

    // Painting places nothing.
    g->viewport()->repaint();
    EXPECT_TRUE(onTheCell(3));

    // Scrolled a row it stays on its cell; scrolled out of view its edit ends.
    g->verticalScrollBar()->setValue(1);
    ASSERT_TRUE(expenseDateEdit(f)->isVisible());
    EXPECT_TRUE(onTheCell(3));
    g->verticalScrollBar()->setValue(10);
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());
    // Scrolling back must not bring the picker up again. Its edit was ended and not merely hidden,
    // so it takes a new double click or F4.
    g->verticalScrollBar()->setValue(0);
    g->viewport()->repaint();
    EXPECT_FALSE(expenseDateEdit(f)->isVisible());
}

// ---- the window's size ------------------------------------------------------------

// Whether the user can scroll a part of a widget (all of it by default)
// wholly into the view of the window's content, as the scroll bars do.
bool reachable(tally::accounting::AccountingWindow& form, QWidget* widget, QRect part = {})
{
    auto* scroll = form.findChild<QScrollArea*>(QStringLiteral("ContentScroll"));
    // Without the scroll area, or for a hidden widget, there is nothing a user could bring into
    // view. The answer is then false, which the callers report together with the widget's name.
    if (!scroll || !widget->isVisible())
        return false;
    if (part.isNull())
        part = widget->rect();
    // The part is expressed in the coordinates of the scrolled content, which do not change as the
    // bars move, and these are the units of the bars' values too.
    const QRect wanted(widget->mapTo(scroll->widget(), part.topLeft()), part.size());
    const QWidget* view = scroll->viewport();
    // Moves a bar only as far as needed. With 400 pixels shown from 0, a part from 500 to 530 sets
    // the bar to 130, which puts it at the lower edge; a part already in view moves nothing. A bar
    // stops at its maximum, so content it can not reach stays outside.
    const auto bring = [](QScrollBar* bar, int start, int length, int shown) {
        if (start < bar->value())
            bar->setValue(start);
        else if (start + length > bar->value() + shown)
            bar->setValue(start + length - shown);
    };
    bring(scroll->horizontalScrollBar(), wanted.left(), wanted.width(), view->width());
    bring(scroll->verticalScrollBar(), wanted.top(), wanted.height(), view->height());
    // The place is measured again after scrolling, now relative to the view. Whether the bars
    // really went far enough is thus seen from the result and not assumed from the values asked
    // for. A part larger than the view can not pass.
    return view->rect().contains(QRect(widget->mapTo(view, part.topLeft()), part.size()));
}

// What a user must always reach, however small the window: each control,
// and each tab of the project strip.
void expectAllReachable(tally::accounting::AccountingWindow& form, const char* title)
{
    tally::sheet::SheetFrame& f = *sheetFrame(form);
    // The list mixes several widget types, and a braced list in a loop needs one type for its
    // elements, hence the casts to QWidget*. The bars stay where the last check left them, so each
    // widget is looked for from a different position.
    for (QWidget* w : {static_cast<QWidget*>(yearBox(form)), static_cast<QWidget*>(swapButton(form)),
                       static_cast<QWidget*>(addProjectButton(form)), static_cast<QWidget*>(renameProjectButton(form)),
                       static_cast<QWidget*>(deleteProjectButton(form)), static_cast<QWidget*>(expenseTotal(f)),
                       static_cast<QWidget*>(incomeTotal(f)), static_cast<QWidget*>(balanceTotal(f))})
        EXPECT_TRUE(reachable(form, w)) << title << ": " << w->objectName().toStdString();
    // A strip may be wider than the view, so it is checked tab by tab: the strip need not fit as a
    // whole, but each of its tabs has to.
    for (TabStrip* strip : {monthTabs(form), projectTabs(form)})
        for (int i = 0; i < strip->count(); ++i)
            EXPECT_TRUE(reachable(form, strip, strip->tabRect(i))) << title << ": " << strip->tabText(i).toStdString();
}

struct SizeCase {
    const char* title;
    QSize size;
    bool scrolls;
};

class WindowSize : public WindowTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WindowSize, GridsTakeTheRoomAndEverythingStaysWithinReach)
{
    const SizeCase& c = GetParam();
    auto form = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->size(), QSize(tally::accounting::AccountingWindow::kClientWidth,
                                  tally::accounting::AccountingWindow::kClientHeight)); // the design's size opens
    settle();
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    // Measured at the size the window opens with and after the layout has settled, since the
    // expectations for a larger window are these sizes plus the room gained.
    const QSize designGrid = expenseGrid(f)->size();
    const int designName = expenseGrid(f)->columnWidth(1);

    form->resize(c.size);
    settle();
    auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("ContentScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.scrolls) << c.title;
    EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), c.scrolls) << c.title;
    if (!c.scrolls) {
        // The grids share the room: as wide as each other, the name taking the width.
        const QSize grown = c.size
                            - QSize(tally::accounting::AccountingWindow::kClientWidth,
                                    tally::accounting::AccountingWindow::kClientHeight);
        EXPECT_EQ(expenseGrid(f)->size(), incomeGrid(f)->size()) << c.title;
        EXPECT_NEAR(expenseGrid(f)->width(), designGrid.width() + grown.width() / 2, 1) << c.title;
        EXPECT_EQ(expenseGrid(f)->height(), designGrid.height() + grown.height()) << c.title;
        // Index 1 of the view's columns is the name. It takes the grid's whole gain in width, so
        // the day and the amount keep theirs.
        EXPECT_NEAR(expenseGrid(f)->columnWidth(1), designName + grown.width() / 2, 1) << c.title;
    }
    expectAllReachable(*form, c.title);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSize,
                         ::testing::Values(SizeCase{"the design's size", QSize(826, 612), false},
                                           SizeCase{"larger", QSize(1240, 830), false},
                                           SizeCase{"smaller", QSize(700, 400), true}),
                         [](const auto& info) {
                             // The titles contain spaces and an apostrophe, which googletest does
                             // not accept in test names. The names go by position instead, so a
                             // size added or moved in the list above needs this line changed with
                             // it.
                             return std::string(info.index == 0 ? "Design" : info.index == 1 ? "Larger" : "Smaller");
                         });

TEST_F(WindowTest, EveryMonthTabShowsWithoutTheArrowsAtTheDesignsSize)
{
    auto form = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    settle();
    TabStrip* months = monthTabs(*form);
    ASSERT_EQ(months->count(), 13);
    EXPECT_EQ(months->tabText(12), QStringLiteral("Декабрь"));
    for (int i = 0; i < months->count(); ++i) {
        EXPECT_TRUE(months->rect().contains(months->tabRect(i))) << months->tabText(i).toStdString();
        // The whole caption fits in its tab, beside the padding the style
        // keeps clear on either side of it.
        const int padding = months->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, months);
        EXPECT_GE(padding, 8);
        EXPECT_GE(months->tabRect(i).width(), months->fontMetrics().horizontalAdvance(months->tabText(i)) + padding)
            << months->tabText(i).toStdString();
    }
    // The arrows for scrolling the strip are tool buttons inside it. They exist even when they are
    // not needed, so their visibility is checked and not their absence.
    for (const QToolButton* arrow : months->findChildren<QToolButton*>())
        EXPECT_FALSE(arrow->isVisible());
    // Clicking the last one shows December.
    clickTab(months, 12);
    EXPECT_EQ(months->tabIndex(), 12);
}

TEST_F(WindowTest, InASmallMainWindowTheAccountingWindowFitsItsAreaAndScrolls)
{
    tally::app::MainWindow main{connection};
    main.ledger().setShownMonths(ledger.shownMonths()); // the months the fixture shows
    startUpTimer(main)->stop();
    // Chosen too small for the accounting window at its design size, which the test confirms below
    // before relying on it. Under another style or font that check would fail first and point to
    // the cause.
    main.resize(1000, 560);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    triggerAction(main, QStringLiteral("N7"));
    settle();
    QWidget* area = main.mdiArea()->viewport();
    QMdiSubWindow* first = main.mdiArea()->subWindowList().value(0);
    ASSERT_NE(first, nullptr);
    auto* form = qobject_cast<tally::accounting::AccountingWindow*>(first->widget());
    ASSERT_NE(form, nullptr);
    EXPECT_LT(area->height(), first->sizeHint().height()); // the design's size does not fit here
    // The new window is opened no larger than the area and wholly inside it. Its content then has
    // to scroll, and expectAllReachable() makes sure that nothing became unreachable through that.
    EXPECT_TRUE(area->rect().contains(first->geometry()));
    expectAllReachable(*form, "1000x560");

    // With room the design's size opens and is the least the window takes.
    main.resize(1400, 1000);
    settle();
    triggerAction(main, QStringLiteral("N7"));
    settle();
    QMdiSubWindow* second = main.mdiArea()->subWindowList().value(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->widget()->size(), QSize(tally::accounting::AccountingWindow::kClientWidth,
                                              tally::accounting::AccountingWindow::kClientHeight));
    // With enough room the minimum size is the design's size with the frame around it. It holds
    // for the first window too, which opened smaller, so the minimum follows the room there is now
    // and not the room at the time of opening.
    EXPECT_EQ(second->minimumSize(), second->sizeHint());
    EXPECT_EQ(first->minimumSize(), first->sizeHint());

    // Made small again, the main window keeps both windows within its area.
    main.resize(1000, 560);
    settle();
    for (QMdiSubWindow* w : {first, second})
        EXPECT_TRUE(area->rect().contains(w->geometry())) << w->geometry().width() << "x" << w->geometry().height();
}

TEST_F(WindowTest, GridsArePlainWhitePaperWithCentredText)
{
    auto form = open();
    StringGrid* g = expenseGrid(*form);
    g->setFocus();
    g->selectCell(2, 1); // the selected cell of a summary
    // The picture has to show the grid as the user sees it, focused cell included, so the window
    // must be on the screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g->window()));
    const QImage image = g->grab().toImage();
    const QColor white = g->palette().color(QPalette::Base);
    // The heading's rectangle is put together in the coordinates of the whole grid: the frame, the
    // header with the line numbers and the column's own offset. View column 1 is the name, the
    // same column that cellRect(2, 1) addresses as 2.
    const QRect title(g->verticalHeader()->width() + g->frameWidth() + g->columnViewportPosition(1), g->frameWidth(),
                      g->columnWidth(1), g->horizontalHeader()->height());
    const QRect selected = g->cellRect(2, 1);
    for (const QRect& r : {title, selected}) {
        // Two opposite corners are sampled, three pixels inside, away from borders and text. A
        // shaded heading or a coloured selection would show there.
        EXPECT_EQ(image.pixelColor(r.left() + 3, r.bottom() - 3), white);
        EXPECT_EQ(image.pixelColor(r.right() - 3, r.top() + 3), white);
    }
    // The dark pixels of the title text sit around the middle of the cell.
    int left = title.right(), right = title.left();
    for (int y = title.top(); y <= title.bottom(); ++y)
        for (int x = title.left() + 2; x <= title.right() - 2; ++x)
            if (image.pixelColor(x, y).lightness() < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LT(left, right);
    // The middle of the drawn text may lie up to three pixels from the middle of the cell, since
    // the shapes of the first and last letter take different space.
    EXPECT_NEAR((left + right) / 2.0, title.center().x(), 3);
}

// ---- saving before leaving a sheet ----------------------------------------------
//
// Every way of leaving a month sheet saves it first. When the save is
// refused (here a name longer than the database's column) the
// user stays where they were, with what they typed, and nothing stored
// changes.

enum class Leave { MonthTab, ProjectTab, Year, CloseWindow, CloseMainWindow, CreateProject };

struct LeaveCase {
    const char* name;
    Leave by;
};

// Where the user is: what a test compares before and after.
struct Place {
    // -1 means there is no window to ask, which no real tab or year gives. Place{} with its
    // defaults therefore describes a state after everything is closed, and the test uses it as
    // that.
    int month = -1, project = -1, year = -1, projectTabs = -1;
    bool windowOpen = false, mainOpen = false;
    bool operator==(const Place&) const = default;
};

// googletest finds this function by its argument type and uses it to print a Place when a
// comparison fails. Without it the report would show the raw bytes of the struct.
void PrintTo(const Place& p, std::ostream* os)
{
    *os << "{month " << p.month << ", project " << p.project << ", year " << p.year << ", " << p.projectTabs
        << " project tabs, window " << (p.windowOpen ? "open" : "closed") << ", main window "
        << (p.mainOpen ? "open" : "closed") << "}";
}

// Each way of leaving runs twice, the bool telling whether the save is to be refused. Both
// outcomes share one body, so the steps that lead to them are the same.
class LeavingASheet : public WindowTest, public ::testing::WithParamInterface<std::tuple<LeaveCase, bool>> {
protected:
    LeavingASheet()
    {
        startUpTimer(main)->stop();
        main.ledger().setShownMonths(ledger.shownMonths()); // the months the fixture shows
    }

    Place place(const QPointer<tally::accounting::AccountingWindow>& form) const
    {
        Place p;
        // The main window counts as open only while its database is open as well. A refused close
        // that had already shut the connection would leave a visible window that can no longer
        // save, and comparing places would show it.
        p.mainOpen = main.isVisible() && connection.database().isOpen();
        p.windowOpen = form && form->isVisible();
        if (form) {
            p.month = monthTabs(*form)->tabIndex();
            p.project = projectTabs(*form)->tabIndex();
            p.year = yearBox(*form)->currentIndex();
            p.projectTabs = projectTabs(*form)->count();
        }
        return p;
    }

    // Built on the fixture's connection, which belongs to a base class and so exists before this
    // member and outlives it. It is also ready when the constructor's body above runs.
    tally::app::MainWindow main{connection};
};

TEST_P(LeavingASheet, SavesFirstOrKeepsTheUserWhereTheyWere)
{
    const auto& [c, refused] = GetParam();
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'stored', 3, 1, 1, 1)"));
    main.show();
    ASSERT_TRUE(action(main, QStringLiteral("N7"))->isEnabled());
    triggerAction(main, QStringLiteral("N7"));
    QMdiSubWindow* window = main.mdiArea()->subWindowList().value(0);
    ASSERT_NE(window, nullptr);
    // A QPointer, because closing the window can delete it. The pointer then turns null, which
    // place() takes as closed, where a plain pointer would be left dangling.
    const QPointer<tally::accounting::AccountingWindow> form =
        qobject_cast<tally::accounting::AccountingWindow*>(window->widget());
    ASSERT_NE(form, nullptr);
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(*form);
    // 151 characters are one more than the column takes, and this is what makes the save fail. The
    // row also has an amount, so the length is the one thing wrong with it.
    const QString name = refused ? QString(151, QLatin1Char('x')) : QStringLiteral("Хлеб");
    typeInto(expenseGrid(f), 2, 2, name);
    typeInto(expenseGrid(f), 3, 2, QStringLiteral("5"));
    // Taken after the typing and before the move. A refused save must give back exactly this; for
    // a successful one the switch changes only the fields that the move is expected to change.
    const Place before = place(form);
    Place moved = before;

    // Set before the switch, because the question is asked inside the close. In the runs that are
    // saved no question comes, and the answer is not used.
    messages.setAnswer(QMessageBox::No); // "close without saving?": no
    // Declared outside the switch so that the wait for the dialog lives on until the end of the
    // test. Only one case needs it, hence the optional.
    std::optional<test::ModalWait> nameDialog;
    switch (c.by) {
    case Leave::MonthTab:
        clickTab(monthTabs(*form), 2);
        moved.month = 2;
        break;
    case Leave::ProjectTab:
        clickTab(projectTabs(*form), 2);
        moved.project = 2;
        break;
    case Leave::Year:
        yearBox(*form)->setFocus();
        QTest::keyClick(yearBox(*form), Qt::Key_Down);
        moved.year = 1;
        break;
    case Leave::CloseWindow:
        window->close(); // the window's close button
        moved = Place{};
        moved.mainOpen = true;
        break;
    case Leave::CloseMainWindow:
        main.close();
        moved = Place{};
        break;
    case Leave::CreateProject:
        // Armed before the button is pressed, for the click returns only when the dialog is
        // closed. In the refused run the new project must not come into being either, which the
        // count of projects below checks.
        nameDialog.emplace(
            test::whenModalOpens<tally::accounting::ProjectNameDialog>([](tally::accounting::ProjectNameDialog& d) {
                child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(QStringLiteral("Ремонт"));
                child<QPushButton>(d, QStringLiteral("Button2"))->click();
            }));
        ASSERT_TRUE(addProjectButton(*form)->isEnabled());
        addProjectButton(*form)->click();
        // The strip holds "Все проекты", "Семья" and "Дача", so the new project becomes tab 3 of 4
        // and is selected at once.
        moved.project = 3;
        moved.projectTabs = 4;
        break;
    }
    // A closed window is deleted by a deferred event, which Qt handles only on returning to an
    // event loop. Sending these events here makes the QPointer null in time for the comparison.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a closed window goes

    if (refused) {
        ASSERT_FALSE(messages.shown().isEmpty());
        EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Название длиннее 150 знаков: Расход, строка 2."));
        // Closing is the one kind of leaving that offers a way out without saving, so a second box
        // follows the refusal. Its default is "Нет", and so a hasty Enter keeps the typing.
        if (c.by == Leave::CloseWindow || c.by == Leave::CloseMainWindow) {
            EXPECT_EQ(messages.texts().value(1), QStringLiteral("Изменения листа «Семья, Январь 2024» не сохранены. "
                                                                "Закрыть окно без сохранения?"));
            EXPECT_EQ(messages.shown().value(1).defaultButton, QMessageBox::No);
        }
        EXPECT_EQ(place(form), before);
        // f refers to the frame inside this window, so the window has to be known to exist before
        // the frame is used in the lines below.
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
        EXPECT_EQ(expenseGrid(f)->cell(2, 2), name);
        EXPECT_EQ(stored(1, 1, 1, 1), QStringList{QStringLiteral(";stored;3")});
        EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS")), 2);
    } else {
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(place(form), moved);
        EXPECT_EQ(stored(1, 1, 1, 1), (QStringList{QStringLiteral(";stored;3"), QStringLiteral(";Хлеб;5")}));
        EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS")), c.by == Leave::CreateProject ? 3 : 2);
    }
}

// Six ways of leaving times two outcomes give twelve tests. Their names join the two, as in
// "Year_Refused", and tell at once which way of leaving lost something.
INSTANTIATE_TEST_SUITE_P(Triggers, LeavingASheet,
                         ::testing::Combine(::testing::Values(LeaveCase{"MonthTab", Leave::MonthTab},
                                                              LeaveCase{"ProjectTab", Leave::ProjectTab},
                                                              LeaveCase{"Year", Leave::Year},
                                                              LeaveCase{"CloseWindow", Leave::CloseWindow},
                                                              LeaveCase{"CloseMainWindow", Leave::CloseMainWindow},
                                                              LeaveCase{"CreateProject", Leave::CreateProject}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "_Refused" : "_Saved");
                         });

// ---- what the user typed is kept, given back, or asked about ----------------------

// March 2026 of "Семья" (today's month), its expenses holding Интернет
// 7990 on the 3rd.
class TypingTest : public WindowTest {
protected:
    TypingTest()
    {
        // NUM is the entry's day. Being on the 3rd while today is the 5th, it can be told apart
        // from a day filled in automatically.
        file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "values (1, '2026-03-03', 'Интернет', 7990, 1, 3, 3)"));
    }
    // The defaults open March 2026, the sheet that holds the fixture's entry and is today's month.
    // Tests about other sheets pass the list index of the year and the month's number.
    tally::sheet::SheetFrame& sheet(tally::accounting::AccountingWindow& form, int yearIndex = 2, int month = 3)
    {
        chooseYear(form, yearIndex);
        clickTab(monthTabs(form), month);
        clickTab(projectTabs(form), 1);
        return *sheetFrame(form);
    }
    // Keys straight onto the selected cell, as a user presses them.
    static void press(StringGrid* grid, int col, int row, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // Focus comes first and the selection after it, then the key goes to the grid and not to
        // an editor, because keys such as Delete act differently inside an open editor: there they
        // remove a character, here the content of the cell.
        grid->setFocus();
        grid->selectCell(col, row);
        QTest::keyClick(grid, key, modifiers);
    }
    // The entry of the fixture as stored() gives it back. Tests compare with it where the database
    // has to be unchanged.
    const QStringList kStored{QStringLiteral("03.03.2026;Интернет;7990")};
};

struct EscapeCase {
    const char* title;
    int col;
    const char* typed;
    const char* before;
    // Differs from 7990,00 only for the amount, where the typed 1 counts at once. It shows that
    // the total really had moved and that Escape has to bring it back along with the text.
    const char* totalWhileTyping;
};

class EscapeInACell : public TypingTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeInACell, GivesBackTheTextAndTheTotalsAndNothingChangesInTheDatabase)
{
    const EscapeCase& c = GetParam();
    auto form = open();
    tally::sheet::SheetFrame& f = sheet(*form);
    typeInto(expenseGrid(f), c.col, 1, QString::fromUtf8(c.typed));
    ASSERT_EQ(expenseGrid(f)->cell(c.col, 1), QString::fromUtf8(c.typed));
    EXPECT_EQ(expenseTotal(f)->text(), QString::fromUtf8(c.totalWhileTyping));

    // Escape takes back the whole edit, not the last key. The totals are checked with the cell,
    // since they followed the typing and would otherwise keep showing a sum that matches no row.
    QTest::keyClick(expenseGrid(f)->cellEditor(), Qt::Key_Escape);
    EXPECT_EQ(expenseGrid(f)->cellEditor(), nullptr);
    EXPECT_EQ(expenseGrid(f)->cell(c.col, 1), QString::fromUtf8(c.before));
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("7990,00"));
    EXPECT_EQ(balanceTotal(f)->text(), QStringLiteral("-7990,00"));
    // A second Escape leaves the cell as it is.
    QTest::keyClick(expenseGrid(f), Qt::Key_Escape);
    EXPECT_EQ(expenseGrid(f)->cell(c.col, 1), QString::fromUtf8(c.before));

    // Leaving the sheet is where a change would be stored or a question asked. No message and an
    // unchanged entry show that the abandoned text left no trace.
    clickTab(monthTabs(*form), 4);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored(1, 3, 1, 3), kStored);
}

INSTANTIATE_TEST_SUITE_P(Cells, EscapeInACell,
                         ::testing::Values(EscapeCase{"amount", 3, "1", "7990", "1,00"},
                                           EscapeCase{"name", 2, "Ин", "Интернет", "7990,00"},
                                           EscapeCase{"day", 1, "5", "03.03.2026", "7990,00"}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(TypingTest, EscapeAlsoTakesBackTheDayTheAmountBroughtAndANewRowStaysEmpty)
{
    auto form = open();
    tally::sheet::SheetFrame& f = sheet(*form);
    typeInto(expenseGrid(f), 3, 2, QStringLiteral("50"));
    ASSERT_EQ(expenseGrid(f)->cell(1, 2), QStringLiteral("05.03.2026")); // today's month: today's day
    // The amount brought a day into another cell of the row. If Escape cleared the amount alone,
    // the row would keep its day and the user would later be asked about a row without an amount
    // that they never made.
    QTest::keyClick(expenseGrid(f)->cellEditor(), Qt::Key_Escape);
    EXPECT_TRUE(expenseGrid(f)->cell(3, 2).isEmpty());
    EXPECT_TRUE(expenseGrid(f)->cell(1, 2).isEmpty());
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("7990,00"));
    clickTab(monthTabs(*form), 4);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored(1, 3, 1, 3), kStored);
}

TEST_F(TypingTest, DeleteAndBackspaceClearACellEnterEndsTheEditAndMovesDown)
{
    auto form = open();
    tally::sheet::SheetFrame& f = sheet(*form);
    // Clearing counts as a change like typing: the total follows and the sheet is marked unsaved.
    // Backspace on the name then empties it whole and opens no editor.
    press(expenseGrid(f), 3, 1, Qt::Key_Delete);
    EXPECT_TRUE(expenseGrid(f)->cell(3, 1).isEmpty());
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("0,00"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
    press(expenseGrid(f), 2, 1, Qt::Key_Backspace);
    EXPECT_TRUE(expenseGrid(f)->cell(2, 1).isEmpty());
    EXPECT_EQ(expenseGrid(f)->cellEditor(), nullptr);

    typeInto(incomeGrid(f), 2, 1, QStringLiteral("Зарплата"));
    QTest::keyClick(incomeGrid(f)->cellEditor(), Qt::Key_Return);
    // The end of the edit is awaited, since the editor need not be gone when the key returns. The
    // selection has moved down in the same column, and a second Enter moves on without an editor
    // being open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return incomeGrid(f)->cellEditor() == nullptr; }, 3000));
    EXPECT_EQ(incomeGrid(f)->cell(2, 1), QStringLiteral("Зарплата"));
    EXPECT_EQ(incomeGrid(f)->selectedRow(), 2);
    EXPECT_EQ(incomeGrid(f)->selectedCol(), 2);
    QTest::keyClick(incomeGrid(f), Qt::Key_Return); // not editing: down again
    EXPECT_EQ(incomeGrid(f)->selectedRow(), 3);
    typeInto(incomeGrid(f), 3, 1, QStringLiteral("1000"));

    // The cleared row keeps its day: it goes once the user agrees.
    messages.setAnswer(QMessageBox::Yes);
    clickTab(monthTabs(*form), 4);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Строки без суммы будут удалены: Расход, строка 1 "
                                                           "(день 03.03.2026).\nСохранить лист без них?")});
    EXPECT_TRUE(stored(1, 3, 1, 3).isEmpty());
    EXPECT_EQ(stored(2, 3, 1, 3), QStringList{QStringLiteral(";Зарплата;1000")});
}

TEST_F(TypingTest, APastedBlockOfTabSeparatedLinesFillsCellsFromTheSelectedOne)
{
    auto form = open();
    tally::sheet::SheetFrame& f = sheet(*form);
    // Onto a selected day cell, as copied from a spreadsheet (a line break
    // after the last line too).
    QGuiApplication::clipboard()->setText(QStringLiteral("5\tМолоко\t80\r\n6\tХлеб\t45,5\r\n"));
    press(expenseGrid(f), 1, 2, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(expenseGrid(f)->cell(1, 2), QStringLiteral("5"));
    EXPECT_EQ(expenseGrid(f)->cell(2, 3), QStringLiteral("Хлеб"));
    EXPECT_EQ(expenseGrid(f)->cell(3, 3), QStringLiteral("45,5"));
    EXPECT_TRUE(expenseGrid(f)->cell(1, 4).isEmpty());
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));

    // Into an open cell editor, past the last row: the grid grows, numbered.
    QGuiApplication::clipboard()->setText(QStringLiteral("Сыр\t10\nЧай\t20\nКофе\t30\tлишнее"));
    // The paste starts at the name in row 16, so its three lines take rows 16 to 18, past the last
    // row of a new sheet. The grid grows by as many rows as needed plus the usual empty one: rows
    // 0 to 19 make the 20.
    expenseGrid(f)->editCell(2, 16);
    QTest::keyClick(expenseGrid(f)->cellEditor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(expenseGrid(f)->cellEditor(), nullptr);
    EXPECT_EQ(expenseGrid(f)->cell(2, 18), QStringLiteral("Кофе"));
    EXPECT_EQ(expenseGrid(f)->cell(3, 18), QStringLiteral("30"));
    EXPECT_EQ(expenseGrid(f)->rowCount(), 20); // one empty numbered line after the last
    EXPECT_EQ(expenseGrid(f)->cell(0, 18), QStringLiteral("18"));
    EXPECT_EQ(expenseGrid(f)->cell(0, 19), QStringLiteral("19"));
    // 7990 + 80 + 45,5 + 10 + 20 + 30 = 8175,50. The fourth value of the last pasted line has no
    // column to go to and is left out.
    EXPECT_EQ(expenseTotal(f)->text(), QStringLiteral("8175,50"));

    clickTab(monthTabs(*form), 4);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Each cell read by the usual rules: a day alone is the sheet's, an
    // amount without a day in today's month gets today.
    EXPECT_EQ(stored(1, 3, 1, 3),
              (QStringList{QStringLiteral("03.03.2026;Интернет;7990"), QStringLiteral("05.03.2026;Молоко;80"),
                           QStringLiteral("06.03.2026;Хлеб;45,5"), QStringLiteral("05.03.2026;Сыр;10"),
                           QStringLiteral("05.03.2026;Чай;20"), QStringLiteral("05.03.2026;Кофе;30")}));
}

TEST_F(TypingTest, RowsWithoutAnAmountGoOnlyWhenTheUserAgrees)
{
    auto form = open();
    tally::sheet::SheetFrame& f = sheet(*form);
    typeInto(expenseGrid(f), 2, 2, QStringLiteral("Абв"));
    typeInto(incomeGrid(f), 2, 1, QStringLiteral("Кешбэк"));
    // Row 3 is complete and must not be named in the question, nor lost when the others are
    // dropped. Together with a row in each grid this shows that one question lists the rows of
    // both sides.
    typeInto(expenseGrid(f), 2, 3, QStringLiteral("Чай"));
    typeInto(expenseGrid(f), 3, 3, QStringLiteral("10"));
    const QString question = QStringLiteral("Строки без суммы будут удалены: Расход, строка 2 «Абв»; "
                                            "Приход, строка 1 «Кешбэк».\nСохранить лист без них?");

    // "Нет" cancels the whole save, not only the dropping of the rows: the user stays in March and
    // the complete row 3 is not stored either.
    messages.setAnswer(QMessageBox::No);
    clickTab(monthTabs(*form), 4);
    ASSERT_EQ(messages.texts(), QStringList{question});
    EXPECT_EQ(messages.shown()[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 3);
    EXPECT_EQ(expenseGrid(f)->cell(2, 2), QStringLiteral("Абв"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));
    EXPECT_EQ(stored(1, 3, 1, 3), kStored);

    messages.setAnswer(QMessageBox::Yes);
    clickTab(monthTabs(*form), 4);
    // Asked a second time, since refusing changed nothing in the sheet. Now the two rows go, the
    // complete one is stored next to the fixture's entry, and it carries today's day because of
    // its amount.
    EXPECT_EQ(messages.texts(), (QStringList{question, question}));
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 4);
    EXPECT_EQ(stored(1, 3, 1, 3), kStored + QStringList{QStringLiteral("05.03.2026;Чай;10")});
    EXPECT_TRUE(stored(2, 3, 1, 3).isEmpty());
}

// A day typed into a sheet and what the save makes of it.
struct DayCase {
    const char* title;
    int yearIndex; // 1: 2025, 2: 2026
    int month;
    const char* typed;
    // The day as stored, written out in full: "5" in October 2026 is 05.10.2026. For dates outside
    // the sheet's month this is the date itself, which is stored as typed once the user agrees.
    std::optional<const char*> stored; // nothing: the save is refused
    const char* question = "";         // asked first; "" none
};

class DayTyped : public TypingTest, public ::testing::WithParamInterface<DayCase> {};

TEST_P(DayTyped, TakesTheSheetsMonthAndYearAndAsksAboutOthers)
{
    const DayCase& c = GetParam();
    auto form = open();
    tally::sheet::SheetFrame& f = sheet(*form, c.yearIndex, c.month);
    // The day is typed before the amount, so that the automatic day does not come into it: the
    // amount fills in a day only where the cell is empty, and none of these sheets is today's
    // month.
    typeInto(expenseGrid(f), 1, 1, QString::fromUtf8(c.typed));
    typeInto(expenseGrid(f), 2, 1, QStringLiteral("Хлеб"));
    typeInto(expenseGrid(f), 3, 1, QStringLiteral("45"));
    const int year = c.yearIndex + 1; // ids 1..5 are 2024..2028

    messages.setAnswer(QMessageBox::No);
    clickTab(monthTabs(*form), 1);
    if (!c.stored) {
        ASSERT_EQ(messages.shown().size(), 1);
        // Only the beginning of the message is compared, the part that names the grid, the row and
        // the text typed. The tab and the cell show that the user was kept at the place to be
        // corrected.
        EXPECT_TRUE(messages.shown()[0].text.startsWith(
            QStringLiteral("Расход, строка 1: \"%1\" — не дата").arg(QString::fromUtf8(c.typed))))
            << messages.shown()[0].text.toStdString();
        EXPECT_EQ(monthTabs(*form)->tabIndex(), c.month);
        EXPECT_EQ(expenseGrid(f)->cell(1, 1), QString::fromUtf8(c.typed));
        EXPECT_TRUE(stored(1, c.month, 1, year).isEmpty());
        return;
    }
    // A date outside the sheet's month may be a slip or meant that way, so it is asked about and
    // not refused. "Нет" comes first and must store nothing; the same move answered with "Да" then
    // stores the date unchanged.
    if (*c.question) {
        ASSERT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.question)});
        EXPECT_EQ(messages.shown()[0].defaultButton, QMessageBox::No);
        EXPECT_EQ(monthTabs(*form)->tabIndex(), c.month);
        EXPECT_TRUE(stored(1, c.month, 1, year).isEmpty());
        messages.setAnswer(QMessageBox::Yes);
        clickTab(monthTabs(*form), 1);
        EXPECT_EQ(messages.shown().size(), 2);
    } else {
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 1);
    EXPECT_EQ(stored(1, c.month, 1, year), QStringList{QString::fromUtf8(*c.stored) + QStringLiteral(";Хлеб;45")});
}

// A day alone and a day with its month are filled up from the sheet. Another month or year is a
// valid date that needs consent. Words, the order year-month-day and slashes are no dates here,
// nor is 31 in November, which has 30 days.
INSTANTIATE_TEST_SUITE_P(
    Days, DayTyped,
    ::testing::Values(
        DayCase{"DayAlone", 2, 10, "5", "05.10.2026"}, DayCase{"DayWithZero", 2, 10, "05", "05.10.2026"},
        DayCase{"DayAndMonthInAPastYear", 1, 3, "5.3", "05.03.2025"},
        DayCase{"WholeDate", 2, 10, "5.10.2026", "05.10.2026"},
        DayCase{"AnotherMonth", 2, 10, "5.11", "05.11.2026", "05.11.2026 не в октябре 2026. Сохранить так?"},
        DayCase{"AnotherYear", 2, 10, "5.10.2025", "05.10.2025", "05.10.2025 не в октябре 2026. Сохранить так?"},
        DayCase{"Words", 2, 10, "5 октября", std::nullopt}, DayCase{"Iso", 2, 10, "2026-10-05", std::nullopt},
        DayCase{"Slashes", 2, 10, "5/10/2026", std::nullopt}, DayCase{"NoSuchDay", 2, 11, "31", std::nullopt}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(TypingTest, TheDayCellShowsTheDayAndAStoredTimeStaysWhileTheDayDoes)
{
    // The stored entries have a time of day, which the cell does not show. Since the whole sheet
    // is saved again, the time would be lost if the save went by the text of the cells alone.
    file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (2, '2026-03-10 12:30:00', 'Зарплата', 1000, 1, 3, 3)"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (2, '2026-03-11 08:00:00', 'Аванс', 500, 1, 3, 3)"));
    auto form = open();
    tally::sheet::SheetFrame& f = sheet(*form);
    EXPECT_EQ(incomeGrid(f)->cell(1, 1), QStringLiteral("10.03.2026"));
    // Changes the day of the second entry, whose 08:00 belonged to the old day and goes with it.
    // The first entry is left alone and keeps its 12:30 through the same save, and the third gets
    // no day because it is income.
    typeInto(incomeGrid(f), 1, 2, QStringLiteral("12"));
    typeInto(incomeGrid(f), 3, 3, QStringLiteral("7"));
    clickTab(monthTabs(*form), 4);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored(2, 3, 1, 3), (QStringList{QStringLiteral("10.03.2026 12:30:00;Зарплата;1000"),
                                               QStringLiteral("12.03.2026;Аванс;500"), QStringLiteral(";;7")}));
}

TEST_F(TypingTest, TheWheelPassesOverTheYearListAndTheTabsWithoutFocus)
{
    auto form = open();
    tally::sheet::SheetFrame& f = sheet(*form);
    expenseGrid(f)->setFocus();
    const auto wheel = [](QWidget* target, int delta) {
        const QPoint at = target->rect().center();
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Three notches with one more down than up: if a widget did react, it would end one step away
    // from where it began. A balanced pair would cancel out and hide the change.
    for (int delta : {-120, 120, -120}) {
        wheel(yearBox(*form), delta);
        wheel(monthTabs(*form), delta);
        wheel(projectTabs(*form), delta);
    }
    EXPECT_EQ(yearBox(*form)->currentIndex(), 2);
    EXPECT_EQ(form->selectedYearId(), 3);
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 3);
    EXPECT_EQ(projectTabs(*form)->tabIndex(), 1);
    // StrongFocus takes focus by Tab and by click, while WheelFocus would add the wheel. With
    // that, a first notch over the list could give it the focus and a next one change the year.
    EXPECT_EQ(yearBox(*form)->focusPolicy(), Qt::StrongFocus); // the wheel gives it no focus either
    EXPECT_TRUE(f.isEditable());
    EXPECT_TRUE(messages.shown().isEmpty());
}

} // namespace
