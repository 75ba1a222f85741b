// The accounting window driven as a user drives it: tabs clicked, text
// typed into the cell editor, windows closed; then the database is read.

#include "accounting/buh_form.h"
#include "app/main_form.h"
#include "data/data_module.h"
#include "platform/text/clock.h"
#include "platform/text/format_settings.h"
#include "platform/widgets/tab_strip.h"
#include "sheet/project_frame.h"
#include "support/gui.h"
#include "support/message_recorder.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QScrollBar>
#include <QWheelEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tally;
using tally::test::clickTab;
using tally::test::MessageRecorder;
using tally::test::typeInto;
using tally::test::typeText;
using tally::test::TempDatabase;
using tally::widgets::StringGrid;
using tally::widgets::TabStrip;

namespace {




void chooseYear(TBuhForm& form, int index)
{
    form.ComboBox1->setCurrentIndex(index);
    emit form.ComboBox1->activated(index); // as a user's pick does
}

// Years 1..5 are 2024..2028; projects 1 "Семья" and 2 "Дача"; today is
// 5 March 2026.
class WindowTest : public ::testing::Test {
protected:
    TempDatabase file;
    MessageRecorder messages;
    TDataModule1 module;
    ledger::Ledger ledger{module};

    void SetUp() override
    {
        text::Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        module.IBDatabase1.setName(file.path());
        module.MonthLimit = 13;
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (2, 'Дача')"));
    }
    void TearDown() override { text::Clock::reset(); }

    std::unique_ptr<TBuhForm> open()
    {
        auto form = std::make_unique<TBuhForm>(ledger);
        form->show();
        form->FormCreate();
        return form;
    }
    QStringList stored(int kind, int month, int project, int year) const
    {
        return file.rows(QStringLiteral("select NUM, CAPTION, SUMMA from OPERATION where KIND=%1 and ID_MON=%2 "
                                        "and ID_PRO=%3 and ID_Y=%4 order by ID")
                             .arg(kind).arg(month).arg(project).arg(year));
    }
};

TEST_F(WindowTest, OpensOnTheFirstYearWithBothStripsAndTheMonthSummary)
{
    auto form = open();
    QStringList years;
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        years << form->ComboBox1->itemText(i);
    EXPECT_EQ(years, (QStringList{"2024", "2025", "2026", "2027", "2028"}));
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->SelectedYearId(), 1);
    EXPECT_EQ(form->MonthTabControl->count(), 13);
    EXPECT_EQ(form->MonthTabControl->tabText(0), QStringLiteral("Все месяцы"));
    EXPECT_EQ(form->MonthTabControl->tabText(3), QStringLiteral("Март"));
    EXPECT_EQ(form->MonthIds.size(), 12);
    EXPECT_EQ(form->ProjectTabControl->tabText(0), QStringLiteral("Все проекты"));
    EXPECT_EQ(form->ProjectIds, (QVector<qint32>{1, 2}));
    EXPECT_TRUE(form->AddProBtn->isEnabled());
    EXPECT_FALSE(form->UpdProBtn->isEnabled());
    EXPECT_FALSE(form->DelProBtn->isEnabled());
    EXPECT_EQ(form->ProjectFrame1->RasGrid->cell(2, 1), QStringLiteral("Январь"));
    EXPECT_FALSE(form->ProjectFrame1->Editable);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бухгалтерия "));
    EXPECT_EQ(form->BitBtn1->toolTip(), QStringLiteral("Поменять данные местами"));
    // What a screen reader finds.
    EXPECT_EQ(form->ComboBox1->accessibleName(), QStringLiteral("Год:"));
    EXPECT_EQ(form->ProjectFrame1->RasGrid->accessibleName(), QStringLiteral("Расход"));
    EXPECT_EQ(form->ProjectFrame1->PriGrid->accessibleName(), QStringLiteral("Приход"));
    EXPECT_EQ(form->ProjectFrame1->Edit3->accessibleName(), QStringLiteral("Итого"));
}

TEST_F(WindowTest, MonthLimitDecidesTheMonthTabs)
{
    module.MonthLimit = 5;
    EXPECT_EQ(open()->MonthTabControl->count(), 6);
    module.MonthLimit = 0;
    auto form = open();
    EXPECT_EQ(form->MonthTabControl->count(), 1);
    EXPECT_TRUE(form->MonthIds.isEmpty());
}

