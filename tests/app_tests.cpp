// The main window, its start-up sequence and the general error display,
// driven through the real window offscreen.

#include "accounting/accounting_window.h"
#include "app/about_dialog.h"
#include "app/main_window.h"
#include "app/database_path_dialog.h"
#include "app/settings.h"
#include "data/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/cp1251.h"
#include "platform/text/format_settings.h"
#include "platform/widgets/error_display.h"
#include "sheet/sheet_frame.h"
#include "support/guards.h"
#include "support/gui.h"
#include "support/message_recorder.h"
#include "support/modal.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "support/window_parts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <optional>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::test::MessageRecorder;
using tally::test::TempDatabase;

namespace {

// Only the first line of the message shown when the database does not open; the client's own
// reason follows below it. StartUp therefore compares this message line by line and the others as
// a whole.
const QString kCannotOpen = QStringLiteral("Не могу открыть базу данных");

// The members' order matters: the window keeps a reference to the connection, so the connection is
// declared first and destroyed last of the two, and iniPath is built from the temporary database's
// folder, so it follows file. The clock stands at 5 March 2026, which is why the current-month
// mode is expected to end at month 3.
class MainWindowTest : public ::testing::Test {
protected:
    tally::test::FixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(9, 0))};
    TempDatabase file;
    MessageRecorder messages;
    std::unique_ptr<tally::data::Connection> connection;
    std::unique_ptr<tally::app::MainWindow> form;
    QString iniPath = file.filePath(QStringLiteral("Set.ini"));

    // The settings path is set before the window is shown, because the first paint sets off the
    // start-up sequence and that reads the settings. The tests then write Set.ini and mostly call
    // startUp() themselves instead of waiting for the paint.
    void SetUp() override
    {
        connection = std::make_unique<tally::data::Connection>();
        form = std::make_unique<tally::app::MainWindow>(*connection);
        form->setSettingsPath(iniPath);
        form->show();
    }

    // The bytes go to the file as given, so the caller decides on encoding and line ends. The file
    // is closed on return, before the start-up sequence reads it. A failed ASSERT leaves only this
    // helper: the test that called it goes on.
    void writeIni(const QByteArray& content)
    {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    int windows() const { return form->mdiArea()->subWindowList().size(); }
    QToolButton* toolButton(const char* name) const { return form->findChild<QToolButton*>(QString::fromLatin1(name)); }
};

TEST_F(MainWindowTest, StartUpFollowsTheFirstPaintAtOnce)
{
    // Made and shown, the window is drawn before anything is opened.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Таллимор"));
    // The timer is armed with the longest wait allowed, for a window that is never painted. The
    // check against half of kLatestStartMs further down tells a start set off by the paint from
    // one where this wait simply ran out.
    EXPECT_TRUE(startUpTimer(*form)->isActive());
    EXPECT_TRUE(startUpTimer(*form)->isSingleShot());
    EXPECT_EQ(startUpTimer(*form)->interval(), tally::app::MainWindow::kLatestStartMs);
    // Once drawn, the start-up sequence runs at once, not after a pause:
    // without settings it offers the path dialog.
    QElapsedTimer sinceShown;
    sinceShown.start();
    // -1 means not offered yet; 0 is a valid time, since the dialog may open within the first
    // millisecond.
    qint64 offeredAfter = -1;
    const auto dialog =
        tally::test::whenModalOpens<tally::app::DatabasePathDialog>([&](tally::app::DatabasePathDialog& d) {
            offeredAfter = sinceShown.elapsed();
            child<QPushButton>(d, QStringLiteral("Button2"))->click(); // "Выход"
        });
    // The wait runs the event loop, without which neither the paint nor the dialog would come. It
    // ends only when the dialog was seen and the timer has stopped, so the checks after it see a
    // start-up that is no longer pending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return offeredAfter >= 0 && !startUpTimer(*form)->isActive(); }, 5000));
    EXPECT_LT(offeredAfter, tally::app::MainWindow::kLatestStartMs / 2);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(u'\n').toStdString();
    EXPECT_EQ(windows(), 0);
}

