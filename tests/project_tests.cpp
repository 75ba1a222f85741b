// Creating, renaming and deleting projects, and marking standing
// operations, through the real accounting window offscreen.

#include "accounting/buh_form.h"
#include "accounting/name_project_form.h"
#include "platform/text/number_text.h"
#include "platform/widgets/tab_strip.h"
#include "sheet/project_frame.h"
#include "support/gui.h"
#include "support/accounting_fixture.h"
#include "support/modal.h"
#include "support/qt_printers.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tally;
using tally::test::clickTab;
using tally::test::typeInto;
using tally::test::typeText;
using tally::widgets::StringGrid;
using tally::widgets::TabStrip;

namespace {

[[nodiscard]] test::ModalWait whenNameDialogOpens(std::function<void(TNamePrForm&)> steps)
{
    return test::whenModalOpens<TNamePrForm>(std::move(steps));
}

[[nodiscard]] test::ModalWait answerName(const QString& name)
{
    return whenNameDialogOpens([name](TNamePrForm& d) {
        d.LabeledEdit1->setText(name);
        d.Button2->click();
    });
}

class ProjectTest : public test::AccountingTest {
protected:
    std::unique_ptr<TBuhForm> form = openWindow();

    TProjectFrame& frame() { return *form->sheetFrame; }
    QStringList tabs() const
    {
        QStringList out;
        for (int i = 0; i < form->ProjectTabControl->count(); ++i)
            out << form->ProjectTabControl->tabText(i);
        return out;
    }
    void expectStripAndIdsInStep()
    {
        ASSERT_EQ(form->ProjectTabControl->count(), form->ProjectIds.size() + 1);
        for (int k = 0; k < form->ProjectIds.size(); ++k)
            EXPECT_EQ(file.scalar(QStringLiteral("select NAME from PROJECTS where ID = %1").arg(form->ProjectIds[k])),
                      form->ProjectTabControl->tabText(k + 1));
    }
    // Rows written by the test's own connection become visible to the
    // window's transaction (a snapshot) once it starts anew.
    void newSnapshot() { connection.commitAndStart(); }

    void standing(int kind, const QString& name, const QString& amount)
    {
        file.execute(QStringLiteral("insert into CONSTOPER (KIND, NAME, SUMMA) values (%1, '%2', %3)")
                         .arg(kind).arg(name, amount));
    }
};

TEST_F(ProjectTest, CreatingWhileASheetIsEditedSavesItThenCopiesTheStandingOperations)
{
    standing(1, QStringLiteral("Интернет"), QStringLiteral("650"));
    standing(2, QStringLiteral("Проценты"), QStringLiteral("0.1"));
    clickTab(form->MonthTabControl, 3);
    clickTab(form->ProjectTabControl, 1);
    typeInto(frame().expenseGrid, 3, 1, QStringLiteral("99"));

    const auto dialog = answerName(QStringLiteral("Ремонт"));
    form->AddProBtn->click();

    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = 1 and SUMMA = 99 and ID_Y = 1")), 1);
    EXPECT_EQ(tabs().last(), QStringLiteral("Ремонт"));
    EXPECT_EQ(form->ProjectTabControl->tabIndex(), 3);
    expectStripAndIdsInStep();
    const qint32 id = form->ProjectIds.last();
    EXPECT_EQ(id, file.scalar(QStringLiteral("select ID from PROJECTS where NAME = 'Ремонт'")).toInt());
    // Its sheet of March of the selected year holds the standing operations, without a day.
    EXPECT_TRUE(frame().Editable);
    EXPECT_EQ(frame().Tag, id);
    EXPECT_EQ(frame().expenseGrid->cell(2, 1), QStringLiteral("Интернет"));
    EXPECT_EQ(frame().expenseGrid->cell(1, 1), QString());
    EXPECT_EQ(frame().expenseGrid->cell(3, 1), QStringLiteral("650"));
    EXPECT_EQ(frame().incomeGrid->cell(2, 1), QStringLiteral("Проценты"));
    EXPECT_EQ(frame().incomeGrid->cell(3, 1), QStringLiteral("0,1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = %1 and ID_MON = 3 and ID_Y = 1").arg(id)), 2);
    EXPECT_TRUE(form->UpdProBtn->isEnabled());
    EXPECT_TRUE(form->DelProBtn->isEnabled());
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ProjectTest, CreatingUnderAllMonthsCopiesNothing)
{
    standing(1, QStringLiteral("Интернет"), QStringLiteral("650"));
    const auto dialog = answerName(QStringLiteral("Пусто"));
    form->AddProBtn->click();
    const qint32 id = form->ProjectIds.last();
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = %1").arg(id)), 0);
    EXPECT_FALSE(frame().Editable); // its summary over the months
    EXPECT_EQ(frame().expenseTotal->text(), QStringLiteral("0,00"));
}

