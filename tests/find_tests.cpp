// Finding entries across all years: the ledger's statement on a fixture as
// a table of queries, and the find window driven as a user drives it
// (typing, Enter, a double click, Ctrl+F), down to the accounting window it
// opens on the entry's sheet and line.

#include "accounting/accounting_window.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "data/connection.h"
#include "ledger/entry_index.h"
#include "platform/text/clock.h"
#include "platform/widgets/tab_strip.h"
#include "search/find_window.h"
#include "search/found_model.h"
#include "sheet/sheet_frame.h"
#include "support/gui.h"
#include "support/message_recorder.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "support/window_parts.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "ledger/new_database.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::ledger::FoundEntry;
using tally::ledger::Kind;
using tally::test::clickTab;
using tally::test::MessageRecorder;
using tally::test::TempDatabase;
using tally::test::typeInto;
using tally::test::typeText;

namespace {

// These four helpers find a part by its object name, a plain string, so renaming a part in the
// find window still compiles and shows up only when the tests run.
QLineEdit* findEdit(const QObject& w)
{
    return child<QLineEdit>(w, QStringLiteral("FindEdit"));
}
QTableView* foundTable(const QObject& w)
{
    return child<QTableView>(w, QStringLiteral("FoundTable"));
}
QLabel* foundLabel(const QObject& w)
{
    return child<QLabel>(w, QStringLiteral("FoundLabel"));
}
// While this timer runs, the typed text has not been looked up yet. The tests wait for it to stop
// before they read the table or the label, and some press Enter while it still runs.
QTimer* typingPause(const QObject& w)
{
    return child<QTimer>(w, QStringLiteral("TypingPause"));
}

// Years 1..5 are 2024..2028; projects 1 "Семья" and 2 "Дача". The IDs are
// given; sheets list their rows by ID. The sheet of March 2025, "Дача" lists
// its expenses as Продукты (0), Вызов сантехника 1200,5 (3), Вызов
// сантехника 900 (16); its income Аванс (30) after them.
const char* const kEntries[] = {
    "1, 1, '2024-12-20', 'САНТЕХНИК срочно', 700, 1, 12, 1",
    "2, 1, '2025-03-10', 'Сантехник Иван', 1500, 1, 3, 2",
    "30, 2, '2025-03-01', 'Аванс', 100, 2, 3, 2",
    "0, 1, '2025-03-01', 'Продукты', 400, 2, 3, 2",
    "3, 1, '2025-03-10', 'Вызов сантехника', 1200.5, 2, 3, 2",
    "4, 1, NULL, 'сантехник (без даты)', 300, 1, 3, 2",
    "16, 1, '2025-03-02', 'Вызов сантехника', 900, 2, 3, 2",
    "5, 1, '2026-01-15', 'сантехник', 2000, 2, 1, 3",
    "6, 2, '2026-02-05', 'Возврат от сантехника', 500, 1, 2, 3",
    "7, 1, '2025-07-01', 'Кафе ''У Ёлки''', 850.5, 1, 7, 2",
    "8, 1, '2025-07-02', 'Скидка 50%', 50, 1, 7, 2",
    "9, 1, '2025-07-03', 'Скидка 507 руб', 120, 1, 7, 2",
    "10, 1, '2025-07-04', 'a_b', 10, 1, 7, 2",
    "11, 1, '2025-07-05', 'axb', 11, 1, 7, 2",
    "12, 3, '2025-07-06', 'сантехник другого вида', 1, 1, 7, 2",
    "14, 1, '2025-08-01', 'Ёлочные игрушки', 1500, 1, 8, 2",
    "15, 1, '2025-09-01', 'Продукты', 1234.56, 1, 9, 2",
    "17, 1, '2025-10-01', 'Пятёрочка', 640, 1, 10, 2",
    "18, 1, '2025-10-02', 'ПЯТЕРОЧКА у дома', 310, 1, 10, 2",
};

// A found entry as the find window's table shows it.
QString shown(const FoundEntry& found)
{
    // Joins the cells of a row in column order, so one string pins the year, month, project, kind,
    // day, name and amount together. An entry without a day gives an empty cell, seen as two
    // semicolons in a row, as in "Расход;;сантехник (без даты)". The ID is not among the cells;
    // tests that care about it compare it apart.
    QStringList cells;
    for (int c = 0; c < tally::search::FoundModel::ColumnCount; ++c)
        cells << tally::search::FoundModel::text(found, c);
    return cells.join(QLatin1Char(';'));
}

// Keeps the order of the entries, so comparing two such lists checks the sorting as well as the
// contents.
QStringList shown(const QList<FoundEntry>& entries)
{
    QStringList out;
    for (const FoundEntry& found : entries)
        out << shown(found);
    return out;
}

// The rows the queries below should give, written as shown() writes them. The number in a name is
// the entry's ID in kEntries (kPlumber16 is ID 16), while kPlumberFeb is ID 6 and kPlumberJan is
// ID 5. A change to a fixture entry has to be made here as well.
const QString kPlumberFeb = QStringLiteral("2026;Февраль;Семья;Приход;05.02.2026;Возврат от сантехника;500");
const QString kPlumberJan = QStringLiteral("2026;Январь;Дача;Расход;15.01.2026;сантехник;2000");
const QString kPlumber3 = QStringLiteral("2025;Март;Дача;Расход;10.03.2025;Вызов сантехника;1200,5");
const QString kPlumber2 = QStringLiteral("2025;Март;Семья;Расход;10.03.2025;Сантехник Иван;1500");
const QString kPlumber16 = QStringLiteral("2025;Март;Дача;Расход;02.03.2025;Вызов сантехника;900");
const QString kPlumber4 = QStringLiteral("2025;Март;Семья;Расход;;сантехник (без даты);300");
const QString kPlumber1 = QStringLiteral("2024;Декабрь;Семья;Расход;20.12.2024;САНТЕХНИК срочно;700");
// The doubled quotes in the fixture's SQL text are one quote in the stored name, so the row shows
// 'У Ёлки' with single ones.
const QString kCafe = QStringLiteral("2025;Июль;Семья;Расход;01.07.2025;Кафе 'У Ёлки';850,5");
const QString kTree = QStringLiteral("2025;Август;Семья;Расход;01.08.2025;Ёлочные игрушки;1500");
// One name is spelled with ё and the other in capitals with Е, so a query gives both only if case
// and the two letters are treated alike. 2 October stands before 1 October.
const QStringList kFiveShops = {QStringLiteral("2025;Октябрь;Семья;Расход;02.10.2025;ПЯТЕРОЧКА у дома;310"),
                                QStringLiteral("2025;Октябрь;Семья;Расход;01.10.2025;Пятёрочка;640")};
// Every entry that "сантех" should find, newest first: year, month and day descending, then the
// ID. IDs 3 and 2 share 10 March 2025, so 3 comes first; ID 4 has no day and closes its month. ID
// 12 has the word in its name too, but its KIND is 3, neither expense nor income, and it must stay
// out.
const QStringList kPlumbers = {kPlumberFeb, kPlumberJan, kPlumber3, kPlumber2, kPlumber16, kPlumber4, kPlumber1};

// Adds projects and entries only. The years and months that ID_Y and ID_MON point to must already
// be in the database, and the projects go in before the entries that name them.
void fill(const TempDatabase& file)
{
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (2, 'Дача')"));
    // Each string is a whole list of values in the column order of the statement below. It is put
    // in by a single arg() call, which does not look for place markers in the text it inserts; a
    // second arg() chained on would scan names such as 'Скидка 50%' too.
    for (const char* values : kEntries)
        file.execute(QStringLiteral("insert into OPERATION (ID, KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                    "values (%1)")
                         .arg(QString::fromUtf8(values)));
    // New entries get IDs past those given here.
    file.execute(QStringLiteral("set generator GEN_OPERATION_ID to 100"));
}

// Gives each test its own filled database, so a test may write freely. A derived fixture that
// overrides SetUp or TearDown has to call the ones here, or it gets an empty database and leaves
// the clock fixed for the tests after it.
class FindFixture : public ::testing::Test {
protected:
    TempDatabase file;
    // Records the messages shown during a test. Checking that it is empty at the end turns an
    // unexpected message into a failure instead of letting it pass unseen.
    MessageRecorder messages;

    void SetUp() override
    {
        // Pins today to 5 March 2026, which makes 2026, year ID 3, the current year. The
        // current-month mode depends on this: November 2026 lies past the limit, while December
        // 2024 belongs to a past year.
        text::Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        fill(file);
    }
    void TearDown() override { text::Clock::reset(); }
};

// ---- the statement --------------------------------------------------------------

struct FindCase {
    const char* title;
    // UTF-8 bytes, turned into a QString only when the case runs.
    const char* text;
    // The expected rows in the order they should come; an empty list means that nothing may be
    // found.
    QStringList rows;
};

// Only reads: one database for the whole table.
class FindTable : public ::testing::TestWithParam<FindCase> {
protected:
    // The suite hooks below own its lifetime: made before the first case and released after the
    // last one, not during static destruction at exit, where the order across source files is not
    // defined. A case that wrote to it would change what later cases see.
    static inline std::unique_ptr<TempDatabase> file;
    // Unlike the database, this is new for each case, so a message shown in one case is not blamed
    // on the next.
    MessageRecorder messages;

    // This fixture does not derive from FindFixture, so the clock is not pinned here and the cases
    // should not come to depend on today's date.
    static void SetUpTestSuite()
    {
        file = std::make_unique<TempDatabase>();
        fill(*file);
    }
    static void TearDownTestSuite() { file.reset(); }
};

TEST_P(FindTable, GivesTheEntriesNewestFirst)
{
    tally::data::Connection connection;
    connection.database().setName(file->path());
    ledger::Ledger ledger{connection};
    ledger.setShownMonths({3, ledger.shownMonths().limitedYear}); // months past the limit are found too
    const FindCase& c = GetParam();
    // No limit is passed, so the ledger's own default holds. The longest expected list has seven
    // rows, and the check of "more" below also proves that the default did not cut it short.
    const ledger::FindResult result = ledger.find(QString::fromUtf8(c.text));
    EXPECT_EQ(shown(result.entries), c.rows) << c.title;
    EXPECT_FALSE(result.more) << c.title;
    EXPECT_TRUE(messages.shown().isEmpty()) << c.title;
}

// The fixture holds near misses for these cases. If % were a wildcard, "50%" would also give
// "Скидка 507 руб", and if _ were one, "a_b" would also give "axb". An amount has to match whole:
// "50" gives the entry of 50 and the name with 507, but not the amounts 500, 1500 or 850,5.
// "Скидка 50%" matches by name and by amount and still comes once. The cases get numbers as test
// names, which is why each check prints the title.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTable,
    ::testing::Values(
        // Same day: the higher ID first; no day: after the days of its month.
        FindCase{"part of a word, lower case", "сантех", kPlumbers},
        FindCase{"Cyrillic upper case", "САНТЕХНИК", kPlumbers}, FindCase{"mixed case", "сАнТеХнИк", kPlumbers},
        FindCase{"blanks around are ignored", "  сантехник  ", kPlumbers}, FindCase{"ё and Ё", "ёл", {kTree, kCafe}},
        FindCase{"е finds ё", "ел", {kTree, kCafe}}, FindCase{"е finds ё and е", "пятерочка", kFiveShops},
        FindCase{"Ё finds е and ё", "ПЯТЁРОЧКА", kFiveShops}, FindCase{"a quote", "'У Ё", {kCafe}},
        FindCase{"a quote alone", "'", {kCafe}},
        FindCase{"% is a plain character", "50%", {QStringLiteral("2025;Июль;Семья;Расход;02.07.2025;Скидка 50%;50")}},
        FindCase{"_ is a plain character", "a_b", {QStringLiteral("2025;Июль;Семья;Расход;04.07.2025;a_b;10")}},
        FindCase{"an amount with a group blank", "1 500", {kTree, kPlumber2}},
        FindCase{"an amount with a decimal comma", "850,5", {kCafe}},
        FindCase{"an amount with a decimal point",
                 "1234.56",
                 {QStringLiteral("2025;Сентябрь;Семья;Расход;01.09.2025;Продукты;1234,56")}},
        FindCase{"a number: names containing it and entries of that amount",
                 "50",
                 {QStringLiteral("2025;Июль;Семья;Расход;03.07.2025;Скидка 507 руб;120"),
                  QStringLiteral("2025;Июль;Семья;Расход;02.07.2025;Скидка 50%;50")}},
        FindCase{"nothing found", "водопроводчик", {}}, FindCase{"an amount nobody paid", "999,99", {}},
        FindCase{"empty", "", {}}, FindCase{"blanks only", "   ", {}},
        FindCase{"a character code page 1251 lacks", "水", {}}));

// With a limit of 2, seven matches give the two newest and "more", and the sums cover just those
// two: 500 of income and 2000 of expense. A limit of 7 equals the number of matches, the edge
// where "more" must stay false. The expense is then 2000 + 1200,5 + 1500 + 900 + 300 + 700 =
// 6600,5.
TEST_F(FindFixture, StopsAtTheLimitAndSaysThereAreMore)
{
    tally::data::Connection connection;
    connection.database().setName(file.path());
    ledger::Ledger ledger{connection};
    const ledger::FindResult two = ledger.find(QStringLiteral("сантех"), 2);
    EXPECT_EQ(shown(two.entries), (QStringList{kPlumberFeb, kPlumberJan}));
    EXPECT_TRUE(two.more);
    EXPECT_DOUBLE_EQ(two.sum(Kind::Income), 500);
    EXPECT_DOUBLE_EQ(two.sum(Kind::Expense), 2000);
    const ledger::FindResult all = ledger.find(QStringLiteral("сантех"), 7);
    EXPECT_EQ(all.entries.size(), 7);
    EXPECT_FALSE(all.more);
    EXPECT_DOUBLE_EQ(all.sum(Kind::Income), 500);
    EXPECT_DOUBLE_EQ(all.sum(Kind::Expense), 6600.5);
}

// Four entries share one name, and three of them each point to one thing that does not exist: year
// 99, month 13 or project 7. Only the first, of amount 10, may come back, so a failure tells by
// the amount which reference was not checked.
TEST_F(FindFixture, LeavesOutEntriesNoWindowCanShow)
{
    // A database without foreign keys may keep entries of a deleted year,
    // month or project.
    ledger::NewDatabaseOptions options;
    options.today = QDate(2026, 3, 5);
    // Asks for the kind of database described above, which accepts the three dangling entries
    // inserted below.
    options.bare = true;
    const QString path = file.filePath(QStringLiteral("bare.fdb"));
    ledger::createNewDatabase(path, db::Credentials{}, options);
    {
        db::Database database;
        database.setName(path);
        db::Transaction tr(database);
        database.executeImmediate(tr, QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
        // The values are kind, name, amount, project, month and year. NUM is left out, so the
        // expected row has an empty day.
        for (const char* values : {"1, 'Книги', 10, 1, 1, 1", "1, 'Книги', 20, 1, 1, 99", "1, 'Книги', 30, 1, 13, 1",
                                   "1, 'Книги', 40, 7, 1, 1"})
            database.executeImmediate(
                tr, QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                   "values (%1)")
                        .arg(QString::fromUtf8(values)));
        // The ledger below reads over a connection of its own, which sees only committed rows;
        // without this it would find nothing.
        tr.commit();
    }
    tally::data::Connection connection;
    connection.database().setName(path);
    ledger::Ledger ledger{connection};
    const ledger::FindResult result = ledger.find(QStringLiteral("книги"));
    EXPECT_EQ(shown(result.entries), QStringList{QStringLiteral("2024;Январь;Семья;Расход;;Книги;10")});
}

// The typed 1234,56 is read in double precision and does not equal the stored value exactly, so a
// plain comparison would miss the entry. The match must not be too loose either: "Хлеб" at 1234,57
// sits on the same sheet, and each query has to give exactly one entry. Single precision steps by
// about 0,00012 at this size, so the two amounts remain well apart.
TEST_F(FindFixture, AnAmountInSinglePrecisionIsFoundByTheAmountTyped)
{
    // SUMMA as single precision: 1234,56 is stored as 1234.56005859375.
    ledger::NewDatabaseOptions options;
    options.today = QDate(2026, 3, 5);
    options.foreignSchema = true;
    const QString path = file.filePath(QStringLiteral("other.fdb"));
    ledger::createNewDatabase(path, db::Credentials{}, options);
    tally::data::Connection connection;
    connection.database().setName(path);
    ledger::Ledger ledger{connection};
    ledger.setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
    const qint32 project = ledger.createProject(QStringLiteral("Семья"), std::nullopt, 1);
    // A sheet is named by year ID, month and project, here February of 2024. Of the two lists the
    // first holds expenses and the second income; nullopt leaves that kind as it is.
    ledger.saveSheet({1, 2, project},
                     QList<ledger::Entry>{{std::nullopt, QStringLiteral("Продукты"), 1234.56},
                                          {std::nullopt, QStringLiteral("Хлеб"), 1234.57}},
                     std::nullopt);
    const ledger::FindResult result = ledger.find(QStringLiteral("1 234,56"));
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(result.entries[0].entry.name, QStringLiteral("Продукты"));
    EXPECT_EQ(result.entries[0].year, QStringLiteral("2024")); // GOD as text
    EXPECT_EQ(ledger.find(QStringLiteral("1234,57")).entries.size(), 1);
}

// The first find reads every entry into memory; the ledger's own writes
// must keep that copy as the database is: after each, what a find gives
// equals what a ledger that reads the database afresh gives.
struct WriteCase {
    // Serves as the test's name too, once everything but letters and digits has become an
    // underscore, so two titles must still differ after that change.
    const char* title;
    // Runs on the ledger under test, whose copy in memory has been read or is being read at that
    // moment.
    std::function<void(ledger::Ledger&)> write;
    bool refused;         // the write throws and changes nothing
    QStringList plumbers; // what "сантех" finds afterwards
};

// Without it googletest would print the bytes of the struct, as it has no way to show a
// std::function. It is found through the namespace of WriteCase, so it has to stay in the same
// one.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.title;
}