// The first start without settings connects nowhere: the path dialog is
// offered; left, the main window stays with its database commands off;
// answered, the database opens with its first window and the path is kept.
TEST_F(MainWindowTest, FirstStartWithoutSettingsOffersThePathDialog)
{
    // The commands that need an open database. BDBtn is left out on purpose: it is the way to give
    // a path after the dialog was left, so it has to stay enabled throughout.
    const QList<QAction*> databaseCommands{
        action(*form, QStringLiteral("N7")),           action(*form, QStringLiteral("FindBtn")),
        action(*form, QStringLiteral("BackupBtn")),    action(*form, QStringLiteral("ChartBtn")),
        action(*form, QStringLiteral("ExportCsvBtn")), action(*form, QStringLiteral("ImportCsvBtn")),
        action(*form, QStringLiteral("YearBtn")),      action(*form, QStringLiteral("MonthBtn"))};
    QString caption;
    {
        // The block ends this wait before the next one is made, so that the second opening of the
        // dialog is answered by the handler that types a path and not by this one, which leaves
        // it.
        const auto dialog =
            tally::test::whenModalOpens<tally::app::DatabasePathDialog>([&](tally::app::DatabasePathDialog& d) {
                caption = child<QLabel>(d, QStringLiteral("PathCaption"))->text();
                child<QPushButton>(d, QStringLiteral("Button2"))->click(); // "Выход"
            });
        form->startUp();
    }
    EXPECT_EQ(caption, QStringLiteral("Путь к базе данных не указан — укажите его"));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(u'\n').toStdString();
    EXPECT_EQ(windows(), 0);
    EXPECT_FALSE(connection->database().isOpen());
    EXPECT_TRUE(connection->database().name().isEmpty()); // no name was ever tried
    for (QAction* command : databaseCommands)
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_TRUE(action(*form, QStringLiteral("BDBtn"))->isEnabled());
    // Leaving the dialog stores nothing, so the next start would be a first start again.
    EXPECT_FALSE(QFile::exists(iniPath));

    {
        const auto dialog =
            tally::test::whenModalOpens<tally::app::DatabasePathDialog>([&](tally::app::DatabasePathDialog& d) {
                tally::test::typeText(child<QLineEdit>(d, QStringLiteral("LabeledEdit1")), file.path());
                child<QPushButton>(d, QStringLiteral("Button3"))->click(); // "Сохранить"
            });
        triggerAction(*form, QStringLiteral("BDBtn"));
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(u'\n').toStdString();
    EXPECT_TRUE(connection->database().isOpen());
    EXPECT_EQ(windows(), 1);
    for (QAction* command : databaseCommands)
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    // The path is read back from the file by a separate reader, which proves that it was stored
    // and not just kept by the window.
    EXPECT_EQ(text::IniFile(iniPath).readString(QStringLiteral("DataBase"), QStringLiteral("Path"), {}), file.path());
}

// One content of Set.ini and the state the window must be in after starting with it. With the
// clock in March, monthLimit is 3 in the current-month mode and 13 when Tek=0 asks for all months.
// The last two fields have defaults, so that rows which open the database can leave them out.
struct StartCase {
    const char* title;
    QByteArray ini;  // null: no settings file; "@" stands for the test database's path
    QString message; // the start-up sequence's own message, if any
    int windows;
    bool accountingEnabled;
    bool currentMonthOnly; // the mode read: "Тек.Месяц" shows it checked, and it is always enabled
    int monthLimit;
    const char* reason = ""; // found in the client's reason below "Не могу открыть базу данных"
    bool asksPath = false;   // no path: the path dialog is offered (and left with "Выход")
};

class StartUp : public MainWindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, Branches)
{
    const StartCase& c = GetParam();
    // A null array writes no file at all, which is a different case from a file without a usable
    // path. The replacement works on a copy because the parameter is const: "Path=@.txt" becomes
    // the test database's path with ".txt" added, the file made just below.
    if (!c.ini.isNull())
        writeIni(QByteArray(c.ini).replace('@', file.path().toUtf8()));
    QFile notDatabase(file.path() + QStringLiteral(".txt"));
    ASSERT_TRUE(notDatabase.open(QIODevice::WriteOnly));
    // 17 bytes repeated 1024 times give 17408 bytes, so the client can read a full header and has
    // to reject its content, not a file that is too short.
    notDatabase.write(QByteArray("no database here\n").repeated(1024)); // larger than a header page
    notDatabase.close();
    {
        bool offered = false;
        // The wait is made only for the cases that expect the dialog, yet it has to live until
        // startUp() returns, hence the optional outside the if. The flag is declared before it
        // because the handler writes to it by reference.
        std::optional<tally::test::ModalWait> dialog;
        if (c.asksPath)
            dialog.emplace(
                tally::test::whenModalOpens<tally::app::DatabasePathDialog>([&](tally::app::DatabasePathDialog& d) {
                    offered = true;
                    child<QPushButton>(d, QStringLiteral("Button2"))->click();
                }));
        form->startUp();
        EXPECT_EQ(offered, c.asksPath) << c.title;
    }

