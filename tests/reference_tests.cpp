// The database path dialog and the years and months reference books,
// through the real dialogs offscreen against real database files.

#include "accounting/accounting_window.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/database_path_dialog.h"
#include "data/connection.h"
#include "platform/text/clock.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/tab_strip.h"
#include "reference/months_dialog.h"
#include "reference/table_model.h"
#include "reference/years_dialog.h"
#include "sheet/sheet_frame.h"
#include "support/guards.h"
#include "support/gui.h"
#include "support/ledger_fixture.h"
#include "support/message_recorder.h"
#include "support/modal.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "support/window_parts.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTableView>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::test::MessageRecorder;
using tally::test::TempDatabase;
using tally::test::whenModalOpens;
using tally::widgets::Navigator;

namespace {

// Both reference books give their grid this object name, so one lookup serves the years and the
// months dialog. Renaming the widget breaks the tests that drive the grid.
widgets::DataGrid* dataGrid(const QObject& d)
{
    return child<widgets::DataGrid>(d, QStringLiteral("DBGrid1"));
}
// The row buttons sit in this navigator, again under one name for both books; press() and click()
// below reach their buttons through it.
widgets::Navigator* navigator(const QObject& d)
{
    return child<widgets::Navigator>(d, QStringLiteral("DBNavigator1"));
}

// ---- the path dialog ------------------------------------------------------------

TEST(PathDialog, RefusesOnlyAnEmptyPath)
{
    // Declared before the dialog and so destroyed after it: a message shown at any point of the
    // dialog's life is still recorded.
    MessageRecorder messages;
    tally::app::DatabasePathDialog d;
    d.show();
    // Button3 is the saving button. With an empty field it reports the error and leaves the dialog
    // open with saved() still false.
    child<QPushButton>(d, QStringLiteral("Button3"))->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вы не ввели путь")});
    EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Ошибка"));
    EXPECT_FALSE(d.saved());
    EXPECT_TRUE(d.isVisible());
    // Three blanks count as a path: the check is for an empty string without trimming, and the
    // text stays in the field exactly as typed.
    child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(QStringLiteral("   "));
    child<QPushButton>(d, QStringLiteral("Button3"))->click();
    EXPECT_TRUE(d.saved());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->text(), QStringLiteral("   "));
}

// One picker serves both halves of the test. The callback reads pick at the time of the call, so
// the first click on Button1 gets a file name and, after pick.reset(), the second gets nothing,
// which stands for a cancelled file dialog.
TEST(PathDialog, PickingAFileReplacesTheTextCancellingKeepsIt)
{
    QString filterSeen;
    std::optional<QString> pick = QStringLiteral("/data/дом.fdb");
    const test::FilePicks picks([&](const QString& filter) {
        filterSeen = filter;
        return pick;
    });
    tally::app::DatabasePathDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Путь к базе данных"));
    child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(QStringLiteral("typed"));
    child<QPushButton>(d, QStringLiteral("Button1"))->click();
    EXPECT_EQ(child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->text(), QStringLiteral("/data/дом.fdb"));
    // The dialog hands over its filter as a description and a mask parted by "|". qtFilter() turns
    // that into Qt's form with the mask in brackets; since the description already names the mask,
    // the mask appears twice in the result.
    EXPECT_EQ(filterSeen, QStringLiteral("Файлы firebird(*.fdb)|*.fdb"));
    EXPECT_EQ(widgets::FileDialogs::qtFilter(filterSeen), QStringLiteral("Файлы firebird(*.fdb) (*.fdb)"));
    pick.reset();
    child<QPushButton>(d, QStringLiteral("Button1"))->click();
    EXPECT_EQ(child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->text(), QStringLiteral("/data/дом.fdb"));
    // Button2 leaves without saving: saved() stays false although the field holds a usable path.
    child<QPushButton>(d, QStringLiteral("Button2"))->click();
    EXPECT_FALSE(d.saved());
}

// Everything a new database holds: its tables' rows and the metadata the
// tool makes (columns, indexes, generators and their values, triggers).
QStringList newDatabaseContents(const QString& path)
{
    // The rows of all the queries go into one flat list in query order, with a row's columns
    // joined by ";", so December reads "12;Декабрь" and two databases compare with a single
    // EXPECT_EQ. Queries that give several rows sort them, because the server promises no order
    // otherwise.
    QStringList out;
    // gen_id with a step of 0 reads a generator without advancing it, so taking this listing does
    // not change the database. Names are trimmed because the system tables pad them with blanks.
    // Indexes whose names start with RDB$ are named by the server itself and are left out.
    for (const char* sql : {
             "select ID, GOD from YEARS order by ID",
             "select ID, NAME from NAMEMONTH order by ID",
             "select count(*) from PROJECTS",
             "select count(*) from OPERATION",
             "select count(*) from CONSTOPER",
             "select trim(RDB$RELATION_NAME), trim(RDB$FIELD_NAME), RDB$FIELD_POSITION, RDB$NULL_FLAG"
             " from RDB$RELATION_FIELDS where RDB$SYSTEM_FLAG = 0 order by 1, 3",
             "select trim(RDB$INDEX_NAME), trim(RDB$RELATION_NAME) from RDB$INDICES where RDB$SYSTEM_FLAG = 0"
             " and RDB$INDEX_NAME not starting with 'RDB$' order by 1",
             "select trim(RDB$GENERATOR_NAME), gen_id(GEN_YEARS_ID, 0), gen_id(GEN_NAMEMONTH_ID, 0)"
             " from RDB$GENERATORS where RDB$SYSTEM_FLAG = 0 order by 1",
             "select trim(RDB$TRIGGER_NAME), RDB$TRIGGER_TYPE from RDB$TRIGGERS where RDB$SYSTEM_FLAG = 0 order by 1",
             "select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE",
         })
        out << TempDatabase::rowsIn(path, QString::fromLatin1(sql));
    return out;
}

// Creates a database through the dialog, then has the command-line tool create another and
// compares the two listings. A change to the schema or the first rows made in one of the two
// places but not in the other fails here.
TEST(PathDialog, CreateMakesTheDatabaseTheToolMakesAndPutsItsPathInTheField)
{
    MessageRecorder messages;
    // Both databases are made in this directory, which is removed with its contents when the test
    // ends.
    QTemporaryDir dir;
    // The blank and the Cyrillic letters in the name take such a path through the whole way: the
    // picker, the server and the text field.
    const QString made = dir.filePath(QStringLiteral("Новая база.fdb"));
    QStringList filters;
    const test::FilePicks picks([&](const QString& filter) -> std::optional<QString> {
        filters << filter;
        return made;
    });
    tally::app::DatabasePathDialog d;
    d.show();
    child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(QStringLiteral("прежний путь"));
    ASSERT_EQ(child<QPushButton>(d, QStringLiteral("Button4"))->text(), QStringLiteral("Создать…"));
    ASSERT_TRUE(child<QPushButton>(d, QStringLiteral("Button4"))->isEnabled());
    // Button4 asks the picker for a file name, creates the database there and puts the path in the
    // field. It does not save; that remains a step of its own.
    child<QPushButton>(d, QStringLiteral("Button4"))->click();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // A list with exactly one entry also shows that the file dialog was asked for once.
    EXPECT_EQ(filters, QStringList{QStringLiteral("Файлы firebird(*.fdb)|*.fdb")});
    EXPECT_EQ(child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->text(), made);
    EXPECT_TRUE(d.isVisible()); // the user still chooses "Сохранить"
    EXPECT_FALSE(d.saved());

    // The same as the command-line tool makes today.
    const QString byTool = dir.filePath(QStringLiteral("tool.fdb"));
    QProcess tool;
    // The tool gets the target path as its one argument. Its exit code is asserted before the
    // contents are read, so a failing tool shows its own error text rather than a long difference
    // between two lists.
    tool.start(QStringLiteral(TALLYMOR_NEWDB), {byTool});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QStringList contents = newDatabaseContents(made);
    EXPECT_EQ(contents, newDatabaseContents(byTool));
    // Equal listings could still be equally wrong, so two facts are checked by themselves: a month
    // name that reads as Russian text, and the character set of the database.
    EXPECT_TRUE(contents.contains(QStringLiteral("12;Декабрь")));
    EXPECT_TRUE(contents.contains(QStringLiteral("WIN1251")));
}

