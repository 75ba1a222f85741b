// The summaries where no index finds a sheet's entries are added up from
// the find's copy of every entry. Every summary the ledger gives then must
// equal what the aggregate statements give (a ledger on a connection of its
// own, whose copy is not read), on each schema, after each kind of write the
// ledger does and after another program wrote.

#include "data/connection.h"
#include "ledger/ledger.h"
#include "ledger/new_database.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/text/error.h"
#include "support/message_recorder.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>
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

// Every summary of every scope, as text: a line's name and both sums to the
// last bit, or the message of the error it gave.
QStringList everySummary(ledger::Ledger& l)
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
    return out;
}

class SummariesFromTheCopy : public ::testing::TestWithParam<Schema> {
protected:
    SummariesFromTheCopy()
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
        QStringList rows;
        // Cents that add up differently in another order, spread over
        // sheets written in turns, as a ledger grows.
        const auto entry = [](int kind, const QString& amount, int project, int month, int year) {
            return QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                  "values (%1, 'Строка', %2, %3, %4, %5)")
                .arg(kind)
                .arg(amount)
                .arg(project)
                .arg(month)
                .arg(year);
        };
        int n = 0;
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
        execute(rows);
        connection.database().setName(path);
        ledger.setShownMonths(ShownMonths::asOfToday(false));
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
        EXPECT_FALSE(reading.summariesFromCopy());
        return everySummary(reading);
    }

    // The ledger's summaries equal the statements'; from the copy when
    // `fromCopy`.
    void expectTheStatementsResults(bool fromCopy)
    {
        EXPECT_EQ(ledger.summariesFromCopy(), fromCopy);
        const QStringList fromLedger = everySummary(ledger);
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
        EXPECT_EQ(ledger.summariesFromCopy(), fromCopy);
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
    {"a project made with the standing operations",
     [](ledger::Ledger& l) {
         l.setStanding({Kind::Expense, QStringLiteral("Связь"), 350.15}, true);
         l.setStanding({Kind::Income, QStringLiteral("Пенсия"), 0.1}, true);
         l.createProject(QStringLiteral("Новый"), 2, 3);
     }},
};

TEST_P(SummariesFromTheCopy, EqualTheStatementsAfterEveryWrite)
{
    const bool fromCopy = !GetParam().sheetIndex;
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

// Read in the background with an attachment of its own, gone when the
// copy is taken in: no other program has written, and the copy serves.
TEST_P(SummariesFromTheCopy, ServeOnceTheCopyIsReadInTheBackground)
{
    ledger.prepareFindInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ledger.findCopyState() == ledger::FindCopyState::Read; }, 20000));
    expectTheStatementsResults(!GetParam().sheetIndex);
    kWrites[0].write(ledger);
    expectTheStatementsResults(!GetParam().sheetIndex);
}

TEST_P(SummariesFromTheCopy, ReadTheDatabaseOnceAnotherProgramWroteUntilTheCopyIsReadAgain)
{
    ledger.prepareFind();
    ASSERT_EQ(ledger.summariesFromCopy(), !GetParam().sheetIndex);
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
        expectTheStatementsResults(!GetParam().sheetIndex);
    }
    other.deleteProject(11);
    {
        SCOPED_TRACE("after the other program deleted a project");
        expectTheStatementsResults(false);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemas, SummariesFromTheCopy,
    ::testing::Values(Schema{"as made", false, true, true}, Schema{"without the sheet index", false, false, true},
                      Schema{"made by other means", true, false, false}),
    [](const auto& info) {
        return std::string(info.index == 0 ? "AsMade" : info.index == 1 ? "WithoutTheSheetIndex" : "MadeByOtherMeans");
    });

} // namespace