    if (c.message.isEmpty()) {
        EXPECT_TRUE(messages.shown().isEmpty()) << c.title;
    } else {
        ASSERT_FALSE(messages.shown().isEmpty()) << c.title;
        const auto& shown = messages.shown().front();
        if (c.message == kCannotOpen) {
            // section(…, 0, 0) is the text before the first line break, and section(…, 1) below is
            // everything after it, further line breaks included. The reason is only searched for a
            // fragment, since the client puts more around it, such as the path.
            EXPECT_EQ(shown.text.section(QLatin1Char('\n'), 0, 0), kCannotOpen) << c.title;
            const QString reason = shown.text.section(QLatin1Char('\n'), 1);
            EXPECT_FALSE(reason.isEmpty()) << c.title;
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << c.title << ": " << reason.toStdString();
        } else {
            EXPECT_EQ(shown.text, c.message) << c.title;
        }
        EXPECT_EQ(shown.title, QStringLiteral("Ошибка"));
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.buttons, QMessageBox::Ok);
    }
    // One message: no window is opened that could only report errors.
    EXPECT_LE(messages.shown().size(), 1) << c.title;
    EXPECT_EQ(windows(), c.windows) << c.title;
    EXPECT_EQ(action(*form, QStringLiteral("N7"))->isEnabled(), c.accountingEnabled) << c.title;
    EXPECT_EQ(toolButton("ToolButton1")->isEnabled(), c.accountingEnabled) << c.title;
    EXPECT_EQ(action(*form, QStringLiteral("FindBtn"))->isEnabled(), c.accountingEnabled)
        << c.title; // finding needs the database too
    EXPECT_TRUE(action(*form, QStringLiteral("N4"))->isEnabled()) << c.title;
    EXPECT_EQ(action(*form, QStringLiteral("N4"))->isChecked(), c.currentMonthOnly) << c.title;
    EXPECT_EQ(form->ledger().shownMonths().lastMonth, c.monthLimit) << c.title;
    // A start-up called directly must also stop the timer, or the sequence would run a second time
    // from the event loop.
    EXPECT_FALSE(startUpTimer(*form)->isActive());
}

// Without a Tek line the current-month mode holds, so the limit is 3. The directory case sets
// Tek=0 and expects 13 although nothing opens: the mode is read independently of the database. A
// path of 0 counts as no path, as does one that stands under no [DataBase] section, as in the
// garbage file; both lead to the dialog and not to an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    ::testing::Values(
        StartCase{"no settings file", QByteArray(), QString(), 0, false, true, 3, "", true},
        StartCase{"path 0", "[DataBase]\nPath=0\n", QString(), 0, false, true, 3, "", true},
        StartCase{"valid path", "[DataBase]\nPath=@\n", QString(), 1, true, true, 3},
        StartCase{"valid path, all months", "[DataBase]\nPath=@\nTek=0\n", QString(), 1, true, false, 13},
        StartCase{"missing file", "[DataBase]\nPath=/no/such/file.fdb\n", kCannotOpen, 0, false, true, 3,
                  "Error while trying to open file"},
        StartCase{"empty path", "[database]\npath=\n", QString(), 0, false, true, 3, "", true},
        StartCase{"a directory", "[DataBase]\nPath=/tmp\nTek=0\n", kCannotOpen, 0, false, false, 13, "/tmp"},
        StartCase{"not a database", "[DataBase]\nPath=@.txt\n", kCannotOpen, 0, false, true, 3, "not a valid database"},
        StartCase{"no server there", "[DataBase]\nPath=127.0.0.1/1:/srv/tallymor.fdb\n", kCannotOpen, 0, false, true, 3,
                  "Unable to complete network request to host"},
        StartCase{"garbage file", "\x01\x02garbage\n[[\nPath=@\n", QString(), 0, false, true, 3, "", true}));

TEST_F(MainWindowTest, ValidPathOpensTheDatabase)
{
    writeIni("[DataBase]\nPath=" + file.path().toUtf8() + "\n");
    form->startUp();
    EXPECT_TRUE(connection->database().isOpen());
    EXPECT_EQ(form->databasePath(), file.path());
}

