// The sheet frame's views and totals, and saving a sheet, against real
// database files.

#include "platform/db/db_error.h"
#include "platform/text/number_text.h"
#include "sheet/sheet_frame.h"
#include "support/accounting_fixture.h"
#include "support/qt_printers.h"
#include "support/window_parts.h"

#include <QGroupBox>
#include <QLineEdit>
#include <functional>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them

namespace {

// Year 3 (2026) selected.
class FrameTest : public test::AccountingTest {
protected:
    // As a member of the derived class, the frame is built after the fixture's ledger and
    // destroyed before it, so the reference it was given stays valid for its whole life.
    tally::sheet::SheetFrame frame{ledger};

    // The id and the year's text are set together. Tests build their sheet keys from
    // frame.selectedYearId(), so a test that needs another scope calls setSelectedYear or
    // setEveryYear again before it shows a view.
    FrameTest() { frame.setSelectedYear(3, QStringLiteral("2026")); }

    // Writes one row straight through the test's own database file, past the ledger and its
    // checks. The arguments summa and date are pasted in as SQL, which is how NULL gets in; a date
    // therefore brings its own quotes, while the caption is quoted here and must hold no
    // apostrophe.
    void entry(int kind, int project, int month, int year, const QString& caption, const QString& summa,
               const QString& date = QStringLiteral("NULL"))
    {
        // The call with three arguments fills %2, %3 and %4 in one step, so a percent sign in one
        // of them cannot catch its neighbour. For the bread entry the values become (1,
        // '2026-03-05', 'Хлеб', 45.5, 1, 3, 3). A caption holding %5 to %7 would still be filled
        // in by the later calls.
        file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "values (%1, %2, '%3', %4, %5, %6, %7)")
                         .arg(kind)
                         .arg(date, caption, summa)
                         .arg(project)
                         .arg(month)
                         .arg(year));
    }

    // Starts at row 1 because row 0 holds the headings. Empty cells are dropped, so the result
    // tells which texts are there and in what order, but not on which row: two entries of which
    // one has a date give one element for the date column. Tests that care about the row read
    // cell() instead.
    static QStringList column(const widgets::StringGrid* grid, int col)
    {
        QStringList out;
        for (int r = 1; r < grid->rowCount(); ++r)
            if (!grid->cell(col, r).isEmpty())
                out << grid->cell(col, r);
        return out;
    }
    // The order is expenses, income, balance, and the balance is income minus expenses.
    QStringList totals() const
    {
        return {expenseTotal(frame)->text(), incomeTotal(frame)->text(), balanceTotal(frame)->text()};
    }
};

// Three entries belong to the sheet of project 1, March, year 3. The other three each differ from
// it in exactly one part of the key (year, project, month), so a condition left out of the query
// lets one particular amount in: 7, 8 or 9.
TEST_F(FrameTest, SheetShowsOnlyItsProjectKindMonthAndYear)
{
    entry(1, 1, 3, 3, QStringLiteral("Хлеб"), QStringLiteral("45.5"), QStringLiteral("'2026-03-05'"));
    entry(1, 1, 3, 3, QStringLiteral("Без даты"), QStringLiteral("NULL"));
    entry(2, 1, 3, 3, QStringLiteral("Зарплата"), QStringLiteral("1000"), QStringLiteral("'2026-03-10 12:30:00'"));
    entry(1, 1, 3, 2, QStringLiteral("Прошлый год"), QStringLiteral("7"));
    entry(1, 2, 3, 3, QStringLiteral("Другой проект"), QStringLiteral("8"));
    entry(1, 1, 4, 3, QStringLiteral("Другой месяц"), QStringLiteral("9"));

    // The key is year, month, project in this order, while entry() takes project, month, year.
    frame.showSheet({frame.selectedYearId(), 3, 1});
    EXPECT_TRUE(frame.isEditable());
    EXPECT_EQ(frame.shownSheet()->projectId, 1);
    EXPECT_EQ(frame.shownSheet()->monthId, 3);
    QStringList names = column(expenseGrid(frame), 2);
    // Sorted so that this check is about which entries show; the order of lines has a test of its
    // own.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Без даты"), QStringLiteral("Хлеб")}));
    // One element for two expenses: the entry with a NULL day leaves its cell empty, and column()
    // skips it.
    EXPECT_EQ(column(expenseGrid(frame), 1), QStringList{QStringLiteral("05.03.2026")});
    EXPECT_EQ(column(expenseGrid(frame), 3), QStringList{QStringLiteral("45,5")});      // NULL amount: empty cell
    EXPECT_EQ(column(incomeGrid(frame), 1), QStringList{QStringLiteral("10.03.2026")}); // the day, not its time
    // The totals have two decimals where the cells show 45,5 as it is. The entry with a NULL
    // amount adds nothing: 1000 - 45.5 = 954.5.
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("45,50"), QStringLiteral("1000,00"), QStringLiteral("954,50")}));
    // Filling the grids from the database must not count as typing, or a sheet merely looked at
    // would be written back.
    EXPECT_FALSE(frame.hasUnsavedChanges(ledger::Kind::Expense));
    EXPECT_FALSE(frame.hasUnsavedChanges(ledger::Kind::Income));
    EXPECT_EQ(expenseGrid(frame)->cell(0, 0), QStringLiteral("№"));
    EXPECT_EQ(expenseGrid(frame)->cell(2, 0), QStringLiteral("Название операции"));
}