TEST_F(WindowTest, EmptyYearsTableOpensWithoutAYear)
{
    file.execute(QStringLiteral("delete from YEARS"));
    auto form = open();
    EXPECT_EQ(form->ComboBox1->count(), 0);
    EXPECT_EQ(form->ProjectFrame1->Edit1->text(), QStringLiteral("0,00"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(WindowTest, WithoutAYearThePickerHasNoDefaultDateAndSaysSoOnce)
{
    file.execute(QStringLiteral("delete from YEARS"));
    auto form = open();
    clickTab(form->MonthTabControl, 4);
    clickTab(form->ProjectTabControl, 1);
    TProjectFrame& f = *form->ProjectFrame1;
    f.RasGrid->setFocus();
    f.RasGrid->selectCell(1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown().isEmpty(); }, 3000));
    f.RasGrid->viewport()->repaint();
    QTest::qWait(20);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("'01.4.' is not a valid date.")});
    EXPECT_FALSE(f.DateEdit1->isVisible());
}

TEST_F(WindowTest, TabPairsChooseTheViewAndTheStripChoosesItsShape)
{
    auto form = open();
    TProjectFrame& f = *form->ProjectFrame1;
    struct Step {
        const char* title;
        TabStrip* strip;
        int tab;
        const char* firstName; // column 2 of line 1
        bool editable;
        bool projectButtons;
    };
    const Step steps[] = {
        {"one project over the months", form->ProjectTabControl, 1, "Январь", false, true},
        {"month sheet", form->MonthTabControl, 3, "", true, true},
        {"one month over the projects", form->ProjectTabControl, 0, "Семья", false, false},
        {"all, reached by the month strip: by month", form->MonthTabControl, 0, "Январь", false, false},
        {"another project", form->ProjectTabControl, 2, "Январь", false, true},
        {"all, reached by the project strip: by project", form->ProjectTabControl, 0, "Семья", false, false},
    };
    for (const Step& s : steps) {
        clickTab(s.strip, s.tab);
        EXPECT_EQ(s.strip->tabIndex(), s.tab) << s.title;
        EXPECT_EQ(f.RasGrid->cell(2, 1), QString::fromUtf8(s.firstName)) << s.title;
        EXPECT_EQ(f.Editable, s.editable) << s.title;
        EXPECT_EQ(form->UpdProBtn->isEnabled(), s.projectButtons) << s.title;
        EXPECT_EQ(form->DelProBtn->isEnabled(), s.projectButtons) << s.title;
        EXPECT_TRUE(form->AddProBtn->isEnabled());
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(WindowTest, SwapButtonTwiceRestoresTheLayout)
{
    auto form = open();
    form->BitBtn1->click();
    EXPECT_EQ(form->ProjectFrame1->GroupBox2->x(), 0);
    form->BitBtn1->click();
    EXPECT_EQ(form->ProjectFrame1->GroupBox1->x(), 0);
}

TEST_F(WindowTest, TypingFollowsEveryKeystrokeAndLeavingTheMonthSavesTheSheet)
{
    auto form = open();
    chooseYear(*form, 2); // 2026
    clickTab(form->MonthTabControl, 3);
    clickTab(form->ProjectTabControl, 1);
    TProjectFrame& f = *form->ProjectFrame1;

    typeInto(f.RasGrid, 2, 1, QStringLiteral("Хлеб"));
    EXPECT_TRUE(f.ExpensesChanged);
    EXPECT_TRUE(f.RasGrid->cell(1, 1).isEmpty()); // a name brings no date
    typeInto(f.RasGrid, 3, 1, QString());
    QStringList totals;
    for (const QString& key : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral(","), QStringLiteral("5")}) {
        typeText(f.RasGrid->cellEditor(), key);
        totals << f.Edit1->text();
    }
    EXPECT_EQ(totals, (QStringList{"1,00", "12,00", "12,00", "12,50"}));
    EXPECT_EQ(f.RasGrid->cell(1, 1), QStringLiteral("05.03.2026")); // the current month's sheet
    EXPECT_EQ(f.Edit3->text(), QStringLiteral("-12,50"));

    typeInto(f.PriGrid, 3, 1, QStringLiteral("1000"));
    EXPECT_TRUE(f.PriGrid->cell(1, 1).isEmpty()); // income gets no date of its own
    EXPECT_EQ(f.Edit3->text(), QStringLiteral("987,50"));

    clickTab(form->MonthTabControl, 4);
    EXPECT_EQ(stored(1, 3, 1, 3), QStringList{QStringLiteral("05.03.2026;Хлеб;12,5")});
    EXPECT_EQ(stored(2, 3, 1, 3), QStringList{QStringLiteral(";;1000")});
    EXPECT_TRUE(f.RasGrid->cell(2, 1).isEmpty()); // April's sheet

    // Straight onto a selected cell, as users type: the first key opens the
    // editor and counts.
    f.RasGrid->setFocus();
    f.RasGrid->selectCell(3, 2);
    for (const QChar key : QStringLiteral("75"))
        typeText(f.RasGrid->cellEditor() ? f.RasGrid->cellEditor() : f.RasGrid, key); // where the focus is
    EXPECT_EQ(f.RasGrid->cell(3, 2), QStringLiteral("75"));
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("75,00"));
    EXPECT_TRUE(f.ExpensesChanged);
    EXPECT_TRUE(f.RasGrid->cell(1, 2).isEmpty()); // not the current month
    clickTab(form->MonthTabControl, 3);
    EXPECT_EQ(f.RasGrid->cell(2, 1), QStringLiteral("Хлеб"));
    EXPECT_EQ(stored(1, 4, 1, 3), QStringList{QStringLiteral(";;75")});
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(WindowTest, PastingManyLinesIntoACellKeepsWhatWasPasted)
{
    auto form = open();
    clickTab(form->MonthTabControl, 2);
    clickTab(form->ProjectTabControl, 1);
    StringGrid* g = form->ProjectFrame1->RasGrid;
    QGuiApplication::clipboard()->setText(QStringLiteral("Молоко\nХлеб\nСыр"));
    g->editCell(2, 1);
    QTest::keyClick(g->cellEditor(), Qt::Key_V, Qt::ControlModifier);
    const QString pasted = g->cell(2, 1);
    EXPECT_TRUE(pasted.contains(QStringLiteral("Молоко"))) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains(QStringLiteral("Сыр")));
    EXPECT_TRUE(form->ProjectFrame1->ExpensesChanged);
    typeInto(g, 3, 1, QStringLiteral("3"));
    clickTab(form->MonthTabControl, 3);
    EXPECT_EQ(stored(1, 2, 1, 1), QStringList{QStringLiteral(";") + pasted + QStringLiteral(";3")});
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(WindowTest, AnAmountInTheLastRowAddsARowANameDoesNot)
{
    auto form = open();
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    StringGrid* g = form->ProjectFrame1->PriGrid;
    typeInto(g, 2, 17, QStringLiteral("name"));
    EXPECT_EQ(g->rowCount(), 18);
    typeInto(g, 3, 17, QStringLiteral("5"));
    EXPECT_EQ(g->rowCount(), 19);
    EXPECT_EQ(g->cell(0, 18), QStringLiteral("18"));
    QTest::keyClicks(g->cellEditor(), QStringLiteral("0"));
    EXPECT_EQ(g->rowCount(), 19); // row 17 is no longer the last
    EXPECT_EQ(form->ProjectFrame1->RasGrid->rowCount(), 18);
}

TEST_F(WindowTest, DatePickerSitsOnTheSelectedDayCellAndWritesItsDate)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(form->MonthTabControl, 4);
    clickTab(form->ProjectTabControl, 1);
    TProjectFrame& f = *form->ProjectFrame1;
    f.RasGrid->setFocus();
    f.RasGrid->selectCell(1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.DateEdit1->isVisible(); }, 3000));
    EXPECT_EQ(f.DateEdit1->date(), QDate(2026, 4, 1));
    EXPECT_FALSE(f.ExpensesChanged); // presetting is no change
    const QRect cell = f.RasGrid->cellRect(1, 2);
    EXPECT_EQ(f.DateEdit1->geometry().topLeft(), f.RasGrid->mapTo(f.GroupBox1, cell.topLeft()));

    f.DateEdit1->setDate(QDate(2026, 4, 20));
    EXPECT_EQ(f.RasGrid->cell(1, 2), QStringLiteral("20.04.2026"));
    EXPECT_TRUE(f.ExpensesChanged);

    f.RasGrid->selectCell(2, 2);
    EXPECT_FALSE(f.DateEdit1->isVisible());

    f.PriGrid->setCell(1, 3, QStringLiteral("15.04.2026"));
    f.PriGrid->setFocus();
    f.PriGrid->selectCell(1, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.DateEdit2->isVisible(); }, 3000));
    EXPECT_EQ(f.DateEdit2->date(), QDate(2026, 4, 15));
    EXPECT_FALSE(f.IncomeChanged);
}