// Set.ini is written in code page 1251; a path with Cyrillic letters and
// blanks in it opens, and the first accounting window shows its data.
TEST(StartUpPath, WithCyrillicLettersAndBlanksInCodePage1251Opens)
{
    const tally::test::FixedClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    MessageRecorder messages;
    // The name given here holds a folder as well as a file, both with a blank and Cyrillic
    // letters, so each part of the path has to survive the decoding.
    const TempDatabase file(QStringLiteral("Домашние финансы/учёт 2026.fdb"));
    file.execute(QStringLiteral("insert into PROJECTS (NAME) values ('Семья')"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'Хлеб', 45.5, 1, 1, 1)"));
    const QString iniPath = file.filePath(QStringLiteral("Set.ini"));
    {
        QFile ini(iniPath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[DataBase]\r\nPath=" + text::encodeCp1251(file.path()) + "\r\nTek=0\r\n");
    }
    {
        // Checks the test's own premise before the window starts. Code page 1251 takes one byte
        // for a Cyrillic letter and UTF-8 takes two, so the file must hold the first form and not
        // the second; otherwise opening it would say nothing about the decoding.
        QFile ini(iniPath);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const QByteArray bytes = ini.readAll();
        ASSERT_TRUE(
            bytes.contains("\xc4\xee\xec\xe0\xf8\xed\xe8\xe5 \xf4\xe8\xed\xe0\xed\xf1\xfb")); // "Домашние финансы"
        ASSERT_FALSE(bytes.contains(file.path().toUtf8()));
    }
    tally::data::Connection connection;
    tally::app::MainWindow form{connection};
    // Stopped before the window is shown, so that the timer cannot start the sequence besides the
    // direct call below.
    startUpTimer(form)->stop();
    form.setSettingsPath(iniPath);
    form.show();
    form.startUp();

    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form.databasePath(), file.path());
    EXPECT_TRUE(connection.database().isOpen());
    const auto windows = form.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    auto* sheet = qobject_cast<tally::accounting::AccountingWindow*>(windows.first()->widget());
    // The cast gives null for a window of another type; the test stops here instead of reading
    // through it.
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(projectTabs(*sheet)->tabText(1), QStringLiteral("Семья"));
    EXPECT_EQ(expenseGrid(*sheet)->cell(2, 1), QStringLiteral("Январь"));
    // The stored 45.5 is shown with a decimal comma and two places, in the line as well as in the
    // total.
    EXPECT_EQ(expenseGrid(*sheet)->cell(3, 1), QStringLiteral("45,50"));
    EXPECT_EQ(expenseTotal(*sheet)->text(), QStringLiteral("45,50"));
}

// "Тек.Месяц" switches the mode both ways, stores it, and the accounting
// windows opened after a click follow it while the open ones keep theirs.
// Today is 5 March 2026: in the current-month mode 2026 shows January to
// March, every other year all twelve months.
TEST_F(MainWindowTest, CurrentMonthItemSwitchesStoresAndAppliesToWindowsOpenedAfter)
{
    writeIni("[DataBase]\nPath=" + file.path().toUtf8() + "\nTek=0\n");
    form->startUp();
    // value(n) gives null past the end of the list and widget() would then be called on it, so the
    // number of windows is asserted before a new index is used. Windows are counted in the order
    // they were opened.
    const auto accountingWindow = [&](int n) {
        return qobject_cast<tally::accounting::AccountingWindow*>(form->mdiArea()->subWindowList().value(n)->widget());
    };
    // setCurrentIndex alone does not emit activated, which Qt keeps for a user's pick, so the test
    // emits it. One tab is not a month and is taken off the count: 13 tabs mean all twelve months,
    // 4 tabs mean January to March.
    const auto monthTabsOf2026 = [&](tally::accounting::AccountingWindow* w) {
        yearBox(*w)->setCurrentIndex(2);
        emit yearBox(*w)->activated(2); // as a user's pick
        return monthTabs(*w)->count() - 1;
    };
    // The stored line as the file holds it ("1" or "0"), and the mode it reads as.
    const auto storedTek = [&] {
        QFile ini(iniPath);
        const QStringList lines =
            ini.open(QIODevice::ReadOnly) ? QString::fromLatin1(ini.readAll()).split(QLatin1Char('\n')) : QStringList();
        // Exactly one Tek line is accepted. A missing or doubled one gives an empty text, which
        // equals neither "1" nor "0" and so fails the caller's comparison. For "Tek=1" mid(4)
        // leaves "1", and trimmed() drops a carriage return if the line ends with one.
        const QStringList tek = lines.filter(QRegularExpression(QStringLiteral("^Tek=")));
        const QString value = tek.size() == 1 ? tek.front().mid(4).trimmed() : QString();
        // Runs on each call, so the raw line and the mode read from it are compared after every
        // switch; whatever is not "0" has to read as the current-month mode.
        EXPECT_EQ(app::Settings(iniPath).currentMonthOnly(), value != QStringLiteral("0"));
        return value;
    };
    ASSERT_EQ(windows(), 1);
    EXPECT_TRUE(action(*form, QStringLiteral("N4"))->isEnabled()); // and so it can be switched on again
    EXPECT_FALSE(action(*form, QStringLiteral("N4"))->isChecked());
    EXPECT_FALSE(action(*form, QStringLiteral("N4"))->toolTip().isEmpty());
    EXPECT_EQ(monthTabsOf2026(accountingWindow(0)), 12);

    triggerAction(*form, QStringLiteral("N4"));
    EXPECT_TRUE(action(*form, QStringLiteral("N4"))->isChecked());
    EXPECT_TRUE(form->currentMonthOnly());
    EXPECT_EQ(storedTek(), QStringLiteral("1"));
    EXPECT_EQ(windows(), 1);
    EXPECT_EQ(monthTabs(*accountingWindow(0))->count() - 1, 12); // the open window keeps its months
    triggerAction(*form, QStringLiteral("N7"));
    ASSERT_EQ(windows(), 2);
    EXPECT_EQ(monthTabs(*accountingWindow(1))->count() - 1, 12); // opens on 2024: every month
    // The same window goes from 12 months to 3 as its year changes from 2024 to 2026, while the
    // window opened earlier still shows 12 for 2026 on the next line. The mode thus belongs to the
    // window and is not looked up again when a year is picked.
    EXPECT_EQ(monthTabsOf2026(accountingWindow(1)), 3);
    EXPECT_EQ(monthTabsOf2026(accountingWindow(0)), 12);

    triggerAction(*form, QStringLiteral("N4"));
    EXPECT_FALSE(action(*form, QStringLiteral("N4"))->isChecked());
    EXPECT_FALSE(form->currentMonthOnly());
    EXPECT_EQ(storedTek(), QStringLiteral("0"));
    // The reverse of the check above: this window was opened in the current-month mode and keeps
    // its 3 months after the mode was switched off.
    EXPECT_EQ(monthTabsOf2026(accountingWindow(1)), 3);
    triggerAction(*form, QStringLiteral("N7"));
    ASSERT_EQ(windows(), 3);
    EXPECT_EQ(monthTabsOf2026(accountingWindow(2)), 12);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowTest, UnwritableSettingsFileIsReportedByTheErrorDisplay)
{
    // The folders in this path do not exist, so the file cannot be created. Mode and limit are
    // noted before the click and compared after it, which keeps the test independent of the mode
    // the window starts in.
    form->setSettingsPath(file.filePath(QStringLiteral("missing/dir/Set.ini")));
    const bool mode = form->currentMonthOnly();
    const int limit = form->ledger().shownMonths().lastMonth;
    triggerAction(*form, QStringLiteral("N4"));
    // Not stored, not switched: the mark still shows the mode in force.
    EXPECT_EQ(action(*form, QStringLiteral("N4"))->isChecked(), mode);
    EXPECT_EQ(form->currentMonthOnly(), mode);
    EXPECT_EQ(form->ledger().shownMonths().lastMonth, limit);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Не удалось записать файл «%1»: нет такого файла или папки.\nФайл не создан.")
                  .arg(file.filePath(QStringLiteral("missing/dir/Set.ini"))));
    EXPECT_EQ(messages.shown()[0].title, widgets::ErrorDisplay::title());
}

TEST_F(MainWindowTest, AccountingCommandOpensOneMoreWindowEachTime)
{
    writeIni("[DataBase]\nPath=" + file.path().toUtf8() + "\n");
    form->startUp();
    ASSERT_TRUE(action(*form, QStringLiteral("N7"))->isEnabled());
    triggerAction(*form, QStringLiteral("N7"));
    toolButton("ToolButton1")->click();
    // One window from the start-up, one from the menu command and one from the tool button. The
    // title compared next ends with a blank, which is part of the expected text.
    EXPECT_EQ(windows(), 3);
    EXPECT_EQ(form->mdiArea()->subWindowList().front()->widget()->windowTitle(), QStringLiteral("Бухгалтерия "));
}

TEST_F(MainWindowTest, ExitClosesTheWindowAndCommitsTheConnection)
{
    writeIni("[DataBase]\nPath=" + file.path().toUtf8() + "\n");
    form->startUp();
    // The row is written in the window's own transaction and deliberately left uncommitted.
    // Firebird drops uncommitted work when a connection ends, so finding the row after the exit
    // shows that closing the window committed first.
    db::Query insert(connection->database(), connection->transaction());
    insert.addSql(QStringLiteral("insert into projects(name)"));
    insert.addSql(QStringLiteral("values (:name)"));
    insert.setText(QStringLiteral("name"), QStringLiteral("Не закоммичено"));
    insert.exec();
    triggerAction(*form, QStringLiteral("N5"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(connection->database().isOpen());
    EXPECT_EQ(file.scalar(QStringLiteral("select NAME from PROJECTS")), QStringLiteral("Не закоммичено"));
}

// A logout, a shutdown or kill: the program ends as "Выход" does, with the
// typed sheet stored, instead of losing its connection and hanging on.
class EndedFromOutside : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndedFromOutside, SavesTheTypedSheetClosesTheConnectionAndEnds)
{
    writeIni("[DataBase]\nPath=" + file.path().toUtf8() + "\n");
    // Has to come before the signal is raised: the default action of these signals ends the
    // process, and the whole test program with it.
    form->endOnRequestsFromOutside();
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
    form->startUp();
    ASSERT_EQ(windows(), 1);
    auto* sheet = static_cast<tally::accounting::AccountingWindow*>(form->mdiArea()->subWindowList().first()->widget());
    // The stored row is expected under ID_MON 2 because tab 2 is chosen here. A month and a
    // project are both picked before typing, since only the sheet of one month and project can be
    // edited.
    tally::test::clickTab(monthTabs(*sheet), 2);
    tally::test::clickTab(projectTabs(*sheet), 1);
    tally::test::typeInto(expenseGrid(*sheet), 2, 1, QStringLiteral("Хлеб"));
    tally::test::typeInto(expenseGrid(*sheet), 3, 1, QStringLiteral("45,5"));

    // raise() only delivers the signal; the saving and closing are waited for in the event loop on
    // the next line, for up to five seconds.
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    EXPECT_FALSE(connection->database().isOpen());
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Read after the connection was closed, so the row must have been committed. It is the name,
    // the amount and the month, joined by semicolons.
    EXPECT_EQ(file.rows(QStringLiteral("select CAPTION, SUMMA, ID_MON from OPERATION")),
              QStringList{QStringLiteral("Хлеб;45,5;2")});
}

// The names replace the running numbers in the test list. A signal added to the values needs a
// branch here as well: it would otherwise be called HUP too, and parameter names have to be
// unique.
INSTANTIATE_TEST_SUITE_P(Signals, EndedFromOutside, ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const auto& info) {
    return std::string(info.param == SIGTERM ? "TERM" : info.param == SIGINT ? "INT" : "HUP");
});