// Builds on the filled database and adds a ledger that lives through the whole test, so its copy
// in memory is older than the write being tried.
class FindAfterWrite : public FindFixture, public ::testing::WithParamInterface<WriteCase> {
protected:
    void SetUp() override
    {
        FindFixture::SetUp();
        // A standing operation, which a newly created project receives as an entry. Its name
        // contains "сантех", so the case that creates a project shows whether such an entry
        // reaches the copy in memory too.
        file.execute(
            QStringLiteral("insert into CONSTOPER (KIND, NAME, SUMMA) values (1, 'Сантехник по договору', 250)"));
        // The fixture gave projects the IDs 1 and 2 by hand without moving the generator. From
        // here on new projects get IDs past those.
        file.execute(QStringLiteral("set generator GEN_PROJECTS_ID to 10"));
        connection.database().setName(file.path());
    }

    // A refused write has to throw, and any other has to go through: an exception from it fails
    // the test. Both tests of this fixture use this, so each case is tried with the copy read
    // beforehand and with the read still going on.
    void write()
    {
        if (GetParam().refused)
            EXPECT_ANY_THROW(GetParam().write(ledger));
        else
            GetParam().write(ledger);
    }

    // Compares the ledger under test with one that has a connection of its own and no copy yet, so
    // what that one finds comes from committed data. The fixed list is checked first, since two
    // ledgers that were wrong in the same way would still agree with each other.
    void expectWhatTheDatabaseHolds()
    {
        tally::data::Connection freshConnection;
        freshConnection.database().setName(file.path());
        ledger::Ledger fresh{freshConnection};
        EXPECT_EQ(shown(ledger.find(QStringLiteral("сантех")).entries), GetParam().plumbers);
        // The words and amounts cover what the cases add, change or remove: "электрик" appears in
        // a saved sheet and in the refused one, "договор" in the standing operation, and "400" and
        // "900" look entries up by amount.
        for (const char* text : {"сантех", "вызов", "электрик", "продукты", "договор", "400", "900"})
            EXPECT_EQ(shown(ledger.find(QString::fromUtf8(text)).entries),
                      shown(fresh.find(QString::fromUtf8(text)).entries))
                << text;
        // The rows compared above do not show IDs, so a copy holding an outdated ID would pass
        // unnoticed. For the newest entry the ID is compared as well, because opening an entry
        // looks for its line by ID.
        EXPECT_EQ(ledger.find(QStringLiteral("сантех")).entries.value(0).id,
                  fresh.find(QStringLiteral("сантех")).entries.value(0).id);
    }