TEST_F(WindowTest, SummariesShowNoPicker)
{
    auto form = open();
    TProjectFrame& f = *form->ProjectFrame1;
    f.RasGrid->setFocus();
    f.RasGrid->selectCell(1, 1);
    QTest::qWait(50);
    EXPECT_FALSE(f.DateEdit1->isVisible());
    EXPECT_EQ(f.RasGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(WindowTest, ChoosingAnotherYearSavesUnderTheYearBeingLeft)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(form->MonthTabControl, 2);
    clickTab(form->ProjectTabControl, 2);
    typeInto(form->ProjectFrame1->RasGrid, 3, 1, QStringLiteral("42"));
    chooseYear(*form, 1);
    EXPECT_EQ(stored(1, 2, 2, 3), QStringList{QStringLiteral(";;42")});
    EXPECT_TRUE(stored(1, 2, 2, 2).isEmpty());
    EXPECT_TRUE(form->ProjectFrame1->RasGrid->cell(3, 1).isEmpty()); // 2025's sheet
}

TEST_F(WindowTest, AFailedSaveKeepsTheTabTheTextAndTheStoredSheet)
{
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'stored', 3, 1, 1, 1)"));
    auto form = open();
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    TProjectFrame& f = *form->ProjectFrame1;
    const QString tooLong(151, QLatin1Char('x'));
    typeInto(f.RasGrid, 2, 2, tooLong);
    typeInto(f.RasGrid, 3, 2, QStringLiteral("5"));

    clickTab(form->MonthTabControl, 2);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown()[0].text.contains(QStringLiteral("truncation"))) << messages.shown()[0].text.toStdString();
    EXPECT_EQ(form->MonthTabControl->tabIndex(), 1);
    EXPECT_EQ(f.RasGrid->cell(2, 2), tooLong);
    EXPECT_TRUE(f.ExpensesChanged);
    EXPECT_EQ(stored(1, 1, 1, 1), QStringList{QStringLiteral(";stored;3")});

    // Mended, the same move saves.
    typeInto(f.RasGrid, 2, 2, QString());
    QTest::keyClick(f.RasGrid->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f.RasGrid->cellEditor(), QStringLiteral("short"));
    clickTab(form->MonthTabControl, 2);
    EXPECT_EQ(form->MonthTabControl->tabIndex(), 2);
    EXPECT_EQ(stored(1, 1, 1, 1), (QStringList{QStringLiteral(";stored;3"), QStringLiteral(";short;5")}));
}