// A way in which creating a database is refused. The two flags say how the disk is prepared before
// the click, and the reason is a piece of the text the user must then see.
struct RefusedCase {
    // Also used as the name of the test case, so it may hold only letters, digits and underscores,
    // and no two cases may share it.
    const char* title;
    bool existing;       // the chosen file is there already
    bool readOnlyFolder; // its folder cannot be written
    const char* reason;  // found in the message
};

// GoogleTest finds this function by the type of its argument and prints the title on a failure
// instead of the raw bytes of the struct. It has to stay in the same namespace as RefusedCase.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.title;
}

class PathDialogRefusal : public ::testing::TestWithParam<RefusedCase> {};

// Prepares a folder that makes the creation fail, clicks the button, and checks three things: one
// message with the path and the reason, an unchanged text field, and a folder holding exactly what
// it held before.
TEST_P(PathDialogRefusal, SaysWhyAndLeavesNoFileAndTheFieldAsItWas)
{
    const RefusedCase& c = GetParam();
    MessageRecorder messages;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("папка"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString chosen = folder + QStringLiteral("/дом.fdb");
    // The file gets bytes that are no database. They are read back at the end to show that the
    // refused creation did not touch them; f closes at the end of this block, so the bytes are on
    // disk before the click.
    if (c.existing) {
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("чужие данные");
    }
    if (c.readOnlyFolder)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const test::FilePicks picks([&](const QString&) -> std::optional<QString> { return chosen; });
    tally::app::DatabasePathDialog d;
    child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(QStringLiteral("/data/прежняя.fdb"));
    {
        // An optional, so that only the read-only case switches the user, and an inner block, so
        // that the switch ends before the permissions are put back. Permission bits do not stop
        // root, so a run as root would otherwise create the file after all.
        std::optional<test::AsUnprivilegedUser> user;
        if (c.readOnlyFolder)
            user.emplace();
        child<QPushButton>(d, QStringLiteral("Button4"))->click();
    }
    // The write permission comes back before the first ASSERT, which may leave the test early;
    // without it the temporary directory could not remove the folder's contents.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Ошибка"));
    const QString text = messages.shown()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("База данных не создана.\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(chosen)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
    EXPECT_EQ(child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->text(), QStringLiteral("/data/прежняя.fdb"));
    QFile f(chosen);
    if (c.existing) {
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("чужие данные"));
    }
    // Hidden files are listed too, so a half-made file left under a dotted name would be noticed.
    // The existing file must be the sole entry in the first case, and the folder must be empty in
    // the second.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              c.existing ? QStringList{QStringLiteral("дом.fdb")} : QStringList{});
}

// The first reason is the program's own sentence, given before anything is written. The second is
// the database server's English text, passed on inside the program's message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathDialogRefusal,
    ::testing::Values(RefusedCase{"existing_file", true, false, "уже существует; он не будет перезаписан"},
                      RefusedCase{"folder_not_writable", false, true, "Error while trying to create file"}),
    [](const auto& info) { return std::string(info.param.title); });

// The main window with its path command, a real database file and a settings file beside it. Tests
// change the path as a user does, through choosePath(), and then look at the settings, the
// connection, the child windows and the commands.
class PathCommand : public ::testing::Test {
protected:
    // Declared first because the initializer of iniPath asks it for a path, and members are
    // initialized in the order of their declaration.
    TempDatabase file;
    MessageRecorder messages;
    std::unique_ptr<tally::data::Connection> connection;
    std::unique_ptr<tally::app::MainWindow> form;
    QString iniPath = file.filePath(QStringLiteral("Set.ini"));

    void SetUp() override
    {
        connection = std::make_unique<tally::data::Connection>();
        form = std::make_unique<tally::app::MainWindow>(*connection);
        // With the timer stopped, the start-up runs where a test calls startUp() and not at some
        // moment in between.
        startUpTimer(*form)->stop();
        form->setSettingsPath(iniPath);
    }
    void TearDown() override
    {
        // The window was built on a reference to the connection, so it has to go first.
        form.reset();
        connection.reset();
    }
    void choosePath(const QString& path)
    {
        // The handler is set up before the command is triggered, because triggerAction() does not
        // return while the modal dialog is open. The click on Button3 closes the dialog and lets
        // it return. The variable keeps the handler in force until then.
        const auto dialog = whenModalOpens<tally::app::DatabasePathDialog>([path](tally::app::DatabasePathDialog& d) {
            child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(path);
            child<QPushButton>(d, QStringLiteral("Button3"))->click();
        });
        triggerAction(*form, QStringLiteral("BDBtn"));
    }
    int windows() const { return form->mdiArea()->subWindowList().size(); }
    // Read through a new Settings object on the same file, so the answer is what was stored and
    // not what the window remembers.
    QString storedPath() const { return app::Settings(iniPath).databasePath(); }
};

// Walks the window through three states: a failed start, a valid path, and a path that fails
// again. The same list of commands is checked in each, so a command that needs the open database
// should be added to that list.
TEST_F(PathCommand, AfterAFailedStartAValidPathOpensTheDatabaseAndItsCommandsFollow)
{
    // A path that leads nowhere is stored before startUp() reads the settings, which makes the
    // start fail.
    app::Settings(iniPath).setDatabasePath(QStringLiteral("/no/such.fdb"));
    form->startUp();
    const QList<QAction*> commands{
        action(*form, QStringLiteral("N7")),           action(*form, QStringLiteral("FindBtn")),
        action(*form, QStringLiteral("BackupBtn")),    action(*form, QStringLiteral("ChartBtn")),
        action(*form, QStringLiteral("ExportCsvBtn")), action(*form, QStringLiteral("ImportCsvBtn"))};
    for (QAction* command : commands)
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Таллимор"));
    // Drops what the failed start reported, so that the empty list asserted below speaks for the
    // valid path alone.
    messages.clear();

    choosePath(file.path());
    EXPECT_EQ(storedPath(), file.path());
    EXPECT_TRUE(connection->database().isOpen());
    EXPECT_EQ(windows(), 1);
    for (QAction* command : commands)
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_TRUE(form->findChild<QToolButton*>(QStringLiteral("ToolButton1"))->isEnabled()); // the toolbar's too
    // The title carries the file's name without its folder; with no database open it is the
    // program's name alone.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Таллимор — %1").arg(QFileInfo(file.path()).fileName()));
    EXPECT_TRUE(messages.shown().isEmpty());

    // And a later failure disables them again.
    choosePath(QStringLiteral("/no/such/either.fdb"));
    // A path that cannot be opened does not fall back to the database used before: the connection
    // is closed, its window is gone and the commands are off.
    EXPECT_FALSE(connection->database().isOpen());
    EXPECT_EQ(windows(), 0);
    for (QAction* command : commands)
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Таллимор"));
}

// Two databases with one project each; the first open with a sheet typed into.
class SwitchingDatabases : public PathCommand {
protected:
    TempDatabase second;

    void SetUp() override
    {
        // The base class comes first, as it makes the window that choosePath() needs. The projects
        // are inserted before the path is chosen, so that the accounting window finds them when it
        // opens.
        PathCommand::SetUp();
        file.execute(QStringLiteral("insert into PROJECTS (NAME) values ('Семья')"));
        second.execute(QStringLiteral("insert into PROJECTS (NAME) values ('Дача')"));
        choosePath(file.path());
        ASSERT_EQ(windows(), 1);
        // This local variable hides the fixture's main window of the same name for the rest of the
        // function. accounting() writes this->form to reach the member.
        tally::accounting::AccountingWindow* form = accounting();
        // Tab 0 of the month strip stands for all months, so tab 1 is January. Tab 1 of the
        // project strip is the one project just inserted. Together they bring up a sheet that can
        // be typed into.
        test::clickTab(monthTabs(*form), 1);
        test::clickTab(projectTabs(*form), 1);
    }
    tally::accounting::AccountingWindow* accounting() const
    {
        // value(0) gives a null pointer when no child window is open, where first() would fail.
        // The result is null then, and also when the child is some other kind of window.
        QMdiSubWindow* window = this->form->mdiArea()->subWindowList().value(0);
        return window ? qobject_cast<tally::accounting::AccountingWindow*>(window->widget()) : nullptr;
    }
};

// Types an amount, switches, and checks both files: the amount must be in the database it was
// typed for, and what is typed after the switch must go to the new one.
TEST_F(SwitchingDatabases, AnotherPathSavesTheOpenSheetAndSwitchesAtOnce)
{
    test::typeInto(expenseGrid(*accounting()), 3, 1, QStringLiteral("42"));
    choosePath(second.path());
    // Carries out pending deleteLater() calls now, so that an old window waiting for its deletion
    // cannot be taken for the new one below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(file.rows(QStringLiteral("select SUMMA from OPERATION")), QStringList{QStringLiteral("42")});
    EXPECT_EQ(connection->database().name(), second.path());
    EXPECT_TRUE(connection->database().isOpen());
    EXPECT_EQ(storedPath(), second.path());
    ASSERT_EQ(windows(), 1); // a new window, on the new database
    EXPECT_EQ(projectTabs(*accounting())->tabText(1), QStringLiteral("Дача"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Таллимор — %1").arg(QFileInfo(second.path()).fileName()));

    // What is typed now goes into the new database.
    tally::accounting::AccountingWindow* now = accounting();
    test::clickTab(monthTabs(*now), 2);
    test::clickTab(projectTabs(*now), 1);
    test::typeInto(incomeGrid(*now), 3, 1, QStringLiteral("7"));
    // Closing the main window saves the sheet on the screen, so the 7 can be read from the second
    // file right after. The first file must still hold its 42 and nothing more.
    form->close();
    EXPECT_EQ(second.rows(QStringLiteral("select SUMMA from OPERATION")), QStringList{QStringLiteral("7")});
    EXPECT_EQ(file.rows(QStringLiteral("select SUMMA from OPERATION")), QStringList{QStringLiteral("42")});
}

TEST_F(SwitchingDatabases, ASheetThatCannotBeSavedKeepsEverythingAsItWas)
{
    // This reference is used again after the attempted switch. That is valid because the refused
    // switch leaves the window open, which the window count confirms before the sheet is read
    // again.
    tally::sheet::SheetFrame& sheet = *sheetFrame(*accounting());
    // One row with a bad date and a good amount. The row is refused as a whole, so the 42 must
    // stay on the sheet and must not reach the database either.
    test::typeInto(expenseGrid(sheet), 1, 1, QStringLiteral("вчера"));
    test::typeInto(expenseGrid(sheet), 3, 1, QStringLiteral("42"));
    choosePath(second.path());
    // The order matters to the reader: first the cell that is wrong, then what follows from it,
    // namely that the old database stays in use.
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Расход, строка 1: \"вчера\" — не дата")));
    // The message shows the path with the platform's own separators, so the expected text is built
    // the same way.
    EXPECT_EQ(messages.texts()[1], QStringLiteral("База данных не переключена: лист на экране не сохранён. "
                                                  "Программа работает с прежней базой «%1».")
                                       .arg(QDir::toNativeSeparators(file.path())));
    EXPECT_EQ(storedPath(), file.path());
    EXPECT_EQ(connection->database().name(), file.path());
    EXPECT_TRUE(connection->database().isOpen());
    ASSERT_EQ(windows(), 1);
    EXPECT_EQ(expenseGrid(sheet)->cell(3, 1), QStringLiteral("42"));
    EXPECT_TRUE(sheet.hasUnsavedChanges(ledger::Kind::Expense));
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), QStringLiteral("0"));
}

// Creates a database and saves its path within one visit to the dialog, while another database is
// open. Button4 must run first, as it puts the new path into the field that Button3 then stores.
TEST_F(PathCommand, ANewDatabaseMadeInTheDialogOpensAtOnce)
{
    choosePath(file.path()); // the database of today, open
    ASSERT_TRUE(connection->database().isOpen());
    const QString made = file.filePath(QStringLiteral("с нуля.fdb"));
    const test::FilePicks picks([&](const QString&) -> std::optional<QString> { return made; });
    {
        const auto dialog = whenModalOpens<tally::app::DatabasePathDialog>([](tally::app::DatabasePathDialog& d) {
            child<QPushButton>(d, QStringLiteral("Button4"))->click();
            child<QPushButton>(d, QStringLiteral("Button3"))->click();
        });
        triggerAction(*form, QStringLiteral("BDBtn"));
    }
    EXPECT_EQ(storedPath(), made);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(connection->database().isOpen());
    EXPECT_EQ(connection->database().name(), made);
    EXPECT_EQ(windows(), 1);
    EXPECT_TRUE(action(*form, QStringLiteral("N7"))->isEnabled());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Таллимор — с нуля.fdb"));
}

// The settings file comes into being with the first stored path, so its absence is the proof that
// cancelling wrote nothing. The text "0" is different: it is stored like a path, but it is then
// read as no database, with one message and no window.
TEST_F(PathCommand, CancellingStoresNothingAndZeroMeansNoDatabase)
{
    const auto dialog = whenModalOpens<tally::app::DatabasePathDialog>([](tally::app::DatabasePathDialog& d) {
        child<QLineEdit>(d, QStringLiteral("LabeledEdit1"))->setText(QStringLiteral("/x.fdb"));
        child<QPushButton>(d, QStringLiteral("Button2"))->click();
    });
    triggerAction(*form, QStringLiteral("BDBtn"));
    EXPECT_FALSE(QFileInfo::exists(iniPath)); // nothing stored

    choosePath(QStringLiteral("0"));
    EXPECT_EQ(storedPath(), QStringLiteral("0"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не указан путь к базе данных")});
    EXPECT_EQ(windows(), 0); // no window that could only show errors
    EXPECT_FALSE(action(*form, QStringLiteral("N7"))->isEnabled());
}

TEST_F(PathCommand, ANonDatabaseFileCannotBeOpened)
{
    const QString notDb = file.filePath(QStringLiteral("notes.fdb"));
    QFile f(notDb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just text");
    // Closed before the path is chosen, so that the text is on disk when the server tries to open
    // the file.
    f.close();
    choosePath(notDb);
    ASSERT_EQ(messages.texts().size(), 1);
    // The first line is the program's sentence. What follows after the line break comes with the
    // failure and has to name the file, so that a user can tell which path was meant.
    EXPECT_EQ(messages.texts()[0].section(QLatin1Char('\n'), 0, 0), QStringLiteral("Не могу открыть базу данных"));
    EXPECT_TRUE(messages.texts()[0].section(QLatin1Char('\n'), 1).contains(notDb)) << messages.texts()[0].toStdString();
    EXPECT_FALSE(action(*form, QStringLiteral("N7"))->isEnabled());
    EXPECT_EQ(windows(), 0);
}

// ---- the reference books ---------------------------------------------------------

// The model tester's complaints, collected so that a test fails on them.
class ModelChecks {
public:
    // Warning mode makes the tester report a broken model rule as a log message and carry on,
    // where the fatal mode would end the whole test program. The message handler below turns those
    // messages into a count that tests compare with 0. Declare the object after the dialog, so
    // that the tester is destroyed before the model.
    explicit ModelChecks(QAbstractItemModel* model)
        : tester_(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
        // The count is static because a message handler is a plain function and cannot capture an
        // object. It starts again with each new object, so two of them must not be alive at once.
        failures() = 0;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Only warnings in the model tester's category are counted. All other messages are
            // passed on to stderr, so nothing that Qt reports gets lost while this handler is
            // installed.
            if (QByteArray(context.category) == "qt.modeltest" && type == QtWarningMsg) {
                ++failures();
                fprintf(stderr, "%s\n", qPrintable(text));
            } else
                fprintf(stderr, "%s\n", qPrintable(text));
        });
    }
    // Puts back the handler that was in force before, so that later tests log as usual.
    ~ModelChecks() { qInstallMessageHandler(previous_); }
    static int& failures()
    {
        static int n = 0;
        return n;
    }

private:
    QAbstractItemModelTester tester_;
    QtMessageHandler previous_;
};

// Sends a real mouse click, where ReferenceTest::press() calls the button's click() directly. The
// ASSERT leaves this helper and not the test that called it, so the test goes on after a disabled
// button and may fail again further down.
void click(tally::reference::ReferenceDialog& d, Navigator::Button b)
{
    QToolButton* button = navigator(d)->button(b);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}
// Click the cell, F2, then the keys: what was there is replaced. The
// editor stays open.
void typeInCell(tally::reference::ReferenceDialog& d, int row, int col, const QString& text)
{
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // grid itself. The rectangle is empty for a cell that is not there or not laid out, and a
    // click would then land somewhere else.
    const QRect cell = dataGrid(d)->visualRect(d.model()->index(row, col));
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(dataGrid(d)->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(dataGrid(d), Qt::Key_F2);
    // No editor after F2 means that the cell cannot be edited; the assertion keeps the typing from
    // going to a null pointer.
    QWidget* editor = dataGrid(d)->cellEditor();
    ASSERT_NE(editor, nullptr);
    test::typeText(editor, text);
}
void showBook(tally::reference::ReferenceDialog& d)
{
    d.show();
    // Cells are laid out and can be hit by the mouse once the window is exposed, so tests that
    // click call this before anything else.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
}

class ReferenceTest : public test::LedgerTest {
protected:
    void SetUp() override { showMonthsUpTo(13); }
    static QStringList titles(const tally::reference::ReferenceDialog& d)
    {
        QStringList out;
        for (int c = 0; c < d.model()->columnCount(); ++c)
            out << d.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return out;
    }
    static QList<int> widths(const tally::reference::ReferenceDialog& d)
    {
        // Both books have two columns, the number and the year or month name.
        return {dataGrid(d)->columnWidth(0), dataGrid(d)->columnWidth(1)};
    }
    // click() on a disabled button does nothing, so a sequence of presses may run into the first
    // or last row without failing.
    static void press(tally::reference::ReferenceDialog& d, Navigator::Button b) { navigator(d)->button(b)->click(); }
    static void type(tally::reference::ReferenceDialog& d, int row, int col, const QString& text)
    {
        // The cell is made current before it is written, because the row being edited is posted
        // when the current index leaves it. The text goes straight into the model without a cell
        // editor; typeInCell() is the way that includes the editor.
        dataGrid(d)->setCurrentIndex(d.model()->index(row, col));
        d.model()->setData(d.model()->index(row, col), text, Qt::EditRole);
    }
    // What the shared transaction sees.
    QStringList seen(const QString& sql)
    {
        // Takes the first column of each row and drops the others, so a query that needs several
        // values joins them itself, as years() does with "1:2024". This reads through the
        // program's own transaction, while file.rows() and file.scalar() read what has been
        // committed.
        QStringList out;
        db::Query q(connection.database(), connection.transaction());
        q.addSql(sql);
        q.open();
        for (; !q.eof(); q.next())
            out << q.field(q.fieldNames().front()).asText();
        q.close();
        return out;
    }
};

TEST_F(ReferenceTest, TheBooksOpenAtTheirDesignsSizeAndGrowWithTheGridAboveTheNavigator)
{
    struct Book {
        std::unique_ptr<tally::reference::ReferenceDialog> dialog;
        QSize design;
    };
    Book books[] = {{std::make_unique<tally::reference::YearsDialog>(ledger), QSize(304, 207)},
                    {std::make_unique<tally::reference::MonthsDialog>(ledger), QSize(339, 223)}};
    // Each book is checked at its opening size, which is also its smallest, and then again 200
    // wider and 150 higher. The whole gain must go to the grid, while the navigator gains width
    // alone.
    for (Book& b : books) {
        tally::reference::ReferenceDialog& d = *b.dialog;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.size(), b.design) << d.windowTitle().toStdString();
        EXPECT_EQ(d.minimumSize(), b.design) << d.windowTitle().toStdString();
        // Taken before the resize, as the growth is measured against it.
        const QSize grid = dataGrid(d)->size();
        d.resize(b.design + QSize(200, 150));
        QApplication::processEvents();
        EXPECT_EQ(dataGrid(d)->size(), grid + QSize(200, 150)) << d.windowTitle().toStdString();
        // The navigator stays along the bottom, as wide as the dialog.
        EXPECT_EQ(navigator(d)->geometry().bottom(), d.height() - 1) << d.windowTitle().toStdString();
        EXPECT_EQ(navigator(d)->width(), d.width()) << d.windowTitle().toStdString();
        EXPECT_GT(navigator(d)->y(), dataGrid(d)->geometry().bottom()) << d.windowTitle().toStdString();
    }
}

TEST_F(ReferenceTest, TitlesAndWidthsAreRenewedByTheReloadOnly)
{
    tally::reference::YearsDialog d{ledger};
    ModelChecks checks(d.model());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Справочник года"));
    EXPECT_EQ(titles(d), (QStringList{QStringLiteral(" №"), QStringLiteral("    Год")}));
    EXPECT_EQ(widths(d), (QList<int>{50, 150}));
    EXPECT_EQ(navigator(d)->button(Navigator::Refresh)->toolTip(), QStringLiteral("Перезагрузить данные"));
    EXPECT_EQ(navigator(d)->button(Navigator::First)->toolTip(), QStringLiteral("Первая запись"));

    // A header and a width are changed by hand to serve as marks. Moving, posting and cancelling
    // must leave both alone; a reload must set both back to the dialog's own values.
    d.model()->setHeaderData(0, Qt::Horizontal, QStringLiteral("x"), Qt::DisplayRole);
    dataGrid(d)->setColumnWidth(1, 70);
    for (Navigator::Button b :
         {Navigator::First, Navigator::Next, Navigator::Last, Navigator::Prior, Navigator::Post, Navigator::Cancel})
        press(d, b);
    EXPECT_EQ(titles(d).value(0), QStringLiteral("x"));
    EXPECT_EQ(dataGrid(d)->columnWidth(1), 70);
    press(d, Navigator::Refresh);
    EXPECT_EQ(titles(d), (QStringList{QStringLiteral(" №"), QStringLiteral("    Год")}));
    EXPECT_EQ(widths(d), (QList<int>{50, 150}));
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(ModelChecks::failures(), 0);
}

TEST_F(ReferenceTest, MonthsDialogListsAllTwelveInCurrentMonthMode)
{
    // Limits the months shown elsewhere to three. The book still lists all twelve, because it
    // edits the table itself and not the selection in use.
    showMonthsUpTo(3);
    tally::reference::MonthsDialog d{ledger};
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Справочник месяцы"));
    EXPECT_EQ(d.model()->rowCount(), 12);
    EXPECT_EQ(titles(d), (QStringList{QStringLiteral(" №"), QStringLiteral("    Месяц")}));
    EXPECT_EQ(d.model()->index(11, 1).data().toString(), QStringLiteral("Декабрь"));
    // The years book gives its First button a hint, as the test above checks; this one has none.
    EXPECT_TRUE(navigator(d)->button(Navigator::First)->toolTip().isEmpty());
}

TEST_F(ReferenceTest, InsertEditAndDeleteAreEachCommittedAtOnceAndCancelWritesNothing)
{
    tally::reference::YearsDialog d{ledger};
    ModelChecks checks(d.model());
    // What another connection reads: only what is committed.
    const auto committed = [&] {
        // Read over a connection of its own. The inner query fixes the order, so list() gives the
        // years by ID, parted by commas.
        return file.scalar(QStringLiteral("select list(GOD) from (select GOD from YEARS order by ID)"));
    };
    // Insert at the current row (the first), then post.
    press(d, Navigator::Insert);
    type(d, 0, 0, QStringLiteral("6"));
    type(d, 0, 1, QStringLiteral("2029"));
    press(d, Navigator::Post);
    EXPECT_EQ(committed(), QStringLiteral("2024,2025,2026,2027,2028,2029"));
    // Edit in place, written when the user moves to another row.
    type(d, 2, 1, QStringLiteral("1999"));
    // The inserted record stays on top until a reload, so row 0 is ID 6 and row 2 is ID 2, the
    // year 2025. Making row 3 current leaves the changed row, and that posts it.
    dataGrid(d)->setCurrentIndex(d.model()->index(3, 1));
    EXPECT_EQ(committed(), QStringLiteral("2024,1999,2026,2027,2028,2029"));
    // A change cancelled.
    type(d, 3, 1, QStringLiteral("1000"));
    press(d, Navigator::Cancel);
    EXPECT_EQ(d.model()->index(3, 1).data().toString(), QStringLiteral("2026"));
    // Delete, answered No and then Yes; Enter alone answers No.
    dataGrid(d)->setCurrentIndex(d.model()->index(5, 0));
    // Row 5 is ID 5, the year 2028, since the inserted record still holds row 0. The first answer
    // must change nothing in the database; the second removes this one year.
    messages.setAnswer(QMessageBox::No);
    press(d, Navigator::Delete);
    EXPECT_EQ(messages.shown().last().title, QStringLiteral("Подтверждение удаления"));
    EXPECT_EQ(messages.shown().last().text, QStringLiteral("Удалить год 2028 из справочника?"));
    EXPECT_EQ(messages.shown().last().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(messages.shown().last().defaultButton, QMessageBox::No);
    EXPECT_EQ(committed(), QStringLiteral("2024,1999,2026,2027,2028,2029"));
    messages.setAnswer(QMessageBox::Yes);
    press(d, Navigator::Delete);

    EXPECT_EQ(committed(), QStringLiteral("2024,1999,2026,2027,2029"));
    EXPECT_EQ(seen(QStringLiteral("select GOD from YEARS order by ID")),
              (QStringList{"2024", "1999", "2026", "2027", "2029"}));
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Удалить год 2028 из справочника?"),
                                             QStringLiteral("Удалить год 2028 из справочника?")}));
    EXPECT_EQ(ModelChecks::failures(), 0);
    // The rows stay as they were committed: the grid goes on from them.
    type(d, 0, 1, QStringLiteral("2023"));
    // Row 0 is still the record with ID 6, so its new year comes last in the list sorted by ID.
    // This shows that the rows kept their identity through the deletion.
    press(d, Navigator::Post);
    EXPECT_EQ(messages.texts().size(), 2) << messages.texts().join('|').toStdString();
    EXPECT_EQ(committed(), QStringLiteral("2024,1999,2026,2027,2023"));
}

// A value that cannot be stored, where it is typed, and the words the user must see. The months
// flag picks the book, and the value goes into the given row and column of it.
struct RejectCase {
    const char* title;
    bool months;
    int row;
    int col;
    QString value;
    const char* firstLine; // the program's words
    const char* reason;    // in the server's message after them; "" for none
};

class RejectedWrite : public ReferenceTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RejectedWrite, ShowsTheServersMessageAndKeepsTheRowAsTyped)
{
    const RejectCase& c = GetParam();
    std::unique_ptr<tally::reference::ReferenceDialog> d;
    if (c.months)
        d = std::make_unique<tally::reference::MonthsDialog>(ledger);
    else
        d = std::make_unique<tally::reference::YearsDialog>(ledger);
    // The whole column is noted before the attempt and compared after the dialog is gone, so a
    // half-written change to any row would show.
    const QStringList before = seen(c.months ? QStringLiteral("select NAME from NAMEMONTH order by ID")
                                             : QStringLiteral("select GOD from YEARS order by ID"));
    type(*d, c.row, c.col, c.value);
    dataGrid(*d)->setCurrentIndex(d->model()->index(c.row + 1, c.col)); // leaving the row posts it
    ASSERT_EQ(messages.shown().size(), 1) << c.title;
    const QString shown = messages.shown()[0].text;
    EXPECT_EQ(shown.section(u'\n', 0, 0), QString::fromUtf8(c.firstLine)) << c.title;
    // With a reason given, the server's text must follow the program's sentence on the next lines.
    // Without one, the program refused the value by itself, and the message must be a single line.
    if (*c.reason)
        EXPECT_TRUE(shown.section(u'\n', 1).contains(QString::fromUtf8(c.reason)))
            << c.title << ": " << shown.toStdString();
    else
        EXPECT_FALSE(shown.contains(u'\n')) << c.title << ": " << shown.toStdString();
    // The test tried to move to the next row. A refused post must hold the user on the row, still
    // in editing and with the text as typed, so that it can be mended.
    EXPECT_EQ(dataGrid(*d)->currentIndex().row(), c.row) << c.title;
    EXPECT_EQ(d->model()->editingRow(), c.row);
    EXPECT_EQ(d->model()->index(c.row, c.col).data().toString(), c.value);
    d.reset();
    EXPECT_EQ(seen(c.months ? QStringLiteral("select NAME from NAMEMONTH order by ID")
                            : QStringLiteral("select GOD from YEARS order by ID")),
              before);
}

// Row 1 holds ID 2, so typing 1 there collides with the row above. The long name has 21 characters
// against a limit of 20, the smallest length that is refused. No name function is given, so the
// titles may contain blanks and appear in failure texts alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedWrite,
    ::testing::Values(RejectCase{"duplicate ID", false, 1, 0, QStringLiteral("1"),
                                 "Такая запись в базе данных уже есть, а повторяться это значение не может. Ничего не "
                                 "записано: измените значение и повторите.",
                                 "violation of PRIMARY or UNIQUE KEY"},
                      RejectCase{"empty ID", false, 1, 0, QString(),
                                 "Значение не подходит для поля базы данных (пустое там, где оно обязательно, или вне "
                                 "допустимого). Ничего не записано: исправьте его и повторите.",
                                 "validation error for column"},
                      RejectCase{"text in the number column", false, 1, 1, QStringLiteral("abc"),
                                 "Значение не подходит к типу поля базы данных (например, не число там, где нужно "
                                 "число). Ничего не записано: исправьте его и повторите.",
                                 "conversion error"},
                      RejectCase{"name longer than its column", true, 0, 1, QString(21, QLatin1Char('x')),
                                 "Месяц длиннее 20 знаков (в нём 21): строка 1. Сократите текст.", ""},
                      RejectCase{"name outside code page 1251", true, 0, 1, QStringLiteral("Янв ❄"),
                                 "Символ «❄» (U+2744) нельзя сохранить в кодировке Windows-1251.", ""}));

// A year or month that entries still belong to is not deleted: the user is
// told how many, and nothing is asked or deleted.
struct InUseCase {
    const char* title;
    bool months;
    int row; // in the dialog; the id is row + 1
    int entries;
    const char* message;
};

class DeleteInUse : public ReferenceTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(DeleteInUse, IsRefusedWithTheCount)
{
    const InUseCase& c = GetParam();
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'p')"));
    // The recursive query counts i from 1 up to the wanted number and makes one entry for each,
    // with the kinds alternating: five entries get 2, 1, 2, 1, 2. The case "a month of 5" has row
    // 2, so its entries go to month 3 of the year with ID 4. Firebird stops a recursion at 1024
    // levels, which bounds the number a case may ask for.
    file.execute(QStringLiteral("insert into OPERATION (KIND, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "with recursive n (i) as (select 1 from RDB$DATABASE union all "
                                "select i + 1 from n where i < %1) select mod(i, 2) + 1, i, 1, %2, %3 from n")
                     .arg(c.entries)
                     .arg(c.months ? c.row + 1 : 4)
                     .arg(c.months ? 4 : c.row + 1));
    std::unique_ptr<tally::reference::ReferenceDialog> d;
    if (c.months)
        d = std::make_unique<tally::reference::MonthsDialog>(ledger);
    else
        d = std::make_unique<tally::reference::YearsDialog>(ledger);
    const QString table = c.months ? QStringLiteral("NAMEMONTH") : QStringLiteral("YEARS");
    // Kept as text, so the same value compares with the program's own view and with a count read
    // over another connection.
    const QString rows = seen(QStringLiteral("select count(*) from ") + table).join(u',');
    dataGrid(*d)->setCurrentIndex(d->model()->index(c.row, 0));
    // No question is expected. The answer is Yes all the same, so that if one were asked, the
    // deletion would go ahead and the row counts would show it.
    messages.setAnswer(QMessageBox::Yes);
    press(*d, Navigator::Delete);
    ASSERT_EQ(messages.shown().size(), 1) << c.title;
    EXPECT_EQ(messages.shown()[0].text, QString::fromUtf8(c.message)) << c.title;
    EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Ошибка")) << c.title;
    EXPECT_EQ(d->model()->rowCount(), rows.toInt()) << c.title;
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ") + table).join(u','), rows) << c.title;
    d.reset();
    connection.database().close(); // closing the program commits
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from ") + table), rows) << c.title;
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), QString::number(c.entries)) << c.title;
}

// The counts cover the forms of the Russian noun: 1 and 1021 take the singular, 372 the form for
// two to four, 5 and 11 the plural. 11 ends in 1 and still takes the plural. Thousands are parted
// by a no-break space.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteInUse,
    ::testing::Values(InUseCase{"a year of 372", false, 0, 372, "Год 2024 нельзя удалить: в нём 372 операции"},
                      InUseCase{"a year of 1", false, 1, 1, "Год 2025 нельзя удалить: в нём 1 операция"},
                      InUseCase{"a year of 11", false, 2, 11, "Год 2026 нельзя удалить: в нём 11 операций"},
                      InUseCase{"a year of 1 021", false, 4, 1021,
                                "Год 2028 нельзя удалить: в нём 1\u00A0021 операция"},
                      InUseCase{"a month of 5", true, 2, 5, "Месяц «Март» нельзя удалить: в нём 5 операций"}));

// Without a foreign key to stop it, a year's entries would be left
// pointing nowhere; with no entries it goes after the question.
TEST_F(ReferenceTest, AnEmptyYearIsDeletedAfterTheQuestion)
{
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'p')"));
    // The one entry belongs to the year with ID 1, while the year deleted is row 4, ID 5. An entry
    // of another year must not stand in the way.
    file.execute(QStringLiteral("insert into OPERATION (KIND, SUMMA, ID_PRO, ID_MON, ID_Y) values (1, 5, 1, 1, 1)"));
    tally::reference::YearsDialog d{ledger};
    dataGrid(d)->setCurrentIndex(d.model()->index(4, 0));
    messages.setAnswer(QMessageBox::Yes);
    press(d, Navigator::Delete);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Удалить год 2028 из справочника?")});
    EXPECT_EQ(seen(QStringLiteral("select list(GOD) from (select GOD from YEARS order by ID)")),
              QStringList{QStringLiteral("2024,2025,2026,2027")});
}

// An accounting window stays open while both books are changed. It must keep its own lists and its
// year, and save its entry under that year, while a window opened later shows the new rows.
TEST_F(ReferenceTest, DialogsCommitTheirRowsAtOnceAndLeaveOpenWindowsOnTheirYear)
{
    // Holds the program's date at 5 March 2026, so that the test does not depend on the day it is
    // run.
    const test::FixedClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'p')"));
    tally::accounting::AccountingWindow open{ledger};
    open.show();
    open.fillChoices();
    yearBox(open)->setCurrentIndex(2);
    // setCurrentIndex() does not send activated(), which Qt keeps for a pick by the user, so the
    // signal is sent by hand.
    emit yearBox(open)->activated(2); // 2026
    {
        tally::reference::YearsDialog d{ledger};
        // An insert goes in at the current row. From the last year, row 4, the new row therefore
        // becomes row 4, and 2028 moves down to row 5.
        press(d, Navigator::Last);
        press(d, Navigator::Insert);
        type(d, 4, 0, QStringLiteral("9"));
        type(d, 4, 1, QStringLiteral("2035"));
        press(d, Navigator::Post);
        press(d, Navigator::First);
    }
    {
        tally::reference::MonthsDialog d{ledger};
        type(d, 0, 1, QStringLiteral("Январь!"));
        press(d, Navigator::Post);
    }
    // Stored at once, before any save.
    EXPECT_EQ(file.scalar(QStringLiteral("select GOD from YEARS where ID = 9")), QStringLiteral("2035"));
    EXPECT_EQ(file.scalar(QStringLiteral("select NAME from NAMEMONTH where ID = 1")), QStringLiteral("Январь!"));
    EXPECT_EQ(yearBox(open)->count(), 6); // the open window keeps its list (and «Все годы»)
    EXPECT_EQ(monthTabs(open)->tabText(1), QStringLiteral("Январь"));

    auto* months = monthTabs(open);
    QTest::mouseClick(months, Qt::LeftButton, {}, months->tabRect(1).center());
    auto* projects = projectTabs(open);
    QTest::mouseClick(projects, Qt::LeftButton, {}, projects->tabRect(1).center());
    expenseGrid(open)->setCell(3, 1, QStringLiteral("5"));
    // setCell() writes the cell from code; this call marks the grid as typed into, so that leaving
    // the sheet has something to save.
    markTyped(expenseGrid(open));
    QTest::mouseClick(months, Qt::LeftButton, {}, months->tabRect(2).center()); // saves, and commits
    // ID 3 is the year 2026: the new year and the renamed month did not shift the year the open
    // window writes to.
    EXPECT_EQ(file.scalar(QStringLiteral("select ID_Y from OPERATION")), QStringLiteral("3"));
    EXPECT_EQ(file.scalar(QStringLiteral("select GOD from YEARS where ID = 9")), QStringLiteral("2035"));
    EXPECT_EQ(file.scalar(QStringLiteral("select NAME from NAMEMONTH where ID = 1")), QStringLiteral("Январь!"));

    tally::accounting::AccountingWindow next{ledger};
    next.fillChoices();
    // Six years now, and the entry for all years; the window opened earlier still counts 6.
    EXPECT_EQ(yearBox(next)->count(), 7);
    EXPECT_EQ(monthTabs(next)->tabText(1), QStringLiteral("Январь!"));
}

// ---- what a book stored outlives the program ----------------------------------

constexpr const char* kBookDatabase = "TALLYMOR_BOOK_DATABASE";

// The program's part, run by the test below in a process of its own: a year
// added and a month renamed in the books, the dialogs closed, then the
// process killed without any further save or exit.
TEST_F(ReferenceTest, BooksUsedThenKilled)
{
    // The variable is both the switch and the argument: it holds the path of the parent's
    // database. In an ordinary run it is not set, and this test skips itself.
    const QString path = qEnvironmentVariable(kBookDatabase);
    if (path.isEmpty())
        GTEST_SKIP() << "the child process of BooksStoreTheirRowsBeforeTheProgramIsKilled";
    // Points the fixture's connection at the parent's file before a dialog opens it; the child's
    // own temporary database stays out of play.
    connection.database().setName(path);
    {
        tally::reference::YearsDialog d{ledger};
        showBook(d);
        click(d, Navigator::Last);
        click(d, Navigator::Insert);
        typeInCell(d, 4, 0, QStringLiteral("9"));
        typeInCell(d, 4, 1, QStringLiteral("2035"));
        click(d, Navigator::Post);
        d.close();
    }
    {
        tally::reference::MonthsDialog d{ledger};
        showBook(d);
        typeInCell(d, 0, 1, QStringLiteral("Январь!"));
        d.close(); // the row being typed is written by the close
        ASSERT_FALSE(d.isVisible());
    }
    // If something went wrong, the test returns here and the process ends in the normal way. The
    // parent notices that, because it expects a killed process.
    ASSERT_TRUE(messages.shown().isEmpty()) << messages.texts().join('|').toStdString();
    // SIGKILL cannot be caught: no destructor runs and no closing commit is made. What the parent
    // finds afterwards was committed by the dialogs themselves.
    std::raise(SIGKILL);
}

TEST_F(ReferenceTest, BooksStoreTheirRowsBeforeTheProgramIsKilled)
{
    // The child is started with the variable set, so this keeps a child from starting a child of
    // its own.
    if (qEnvironmentVariableIsSet(kBookDatabase))
        GTEST_SKIP();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kBookDatabase), file.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same test program with a filter that names the other test. The name is plain text
    // here: after renaming that test or its fixture, the filter would match nothing and the child
    // would end normally.
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=ReferenceTest.BooksUsedThenKilled")});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QByteArray said = program.readAll();
    // Qt reports a process ended by a signal as CrashExit. Any other ending means that the child
    // skipped, failed or never reached the kill, and its output is then shown.
    ASSERT_EQ(program.exitStatus(), QProcess::CrashExit) << said.toStdString();

    EXPECT_EQ(file.scalar(QStringLiteral("select GOD from YEARS where ID = 9")), QStringLiteral("2035"));
    EXPECT_EQ(file.scalar(QStringLiteral("select NAME from NAMEMONTH where ID = 1")), QStringLiteral("Январь!"));
}

TEST_F(ReferenceTest, MenuCommandsOpenTheDialogsModally)
{
    // The main window has a ledger of its own on the shared connection, so the fixture's choice of
    // months has to be handed over.
    tally::app::MainWindow main{connection};
    main.ledger().setShownMonths(ledger.shownMonths()); // the months the fixture shows
    startUpTimer(main)->stop();
    // Both flags start as false and are set inside the handlers, so a dialog that does not open at
    // all fails the test as well.
    bool years = false, months = false;
    const auto yearDialog = whenModalOpens<tally::reference::YearsDialog>([&](tally::reference::YearsDialog& d) {
        years = d.model()->rowCount() == 5;
        // Closing ends the modal loop; without it triggerAction() would not return.
        d.close();
    });
    triggerAction(main, QStringLiteral("YearBtn"));
    const auto monthDialog = whenModalOpens<tally::reference::MonthsDialog>([&](tally::reference::MonthsDialog& d) {
        months = d.model()->rowCount() == 12;
        d.close();
    });
    main.findChild<QToolButton*>(QStringLiteral("MonthToolBtn"))->click();
    EXPECT_TRUE(years);
    EXPECT_TRUE(months);
}

// The missing file is named before the dialog is made, so already the first read fails. The dialog
// must still come into being, with one message naming the file and a model without rows or
// columns.
TEST_F(ReferenceTest, ADialogOnADatabaseThatCannotOpenShowsTheErrorAndAnEmptyGrid)
{
    connection.database().setName(file.filePath(QStringLiteral("missing.fdb")));
    tally::reference::YearsDialog d{ledger};
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown()[0].text.contains(file.filePath(QStringLiteral("missing.fdb"))))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(d.model()->rowCount(), 0);
    EXPECT_EQ(d.model()->columnCount(), 0);
}

// ---- the books as a user drives them: cell editor, navigator, closing ------------

// How new rows get their ID: the program's own database assigns one in a
// trigger; one made by other means has no id triggers and no foreign keys,
// so the user types the ID.
enum class Ids { ByTrigger, Typed };

// GoogleTest puts this text into the test names, so the two results must differ and hold no
// blanks.
std::string idsName(const ::testing::TestParamInfo<Ids>& info)
{
    return info.param == Ids::ByTrigger ? "OwnDatabase" : "HandMadeDatabase";
}

// The text the grid displays for the cell, taken from the model, whether it is stored or still
// being edited.
QString cell(const tally::reference::ReferenceDialog& d, int row, int col)
{
    return d.model()->index(row, col).data().toString();
}

// Turns the program's own database into one made by other means. The constraint names are read
// from the system tables, so a foreign key added later is dropped too; the two triggers are
// dropped by their names and have to be kept up by hand.
void removeTriggersAndForeignKeys(const TempDatabase& file)
{
    const QStringList keys = file.rows(QStringLiteral(
        "select trim(RDB$RELATION_NAME) as T, trim(RDB$CONSTRAINT_NAME) as C from RDB$RELATION_CONSTRAINTS"
        " where RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"));
    for (const QString& key : keys) {
        const QStringList parts = key.split(QLatin1Char(';'));
        file.execute(QStringLiteral("alter table %1 drop constraint %2").arg(parts[0], parts[1]));
    }
    file.execute(QStringLiteral("drop trigger YEARS_BI"));
    file.execute(QStringLiteral("drop trigger NAMEMONTH_BI"));
}

// Runs its tests on both kinds of database. Under Ids::ByTrigger the ID may be left empty, under
// Ids::Typed the test has to type it; apart from that, the books must behave alike.
class BookTest : public ReferenceTest, public ::testing::WithParamInterface<Ids> {
protected:
    void SetUp() override
    {
        ReferenceTest::SetUp();
        if (GetParam() == Ids::Typed)
            removeTriggersAndForeignKeys(file);
        // Checks the preparation itself: two triggers of our own or none. Without this, a failed
        // removal would let both variants test the same database unnoticed.
        ASSERT_EQ(file.scalar(QStringLiteral(
                      "select count(*) from RDB$TRIGGERS where RDB$RELATION_NAME in ('YEARS', 'NAMEMONTH')"
                      " and coalesce(RDB$SYSTEM_FLAG, 0) = 0")),
                  GetParam() == Ids::ByTrigger ? QStringLiteral("2") : QStringLiteral("0"));
    }

    // The program's own view as "ID:year". committedYears() asks the same over another connection
    // and so sees committed rows alone.
    QStringList years() { return seen(QStringLiteral("select ID || ':' || GOD from YEARS order by ID")); }
    QStringList committedYears() const
    {
        return file.rows(QStringLiteral("select ID || ':' || GOD from YEARS order by ID"));
    }
    const QStringList kYears = {"1:2024", "2:2025", "3:2026", "4:2027", "5:2028"};
};

TEST_P(BookTest, TypedYearIsStoredByPostAndTheRowCanBeEditedAgain)
{
    tally::reference::YearsDialog d{ledger};
    ModelChecks checks(d.model());
    showBook(d);
    // The current row of a freshly opened book is the first, so the new record becomes row 0.
    click(d, Navigator::Insert);
    if (GetParam() == Ids::Typed)
        typeInCell(d, 0, 0, QStringLiteral("6"));
    typeInCell(d, 0, 1, QStringLiteral("2029"));
    click(d, Navigator::Post); // the editor is still open
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(dataGrid(d)->cellEditor(), nullptr);
    EXPECT_EQ(years(), kYears + QStringList{"6:2029"});
    EXPECT_EQ(cell(d, 0, 0), QStringLiteral("6")); // what the database stored, the ID too

    // The second change must update the record just inserted. That works only if the row knows its
    // ID, which in the trigger variant the database gave and the book had to read back.
    typeInCell(d, 0, 1, QStringLiteral("2030"));
    click(d, Navigator::Post);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(years(), kYears + QStringList{"6:2030"});
    EXPECT_EQ(ModelChecks::failures(), 0);
}

// First a changed row, then an inserted one, each cancelled with the cell editor still open. The
// cancel has to discard the text in the editor along with what the row already holds, or closing
// the editor would bring it back.
TEST_P(BookTest, CancelUndoesTheTypingInTheOpenEditor)
{
    {
        tally::reference::YearsDialog d{ledger};
        showBook(d);
        typeInCell(d, 2, 1, QStringLiteral("1999"));
        click(d, Navigator::Cancel);
        EXPECT_EQ(dataGrid(d)->cellEditor(), nullptr);
        EXPECT_EQ(cell(d, 2, 1), QStringLiteral("2026"));
        // -1 means that no row is being edited.
        EXPECT_EQ(d.model()->editingRow(), -1);

        click(d, Navigator::Insert);
        // The current row is still row 2, so the inserted record takes that place; after the
        // cancel, 2026 is back in it.
        typeInCell(d, 2, 0, QStringLiteral("7"));
        typeInCell(d, 2, 1, QStringLiteral("2040"));
        click(d, Navigator::Cancel);
        EXPECT_EQ(d.model()->rowCount(), 5);
        EXPECT_EQ(cell(d, 2, 1), QStringLiteral("2026"));

        // Moving and closing would each post a row still in editing, so they show that the cancel
        // left nothing behind.
        click(d, Navigator::Next);
        d.close();
        EXPECT_FALSE(d.isVisible());
    }
    EXPECT_TRUE(messages.shown().isEmpty());
    connection.database().close(); // commits whatever the book wrote
    EXPECT_EQ(committedYears(), kYears);
}

TEST_P(BookTest, ReloadKeepsTheTypingAndReturnsToTheSameRecord)
{
    tally::reference::YearsDialog d{ledger};
    showBook(d);
    typeInCell(d, 0, 0, QStringLiteral("20")); // the first year moves to the end
    // The reload has to post the typed ID before it reads the table again. Sorted by ID, the
    // record moves from row 0 to row 4, and the current index follows it there.
    click(d, Navigator::Refresh);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(years(), (QStringList{"2:2025", "3:2026", "4:2027", "5:2028", "20:2024"}));
    EXPECT_EQ(dataGrid(d)->currentIndex().row(), 4);
    EXPECT_EQ(cell(d, 4, 1), QStringLiteral("2024"));

    // A record that is gone leaves the position as it was.
    dataGrid(d)->setCurrentIndex(d.model()->index(1, 1));
    messages.setAnswer(QMessageBox::Yes);
    // Deletes 3:2026 in row 1, which brings 4:2027 up into its place. With the old record gone,
    // the reload stays at row 1 and so on 2027.
    click(d, Navigator::Delete);
    click(d, Navigator::Refresh);
    EXPECT_EQ(dataGrid(d)->currentIndex().row(), 1);
    EXPECT_EQ(cell(d, 1, 1), QStringLiteral("2027"));
}

// Two ways out with unsaved typing: the window's close with the editor open, and Escape in the
// grid after the editor was closed. Both must store the row without asking.
TEST_P(BookTest, ClosingWritesTheRowBeingTyped)
{
    {
        tally::reference::YearsDialog d{ledger};
        showBook(d);
        typeInCell(d, 1, 1, QStringLiteral("1999"));
        d.close(); // the window's close button, the editor still open
        EXPECT_FALSE(d.isVisible());
    }
    {
        tally::reference::YearsDialog d{ledger};
        showBook(d);
        typeInCell(d, 3, 1, QStringLiteral("2099"));
        // Return goes to the editor and ends it, but the row is not posted yet. The Escape after
        // it goes to the grid and closes the dialog, and that writes the row.
        QTest::keyClick(dataGrid(d)->cellEditor(), Qt::Key_Return);
        QTest::keyClick(dataGrid(d), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(years(), (QStringList{"1:2024", "2:1999", "3:2026", "4:2099", "5:2028"}));
}

TEST_P(BookTest, ClosingOnARefusedRowShowsWhyAndStaysOnIt)
{
    tally::reference::YearsDialog d{ledger};
    showBook(d);
    typeInCell(d, 3, 1, QStringLiteral("abc"));
    QTest::keyClick(dataGrid(d)->cellEditor(), Qt::Key_Return);
    // A move within the same row does not post it. The first message therefore comes from the
    // Escape and not from this line.
    dataGrid(d)->setCurrentIndex(d.model()->index(3, 0));
    QTest::keyClick(dataGrid(d), Qt::Key_Escape);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown()[0].text.contains(QStringLiteral("conversion error")))
        << messages.shown()[0].text.toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(dataGrid(d)->currentIndex().row(), 3);
    EXPECT_EQ(cell(d, 3, 1), QStringLiteral("abc"));

    // Closing tries the same row again, so the same message comes a second time. The user gets out
    // by mending the row or by cancelling it, as below.
    d.close(); // refused again, still open
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].text, messages.shown()[0].text);
    EXPECT_TRUE(d.isVisible());

    click(d, Navigator::Cancel);
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(years(), kYears);
}