// The expected row count includes the heading row. It is the entries plus two (the heading and one
// empty line), but not less than 18: 16 entries give 18, 17 give 19, 25 give 27.
struct GrowthCase {
    int entries;
    int rows;
};

class Growth : public FrameTest, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(Growth, KeepsOneEmptyNumberedLineAfterTheLast)
{
    // Only income is added, so the expense grid can show that it keeps its own size.
    for (int i = 0; i < GetParam().entries; ++i)
        entry(2, 1, 5, 3, QStringLiteral("e%1").arg(i), QString::number(i + 1));
    frame.showSheet({frame.selectedYearId(), 5, 1});
    const auto* grid = incomeGrid(frame);
    EXPECT_EQ(grid->rowCount(), GetParam().rows);
    // Column 0 numbers the lines, so the last row carries its own index: with 17 entries there are
    // 19 rows and the last one reads 18.
    EXPECT_EQ(grid->cell(0, grid->rowCount() - 1), QString::number(grid->rowCount() - 1));
    EXPECT_TRUE(grid->cell(2, grid->rowCount() - 1).isEmpty());
    EXPECT_EQ(expenseGrid(frame)->rowCount(), 18); // each grid grows by itself
}

// 16 is the largest number of entries that fits the smallest grid and 17 the first that makes it
// grow, so these two hold the boundary from both sides.
INSTANTIATE_TEST_SUITE_P(Cases, Growth,
                         ::testing::Values(GrowthCase{0, 18}, GrowthCase{16, 18}, GrowthCase{17, 19},
                                           GrowthCase{20, 22}, GrowthCase{25, 27}));

// The limit is set to March, so the April entry of 1000 must be missing from the lines and from
// the totals alike, in both layouts. The entry of year 2 must be missing because another year is
// selected.
TEST_F(FrameTest, AllSummaryByMonthAndByProjectWithinTheMonthLimitAndYear)
{
    entry(1, 1, 1, 3, QStringLiteral("a"), QStringLiteral("10.25"));
    entry(1, 2, 1, 3, QStringLiteral("b"), QStringLiteral("5"));
    entry(2, 1, 2, 3, QStringLiteral("c"), QStringLiteral("100"));
    entry(1, 1, 3, 3, QStringLiteral("d"), QStringLiteral("1"));
    entry(1, 1, 4, 3, QStringLiteral("beyond the limit"), QStringLiteral("1000"));
    entry(1, 1, 1, 2, QStringLiteral("other year"), QStringLiteral("500"));
    showMonthsUpTo(3);

    frame.showAllSummary(true);
    EXPECT_FALSE(frame.isEditable());
    EXPECT_EQ(column(expenseGrid(frame), 2),
              (QStringList{QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март")}));
    // January adds up both projects, 10.25 + 5 = 15.25. February has income only, yet it keeps its
    // line among the expenses with 0,00, so that the same row means the same month in both grids.
    EXPECT_EQ(column(expenseGrid(frame), 3),
              (QStringList{QStringLiteral("15,25"), QStringLiteral("0,00"), QStringLiteral("1,00")}));
    EXPECT_EQ(column(incomeGrid(frame), 3),
              (QStringList{QStringLiteral("0,00"), QStringLiteral("100,00"), QStringLiteral("0,00")}));
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("16,25"), QStringLiteral("100,00"), QStringLiteral("83,75")}));

    frame.showAllSummary(false);
    EXPECT_EQ(column(expenseGrid(frame), 2), (QStringList{QStringLiteral("Семья"), QStringLiteral("Дача")}));
    // The same entries turned the other way: project 1 gets 10.25 + 1 = 11.25 over its months,
    // project 2 gets its single 5.
    EXPECT_EQ(column(expenseGrid(frame), 3), (QStringList{QStringLiteral("11,25"), QStringLiteral("5,00")}));
    EXPECT_EQ(column(incomeGrid(frame), 3), (QStringList{QStringLiteral("100,00"), QStringLiteral("0,00")}));
}

