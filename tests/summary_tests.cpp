// The views whose entries no index finds quickly come from the find's copy
// of every entry: without the sheet index the sheets, the summaries and
// what the plan's months spent; with it the summaries of a whole year or
// every year. Every view the ledger gives then must equal what the
// statements give (a ledger on a connection of its own, whose copy is not
// read), on each schema, after each kind of write the ledger does and after
// another program wrote.

#include "data/connection.h"
#include "ledger/kopeck_sum.h"
#include "ledger/ledger.h"
#include "ledger/new_database.h"
#include "ledger/plans.h"
#include "ledger/view_copy.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/text/number_text.h"
#include "platform/text/error.h"
#include "support/message_recorder.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <random>
#include <tuple>
#include <gtest/gtest.h>

using namespace tally;
using ledger::Entry;
using ledger::Kind;
using ledger::ShownMonths;

namespace {

struct Schema {
    const char* title;
    bool foreign;     // SUMMA single precision, GOD as text, no keys
    bool sheetIndex;  // the index that finds a sheet's entries
    bool foreignKeys; // entries must name a stored year, month and project
};

void PrintTo(const Schema& s, std::ostream* os)
{
    *os << s.title;
}

QString exact(std::optional<double> value)
{
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("null");
}

// Every summary of every scope, every sheet with its plan, as text: a
// line's name and both sums to the last bit, an entry's fields, the plan
// and what it carries in, or the message of the error a view gave.
QStringList everyView(ledger::Ledger& l)
{
    QStringList out;
    const auto add = [&](const QString& title, const std::function<QList<ledger::SummaryLine>()>& summary) {
        out << title;
        try {
            for (const ledger::SummaryLine& line : summary())
                out << QStringLiteral("  %1;%2;%3")
                           .arg(line.name, QString::number(line.expenses, 'g', 17),
                                QString::number(line.income, 'g', 17));
        } catch (const Error& e) {
            out << QStringLiteral("  error: ") + e.message();
        }
    };
    const QList<std::optional<qint32>> years{std::nullopt, 1, 2, 3, 5, 77};
    const QList<qint32> projects{10, 11, 12, 13, 99};
    // Every month, and the months up to February in 2026 (year 3).
    for (const ShownMonths& shown : {ShownMonths{ShownMonths::kAllMonths, 2026}, ShownMonths{2, 2026}}) {
        const QString s = QStringLiteral(" shown %1").arg(shown.lastMonth);
        for (const std::optional<qint32>& y : years) {
            const QString year = y ? QString::number(*y) : QStringLiteral("every");
            add(QStringLiteral("year by month ") + year + s, [&] { return l.yearByMonth(y, shown); });
            add(QStringLiteral("year by project ") + year + s, [&] { return l.yearByProject(y, shown); });
            for (qint32 p : projects)
                add(QStringLiteral("project %1 by month ").arg(p) + year + s,
                    [&] { return l.projectByMonth(p, y, shown); });
            for (qint32 m = 1; m <= 13; ++m)
                add(QStringLiteral("month %1 by project ").arg(m) + year + s,
                    [&] { return l.monthByProject(m, y, shown); });
        }
        for (qint32 p : projects)
            for (qint32 m = 1; m <= 13; ++m)
                add(QStringLiteral("sheet %1/%2 by year").arg(p).arg(m) + s,
                    [&] { return l.sheetByYear(m, p, shown); });
    }
    for (qint32 y : {1, 2, 3, 77})
        for (qint32 m : {1, 2, 3, 5, 12, 13})
            for (qint32 p : {10, 11, 12, 13, 99}) {
                const ledger::SheetKey key{y, m, p};
                out << QStringLiteral("sheet %1/%2/%3").arg(y).arg(m).arg(p);
                const ledger::Sheet sheet = l.sheet(key);
                for (const auto& [kind, entries] : {std::pair{1, &sheet.expenses}, std::pair{2, &sheet.income}})
                    for (const Entry& e : *entries)
                        out << QStringLiteral("  %1;%2;%3;%4")
                                   .arg(kind)
                                   .arg(e.day ? e.day->toString(Qt::ISODateWithMs) : QStringLiteral("null"), e.name,
                                        exact(e.amount));
                if (const std::optional<ledger::SheetPlan> plan = l.sheetPlan(key))
                    out << QStringLiteral("  plan %1;%2;%3;%4")
                               .arg(exact(plan->expenses), exact(plan->income), exact(plan->carriedIn))
                               .arg(plan->carryOver);
            }
    return out;
}

class ViewsFromTheCopy : public ::testing::TestWithParam<Schema> {
protected:
    ViewsFromTheCopy()
    {
        ledger::NewDatabaseOptions options;
        options.today = QDate(2026, 3, 5);
        options.foreignSchema = GetParam().foreign;
        path = dir.filePath(QStringLiteral("summaries.fdb"));
        ledger::createNewDatabase(path, db::Credentials{}, options);
        execute({QStringLiteral("insert into PROJECTS (ID, NAME) values (10, 'Семья')"),
                 QStringLiteral("insert into PROJECTS (ID, NAME) values (11, 'Дача')"),
                 QStringLiteral("insert into PROJECTS (ID, NAME) values (12, 'Машина')")});
        if (!GetParam().sheetIndex && !GetParam().foreign)
            execute({QStringLiteral("drop index OPERATION_SHEET")});
        if (GetParam().sheetIndex && GetParam().foreign)
            execute({QStringLiteral("create index OPERATION_SHEET on OPERATION (ID_PRO, KIND, ID_MON, ID_Y)")});
        QStringList rows;
        // Cents that add up differently in another order, spread over
        // sheets written in turns, as a ledger grows.
        int n = 0;
        // Some with a day, names that repeat.
        const auto entry = [&n](int kind, const QString& amount, int project, int month, int year) {
            const QString day =
                n % 3 ? QStringLiteral("'2026-%1-%2'").arg(month % 12 + 1).arg(n % 28 + 1) : QStringLiteral("null");
            return QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                  "values (%1, %2, 'Строка %3', %4, %5, %6, %7)")
                .arg(kind)
                .arg(day)
                .arg(n % 7)
                .arg(amount)
                .arg(project)
                .arg(month)
                .arg(year);
        };
        for (int round = 0; round < 4; ++round)
            for (int year : {1, 2, 3})
                for (int month : {1, 2, 3, 12})
                    for (int project : {10, 11, 12})
                        for (int kind : {1, 2}) {
                            ++n;
                            rows << entry(
                                kind, QStringLiteral("%1.%2").arg(n % 97).arg(n % 10 * 11 + 1, 2, 10, QLatin1Char('0')),
                                project, month, year);
                        }
        // A NULL amount beside others, and a sheet of NULL amounts only.
        rows << entry(1, QStringLiteral("null"), 10, 2, 3) << entry(2, QStringLiteral("null"), 11, 5, 2);
        // A kind no sheet knows.
        rows << entry(3, QStringLiteral("1000"), 10, 1, 3);
        if (!GetParam().foreignKeys)
            // A project, a month and a year no row names.
            rows << entry(1, QStringLiteral("7.7"), 99, 1, 3) << entry(1, QStringLiteral("8.8"), 10, 13, 3)
                 << entry(2, QStringLiteral("9.9"), 10, 1, 77);
        // Two entries of a sheet with the same ID: the database orders
        // them by where the rows lie.
        rows << QStringLiteral("insert into OPERATION (ID, KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                               "select min(ID), 2, 'Тот же номер', 1.5, 12, 3, 2 from OPERATION "
                               "where ID_PRO=12 and ID_MON=3 and ID_Y=2")
             // Written last with the lowest ID: a sheet lists it first.
             << QStringLiteral("insert into OPERATION (ID, KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                               "values (-7, 1, 'Первая по номеру', 0.25, 10, 1, 3)");
        execute(rows);
        // Entries without an ID, written past the trigger that gives one.
        execute({QStringLiteral("alter trigger OPERATION_BI inactive")});
        execute({entry(1, QStringLiteral("2.25"), 11, 12, 1), entry(2, QStringLiteral("3.5"), 11, 12, 1)});
        execute({QStringLiteral("alter trigger OPERATION_BI active")});
        // A plan that carries over, and one that does not.
        if (GetParam().foreign)
            execute(ledger::planTableStatements());
        QStringList plans;
        for (int month : {12, 1, 2, 3})
            for (const auto& [project, year] : {std::pair{10, month == 12 ? 2 : 3}, std::pair{11, 3}})
                plans << QStringLiteral("insert into PLAN_AMOUNT (ID_Y, ID_MON, ID_PRO, KIND, SUMMA) "
                                        "values (%1, %2, %3, 1, %4.3)")
                             .arg(year)
                             .arg(month)
                             .arg(project)
                             .arg(month * 40);
        plans << QStringLiteral("insert into PLAN_AMOUNT (ID_Y, ID_MON, ID_PRO, KIND, SUMMA) values (3, 3, 10, 2, 77)")
              << QStringLiteral("insert into PLAN_CARRY (ID_PRO) values (10)");
        execute(plans);
        connection.database().setName(path);
        ledger.setShownMonths(ShownMonths::asOfToday(false));
        // The fixture is far below the copy's floor.
        ledger.setViewsFromCopyFrom(1);
    }