    // Declared before the ledger, which keeps using it: members are built in this order and
    // destroyed in the reverse one. The ledger exists before SetUp names the database, so nothing
    // may be asked of it earlier.
    tally::data::Connection connection;
    ledger::Ledger ledger{connection};
};

TEST_P(FindAfterWrite, GivesWhatTheDatabaseHolds)
{
    // This find makes the ledger read its copy. Without it the copy would first be read after the
    // write, and the test would pass even if writes did not update the copy.
    ASSERT_EQ(shown(ledger.find(QStringLiteral("сантех")).entries), kPlumbers);
    write();
    expectWhatTheDatabaseHolds();
}

// The write comes after the read in the background took its snapshot of
// the database, and before the read is taken in: what it read lacks the
// write, and the copy read again has it.
TEST_P(FindAfterWrite, DuringTheReadInTheBackgroundGivesWhatTheDatabaseHolds)
{
    ledger.prepareFindInBackground();
    // No events handled meanwhile: the read cannot be taken in before the write.
    while (ledger.findCopyState() == ledger::FindCopyState::Attaching)
        QThread::msleep(1);
    // Proves that the write below falls inside the read. In any other state the test would go
    // through without trying the case it is meant for.
    ASSERT_EQ(ledger.findCopyState(), ledger::FindCopyState::Reading);
    write();
    // Waiting here handles events, which lets the finished read be taken in. The state has to
    // reach Read even though the write made the first read out of date.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ledger.findCopyState() == ledger::FindCopyState::Read; }, 20000));
    expectWhatTheDatabaseHolds();
}