TEST_F(FrameTest, OneProjectAndOneMonthSummariesCountTheirYearOrEveryYear)
{
    entry(1, 1, 2, 3, QStringLiteral("this year"), QStringLiteral("10"));
    entry(1, 1, 2, 2, QStringLiteral("last year"), QStringLiteral("20"));
    entry(2, 2, 2, 1, QStringLiteral("long ago"), QStringLiteral("7.5"));

    // Here the year selected in the fixture still applies, so the 20 of year 2 is not counted. The
    // summary has a line for each of the twelve months, and February's is row 2.
    frame.showProjectSummary(1);
    EXPECT_EQ(column(expenseGrid(frame), 2).size(), 12);
    EXPECT_EQ(expenseGrid(frame)->cell(3, 2), QStringLiteral("10,00"));
    EXPECT_EQ(expenseGrid(frame)->cell(3, 1), QStringLiteral("0,00"));
    frame.showMonthSummary(2);
    EXPECT_EQ(column(expenseGrid(frame), 3), (QStringList{QStringLiteral("10,00"), QStringLiteral("0,00")}));
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("10,00"), QStringLiteral("0,00"), QStringLiteral("-10,00")}));

    // The same two views are asked for again without a year: February of project 1 becomes 10 + 20
    // = 30, and the income of 7.5 from year 1 appears, for a balance of 7.5 - 30 = -22.5.
    frame.setEveryYear();
    frame.showProjectSummary(1);
    EXPECT_EQ(column(expenseGrid(frame), 2).size(), 12);
    EXPECT_EQ(expenseGrid(frame)->cell(3, 2), QStringLiteral("30,00"));
    frame.showMonthSummary(2);
    EXPECT_EQ(column(expenseGrid(frame), 2), (QStringList{QStringLiteral("Семья"), QStringLiteral("Дача")}));
    EXPECT_EQ(column(expenseGrid(frame), 3), (QStringList{QStringLiteral("30,00"), QStringLiteral("0,00")}));
    EXPECT_EQ(column(incomeGrid(frame), 3), (QStringList{QStringLiteral("0,00"), QStringLiteral("7,50")}));
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("30,00"), QStringLiteral("7,50"), QStringLiteral("-22,50")}));
    // A month of a project, year by year; its sheet cannot be shown.
    frame.showYearsSummary(2, 1);
    EXPECT_FALSE(frame.isEditable());
    // Years without entries keep their line too and read 0,00. The two entries of project 1 land
    // under 2025 (year 2) and 2026 (year 3).
    EXPECT_EQ(column(expenseGrid(frame), 2), (QStringList{"2024", "2025", "2026", "2027", "2028"}));
    EXPECT_EQ(column(expenseGrid(frame), 3), (QStringList{"0,00", "20,00", "10,00", "0,00", "0,00"}));
    // With every year selected there is no single year the typed lines could be saved under, so
    // the frame refuses the sheet and must stay read-only afterwards.
    EXPECT_THROW(frame.showSheet({frame.selectedYearId(), 2, 1}), Error);
    EXPECT_FALSE(frame.isEditable());
}

TEST_F(FrameTest, SummaryWithoutProjectsReadsZero)
{
    // With no project there is no line to show, so the grids stay empty, but the totals must still
    // read as numbers and not as blanks.
    file.execute(QStringLiteral("delete from PROJECTS"));
    frame.showAllSummary(false);
    EXPECT_TRUE(column(expenseGrid(frame), 2).isEmpty());
    EXPECT_TRUE(column(incomeGrid(frame), 3).isEmpty());
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00")}));
}

TEST_F(FrameTest, TotalsCountGroupedThousandsSkipWhatIsNoNumberAndTheBalanceUsesTheShownOtherTotal)
{
    // An empty sheet is shown first so that the grids can be typed into and hold nothing but what
    // the test puts there.
    frame.showSheet({frame.selectedYearId(), 1, 1});
    expenseGrid(frame)->setCell(3, 1, QStringLiteral("100"));
    expenseGrid(frame)->setCell(3, 2, QStringLiteral("250,5"));
    expenseGrid(frame)->setCell(3, 3, QStringLiteral("abc"));
    expenseGrid(frame)->setCell(3, 4, QStringLiteral("1 000"));
    incomeGrid(frame)->setCell(3, 1, QStringLiteral("300"));
    // setCell only places text. The helper plays the part of the user's typing, after which the
    // totals are expected to be counted anew.
    amountTyped(expenseGrid(frame));
    amountTyped(incomeGrid(frame));
    // The group separator in "1 000" is accepted and "abc" is passed over: 100 + 250.5 + 1000 =
    // 1350.5, and 300 - 1350.5 = -1050.5.
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("1350,50"), QStringLiteral("300,00"), QStringLiteral("-1050,50")}));
    // Against the shown (rounded) expense total: 0.004 + 0.004 shows 0,01.
    expenseGrid(frame)->setCell(3, 1, QStringLiteral("0,004"));
    expenseGrid(frame)->setCell(3, 2, QStringLiteral("0,002"));
    // Rows 3 and 4 are emptied so that only the two small amounts remain: 0.004 + 0.002 = 0.006,
    // which two decimals show as 0,01.
    expenseGrid(frame)->setCell(3, 3, QString());
    expenseGrid(frame)->setCell(3, 4, QString());
    incomeGrid(frame)->setCell(3, 1, QStringLiteral("0,01"));
    amountTyped(expenseGrid(frame));
    amountTyped(incomeGrid(frame));
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("0,01"), QStringLiteral("0,01"), QStringLiteral("0,00")}));
}

TEST_F(FrameTest, SwapGroupsTwiceRestoresTheLayout)
{
    frame.resize(826, 488);
    // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is read
    // only after this call.
    frame.show();
    const QRect left = expenseGroup(frame)->geometry();
    const QRect right = incomeGroup(frame)->geometry();
    EXPECT_EQ(left.x(), 0);
    // QRect::right() is the last column inside the rectangle, hence the + 1: a group 400 wide at x
    // = 0 has right() 399, and its neighbour begins at 400.
    EXPECT_EQ(left.right() + 1, right.x()); // side by side, the same size
    EXPECT_EQ(left.size(), right.size());
    frame.swapGroups();
    EXPECT_EQ(incomeGroup(frame)->geometry(), left);
    EXPECT_EQ(expenseGroup(frame)->geometry(), right);
    frame.swapGroups();
    EXPECT_EQ(expenseGroup(frame)->geometry(), left);
    EXPECT_EQ(incomeGroup(frame)->geometry(), right);
}

