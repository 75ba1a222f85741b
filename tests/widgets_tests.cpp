// The grid and the tab strip the forms are written against, and the
// tests' own wait for modal dialogs.

#include "platform/widgets/string_grid.h"
#include "platform/widgets/tab_strip.h"
#include "support/gui.h"
#include "support/modal.h"
#include "support/qt_printers.h"

#include <QDialog>
#include <QTest>
#include <gtest/gtest-spi.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <gtest/gtest.h>

using tally::widgets::StringGrid;
using tally::widgets::TabStrip;

namespace {

// Both handlers put strip.tabIndex() into the log at the moment their signal runs, so the log
// shows the order: "changing 0" can be written only while the old tab is still selected, "changed
// 1" only after the move.
TEST(TabStrip, TellsChangingWithTheOldTabAndChangedAfterForUserPicksOnly)
{
    TabStrip strip;
    strip.resize(400, 30);
    strip.show();
    QStringList events;
    QObject::connect(&strip, &TabStrip::changing,
                     [&](bool&) { events << QStringLiteral("changing %1").arg(strip.tabIndex()); });
    QObject::connect(&strip, &TabStrip::changed, [&] { events << QStringLiteral("changed %1").arg(strip.tabIndex()); });
    // The handlers are connected before the first tab is added, so a signal raised by adding,
    // selecting or removing from code would land in events.
    strip.addTab(QStringLiteral("all"));
    EXPECT_EQ(strip.tabIndex(), 0); // the first tab added is the selected one
    strip.addTab(QStringLiteral("one"));
    strip.addTab(QStringLiteral("two"));
    strip.setTabIndex(2);
    // Tab 2 is the selected one here, so its removal forces the selection to move, and that must
    // be silent too. The next line then puts the strip on tab 0 for the click.
    strip.removeTab(2);
    strip.setTabIndex(0);
    EXPECT_TRUE(events.isEmpty()); // code raises nothing

    tally::test::clickTab(&strip, 1);
    EXPECT_EQ(events, (QStringList{QStringLiteral("changing 0"), QStringLiteral("changed 1")}));
}

TEST(TabStrip, AChangingHandlerCanKeepTheOldTab)
{
    TabStrip strip;
    strip.resize(400, 30);
    strip.show();
    strip.addTab(QStringLiteral("a"));
    strip.addTab(QStringLiteral("b"));
    int changed = 0;
    // The flag comes by reference; setting it to false has to stop the move before tabIndex()
    // changes and before changed is raised.
    QObject::connect(&strip, &TabStrip::changing, [](bool& allow) { allow = false; });
    QObject::connect(&strip, &TabStrip::changed, [&] { ++changed; });
    tally::test::clickTab(&strip, 1);
    EXPECT_EQ(strip.tabIndex(), 0);
    EXPECT_EQ(changed, 0);
}

TEST(TabStrip, AFittingStripKeepsEveryTabInViewAsTabsComeGoAndAreRenamed)
{
    // As the accounting window fills its strips: tab by tab while shown.
    TabStrip strip;
    strip.setFitsTabs(true);
    const auto lastEdge = [&] { return strip.tabRect(strip.count() - 1).right(); };
    const QStringList months{QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
                             QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
                             QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
                             QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    // Room for the texts with less than the style's padding, more than the least.
    int texts = 0;
    for (const QString& month : months)
        texts += strip.fontMetrics().horizontalAdvance(month);
    // Twelve pixels a tab beyond the bare texts, 144 for the twelve months.
    strip.resize(texts + 12 * int(months.size()), 30);
    strip.show();
    for (const QString& month : months)
        strip.addTab(month);
    const int stylePadding = strip.style()->pixelMetric(QStyle::PM_TabBarTabHSpace);
    // Stops the test when the style's padding would fit anyway, since the checks below would then
    // prove nothing about shrinking.
    ASSERT_LT(strip.tabPadding(stylePadding), stylePadding); // the style's own would not fit
    EXPECT_LE(lastEdge(), strip.width()) << "after adding";

    // A longer name takes padding from every tab; a shorter one gives it back.
    const int wide = strip.tabRect(0).width();
    strip.setTabText(11, QStringLiteral("Декабрь 2026"));
    EXPECT_LE(lastEdge(), strip.width()) << "after a longer name";
    EXPECT_LT(strip.tabRect(0).width(), wide);
    strip.setTabText(11, QStringLiteral("Декабрь"));
    // Equality with the width taken before the renaming shows that the padding is worked out from
    // the present texts and does not just shrink step by step.
    EXPECT_EQ(strip.tabRect(0).width(), wide);
    strip.removeTab(11);
    strip.addTab(QStringLiteral("Декабрь 2027"));
    EXPECT_LE(lastEdge(), strip.width()) << "after a tab removed and another added";
}

TEST(StringGrid, CellsCountTheTitleRowAndTheNumberColumn)
{
    StringGrid grid(4);
    grid.setRowCount(18);
    EXPECT_EQ(grid.rowCount(), 18);
    EXPECT_EQ(grid.colCount(), 4);
    // The column comes first, then the row. Row 0 lives in the horizontal header and column 0 in
    // the vertical one, so (2, 0) is horizontalHeaderItem(1) and (0, 17) is
    // verticalHeaderItem(16).
    grid.setCell(0, 0, QStringLiteral("№"));
    grid.setCell(2, 0, QStringLiteral("Название"));
    grid.setCell(0, 17, QStringLiteral("17"));
    grid.setCell(3, 17, QStringLiteral("5"));
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("№"));
    EXPECT_EQ(grid.cell(2, 0), QStringLiteral("Название"));
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), QStringLiteral("Название")); // stays in view
    EXPECT_EQ(grid.verticalHeaderItem(16)->text(), QStringLiteral("17"));
    EXPECT_EQ(grid.cell(3, 17), QStringLiteral("5"));
    grid.setRowCount(19);
    EXPECT_TRUE(grid.cell(0, 18).isEmpty()); // no numbering of its own
    // Column 3 exists but row 40 does not: the write is dropped and the grid does not grow.
    grid.setCell(3, 40, QStringLiteral("out of range"));
    EXPECT_EQ(grid.rowCount(), 19);
}