TEST_F(ProjectTest, DuplicateNamesGetTheirOwnIds)
{
    for (int i = 0; i < 2; ++i) {
        const auto dialog = answerName(QStringLiteral("Семья"));
        form->AddProBtn->click();
    }
    expectStripAndIdsInStep();
    const QVector<qint32> ids = form->ProjectIds;
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(QSet<qint32>(ids.begin(), ids.end()).size(), 4);
    EXPECT_EQ(ids[2], 3);
    EXPECT_EQ(ids[3], 4);
}

struct BadName {
    const char* title;
    QString name;
    const char* reason; // in the database's message
};

class CreateFailure : public ProjectTest, public ::testing::WithParamInterface<BadName> {};

TEST_P(CreateFailure, LeavesNoRowAndNoTab)
{
    standing(1, QStringLiteral("Интернет"), QStringLiteral("650"));
    clickTab(form->MonthTabControl, 2);
    const QStringList before = tabs();
    const auto dialog = answerName(GetParam().name);
    form->AddProBtn->click();
    ASSERT_EQ(messages.shown().size(), 1) << GetParam().title;
    EXPECT_TRUE(messages.shown()[0].text.contains(QString::fromUtf8(GetParam().reason)))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(tabs(), before);
    expectStripAndIdsInStep();
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateFailure,
                         ::testing::Values(BadName{"outside code page 1251", QStringLiteral("Дом 🏠"),
                                                   "Символ «🏠» (U+1F3E0) нельзя сохранить в кодировке Windows-1251."}));

// A sheet typed into while its project is deleted elsewhere is not saved:
// the user is told so and what to do, and the typing stays on the screen.
enum class DeletedBy { AnotherWindow, AnotherProgramSeen, AnotherProgramUnseen };

struct ProjectGoneCase {
    const char* title;
    DeletedBy by;
    const char* message;
};

class ProjectGone : public ProjectTest, public ::testing::WithParamInterface<ProjectGoneCase> {};

TEST_P(ProjectGone, TheSheetIsNotSavedAndItsRowsStay)
{
    const ProjectGoneCase& c = GetParam();
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 2); // Дача
    typeInto(frame().expenseGrid, 2, 1, QStringLiteral("Забор"));
    typeInto(frame().expenseGrid, 3, 1, QStringLiteral("1200"));

    if (c.by == DeletedBy::AnotherWindow) {
        auto other = openWindow();
        clickTab(other->ProjectTabControl, 2);
        messages.setAnswer(QMessageBox::Yes);
        other->DelProBtn->click();
        ASSERT_EQ(file.scalar(QStringLiteral("select count(*) from PROJECTS where ID = 2")), QStringLiteral("0"));
        messages.setAnswer(QMessageBox::Ok);
        messages.clear();
    } else {
        file.execute(QStringLiteral("delete from PROJECTS where ID = 2"));
        if (c.by == DeletedBy::AnotherProgramSeen)
            newSnapshot();
        // Unseen: the window still shows the project; the save reads
        // what is committed now and finds it gone.
    }

    clickTab(form->MonthTabControl, 2);
    ASSERT_EQ(messages.shown().size(), 1) << c.title;
    EXPECT_EQ(messages.shown()[0].text.section(u'\n', 0, 0), QString::fromUtf8(c.message)) << c.title;
    EXPECT_EQ(form->MonthTabControl->tabIndex(), 1) << c.title;
    EXPECT_EQ(frame().expenseGrid->cell(2, 1), QStringLiteral("Забор")) << c.title;
    EXPECT_EQ(frame().expenseGrid->cell(3, 1), QStringLiteral("1200")) << c.title;
    EXPECT_TRUE(frame().ExpensesChanged) << c.title;
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 0) << c.title;
}