TEST_F(MainWindowTest, MenuAndToolbar)
{
    // Without this the start-up sequence could run and offer the path dialog, which no handler
    // here would answer.
    startUpTimer(*form)->stop();
    struct Item {
        QAction* action;
        const char* caption;
    };
    for (const Item& i :
         {Item{action(*form, QStringLiteral("BDBtn")), "База данных"},
          Item{action(*form, QStringLiteral("N4")), "Тек.Месяц"},
          Item{action(*form, QStringLiteral("N7")), "Бухгалтерия"}, Item{action(*form, QStringLiteral("N5")), "Выход"},
          Item{action(*form, QStringLiteral("YearBtn")), "Годы"},
          Item{action(*form, QStringLiteral("MonthBtn")), "Месяцы"},
          Item{action(*form, QStringLiteral("N3")), "О программе"}})
        EXPECT_EQ(i.action->text(), QString::fromUtf8(i.caption));
    struct Button {
        const char* name;
        const char* hint;
    };
    for (const Button& b :
         {Button{"ToolButton3", "База данных"}, Button{"ToolButton1", "Бухгалтерия"}, Button{"YearToolBtn", "Годы"},
          Button{"MonthToolBtn", "Месяцы"}, Button{"ToolButton5", "Помощь"}}) {
        // The name is looked up at run time, so a renamed button gives null and stops the test
        // with its name. The buttons show icons only, which makes the hint the only text a user
        // gets.
        QToolButton* button = toolButton(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint)) << b.name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(button->icon().isNull());
    }
    EXPECT_EQ(form->menuBar()->actions().last()->text(), QStringLiteral("Помощь"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

// What "О программе" says, from the menu and from the help button, before
// a database is open and after.
TEST_F(MainWindowTest, AboutShowsTheVersionTheLicenceAndTheOpenDatabase)
{
    startUpTimer(*form)->stop();
    QString said;
    // Used for both openings; the text is kept in said because the dialog is gone once the click
    // returns. reject() ends the modal loop, without which the click that opened the dialog would
    // not return.
    const auto readAbout = [&](tally::app::AboutDialog& about) {
        said = about.findChild<QLabel*>(QStringLiteral("DatabaseLabel"))->text();
        EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
        EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("VersionLabel"))->text(),
                  QStringLiteral("Версия ") + tally::app::AboutDialog::version());
        EXPECT_FALSE(about.findChild<QLabel*>(QStringLiteral("LicenceLabel"))->text().isEmpty());
        about.reject();
    };
    {
        const auto wait = tally::test::whenModalOpens<tally::app::AboutDialog>(readAbout);
        toolButton("ToolButton5")->click();
    }
    EXPECT_EQ(said, QStringLiteral("База данных не открыта."));

    writeIni("[DataBase]\nPath=" + file.path().toUtf8() + "\n");
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
    // The loop runs inside the database for i from 0 to 1233, which makes 1234 rows in one
    // statement. Four digits are the fewest that show the group separator, so the count must read
    // 1, separator, 234.
    file.execute(QStringLiteral("execute block as declare i integer = 0; begin while (i < 1234) do begin "
                                "insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'Хлеб', 45, 1, 1, 1); i = i + 1; end end"));
    form->startUp();
    {
        const auto wait = tally::test::whenModalOpens<tally::app::AboutDialog>(readAbout);
        triggerAction(*form, QStringLiteral("N3"));
    }
    // Start and end are compared separately because the size of the file stands between them and
    // is not fixed.
    EXPECT_TRUE(said.startsWith(
        QStringLiteral("База данных: ") + file.path()
        + QStringLiteral("\nРасположена на этом компьютере, без сервера (встроенный Firebird).\nРазмер: ")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("; операций: 1") + tally::text::FormatSettings::current().groupSeparator
                              + QStringLiteral("234.")))
        << said.toStdString();
    EXPECT_TRUE(messages.shown().isEmpty());
}