TEST(StringGrid, EveryKeystrokeIsReportedAfterTheCellHoldsItCodeWritesAreNot)
{
    StringGrid grid(4);
    grid.setRowCount(5);
    grid.show();
    QStringList seen;
    // An entry holds column, row, the signal's text and, after the bar, what the cell holds at
    // that moment; "3,2:1|1" means the cell was written before the signal.
    QObject::connect(&grid, &StringGrid::editTextChanged, [&](int c, int r, const QString& text) {
        seen << QStringLiteral("%1,%2:%3|%4").arg(c).arg(r).arg(text, grid.cell(c, r));
    });
    grid.setCell(2, 1, QStringLiteral("code"));
    EXPECT_TRUE(seen.isEmpty());
    tally::test::typeInto(&grid, 3, 2, QStringLiteral("12"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("3,2:1|1"), QStringLiteral("3,2:12|12")}));
    grid.finishEditing();
    EXPECT_EQ(grid.cell(3, 2), QStringLiteral("12"));
    EXPECT_EQ(grid.cellEditor(), nullptr);

    // With editing off, a key on the selected cell must neither open an editor nor reach the cell.
    grid.setEditable(false);
    grid.selectCell(2, 3);
    QTest::keyClick(&grid, Qt::Key_A);
    EXPECT_EQ(grid.cellEditor(), nullptr);
    EXPECT_TRUE(grid.cell(2, 3).isEmpty());
}

TEST(StringGrid, TitlesAndNumbersStayVisibleWhileScrolling)
{
    StringGrid grid(4);
    grid.resize(300, 150);
    grid.setRowCount(60);
    grid.setCell(1, 0, QStringLiteral("День"));
    grid.show();
    grid.scrollToBottom();
    EXPECT_GT(grid.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(grid.horizontalHeader()->isVisible());
    EXPECT_TRUE(grid.verticalHeader()->isVisible());
    // The title row still begins right under the frame, so it did not move with the rows.
    EXPECT_EQ(grid.horizontalHeader()->geometry().top(), grid.frameWidth());
}

// ---- the wait for a modal dialog ---------------------------------------------------

using namespace std::chrono_literals;

TEST(ModalWait, ADialogThatNeverOpensFailsTheTestAtTheDeadline)
{
    // The wait's own failure is caught here and compared with the text. qWaitFor runs the event
    // loop so that the 50 ms deadline can pass; 5000 ms is just its upper bound.
    EXPECT_NONFATAL_FAILURE(
        {
            const auto wait = tally::test::whenModalOpens<QDialog>([](QDialog& d) { d.accept(); }, 50ms);
            EXPECT_TRUE(QTest::qWaitFor([&] { return wait.ended(); }, 5000));
        },
        "no QDialog dialog opened within 50 ms");
}

TEST(ModalWait, AnotherModalWindowHoldingTheTestIsClosedAtTheDeadline)
{
    // A QDialog is no QLineEdit, so the steps do not run, and exec() returns because the wait
    // closes the dialog at its deadline.
    EXPECT_NONFATAL_FAILURE(
        {
            const auto wait = tally::test::whenModalOpens<QLineEdit>([](QLineEdit&) {}, 50ms);
            QDialog other;
            other.exec(); // would wait for ever
        },
        "no QLineEdit dialog opened within 50 ms");
}

TEST(ModalWait, ADialogOpenedAfterTheWaitEndedIsLeftAlone)
{
    bool acted = false;
    // The wait leaves its scope with no dialog opened, and that end is what reports the failure.
    EXPECT_NONFATAL_FAILURE({ const auto wait = tally::test::whenModalOpens<QDialog>([](QDialog& d) { d.accept(); }); },
                            "no QDialog dialog opened");
    {
        const auto wait = tally::test::whenModalOpens<QDialog>([&acted](QDialog& d) {
            acted = true;
            d.done(7);
        });
        QDialog later;
        // The ended wait would have called accept(), which makes exec() return 1; a result of 7
        // can come from the second wait's done(7).
        EXPECT_EQ(later.exec(), 7); // the live wait's steps, run once
    }
    EXPECT_TRUE(acted);
}

} // namespace