// The standing operation as an entry of the new project: March 2026, no day. March is later than
// every month in kPlumbers, so it goes to the front of the list.
const QString kContract = QStringLiteral("2026;Март;Гараж;Расход;;Сантехник по договору;250");

INSTANTIATE_TEST_SUITE_P(
    Writes, FindAfterWrite,
    ::testing::Values(
        WriteCase{"a sheet saved with one name changed",
                  [](ledger::Ledger& l) {
                      // The sheet of March 2025, "Дача", with its three expenses in their old
                      // order. Only the one of 900 gets a new name, so kPlumber16 alone drops out
                      // of the expected list.
                      l.saveSheet(
                          {2, 3, 2},
                          QList<ledger::Entry>{{QDateTime(QDate(2025, 3, 1), QTime()), "Продукты", 400},
                                               {QDateTime(QDate(2025, 3, 10), QTime()), "Вызов сантехника", 1200.5},
                                               {QDateTime(QDate(2025, 3, 2), QTime()), "Вызов электрика", 900}},
                          std::nullopt);
                  },
                  false, QStringList{kPlumberFeb, kPlumberJan, kPlumber3, kPlumber2, kPlumber4, kPlumber1}},
        WriteCase{"a sheet's income saved leaves its expenses",
                  [](ledger::Ledger& l) {
                      // An empty list is not the same as nullopt: it removes the sheet's income,
                      // here Аванс, while the nullopt before it leaves the expenses alone. Mixing
                      // the two up would lose kPlumber3 and kPlumber16.
                      l.saveSheet({2, 3, 2}, std::nullopt, QList<ledger::Entry>{});
                  },
                  false, kPlumbers},
        WriteCase{"a project created receives the standing operation",
                  [](ledger::Ledger& l) { l.createProject(QStringLiteral("Гараж"), 3, 3); }, false,
                  QStringList{kContract} + kPlumbers},
        WriteCase{"a project deleted", [](ledger::Ledger& l) { l.deleteProject(2); }, false,
                  QStringList{kPlumberFeb, kPlumber2, kPlumber4, kPlumber1}},
        WriteCase{"a project renamed", [](ledger::Ledger& l) { l.renameProject(2, QStringLiteral("Дом")); }, false,
                  QStringList{kPlumberFeb, QString(kPlumberJan).replace("Дача", "Дом"),
                              QString(kPlumber3).replace("Дача", "Дом"), kPlumber2,
                              QString(kPlumber16).replace("Дача", "Дом"), kPlumber4, kPlumber1}},
        WriteCase{"entries imported into a new project",
                  [](ledger::Ledger& l) {
                      // An import names the year by its number and the project by its name, not by
                      // IDs. "Гараж" does not exist yet and is created on the way, but the
                      // expected list has no standing operation for it, unlike the case that
                      // creates a project directly.
                      l.addEntries({{2026,
                                     4,
                                     QStringLiteral("Гараж"),
                                     Kind::Expense,
                                     {QDateTime(QDate(2026, 4, 2), QTime()), "Сантехник, гараж", 300}}});
                  },
                  false,
                  QStringList{QStringLiteral("2026;Апрель;Гараж;Расход;02.04.2026;Сантехник, гараж;300")} + kPlumbers},
        WriteCase{"a save the database refuses half way",
                  [](ledger::Ledger& l) {
                      // The first entry is acceptable and the second, with a name of 151
                      // characters, is refused. By then the sheet's old expenses may be gone and
                      // "Вызов электрика" written, so the whole save has to be undone in the
                      // database and must leave no trace in memory.
                      l.saveSheet({2, 3, 2},
                                  QList<ledger::Entry>{{std::nullopt, "Вызов электрика", 900},
                                                       {std::nullopt, QString(151, QChar(u'я')), 1}},
                                  std::nullopt);
                  },
                  true, kPlumbers}),
    [](const ::testing::TestParamInfo<WriteCase>& info) {
        // googletest accepts only letters, digits and underscores in a name: "a sheet's income"
        // becomes "a_sheet_s_income". The cast matters because isalnum is undefined for negative
        // char values.
        std::string name;
        for (const char* ch = info.param.title; *ch; ++ch)
            name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
        return name;
    });

// ---- the copy read in the background ------------------------------------------