    void execute(const QStringList& statements) const
    {
        db::Database database;
        database.setName(path);
        db::Transaction tr(database);
        for (const QString& sql : statements)
            database.executeImmediate(tr, sql);
        tr.commit();
    }

    // The summaries from the statements: a ledger of its own whose copy is
    // not read, gone again (with its attachment) before the next check.
    QStringList fromTheStatements() const
    {
        tally::data::Connection own;
        own.database().setName(path);
        ledger::Ledger reading{own};
        EXPECT_FALSE(reading.viewsFromCopy());
        return everyView(reading);
    }

    // The ledger's summaries equal the statements'; from the copy when
    // `fromCopy`.
    void expectTheStatementsResults(bool fromCopy)
    {
        EXPECT_EQ(ledger.viewsFromCopy(), fromCopy);
        const QStringList fromLedger = everyView(ledger);
        const QStringList expected = fromTheStatements();
        ASSERT_EQ(fromLedger.size(), expected.size());
        // The first lines that differ, each under its summary's title.
        QString title;
        int differing = 0;
        for (qsizetype i = 0; i < expected.size() && differing < 5; ++i) {
            if (!expected[i].startsWith(QLatin1Char(' ')))
                title = expected[i];
            if (fromLedger[i] != expected[i]) {
                ++differing;
                ADD_FAILURE() << title.toStdString() << ": " << fromLedger[i].toStdString() << " instead of "
                              << expected[i].toStdString();
            }
        }
        EXPECT_EQ(ledger.viewsFromCopy(), fromCopy);
    }