TEST_F(WindowTest, TwoWindowsKeepTheirOwnYears)
{
    auto a = open();
    chooseYear(*a, 2); // 2026
    auto b = open();   // opens on 2024
    chooseYear(*b, 1); // 2025
    for (TBuhForm* w : {a.get(), b.get()}) {
        clickTab(w->MonthTabControl, 3);
        clickTab(w->ProjectTabControl, 1);
    }
    typeInto(a->ProjectFrame1->RasGrid, 3, 1, QStringLiteral("1"));
    typeInto(b->ProjectFrame1->RasGrid, 3, 1, QStringLiteral("2"));
    clickTab(b->MonthTabControl, 0);
    clickTab(a->MonthTabControl, 0);
    EXPECT_EQ(stored(1, 3, 1, 3), QStringList{QStringLiteral("05.03.2026;;1")});
    EXPECT_EQ(stored(1, 3, 1, 2), QStringList{QStringLiteral("05.03.2026;;2")});
    // Each summary of all projects reads its own year, whatever ran last.
    clickTab(a->ProjectTabControl, 0);
    clickTab(b->ProjectTabControl, 0);
    EXPECT_EQ(a->ProjectFrame1->RasGrid->cell(3, 1), QStringLiteral("1,00"));
    EXPECT_EQ(b->ProjectFrame1->RasGrid->cell(3, 1), QStringLiteral("2,00"));
}

TEST_F(WindowTest, ClosingTheWindowSavesASheetButNotASummary)
{
    auto form = open();
    clickTab(form->MonthTabControl, 6);
    clickTab(form->ProjectTabControl, 2);
    typeInto(form->ProjectFrame1->PriGrid, 3, 1, QStringLiteral("77"));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(stored(2, 6, 2, 1), QStringList{QStringLiteral(";;77")});

    auto summary = open();
    summary->ProjectFrame1->RasGrid->setCell(3, 1, QStringLiteral("5"));
    summary->ProjectFrame1->ExpensesChanged = true;
    EXPECT_TRUE(summary->close());
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), QStringLiteral("1"));
}

