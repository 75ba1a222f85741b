// Creating, renaming and deleting projects, and marking standing
// operations, through the real accounting window offscreen.

#include "accounting/accounting_window.h"
#include "accounting/project_name_dialog.h"
#include "platform/text/number_text.h"
#include "platform/widgets/tab_strip.h"
#include "sheet/sheet_frame.h"
#include "support/gui.h"
#include "support/accounting_fixture.h"
#include "support/modal.h"
#include "support/qt_printers.h"
#include "support/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::test::clickTab;
using tally::test::typeInto;
using tally::test::typeText;
using tally::widgets::StringGrid;
using tally::widgets::TabStrip;

namespace {

// Has to be armed before the click that opens the dialog: the click comes back only when the
// dialog has closed, so the steps must already be waiting to run inside it. Callers hold the
// returned wait in a local variable through that click.
[[nodiscard]] test::ModalWait whenNameDialogOpens(std::function<void(tally::accounting::ProjectNameDialog&)> steps)
{
    return test::whenModalOpens<tally::accounting::ProjectNameDialog>(std::move(steps));
}

// Fills in the name and confirms with Button2. The name is captured by value because the lambda
// runs after this function has returned.
[[nodiscard]] test::ModalWait answerName(const QString& name)
{
    return whenNameDialogOpens([name](tally::accounting::ProjectNameDialog& d) {
        child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(name);
        child<QPushButton>(d, QStringLiteral("Button2"))->click();
    });
}

// The tests count on the starting data: project 1 "Семья" and project 2 "Дача" behind a first tab
// "Все проекты", and no rows in OPERATION or CONSTOPER. Two connections are in play: `file` is the
// test's own and reads what is committed, while `connection` is the program's, with one
// transaction shared by its windows.
class ProjectTest : public test::AccountingTest {
protected:
    // Opened by the member initializer, so the window already exists when the body of a derived
    // fixture's constructor runs. A fixture that has to change the database's structure must close
    // it first.
    std::unique_ptr<tally::accounting::AccountingWindow> form = openWindow();

    // Looked up anew at every call, so it stays right after a test has replaced `form` with
    // another window.
    tally::sheet::SheetFrame& frame() { return *sheetFrame(*form); }
    QStringList tabs() const
    {
        QStringList out;
        for (int i = 0; i < projectTabs(*form)->count(); ++i)
            out << projectTabs(*form)->tabText(i);
        return out;
    }
    // Tab 0 stands for all projects and has no id, so project k of projectIds() belongs to tab k +
    // 1: two projects make three tabs. The names come through the test's own connection, so a tab
    // whose project was never committed fails here too.
    void expectStripAndIdsInStep()
    {
        // Guards the indexing below. ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(projectTabs(*form)->count(), form->projectIds().size() + 1);
        for (int k = 0; k < form->projectIds().size(); ++k)
            EXPECT_EQ(file.scalar(QStringLiteral("select NAME from PROJECTS where ID = %1").arg(form->projectIds()[k])),
                      projectTabs(*form)->tabText(k + 1));
    }
    // Rows written by the test's own connection become visible to the
    // window's transaction (a snapshot) once it starts anew.
    void newSnapshot() { connection.commitAndStart(); }

    // Stores a standing operation directly: kind 1 goes with the expense grid, kind 2 with the
    // income grid. The amount enters the SQL unquoted, so it must be a number with a decimal point
    // ("0.1", not "0,1") and must not be empty.
    void standing(int kind, const QString& name, const QString& amount)
    {
        // The name and the amount go into one arg() call, which replaces both places in a single
        // pass, so a percent sign in the name is not taken for a place to fill.
        file.execute(QStringLiteral("insert into CONSTOPER (KIND, NAME, SUMMA) values (%1, '%2', %3)")
                         .arg(kind)
                         .arg(name, amount));
    }
};

// Follows the whole course of a creation: the edited sheet is saved under its old project, the
// project row is added, its tab is selected, and the standing operations are copied into the sheet
// of the selected month.
TEST_F(ProjectTest, CreatingWhileASheetIsEditedSavesItThenCopiesTheStandingOperations)
{
    // One operation of each kind, to see that the copy puts each into its own grid.
    standing(1, QStringLiteral("Интернет"), QStringLiteral("650"));
    standing(2, QStringLiteral("Проценты"), QStringLiteral("0.1"));
    clickTab(monthTabs(*form), 3);
    clickTab(projectTabs(*form), 1);
    // Column 3 is the amount, 2 the name and 1 the day. An amount alone, without a name, is enough
    // for the row to be saved.
    typeInto(expenseGrid(frame()), 3, 1, QStringLiteral("99"));

    const auto dialog = answerName(QStringLiteral("Ремонт"));
    addProjectButton(*form)->click();

    // ID_PRO = 1 is the point: the 99 belongs to the project it was typed in, not to the one
    // created by the same click.
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = 1 and SUMMA = 99 and ID_Y = 1")), 1);
    EXPECT_EQ(tabs().last(), QStringLiteral("Ремонт"));
    // Tab 0 is all projects and tabs 1 and 2 are the existing ones, so the new project is tab 3.
    EXPECT_EQ(projectTabs(*form)->tabIndex(), 3);
    expectStripAndIdsInStep();
    const qint32 id = form->projectIds().last();
    EXPECT_EQ(id, file.scalar(QStringLiteral("select ID from PROJECTS where NAME = 'Ремонт'")).toInt());
    // Its sheet of March of the selected year holds the standing operations, without a day.
    EXPECT_TRUE(frame().isEditable());
    EXPECT_EQ(frame().shownSheet()->projectId, id);
    EXPECT_EQ(expenseGrid(frame())->cell(2, 1), QStringLiteral("Интернет"));
    EXPECT_EQ(expenseGrid(frame())->cell(1, 1), QString());
    EXPECT_EQ(expenseGrid(frame())->cell(3, 1), QStringLiteral("650"));
    EXPECT_EQ(incomeGrid(frame())->cell(2, 1), QStringLiteral("Проценты"));
    EXPECT_EQ(incomeGrid(frame())->cell(3, 1), QStringLiteral("0,1"));
    // One row for each standing operation, and nothing of the 99 typed in the other project's
    // sheet.
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from OPERATION where ID_PRO = %1 and ID_MON = 3 and ID_Y = 1").arg(id)),
        2);
    EXPECT_TRUE(renameProjectButton(*form)->isEnabled());
    EXPECT_TRUE(deleteProjectButton(*form)->isEnabled());
    EXPECT_TRUE(messages.shown().isEmpty());
}

// No month is selected here, so there is no single sheet that could receive the standing
// operation. The project is created all the same.
TEST_F(ProjectTest, CreatingUnderAllMonthsCopiesNothing)
{
    standing(1, QStringLiteral("Интернет"), QStringLiteral("650"));
    const auto dialog = answerName(QStringLiteral("Пусто"));
    addProjectButton(*form)->click();
    const qint32 id = form->projectIds().last();
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = %1").arg(id)), 0);
    EXPECT_FALSE(frame().isEditable()); // its summary over the months
    EXPECT_EQ(expenseTotal(frame())->text(), QStringLiteral("0,00"));
}

// A name does not identify a project: two with the same name must stay apart by id, in the strip
// as in the table.
TEST_F(ProjectTest, DuplicateNamesGetTheirOwnIds)
{
    for (int i = 0; i < 2; ++i) {
        // Each opening of the dialog needs its own wait, so it is made anew in every turn of the
        // loop.
        const auto dialog = answerName(QStringLiteral("Семья"));
        addProjectButton(*form)->click();
    }
    expectStripAndIdsInStep();
    const QVector<qint32> ids = form->projectIds();
    ASSERT_EQ(ids.size(), 4);
    // A set drops repeated values, so a size of 4 means that all four ids differ.
    EXPECT_EQ(QSet<qint32>(ids.begin(), ids.end()).size(), 4);
    EXPECT_EQ(ids[2], 3);
    EXPECT_EQ(ids[3], 4);
}

// A name the database cannot take, with the part of the error message that explains why.
struct BadName {
    const char* title;
    QString name;
    const char* reason; // in the database's message
};

class CreateFailure : public ProjectTest, public ::testing::WithParamInterface<BadName> {};

// A refused name must leave nothing half done: one message, the same tabs, the same two projects
// and no copied operations.
TEST_P(CreateFailure, LeavesNoRowAndNoTab)
{
    // With a standing operation stored and a month selected, a creation that got through would
    // copy one row. Without them the check for an empty OPERATION at the end would prove nothing.
    standing(1, QStringLiteral("Интернет"), QStringLiteral("650"));
    clickTab(monthTabs(*form), 2);
    const QStringList before = tabs();
    const auto dialog = answerName(GetParam().name);
    addProjectButton(*form)->click();
    ASSERT_EQ(messages.shown().size(), 1) << GetParam().title;
    // Only the reason is looked for, so the message may carry other text around it.
    EXPECT_TRUE(messages.shown()[0].text.contains(QString::fromUtf8(GetParam().reason)))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(tabs(), before);
    expectStripAndIdsInStep();
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 0);
}

// "Дом" alone fits Windows-1251; the house does not. In a QString it takes two UTF-16 units (D83C
// DFE0), yet the message has to name it as the one character U+1F3E0.
INSTANTIATE_TEST_SUITE_P(Cases, CreateFailure,
                         ::testing::Values(BadName{"outside code page 1251", QStringLiteral("Дом 🏠"),
                                                   "Символ «🏠» (U+1F3E0) нельзя сохранить в кодировке Windows-1251."}));

// A sheet typed into while its project is deleted elsewhere is not saved:
// the user is told so and what to do, and the typing stays on the screen.
enum class DeletedBy { AnotherWindow, AnotherProgramSeen, AnotherProgramUnseen };

// Who deletes the project, and the first line of the message the user must then see.
struct ProjectGoneCase {
    const char* title;
    DeletedBy by;
    const char* message;
};

class ProjectGone : public ProjectTest, public ::testing::WithParamInterface<ProjectGoneCase> {};

// The rows are typed in the sheet of month 1 of project 2, the project is deleted behind the
// window's back, and then a change of month makes the window try to save. The save must be
// refused, with the sheet left as it was.
TEST_P(ProjectGone, TheSheetIsNotSavedAndItsRowsStay)
{
    const ProjectGoneCase& c = GetParam();
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 2); // Дача
    typeInto(expenseGrid(frame()), 2, 1, QStringLiteral("Забор"));
    typeInto(expenseGrid(frame()), 3, 1, QStringLiteral("1200"));

    if (c.by == DeletedBy::AnotherWindow) {
        // The second window works on the same database and is closed at the end of this block. The
        // first one still shows "Дача" and holds the typed rows.
        auto other = openWindow();
        clickTab(projectTabs(*other), 2);
        messages.setAnswer(QMessageBox::Yes);
        deleteProjectButton(*other)->click();
        // Read by the test's own connection, so it confirms that the delete was committed before
        // the first window is put to the test.
        ASSERT_EQ(file.scalar(QStringLiteral("select count(*) from PROJECTS where ID = 2")), QStringLiteral("0"));
        // The second window has asked its question by now. The answer is put back and the list
        // emptied, so that the count below covers the first window's message alone.
        messages.setAnswer(QMessageBox::Ok);
        messages.clear();
    } else {
        // The typed rows exist only on the screen, so no entry refers to project 2 and the foreign
        // key lets the delete pass.
        file.execute(QStringLiteral("delete from PROJECTS where ID = 2"));
        if (c.by == DeletedBy::AnotherProgramSeen)
            newSnapshot();
        // Unseen: the window's snapshot still shows the project; the
        // database's foreign key refuses the entries.
    }

    // Leaving the month is what starts the save of the edited sheet.
    clickTab(monthTabs(*form), 2);
    ASSERT_EQ(messages.shown().size(), 1) << c.title;
    // Only the text up to the first line break is compared.
    EXPECT_EQ(messages.shown()[0].text.section(u'\n', 0, 0), QString::fromUtf8(c.message)) << c.title;
    // The strip has to go back to month 1: the rows still on the screen belong to that month, and
    // under tab 2 they would pass for another sheet's.
    EXPECT_EQ(monthTabs(*form)->tabIndex(), 1) << c.title;
    EXPECT_EQ(expenseGrid(frame())->cell(2, 1), QStringLiteral("Забор")) << c.title;
    EXPECT_EQ(expenseGrid(frame())->cell(3, 1), QStringLiteral("1200")) << c.title;
    // Still marked as changed, so the typed rows are not mistaken for saved ones.
    EXPECT_TRUE(frame().hasUnsavedChanges(ledger::Kind::Expense)) << c.title;
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 0) << c.title;
}

// Shared by the two cases in which the program can see for itself that the project is gone.
const char* const kProjectGone = "Проекта этого листа больше нет: его удалили в другом окне или другой программой. "
                                 "Лист не сохранён, ваши строки остались на экране: перенесите их в лист другого "
                                 "проекта (выделите ячейки, скопируйте и вставьте), затем закройте это окно без "
                                 "сохранения.";

// In the last case the program learns of the loss only when the insert is refused, so that message
// speaks of a project, year or month instead of naming the project alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectGone,
    ::testing::Values(ProjectGoneCase{"in another window", DeletedBy::AnotherWindow, kProjectGone},
                      ProjectGoneCase{"by another program", DeletedBy::AnotherProgramSeen, kProjectGone},
                      ProjectGoneCase{"by another program, after the snapshot", DeletedBy::AnotherProgramUnseen,
                                      "Проект, год или месяц этого листа удалён другой программой. Лист не сохранён, "
                                      "ваши строки остались на экране: перенесите их в другой лист (выделите ячейки, "
                                      "скопируйте и вставьте), затем закройте это окно без сохранения."}));

// A name longer than the database keeps is refused in the dialog, which
// stays open with the name to shorten; nothing is written until it fits.
TEST_F(ProjectTest, NameDialogRefusesANameLongerThanTheColumn)
{
    // One letter over the limit of 100. The letter is Cyrillic, so the count in the message has to
    // be of characters, not of UTF-8 bytes, which would be 202.
    const QString tooLong(101, QChar(u'д'));
    bool stayedOpen = false;
    // Capturing by reference is allowed here: the steps run during the click below, while the
    // test's local variables still exist.
    const auto dialog = whenNameDialogOpens([&](tally::accounting::ProjectNameDialog& d) {
        typeText(child<QLineEdit>(d, QStringLiteral("LabeledEdit1")), tooLong);
        child<QPushButton>(d, QStringLiteral("Button2"))->click();
        // Kept for a check after the dialog has closed. As it starts as false, the test also fails
        // if the dialog never opened and these steps never ran.
        stayedOpen = d.isVisible() && !d.confirmed();
        EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS")), 2);
        // Takes the name from 101 letters to 100, the longest that is accepted, and Return then
        // confirms it.
        QTest::keyClick(child<QLineEdit>(d, QStringLiteral("LabeledEdit1")), Qt::Key_Backspace);
        QTest::keyClick(child<QLineEdit>(d, QStringLiteral("LabeledEdit1")), Qt::Key_Return);
    });
    addProjectButton(*form)->click();
    EXPECT_TRUE(stayedOpen);
    // Comparing the whole list shows that the second attempt, with 100 letters, brought no further
    // message.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Имя проекта длиннее 100 знаков (в нём 101): сократите его")});
    EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Ошибка"));
    EXPECT_EQ(tabs().last(), QString(100, QChar(u'д')));
    EXPECT_EQ(file.scalar(QStringLiteral("select NAME from PROJECTS where ID = %1").arg(form->projectIds().last())),
              QString(100, QChar(u'д')));
}

// Enter must do the same as the button, both when the name is refused and when it is taken. Only a
// name with no characters counts as empty; one made of blanks is a name.
TEST_F(ProjectTest, NameDialogRefusesAnEmptyNameAndTakesBlanksAndEnter)
{
    const auto dialog = whenNameDialogOpens([this](tally::accounting::ProjectNameDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Имя проекта"));
        child<QPushButton>(d, QStringLiteral("Button2"))->click(); // empty
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.confirmed());
        QTest::keyClick(child<QLineEdit>(d, QStringLiteral("LabeledEdit1")), Qt::Key_Return); // empty again, by Enter
        // One message for each refused attempt: the first by the button, the second by Enter.
        EXPECT_EQ(messages.texts(),
                  (QStringList{QStringLiteral("Введите имя проекта"), QStringLiteral("Введите имя проекта")}));
        EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Ошибка"));
        QTest::keyClicks(child<QLineEdit>(d, QStringLiteral("LabeledEdit1")), QStringLiteral("   "));
        QTest::keyClick(child<QLineEdit>(d, QStringLiteral("LabeledEdit1")), Qt::Key_Return);
    });
    addProjectButton(*form)->click();
    EXPECT_EQ(tabs().last(), QStringLiteral("   "));
    // The brackets are added by the database, so the three blanks show in the result, and trimming
    // at either end would be noticed.
    EXPECT_EQ(
        file.scalar(
            QStringLiteral("select '[' || NAME || ']' from PROJECTS where ID = %1").arg(form->projectIds().last())),
        QStringLiteral("[   ]"));
}

// Creating a project saves the edited sheet first, but that must wait until the name is confirmed.
// After a cancel the sheet is still unsaved and nothing is stored.
TEST_F(ProjectTest, CancellingChangesNothing)
{
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    typeInto(expenseGrid(frame()), 3, 1, QStringLiteral("5"));
    const auto dialog = whenNameDialogOpens([](tally::accounting::ProjectNameDialog& d) {
        // A name is entered before cancelling, so it is Button1 that stops the creation and not an
        // empty name.
        child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(QStringLiteral("no"));
        child<QPushButton>(d, QStringLiteral("Button1"))->click();
    });
    addProjectButton(*form)->click();
    EXPECT_EQ(tabs().size(), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 0); // nor saved
    EXPECT_TRUE(frame().hasUnsavedChanges(ledger::Kind::Expense));
}

// Unlike creating, renaming has no need to save or reload the sheet: the typed amount stays on the
// screen, still unsaved, and the same tab stays selected.
TEST_F(ProjectTest, RenamingStoresTheNameAndKeepsTheSheetAsItIs)
{
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 2);
    typeInto(expenseGrid(frame()), 3, 1, QStringLiteral("5"));
    QString preset;
    const auto dialog = whenNameDialogOpens([&preset](tally::accounting::ProjectNameDialog& d) {
        // Read before the next line overwrites it; the dialog must open with the present name.
        preset = child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->text();
        child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(QStringLiteral("Дача у реки"));
        child<QPushButton>(d, QStringLiteral("Button2"))->click();
    });
    // click() does nothing on a disabled button, so without this check a disabled one would only
    // show later, as a wrong name.
    ASSERT_TRUE(renameProjectButton(*form)->isEnabled());
    renameProjectButton(*form)->click();
    EXPECT_EQ(preset, QStringLiteral("Дача"));
    EXPECT_EQ(projectTabs(*form)->tabText(2), QStringLiteral("Дача у реки"));
    // The test's own connection sees the new name only if the program has committed it.
    EXPECT_EQ(file.scalar(QStringLiteral("select NAME from PROJECTS where ID = 2")), QStringLiteral("Дача у реки"));
    EXPECT_EQ(expenseGrid(frame())->cell(3, 1), QStringLiteral("5"));
    EXPECT_TRUE(frame().hasUnsavedChanges(ledger::Kind::Expense));
    EXPECT_EQ(projectTabs(*form)->tabIndex(), 2);
}

// Goes through the question twice, first answering No and then Yes. The entries lie in several
// months and years and in both kinds, because all of them must go, not only those of the sheet
// shown.
TEST_F(ProjectTest, DeletingAsksThenRemovesEveryEntryAndTheRow)
{
    // The columns are kind, project, month, year, caption and amount. Three rows belong to project
    // 1, and the fourth, of project 2, must survive.
    for (const char* values :
         {"(1, 1, 1, 1, 'a', 1)", "(2, 1, 5, 2, 'b', 2)", "(1, 1, 12, 5, 'c', 3)", "(1, 2, 1, 1, 'd', 4)"})
        file.execute(QStringLiteral("insert into OPERATION (KIND, ID_PRO, ID_MON, ID_Y, CAPTION, SUMMA) values %1")
                         .arg(QString::fromLatin1(values)));
    // The window opened before these rows were written. Without a new snapshot it would not count
    // them in its question.
    newSnapshot();
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    typeInto(expenseGrid(frame()), 3, 3, QStringLiteral("77")); // unsaved edits of the project to delete

    messages.setAnswer(QMessageBox::No);
    deleteProjectButton(*form)->click();
    // Three, though a row with 77 is also on the screen: unsaved rows are not counted.
    EXPECT_EQ(messages.shown().last().text, QStringLiteral("Удалить проект «Семья» и все его 3 операции за все годы?"));
    EXPECT_EQ(messages.shown().last().title, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.shown().last().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(messages.shown().last().defaultButton, QMessageBox::No); // Enter keeps the project
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION")), 4);

    messages.setAnswer(QMessageBox::Yes);
    deleteProjectButton(*form)->click();

    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS where ID = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = 2")), 1);
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Все проекты"), QStringLiteral("Дача")}));
    // The ids move up with the tabs: tab 1 now stands for project 2.
    EXPECT_EQ(form->projectIds(), QVector<qint32>{2});
    // With its project gone the window falls back to the summary of all projects, which cannot be
    // edited.
    EXPECT_EQ(projectTabs(*form)->tabIndex(), 0);
    EXPECT_FALSE(frame().isEditable());

    // Moving on saves nothing of the deleted project under another id.
    clickTab(projectTabs(*form), 1);
    // By now tab 1 is "Дача". Leaving its sheet would store the 77 under project 2 if the edits
    // had outlived the delete.
    clickTab(monthTabs(*form), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where SUMMA = 77")), 0);
}

// A number of entries and the full question expected for it, including the Russian form of the
// noun.
struct DeleteQuestionCase {
    int entries;
    const char* question;
};

class DeleteQuestion : public ProjectTest, public ::testing::WithParamInterface<DeleteQuestionCase> {};

// The entry numbered i gets kind i mod 2 + 1, month i mod 12 + 1 and year i mod 5 + 1, so number
// 13 is income of month 2 in year 4. The count in the question must take them all in. The answer
// is No, so every entry must still be there afterwards.
TEST_P(DeleteQuestion, SaysWhatGoesWithTheProject)
{
    // Entries of "Дача" spread over years, months and both kinds.
    file.execute(QStringLiteral("execute block as declare i integer = 0; begin "
                                "while (i < %1) do begin "
                                "insert into OPERATION (KIND, ID_PRO, ID_MON, ID_Y, CAPTION, SUMMA) "
                                "values (mod(:i, 2) + 1, 2, mod(:i, 12) + 1, mod(:i, 5) + 1, 'e', 1); "
                                "i = i + 1; end end")
                     .arg(GetParam().entries));
    // An entry of another project, which must not raise the count: with 0 entries the question
    // still says there are none.
    file.execute(QStringLiteral("insert into OPERATION (KIND, ID_PRO, ID_MON, ID_Y, CAPTION, SUMMA) "
                                "values (1, 1, 1, 1, 'other project', 1)"));
    newSnapshot();
    clickTab(projectTabs(*form), 2);
    messages.setAnswer(QMessageBox::No);
    deleteProjectButton(*form)->click();
    ASSERT_EQ(messages.texts(), QStringList{QString::fromUtf8(GetParam().question)});
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where ID_PRO = 2")), GetParam().entries);
    EXPECT_EQ(tabs().size(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DeleteQuestion,
    ::testing::Values(DeleteQuestionCase{0, "Удалить проект «Дача»? Операций в нём нет."},
                      DeleteQuestionCase{1, "Удалить проект «Дача» и его 1 операцию за все годы?"},
                      DeleteQuestionCase{12, "Удалить проект «Дача» и все его 12 операций за все годы?"},
                      DeleteQuestionCase{21, "Удалить проект «Дача» и его 21 операцию за все годы?"},
                      DeleteQuestionCase{1234, "Удалить проект «Дача» и все его 1\u00a0234 операции "
                                               "за все годы?"}),
    [](const auto& info) { return "Entries" + std::to_string(info.param.entries); });

TEST_F(ProjectTest, TheDeleteButtonStandsApartFromTheOthers)
{
    // The free space between the right edge of the rename button and the left edge of the delete
    // button.
    const int gap =
        deleteProjectButton(*form)->x() - (renameProjectButton(*form)->x() + renameProjectButton(*form)->width());
    EXPECT_GE(gap, 16);
    EXPECT_EQ(renameProjectButton(*form)->x(),
              addProjectButton(*form)->x() + addProjectButton(*form)->width()); // the other two side by side
    // x() counts from the parent widget, so the right edge is mapped to the window before it is
    // compared with the window's width.
    EXPECT_LE(deleteProjectButton(*form)->mapTo(form.get(), QPoint(deleteProjectButton(*form)->width(), 0)).x(),
              form->width());
}

// The delete is committed; reading the reference tables afterwards fails
// (here a computed column of YEARS divides by the number of projects with
// ID 1). The deleted project must be gone from the window all the same.
TEST_F(ProjectTest, AFailureAfterTheCommittedDeleteLeavesNoTraceOfTheProject)
{
    // The window goes first, as it uses the connection. With both closed the table can be altered,
    // and the program meets the new column when it attaches again.
    form.reset();
    connection.database().close();
    // While project 1 exists the column gives 1 / 1. Once it is deleted the divisor is 0, so the
    // next reading of this column fails, after the delete itself has been committed.
    file.execute(QStringLiteral("alter table PROJECTS add CHECK_PROJECT computed by "
                                "(1 / (select count(*) from PROJECTS where ID = 1))"));
    form = std::make_unique<tally::accounting::AccountingWindow>(ledger);
    form->show();
    form->fillChoices();
    // With project 1 still present the tables can be read; an error here would mean that the
    // set-up is wrong.
    ASSERT_TRUE(messages.shown().isEmpty());
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    typeInto(expenseGrid(frame()), 3, 1, QStringLiteral("77")); // unsaved edits of the project to delete

    messages.setAnswer(QMessageBox::Yes);
    deleteProjectButton(*form)->click();
    // The question comes first, then the error from reading the tables after the delete.
    ASSERT_EQ(messages.shown().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Удалить проект «Семья»? Операций в нём нет.")); // 77 is not stored
    EXPECT_TRUE(messages.texts()[1].contains(QStringLiteral("divide by zero"))) << messages.texts()[1].toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROJECTS where ID = 1")), 0);
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Все проекты"), QStringLiteral("Дача")}));
    EXPECT_EQ(form->projectIds(), QVector<qint32>{2});
    EXPECT_EQ(projectTabs(*form)->tabIndex(), 0);
    // The typed 77 belonged to the deleted project and must be dropped, or the next change of tab
    // would try to save it.
    EXPECT_FALSE(frame().hasUnsavedChanges(ledger::Kind::Expense));
    EXPECT_FALSE(frame().isEditable());
    // Renaming and deleting need one project, and tab 0 stands for all of them.
    EXPECT_FALSE(deleteProjectButton(*form)->isEnabled());
    EXPECT_FALSE(renameProjectButton(*form)->isEnabled());

    // Tab 1 is now "Дача"; opening its sheet and leaving it must not store the 77 there.
    clickTab(projectTabs(*form), 1);
    clickTab(monthTabs(*form), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from OPERATION where SUMMA = 77")), 0);
}

// ---- standing operations ------------------------------------------------------

void rightClick(StringGrid* grid, int col, int row)
{
    // The grid counts rows and columns from 1, its model from 0. The cell is scrolled into view
    // first, as a click needs a place on the screen.
    grid->scrollTo(grid->model()->index(row - 1, col - 1));
    const QRect cell = grid->cellRect(col, row);
    // cellRect() is in the grid's coordinates while the events go to its viewport, so the point is
    // mapped from one to the other.
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, grid->viewport()->mapFrom(grid, cell.center()));
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, grid->viewport()->mapFrom(grid, cell.center()));
}

// The contents of one row and the state in which the menu item must be after a right click on it.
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

// The item's state is worked out at the right click from the row's name and amount and the grid's
// kind. Where it is enabled, the test also triggers it and looks at what CONSTOPER then holds.
TEST_P(MarkState, PreparedAtTheRightClick)
{
    const MarkCase& c = GetParam();
    if (c.stored)
        standing(1, c.name, c.amount);
    // The window opened before the standing operation was stored and would not find it in its old
    // snapshot.
    newSnapshot();
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    StringGrid* grid = c.kind == 1 ? expenseGrid(frame()) : incomeGrid(frame());
    grid->setCell(2, 4, c.name);
    grid->setCell(3, 4, c.amount);
    standingAction(frame())->setEnabled(!c.enabled); // the opposite, to see it change
    // The click is in the day column, though the name and amount are in columns 2 and 3: the row
    // counts, not the cell.
    rightClick(grid, 1, 4);
    EXPECT_EQ(grid->selectedRow(), 4) << c.title;
    EXPECT_EQ(standingAction(frame())->isEnabled(), c.enabled) << c.title;
    EXPECT_EQ(standingAction(frame())->isChecked(), c.checked) << c.title;
    if (c.enabled) {
        // The click marks (or unmarks) the entry as of the grid clicked.
        standingAction(frame())->trigger();
        const QStringList kinds = file.rows(QStringLiteral("select KIND from CONSTOPER"));
        // Triggering turns the state over: an unchecked item must leave a row of this kind, a
        // checked one must remove it. In the last case a row of kind 1 is already stored, and the
        // click in the income grid must add one of kind 2.
        EXPECT_EQ(kinds.contains(QString::number(c.kind)), !c.checked) << c.title << kinds.join(u'|').toStdString();
    }
}

// A name and a numeric amount are both needed to enable the item. The last case shows that kind is
// part of the match: the same name and amount standing as an expense does not check the item for
// an income.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkState,
    ::testing::Values(
        MarkCase{"empty row", 1, QString(), QString(), false, false, false},
        MarkCase{"name only", 1, QStringLiteral("Аренда"), QString(), false, false, false},
        MarkCase{"word amount", 1, QStringLiteral("Аренда"), QStringLiteral("abc"), false, false, false},
        MarkCase{"amount without a name", 1, QString(), QStringLiteral("100"), false, false, false},
        MarkCase{"name and amount", 1, QStringLiteral("Аренда"), QStringLiteral("3500"), false, true, false},
        MarkCase{"already standing", 1, QStringLiteral("Аренда"), QStringLiteral("3500"), true, true, true},
        MarkCase{"the same in the income grid", 2, QStringLiteral("Аренда"), QStringLiteral("3500"), true, true,
                 false}));

// Marks and unmarks one row in each grid, with a new right click in between so that the program
// looks the entry up again.
TEST_F(ProjectTest, MarkAndUnmarkRoundTrips)
{
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    struct Row {
        StringGrid* grid;
        int kind;
        QString name;
        QString amount;
        // The row as `file` returns it, its columns joined by semicolons and the amount with a
        // decimal comma.
        QString stored;
    };
    const Row rows[] = {
        {expenseGrid(frame()), 1, QStringLiteral("Аренда"), QStringLiteral("3500"), QStringLiteral("1;Аренда;3500")},
        {incomeGrid(frame()), 2, QStringLiteral("Проценты"), QStringLiteral("0,1"), QStringLiteral("2;Проценты;0,1")},
    };
    // Each turn must leave CONSTOPER empty, because the next one compares the whole table with a
    // single row.
    for (const Row& r : rows) {
        r.grid->setCell(2, 5, r.name);
        r.grid->setCell(3, 5, r.amount);
        rightClick(r.grid, 2, 5);
        ASSERT_TRUE(standingAction(frame())->isEnabled());
        ASSERT_FALSE(standingAction(frame())->isChecked());
        standingAction(frame())->trigger(); // checks it: mark
        EXPECT_EQ(file.rows(QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER")), QStringList{r.stored});
        rightClick(r.grid, 3, 5);
        EXPECT_TRUE(standingAction(frame())->isChecked()) << r.name.toStdString();
        standingAction(frame())->trigger(); // unchecks it: unmark
        EXPECT_TRUE(file.rows(QStringLiteral("select KIND from CONSTOPER")).isEmpty());
    }
    // The rows were put in with setCell(), which does not count as an edit the way typing does, so
    // a change reported here would come from marking.
    EXPECT_FALSE(frame().hasUnsavedChanges(ledger::Kind::Expense)); // marking is no edit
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

// Takes one amount the whole way round. The value kept may differ from the text typed, so finding
// the entry again has to allow for the column's precision, both from the typed text and from the
// longer text of the copy.
TEST_P(StandingAmount, IsKeptAtTheColumnsPrecisionFoundAgainCopiedAndUnmarked)
{
    const StandingAmountCase& c = GetParam();
    if (c.singleColumn) {
        // Replaces the table, still empty at this point, with one whose amount column is single
        // precision.
        file.execute(QStringLiteral("drop table CONSTOPER"));
        file.execute(QStringLiteral("create table CONSTOPER (KIND smallint not null, NAME varchar(150), SUMMA float)"));
        connection.database().close(); // the program attaches again and sees the new table
    }
    clickTab(monthTabs(*form), 3);
    clickTab(projectTabs(*form), 1);
    // Typed, not set, so the sheet counts as edited and is saved when the new project is created.
    // The check of project 1's amount below needs that row.
    typeInto(expenseGrid(frame()), 2, 1, QStringLiteral("Продукты"));
    typeInto(expenseGrid(frame()), 3, 1, c.typed);

    rightClick(expenseGrid(frame()), 2, 1);
    ASSERT_TRUE(standingAction(frame())->isEnabled()) << c.title;
    ASSERT_FALSE(standingAction(frame())->isChecked()) << c.title;
    standingAction(frame())->trigger();
    ASSERT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(file.rows(QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER")),
              QStringList{QStringLiteral("1;Продукты;") + c.kept})
        << c.title;
    // The cell still says what was typed, for instance 4220,05, while a single column holds
    // 4220,0498046875. The two must match all the same.
    rightClick(expenseGrid(frame()), 3, 1);
    EXPECT_TRUE(standingAction(frame())->isChecked()) << c.title << ": found again from the same text";

    const auto dialog = answerName(QStringLiteral("Ремонт"));
    addProjectButton(*form)->click();
    const qint32 id = form->projectIds().last();
    ASSERT_EQ(frame().shownSheet()->projectId, id) << c.title;
    EXPECT_EQ(expenseGrid(frame())->cell(2, 1), QStringLiteral("Продукты")) << c.title;
    EXPECT_EQ(expenseGrid(frame())->cell(3, 1), c.kept) << c.title;
    // The whole result is compared, so the new project must have exactly one entry, with the
    // amount as CONSTOPER keeps it.
    EXPECT_EQ(file.rows(QStringLiteral("select CAPTION, SUMMA from OPERATION where ID_PRO = %1").arg(id)),
              QStringList{QStringLiteral("Продукты;") + c.kept})
        << c.title;
    // The sheet it was marked in keeps what was typed.
    EXPECT_EQ(text::parseFloat(file.scalar(QStringLiteral("select SUMMA from OPERATION where ID_PRO = 1"))),
              text::parseFloat(c.typed))
        << c.title;

    // The copy is the same standing operation: marked, and unmarked from it.
    rightClick(expenseGrid(frame()), 2, 1);
    // With a single column the copy's cell shows the rounded amount, not the typed one, and must
    // still be recognized.
    EXPECT_TRUE(standingAction(frame())->isChecked()) << c.title;
    standingAction(frame())->trigger();
    EXPECT_TRUE(file.rows(QStringLiteral("select KIND from CONSTOPER")).isEmpty()) << c.title;
    rightClick(expenseGrid(frame()), 3, 1);
    EXPECT_FALSE(standingAction(frame())->isChecked()) << c.title;
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// A single keeps 24 significant bits. Near 4220 its values lie 1/2048 apart, so 4220,05 falls to
// 4220 + 102/2048 = 4220,0498046875. 1e10 is 9765625 times 1024, and 9765625 fits in 24 bits, so
// it stays exact in both columns. The other single amounts show 15 significant digits.
INSTANTIATE_TEST_SUITE_P(
    Amounts, StandingAmount,
    ::testing::Values(
        StandingAmountCase{"kopecks, double column", false, QStringLiteral("4220,05"), QStringLiteral("4220,05")},
        StandingAmountCase{"0,1, double column", false, QStringLiteral("0,1"), QStringLiteral("0,1")},
        StandingAmountCase{"1e10, double column", false, QStringLiteral("1e10"), QStringLiteral("10000000000")},
        StandingAmountCase{"a refund, double column", false, QStringLiteral("-1500,37"), QStringLiteral("-1500,37")},
        StandingAmountCase{"kopecks, single column", true, QStringLiteral("4220,05"),
                           QStringLiteral("4220,0498046875")},
        StandingAmountCase{"0,1, single column", true, QStringLiteral("0,1"), QStringLiteral("0,100000001490116")},
        StandingAmountCase{"1e10, single column", true, QStringLiteral("1e10"), QStringLiteral("10000000000")},
        StandingAmountCase{"a refund, single column", true, QStringLiteral("-1500,37"),
                           QStringLiteral("-1500,36999511719")}));

// Both grids hold a complete row, so marking the wrong one would succeed and show only in what is
// stored.
TEST_F(ProjectTest, TheItemActsOnTheRowOfTheGridRightClickedLast)
{
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    incomeGrid(frame())->setCell(2, 5, QStringLiteral("Премия"));
    incomeGrid(frame())->setCell(3, 5, QStringLiteral("100"));
    expenseGrid(frame())->setCell(2, 2, QStringLiteral("Хлеб"));
    expenseGrid(frame())->setCell(3, 2, QStringLiteral("50"));
    rightClick(incomeGrid(frame()), 2, 5);
    // Selects a row in the other grid after the right click; the item must still act on the income
    // row.
    expenseGrid(frame())->selectCell(2, 2);
    standingAction(frame())->trigger();
    EXPECT_EQ(file.rows(QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER")),
              QStringList{QStringLiteral("2;Премия;100")});
}

// The window opens on a summary, where a row is not an entry that could be marked. Once a month
// and a project are selected, the same grid gets its menu.
TEST_F(ProjectTest, SummariesHaveNoMenu)
{
    EXPECT_EQ(expenseGrid(frame())->popupMenu(), nullptr);
    // Switched on by hand, so that a right click which did prepare the item and disabled it would
    // be noticed.
    standingAction(frame())->setEnabled(true);
    rightClick(expenseGrid(frame()), 2, 1);
    EXPECT_TRUE(standingAction(frame())->isEnabled()); // untouched
    clickTab(monthTabs(*form), 1);
    clickTab(projectTabs(*form), 1);
    EXPECT_EQ(expenseGrid(frame())->popupMenu(), entryMenu(frame()));
}

// ---- a commit that fails ----------------------------------------------------------
//
// The database refuses every commit while COMMIT_BLOCK holds a row (a
// trigger on transaction commit raises its exception). The row is put in
// the program's own transaction, before the operation starts, so only the
// program's commits see it, and the operation's own undo keeps it.

const QString kRefused = QStringLiteral("Подтверждение запрещено проверкой");

// operationName() uses these values as indexes, so its table must keep the same order.
enum class Operation {
    SavingTheSheet,
    CreatingAProject,
    RenamingAProject,
    DeletingAProject,
    MarkingAStandingOperation
};

// Compares three views before and after a refused commit: what the window shows, what the program
// reads in its own transaction, and what is stored.
class FailedCommit : public ProjectTest, public ::testing::WithParamInterface<Operation> {
protected:
    // The base fixture has already opened a window at this point. It is closed with its
    // connection, the trigger is created, and a new window opens on a connection that knows of it.
    FailedCommit()
    {
        // Database triggers are read when a connection attaches.
        form.reset();
        connection.database().close();
        file.execute(QStringLiteral("create table COMMIT_BLOCK (ID integer)"));
        file.execute(QStringLiteral("create exception COMMIT_REFUSED '%1'").arg(kRefused));
        // COMMIT_BLOCK is still empty, so the commits of the rest of this set-up pass.
        file.execute(QStringLiteral("create trigger REFUSE_COMMIT on transaction commit as begin "
                                    "if (exists(select 1 from COMMIT_BLOCK)) then exception COMMIT_REFUSED; end"));
        standing(1, QStringLiteral("Интернет"), QStringLiteral("650"));
        // An entry in the March sheet of project 1, the one the test opens. It is also the single
        // operation named in the question before deleting.
        file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "values (1, 'stored', 3, 1, 3, 1)"));
        form = openWindow();
    }

    // Runs SQL in the program's own transaction and does not commit, so the change stays pending
    // there and the test's connection cannot see it.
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
        for (qint32 id : form->projectIds())
            ids << QString::number(id);
        // The flags come out as 0 or 1. Having it all in one string lets a single comparison cover
        // the tabs, the ids, the unsaved changes and the buttons.
        out << QStringLiteral("ids %1; month tab %2, project tab %3; changed %4/%5; rename %6, delete %7")
                   .arg(ids.join(QLatin1Char(',')))
                   .arg(monthTabs(*form)->tabIndex())
                   .arg(projectTabs(*form)->tabIndex())
                   .arg(frame().hasUnsavedChanges(ledger::Kind::Expense))
                   .arg(frame().hasUnsavedChanges(ledger::Kind::Income))
                   .arg(renameProjectButton(*form)->isEnabled())
                   .arg(deleteProjectButton(*form)->isEnabled());
        // Every row is taken, empty ones too, so a row that moved or vanished shows. Row 0 is not
        // an entry, so the loop starts at 1.
        for (const StringGrid* grid : {expenseGrid(frame()), incomeGrid(frame())})
            for (int r = 1; r < grid->rowCount(); ++r)
                out << grid->cell(1, r) + QLatin1Char(';') + grid->cell(2, r) + QLatin1Char(';') + grid->cell(3, r);
        return out;
    }
    // What the program reads in its own transaction: the project strip
    // and the sheet of March, project 1, in a window opened afresh.
    QStringList programView()
    {
        // The new window shares the program's connection, so it also sees work that is pending. It
        // closes on return.
        auto other = openWindow();
        QStringList out;
        for (int i = 0; i < projectTabs(*other)->count(); ++i)
            out << projectTabs(*other)->tabText(i);
        clickTab(monthTabs(*other), 3);
        clickTab(projectTabs(*other), 1);
        for (int r = 1; r < expenseGrid(*other)->rowCount(); ++r)
            if (!expenseGrid(*other)->cell(3, r).isEmpty())
                out << expenseGrid(*other)->cell(2, r) + QLatin1Char(';') + expenseGrid(*other)->cell(3, r);
        return out;
    }
    // What is stored, read by the test's own connection.
    QStringList storedData() const
    {
        // Holds committed rows only. The fixed order lets two readings be compared as plain lists.
        return file.rows(QStringLiteral("select ID, NAME from PROJECTS order by ID"))
               + file.rows(
                   QStringLiteral("select KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y from OPERATION order by ID"))
               + file.rows(QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER order by NAME"));
    }
};

// Each operation runs up against a refused commit. It must report the error, undo its own work in
// the shared transaction and put the window back, without rolling back what others have pending
// there.
TEST_P(FailedCommit, ShowsTheErrorAndChangesNothingButKeepsOtherPendingWork)
{
    const Operation op = GetParam();
    clickTab(monthTabs(*form), 3);
    clickTab(projectTabs(*form), 1);
    // Creating saves an edited sheet first; that commit would fail instead.
    if (op != Operation::CreatingAProject) {
        // Row 1 already holds the stored entry, so the new one goes into row 2 and stays unsaved.
        typeInto(expenseGrid(frame()), 2, 2, QStringLiteral("Аренда"));
        typeInto(expenseGrid(frame()), 3, 2, QStringLiteral("3500"));
    }
    // Work of another kind pending in the shared transaction.
    programExecutes(QStringLiteral("insert into YEARS (ID, GOD) values (77, 2077)"));
    const QStringList seenBefore = programView();
    // The last step that prepares the transaction: from here on every commit by the program fails.
    programExecutes(QStringLiteral("insert into COMMIT_BLOCK (ID) values (1)"));
    const QStringList shown = visible();
    const QStringList before = storedData();
    // The checks below look at the last message, so none may be left over from the set-up.
    ASSERT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

    switch (op) {
    case Operation::SavingTheSheet:
        // Leaving March starts the save. After the refusal the strip must be back on March, which
        // the comparison of visible() covers.
        clickTab(monthTabs(*form), 4);
        break;
    case Operation::CreatingAProject: {
        // The braces of this case are needed: a switch may not jump past an initialized variable
        // into a later case.
        const auto dialog = answerName(QStringLiteral("Ремонт"));
        ASSERT_TRUE(addProjectButton(*form)->isEnabled());
        addProjectButton(*form)->click();
        break;
    }
    case Operation::RenamingAProject: {
        const auto dialog = answerName(QStringLiteral("Семья и дети"));
        ASSERT_TRUE(renameProjectButton(*form)->isEnabled());
        renameProjectButton(*form)->click();
        break;
    }
    case Operation::DeletingAProject:
        messages.setAnswer(QMessageBox::Yes);
        ASSERT_TRUE(deleteProjectButton(*form)->isEnabled());
        deleteProjectButton(*form)->click();
        // One operation: the typed row is not stored and does not count. value(0) gives an empty
        // string if there was no message, so the check fails without reading past the list.
        EXPECT_EQ(messages.texts().value(0), QStringLiteral("Удалить проект «Семья» и его 1 операцию за все годы?"));
        break;
    case Operation::MarkingAStandingOperation:
        // Row 2 is the unsaved one: marking does not need the sheet to be saved first.
        rightClick(expenseGrid(frame()), 2, 2);
        ASSERT_TRUE(standingAction(frame())->isEnabled());
        ASSERT_FALSE(standingAction(frame())->isChecked());
        standingAction(frame())->trigger();
        rightClick(expenseGrid(frame()), 3, 2); // asked again, the program finds no mark
        EXPECT_FALSE(standingAction(frame())->isChecked());
        break;
    }

    ASSERT_FALSE(messages.shown().isEmpty());
    // The exception's own text must reach the user, which also proves that it was the commit that
    // failed and nothing before it.
    EXPECT_TRUE(messages.shown().last().text.contains(kRefused)) << messages.shown().last().text.toStdString();
    EXPECT_EQ(messages.shown().last().icon, QMessageBox::Critical);
    // Tabs, ids, typed rows and buttons are all as before, so the user can try again.
    EXPECT_EQ(visible(), shown);
    // A fresh window reads the same too, so the operation was undone in the transaction and not
    // just hidden in the window at hand.
    EXPECT_EQ(programView(), seenBefore);

    // Must go through the program's transaction, the only place where the row exists.
    programExecutes(QStringLiteral("delete from COMMIT_BLOCK"));
    connection.database().close(); // commits what is pending
    // If the operation had left part of its work pending, the commit just made would have stored
    // it, and the two readings would differ.
    EXPECT_EQ(storedData(), before);
    // The pending year must have lived through the operation's undo; a rollback of the whole
    // transaction would have lost it.
    EXPECT_EQ(file.scalar(QStringLiteral("select GOD from YEARS where ID = 77")), QStringLiteral("2077"));
}

// Gives each case a readable name in the test list; GoogleTest allows only letters, digits and
// underscores there.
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