    QTemporaryDir dir;
    QString path;
    tally::test::MessageRecorder messages;
    tally::data::Connection connection;
    ledger::Ledger ledger{connection};
};

struct Write {
    const char* title;
    std::function<void(ledger::Ledger&)> write;
};

const QList<Write> kWrites{
    {"a sheet saved",
     [](ledger::Ledger& l) {
         l.saveSheet({3, 2, 11},
                     QList<Entry>{{std::nullopt, QStringLiteral("Дрова"), 0.1},
                                  {std::nullopt, QStringLiteral("Без суммы"), std::nullopt},
                                  {std::nullopt, QStringLiteral("Уголь"), 1234.57}},
                     QList<Entry>{{std::nullopt, QStringLiteral("Урожай"), 0.7}});
     }},
    {"an import",
     [](ledger::Ledger& l) {
         QList<ledger::NewEntry> entries;
         for (int i = 0; i < 30; ++i)
             entries.append({2025 + i % 2, 1 + i % 3, i % 2 ? QStringLiteral("Семья") : QStringLiteral("Отпуск"),
                             i % 3 ? Kind::Expense : Kind::Income,
                             Entry{std::nullopt, QStringLiteral("Из файла"), 0.3 + i}});
         ASSERT_TRUE(l.addEntries(entries));
     }},
    {"the import taken back", [](ledger::Ledger& l) { EXPECT_EQ(l.undoLastImport(), 30); }},
    {"a project deleted", [](ledger::Ledger& l) { l.deleteProject(12); }},
    {"a sheet saved with tenths of a kopeck",
     [](ledger::Ledger& l) {
         l.saveSheet({2, 12, 10}, QList<Entry>{{std::nullopt, QStringLiteral("Бензин"), 0.125}},
                     QList<Entry>{{std::nullopt, QStringLiteral("Проценты"), 3.3333}});
     }},
    {"a project made with the standing operations",
     [](ledger::Ledger& l) {
         l.setStanding({Kind::Expense, QStringLiteral("Связь"), 350.15}, true);
         l.setStanding({Kind::Income, QStringLiteral("Пенсия"), 0.1}, true);
         l.createProject(QStringLiteral("Новый"), 2, 3);
     }},
};

TEST_P(ViewsFromTheCopy, EqualTheStatementsAfterEveryWrite)
{
    const bool fromCopy = true;
    ledger.prepareFind();
    {
        SCOPED_TRACE("as read");
        expectTheStatementsResults(fromCopy);
    }
    for (const Write& w : kWrites) {
        SCOPED_TRACE(w.title);
        w.write(ledger);
        expectTheStatementsResults(fromCopy);
    }
}

// The copy serves the views whose entries no index finds quickly and
// whose sums it knows as the engine adds them.
TEST_P(ViewsFromTheCopy, ServeTheViewsNoIndexFindsQuickly)
{
    ledger.prepareFind();
    const bool indexed = GetParam().sheetIndex;
    const bool sheets = !indexed;
    const bool kopecks = !GetParam().foreign;
    // Without the index every sum; with it where the engine walks the
    // whole index, and across the years with the months limited, where it
    // sorts instead: only in kopecks does the order not matter.
    const bool sums = !indexed;
    const bool limited = sums || kopecks;
    struct Case {
        const char* title;
        std::function<void(ledger::Ledger&)> view;
        bool fromCopy;
    };
    QList<Case> cases{
        {"a year by month", [](ledger::Ledger& l) { l.yearByMonth(3); }, true},
        {"every year by project", [](ledger::Ledger& l) { l.yearByProject(std::nullopt); }, true},
        {"a month of every year", [](ledger::Ledger& l) { l.monthByProject(2, std::nullopt); }, true},
        {"a month of every year, months limited",
         [](ledger::Ledger& l) {
             l.monthByProject(2, std::nullopt, ShownMonths{2, 2026});
         },
         limited},
        {"a month of one year", [](ledger::Ledger& l) { l.monthByProject(2, 3); }, sums},
        {"a project", [](ledger::Ledger& l) { l.projectByMonth(10, 3); }, sums},
        {"a sheet by year", [](ledger::Ledger& l) { l.sheetByYear(2, 10); }, sums},
        {"a sheet's plan carried over",
         [](ledger::Ledger& l) {
             l.sheetPlan({3, 3, 10});
         },
         sums},
    };
    // Sheets, each with whether the copy knows its order.
    const QList<std::tuple<const char*, ledger::SheetKey, bool>> sheetCases{
        {"a sheet", {3, 1, 10}, sheets},
        {"an empty sheet", {3, 5, 12}, sheets},
        {"a sheet with two entries of one ID", {2, 3, 12}, false},
        {"a sheet with entries without an ID", {1, 12, 11}, false},
    };
    for (const auto& [title, key, fromCopy] : sheetCases)
        cases.append({title, [key](ledger::Ledger& l) { l.sheet(key); }, fromCopy});
    // An amount beyond whole kopecks: in kopecks the copy no longer knows
    // how the engine adds up the scopes that hold it, and reads those.
    cases.append(
        {"a tenth of a kopeck saved",
         [](ledger::Ledger& l) {
             l.saveSheet({1, 5, 11}, QList<Entry>{{std::nullopt, QStringLiteral("Бензин"), 10.125}}, std::nullopt);
         },
         false});
    cases.append({"a year by month beside it", [](ledger::Ledger& l) { l.yearByMonth(3); }, true});
    cases.append({"its year by month", [](ledger::Ledger& l) { l.yearByMonth(1); }, !kopecks});
    cases.append({"every year by project with it", [](ledger::Ledger& l) { l.yearByProject(std::nullopt); }, !kopecks});
    cases.append({"its month of every year", [](ledger::Ledger& l) { l.monthByProject(5, std::nullopt); }, !kopecks});
    cases.append({"its project", [](ledger::Ledger& l) { l.projectByMonth(11, 1); }, sums && !kopecks});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const quint64 before = ledger.viewsReadFromCopy();
        c.view(ledger);
        EXPECT_EQ(ledger.viewsReadFromCopy() - before, c.fromCopy ? 1U : 0U);
    }
    expectTheStatementsResults(true);
}