TEST_F(WindowTest, ClosingTheMainWindowSavesEveryOpenSheet)
{
    TMainForm main;
    main.Timer1.stop();
    main.N7Click();
    main.N7Click();
    const auto windows = main.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    int amount = 10;
    for (QMdiSubWindow* w : windows) {
        auto* form = static_cast<TBuhForm*>(w->widget());
        clickTab(form->MonthTabControl, 1);
        clickTab(form->ProjectTabControl, amount / 10);
        typeInto(form->ProjectFrame1->RasGrid, 3, 1, QString::number(amount));
        amount += 10;
    }
    main.close();
    EXPECT_FALSE(module.IBDatabase1.isOpen());
    EXPECT_EQ(stored(1, 1, 1, 1), QStringList{QStringLiteral(";;10")});
    EXPECT_EQ(stored(1, 1, 2, 1), QStringList{QStringLiteral(";;20")});
}

// Stored amounts shown and written back under the users' locale: what
// Russian users see, and nothing stored changes but what they typed.
TEST_F(WindowTest, AmountsShowInTheUsersFormAndTypingOneLeavesTheOthersExact)
{
    ASSERT_EQ(text::FormatSettings::current().decimalSeparator, QLatin1Char(','));
    for (const char* values : {"(1, 'Хлеб', 100)", "(1, 'Молоко', 250.5)", "(1, 'Спички', 0.1)",
                               "(1, 'Дом', 10000000000)", "(2, 'Зарплата', 3500)"})
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "select k, c, s, 1, 3, 3 from (select %1 from RDB$DATABASE) as t(k, c, s)")
                         .arg(QString::fromUtf8(values).mid(1).chopped(1)));
    auto form = open();
    chooseYear(*form, 2);
    clickTab(form->MonthTabControl, 3);
    clickTab(form->ProjectTabControl, 1);
    TProjectFrame& f = *form->ProjectFrame1;
    QStringList shown;
    for (int r = 1; r <= 4; ++r)
        shown << f.RasGrid->cell(3, r);
    EXPECT_EQ(shown, (QStringList{"100", "250,5", "0,1", "10000000000"}));
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("1,000000035E10")); // 10000000350.6 to ten digits
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("3500,00"));

    typeInto(f.RasGrid, 3, 5, QStringLiteral("12,5"));
    clickTab(form->MonthTabControl, 4);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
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

    clickTab(form->MonthTabControl, 3);
    EXPECT_EQ(f.RasGrid->cell(3, 5), QStringLiteral("12,5"));
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("1,000000036E10"));
}

// What a user types as an amount and what the save makes of it.
struct AmountCase {
    const char* typed;
    std::optional<const char*> stored; // nothing: the save is refused
};