QString ownAttachments(const TempDatabase& file)
{
    // The connection that asks is in the monitoring table as well, so the count is at least 1.
    // Firebird's own system attachments are left out, as their number has nothing to do with the
    // test.
    return file.scalar(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0"));
}

// A find before the read in the background ended waits for it; the read
// leaves no attachment behind, and another program's write after it is
// found (the copy is read again).
TEST_F(FindFixture, TheCopyReadInTheBackgroundServesUntilAnotherProgramWrites)
{
    tally::data::Connection connection;
    connection.database().setName(file.path());
    ledger::Ledger ledger{connection};
    ledger.prepareFindInBackground();
    // How far the read has got by now depends on timing, so only NotRead can be ruled out.
    EXPECT_NE(ledger.findCopyState(), ledger::FindCopyState::NotRead);
    EXPECT_EQ(shown(ledger.find(QStringLiteral("сантех")).entries), kPlumbers);
    EXPECT_EQ(ledger.findCopyState(), ledger::FindCopyState::Read);
    // A third attachment would be the one the background read worked through, left open after the
    // copy was taken in.
    EXPECT_EQ(ownAttachments(file), QStringLiteral("2")); // the ledger's and this count's

    tally::data::Connection otherConnection;
    otherConnection.database().setName(file.path());
    ledger::Ledger other{otherConnection};
    // This goes through a second ledger on its own connection, so the first gets no word of it and
    // has to notice the change in the database by itself. Year ID 3, month 2 and project 2 name
    // February 2026 of "Дача"; 10 February is later than kPlumberFeb's day, so the new row comes
    // first.
    other.saveSheet({3, 2, 2}, QList<ledger::Entry>{{QDateTime(QDate(2026, 2, 10), QTime()), "Сантехник соседа", 100}},
                    std::nullopt);
    EXPECT_EQ(shown(ledger.find(QStringLiteral("сантех")).entries),
              QStringList{QStringLiteral("2026;Февраль;Дача;Расход;10.02.2026;Сантехник соседа;100")} + kPlumbers);
}

// The names in memory without a database: a match across two names is
// none, and names stay found while sheets are rewritten again and again
// (the buffers are rebuilt once the removed names are the larger part).
TEST(EntryIndexTest, FindsWithinOneNameAndThroughRewrites)
{
    using ledger::EntryIndex;
    using ledger::IndexedEntry;
    EntryIndex index;
    // matching() gives positions in the index, not entries, and name() turns a position into the
    // name as it was added. Positions are used at once here, before the index changes again.
    auto names = [&](const QString& text, std::optional<double> amount = std::nullopt) {
        QStringList out;
        for (int p : index.matching(text, amount))
            out << index.name(p);
        return out;
    };
    // After the ID come year, month, project and kind, and the amount stands last. These three
    // entries belong to project 1, apart from the sheets rewritten below, so they have to outlast
    // all the rewriting.
    index.add(IndexedEntry{1, 1, 1, 1, ledger::Kind::Expense, {}, {}, 10}, QStringLiteral("Хлеб"));
    index.add(IndexedEntry{2, 1, 1, 1, ledger::Kind::Expense, {}, {}, 0.1}, QString());
    index.add(IndexedEntry{3, 1, 1, 1, ledger::Kind::Income, {}, {}, std::nullopt}, QStringLiteral("Ёлка"));
    EXPECT_EQ(names(QStringLiteral("хлеб")), QStringList{"Хлеб"});
    // The entry between these two has an empty name, so nothing but the index's own bounds
    // separates them.
    EXPECT_EQ(names(QStringLiteral("бё")), QStringList{}); // "Хлеб" + "Ёлка" run together
    EXPECT_EQ(names(QStringLiteral("бЁЛ")), QStringList{});
    EXPECT_EQ(names(QStringLiteral("ёлк")), QStringList{"Ёлка"});
    // No name contains this text, so the entry comes by its amount alone, and an empty name must
    // not keep it from being found.
    EXPECT_EQ(names(QStringLiteral("x"), 0.1), QStringList{""});
    // Every name contains the empty text, yet an empty query without an amount has to give
    // nothing.
    EXPECT_EQ(names(QString()), QStringList{});

    // Sheet (project 2, month m, year 1) rewritten 60 times with 300 entries.
    for (int round = 0; round < 60; ++round) {
        // Each round removes the 100 entries of a month's sheet and adds 100 new ones, with the
        // round as their amount; in round 0 there is nothing to remove yet. The January sheet
        // differs from that of the first three entries only in its project, so a removal that
        // overlooked the project would take them along.
        for (int m = 1; m <= 3; ++m) {
            index.removeSheet({1, m, 2}, ledger::Kind::Expense);
            for (int i = 0; i < 100; ++i)
                index.add(
                    IndexedEntry{std::nullopt, 1, m, 2, ledger::Kind::Expense, QDate(2026, m, 1), {}, double(round)},
                    QStringLiteral("Покупка %1-%2-%3").arg(round).arg(m).arg(i));
        }
    }
    EXPECT_EQ(index.size(), 3 + 300);
    // Rounds run from 0 to 59, so only names of round 59 may be left. A name of round 58 that was
    // still found would mean a removed entry is being matched.
    EXPECT_EQ(names(QStringLiteral("покупка 59-2-99")), QStringList{"Покупка 59-2-99"});
    EXPECT_EQ(names(QStringLiteral("покупка 58-")), QStringList{});
    // With an empty text the amount decides alone: all three sheets of the last round carry 59,
    // which makes 300.
    EXPECT_EQ(index.matching(QString(), 59.0).size(), 300u);
    // What it holds stays near what the 303 entries need (about 25 KB),
    // not the 18,000 written (about 1.4 MB), and counts both name buffers.
    EXPECT_LT(index.bytesHeld(), 256 * 1024);
    // 303 × 2 × 15 = 9090 bytes, where 15 is the length of a name such as "Покупка 59-2-99". The
    // lower bound keeps bytesHeld() from passing the check above by counting too little.
    EXPECT_GT(index.bytesHeld(), 303 * 2 * 15);
    EXPECT_EQ(names(QStringLiteral("хлеб")), QStringList{"Хлеб"});
    // Takes out the three entries added first and leaves the 300 of project 2.
    index.removeProject(1);
    EXPECT_EQ(index.size(), 300);
    EXPECT_EQ(names(QStringLiteral("хлеб")), QStringList{});
}

TEST_F(FindFixture, SheetRowIsTheLineOfTheEntryAmongItsKind)
{
    tally::data::Connection connection;
    connection.database().setName(file.path());
    ledger::Ledger ledger{connection};
    const QList<FoundEntry> found = ledger.find(QStringLiteral("вызов сантехника")).entries;
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(ledger.sheetRow(found[0]), 2); // 1200,5 (ID 3): after Продукты
    EXPECT_EQ(ledger.sheetRow(found[1]), 3); // 900 (ID 16)
    const ledger::Sheet sheet = ledger.sheet({2, 3, 2});
    EXPECT_EQ(sheet.expenses[1].amount, 1200.5);
    EXPECT_EQ(sheet.expenses[2].amount, 900);
    const FoundEntry advance = ledger.find(QStringLiteral("аванс")).entries.value(0);
    EXPECT_EQ(ledger.sheetRow(advance), 1); // the first income line

    // Without an ID: the first entry of its kind with the same day, name and
    // amount. Rows without an ID come first, in storage order.
    FoundEntry noId = found[1];
    noId.id.reset();
    file.execute(QStringLiteral("update OPERATION set ID = NULL where ID in (3, 16)"));
    connection.commitAndStart(); // a new snapshot sees the change
    EXPECT_EQ(ledger.sheetRow(noId), 2);

    // The sheet saved since: the entry is no longer there.
    ledger.saveSheet({2, 3, 2}, sheet.expenses, std::nullopt);
    // The saved sheet still has an expense with the same day, name and amount, but the found entry
    // carries an ID, and that ID is gone. Equal contents do not stand in for it.
    EXPECT_EQ(ledger.sheetRow(found[0]), std::nullopt);
}

// ---- the model -------------------------------------------------------------------

TEST_F(FindFixture, TheTableModelHoldsWhatItIsGiven)
{
    tally::data::Connection connection;
    connection.database().setName(file.path());
    ledger::Ledger ledger{connection};
    tally::search::FoundModel model;
    // Attached before the first entries are set, so it watches the model through filling and
    // emptying. In Fatal mode a broken model rule or a wrong signal ends the run on the spot.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles << model.headerData(c, Qt::Horizontal).toString();
    // The same column order that shown() relies on; moving a column changes every expected row in
    // these tests.
    EXPECT_EQ(titles, (QStringList{"Год", "Месяц", "Проект", "Вид", "День", "Название операции", "Сумма"}));
    model.setEntries(ledger.find(QStringLiteral("сантех")).entries);
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.data(model.index(6, tally::search::FoundModel::NameCol)).toString(),
              QStringLiteral("САНТЕХНИК срочно"));
    EXPECT_EQ(model.data(model.index(0, tally::search::FoundModel::AmountCol), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    model.setEntries({});
    EXPECT_EQ(model.rowCount(), 0);
}

// ---- the window --------------------------------------------------------------------

class FindWindowTest : public FindFixture {
protected:
    // The main window is built on this connection, so the connection is made first and released
    // last.
    std::unique_ptr<tally::data::Connection> connection;
    std::unique_ptr<tally::app::MainWindow> form;

    void SetUp() override
    {
        FindFixture::SetUp();
        connection = std::make_unique<tally::data::Connection>();
        form = std::make_unique<tally::app::MainWindow>(*connection);
        startUpTimer(*form)->stop(); // no start-up sequence: the database is set here
        connection->database().setName(file.path());
        form->ledger().setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
        form->show();
        // A widget reports focus only while its window is the active one, and several tests check
        // hasFocus().
        QApplication::setActiveWindow(form.get());
    }
    void TearDown() override
    {
        // The window goes first, as it still uses the connection; the base fixture then puts the
        // clock back.
        form.reset();
        connection.reset();
        FindFixture::TearDown();
    }

    // Gives the windows in the order they were created, so the last in the list was opened last. A
    // closed window waiting to be deleted is hidden and therefore left out.
    QList<tally::accounting::AccountingWindow*> accountingWindows() const
    {
        QList<tally::accounting::AccountingWindow*> out;
        for (QMdiSubWindow* w : form->mdiArea()->subWindowList())
            if (auto* buh = qobject_cast<tally::accounting::AccountingWindow*>(w->widget()); buh && w->isVisible())
                out << buh;
        return out;
    }
    tally::search::FindWindow* findForm() const { return form->findChild<tally::search::FindWindow*>(); }
    // The program started as a user starts it, on the fixture's database.
    void startOnTheFile()
    {
        // The settings have to be written before startUp() reads them. SetUp stopped the start-up
        // timer, so the start is run here by hand.
        const tally::app::Settings settings(file.filePath(QStringLiteral("Set.ini")));
        settings.setDatabasePath(file.path());
        settings.setCurrentMonthOnly(false);
        form->setSettingsPath(settings.path());
        form->startUp();
    }

    // Opens the find window from the menu and types, as a user does; the
    // results come once typing pauses.
    tally::search::FindWindow* find(const QString& text)
    {
        // The checks are EXPECT and not ASSERT because googletest allows ASSERT only in functions
        // that return void, and this one returns the window. When it is already open, the text is
        // typed into the same field.
        QAction* item = form->findChild<QAction*>(QStringLiteral("FindBtn"));
        EXPECT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        tally::search::FindWindow* f = findForm();
        EXPECT_NE(f, nullptr);
        typeText(findEdit(*f), text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !typingPause(*f)->isActive(); }, 5000));
        return f;
    }
    // The accounting window's sheet as the user sees it: year, month tab,
    // project tab, and the name and amount of the selected line.
    static QString where(const tally::accounting::AccountingWindow& buh, Kind kind)
    {
        // Each kind has a grid of its own, so the caller says which one should hold the line.
        // Cells are addressed by column and then row: column 2 is the name, column 3 the amount. A
        // result such as "2025;Март;Дача;2;Вызов сантехника;1200,5" thus shows the sheet and the
        // chosen line at once.
        const widgets::StringGrid* grid = kind == Kind::Income ? incomeGrid(buh) : expenseGrid(buh);
        const int row = grid->selectedRow();
        return QStringList{yearBox(buh)->currentText(),
                           monthTabs(buh)->tabText(monthTabs(buh)->tabIndex()),
                           projectTabs(buh)->tabText(projectTabs(buh)->tabIndex()),
                           QString::number(row),
                           grid->cell(2, row),
                           grid->cell(3, row)}
            .join(QLatin1Char(';'));
    }
};