const char* const kProjectGone = "Проекта этого листа больше нет: его удалили в другом окне или другой программой. "
                                 "Лист не сохранён, ваши строки остались на экране: перенесите их в лист другого "
                                 "проекта (выделите ячейки, скопируйте и вставьте), затем закройте это окно без "
                                 "сохранения.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectGone,
    ::testing::Values(ProjectGoneCase{"in another window", DeletedBy::AnotherWindow, kProjectGone},
                      ProjectGoneCase{"by another program", DeletedBy::AnotherProgramSeen, kProjectGone},
                      ProjectGoneCase{"by another program, unseen", DeletedBy::AnotherProgramUnseen,
                                      kProjectGone}));

// A name longer than the database keeps is refused in the dialog, which
// stays open with the name to shorten; nothing is written until it fits.
TEST_F(ProjectTest, NameDialogRefusesANameLongerThanTheColumn)
{
    const QString tooLong(101, QChar(u'д'));
    bool stayedOpen = false;
    const auto dialog = whenNameDialogOpens([&](TNamePrForm& d) {
        typeText(d.LabeledEdit1, tooLong);
        d.Button2->click();
        stayedOpen = d.isVisible() && !d.Accepted;
        EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS")), 2);
        QTest::keyClick(d.LabeledEdit1, Qt::Key_Backspace);
        QTest::keyClick(d.LabeledEdit1, Qt::Key_Return);
    });
    form->AddProBtn->click();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Имя проекта длиннее 100 знаков (в нём 101): сократите его")});
    EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Ошибка"));
    EXPECT_EQ(tabs().last(), QString(100, QChar(u'д')));
    EXPECT_EQ(file.scalar(QStringLiteral("select NAME from PROJECTS where ID = %1").arg(form->ProjectIds.last())),
              QString(100, QChar(u'д')));
}

TEST_F(ProjectTest, NameDialogRefusesAnEmptyNameAndTakesBlanksAndEnter)
{
    const auto dialog = whenNameDialogOpens([this](TNamePrForm& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Имя проекта"));
        d.Button2->click(); // empty
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.Accepted);
        QTest::keyClick(d.LabeledEdit1, Qt::Key_Return); // empty again, by Enter
        EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Введите имя проекта"), QStringLiteral("Введите имя проекта")}));
        EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Ошибка"));
        QTest::keyClicks(d.LabeledEdit1, QStringLiteral("   "));
        QTest::keyClick(d.LabeledEdit1, Qt::Key_Return);
    });
    form->AddProBtn->click();
    EXPECT_EQ(tabs().last(), QStringLiteral("   "));
    EXPECT_EQ(file.scalar(QStringLiteral("select '[' || NAME || ']' from PROJECTS where ID = %1").arg(form->ProjectIds.last())),
              QStringLiteral("[   ]"));
}

TEST_F(ProjectTest, CancellingChangesNothing)
{
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    typeInto(frame().expenseGrid, 3, 1, QStringLiteral("5"));
    const auto dialog = whenNameDialogOpens([](TNamePrForm& d) {
        d.LabeledEdit1->setText(QStringLiteral("no"));
        d.Button1->click();
    });
    form->AddProBtn->click();
    EXPECT_EQ(tabs().size(), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 0); // nor saved
    EXPECT_TRUE(frame().ExpensesChanged);
}

TEST_F(ProjectTest, RenamingStoresTheNameAndKeepsTheSheetAsItIs)
{
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 2);
    typeInto(frame().expenseGrid, 3, 1, QStringLiteral("5"));
    QString preset;
    const auto dialog = whenNameDialogOpens([&preset](TNamePrForm& d) {
        preset = d.LabeledEdit1->text();
        d.LabeledEdit1->setText(QStringLiteral("Дача у реки"));
        d.Button2->click();
    });
    ASSERT_TRUE(form->UpdProBtn->isEnabled());
    form->UpdProBtn->click();
    EXPECT_EQ(preset, QStringLiteral("Дача"));
    EXPECT_EQ(form->ProjectTabControl->tabText(2), QStringLiteral("Дача у реки"));
    EXPECT_EQ(file.scalar(QStringLiteral("select NAME from PROJECTS where ID = 2")), QStringLiteral("Дача у реки"));
    EXPECT_EQ(frame().expenseGrid->cell(3, 1), QStringLiteral("5"));
    EXPECT_TRUE(frame().ExpensesChanged);
    EXPECT_EQ(form->ProjectTabControl->tabIndex(), 2);
}