// Below its floor the copy serves nothing: there the statements are
// quicker than asking whether another program wrote.
TEST_P(ViewsFromTheCopy, ServeNothingBelowTheirFloor)
{
    ledger.setViewsFromCopyFrom(ledger::ViewCopy::kServesFrom);
    ledger.prepareFind();
    EXPECT_FALSE(ledger.viewsFromCopy());
    ledger.yearByMonth(3);
    ledger.sheet({3, 1, 10});
    EXPECT_EQ(ledger.viewsReadFromCopy(), 0U);
    expectTheStatementsResults(false);
}

// Read in the background with an attachment of its own, gone when the
// copy is taken in: no other program has written, and the copy serves.
TEST_P(ViewsFromTheCopy, ServeOnceTheCopyIsReadInTheBackground)
{
    ledger.prepareFindInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ledger.findCopyState() == ledger::FindCopyState::Read; }, 20000));
    expectTheStatementsResults(true);
    kWrites[0].write(ledger);
    expectTheStatementsResults(true);
}

TEST_P(ViewsFromTheCopy, ReadTheDatabaseOnceAnotherProgramWroteUntilTheCopyIsReadAgain)
{
    ledger.prepareFind();
    ASSERT_TRUE(ledger.viewsFromCopy());
    tally::data::Connection otherConnection;
    otherConnection.database().setName(path);
    ledger::Ledger other{otherConnection};
    other.saveSheet({3, 1, 10}, QList<Entry>{{std::nullopt, QStringLiteral("Чужая строка"), 5000.5}}, std::nullopt);
    {
        SCOPED_TRACE("after the other program's save");
        expectTheStatementsResults(false);
    }
    // Read again while the other program stays open.
    ledger.prepareFind();
    {
        SCOPED_TRACE("the copy read again");
        expectTheStatementsResults(true);
    }
    other.deleteProject(11);
    {
        SCOPED_TRACE("after the other program deleted a project");
        expectTheStatementsResults(false);
    }
}