// Ctrl+F right after the start, while the copy is read in the background.
TEST_F(FindWindowTest, AFindRightAfterTheStartFindsEveryEntry)
{
    startOnTheFile();
    ASSERT_EQ(accountingWindows().size(), 1);
    // The read is started by events handled after the start, so the test waits until it has begun.
    // It does not wait for the end: the find below has to give everything even if the copy is not
    // complete yet.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->ledger().findCopyState() != tally::ledger::FindCopyState::NotRead; }, 5000));
    tally::search::FindWindow* f = find(QStringLiteral("сантех"));
    EXPECT_EQ(shown(f->result().entries), kPlumbers);
    EXPECT_EQ(foundTable(*f)->model()->rowCount(), kPlumbers.size());
    EXPECT_TRUE(messages.shown().isEmpty());
}

// The results on show follow a sheet saved and an import while the window
// is open, the chosen line kept.
TEST_F(FindWindowTest, TheResultsFollowEveryWriteWhileTheWindowIsOpen)
{
    startOnTheFile();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->ledger().findCopyState() != tally::ledger::FindCopyState::NotRead; }, 5000));
    tally::search::FindWindow* f = find(QStringLiteral("сантех"));
    ASSERT_EQ(foundTable(*f)->model()->rowCount(), kPlumbers.size());
    foundTable(*f)->setCurrentIndex(foundTable(*f)->model()->index(2, 0));
    ASSERT_TRUE(form->ledger().addEntries(
        {{2026, 3, QStringLiteral("Семья"), Kind::Expense, {std::nullopt, QStringLiteral("Сантехник Пётр"), 4321}}}));
    // Read straight after the import with no events handled in between, so the table has to be
    // filled again within the write itself.
    EXPECT_EQ(foundTable(*f)->model()->rowCount(), kPlumbers.size() + 1);
    QStringList names;
    for (int r = 0; r < foundTable(*f)->model()->rowCount(); ++r)
        names << foundTable(*f)->model()->index(r, tally::search::FoundModel::NameCol).data().toString();
    EXPECT_TRUE(names.contains(QStringLiteral("Сантехник Пётр"))) << names.join(QLatin1Char('|')).toStdString();
    // What stays is the row number. The import is of March 2026 and goes in at the top, so the
    // other rows each move down by one.
    EXPECT_EQ(foundTable(*f)->currentIndex().row(), 2);
    EXPECT_TRUE(messages.shown().isEmpty());
}