class AmountTyped : public WindowTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountTyped, IsStoredOrRefusesTheSaveNamingGridRowAndText)
{
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'stored', 250.5, 1, 1, 1)"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'second', 100, 1, 1, 1)"));
    auto form = open();
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    TProjectFrame& f = *form->ProjectFrame1;
    const QString typed = QString::fromUtf8(GetParam().typed);
    typeInto(f.RasGrid, 3, 3, QStringLiteral("1"));
    typeInto(f.RasGrid, 2, 3, QStringLiteral("new"));
    typeInto(f.RasGrid, 3, 3, QString());
    QTest::keyClick(f.RasGrid->cellEditor(), Qt::Key_Backspace);
    typeText(f.RasGrid->cellEditor(), typed);

    clickTab(form->MonthTabControl, 2);
    if (GetParam().stored) {
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(form->MonthTabControl->tabIndex(), 2);
        QStringList expected{QStringLiteral(";stored;250,5"), QStringLiteral(";second;100")};
        if (**GetParam().stored)
            expected << QStringLiteral(";new;") + QString::fromUtf8(*GetParam().stored);
        EXPECT_EQ(stored(1, 1, 1, 1), expected);
    } else {
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Расход, строка 3: \"%1\" — не число.").arg(typed));
        EXPECT_EQ(form->MonthTabControl->tabIndex(), 1);
        EXPECT_TRUE(f.ExpensesChanged);
        EXPECT_EQ(f.RasGrid->cell(3, 3), typed);
        EXPECT_EQ(stored(1, 1, 1, 1), (QStringList{QStringLiteral(";stored;250,5"), QStringLiteral(";second;100")}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AmountTyped,
                         ::testing::Values(AmountCase{"1 500", "1500"}, AmountCase{"1\u00a0500,25", "1500,25"},
                                           AmountCase{"12,5", "12,5"}, AmountCase{"12.5", "12,5"},
                                           AmountCase{"", ""}, AmountCase{"100р", std::nullopt},
                                           AmountCase{"abc", std::nullopt}, AmountCase{"1e400", std::nullopt},
                                           AmountCase{"1 50", std::nullopt}));

TEST_F(WindowTest, TheWheelOverTheVisiblePickerScrollsTheSheetNotTheDate)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(form->MonthTabControl, 4);
    clickTab(form->ProjectTabControl, 1);
    TProjectFrame& f = *form->ProjectFrame1;
    f.RasGrid->setRowCount(60);
    f.RasGrid->setFocus();
    f.RasGrid->selectCell(1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.DateEdit1->isVisible(); }, 3000));
    const auto wheel = [&](QWidget* target, int delta) {
        const QPoint at = target->rect().center();
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    wheel(f.DateEdit1, 120); // up: the day would become the 2nd
    EXPECT_EQ(f.DateEdit1->date(), QDate(2026, 4, 1));
    EXPECT_TRUE(f.RasGrid->cell(1, 2).isEmpty());
    EXPECT_FALSE(f.ExpensesChanged);
    const int scrolledBefore = f.RasGrid->verticalScrollBar()->value();
    wheel(f.DateEdit1, -120);
    EXPECT_GT(f.RasGrid->verticalScrollBar()->value(), scrolledBefore);
    EXPECT_FALSE(f.ExpensesChanged);

    // With the keyboard focus in the picker the wheel is the user's choice.
    f.RasGrid->verticalScrollBar()->setValue(0);
    f.RasGrid->selectCell(1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.DateEdit1->isVisible(); }, 3000));
    QTest::mouseClick(f.DateEdit1, Qt::LeftButton, {}, QPoint(5, f.DateEdit1->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.DateEdit1->hasFocus(); }, 3000));
    wheel(f.DateEdit1, 120);
    EXPECT_EQ(f.RasGrid->cell(1, 2), QStringLiteral("02.04.2026"));
    EXPECT_TRUE(f.ExpensesChanged);
}

TEST_F(WindowTest, PickingTheDateThePickerShowsWritesIt)
{
    auto form = open();
    chooseYear(*form, 2);
    clickTab(form->MonthTabControl, 4);
    clickTab(form->ProjectTabControl, 1);
    TProjectFrame& f = *form->ProjectFrame1;
    f.RasGrid->setFocus();
    f.RasGrid->selectCell(1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.DateEdit1->isVisible(); }, 3000));
    ASSERT_EQ(f.DateEdit1->date(), QDate(2026, 4, 1));

    // Open the calendar as a user does and take the date it offers.
    QTest::mouseClick(f.DateEdit1, Qt::LeftButton, {}, QPoint(f.DateEdit1->width() - 4, f.DateEdit1->height() / 2));
    QCalendarWidget* calendar = f.DateEdit1->calendarWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }, 3000));
    QWidget* days = calendar->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(f.RasGrid->cell(1, 2), QStringLiteral("01.04.2026"));
    EXPECT_TRUE(f.ExpensesChanged);
    typeInto(f.RasGrid, 3, 2, QStringLiteral("9"));
    clickTab(form->MonthTabControl, 5);
    EXPECT_EQ(stored(1, 4, 1, 3), QStringList{QStringLiteral("01.04.2026;;9")});
}

TEST_F(WindowTest, GridsArePlainWhitePaperWithCentredText)
{
    auto form = open();
    StringGrid* g = form->ProjectFrame1->RasGrid;
    g->setFocus();
    g->selectCell(2, 1); // the selected cell of a summary
    QTest::qWait(20);
    const QImage image = g->grab().toImage();
    const QColor white = g->palette().color(QPalette::Base);
    const QRect title(g->verticalHeader()->width() + g->frameWidth() + g->columnViewportPosition(1),
                      g->frameWidth(), g->columnWidth(1), g->horizontalHeader()->height());
    const QRect selected = g->cellRect(2, 1);
    for (const QRect& r : {title, selected}) {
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
    EXPECT_NEAR((left + right) / 2.0, title.center().x(), 3);
}

} // namespace