// Figures as a user reads them, against the exact sums of a few entries:
// amounts beyond whole kopecks that add up to one (0,004 three times;
// halves of a kopeck), cents, and a large sum of kopecks over two years.
// From the statements and from the copy alike, on each schema.
class ExactFigures : public ::testing::TestWithParam<Schema> {
protected:
    ExactFigures()
    {
        ledger::NewDatabaseOptions options;
        options.today = QDate(2026, 3, 5);
        options.foreignSchema = GetParam().foreign;
        path = dir.filePath(QStringLiteral("exact.fdb"));
        ledger::createNewDatabase(path, db::Credentials{}, options);
        QStringList statements{QStringLiteral("insert into PROJECTS (ID, NAME) values (10, 'Семья')"),
                               QStringLiteral("insert into PROJECTS (ID, NAME) values (11, 'Дача')")};
        if (!GetParam().sheetIndex && !GetParam().foreign)
            statements << QStringLiteral("drop index OPERATION_SHEET");
        if (GetParam().sheetIndex && GetParam().foreign)
            statements << QStringLiteral("create index OPERATION_SHEET on OPERATION (ID_PRO, KIND, ID_MON, ID_Y)");
        // kind, amount, project, month, year (3: 2026, 2: 2025)
        const char* entries[] = {"1, 0.004, 10, 1, 3", "1, 0.004, 10, 1, 3",      "1, 0.004, 10, 1, 3",
                                 "2, 0.005, 10, 1, 3", "2, 0.005, 10, 1, 3",      "1, 0.1, 11, 2, 3",
                                 "1, 0.2, 11, 2, 3",   "2, 1234567.89, 11, 2, 2", "2, 0.11, 11, 2, 2"};
        for (const char* e : entries)
            statements << QStringLiteral("insert into OPERATION (KIND, SUMMA, ID_PRO, ID_MON, ID_Y, CAPTION) "
                                         "values (%1, 'Строка')")
                              .arg(QString::fromLatin1(e));
        db::Database database;
        database.setName(path);
        db::Transaction tr(database);
        for (const QString& sql : statements)
            database.executeImmediate(tr, sql);
        tr.commit();
    }

    QTemporaryDir dir;
    QString path;
    tally::test::MessageRecorder messages;
};

// The lines of a summary that show anything, "name expenses income".
QStringList figures(const QList<ledger::SummaryLine>& lines)
{
    QStringList out;
    for (const ledger::SummaryLine& l : lines) {
        const QString e = text::moneyToText(l.expenses);
        const QString i = text::moneyToText(l.income);
        if (e != QStringLiteral("0,00") || i != QStringLiteral("0,00"))
            out << l.name + QLatin1Char(' ') + e + QLatin1Char(' ') + i;
    }
    return out;
}

TEST_P(ExactFigures, ShowTheExactSumsFromTheStatementsAndFromTheCopy)
{
    const struct {
        const char* title;
        std::function<QList<ledger::SummaryLine>(ledger::Ledger&)> view;
        QStringList shown;
    } cases[] = {
        {"2026 by month",
         [](ledger::Ledger& l) { return l.yearByMonth(3); },
         {QStringLiteral("Январь 0,01 0,01"), QStringLiteral("Февраль 0,30 0,00")}},
        {"2026 by project",
         [](ledger::Ledger& l) { return l.yearByProject(3); },
         {QStringLiteral("Семья 0,01 0,01"), QStringLiteral("Дача 0,30 0,00")}},
        {"every year by project",
         [](ledger::Ledger& l) { return l.yearByProject(std::nullopt); },
         {QStringLiteral("Семья 0,01 0,01"), QStringLiteral("Дача 0,30 1234568,00")}},
        {"every year by month",
         [](ledger::Ledger& l) { return l.yearByMonth(std::nullopt); },
         {QStringLiteral("Январь 0,01 0,01"), QStringLiteral("Февраль 0,30 1234568,00")}},
        {"January 2026 by project",
         [](ledger::Ledger& l) { return l.monthByProject(1, 3); },
         {QStringLiteral("Семья 0,01 0,01")}},
        {"February of every year by project",
         [](ledger::Ledger& l) { return l.monthByProject(2, std::nullopt); },
         {QStringLiteral("Дача 0,30 1234568,00")}},
        {"Семья in 2026",
         [](ledger::Ledger& l) { return l.projectByMonth(10, 3); },
         {QStringLiteral("Январь 0,01 0,01")}},
        {"Дача in every year",
         [](ledger::Ledger& l) { return l.projectByMonth(11, std::nullopt); },
         {QStringLiteral("Февраль 0,30 1234568,00")}},
        {"Семья's January by year",
         [](ledger::Ledger& l) { return l.sheetByYear(1, 10); },
         {QStringLiteral("2026 0,01 0,01")}},
        {"Дача's February by year",
         [](ledger::Ledger& l) { return l.sheetByYear(2, 11); },
         {QStringLiteral("2025 0,00 1234568,00"), QStringLiteral("2026 0,30 0,00")}},
    };
    // The copy first: another connection's transaction, even one that
    // only reads, sends the copy's views to the database.
    {
        tally::data::Connection connection;
        connection.database().setName(path);
        ledger::Ledger withTheCopy{connection};
        withTheCopy.setShownMonths(ShownMonths::asOfToday(false));
        withTheCopy.setViewsFromCopyFrom(1);
        withTheCopy.prepareFind();
        ASSERT_TRUE(withTheCopy.viewsFromCopy());
        for (const auto& c : cases)
            EXPECT_EQ(figures(c.view(withTheCopy)), c.shown) << c.title << ", with the copy";
        EXPECT_GT(withTheCopy.viewsReadFromCopy(), 0U);
    }
    tally::data::Connection connection;
    connection.database().setName(path);
    ledger::Ledger fromTheStatements{connection};
    fromTheStatements.setShownMonths(ShownMonths::asOfToday(false));
    for (const auto& c : cases)
        EXPECT_EQ(figures(c.view(fromTheStatements)), c.shown) << c.title << ", from the statements";
    EXPECT_EQ(fromTheStatements.viewsReadFromCopy(), 0U);
}

std::string schemaName(size_t index)
{
    static const char* const names[] = {"AsMade", "WithoutTheSheetIndex", "MadeByOtherMeans",
                                        "MadeByOtherMeansWithTheSheetIndex"};
    return names[index];
}

// Amounts of whole kopecks added up in kopecks give the exact sum rounded
// once, in any order, where doubles added one after another do not.
TEST(KopeckSumTest, GivesTheExactSumInEveryOrder)
{
    std::mt19937 random(7);
    std::vector<double> amounts;
    qint64 exactKopecks = 0;
    for (int i = 0; i < 20000; ++i) {
        const qint64 kopecks = qint64(random() % 20000000) - 5000000;
        exactKopecks += kopecks;
        amounts.push_back(double(kopecks) / 100);
    }
    const auto sums = [&] {
        double plain = 0;
        ledger::KopeckSum inKopecks;
        for (double a : amounts) {
            plain += a;
            inKopecks.add(a);
        }
        EXPECT_TRUE(inKopecks.known());
        return std::pair{plain, inKopecks.value()};
    };
    const auto [plainAsGiven, kopecksAsGiven] = sums();
    std::reverse(amounts.begin(), amounts.end());
    std::shuffle(amounts.begin() + 1, amounts.end(), random);
    const auto [plainShuffled, kopecksShuffled] = sums();
    ASSERT_NE(plainAsGiven, plainShuffled); // the order shows in a plain sum
    EXPECT_EQ(kopecksAsGiven, kopecksShuffled);
    EXPECT_EQ(kopecksAsGiven, double(exactKopecks) / 100);
}

TEST(KopeckSumTest, KnowsItsSumOnlyForWholeKopecksWithinExactIntegers)
{
    const struct {
        const char* title;
        std::vector<double> amounts;
        bool known;
        std::optional<double> value;
    } cases[] = {
        {"nothing", {}, true, std::nullopt},
        {"cents", {0.1, 0.2, -0.3}, true, 0.0},
        {"whole roubles", {1500, 250}, true, 1750},
        {"a tenth of a kopeck", {0.1, 0.125}, false, {}},
        {"a third", {1.0 / 3}, false, {}},
        {"beyond exact kopecks", {5e13, 5e13}, false, {}},
        {"large but exact", {4e13, -3e13}, true, 1e13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ledger::KopeckSum sum;
        for (double a : c.amounts)
            sum.add(a);
        EXPECT_EQ(sum.known(), c.known);
        if (c.known)
            EXPECT_EQ(sum.value(), c.value);
    }
}

const auto kSchemas =
    ::testing::Values(Schema{"as made", false, true, true}, Schema{"without the sheet index", false, false, true},
                      Schema{"made by other means", true, false, false},
                      Schema{"made by other means, with the sheet index", true, true, false});

INSTANTIATE_TEST_SUITE_P(Schemas, ViewsFromTheCopy, kSchemas, [](const auto& info) { return schemaName(info.index); });
INSTANTIATE_TEST_SUITE_P(Schemas, ExactFigures, kSchemas, [](const auto& info) { return schemaName(info.index); });

} // namespace