// The read on the database left is stopped and its attachment gone; the
// finds look through the new database.
TEST_F(FindWindowTest, SwitchingTheDatabaseWhileItsCopyIsReadFindsInTheNewOne)
{
    TempDatabase second;
    second.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
    second.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                  "values (1, '2026-02-01', 'Сантехник на даче', 10, 1, 2, 3)"));
    form->setSettingsPath(file.filePath(QStringLiteral("Set.ini")));
    // startUp() is not run in this test, so the database is opened here before the background read
    // is asked for.
    connection->database().open();
    form->ledger().prepareFindInBackground();
    ASSERT_NE(form->ledger().findCopyState(), tally::ledger::FindCopyState::NotRead);
    ASSERT_TRUE(form->switchDatabase(second.path()));
    // Both the connection the program used and the one the read worked through have to be gone by
    // now, without waiting. One left behind would make this 2.
    EXPECT_EQ(ownAttachments(file), QStringLiteral("1")); // this count's own

    tally::search::FindWindow* f = find(QStringLiteral("сантех"));
    EXPECT_EQ(shown(f->result().entries),
              QStringList{QStringLiteral("2026;Февраль;Семья;Расход;01.02.2026;Сантехник на даче;10")});
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(FindWindowTest, TheMenuItemOpensOneFindWindowWithItsFieldTableAndLine)
{
    QAction* item = form->findChild<QAction*>(QStringLiteral("FindBtn"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Найти…"));
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    QMenu* service = form->findChild<QMenu*>(QStringLiteral("N1"));
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->actions().contains(item));
    item->trigger();
    item->trigger(); // brought up again, not a second one
    // This search takes in hidden windows too, so a second window made and then hidden would still
    // be counted.
    EXPECT_EQ(form->findChildren<tally::search::FindWindow*>().size(), 1);
    tally::search::FindWindow* f = findForm();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Найти"));
    EXPECT_EQ(form->mdiArea()->activeSubWindow()->widget(), f);
    EXPECT_TRUE(findEdit(*f)->hasFocus());
    EXPECT_EQ(findEdit(*f)->accessibleName(), QStringLiteral("Найти"));
    EXPECT_EQ(foundTable(*f)->accessibleName(), QStringLiteral("Найденные записи"));
    EXPECT_EQ(foundLabel(*f)->text(), tally::search::FindWindow::emptyFieldText());
    EXPECT_EQ(typingPause(*f)->interval(), tally::search::FindWindow::kTypingPauseMs);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(FindWindowTest, TypingFillsTheTableNewestFirstWithCountAndSum)
{
    tally::search::FindWindow* f = find(QStringLiteral("сАнтех"));
    QAbstractItemModelTester tester(foundTable(*f)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(shown(f->result().entries), kPlumbers);
    QStringList firstRow;
    for (int c = 0; c < tally::search::FoundModel::ColumnCount; ++c)
        firstRow << foundTable(*f)->model()->index(0, c).data().toString();
    EXPECT_EQ(firstRow.join(QLatin1Char(';')), kPlumberFeb);
    // The label sums each kind apart with two decimals, while the table shows amounts without
    // trailing zeros, such as 500.
    EXPECT_EQ(foundLabel(*f)->text(), QStringLiteral("Найдено записей: 7. Расход: 6600,50, приход: 500,00."));

    // Typed after what is already in the field, giving "сАнтехник Иван". This narrows seven rows
    // to one, and the next addition makes it "Ивaнович", which nobody is called in the fixture.
    typeText(findEdit(*f), QStringLiteral("ник Иван"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return foundTable(*f)->model()->rowCount() == 1; }, 5000));
    EXPECT_EQ(foundLabel(*f)->text(), QStringLiteral("Найдено записей: 1. Расход: 1500,00, приход: 0,00."));
    typeText(findEdit(*f), QStringLiteral("ович"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return foundTable(*f)->model()->rowCount() == 0; }, 5000));
    EXPECT_EQ(foundLabel(*f)->text(), QStringLiteral("Ничего не найдено."));
    QTest::keyClick(findEdit(*f), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(findEdit(*f), Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !typingPause(*f)->isActive(); }, 5000));
    // An emptied field brings back the text shown at the start, not the one for a query that found
    // nothing.
    EXPECT_EQ(foundLabel(*f)->text(), tally::search::FindWindow::emptyFieldText());
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(FindWindowTest, BroughtUpAgainItShowsWhatTheTextFindsNow)
{
    tally::search::FindWindow* f = find(QStringLiteral("вызов"));
    ASSERT_EQ(foundTable(*f)->model()->rowCount(), 2);
    foundTable(*f)->setFocus();
    // The first row is already current after a find, so Enter opens it without an arrow key.
    QTest::keyClick(foundTable(*f), Qt::Key_Return); // the newest: 1200,5, line 2
    ASSERT_EQ(accountingWindows().size(), 1);
    tally::accounting::AccountingWindow* buh = accountingWindows()[0];
    typeInto(expenseGrid(*buh), 2, 2, QStringLiteral("Сантехник пришёл"));
    // Leaving the sheet for another month is what saves it. The renamed entry no longer contains
    // "вызов", so only the one of 900 remains for the checks below.
    clickTab(monthTabs(*buh), 1); // saved
    QAction* item = form->findChild<QAction*>(QStringLiteral("FindBtn"));
    item->trigger();
    ASSERT_EQ(findForm(), f);
    EXPECT_EQ(foundTable(*f)->model()->rowCount(), 1);
    EXPECT_EQ(foundLabel(*f)->text(), QStringLiteral("Найдено записей: 1. Расход: 900,00, приход: 0,00."));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(FindWindowTest, TheLineSaysWhenOnlyTheNewestAreShown)
{
    // The text is made from a result alone, so no database is read. The entries whose kind is left
    // as it is count as expense: 1,5 + 2 = 3,50, and the one set to income gives 4,00.
    ledger::FindResult more;
    more.entries.resize(3);
    more.entries[0].entry.amount = 1.5;
    more.entries[1].entry.amount = 4;
    more.entries[1].kind = Kind::Income;
    more.entries[2].entry.amount = 2;
    more.more = true;
    EXPECT_EQ(tally::search::FindWindow::summaryText(more, 3),
              QStringLiteral("Найдено больше 3 записей; показаны 3 самых новых. Расход: 3,50, приход: 4,00. "
                             "Уточните запрос, чтобы увидеть остальные."));
}

TEST_F(FindWindowTest, EnterOnAResultOpensItsSheetWithItsLineSelected)
{
    tally::search::FindWindow* f = find(QStringLiteral("сантех"));
    foundTable(*f)->setFocus();
    // Down twice from the newest: the entry of ID 3, line 2 of its sheet.
    QTest::keyClick(foundTable(*f), Qt::Key_Down);
    QTest::keyClick(foundTable(*f), Qt::Key_Down);
    QTest::keyClick(foundTable(*f), Qt::Key_Return);
    ASSERT_EQ(accountingWindows().size(), 1);
    tally::accounting::AccountingWindow* buh = accountingWindows()[0];
    EXPECT_EQ(where(*buh, Kind::Expense), QStringLiteral("2025;Март;Дача;2;Вызов сантехника;1200,5"));
    EXPECT_TRUE(sheetFrame(*buh)->isEditable());
    EXPECT_TRUE(renameProjectButton(*buh)->isEnabled());
    // The keyboard has to be in the grid of the entry's kind, so that the user can go on from the
    // selected line at once.
    EXPECT_TRUE(expenseGrid(*buh)->hasFocus());
    EXPECT_EQ(form->mdiArea()->activeSubWindow()->widget(), buh);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(FindWindowTest, ADoubleClickOpensANewWindowOnEachResult)
{
    tally::search::FindWindow* f = find(QStringLiteral("вызов"));
    ASSERT_EQ(foundTable(*f)->model()->rowCount(), 2);
    // The lower row goes first, so the window made first shows the entry of 900 and the second one
    // that of 1200,5. A window used again, or one opened twice by the events of a double click,
    // would make the count below differ from 2.
    for (int row : {1, 0}) {
        const QModelIndex index = foundTable(*f)->model()->index(row, tally::search::FoundModel::NameCol);
        const QPoint at = foundTable(*f)->visualRect(index).center();
        // As the window system delivers a double click: a click, then a
        // press that is also a double click, then the release.
        QTest::mouseClick(foundTable(*f)->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(foundTable(*f)->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(foundTable(*f)->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(foundTable(*f)->viewport(), Qt::LeftButton, {}, at);
    }
    ASSERT_EQ(accountingWindows().size(), 2);
    // The line is shown where the keyboard is: in the window opened last.
    EXPECT_EQ(form->mdiArea()->activeSubWindow()->widget(), accountingWindows()[1]);
    EXPECT_TRUE(expenseGrid(*accountingWindows()[1])->hasFocus());
    EXPECT_TRUE(form->testAttribute(Qt::WA_KeyboardFocusChange)); // so the grid frames the line
    EXPECT_EQ(where(*accountingWindows()[0], Kind::Expense), QStringLiteral("2025;Март;Дача;3;Вызов сантехника;900"));
    EXPECT_EQ(where(*accountingWindows()[1], Kind::Expense),
              QStringLiteral("2025;Март;Дача;2;Вызов сантехника;1200,5"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(FindWindowTest, EnterInTheFieldOpensTheNewestAtOnce)
{
    tally::search::FindWindow* f = find(QStringLiteral("возврат"));
    // Typing starts the pause again, so the results on show may still be those of the shorter
    // text. Enter has to look up the full text before it opens the first row.
    typeText(findEdit(*f), QStringLiteral(" от")); // Enter before the pause ends
    QTest::keyClick(findEdit(*f), Qt::Key_Return);
    ASSERT_EQ(accountingWindows().size(), 1);
    EXPECT_EQ(where(*accountingWindows()[0], Kind::Income),
              QStringLiteral("2026;Февраль;Семья;1;Возврат от сантехника;500"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(FindWindowTest, CtrlFInAnAccountingWindowOpensTheFindWindow)
{
    triggerAction(*form, QStringLiteral("N7"));
    ASSERT_EQ(accountingWindows().size(), 1);
    tally::accounting::AccountingWindow* buh = accountingWindows()[0];
    clickTab(monthTabs(*buh), 3);
    clickTab(projectTabs(*buh), 1);
    expenseGrid(*buh)->setFocus();
    // The shortcut works only in an active window. The key is sent to the grid, where a user would
    // press it, and has to reach the menu item from there.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(expenseGrid(*buh), Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(findForm(), nullptr);
    EXPECT_TRUE(findEdit(*findForm())->hasFocus());
    EXPECT_EQ(form->mdiArea()->activeSubWindow()->widget(), findForm());
}

TEST_F(FindWindowTest, ShowEntrySavesTheSheetOnShowFirst)
{
    triggerAction(*form, QStringLiteral("N7"));
    tally::accounting::AccountingWindow* buh = accountingWindows().value(0);
    ASSERT_NE(buh, nullptr);
    clickTab(monthTabs(*buh), 3);
    clickTab(projectTabs(*buh), 1);
    typeInto(expenseGrid(*buh), 2, 1, QStringLiteral("Свечи"));
    typeInto(expenseGrid(*buh), 3, 1, QStringLiteral("15"));
    // The window stands on March 2024 with a typed line that is not saved yet, and is asked to go
    // to March 2025 of another project. Going there without saving would lose that line.
    ASSERT_TRUE(buh->showEntry({2, 3, 2}, Kind::Expense, 3));
    // Read over a connection other than the window's, so the line must have been committed. The
    // fixture has no entry in March 2024, so the typed one is all there is.
    EXPECT_EQ(file.rows(QStringLiteral("select CAPTION, SUMMA from OPERATION where ID_Y = 1 and ID_MON = 3")),
              QStringList{QStringLiteral("Свечи;15")});
    EXPECT_EQ(where(*buh, Kind::Expense), QStringLiteral("2025;Март;Дача;3;Вызов сантехника;900"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

// In the current-month mode (5 March 2026) a later month of 2026 is found
// but no window can show it; December of 2024 opens, as every month of a
// past year does.
TEST_F(FindWindowTest, AnEntryInAMonthTheCurrentYearDoesNotShowIsFoundButNotOpened)
{
    file.execute(QStringLiteral("insert into OPERATION (ID, KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (40, 1, '2026-11-02', 'Кровельщик срочно', 4000, 1, 11, 3)"));
    form->ledger().setShownMonths(tally::ledger::ShownMonths::asOfToday(true));
    tally::search::FindWindow* f = find(QStringLiteral("срочно"));
    ASSERT_EQ(foundTable(*f)->model()->rowCount(), 2);
    ASSERT_EQ(foundTable(*f)->currentIndex().row(), 0); // the newest: November 2026
    QTest::keyClick(foundTable(*f), Qt::Key_Return);
    // The message may come only once events are handled, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts().isEmpty(); }, 5000));
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Месяц этой записи не показывается в окне бухгалтерии: в режиме "
                                                  "«Тек.Месяц» в текущем году показываются месяцы до текущего."));
    // The window made for it is closed and gone: none is left open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Unlike accountingWindows(), this counts hidden windows too, so it fails if the window was
    // merely closed and not deleted.
    EXPECT_TRUE(form->findChildren<tally::accounting::AccountingWindow*>().isEmpty());

    foundTable(*f)->setCurrentIndex(foundTable(*f)->model()->index(1, 0));
    QTest::keyClick(foundTable(*f), Qt::Key_Return);
    ASSERT_EQ(accountingWindows().size(), 1);
    EXPECT_EQ(where(*accountingWindows()[0], Kind::Expense),
              QStringLiteral("2024;Декабрь;Семья;1;САНТЕХНИК срочно;700"));
    // Still the one message from before: opening the entry of 2024 added none.
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST_F(FindWindowTest, AnEntryGoneSinceTheFindOpensItsSheetAndSaysSo)
{
    tally::search::FindWindow* f = find(QStringLiteral("Иван"));
    ASSERT_EQ(foundTable(*f)->model()->rowCount(), 1);
    // Another program saved its sheet meanwhile: every entry of the kind
    // is stored anew, which this program is not told of.
    file.execute(QStringLiteral("delete from OPERATION where CAPTION='Сантехник Иван'"));
    // No ID is given, so the new entry gets one from the generator, past those of the fixture. The
    // window still holds the old ID, which no longer leads to a line.
    file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, '2025-03-10', 'Сантехник Иван', 0, 1, 3, 2)"));

    QTest::keyClick(foundTable(*f), Qt::Key_Return);
    ASSERT_EQ(accountingWindows().size(), 1);
    tally::accounting::AccountingWindow* opened = accountingWindows()[0];
    EXPECT_EQ(yearBox(*opened)->currentText(), QStringLiteral("2025"));
    EXPECT_EQ(monthTabs(*opened)->tabText(monthTabs(*opened)->tabIndex()), QStringLiteral("Март"));
    EXPECT_EQ(projectTabs(*opened)->tabText(projectTabs(*opened)->tabIndex()), QStringLiteral("Семья"));
    EXPECT_EQ(expenseGrid(*opened)->cell(2, 2), QStringLiteral("Сантехник Иван")); // as stored now
    EXPECT_EQ(expenseGrid(*opened)->cell(3, 2), QStringLiteral("0"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Этой записи в листе больше нет")));
}

// Saved in this program's own window, the entry is found anew at once and
// opens with no word of it gone.
TEST_F(FindWindowTest, AnEntrySavedAnewInThisProgramIsFoundAnewAndOpens)
{
    tally::search::FindWindow* f = find(QStringLiteral("Иван"));
    ASSERT_EQ(foundTable(*f)->model()->rowCount(), 1);
    triggerAction(*form, QStringLiteral("N7"));
    tally::accounting::AccountingWindow* buh = accountingWindows().value(0);
    ASSERT_NE(buh, nullptr);
    // Setting the index from code does not emit activated(), which Qt sends only when a user picks
    // an item, so the signal is emitted by hand.
    yearBox(*buh)->setCurrentIndex(1);
    emit yearBox(*buh)->activated(1); // 2025, as a user's pick
    clickTab(monthTabs(*buh), 3);
    clickTab(projectTabs(*buh), 1);
    ASSERT_EQ(expenseGrid(*buh)->cell(2, 1), QStringLiteral("Сантехник Иван"));
    typeInto(expenseGrid(*buh), 3, 1, QStringLiteral("0"));
    // Going to April saves the March sheet. The find window has to look again by itself, so the
    // row below shows the new amount without any typing.
    clickTab(monthTabs(*buh), 4);
    ASSERT_EQ(foundTable(*f)->model()->rowCount(), 1);
    EXPECT_EQ(foundTable(*f)->model()->index(0, tally::search::FoundModel::AmountCol).data().toString(),
              QStringLiteral("0"));

    // The result now stands for the entry as saved, so its line is found and the second window
    // opens without the message of the test before.
    QTest::keyClick(foundTable(*f), Qt::Key_Return);
    ASSERT_EQ(accountingWindows().size(), 2);
    tally::accounting::AccountingWindow* opened = accountingWindows()[1];
    EXPECT_EQ(where(*opened, Kind::Expense), QStringLiteral("2025;Март;Семья;1;Сантехник Иван;0"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace
