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
#include <optional>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::ledger::Entry;
using tally::test::EnvironmentGuard;
using tally::test::FirebirdServer;
using tally::test::MessageRecorder;

namespace {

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
    static inline std::unique_ptr<FirebirdServer> server;

    static void SetUpTestSuite()
    {
        if (FirebirdServer::installed())
            server = std::make_unique<FirebirdServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        if (!FirebirdServer::installed())
            GTEST_SKIP() << "the Firebird server (firebird3.0-server) is not installed; scripts/test.sh installs it";
        ASSERT_TRUE(server->failure().isEmpty()) << server->failure().toStdString();
    }

    EnvironmentGuard user{"ISC_USER", FirebirdServer::kUser};
    EnvironmentGuard password{"ISC_PASSWORD", FirebirdServer::kPassword};
    test::FixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(9, 0))};
    MessageRecorder messages;

    // A new database made through the server by the program's own code.
    QString newDatabase(const QString& name)
    {
        const QString remote = server->databaseName(server->filePath(name));
        ledger::NewDatabaseOptions options;
        options.today = QDate(2026, 3, 5);
        ledger::createNewDatabase(remote, db::Credentials::fromEnvironment(), options);
        return remote;
    }
};

TEST_F(ServerTest, ASheetGoesToTheServerAndComesBack)
{
    const QString remote = newDatabase(QStringLiteral("дом.fdb"));
    EXPECT_TRUE(QFile::exists(server->filePath(QStringLiteral("дом.fdb"))));
    const QList<Entry> expenses = {
        {QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QStringLiteral("Хлеб ржаной"), 0.1},
        {std::nullopt, QStringLiteral("Квартира «Ёлки»"), 1e10},
        {QDateTime(QDate(2026, 3, 4), QTime(0, 0)), QStringLiteral("Без суммы"), std::nullopt},
    };
    const QList<Entry> income = {{std::nullopt, QStringLiteral("Зарплата"), 52000.5}};
    {
        tally::data::Connection connection; // the credentials from ISC_USER and ISC_PASSWORD
        connection.database().setName(remote);
        ledger::Ledger ledger{connection};
        ledger.setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
        const qint32 project = ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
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
    EXPECT_EQ(shown(back.expenses), shown(expenses));
    EXPECT_EQ(shown(back.income), shown(income));
    ASSERT_EQ(back.expenses.size(), 3);
    EXPECT_EQ(back.expenses[0].day, expenses[0].day);
    EXPECT_FALSE(back.expenses[1].day.has_value());
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ServerTest, TheMainWindowOpensItAndAWrongPasswordGivesTheClearOpenError)
{
    const QString remote = newDatabase(QStringLiteral("окно.fdb"));
    const QString ini = server->filePath(QStringLiteral("Set.ini"));
    app::Settings(ini).setDatabasePath(remote);
    {
        tally::data::Connection connection;
        tally::app::MainWindow form{connection};
        startUpTimer(form)->stop();
        form.setSettingsPath(ini);
        form.startUp();
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(connection.database().isOpen());
        EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);
    }
    const EnvironmentGuard wrong("ISC_PASSWORD", "not-the-password");
    tally::data::Connection connection;
    tally::app::MainWindow form{connection};
    startUpTimer(form)->stop();
    form.setSettingsPath(ini);
    form.startUp();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Не могу открыть базу данных\nСервер базы данных не принял имя пользователя или пароль. "
                             "Укажите верные в переменных окружения ISC_USER и ISC_PASSWORD и запустите программу "
                             "снова.\nYour user name and password are not defined. "
                             "Ask your database administrator to set up a Firebird login."));
    EXPECT_FALSE(connection.database().isOpen());
    EXPECT_EQ(form.mdiArea()->subWindowList().size(), 0);
    EXPECT_FALSE(action(form, QStringLiteral("N7"))->isEnabled());
}

TEST_F(ServerTest, ABackupOfADatabaseOnTheServerIsWrittenHereAndChecked)
{
    const QString remote = newDatabase(QStringLiteral("копируемая.fdb"));
    {
        db::Database database;
        database.setCredentials(db::Credentials::fromEnvironment());
        database.setName(remote);
        db::Transaction tr(database);
        database.executeImmediate(tr, QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
        database.executeImmediate(tr,
                                  QStringLiteral("execute block as declare i integer = 0; begin"
                                                 " while (i < 20000) do begin"
                                                 " insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y)"
                                                 " values (1, 'Продукты № ' || :i, :i / 10.0, 1, 3, 3);"
                                                 " i = i + 1; end end"));
        tr.commit();
    }
    QTemporaryDir here;
    const QString target = here.filePath(QStringLiteral("с сервера.fbk"));
    const backup::Outcome saved = backup::DatabaseBackup::save(remote, db::Credentials::fromEnvironment(), target,
                                                               [](const backup::Step&) { return true; });
    ASSERT_FALSE(saved.stopped);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(saved.figures.rowsOf(QStringLiteral("OPERATION")), 20000);
    ASSERT_TRUE(saved.figures.operationSum.has_value());
    EXPECT_NEAR(*saved.figures.operationSum, 19999.0 * 20000 / 20, 1e-3);

    // Stopped half-way: the server's backup ends too, and nothing is left.
    const QString stopped = here.filePath(QStringLiteral("прервана.fbk"));
    int pieces = 0;
    const backup::Outcome o = backup::DatabaseBackup::save(remote, db::Credentials::fromEnvironment(), stopped,
                                                           [&](const backup::Step&) { return ++pieces < 2; });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(QDir(here.path()).entryList(QDir::Files), QStringList{QStringLiteral("с сервера.fbk")});
    db::Database database;
    database.setCredentials(db::Credentials::fromEnvironment());
    database.setName(remote);
    db::Transaction tr(database);
    db::Query q(database, tr);
    q.addSql(QStringLiteral("select count(*) as N from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0"
                            " and MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 0);
}

// ---- a server that goes away during a session ----------------------------------

// The connection and ledger of a session on a database of the server.
struct Session {
    explicit Session(const QString& remote, const db::WaitBounds& bounds = {})
    {
        connection.database().setName(remote);
        connection.database().setWaitBounds(bounds);
        ledger.setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
    }
    tally::data::Connection connection;
    ledger::Ledger ledger{connection};
};

// The names stored on the server, read over a connection of their own.
QStringList storedNames(const QString& remote)
{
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

QList<Entry> named(const QString& name)
{
    return {{std::nullopt, name, 1.5}};
}

std::optional<db::DbError> saveFails(ledger::Ledger& ledger, qint32 project, const QList<Entry>& expenses)
{
    try {
        ledger.saveSheet({3, 3, project}, expenses, std::nullopt);
    } catch (const db::DbError& e) {
        return e;
    }
    return std::nullopt;
}

TEST_F(ServerTest, AKilledServerIsReportedAndTheRetryAfterItsRestartSaves)
{
    const QString remote = newDatabase(QStringLiteral("перезапуск.fdb"));
    Session s(remote);
    const qint32 project = s.ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    s.ledger.saveSheet({3, 3, project}, named(QStringLiteral("Хлеб")), std::nullopt);

    server->kill();
    std::optional<db::DbError> e = saveFails(s.ledger, project, named(QStringLiteral("Молоко")));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cause(), db::DbError::Cause::ConnectionLost);
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Связь с сервером потеряна (сервер сообщил: «")))
        << e->message().toStdString();
    EXPECT_TRUE(e->message().endsWith(QStringLiteral("Несохранённые изменения остались на экране. Проверьте, что "
                                                     "сервер работает и сеть доступна, и повторите действие: "
                                                     "программа подключится заново")));
    // Retried while the server is still down: said again, in the same words.
    e = saveFails(s.ledger, project, named(QStringLiteral("Молоко")));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cause(), db::DbError::Cause::ConnectionLost);
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Связь с сервером не восстановлена (сервер сообщил: «")))
        << e->message().toStdString();
    EXPECT_TRUE(s.connection.database().isOpen());

    ASSERT_TRUE(server->restart()) << server->failure().toStdString();
    EXPECT_FALSE(saveFails(s.ledger, project, named(QStringLiteral("Молоко"))).has_value());
    EXPECT_EQ(storedNames(remote), QStringList{QStringLiteral("Молоко")});
    EXPECT_EQ(s.ledger.sheet({3, 3, project}).expenses.size(), 1);
}

TEST_F(ServerTest, AFrozenServerEndsTheSaveAfterTheBoundAndTheRetrySavesOnceItAnswers)
{
    const QString remote = newDatabase(QStringLiteral("замёрзший.fdb"));
    Session s(remote, {2, 2, 1});
    const qint32 project = s.ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    s.ledger.saveSheet({3, 3, project}, named(QStringLiteral("Хлеб")), std::nullopt);

    server->freeze();
    QElapsedTimer waited;
    waited.start();
    std::optional<db::DbError> e = saveFails(s.ledger, project, named(QStringLiteral("Молоко")));
    const qint64 firstWait = waited.restart();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cause(), db::DbError::Cause::ConnectionLost);
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Связь с сервером потеряна: сервер не ответил за 2 с. "
                                                       "Несохранённые изменения остались на экране")))
        << e->message().toStdString();
    EXPECT_GE(firstWait, 1900);
    EXPECT_LT(firstWait, 8000);

    // Still frozen: connecting again is bounded too.
    e = saveFails(s.ledger, project, named(QStringLiteral("Молоко")));
    const qint64 secondWait = waited.elapsed();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Связь с сервером не восстановлена")))
        << e->message().toStdString();
    EXPECT_LT(secondWait, 8000);
    RecordProperty("first_wait_ms", int(firstWait));
    RecordProperty("reconnect_wait_ms", int(secondWait));

    server->thaw();
    EXPECT_FALSE(saveFails(s.ledger, project, named(QStringLiteral("Молоко"))).has_value());
    EXPECT_EQ(storedNames(remote), QStringList{QStringLiteral("Молоко")});
}

TEST_F(ServerTest, TheAccountingWindowKeepsTheTypingWhileTheServerIsDownAndSavesItAfterTheRestart)
{
    const QString remote = newDatabase(QStringLiteral("окно без связи.fdb"));
    Session s(remote);
    s.ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    tally::accounting::AccountingWindow form(s.ledger);
    form.show();
    form.fillChoices();
    test::clickTab(monthTabs(form), 3);
    test::clickTab(projectTabs(form), 1);
    tally::sheet::SheetFrame& f = *sheetFrame(form);
    test::typeInto(expenseGrid(f), 2, 1, QStringLiteral("Хлеб"));
    test::typeInto(expenseGrid(f), 3, 1, QStringLiteral("12,5"));

    server->kill();
    test::clickTab(monthTabs(form), 4);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Связь с сервером потеряна")))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(monthTabs(form)->tabIndex(), 3);
    EXPECT_EQ(expenseGrid(f)->cell(2, 1), QStringLiteral("Хлеб"));
    EXPECT_EQ(expenseGrid(f)->cell(3, 1), QStringLiteral("12,5"));
    EXPECT_TRUE(f.hasUnsavedChanges(ledger::Kind::Expense));

    ASSERT_TRUE(server->restart()) << server->failure().toStdString();
    test::clickTab(monthTabs(form), 4);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(monthTabs(form)->tabIndex(), 4);
    EXPECT_EQ(storedNames(remote), QStringList{QStringLiteral("Хлеб")});
    test::clickTab(monthTabs(form), 3);
    EXPECT_EQ(expenseGrid(f)->cell(2, 1), QStringLiteral("Хлеб"));
}

} // namespace