// Amounts written by another program that cannot be added up: every view
// that would add them says so and names them; sheets still show.
struct OversizedCase {
    const char* title;
    int secondMonth; // of the second 1e308: the same month overflows in the engine, another in the totals
};

class OversizedAmounts : public FrameTest, public ::testing::WithParamInterface<OversizedCase> {};

// Each amount fits a double, but 2e308 lies beyond its largest value of about 1.8e308, so any sum
// that contains both overflows. The third entry, 10 in project 2, is there for a view that must go
// on working.
TEST_P(OversizedAmounts, AreNamedInsteadOfAFailedView)
{
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'a', 1e308, 1, 1, 3)"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'b', 1e308, 1, %1, 3)")
                     .arg(GetParam().secondMonth));
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'c', 10, 2, 1, 3)"));
    const QString second = GetParam().secondMonth == 1 ? QStringLiteral("Январь") : QStringLiteral("Февраль");
    const QString expected = QStringLiteral("Суммы не удаётся сложить: в базе есть операции с суммами по модулю "
                                            "1 000 000 000 000 000 и больше (записаны не этой программой):\n"
                                            "2026, Январь, Семья, расход: 1E308\n2026, %1, Семья, расход: 1E308\n"
                                            "Исправьте или удалите эти операции на их листах.");
    // Both layouts must give the same message. By month the two amounts meet in one line only if
    // their months are the same; by project they always meet in the line of project 1.
    for (const bool byMonth : {true, false}) {
        // Both orders of the two named entries are accepted. For "two months" the replace turns
        // January then February into February then January; for "same month" it puts back the text
        // it found, so both comparisons are the same.
        try {
            frame.showAllSummary(byMonth);
            // A missing error is recorded without leaving the loop, so the other layout is still
            // checked.
            ADD_FAILURE() << GetParam().title << ": no error";
        } catch (const Error& e) {
            // Equal amounts come in either order.
            EXPECT_TRUE(e.message() == expected.arg(second)
                        || e.message()
                               == QString(expected).arg(second).replace(
                                   QStringLiteral("Январь, Семья, расход: 1E308\n2026, ") + second,
                                   second + QStringLiteral(", Семья, расход: 1E308\n2026, Январь")))
                << e.message().toStdString();
        }
    }
    // Both large amounts belong to project 1, so its summary fails whichever month the second one
    // has.
    EXPECT_THROW(frame.showProjectSummary(1), Error);
    frame.showProjectSummary(2); // nothing too large in it
    EXPECT_EQ(expenseTotal(frame)->text(), QStringLiteral("10,00"));
    frame.showSheet({frame.selectedYearId(), 1, 1});
    // A sheet lists amounts as they are stored and can show what cannot be added up; the message
    // sends the user there to correct them. value(0) gives an empty string for an empty column, so
    // a missing line is reported as a difference and does not stop the program.
    EXPECT_EQ(column(expenseGrid(frame), 3).value(0), QStringLiteral("1E308"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizedAmounts,
                         ::testing::Values(OversizedCase{"same month", 1}, OversizedCase{"two months", 2}),
                         [](const ::testing::TestParamInfo<OversizedCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in the name
                             // of a case, so the titles with their spaces cannot serve.
                             return info.param.secondMonth == 1 ? std::string("SameMonth") : std::string("TwoMonths");
                         });

TEST_F(FrameTest, AnErrorInAViewIsThrownAndLeavesAnEmptyReadOnlyGrid)
{
    // Nothing of the view before stays: not its lines, not its totals, and
    // not a sheet to type into that would be saved as another one.
    file.execute(QStringLiteral("drop table OPERATION"));
    // The views are kept as functions so that the same preparation and the same checks run around
    // each of them. The name goes into the trace, since a failure would otherwise not tell which
    // view it came from.
    const std::vector<std::pair<const char*, std::function<void()>>> views = {
        {"sheet",
         [&] {
             frame.showSheet({3, 1, 1});
         }},
        {"month summary", [&] { frame.showMonthSummary(1); }},
        {"project summary", [&] { frame.showProjectSummary(1); }},
    };
    for (const auto& [view, show] : views) {
        SCOPED_TRACE(view);
        // The leftovers are planted again for each view, because the view before has just emptied
        // the grid. Without them the checks below would pass even if a failing view cleared
        // nothing.
        expenseGrid(frame)->setCell(2, 1, QStringLiteral("from the view before"));
        expenseGrid(frame)->setCell(3, 1, QStringLiteral("5"));
        expenseTotal(frame)->setText(QStringLiteral("5,00"));
        // The error must be the database's own type, so the frame passes it on to its caller and
        // neither swallows nor replaces it.
        EXPECT_THROW(show(), db::DbError);
        EXPECT_TRUE(column(expenseGrid(frame), 2).isEmpty());
        EXPECT_TRUE(column(expenseGrid(frame), 3).isEmpty());
        EXPECT_FALSE(frame.isEditable());
        EXPECT_EQ(totals(), (QStringList{QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00")}));
    }
}

// Every summary view against a plain per-(project, month) computation, on
// a fixture with each case that matters: NULL amounts, months past the
// limit of the current year (2026, limit 5) and the same months of other
// years, entries of a project that no longer exists, months and projects
// without entries, and kinds other than the two.
struct SummaryCase {
    const char* title;
    int yearId;     // the window's year: 1..5 are 2024..2028; 0 every year
    int monthTab;   // 0: all months
    int projectTab; // 0: all projects
    // Read only when both tabs are 0, to choose between lines of months and lines of projects.
    // Each case sets at most one tab; with a tab set, the view itself decides what its lines are.
    bool byMonth;
};

class SummaryFigures : public FrameTest, public ::testing::WithParamInterface<SummaryCase> {
protected:
    // The expected sum of one kind, computed pair by pair.
    double pairSum(int kind, int project, int month, std::optional<int> year) const
    {
        // The sum of no rows, or of NULL amounts only, is NULL in SQL; coalesce makes it the 0
        // that a summary shows for such a line.
        QString sql = QStringLiteral("select coalesce(sum(SUMMA), 0) from OPERATION where KIND=%1 and ID_PRO=%2 and "
                                     "ID_MON=%3")
                          .arg(kind)
                          .arg(project)
                          .arg(month);
        if (year)
            sql += QStringLiteral(" and ID_Y=%1").arg(*year);
        // An answer that cannot be read as a number becomes -1, so it does not pass for a sum of
        // nothing.
        return text::parseFloat(file.scalar(sql)).value_or(-1);
    }
};

TEST_P(SummaryFigures, EqualThePerPairSums)
{
    // Project 3 gets no entries, yet it must have its line with zeros.
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (3, 'Пусто')"));
    // A database made by other means may hold entries of a deleted project.
    for (const QString& fk : file.rows(QStringLiteral("select trim(RDB$CONSTRAINT_NAME) from RDB$RELATION_CONSTRAINTS "
                                                      "where RDB$RELATION_NAME = 'OPERATION' and "
                                                      "RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")))
        file.execute(QStringLiteral("alter table OPERATION drop constraint %1").arg(fk));
    // Each row is kind, project, month, year id, amount. Among them, project 9 has no row in
    // PROJECTS, kind 3 is neither expense nor income, and "1, 1, 6, 3, 66" is June 2026, one month
    // past the limit.
    const char* rows[] = {
        "1, 1, 1, 3, 100.25", "1, 1, 1, 3, NULL",  "2, 1, 1, 3, 5000",   "1, 2, 1, 3, 0.1",   "1, 2, 1, 3, 0.2",
        "1, 1, 2, 3, 7",      "2, 2, 2, 3, 3.5",   "1, 1, 1, 2, 1000",   "2, 1, 1, 4, 1",     "1, 1, 6, 3, 66",
        "1, 9, 1, 3, 999",    "3, 1, 1, 3, 12345", "1, 2, 12, 3, 12.12", "2, 2, 1, 1, 0.005", "1, 2, 12, 1, 24.24",
        "2, 1, 6, 2, 8",      "1, 1, 6, 2, 0.5",
    };
    for (const char* r : rows)
        file.execute(QStringLiteral("insert into OPERATION (KIND, ID_PRO, ID_MON, ID_Y, SUMMA) values (%1)")
                         .arg(QString::fromLatin1(r)));
    showMonthsUpTo(5); // in 2026
    const SummaryCase& c = GetParam();
    if (c.yearId == 0)
        frame.setEveryYear();
    else
        frame.setSelectedYear(c.yearId, QString::number(2023 + c.yearId));
    // Only 2026 is cut at the limit. Another year, or every year together, lists all twelve
    // months.
    QList<int> months{1, 2, 3, 4, 5};
    if (c.yearId != 3)
        months << 6 << 7 << 8 << 9 << 10 << 11 << 12;
    const QList<int> projects{1, 2, 3};
    // The year's own sums; over every year, 2026 counts only up to the limit.
    const auto shownSum = [&](int kind, int project, int month) {
        // A month past the limit counts as nothing, so June of 2026 is expected to read zero for
        // each project even though 66 is stored there.
        if (c.yearId != 0)
            return month <= months.last() ? pairSum(kind, project, month, c.yearId) : 0.0;
        // Over every year, what 2026 holds past the limit is taken out again. For the June
        // expenses of project 1 that is 66 + 0.5 in all, less the 66 of 2026, which leaves 0.5.
        return pairSum(kind, project, month, std::nullopt) - (month > 5 ? pairSum(kind, project, month, 3) : 0);
    };
    QList<std::pair<double, double>> expected; // per line: expenses, income
    if (c.monthTab == 0 && c.projectTab == 0) {
        for (int outer : c.byMonth ? months : projects) {
            double e = 0, i = 0;
            // Going through the known projects and months leaves out whatever belongs to no line.
            // The January 2026 expenses are 100.25 + 0.1 + 0.2 = 100.55; the 999 of project 9 and
            // the 12345 of kind 3 do not come in.
            for (int inner : c.byMonth ? projects : months) {
                const int project = c.byMonth ? inner : outer, month = c.byMonth ? outer : inner;
                e += shownSum(1, project, month);
                i += shownSum(2, project, month);
            }
            expected.append({e, i});
        }
        frame.showAllSummary(c.byMonth);
    } else if (c.monthTab == 0) {
        for (int month : months)
            expected.append({shownSum(1, c.projectTab, month), shownSum(2, c.projectTab, month)});
        frame.showProjectSummary(c.projectTab);
    } else {
        for (int project : projects)
            expected.append({shownSum(1, project, c.monthTab), shownSum(2, project, c.monthTab)});
        frame.showMonthSummary(c.monthTab);
    }
    QStringList want, got;
    for (qsizetype line = 0; line < expected.size(); ++line) {
        // Both kinds go into one text per line, so a difference shows the whole line. The expected
        // sums pass through moneyToText, which compares them as shown and keeps tiny differences
        // of floating-point addition out of it.
        want << text::moneyToText(expected[line].first) + QLatin1Char('/') + text::moneyToText(expected[line].second);
        got << expenseGrid(frame)->cell(3, int(line) + 1) + QLatin1Char('/')
                   + incomeGrid(frame)->cell(3, int(line) + 1);
    }
    EXPECT_EQ(got, want) << c.title;
    // The comparison above reads only as many lines as are expected, so a surplus line, such as
    // one for project 9, would go unnoticed without this check.
    EXPECT_TRUE(expenseGrid(frame)->cell(2, int(expected.size()) + 1).isEmpty()) << "no line beyond the list";
}

INSTANTIATE_TEST_SUITE_P(
    Views, SummaryFigures,
    ::testing::Values(
        SummaryCase{"year by month", 3, 0, 0, true}, SummaryCase{"year by project", 3, 0, 0, false},
        SummaryCase{"project 1 this year", 3, 0, 1, false}, SummaryCase{"project 2 this year", 3, 0, 2, false},
        SummaryCase{"project without entries", 3, 0, 3, false}, SummaryCase{"January this year", 3, 1, 0, false},
        SummaryCase{"June, past the limit", 3, 6, 0, false}, SummaryCase{"last year by month", 2, 0, 0, true},
        SummaryCase{"last year by project", 2, 0, 0, false}, SummaryCase{"2024 by month", 1, 0, 0, true},
        SummaryCase{"project 1 from last year", 2, 0, 1, false}, SummaryCase{"project 2 from 2024", 1, 0, 2, false},
        SummaryCase{"June from last year", 2, 6, 0, false}, SummaryCase{"December from 2024", 1, 12, 0, false},
        SummaryCase{"every year by month", 0, 0, 0, true}, SummaryCase{"every year by project", 0, 0, 0, false},
        SummaryCase{"project 1, every year", 0, 0, 1, false}, SummaryCase{"project 2, every year", 0, 0, 2, false},
        SummaryCase{"January, every year", 0, 1, 0, false}, SummaryCase{"June, every year", 0, 6, 0, false}));

TEST_F(FrameTest, EmptyYearsTableGivesSummariesOfNothing)
{
    entry(1, 1, 1, 3, QStringLiteral("a"), QStringLiteral("10"));
    // An id of 0 given this way must mean no year at all and not every year, which has its own
    // call, setEveryYear. If the two were confused, the total would read 10,00.
    frame.setSelectedYear(0, QString());
    frame.showAllSummary(true);
    EXPECT_EQ(expenseTotal(frame)->text(), QStringLiteral("0,00"));
}

// ---- saving ---------------------------------------------------------------

class SaveTest : public FrameTest {
protected:
    // The year is selected first because the key below takes its year from the frame. The defaults
    // name the sheet most tests here show, March 2026 of project 1.
    void save(int month = 3, int project = 1, int year = 3)
    {
        frame.setSelectedYear(year, QString::number(2023 + year));
        frame.saveSheet({frame.selectedYearId(), month, project});
    }
    // The stored rows of one kind as one text: day;name;amount, rows parted by a bar. An entry
    // without a day begins with a semicolon, and a sheet without entries of the kind gives an
    // empty text.
    QString sheet(int kind, int month = 3, int project = 1, int year = 3) const
    {
        return stored(kind, month, project, year).join(QLatin1Char('|'));
    }
};

// The old income is overwritten in row 1. The three other income entries each differ from the
// sheet in one part of the key, so a delete that is too wide loses one of them.
TEST_F(SaveTest, ReplacesOnlyTheFlaggedKindOfItsSheet)
{
    entry(1, 1, 3, 3, QStringLiteral("old expense"), QStringLiteral("1"));
    entry(2, 1, 3, 3, QStringLiteral("old income"), QStringLiteral("2"));
    entry(2, 1, 3, 2, QStringLiteral("other year"), QStringLiteral("3"));
    entry(2, 1, 4, 3, QStringLiteral("other month"), QStringLiteral("4"));
    entry(2, 2, 3, 3, QStringLiteral("other project"), QStringLiteral("5"));
    frame.showSheet({frame.selectedYearId(), 3, 1});
    incomeGrid(frame)->setCell(1, 1, QStringLiteral("07.03.2026"));
    incomeGrid(frame)->setCell(2, 1, QStringLiteral("new income"));
    incomeGrid(frame)->setCell(3, 1, QStringLiteral("12.5")); // the other separator counts too
    // This change goes to the grid of the other kind, whose flag stays clear, so the save must
    // leave the stored "old expense" as it was.
    expenseGrid(frame)->setCell(2, 1, QStringLiteral("not flagged"));
    // setCell leaves the flag alone; this call marks the grid as changed by the user, and saving
    // goes by that mark.
    markTyped(incomeGrid(frame));
    save();
    EXPECT_FALSE(frame.hasUnsavedChanges(ledger::Kind::Income));
    EXPECT_EQ(sheet(2), QStringLiteral("07.03.2026;new income;12,5"));
    EXPECT_EQ(sheet(1), QStringLiteral(";old expense;1"));
    EXPECT_EQ(sheet(2, 3, 1, 2), QStringLiteral(";other year;3"));
    EXPECT_EQ(sheet(2, 4), QStringLiteral(";other month;4"));
    EXPECT_EQ(sheet(2, 3, 2), QStringLiteral(";other project;5"));
}

TEST_F(SaveTest, WritesRowsWithAnAmountInGridOrderAndSkipsTheRest)
{
    frame.showSheet({frame.selectedYearId(), 3, 1});
    auto* g = expenseGrid(frame);
    // What decides is the amount, not the name or the day. "0" and "-0" are amounts and their rows
    // are kept, even the one without a name, while an empty or blank amount drops the row. Element
    // i goes to grid row i + 1, below the headings.
    const QStringList rows[] = {
        {QStringLiteral("01.03.2026"), QStringLiteral("first"), QStringLiteral("10")},
        {QString(), QString(), QStringLiteral("0")}, // empty name, amount 0
        {QString(), QStringLiteral("no day"), QStringLiteral("  12,5 ")},
        {QStringLiteral("02.03.2026"), QStringLiteral("no amount"), QString()},
        {QStringLiteral("03.03.2026"), QStringLiteral("blank amount"), QStringLiteral("  ")},
        {QStringLiteral(" 4 "), QStringLiteral("day alone"), QStringLiteral("-0")},
        {QStringLiteral("01.03.2026 13:45:00"), QStringLiteral("with a time"), QStringLiteral("1 500")},
    };
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < 3; ++c)
            g->setCell(c + 1, i + 1, rows[i][c]);
    g->setRowCount(21); // a row beyond 17, added while typing
    g->setCell(2, 20, QStringLiteral("late"));
    // Still below the limit of 1 000 000 000 000 000, and typed with an exponent: it is stored as
    // 999000000000000.
    g->setCell(3, 20, QStringLiteral("9,99e14"));
    markTyped(expenseGrid(frame));
    // The answer has to be in place before save() runs, because the question about rows without an
    // amount comes up in the middle of it.
    messages.setAnswer(QMessageBox::Yes);
    save();
    // Only rows 4 and 5 are named. The wholly empty rows between 8 and 19 are left out without a
    // word, since nothing typed is lost with them.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Строки без суммы будут удалены: Расход, строка 4 «no amount»; "
                                         "Расход, строка 5 «blank amount».\nСохранить лист без них?")});
    // A lone day is completed with the sheet's month and year, so " 4 " becomes 04.03.2026, and -0
    // is stored as 0. A time typed after the day is kept, although a sheet read from the database
    // shows the day alone.
    EXPECT_EQ(sheet(1), QStringLiteral("01.03.2026;first;10|;;0|;no day;12,5|04.03.2026;day alone;0|"
                                       "01.03.2026 13:45:00;with a time;1500|;late;999000000000000"));
}

