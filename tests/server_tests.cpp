// The program against a real Firebird server: Debian's server binary,
// started and stopped by the test on 127.0.0.1 at a port of its own, with
// a user of its own. The program reaches it as "localhost/PORT:/path" with
// ISC_USER and ISC_PASSWORD, as a user would point it at a server.

#include "app/main_window.h"
#include "app/settings.h"
#include "backup/database_backup.h"
#include "data/connection.h"
#include "ledger/ledger.h"
#include "ledger/new_database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "accounting/accounting_window.h"
#include "reference/table_model.h"
#include "reference/years_dialog.h"
#include "sheet/sheet_frame.h"
#include "support/firebird_server.h"
#include "support/gui.h"
#include "support/guards.h"
#include "support/message_recorder.h"
#include "support/qt_printers.h"
#include "support/window_parts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <gtest/gtest.h>
#include <cctype>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::ledger::Entry;
using tally::test::EnvironmentGuard;
using tally::test::FirebirdServer;
using tally::test::MessageRecorder;

namespace {

// One string per list, so a failed comparison prints both sheets whole. Seventeen significant
// digits tell any two doubles apart: 0.1 becomes 0.10000000000000001, and an amount off by its
// last bit shows up. A missing amount gives "null", distinct from 0. The day is left out, so tests
// that care about it compare it separately.
QString shown(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& e : entries)
        out << e.name + QLatin1Char('=') + (e.amount ? QString::number(*e.amount, 'g', 17) : QStringLiteral("null"));
    return out.join(QLatin1Char('|'));
}

// One server for the whole suite: starting it takes a second or two.
class ServerTest : public ::testing::Test {
protected:
    // Stays null when the server is not installed, so nothing may use it before SetUp has had its
    // chance to skip.
    static inline std::unique_ptr<FirebirdServer> server;

    // GoogleTest calls this once per test suite, and the fixtures derived below inherit it.
    // TwoPrograms and the two parameterized suites therefore start a server of their own each,
    // through this one shared pointer; that works because suites run one after another and
    // TearDownTestSuite empties it in between.
    static void SetUpTestSuite()
    {
        if (FirebirdServer::installed())
            server = std::make_unique<FirebirdServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    // The order matters: the skip returns before the pointer is used, and the assertion then turns
    // a server that did not start into its own text instead of a row of connection errors in the
    // test body.
    void SetUp() override
    {
        if (!FirebirdServer::installed())
            GTEST_SKIP() << "the Firebird server (firebird3.0-server) is not installed; scripts/test.sh installs it";
        ASSERT_TRUE(server->failure().isEmpty()) << server->failure().toStdString();
    }

    // Members are built before the test body runs, so both variables are set by the time a
    // Connection or Credentials::fromEnvironment reads them.
    EnvironmentGuard user{"ISC_USER", FirebirdServer::kUser};
    EnvironmentGuard password{"ISC_PASSWORD", FirebirdServer::kPassword};
    // Pins today to 5 March 2026. The tests depend on it: March is month 3, and the new database
    // holds the years 2024 to 2028, of which 2026 is the third. That is where the two threes in
    // the sheet keys below come from.
    test::FixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(9, 0))};
    MessageRecorder messages;

    // A new database made through the server by the program's own code.
    QString newDatabase(const QString& name)
    {
        // The server opens the file, not the program, so the local path is turned into the
        // server's form of the name. The same string is returned for the connections and for
        // comparing contents later.
        const QString remote = server->databaseName(server->filePath(name));
        ledger::NewDatabaseOptions options;
        options.today = QDate(2026, 3, 5);
        ledger::createNewDatabase(remote, db::Credentials::fromEnvironment(), options);
        return remote;
    }
};

// Writes a sheet over one connection and reads it over another, with the values most likely to
// suffer on the way: Cyrillic in file name and captions, quotation marks, a fraction with no exact
// binary form, a large amount, a missing day and a missing amount.
TEST_F(ServerTest, ASheetGoesToTheServerAndComesBack)
{
    const QString remote = newDatabase(QStringLiteral("дом.fdb"));
    // The file must lie on the disk under its Cyrillic name, which shows that the name passed
    // through the server unharmed.
    EXPECT_TRUE(QFile::exists(server->filePath(QStringLiteral("дом.fdb"))));
    const QList<Entry> expenses = {
        {QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QStringLiteral("Хлеб ржаной"), 0.1},
        {std::nullopt, QStringLiteral("Квартира «Ёлки»"), 1e10},
        {QDateTime(QDate(2026, 3, 4), QTime(0, 0)), QStringLiteral("Без суммы"), std::nullopt},
    };
    const QList<Entry> income = {{std::nullopt, QStringLiteral("Зарплата"), 52000.5}};
    {
        // Lives in a block of its own, so this connection is closed and destroyed before the
        // reading one is made and cannot lend it anything it remembers.
        tally::data::Connection connection; // the credentials from ISC_USER and ISC_PASSWORD
        connection.database().setName(remote);
        ledger::Ledger ledger{connection};
        ledger.setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
        const qint32 project = ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
        // A sheet nobody has saved reads as two empty lists, not as an error.
        const ledger::Sheet empty = ledger.sheet({3, 3, project});
        EXPECT_TRUE(empty.expenses.isEmpty() && empty.income.isEmpty());
        ledger.saveSheet({3, 3, project}, expenses, income);
        connection.database().close();
    }
    // Read back over a new connection: it is stored on the server.
    tally::data::Connection connection;
    connection.database().setName(remote);
    ledger::Ledger ledger{connection};
    ledger.setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
    ASSERT_EQ(ledger.projects().size(), 1);
    const ledger::Sheet back = ledger.sheet({3, 3, ledger.projects()[0].id});
    // Text comparison at 17 digits: 0.1 has to come back as the very same double, and the entry
    // without an amount as null, not 0. Order counts too, as the names are joined in sequence.
    EXPECT_EQ(shown(back.expenses), shown(expenses));
    EXPECT_EQ(shown(back.income), shown(income));
    // Fatal on purpose, since the next lines index into the list.
    ASSERT_EQ(back.expenses.size(), 3);
    EXPECT_EQ(back.expenses[0].day, expenses[0].day);
    EXPECT_FALSE(back.expenses[1].day.has_value());
    EXPECT_TRUE(messages.shown().isEmpty());
}

// Start-up is run twice on one settings file, first with the right password and then with a wrong
// one. The first half proves that the settings and the database are good, so the failure in the
// second can come from the password alone.
TEST_F(ServerTest, TheMainWindowOpensItAndAWrongPasswordGivesTheClearOpenError)
{
    const QString remote = newDatabase(QStringLiteral("окно.fdb"));
    const QString ini = server->filePath(QStringLiteral("Set.ini"));
    // Start-up takes the database from the settings file, so the remote name has to be stored
    // there before a window is given that path.
    app::Settings(ini).setDatabasePath(remote);
    {
        tally::data::Connection connection;
        tally::app::MainWindow form{connection};
        // Stopped so that start-up runs where the test calls it, after the settings path is set,
        // and not by itself at some other moment.
        startUpTimer(form)->stop();
        form.setSettingsPath(ini);
        form.startUp();
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(connection.database().isOpen());
        EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);
    }
    // Set before the Connection below is made, because a connection takes its credentials from the
    // environment. The block above has ended by then, so no attachment with the right password is
    // still in use.
    const EnvironmentGuard wrong("ISC_PASSWORD", "not-the-password");
    tally::data::Connection connection;
    tally::app::MainWindow form{connection};
    startUpTimer(form)->stop();
    form.setSettingsPath(ini);
    form.startUp();
    ASSERT_EQ(messages.shown().size(), 1);
    // Compared in full: the program's own headline, the Russian advice naming both variables, and
    // then the server's English text on a line of its own.
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Не могу открыть базу данных\nСервер базы данных не принял имя пользователя или пароль. "
                             "Укажите верные в переменных окружения ISC_USER и ISC_PASSWORD и запустите программу "
                             "снова.\nYour user name and password are not defined. "
                             "Ask your database administrator to set up a Firebird login."));
    // A failed start leaves the window standing but with no database open, no sub-window and the
    // action disabled, so the user cannot work on data that is not there.
    EXPECT_FALSE(connection.database().isOpen());
    EXPECT_EQ(form.mdiArea()->subWindowList().size(), 0);
    EXPECT_FALSE(action(form, QStringLiteral("N7"))->isEnabled());
}