TEST_P(BookTest, AYearThatIsThereAlreadyIsRefusedInRussian)
{
    tally::reference::YearsDialog d{ledger};
    showBook(d);
    // A new row at the top, its ID typed where no trigger gives one.
    const auto insertYear = [&](const QString& id, const QString& year) {
        // The insert goes in at the current row, so row 0 must be current before this is called;
        // that is why the later calls set the index first.
        click(d, Navigator::Insert);
        if (GetParam() == Ids::Typed)
            typeInCell(d, 0, 0, id);
        typeInCell(d, 0, 1, year);
        click(d, Navigator::Post);
    };
    // The year is typed with a leading blank, and the message names it without one: the comparison
    // goes by the year and not by the raw text.
    insertYear(QStringLiteral("6"), QStringLiteral(" 2026"));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Год 2026 уже есть в справочнике. Один год заводится один раз."));
    EXPECT_EQ(years(), kYears);
    EXPECT_EQ(d.model()->editingRow(), 0); // the typing stays to be mended

    // Another row made into an existing year: refused the same way.
    click(d, Navigator::Cancel);
    // Row 1 is 2:2025, and 2028 belongs to ID 5. The check covers a changed row as well as a new
    // one.
    typeInCell(d, 1, 1, QStringLiteral("2028"));
    click(d, Navigator::Post);
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].text,
              QStringLiteral("Год 2028 уже есть в справочнике. Один год заводится один раз."));
    click(d, Navigator::Cancel);

    // A row keeping its own year, and a new year, are stored.
    typeInCell(d, 2, 1, QStringLiteral("2026"));
    // Typing 2026 over 2026 must pass: a record does not count as a duplicate of itself.
    click(d, Navigator::Post);
    dataGrid(d)->setCurrentIndex(d.model()->index(0, 1));
    insertYear(QStringLiteral("6"), QStringLiteral("2029"));
    EXPECT_EQ(messages.shown().size(), 2) << messages.texts().join('|').toStdString();
    EXPECT_EQ(years(), kYears + QStringList{"6:2029"});

    // A year another program stored after the book was read: refused
    // too, not made a second time.
    file.execute(QStringLiteral("insert into YEARS (ID, GOD) values (7, 2031)"));
    dataGrid(d)->setCurrentIndex(d.model()->index(0, 1));
    // The book was read before ID 7 was stored, so its own rows do not show 2031; the refusal
    // needs a look at the table. The typed ID 8 is free, which leaves the year as the one reason
    // to refuse.
    insertYear(QStringLiteral("8"), QStringLiteral("2031"));
    ASSERT_EQ(messages.shown().size(), 3);
    EXPECT_EQ(messages.shown()[2].text,
              QStringLiteral("Год 2031 уже есть в справочнике. Один год заводится один раз."));
    EXPECT_EQ(years(), kYears + QStringList({"6:2029", "7:2031"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, BookTest, ::testing::Values(Ids::ByTrigger, Ids::Typed), idsName);

// How a user leaves a row that was inserted and never typed into.
enum class Leave { Next, Prior, Post, Reload, CloseButton, Escape };

// Pairs each kind of database with each way of leaving the row.
class LeftEmpty : public ReferenceTest, public ::testing::WithParamInterface<std::tuple<Ids, Leave>> {};

// An inserted row that was not typed into is no record yet. Whichever way the user leaves it, it
// must vanish without a message, and the table must keep its twelve months.
TEST_P(LeftEmpty, InsertedMonthIsDroppedWithoutAMessage)
{
    const auto [ids, leave] = GetParam();
    if (ids == Ids::Typed)
        removeTriggersAndForeignKeys(file);
    tally::reference::MonthsDialog d{ledger};
    ModelChecks checks(d.model());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Row 5 is June, ID 6. The insert puts the empty row there, between May and June.
    dataGrid(d)->setCurrentIndex(d.model()->index(5, 1));
    auto click = [&](Navigator::Button b) { QTest::mouseClick(navigator(d)->button(b), Qt::LeftButton); };
    click(Navigator::Insert);
    // Shows that the empty row was really there, so the twelve rows found later are the result of
    // dropping it.
    ASSERT_EQ(d.model()->rowCount(), 13);
    switch (leave) {
    case Leave::Next:
        click(Navigator::Next);
        break;
    case Leave::Prior:
        click(Navigator::Prior);
        break;
    case Leave::Post:
        click(Navigator::Post);
        break;
    case Leave::Reload:
        click(Navigator::Refresh);
        break;
    case Leave::CloseButton:
        d.close();
        break;
    case Leave::Escape:
        QTest::keyClick(dataGrid(d), Qt::Key_Escape);
        break;
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(d.model()->rowCount(), 12);
    EXPECT_EQ(d.model()->editingRow(), -1);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from NAMEMONTH")), QStringList{QStringLiteral("12")});
    if (leave == Leave::Next || leave == Leave::Prior) {
        // The user is on the month the button led to.
        EXPECT_EQ(cell(d, dataGrid(d)->currentIndex().row(), 0),
                  leave == Leave::Next ? QStringLiteral("6") : QStringLiteral("5"));
    }
    d.close();
    EXPECT_FALSE(d.isVisible());
    connection.database().close();
    // The highest ID is read along with the count, so a row stored in place of another would be
    // noticed too.
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) || ':' || max(ID) from NAMEMONTH")), QStringLiteral("12:12"));
    EXPECT_EQ(ModelChecks::failures(), 0);
}

// Two kinds of database and six ways of leaving give twelve cases.
INSTANTIATE_TEST_SUITE_P(Cases, LeftEmpty,
                         ::testing::Combine(::testing::Values(Ids::ByTrigger, Ids::Typed),
                                            ::testing::Values(Leave::Next, Leave::Prior, Leave::Post, Leave::Reload,
                                                              Leave::CloseButton, Leave::Escape)));

// Follows an empty insert to where it would show next: a thirteenth month left in the table would
// become one more tab in a new accounting window.
TEST_F(ReferenceTest, AnEmptyInsertInTheMonthsBookLeavesTheNextAccountingWindowTwelveMonths)
{
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'p')"));
    tally::app::MainWindow main{connection};
    main.ledger().setShownMonths(ledger.shownMonths()); // the months the fixture shows
    startUpTimer(main)->stop();
    bool done = false;
    const auto dialog = whenModalOpens<tally::reference::MonthsDialog>([&](tally::reference::MonthsDialog& d) {
        QTest::mouseClick(navigator(d)->button(Navigator::Insert), Qt::LeftButton);
        QTest::mouseClick(navigator(d)->button(Navigator::Next), Qt::LeftButton);
        d.close();
        done = true;
    });
    triggerAction(main, QStringLiteral("MonthBtn"));
    // Set as the last step of the handler, so it also proves that the dialog opened and the
    // handler ran to its end.
    ASSERT_TRUE(done);
    ASSERT_TRUE(action(main, QStringLiteral("N7"))->isEnabled());
    triggerAction(main, QStringLiteral("N7"));
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    auto* window =
        qobject_cast<tally::accounting::AccountingWindow*>(main.mdiArea()->subWindowList().front()->widget());
    // The cast gives null if the child window is of another kind; the assertion stops the test
    // before its tabs are read.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ((monthTabs(*window)->count() - 1), 12);
    EXPECT_EQ(monthTabs(*window)->count(), 13); // "Все месяцы" and the twelve
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join('|').toStdString();
    main.close(); // commits
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from NAMEMONTH")), QStringLiteral("12"));
}

} // namespace