// Where the storage put a row says nothing about when it was written; the
// id the database gave it does.
TEST_F(SaveTest, RowsShowInTheOrderOfTheirIdsWhateverTheirPlaceInStorage)
{
    // Written in the order 30, 10, 20, so reading the rows as they were written would give third,
    // first, second.
    for (const auto& [id, name] : {std::pair{30, "third"}, std::pair{10, "first"}, std::pair{20, "second"}})
        file.execute(QStringLiteral("insert into OPERATION (ID, KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "values (%1, 1, '%2', 1, 1, 3, 3)")
                         .arg(id)
                         .arg(QLatin1String(name)));
    frame.showSheet({frame.selectedYearId(), 3, 1});
    EXPECT_EQ(column(expenseGrid(frame), 2), (QStringList{"first", "second", "third"}));
}

// Rewriting sheets that grow and shrink frees and reuses storage; each sheet
// still reads back in the order it was typed, for the program and for the
// test's own connection reading the table meanwhile.
TEST_F(SaveTest, EverySheetReadsBackInTypedOrderAfterManyRewrites)
{
    // A fixed seed makes each run write the same sheets, so a failing round can be repeated.
    quint32 seed = 7;
    auto next = [&seed](int bound) {
        // The multiplication is meant to wrap, which unsigned arithmetic defines. The result is
        // taken from the upper bits because the low bits of such a generator repeat after a short
        // cycle. next(3) gives 0, 1 or 2.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(bound));
    };
    for (int round = 0; round < 60; ++round) {
        const int month = 1 + next(3);
        QList<ledger::Entry> typed;
        // Between 0 and 11 entries. An empty list is a case of its own: it must clear what an
        // earlier round left in that month.
        const int size = next(12);
        for (int i = 0; i < size; ++i)
            typed.append({std::nullopt, QStringLiteral("r%1-%2-%3").arg(round).arg(i).arg(next(1000)), 1.0 + i});
        ledger.saveSheet({3, month, 1}, typed, std::nullopt);
        // No entry has this name, so nothing changes, but the test's own connection has to go
        // through the table between the rewrites.
        file.execute(QStringLiteral("update OPERATION set CAPTION = CAPTION where CAPTION = 'none'"));
        QStringList want, got;
        for (const ledger::Entry& e : typed)
            want << e.name;
        for (const ledger::Entry& e : ledger.sheet({3, month, 1}).expenses)
            got << e.name;
        // Stops at the first wrong round, since later rounds build on the same table and would
        // only repeat the trouble.
        ASSERT_EQ(got, want) << "round " << round;
    }
}

TEST_F(SaveTest, AFullyEmptiedSheetLeavesNothingOfItsKind)
{
    entry(1, 1, 3, 3, QStringLiteral("gone"), QStringLiteral("1"));
    frame.showSheet({frame.selectedYearId(), 3, 1});
    // The name is cleared together with the amount. With the name left, the row would count as one
    // without an amount and the save would ask before dropping it.
    expenseGrid(frame)->setCell(3, 1, QString());
    expenseGrid(frame)->setCell(2, 1, QString());
    markTyped(expenseGrid(frame));
    save();
    EXPECT_TRUE(messages.shown().isEmpty()); // nothing left that the user may mean
    EXPECT_EQ(sheet(1), QString());
}

TEST_F(SaveTest, BothFlagsClearDoesNothing)
{
    entry(1, 1, 3, 3, QStringLiteral("kept"), QStringLiteral("1"));
    frame.showSheet({frame.selectedYearId(), 3, 1});
    // If the save compared the cells instead of going by the flag, the emptied amount would delete
    // the stored entry.
    expenseGrid(frame)->setCell(3, 1, QString()); // changed without the flag
    save();
    EXPECT_EQ(sheet(1), QStringLiteral(";kept;1"));
}

struct FailureCase {
    const char* title;
    const char16_t* name;
};

class SaveFailure : public SaveTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SaveFailure, LeavesTheStoredSheetTheFlagsAndOtherPendingWork)
{
    entry(1, 1, 3, 3, QStringLiteral("stored one"), QStringLiteral("1"));
    entry(2, 1, 3, 3, QStringLiteral("stored income"), QStringLiteral("2"));
    // Work of another kind pending in the shared transaction.
    db::Query insert(connection.database(), connection.transaction());
    insert.addSql(QStringLiteral("insert into YEARS (ID, GOD) values (:id, :god)"));
    insert.setInt(QStringLiteral("id"), 77);
    insert.setInt(QStringLiteral("god"), 2077);
    insert.exec();

    frame.showSheet({frame.selectedYearId(), 3, 1});
    // Row 1 is valid and changed, and the name that cannot be stored comes in row 2. The save may
    // thus have removed the old rows and written a new one before it fails, and all of that has to
    // be undone.
    expenseGrid(frame)->setCell(3, 1, QStringLiteral("5"));
    expenseGrid(frame)->setCell(2, 2, QString::fromUtf16(GetParam().name));
    expenseGrid(frame)->setCell(3, 2, QStringLiteral("6"));
    incomeGrid(frame)->setCell(3, 1, QStringLiteral("9"));
    markTyped(expenseGrid(frame));
    markTyped(incomeGrid(frame));
    EXPECT_THROW(save(), tally::Error) << GetParam().title;

    // The flags and the typed text must outlast the failure, so that the user can correct the name
    // and save again without typing everything anew.
    EXPECT_TRUE(frame.hasUnsavedChanges(ledger::Kind::Expense));
    EXPECT_TRUE(frame.hasUnsavedChanges(ledger::Kind::Income));
    EXPECT_EQ(expenseGrid(frame)->cell(2, 2), QString::fromUtf16(GetParam().name));
    connection.database().close(); // commits what is pending
    // Checked after the commit on purpose: had any part of the failed save stayed pending in the
    // transaction, closing would have made it permanent and it would show here.
    EXPECT_EQ(sheet(1), QStringLiteral(";stored one;1"));
    EXPECT_EQ(sheet(2), QStringLiteral(";stored income;2"));
    // The other half of the rule: only the sheet's own work was undone, and the year inserted
    // before it was committed.
    EXPECT_EQ(file.scalar(QStringLiteral("select GOD from YEARS where ID = 77")), QStringLiteral("2077"));
}

// The first name is 70 + 70 + 11 = 151 characters long. The second is short enough, but its cup
// sign has no place in code page 1251, while the Cyrillic letters before it do.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailure,
    ::testing::Values(FailureCase{"name longer than its column",
                                  u"0123456789012345678901234567890123456789012345678901234567890123456789"
                                  u"0123456789012345678901234567890123456789012345678901234567890123456789"
                                  u"0123456789X"},
                      FailureCase{"character outside code page 1251", u"Кофе ☕"}));

} // namespace