// Backs up a remote database into a local file, once to the end and once stopped from the progress
// callback, and then asks the server whether the stopped backup left a connection behind.
TEST_F(ServerTest, ABackupOfADatabaseOnTheServerIsWrittenHereAndChecked)
{
    const QString remote = newDatabase(QStringLiteral("копируемая.fdb"));
    {
        // The block detaches this connection before the backup starts; the count of attachments at
        // the end would include it otherwise. The transaction is declared after the database, so
        // it is destroyed first.
        db::Database database;
        database.setCredentials(db::Credentials::fromEnvironment());
        database.setName(remote);
        db::Transaction tr(database);
        // The project comes first because the operations below carry its ID 1 in ID_PRO.
        database.executeImmediate(tr, QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
        // The loop runs inside the server, so 20000 rows cost one request instead of 20000. Row i
        // gets the amount i / 10.0, from 0 up to 1999.9, which gives a sum that can be worked out
        // by hand.
        database.executeImmediate(tr,
                                  QStringLiteral("execute block as declare i integer = 0; begin"
                                                 " while (i < 20000) do begin"
                                                 " insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y)"
                                                 " values (1, 'Продукты № ' || :i, :i / 10.0, 1, 3, 3);"
                                                 " i = i + 1; end end"));
        // The backup reads through another connection and would not see these rows uncommitted.
        tr.commit();
    }
    QTemporaryDir here;
    const QString target = here.filePath(QStringLiteral("с сервера.fbk"));
    // The callback returns true to go on. Its result decides whether the backup is stopped, as the
    // second call below uses.
    const backup::Outcome saved = backup::DatabaseBackup::save(remote, db::Credentials::fromEnvironment(), target,
                                                               [](const backup::Step&) { return true; });
    ASSERT_FALSE(saved.stopped);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(saved.figures.rowsOf(QStringLiteral("OPERATION")), 20000);
    ASSERT_TRUE(saved.figures.operationSum.has_value());
    // The numbers 0 to 19999 add up to 19999 * 20000 / 2, and a tenth of that is 19999 * 20000 /
    // 20 = 19999000. The tolerance allows for rounding while many doubles are added.
    EXPECT_NEAR(*saved.figures.operationSum, 19999.0 * 20000 / 20, 1e-3);

    // Stopped half-way: the server's backup ends too, and nothing is left.
    const QString stopped = here.filePath(QStringLiteral("прервана.fbk"));
    // The first step makes this 1 and the callback returns true; the second makes it 2 and returns
    // false. So the stop comes after work has begun, not before the first piece.
    int pieces = 0;
    const backup::Outcome o = backup::DatabaseBackup::save(remote, db::Credentials::fromEnvironment(), stopped,
                                                           [&](const backup::Step&) { return ++pieces < 2; });
    EXPECT_TRUE(o.stopped);
    // The complete copy from the first run is the sole file left: the stopped run removed its own
    // partial file and did not touch its neighbour.
    EXPECT_EQ(QDir(here.path()).entryList(QDir::Files), QStringList{QStringLiteral("с сервера.fbk")});
    db::Database database;
    database.setCredentials(db::Credentials::fromEnvironment());
    database.setName(remote);
    db::Transaction tr(database);
    db::Query q(database, tr);
    // MON$ATTACHMENTS lists the connections to this database. The flag leaves out the server's
    // internal ones and CURRENT_CONNECTION leaves out the one asking, so any row that remains
    // would be a backup still attached.
    q.addSql(QStringLiteral("select count(*) as N from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0"
                            " and MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 0);
}

// ---- a server that goes away during a session ----------------------------------

// The connection and ledger of a session on a database of the server.
struct Session {
    // The bounds are set before the session does any work, so its first request already runs under
    // them. A caller that gives none gets the default WaitBounds.
    explicit Session(const QString& remote, const db::WaitBounds& bounds = {})
    {
        connection.database().setName(remote);
        connection.database().setWaitBounds(bounds);
        ledger.setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
    }
    // Declared before the ledger, which is built on it: members are created in this order and
    // destroyed in reverse, so the ledger never outlives its connection.
    tally::data::Connection connection;
    ledger::Ledger ledger{connection};
};

// The names stored on the server, read over a connection of their own.
QStringList storedNames(const QString& remote)
{
    // A separate attachment sees committed data alone. What a session merely holds in an open
    // transaction does not appear in the result, which lets tests tell stored from pending.
    db::Database database;
    database.setCredentials(db::Credentials::fromEnvironment());
    database.setName(remote);
    db::Transaction tr(database);
    db::Query q(database, tr);
    q.addSql(QStringLiteral("select CAPTION from OPERATION order by ID"));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.field(QStringLiteral("CAPTION")).asText();
    return names;
}

// A one-row expense list without a day. The amount is the same in all uses, so tests tell one save
// from another by the name.
QList<Entry> named(const QString& name)
{
    return {{std::nullopt, name, 1.5}};
}

// Turns a save into a value: the database error if it failed, nothing if it went through. Other
// exceptions pass on and fail the test. Income is passed as absent, which means it is not to be
// written, unlike an empty list.
std::optional<db::DbError> saveFails(ledger::Ledger& ledger, qint32 project, const QList<Entry>& expenses)
{
    try {
        ledger.saveSheet({3, 3, project}, expenses, std::nullopt);
    } catch (const db::DbError& e) {
        return e;
    }
    return std::nullopt;
}

// Kills the server under a session that has already saved once, then repeats one save three times
// on the same session: on the lost connection, while the server is still down, and after the
// restart.
TEST_F(ServerTest, AKilledServerIsReportedAndTheRetryAfterItsRestartSaves)
{
    const QString remote = newDatabase(QStringLiteral("перезапуск.fdb"));
    Session s(remote);
    const qint32 project = s.ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    // This first save makes sure the session is attached before the server is killed, so the next
    // failure is a lost connection and not a failed first one.
    s.ledger.saveSheet({3, 3, project}, named(QStringLiteral("Хлеб")), std::nullopt);

    server->kill();
    std::optional<db::DbError> e = saveFails(s.ledger, project, named(QStringLiteral("Молоко")));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cause(), db::DbError::Cause::ConnectionLost);
    // The start and the end are compared apart because the server's own words stand between them
    // and are not fixed.
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Связь с сервером потеряна (сервер сообщил: «")))
        << e->message().toStdString();
    EXPECT_TRUE(e->message().endsWith(QStringLiteral("Несохранённые изменения остались на экране. Проверьте, что "
                                                     "сервер работает и сеть доступна, и повторите действие: "
                                                     "программа подключится заново")));
    // Retried while the server is still down: said again, in the same words.
    e = saveFails(s.ledger, project, named(QStringLiteral("Молоко")));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cause(), db::DbError::Cause::ConnectionLost);
    // This failure comes from the attempt to connect again, so the message opens with "not
    // restored" where the first one said "lost". The cause is the same for both, so callers can
    // treat them alike.
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Связь с сервером не восстановлена (сервер сообщил: «")))
        << e->message().toStdString();
    // The database still counts as open throughout the outage. That is what lets the same session
    // go on after the restart without being set up again.
    EXPECT_TRUE(s.connection.database().isOpen());

    ASSERT_TRUE(server->restart()) << server->failure().toStdString();
    EXPECT_FALSE(saveFails(s.ledger, project, named(QStringLiteral("Молоко"))).has_value());
    // A save replaces the sheet's expenses, so bread is gone. Milk stands there once although it
    // was sent three times: neither failed attempt left a row.
    EXPECT_EQ(storedNames(remote), QStringList{QStringLiteral("Молоко")});
    EXPECT_EQ(s.ledger.sheet({3, 3, project}).expenses.size(), 1);
}

// A frozen server does not refuse or close anything, it just stays silent, so only a limit on the
// waiting can end the call. The test measures that limit for a running session and for connecting
// again.
TEST_F(ServerTest, AFrozenServerEndsTheSaveAfterTheBoundAndTheRetrySavesOnceItAnswers)
{
    const QString remote = newDatabase(QStringLiteral("замёрзший.fdb"));
    // Short bounds keep the test quick. The message expected below names 2 seconds.
    Session s(remote, {2, 2, 1});
    const qint32 project = s.ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    s.ledger.saveSheet({3, 3, project}, named(QStringLiteral("Хлеб")), std::nullopt);

    server->freeze();
    QElapsedTimer waited;
    waited.start();
    std::optional<db::DbError> e = saveFails(s.ledger, project, named(QStringLiteral("Молоко")));
    // restart() returns the time so far and starts again from zero, so the second attempt is
    // measured on its own.
    const qint64 firstWait = waited.restart();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cause(), db::DbError::Cause::ConnectionLost);
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Связь с сервером потеряна: сервер не ответил за 2 с. "
                                                       "Несохранённые изменения остались на экране")))
        << e->message().toStdString();
    // The lower limit shows that the save really waited for an answer, with 100 ms of slack below
    // 2 s. The upper one leaves room for a slow machine while still proving that the wait ends.
    EXPECT_GE(firstWait, 1900);
    EXPECT_LT(firstWait, 8000);

    // Still frozen: connecting again is bounded too.
    e = saveFails(s.ledger, project, named(QStringLiteral("Молоко")));
    const qint64 secondWait = waited.elapsed();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Связь с сервером не восстановлена")))
        << e->message().toStdString();
    // No lower limit here: how soon connecting again gives up is left open, as long as it does not
    // hang.
    EXPECT_LT(secondWait, 8000);
    // Both times go into the test report, where a slow drift can be seen before it reaches the
    // limits.
    RecordProperty("first_wait_ms", int(firstWait));
    RecordProperty("reconnect_wait_ms", int(secondWait));

    server->thaw();
    EXPECT_FALSE(saveFails(s.ledger, project, named(QStringLiteral("Молоко"))).has_value());
    // Exactly one row: neither of the timed-out saves was carried out as well once the server woke
    // up.
    EXPECT_EQ(storedNames(remote), QStringList{QStringLiteral("Молоко")});
}

// The same outage seen from the window. Leaving a month saves its sheet, so a month click is the
// action that fails, and after the restart it is the action that is repeated.
TEST_F(ServerTest, TheAccountingWindowKeepsTheTypingWhileTheServerIsDownAndSavesItAfterTheRestart)
{
    const QString remote = newDatabase(QStringLiteral("окно без связи.fdb"));
    Session s(remote);
    // Made before fillChoices, so that the project has a tab to click.
    s.ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    tally::accounting::AccountingWindow form(s.ledger);
    form.show();
    form.fillChoices();
    // The month tabs are numbered like the months, so tab 3 is March, the month of the pinned
    // clock.
    test::clickTab(monthTabs(form), 3);
    test::clickTab(projectTabs(form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(form);
    // Cells are given as column, then row. Column 2 is the name and column 3 the amount; entries
    // start at row 1. The amount is typed with a decimal comma, as a Russian user writes it.
    test::typeInto(expenseGrid(f), 2, 1, QStringLiteral("Хлеб"));
    test::typeInto(expenseGrid(f), 3, 1, QStringLiteral("12,5"));

    server->kill();
    // Moving to April first has to save March, which cannot work now.
    test::clickTab(monthTabs(form), 4);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Связь с сервером потеряна")))
        << messages.shown()[0].text.toStdString();
    // The window must stay on March: had it moved on, the typed row would have been replaced by
    // April's sheet and lost. The unsaved mark must stay as well, since it is what makes the next
    // click try the save again.
    EXPECT_EQ(monthTabs(form)->tabIndex(), 3);
    EXPECT_EQ(expenseGrid(f)->cell(2, 1), QStringLiteral("Хлеб"));
    EXPECT_EQ(expenseGrid(f)->cell(3, 1), QStringLiteral("12,5"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));

    ASSERT_TRUE(server->restart()) << server->failure().toStdString();
    test::clickTab(monthTabs(form), 4);
    // The recorder keeps what it has seen, so a count still at 1 means that the second click gave
    // no message.
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(monthTabs(form)->tabIndex(), 4);
    EXPECT_EQ(storedNames(remote), QStringList{QStringLiteral("Хлеб")});
    // Going back loads March again, so the row now comes from the stored sheet and not from what
    // was left in the grid.
    test::clickTab(monthTabs(form), 3);
    EXPECT_EQ(expenseGrid(f)->cell(2, 1), QStringLiteral("Хлеб"));
}

// ---- two programs on one database ----------------------------------------

using ledger::KindMerge;
using ledger::RowOrigin;
using ledger::SheetChangedElsewhere;
using ledger::SheetKey;
using ledger::ShownSheet;

// Short notation for the tables below. The names are UTF-8 literals and have to be decoded as
// such; the entries have no day.
QList<Entry> rows(const std::vector<std::pair<const char*, double>>& list)
{
    QList<Entry> out;
    for (const auto& [name, amount] : list)
        out.append({std::nullopt, QString::fromUtf8(name), amount});
    return out;
}

// "name=amount" each, with a mark where the row came from elsewhere (*)
// or from here (+).
QString merged(const KindMerge& merge, const QList<bool>& keepHere = {})
{
    // With keepHere empty, conflicts come out as typed here; a false in it takes the other
    // program's version of that conflict. Unmarked rows are the ones neither side changed. A
    // missing amount prints as 0, so cases should not rely on telling the two apart.
    QStringList out;
    for (const ledger::MergedRow& row : merge.rows(keepHere))
        out << (row.origin == RowOrigin::Elsewhere ? QStringLiteral("*")
                : row.origin == RowOrigin::Here    ? QStringLiteral("+")
                                                   : QString())
                   + row.entry.name + QLatin1Char('=') + QString::number(row.entry.amount.value_or(0));
    return out.join(QLatin1Char('|'));
}

// The programs' lock bound. The engine counts a wait in whole seconds of
// its clock, so a wait of n seconds ends within the last of them: with 3 s
// two waits take 4 s at least and cannot pass for one.
constexpr int kLockSeconds = 3;
constexpr qint64 kLockBoundMs = kLockSeconds * 1000;
// What a busy machine may add to a wait: well below a second bound.
constexpr qint64 kLockMarginMs = 900; // a loaded machine; two waits take 4 s at least

// Two programs on one database of the server, each with its own connection
// and ledger, both on one sheet with two expenses.
class TwoPrograms : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static int made = 0;
        remote = newDatabase(QStringLiteral("две программы %1.fdb").arg(++made));
        a = std::make_unique<Session>(remote, db::WaitBounds{10, 20, kLockSeconds});
        b = std::make_unique<Session>(remote, db::WaitBounds{10, 20, kLockSeconds});
        project = a->ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
        key = {3, 3, project};
        a->ledger.saveSheet(key, rows({{"Хлеб", 50}, {"Молоко", 80}}), std::nullopt);
    }
    ShownSheet shownIn(Session& s) { return {key, s.ledger.sheet(key)}; }
    // What B's save of its expenses throws as the sheet changed elsewhere.
    std::optional<SheetChangedElsewhere> refused(const QList<Entry>& expenses, const ShownSheet& shown)
    {
        try {
            b->ledger.saveSheet(key, expenses, std::nullopt, shown);
        } catch (const SheetChangedElsewhere& e) {
            return e;
        }
        return std::nullopt;
    }
    QStringList stored() { return storedNames(remote); }

    QString remote;
    // Held by pointer so that a test can end program A early by resetting it.
    std::unique_ptr<Session> a;
    std::unique_ptr<Session> b;
    qint32 project = 0;
    SheetKey key;
};

// What one program saved is shown by the other at once: its sheet, the
// summaries, the projects.
TEST_F(TwoPrograms, EachViewShowsWhatTheOtherCommitted)
{
    ASSERT_EQ(b->ledger.sheet(key).expenses.size(), 2); // B's transaction is open from here on
    a->ledger.saveSheet(key, rows({{"Хлеб", 50}, {"Молоко", 80}, {"Сыр", 300}}), std::nullopt);
    a->ledger.createProject(QStringLiteral("Дача"), std::nullopt, 3);
    EXPECT_EQ(b->ledger.sheet(key).expenses.size(), 3);
    const QList<ledger::SummaryLine> byProject = b->ledger.yearByProject(3);
    ASSERT_EQ(byProject.size(), 2);
    // 50 + 80 + 300: the third row, committed by A after B had begun to read, is counted.
    EXPECT_EQ(byProject[0].expenses, 430);
    EXPECT_EQ(b->ledger.projects().size(), 2);
}