// ---- the general error display ----------------------------------------------

struct StopCase {
    const char* text;
    const char* shown;
};

class FullStop : public ::testing::TestWithParam<StopCase> {};

// The last character decides. The point is 46 in ASCII: a closing bracket (41) and a comma (44)
// come before it and get no stop, nor does a point itself. A slash (47), the digits, a question
// mark (63) and letters come after it and get one, so "why?" becomes "why?.". An empty text stays
// empty.
TEST_P(FullStop, AddedAfterSignsThatSortAfterThePoint)
{
    EXPECT_EQ(widgets::ErrorDisplay::withFullStop(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Cases, FullStop,
                         ::testing::Values(StopCase{"", ""}, StopCase{"Table unknown", "Table unknown."},
                                           StopCase{"code 42", "code 42."}, StopCase{"done.", "done."},
                                           StopCase{"(x)", "(x)"}, StopCase{"a,", "a,"}, StopCase{"a/", "a/."},
                                           StopCase{"Ошибка", "Ошибка."}, StopCase{"why?", "why?."}));

// A handler that fails the first time it runs.
struct FailingOnce {
    int calls = 0;
    void run()
    {
        // The count goes up before the throw, so the failed call is counted too and the second one
        // passes.
        if (++calls == 1)
            throw db::DbError(QStringLiteral("Dynamic SQL Error\n-Table unknown\n-NOPE"));
    }
};

TEST(ErrorDisplay, GuardShowsTheErrorAndTheProgramGoesOn)
{
    MessageRecorder messages;
    FailingOnce handler;
    QAction action;
    // The guard has to catch the exception inside the slot, since Qt does not support exceptions
    // passing through its signal delivery.
    QObject::connect(&action, &QAction::triggered, &action, widgets::guardedSlot(&handler, &FailingOnce::run));
    // Two clicks as the event loop delivers them: the second is still served.
    QTimer::singleShot(0, &action, &QAction::trigger);
    QTimer::singleShot(0, &action, &QAction::trigger);
    // Two calls prove that the loop went on after the error; a single message shows that only the
    // failing call was reported. The handler's text ends in "NOPE" and is expected with a full
    // stop added.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.calls == 2; }, 5000)) << handler.calls;
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Dynamic SQL Error\n-Table unknown\n-NOPE."));
    EXPECT_EQ(messages.shown()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages.shown()[0].title, QStringLiteral("app_tests"));
}

TEST(ErrorDisplay, StandardButtonsSpeakRussian)
{
    // The box is never shown: its standard buttons exist once it is constructed. Their texts may
    // hold an ampersand marking the shortcut key, which is removed before comparing.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Подтверждение"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
}

} // namespace