TEST_F(ProjectTest, DeletingAsksThenRemovesEveryEntryAndTheRow)
{
    for (const char* values : {"(1, 1, 1, 1, 'a', 1)", "(2, 1, 5, 2, 'b', 2)", "(1, 1, 12, 5, 'c', 3)", "(1, 2, 1, 1, 'd', 4)"})
        file.execute(QStringLiteral("insert into OPERATION (KIND, ID_PRO, ID_MON, ID_Y, CAPTION, SUMMA) values %1")
                         .arg(QString::fromLatin1(values)));
    newSnapshot();
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    typeInto(frame().expenseGrid, 3, 3, QStringLiteral("77")); // unsaved edits of the project to delete

    messages.setAnswer(QMessageBox::No);
    form->DelProBtn->click();
    EXPECT_EQ(messages.shown().last().text, QStringLiteral("Удалить проект «Семья» и все его 3 операции за все годы?"));
    EXPECT_EQ(messages.shown().last().title, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.shown().last().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(messages.shown().last().defaultButton, QMessageBox::No); // Enter keeps the project
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 4);

    messages.setAnswer(QMessageBox::Yes);
    form->DelProBtn->click();

    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS where ID = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = 2")), 1);
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Все проекты"), QStringLiteral("Дача")}));
    EXPECT_EQ(form->ProjectIds, QVector<qint32>{2});
    EXPECT_EQ(form->ProjectTabControl->tabIndex(), 0);
    EXPECT_FALSE(frame().Editable);

    // Moving on saves nothing of the deleted project under another id.
    clickTab(form->ProjectTabControl, 1);
    clickTab(form->MonthTabControl, 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where SUMMA = 77")), 0);
}

struct DeleteQuestionCase {
    int entries;
    const char* question;
};

class DeleteQuestion : public ProjectTest, public ::testing::WithParamInterface<DeleteQuestionCase> {};

TEST_P(DeleteQuestion, SaysWhatGoesWithTheProject)
{
    // Entries of "Дача" spread over years, months and both kinds.
    file.execute(QStringLiteral("execute block as declare i integer = 0; begin "
                                "while (i < %1) do begin "
                                "insert into OPERATION (KIND, ID_PRO, ID_MON, ID_Y, CAPTION, SUMMA) "
                                "values (mod(:i, 2) + 1, 2, mod(:i, 12) + 1, mod(:i, 5) + 1, 'e', 1); "
                                "i = i + 1; end end")
                     .arg(GetParam().entries));
    file.execute(QStringLiteral("insert into OPERATION (KIND, ID_PRO, ID_MON, ID_Y, CAPTION, SUMMA) "
                                "values (1, 1, 1, 1, 'other project', 1)"));
    newSnapshot();
    clickTab(form->ProjectTabControl, 2);
    messages.setAnswer(QMessageBox::No);
    form->DelProBtn->click();
    ASSERT_EQ(messages.texts(), QStringList{QString::fromUtf8(GetParam().question)});
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = 2")), GetParam().entries);
    EXPECT_EQ(tabs().size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Counts, DeleteQuestion,
                         ::testing::Values(DeleteQuestionCase{0, "Удалить проект «Дача»? Операций в нём нет."},
                                           DeleteQuestionCase{1, "Удалить проект «Дача» и его 1 операцию за все годы?"},
                                           DeleteQuestionCase{12, "Удалить проект «Дача» и все его 12 операций за все годы?"},
                                           DeleteQuestionCase{21, "Удалить проект «Дача» и его 21 операцию за все годы?"},
                                           DeleteQuestionCase{1234, "Удалить проект «Дача» и все его 1\u00a0234 операции "
                                                                    "за все годы?"}),
                         [](const auto& info) { return "Entries" + std::to_string(info.param.entries); });

TEST_F(ProjectTest, TheDeleteButtonStandsApartFromTheOthers)
{
    const int gap = form->DelProBtn->x() - (form->UpdProBtn->x() + form->UpdProBtn->width());
    EXPECT_GE(gap, 16);
    EXPECT_EQ(form->UpdProBtn->x(), form->AddProBtn->x() + form->AddProBtn->width()); // the other two side by side
    EXPECT_LE(form->DelProBtn->mapTo(form.get(), QPoint(form->DelProBtn->width(), 0)).x(), form->width());
}

// The delete is committed; reading the reference tables afterwards fails
// (here a computed column of YEARS divides by the number of projects with
// ID 1). The deleted project must be gone from the window all the same.
TEST_F(ProjectTest, AFailureAfterTheCommittedDeleteLeavesNoTraceOfTheProject)
{
    form.reset();
    connection.database().close();
    file.execute(QStringLiteral("alter table PROJECTS add CHECK_PROJECT computed by "
                                "(1 / (select count(*) from PROJECTS where ID = 1))"));
    form = std::make_unique<TBuhForm>(ledger);
    form->show();
    form->FormCreate();
    ASSERT_TRUE(messages.shown().isEmpty());
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    typeInto(frame().expenseGrid, 3, 1, QStringLiteral("77")); // unsaved edits of the project to delete

    messages.setAnswer(QMessageBox::Yes);
    form->DelProBtn->click();
    ASSERT_EQ(messages.shown().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Удалить проект «Семья»? Операций в нём нет.")); // 77 is not stored
    EXPECT_TRUE(messages.texts()[1].contains(QStringLiteral("divide by zero"))) << messages.texts()[1].toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS where ID = 1")), 0);
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Все проекты"), QStringLiteral("Дача")}));
    EXPECT_EQ(form->ProjectIds, QVector<qint32>{2});
    EXPECT_EQ(form->ProjectTabControl->tabIndex(), 0);
    EXPECT_FALSE(frame().ExpensesChanged);
    EXPECT_FALSE(frame().Editable);
    EXPECT_FALSE(form->DelProBtn->isEnabled());
    EXPECT_FALSE(form->UpdProBtn->isEnabled());

    clickTab(form->ProjectTabControl, 1);
    clickTab(form->MonthTabControl, 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where SUMMA = 77")), 0);
}

// ---- standing operations ------------------------------------------------------

void rightClick(StringGrid* grid, int col, int row)
{
    grid->scrollTo(grid->model()->index(row - 1, col - 1));
    const QRect cell = grid->cellRect(col, row);
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, grid->viewport()->mapFrom(grid, cell.center()));
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, grid->viewport()->mapFrom(grid, cell.center()));
}

struct MarkCase {
    const char* title;
    int kind;
    QString name;
    QString amount;
    bool stored; // CONSTOPER already holds (1, name, amount)
    bool enabled;
    bool checked;
};

class MarkState : public ProjectTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkState, PreparedAtTheRightClick)
{
    const MarkCase& c = GetParam();
    if (c.stored)
        standing(1, c.name, c.amount);
    newSnapshot();
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    StringGrid* grid = c.kind == 1 ? frame().expenseGrid : frame().incomeGrid;
    grid->setCell(2, 4, c.name);
    grid->setCell(3, 4, c.amount);
    frame().standingAction->setEnabled(!c.enabled); // the opposite, to see it change
    rightClick(grid, 1, 4);
    EXPECT_EQ(grid->selectedRow(), 4) << c.title;
    EXPECT_EQ(int(frame().PopupKind), c.kind) << c.title;
    EXPECT_EQ(frame().standingAction->isEnabled(), c.enabled) << c.title;
    EXPECT_EQ(frame().standingAction->isChecked(), c.checked) << c.title;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkState,
    ::testing::Values(MarkCase{"empty row", 1, QString(), QString(), false, false, false},
                      MarkCase{"name only", 1, QStringLiteral("Аренда"), QString(), false, false, false},
                      MarkCase{"word amount", 1, QStringLiteral("Аренда"), QStringLiteral("abc"), false, false, false},
                      MarkCase{"amount without a name", 1, QString(), QStringLiteral("100"), false, false, false},
                      MarkCase{"name and amount", 1, QStringLiteral("Аренда"), QStringLiteral("3500"), false, true, false},
                      MarkCase{"already standing", 1, QStringLiteral("Аренда"), QStringLiteral("3500"), true, true, true},
                      MarkCase{"the same in the income grid", 2, QStringLiteral("Аренда"), QStringLiteral("3500"), true,
                               true, false}));

TEST_F(ProjectTest, MarkAndUnmarkRoundTrips)
{
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    struct Row {
        StringGrid* grid;
        int kind;
        QString name;
        QString amount;
        QString stored;
    };
    const Row rows[] = {
        {frame().expenseGrid, 1, QStringLiteral("Аренда"), QStringLiteral("3500"), QStringLiteral("1;Аренда;3500")},
        {frame().incomeGrid, 2, QStringLiteral("Проценты"), QStringLiteral("0,1"), QStringLiteral("2;Проценты;0,1")},
    };
    for (const Row& r : rows) {
        r.grid->setCell(2, 5, r.name);
        r.grid->setCell(3, 5, r.amount);
        rightClick(r.grid, 2, 5);
        ASSERT_TRUE(frame().standingAction->isEnabled());
        ASSERT_FALSE(frame().standingAction->isChecked());
        frame().standingAction->trigger(); // checks it: mark
        EXPECT_EQ(file.rows(QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER")), QStringList{r.stored});
        rightClick(r.grid, 3, 5);
        EXPECT_TRUE(frame().standingAction->isChecked()) << r.name.toStdString();
        frame().standingAction->trigger(); // unchecks it: unmark
        EXPECT_TRUE(file.rows(QStringLiteral("select KIND from CONSTOPER")).isEmpty());
    }
    EXPECT_FALSE(frame().ExpensesChanged); // marking is no edit
    EXPECT_TRUE(messages.shown().isEmpty());
}

// The amount typed is what a standing operation keeps, at the precision of
// the column that stores it: marked, found again from the same text,
// copied into a new project's sheet and unmarked from the copy, on a
// CONSTOPER whose SUMMA is double precision (as the program's own tool
// makes it) and on one where it is single.
struct StandingAmountCase {
    const char* title;
    bool singleColumn;
    QString typed;
    QString kept; // in CONSTOPER and in the copy, as the program shows it
};

class StandingAmount : public ProjectTest, public ::testing::WithParamInterface<StandingAmountCase> {};

TEST_P(StandingAmount, IsKeptAtTheColumnsPrecisionFoundAgainCopiedAndUnmarked)
{
    const StandingAmountCase& c = GetParam();
    if (c.singleColumn) {
        file.execute(QStringLiteral("drop table CONSTOPER"));
        file.execute(QStringLiteral("create table CONSTOPER (KIND smallint not null, NAME varchar(150), SUMMA float)"));
        connection.database().close(); // the program attaches again and sees the new table
    }
    clickTab(form->MonthTabControl, 3);
    clickTab(form->ProjectTabControl, 1);
    typeInto(frame().expenseGrid, 2, 1, QStringLiteral("Продукты"));
    typeInto(frame().expenseGrid, 3, 1, c.typed);

    rightClick(frame().expenseGrid, 2, 1);
    ASSERT_TRUE(frame().standingAction->isEnabled()) << c.title;
    ASSERT_FALSE(frame().standingAction->isChecked()) << c.title;
    frame().standingAction->trigger();
    ASSERT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(file.rows(QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER")),
              QStringList{QStringLiteral("1;Продукты;") + c.kept})
        << c.title;
    rightClick(frame().expenseGrid, 3, 1);
    EXPECT_TRUE(frame().standingAction->isChecked()) << c.title << ": found again from the same text";

    const auto dialog = answerName(QStringLiteral("Ремонт"));
    form->AddProBtn->click();
    const qint32 id = form->ProjectIds.last();
    ASSERT_EQ(frame().Tag, id) << c.title;
    EXPECT_EQ(frame().expenseGrid->cell(2, 1), QStringLiteral("Продукты")) << c.title;
    EXPECT_EQ(frame().expenseGrid->cell(3, 1), c.kept) << c.title;
    EXPECT_EQ(file.rows(QStringLiteral("select CAPTION, SUMMA from OPERATION where ID_PRO = %1").arg(id)),
              QStringList{QStringLiteral("Продукты;") + c.kept})
        << c.title;
    // The sheet it was marked in keeps what was typed.
    EXPECT_EQ(text::parseFloat(file.scalar(QStringLiteral("select SUMMA from OPERATION where ID_PRO = 1"))),
              text::parseFloat(c.typed))
        << c.title;

    // The copy is the same standing operation: marked, and unmarked from it.
    rightClick(frame().expenseGrid, 2, 1);
    EXPECT_TRUE(frame().standingAction->isChecked()) << c.title;
    frame().standingAction->trigger();
    EXPECT_TRUE(file.rows(QStringLiteral("select KIND from CONSTOPER")).isEmpty()) << c.title;
    rightClick(frame().expenseGrid, 3, 1);
    EXPECT_FALSE(frame().standingAction->isChecked()) << c.title;
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, StandingAmount,
    ::testing::Values(
        StandingAmountCase{"kopecks, double column", false, QStringLiteral("4220,05"), QStringLiteral("4220,05")},
        StandingAmountCase{"0,1, double column", false, QStringLiteral("0,1"), QStringLiteral("0,1")},
        StandingAmountCase{"1e10, double column", false, QStringLiteral("1e10"), QStringLiteral("10000000000")},
        StandingAmountCase{"a refund, double column", false, QStringLiteral("-1500,37"), QStringLiteral("-1500,37")},
        StandingAmountCase{"kopecks, single column", true, QStringLiteral("4220,05"), QStringLiteral("4220,0498046875")},
        StandingAmountCase{"0,1, single column", true, QStringLiteral("0,1"), QStringLiteral("0,100000001490116")},
        StandingAmountCase{"1e10, single column", true, QStringLiteral("1e10"), QStringLiteral("10000000000")},
        StandingAmountCase{"a refund, single column", true, QStringLiteral("-1500,37"),
                           QStringLiteral("-1500,36999511719")}));

TEST_F(ProjectTest, TheItemActsOnTheRowOfTheGridRightClickedLast)
{
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    frame().incomeGrid->setCell(2, 5, QStringLiteral("Премия"));
    frame().incomeGrid->setCell(3, 5, QStringLiteral("100"));
    frame().expenseGrid->setCell(2, 2, QStringLiteral("Хлеб"));
    frame().expenseGrid->setCell(3, 2, QStringLiteral("50"));
    rightClick(frame().incomeGrid, 2, 5);
    frame().expenseGrid->selectCell(2, 2);
    frame().standingAction->trigger();
    EXPECT_EQ(file.rows(QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER")), QStringList{QStringLiteral("2;Премия;100")});
}

TEST_F(ProjectTest, SummariesHaveNoMenu)
{
    EXPECT_EQ(frame().expenseGrid->popupMenu(), nullptr);
    frame().standingAction->setEnabled(true);
    rightClick(frame().expenseGrid, 2, 1);
    EXPECT_TRUE(frame().standingAction->isEnabled()); // untouched
    clickTab(form->MonthTabControl, 1);
    clickTab(form->ProjectTabControl, 1);
    EXPECT_EQ(frame().expenseGrid->popupMenu(), frame().entryMenu);
}

// ---- a commit that fails ----------------------------------------------------------
//
// The database refuses every commit while COMMIT_BLOCK holds a row (a
// trigger on transaction commit raises its exception). The row is put in
// the program's own transaction, before the operation starts, so only the
// program's commits see it, and the operation's own undo keeps it.

const QString kRefused = QStringLiteral("Подтверждение запрещено проверкой");

enum class Operation { SavingTheSheet, CreatingAProject, RenamingAProject, DeletingAProject, MarkingAStandingOperation };

class FailedCommit : public ProjectTest, public ::testing::WithParamInterface<Operation> {
protected:
    FailedCommit()
    {
        // Database triggers are read when a connection attaches.
        form.reset();
        connection.database().close();
        file.execute(QStringLiteral("create table COMMIT_BLOCK (ID integer)"));
        file.execute(QStringLiteral("create exception COMMIT_REFUSED '%1'").arg(kRefused));
        file.execute(QStringLiteral("create trigger REFUSE_COMMIT on transaction commit as begin "
                                    "if (exists(select 1 from COMMIT_BLOCK)) then exception COMMIT_REFUSED; end"));
        standing(1, QStringLiteral("Интернет"), QStringLiteral("650"));
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "values (1, 'stored', 3, 1, 3, 1)"));
        form = openWindow();
    }

    void programExecutes(const QString& sql)
    {
        db::Query statement(connection.database(), connection.transaction());
        statement.addSql(sql);
        statement.exec();
    }
    // What the user sees of the window.
    QStringList visible()
    {
        QStringList out{tabs().join(QLatin1Char('|'))};
        QStringList ids;
        for (qint32 id : form->ProjectIds)
            ids << QString::number(id);
        out << QStringLiteral("ids %1; month tab %2, project tab %3; changed %4/%5; rename %6, delete %7")
                   .arg(ids.join(QLatin1Char(',')))
                   .arg(form->MonthTabControl->tabIndex())
                   .arg(form->ProjectTabControl->tabIndex())
                   .arg(frame().ExpensesChanged)
                   .arg(frame().IncomeChanged)
                   .arg(form->UpdProBtn->isEnabled())
                   .arg(form->DelProBtn->isEnabled());
        for (const StringGrid* grid : {frame().expenseGrid, frame().incomeGrid})
            for (int r = 1; r < grid->rowCount(); ++r)
                out << grid->cell(1, r) + QLatin1Char(';') + grid->cell(2, r) + QLatin1Char(';') + grid->cell(3, r);
        return out;
    }
    // What the program reads in its own transaction: the project strip
    // and the sheet of March, project 1, in a window opened afresh.
    QStringList programView()
    {
        auto other = openWindow();
        QStringList out;
        for (int i = 0; i < other->ProjectTabControl->count(); ++i)
            out << other->ProjectTabControl->tabText(i);
        clickTab(other->MonthTabControl, 3);
        clickTab(other->ProjectTabControl, 1);
        for (int r = 1; r < other->sheetFrame->expenseGrid->rowCount(); ++r)
            if (!other->sheetFrame->expenseGrid->cell(3, r).isEmpty())
                out << other->sheetFrame->expenseGrid->cell(2, r) + QLatin1Char(';') + other->sheetFrame->expenseGrid->cell(3, r);
        return out;
    }
    // What is stored, read by the test's own connection.
    QStringList storedData() const
    {
        return file.rows(QStringLiteral("select ID, NAME from PROJECTS order by ID"))
            + file.rows(QStringLiteral("select KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y from OPERATION order by ID"))
            + file.rows(QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER order by NAME"));
    }
};

TEST_P(FailedCommit, ShowsTheErrorAndChangesNothingButKeepsOtherPendingWork)
{
    const Operation op = GetParam();
    clickTab(form->MonthTabControl, 3);
    clickTab(form->ProjectTabControl, 1);
    // Creating saves an edited sheet first; that commit would fail instead.
    if (op != Operation::CreatingAProject) {
        typeInto(frame().expenseGrid, 2, 2, QStringLiteral("Аренда"));
        typeInto(frame().expenseGrid, 3, 2, QStringLiteral("3500"));
    }
    // Work of another kind pending in the shared transaction.
    programExecutes(QStringLiteral("insert into YEARS (ID, GOD) values (77, 2077)"));
    const QStringList seenBefore = programView();
    programExecutes(QStringLiteral("insert into COMMIT_BLOCK (ID) values (1)"));
    const QStringList shown = visible();
    const QStringList before = storedData();
    ASSERT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

    switch (op) {
    case Operation::SavingTheSheet:
        clickTab(form->MonthTabControl, 4);
        break;
    case Operation::CreatingAProject: {
        const auto dialog = answerName(QStringLiteral("Ремонт"));
        ASSERT_TRUE(form->AddProBtn->isEnabled());
        form->AddProBtn->click();
        break;
    }
    case Operation::RenamingAProject: {
        const auto dialog = answerName(QStringLiteral("Семья и дети"));
        ASSERT_TRUE(form->UpdProBtn->isEnabled());
        form->UpdProBtn->click();
        break;
    }
    case Operation::DeletingAProject:
        messages.setAnswer(QMessageBox::Yes);
        ASSERT_TRUE(form->DelProBtn->isEnabled());
        form->DelProBtn->click();
        EXPECT_EQ(messages.texts().value(0), QStringLiteral("Удалить проект «Семья» и его 1 операцию за все годы?"));
        break;
    case Operation::MarkingAStandingOperation:
        rightClick(frame().expenseGrid, 2, 2);
        ASSERT_TRUE(frame().standingAction->isEnabled());
        ASSERT_FALSE(frame().standingAction->isChecked());
        frame().standingAction->trigger();
        rightClick(frame().expenseGrid, 3, 2); // asked again, the program finds no mark
        EXPECT_FALSE(frame().standingAction->isChecked());
        break;
    }

    ASSERT_FALSE(messages.shown().isEmpty());
    EXPECT_TRUE(messages.shown().last().text.contains(kRefused)) << messages.shown().last().text.toStdString();
    EXPECT_EQ(messages.shown().last().icon, QMessageBox::Critical);
    EXPECT_EQ(visible(), shown);
    EXPECT_EQ(programView(), seenBefore);

    programExecutes(QStringLiteral("delete from COMMIT_BLOCK"));
    connection.database().close(); // commits what is pending
    EXPECT_EQ(storedData(), before);
    EXPECT_EQ(file.scalar(QStringLiteral("select GOD from YEARS where ID = 77")), QStringLiteral("2077"));
}

std::string operationName(const ::testing::TestParamInfo<Operation>& info)
{
    static const char* const names[] = {"SavingTheSheet", "CreatingAProject", "RenamingAProject", "DeletingAProject",
                                        "MarkingAStandingOperation"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Operations, FailedCommit,
                         ::testing::Values(Operation::SavingTheSheet, Operation::CreatingAProject,
                                           Operation::RenamingAProject, Operation::DeletingAProject,
                                           Operation::MarkingAStandingOperation),
                         operationName);

} // namespace