// A program that attaches, saves and leaves while B is idle leaves no
// trace in the monitoring tables; B's summaries must still show its save,
// so on a server they are never added up from B's copy of the entries,
// not even where no index finds a sheet.
TEST_F(TwoPrograms, SummariesShowTheSaveOfAProgramThatCameAndWent)
{
    // A has to be gone, since this test is about a B that finds no other program attached when it
    // looks.
    a.reset();
    db::Database admin;
    admin.setCredentials(db::Credentials::fromEnvironment());
    admin.setName(remote);
    db::Transaction tr(admin);
    admin.executeImmediate(tr, QStringLiteral("drop index OPERATION_SHEET"));
    tr.commit();
    admin.close();

    (void)b->ledger.find(QStringLiteral("Хлеб"), 10); // B reads its copy
    // 50 + 80, the state before the third program comes. It also shows that the summary works
    // without the index.
    EXPECT_EQ(b->ledger.yearByProject(3)[0].expenses, 130);
    {
        // The block is the whole visit: the session attaches, saves and is destroyed before B
        // reads again.
        Session c(remote);
        c.ledger.saveSheet(key, rows({{"Хлеб", 50}, {"Молоко", 80}, {"Сыр", 300}}), std::nullopt,
                           ShownSheet{key, c.ledger.sheet(key)});
    }
    // The direct check of the rule; the sum below, 50 + 80 + 300, shows its effect.
    EXPECT_FALSE(b->ledger.viewsFromCopy());
    EXPECT_EQ(b->ledger.yearByProject(3)[0].expenses, 430);
}

// Both lists are whole sheets, each edited from the common start of bread 50 and milk 80. A row
// missing from a list is thus a deletion, and a row with another amount a change.
struct MergeCase {
    // Also used to build the test's name, so titles must stay different after their spaces and
    // punctuation have become underscores.
    const char* title;
    std::vector<std::pair<const char*, double>> savedByA;
    std::vector<std::pair<const char*, double>> typedInB;
    const char* merged; // as merged() writes it, conflicts kept as typed in B
    // Rows that both sides touched with different results. A row changed by A and deleted by B
    // counts, a row touched by one side does not.
    int conflicts;
    const char* elsewhereKept; // with every conflict resolved for A's version
};

// Runs on the two-program setup once per table entry, with a fresh database each time.
class TwoProgramsMerge : public TwoPrograms, public ::testing::WithParamInterface<MergeCase> {};

// B saves after A: nothing of A's is overwritten; B gets the stored sheet
// with its own changes on top, and its second save stores exactly that.
TEST_P(TwoProgramsMerge, TheSecondSaveWritesNothingAndGivesTheMergedSheet)
{
    const MergeCase& c = GetParam();
    // Taken before A saves: this is the outdated view that B's save will be checked against. A's
    // own view in the next line is read just before its save and so passes.
    const ShownSheet shownInB = shownIn(*b);
    a->ledger.saveSheet(key, rows(c.savedByA), std::nullopt, shownIn(*a));
    // Kept to prove that B's refused save changed nothing, whatever A has stored.
    const QStringList afterA = stored();

    const std::optional<SheetChangedElsewhere> e = refused(rows(c.typedInB), shownInB);
    ASSERT_TRUE(e.has_value()) << c.title;
    EXPECT_EQ(stored(), afterA) << c.title << ": nothing written";
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Пока лист был открыт здесь, его сохранили в другом окне или "
                                                       "другой программой")))
        << c.title;
    ASSERT_TRUE(e->expenses.has_value());
    EXPECT_FALSE(e->income.has_value()) << c.title << ": income was not to be written";
    EXPECT_EQ(e->expenses->conflictCount(), c.conflicts) << c.title;
    EXPECT_EQ(merged(*e->expenses), QString::fromUtf8(c.merged)) << c.title;
    // One answer per conflict, here false for all of them. In cases without conflicts the list is
    // empty and the result equals the one above, which is why their two expected strings are the
    // same.
    QList<bool> keepElsewhere(c.conflicts, false);
    EXPECT_EQ(merged(*e->expenses, keepElsewhere), QString::fromUtf8(c.elsewhereKept)) << c.title;

    // The user saves the merged sheet: the check now passes.
    QList<Entry> result;
    // The rows with conflicts kept as typed in B, which is the sheet as the window would show it.
    for (const ledger::MergedRow& row : e->expenses->rows())
        result.append(row.entry);
    // The stored sheet that came with the refusal becomes the new basis for the check. With the
    // old shownInB this save would be refused again, as A's save still lies in between.
    const ledger::Sheet now = b->ledger.saveSheet(key, result, std::nullopt, ShownSheet{key, e->stored});
    EXPECT_EQ(now.expenses.size(), result.size()) << c.title;
    // Read through A's session, so the result is confirmed by the other program and not just by
    // the one that wrote it.
    EXPECT_EQ(shown(a->ledger.sheet(key).expenses), shown(result)) << c.title;
}

// Take the case where both change bread: from 50, A saves 55 and B types 60. That is one conflict;
// B's version gives "+Хлеб=60", A's gives "*Хлеб=55". Where both add a row at the end, nothing
// clashes: A's row comes first, as it is already stored, and B's follows it.
INSTANTIATE_TEST_SUITE_P(Cases, TwoProgramsMerge,
                         ::testing::Values(MergeCase{"each adds a row at the end",
                                                     {{"Хлеб", 50}, {"Молоко", 80}, {"Сыр", 111}},
                                                     {{"Хлеб", 50}, {"Молоко", 80}, {"Чай", 222}},
                                                     "Хлеб=50|Молоко=80|*Сыр=111|+Чай=222",
                                                     0,
                                                     "Хлеб=50|Молоко=80|*Сыр=111|+Чай=222"},
                                           MergeCase{"different rows changed",
                                                     {{"Хлеб", 55}, {"Молоко", 80}},
                                                     {{"Хлеб", 50}, {"Молоко", 85}},
                                                     "*Хлеб=55|+Молоко=85",
                                                     0,
                                                     "*Хлеб=55|+Молоко=85"},
                                           MergeCase{"one changes the last row, the other adds one after it",
                                                     {{"Хлеб", 50}, {"Молоко", 88}},
                                                     {{"Хлеб", 50}, {"Молоко", 80}, {"Чай", 222}},
                                                     "Хлеб=50|*Молоко=88|+Чай=222",
                                                     0,
                                                     "Хлеб=50|*Молоко=88|+Чай=222"},
                                           MergeCase{"one deletes a row, the other adds one",
                                                     {{"Молоко", 80}},
                                                     {{"Хлеб", 50}, {"Молоко", 80}, {"Чай", 222}},
                                                     "Молоко=80|+Чай=222",
                                                     0,
                                                     "Молоко=80|+Чай=222"},
                                           MergeCase{"the same row changed both ways",
                                                     {{"Хлеб", 55}, {"Молоко", 80}},
                                                     {{"Хлеб", 60}, {"Молоко", 80}},
                                                     "+Хлеб=60|Молоко=80",
                                                     1,
                                                     "*Хлеб=55|Молоко=80"},
                                           MergeCase{"changed there, deleted here",
                                                     {{"Хлеб", 55}, {"Молоко", 80}},
                                                     {{"Молоко", 80}},
                                                     "Молоко=80",
                                                     1,
                                                     "*Хлеб=55|Молоко=80"}),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "changed there, deleted here" becomes
                             // "changed_there__deleted_here". The cast is needed because isalnum
                             // is undefined for negative char values.
                             std::string name;
                             for (const char ch : std::string(info.param.title))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Saves of one project wait for each other: a save held open by A keeps
// B waiting, and B's wait ends after the bound, the whole wait one bound,
// with a message in Russian; once A committed, B's save sees A's rows.
TEST_F(TwoPrograms, ASaveWaitsForTheOthersAtMostTheBoundAndThenSeesItsRows)
{
    const ShownSheet shownInB = shownIn(*b);
    db::Transaction holding(a->connection.database());
    a->connection.database().executeImmediate(
        holding, QStringLiteral("update PROJECTS set NAME = NAME where ID=%1").arg(project));
    a->connection.database().executeImmediate(
        holding, QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'Сыр', 111, %1, 3, 3)")
                     .arg(project));
    QElapsedTimer waited;
    waited.start();
    std::optional<db::DbError> e;
    try {
        b->ledger.saveSheet(key, rows({{"Хлеб", 50}, {"Молоко", 80}, {"Чай", 222}}), std::nullopt, shownInB);
    } catch (const db::DbError& error) {
        e = error;
    }
    ASSERT_TRUE(e.has_value());
    EXPECT_LT(waited.elapsed(), kLockBoundMs + kLockMarginMs) << "one bound is the whole wait";
    EXPECT_EQ(e->cause(), db::DbError::Cause::LockConflict);
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Эти записи изменяет другая программа, работающая с базой "
                                                       "данных, и она не освободила их за 3 с")))
        << e->message().toStdString();
    for (const char* english : {"deadlock", "conflict", "lock", "transaction"})
        EXPECT_FALSE(e->message().contains(QLatin1String(english))) << e->message().toStdString();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("Хлеб"), QStringLiteral("Молоко")}));

    holding.commit();
    const std::optional<SheetChangedElsewhere> merge =
        refused(rows({{"Хлеб", 50}, {"Молоко", 80}, {"Чай", 222}}), shownInB);
    ASSERT_TRUE(merge.has_value());
    EXPECT_EQ(merged(*merge->expenses), QStringLiteral("Хлеб=50|Молоко=80|*Сыр=111|+Чай=222"));
}

// A commits while B's save waits for its rows: B's save goes on at once
// and gives the merge with A's rows, never a message that they were held,
// whether A held the project or only rows of the sheet.
TEST_F(TwoPrograms, ASaveThatWaitedGoesOnOnceTheOtherCommitsAndGivesTheMerge)
{
    const struct {
        const char* title;
        QStringList heldByA;
        const char* merged;
    } cases[] = {
        {"the project and a new row",
         {QStringLiteral("update PROJECTS set NAME = NAME where ID=%1"),
          QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                         "values (1, 'Сыр', 111, %1, 3, 3)")},
         "Хлеб=50|Молоко=80|*Сыр=111|+Чай=222"},
        {"a row of the sheet",
         {QStringLiteral("update OPERATION set CAPTION = 'Хлеб белый' where CAPTION = 'Хлеб' and ID_PRO=%1")},
         "*Хлеб белый=50|Молоко=80|+Чай=222"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        a->ledger.saveSheet(key, rows({{"Хлеб", 50}, {"Молоко", 80}}), std::nullopt);
        const ShownSheet shownInB = shownIn(*b);
        db::Transaction holding(a->connection.database());
        for (const QString& sql : c.heldByA)
            a->connection.database().executeImmediate(holding, sql.arg(project));
        // A's program commits on its own while B waits; A is not touched
        // here until then.
        std::thread otherProgram([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holding.commit();
        });
        QElapsedTimer waited;
        waited.start();
        std::optional<SheetChangedElsewhere> merge;
        std::optional<db::DbError> error;
        try {
            merge = refused(rows({{"Хлеб", 50}, {"Молоко", 80}, {"Чай", 222}}), shownInB);
        } catch (const db::DbError& e) {
            error = e;
        }
        const qint64 ms = waited.elapsed();
        otherProgram.join();
        ASSERT_FALSE(error.has_value()) << error->message().toStdString();
        ASSERT_TRUE(merge.has_value());
        EXPECT_EQ(merged(*merge->expenses), QString::fromUtf8(c.merged));
        EXPECT_LT(ms, 300 + kLockMarginMs);
    }
}

// A project deleted by A while B shows it: B's save is refused in Russian
// and writes nothing.
TEST_F(TwoPrograms, ASaveAfterTheOtherDeletedTheProjectIsRefusedAndWritesNothing)
{
    // B has the sheet on view from before the deletion, so its save names a project that no longer
    // exists.
    const ShownSheet shownInB = shownIn(*b);
    a->ledger.deleteProject(project);
    try {
        b->ledger.saveSheet(key, rows({{"Хлеб", 50}, {"Чай", 222}}), std::nullopt, shownInB);
        // Reached only if the save did not throw, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "saved into a deleted project";
    } catch (const tally::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Проекта этого листа больше нет")))
            << e.message().toStdString();
    }
    // Covers two things: B's rows were not written, and the deletion took the project's earlier
    // entries with it.
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(b->ledger.projects().isEmpty());
}

// A's save is found by B's next find, though B read its find copy before.
TEST_F(TwoPrograms, TheFindSeesTheOthersSave)
{
    // Finds nothing, but makes B read its copy, which A's save then puts out of date.
    EXPECT_TRUE(b->ledger.find(QStringLiteral("Сыр")).entries.isEmpty());
    a->ledger.saveSheet(key, rows({{"Хлеб", 50}, {"Молоко", 80}, {"Сыр", 111}}), std::nullopt);
    const ledger::FindResult found = b->ledger.find(QStringLiteral("Сыр"));
    ASSERT_EQ(found.entries.size(), 1);
    // Rows count from 1 within the sheet: bread, milk, cheese.
    EXPECT_EQ(b->ledger.sheetRow(found.entries[0]), 3);
    // B's own save keeps its copy in step; A's deletion of the row is seen too.
    b->ledger.saveSheet(key, rows({{"Хлеб", 50}, {"Молоко", 80}, {"Сыр", 111}, {"Сыр плавленый", 90}}), std::nullopt);
    // The search matches part of a name, so both the cheese and the processed cheese are found.
    EXPECT_EQ(b->ledger.find(QStringLiteral("Сыр")).entries.size(), 2);
    // A saves without a ShownSheet, so its one-row list simply replaces the sheet, including the
    // row B has just added.
    a->ledger.saveSheet(key, rows({{"Хлеб", 50}}), std::nullopt);
    EXPECT_TRUE(b->ledger.find(QStringLiteral("Сыр")).entries.isEmpty());
}

// Two programs' accounting windows on one sheet, each adding a row and
// leaving the month: both rows are stored; the second is shown the merged
// sheet, the first's row marked, in Russian only.
TEST_F(TwoPrograms, TwoAccountingWindowsEachAddARowAndBothAreStored)
{
    const auto openSheet = [](Session& s) {
        auto form = std::make_unique<tally::accounting::AccountingWindow>(s.ledger);
        form->show();
        form->fillChoices();
        // March 2026, as a user picks it.
        const int year = yearBox(*form)->findText(QStringLiteral("2026"));
        // Setting the index from code does not make Qt emit activated, which it reserves for a
        // choice by the user. The signal is sent by hand so that the window reacts as it would to
        // a click.
        yearBox(*form)->setCurrentIndex(year);
        emit yearBox(*form)->activated(year);
        test::clickTab(monthTabs(*form), 3);
        test::clickTab(projectTabs(*form), 1);
        return form;
    };
    const auto inA = openSheet(*a);
    // Both windows are opened before either saves. Opened later, B would already show the cheese
    // and there would be nothing to merge.
    const auto inB = openSheet(*b);
    ASSERT_EQ(expenseGrid(*inB)->cell(2, 2), QStringLiteral("Молоко"));
    // Row 3 is the first free one below bread and milk.
    test::typeInto(expenseGrid(*inA), 2, 3, QStringLiteral("Сыр"));
    test::typeInto(expenseGrid(*inA), 3, 3, QStringLiteral("111"));
    // Leaving for April saves March, the same way as in B below.
    test::clickTab(monthTabs(*inA), 4);
    ASSERT_EQ(stored(), (QStringList{QStringLiteral("Хлеб"), QStringLiteral("Молоко"), QStringLiteral("Сыр")}));

    test::typeInto(expenseGrid(*inB), 2, 3, QStringLiteral("Чай"));
    test::typeInto(expenseGrid(*inB), 3, 3, QStringLiteral("222"));
    // B's save is refused, so the window must keep to March and show the merged sheet instead of
    // moving on.
    test::clickTab(monthTabs(*inB), 4);
    ASSERT_EQ(messages.shown().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const QString told = messages.shown()[0].text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Пока лист был открыт здесь, его сохранили в другом окне или "
                                               "другой программой")))
        << told.toStdString();
    for (const char* english : {"deadlock", "conflict", "update", "transaction"})
        EXPECT_FALSE(told.contains(QLatin1String(english), Qt::CaseInsensitive)) << told.toStdString();
    EXPECT_EQ(monthTabs(*inB)->tabIndex(), 3);
    widgets::StringGrid* grid = expenseGrid(*inB);
    // Both typed into row 3. The stored cheese keeps that place and B's tea moves down to row 4.
    EXPECT_EQ(grid->cell(2, 3), QStringLiteral("Сыр"));
    EXPECT_EQ(grid->cell(3, 3), QStringLiteral("111"));
    EXPECT_EQ(grid->cell(2, 4), QStringLiteral("Чай"));
    EXPECT_EQ(grid->cell(3, 4), QStringLiteral("222"));
    // The row from elsewhere stands out; B's own and the old ones do not.
    const QImage painted = grid->grab().toImage();
    // Samples a point just inside the cell's lower left corner, away from the text, so the colour
    // found is the background. Row 2, an old row, serves as the reference.
    const auto background = [&](int row) {
        const QRect cell = grid->cellRect(2, row);
        return painted.pixelColor(cell.bottomLeft() + QPoint(2, -2));
    };
    EXPECT_NE(background(3), background(2));
    EXPECT_EQ(background(4), background(2));
    // Showing the merged sheet has stored nothing yet; the user still has to confirm it by saving.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("Хлеб"), QStringLiteral("Молоко"), QStringLiteral("Сыр")}));

    // The same click again saves the merged sheet. It passes without a further message because the
    // window now goes by the stored state it was given.
    test::clickTab(monthTabs(*inB), 4);
    EXPECT_EQ(monthTabs(*inB)->tabIndex(), 4);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("Хлеб"), QStringLiteral("Молоко"), QStringLiteral("Сыр"),
                                     QStringLiteral("Чай")}));
}

// A year row changed or deleted by A while B's book shows it: B's change
// writes nothing, B is told in Russian what the row holds now and sees it,
// and B holds no lock on it after. Another row B changes is written.
struct BookCase {
    const char* title;
    bool deletedByA;
    const char* told;     // the message's start
    const char* shownInB; // the years B's book shows after
};
// GoogleTest finds this by its name and argument type and prints the title for a failed case, not
// the bytes of the struct.
void PrintTo(const BookCase& c, std::ostream* out)
{
    *out << c.title;
}

// Drives the years dialog through its grid and navigator, once per BookCase. Column 1 of the model
// holds the year.
class TwoProgramsBook : public TwoPrograms, public ::testing::WithParamInterface<BookCase> {
protected:
    static QStringList years(const reference::ReferenceDialog& d)
    {
        QStringList out;
        for (int r = 0; r < d.model()->rowCount(); ++r)
            out << d.model()->index(r, 1).data().toString();
        return out;
    }
    // The row is made current first, because the navigator's buttons act on the current row. The
    // change stays an edit in progress until Post is pressed.
    static void type(reference::ReferenceDialog& d, int row, const QString& text)
    {
        child<widgets::DataGrid>(d, QStringLiteral("DBGrid1"))->setCurrentIndex(d.model()->index(row, 1));
        d.model()->setData(d.model()->index(row, 1), text, Qt::EditRole);
    }
    static void press(reference::ReferenceDialog& d, widgets::Navigator::Button button)
    {
        child<widgets::Navigator>(d, QStringLiteral("DBNavigator1"))->button(button)->click();
    }
    // Joins the years in ID order into one string, read over a separate connection. Changes that A
    // or B have not committed are therefore absent, and the tests commit before they call it.
    QString storedYears()
    {
        db::Database database;
        database.setCredentials(db::Credentials::fromEnvironment());
        database.setName(remote);
        db::Transaction tr(database);
        db::Query q(database, tr);
        q.addSql(QStringLiteral("select list(GOD, ',') as L from (select GOD from YEARS order by ID)"));
        q.open();
        return q.field(QStringLiteral("L")).asText();
    }
};

TEST_P(TwoProgramsBook, AChangeOfARowTheOtherChangedWritesNothingAndShowsTheRowAsStored)
{
    const BookCase& c = GetParam();
    const QString before = storedYears();
    // The pinned year 2026 with two years on either side. Model rows count from 0, so row 4, used
    // below, is 2028.
    ASSERT_EQ(before, QStringLiteral("2024,2025,2026,2027,2028"));
    reference::YearsDialog inB(b->ledger);
    // B's book is filled before A touches anything, so it goes on showing 2028 after A's change.
    ASSERT_EQ(years(inB).join(QLatin1Char(',')), before);
    {
        reference::YearsDialog inA(a->ledger);
        if (c.deletedByA) {
            inA.model()->removeAt(4);
        } else {
            type(inA, 4, QStringLiteral("2030"));
            press(inA, widgets::Navigator::Post);
        }
    }
    // Makes A's change final. Until then it would be an open change in A's transaction and not
    // something B could be told about.
    a->connection.commitAndStart();

    type(inB, 4, QStringLiteral("2031"));
    press(inB, widgets::Navigator::Post);
    ASSERT_EQ(messages.texts().size(), 1) << c.title;
    const QString told = messages.texts().front();
    EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.told))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Ваше изменение не записано; данные перечитаны."))) << told.toStdString();
    // The typed year is lost from the book when the data is read again, so the message has to
    // repeat it.
    EXPECT_TRUE(told.contains(QStringLiteral("2031"))) << c.title << ": what was typed is told";
    EXPECT_EQ(years(inB).join(QLatin1Char(',')), QString::fromUtf8(c.shownInB)) << c.title;
    // No row is left in edit: the refused change is dropped and not waiting for another Post.
    EXPECT_EQ(inB.model()->editingRow(), -1);

    // B holds nothing: A writes the row again at once.
    if (!c.deletedByA) {
        QElapsedTimer waited;
        waited.start();
        // Goes for the very row B failed to change. Had B's refused attempt left a lock on it,
        // this update would have to wait, which the time limit below would show.
        a->connection.commitAsUnit([&] {
            a->connection.database().executeImmediate(a->connection.transaction(),
                                                      QStringLiteral("update YEARS set GOD = 2032 where GOD = 2030"));
        });
        EXPECT_LT(waited.elapsed(), 900) << c.title;
        // Brings A's 2032 into B's book before B goes on to edit another row.
        press(inB, widgets::Navigator::Refresh);
    }
    // Another row is B's to change.
    type(inB, 0, QStringLiteral("2020"));
    press(inB, widgets::Navigator::Post);
    // Still the one message from before, so this change was accepted in silence.
    EXPECT_EQ(messages.texts().size(), 1) << c.title;
    b->connection.commitAndStart();
    // Built from the years B saw: the first is cut off and 2020 put in its place, and 2030 becomes
    // 2032 as A rewrote it. "2024,2025,2026,2027,2030" gives "2020,2025,2026,2027,2032"; in the
    // deleted case there is no 2030 to replace and the result is "2020,2025,2026,2027".
    EXPECT_EQ(storedYears(), QStringLiteral("2020,")
                                 + QString::fromUtf8(c.shownInB)
                                       .section(QLatin1Char(','), 1)
                                       .replace(QStringLiteral("2030"), QStringLiteral("2032")))
        << c.title;
}

// The titles serve as test names unchanged, so they must consist of letters and digits. The first
// message quotes the row as A left it, with 2030 and not the 2031 typed in B.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoProgramsBook,
    ::testing::Values(BookCase{"changed", false, "Эту строку изменила другая программа: теперь «5, 2030».",
                               "2024,2025,2026,2027,2030"},
                      BookCase{"deleted", true, "Эту строку удалила другая программа.", "2024,2025,2026,2027"}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
