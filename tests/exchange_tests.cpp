// Every entry out to a CSV file, read back by a reader of our own that
// shares nothing with the writer, as a spreadsheet would read it.

#include "app/main_window.h"
#include "data/connection.h"
#include "exchange/entry_export.h"
#include "ledger/ledger.h"
#include "platform/text/clock.h"
#include "platform/text/error.h"
#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"
#include "platform/widgets/file_dialogs.h"
#include "support/csv_reader.h"
#include "support/full_disk.h"
#include "support/ledger_fixture.h"
#include "support/message_recorder.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "support/window_parts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::exchange::EntryExport;
using tally::ledger::Entry;
using tally::test::CsvReader;
using tally::test::MessageRecorder;
using tally::test::readFileBytes;
using tally::test::TempDatabase;

namespace {

// The column order is fixed here and relied on by position below: row[5] is the name and row[6]
// the amount. A column moved in the writer fails the comparison in exported() first.
const QStringList kHeader = {"Год", "Месяц", "Проект", "Вид", "День", "Название операции", "Сумма"};

// Starts from the Russian settings and replaces just the two separators. The date format stays as
// it was, which is why one dayCell serves both settings in the table of tricky entries.
text::FormatSettings withPoint()
{
    text::FormatSettings fs = text::FormatSettings::russian();
    fs.decimalSeparator = QLatin1Char('.');
    fs.groupSeparator = QLatin1Char(',');
    return fs;
}

// Years 1..5 are 2024..2028; projects 1 "Семья" and 2 "Дача".
class ExportTest : public test::LedgerTest {
protected:
    // Lies in the directory of the test database, so filesBeside() sees the export next to
    // test.fdb and would also show a leftover of a broken-off write.
    QString out = file.filePath(QStringLiteral("out.csv"));

    // The projects get fixed IDs so that sheet keys and expected rows can be written as constants.
    // Fixtures derived from this one call it first, since their entries refer to projects 1 and 2.
    void SetUp() override
    {
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
        file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (2, 'Дача')"));
    }

    // Runs the whole export into out and returns the records after the header. The checks are
    // EXPECT, because an ASSERT cannot stand in a function that returns a value. value(0) and
    // mid(1) accept an empty list, so a failed export ends as failed checks and an empty result;
    // callers test the size before they index.
    QList<QStringList> exported(const text::FormatSettings& fs = text::FormatSettings::russian())
    {
        EXPECT_EQ(EntryExport::writeFile(ledger, out, fs, {}), EntryExport::Result::Written);
        const CsvReader csv(readFileBytes(out));
        EXPECT_TRUE(csv.hadByteOrderMark());
        EXPECT_FALSE(csv.records().isEmpty());
        EXPECT_EQ(csv.records().value(0), kHeader);
        return csv.records().mid(1);
    }
    // QDir sorts by name unless told otherwise, so the result can be compared with a literal list.
    QStringList filesBeside() const { return QDir(file.dir()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
};

// ---- one tricky entry at a time --------------------------------------------------

struct Tricky {
    // Also becomes the test's name, with characters other than letters and digits turned into '_'.
    // Two titles must therefore differ in more than punctuation.
    const char* title;
    QString name;
    std::optional<double> amount;
    // No value is stored as NULL and expected back as an empty cell, as with the amount.
    std::optional<QDate> day;
    QString nameCell;   // as a spreadsheet gets it
    QString amountCell; // with "," standing for the settings' separator
    // Expected unchanged under both settings, unlike amountCell.
    QString dayCell;
};

// GoogleTest finds this overload through the type's namespace and prints the title in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Tricky& t, std::ostream* os)
{
    *os << t.title;
}

// Names starting with =, +, -, @, a tab or a carriage return are expected with an apostrophe in
// front, so that a spreadsheet takes them as text. The same minus inside a name, or in front of an
// amount, gets none: -250.75 must stay the number "-250,75". Amounts come without exponent or
// grouping: 1e10 is "10000000000" and 1234567.89 is "1234567,89".
const Tricky kTricky[] = {
    {"Cyrillic", "Хлеб ржаной", 12.5, QDate(2026, 3, 5), "Хлеб ржаной", "12,5", "05.03.2026"},
    {"quotes", "Кафе \"Ромашка\"", 1500, QDate(2026, 3, 1), "Кафе \"Ромашка\"", "1500", "01.03.2026"},
    {"separator", "Молоко; хлеб", 3, QDate(2026, 3, 2), "Молоко; хлеб", "3", "02.03.2026"},
    {"line breaks", "Молоко\nХлеб\r\nСыр", 4, QDate(2026, 3, 3), "Молоко\nХлеб\r\nСыр", "4", "03.03.2026"},
    {"formula", "=СУММ(A1:A9)", 5, QDate(2026, 3, 4), "'=СУММ(A1:A9)", "5", "04.03.2026"},
    {"formula with quotes and separator", "=HYPERLINK(\"http://x\";\"y\")", 6, std::nullopt,
     "'=HYPERLINK(\"http://x\";\"y\")", "6", ""},
    {"leading minus", "-10 долг соседу", 7, std::nullopt, "'-10 долг соседу", "7", ""},
    {"leading plus", "+7 999 связь", 8, std::nullopt, "'+7 999 связь", "8", ""},
    {"leading at", "@дом", 9, std::nullopt, "'@дом", "9", ""},
    {"leading tab", "\tотступ", 10, std::nullopt, "'\tотступ", "10", ""},
    {"leading carriage return", "\rвозврат", 11, std::nullopt, "'\rвозврат", "11", ""},
    {"minus inside is text as it is", "Расход -5%", 12, std::nullopt, "Расход -5%", "12", ""},
    {"negative amount stays a number", "Возврат", -250.75, QDate(2026, 3, 9), "Возврат", "-250,75", "09.03.2026"},
    {"a tenth", "Сдача", 0.1, std::nullopt, "Сдача", "0,1", ""},
    {"ten billion", "Квартира", 1e10, std::nullopt, "Квартира", "10000000000", ""},
    {"no group separators", "Машина", 1234567.89, std::nullopt, "Машина", "1234567,89", ""},
    {"NULL day", "Без даты", 13, std::nullopt, "Без даты", "13", ""},
    {"NULL amount", "Без суммы", std::nullopt, QDate(2026, 3, 10), "Без суммы", "", "10.03.2026"},
    {"empty name", "", 14, std::nullopt, "", "14", ""},
};

// GoogleTest builds the fixture anew for each row of the table, so a test finds just the entry it
// saved itself.
class TrickyEntryTest : public ExportTest, public ::testing::WithParamInterface<Tricky> {};

// Saves one entry, exports it twice and compares the whole row, so a separator or line break that
// escaped its cell would show as a wrong number of rows or shifted cells.
TEST_P(TrickyEntryTest, ReadsBackAsStoredUnderEitherDecimalSeparator)
{
    const Tricky& t = GetParam();
    // The day is stored as midnight. The conditional names its optional type because a QDateTime
    // and std::nullopt have no common type by themselves.
    const Entry entry{t.day ? std::optional<QDateTime>(QDateTime(*t.day, QTime(0, 0))) : std::nullopt, t.name,
                      t.amount};
    // The key is year 3, month 3, project 1, which the row must show as 2026, "Март", "Семья". The
    // entry goes in as an expense, hence "Расход"; no income list is given.
    ledger.saveSheet({3, 3, 1}, QList<Entry>{entry}, std::nullopt);

    // The second pass writes over the file of the first, so an export onto an existing file is
    // covered too.
    for (const text::FormatSettings& fs : {text::FormatSettings::russian(), withPoint()}) {
        // Both passes run through the same lines; the trace tells in a failure which separator was
        // in use.
        SCOPED_TRACE(QString(fs.decimalSeparator).toStdString());
        const QList<QStringList> rows = exported(fs);
        ASSERT_EQ(rows.size(), 1);
        QString amountCell = t.amountCell;
        // The table is written with a comma. Under withPoint() "12,5" becomes "12.5", while the
        // name cell is left as it is.
        amountCell.replace(QLatin1Char(','), fs.decimalSeparator);
        EXPECT_EQ(rows[0], (QStringList{"2026", "Март", "Семья", "Расход", t.dayCell, t.nameCell, amountCell}));
        // The amount reads back as the same number under those settings.
        if (t.amount) {
            // An exact comparison without tolerance: the digits written must be enough to give
            // back the very same double, so 0.1 written as "0,1" has to parse to 0.1 again.
            EXPECT_EQ(text::parseFloat(rows[0][6], fs), t.amount);
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and refuses duplicates.
// "NULL day" becomes "NULL_day".
INSTANTIATE_TEST_SUITE_P(Names, TrickyEntryTest, ::testing::ValuesIn(kTricky),
                         [](const ::testing::TestParamInfo<Tricky>& info) {
                             std::string name;
                             // The cast matters for bytes above 127: where char is signed they
                             // would reach isalnum as negative numbers, which is undefined.
                             for (const char* c = info.param.title; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// ---- the file as a whole -----------------------------------------------------------

TEST_F(ExportTest, FileBytesAreUtf8WithBomSemicolonsCrlfAndDoubledQuotes)
{
    // Inserted by SQL, past the ledger's own saving. The name holds both a quote and the
    // separator, the two reasons for quoting that the expected bytes show.
    file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (2, '2026-01-15', 'Кафе \"Ромашка\"; ужин', 1500.25, 2, 1, 3)"));
    ASSERT_EQ(EntryExport::writeFile(ledger, out, text::FormatSettings::russian(), {}), EntryExport::Result::Written);
    // Compared as raw bytes, without CsvReader. The mark is added as three bytes ahead of the
    // text. The name cell alone is quoted, with its inner quotes doubled, and the last record ends
    // in CR LF like the others.
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF")
        + QStringLiteral("Год;Месяц;Проект;Вид;День;Название операции;Сумма\r\n"
                         "2026;Январь;Дача;Приход;15.01.2026;\"Кафе \"\"Ромашка\"\"; ужин\";1500,25\r\n")
              .toUtf8();
    EXPECT_EQ(readFileBytes(out), expected);
}

TEST_F(ExportTest, OrderedByYearMonthProjectKindThenAsTheSheetShowsThem)
{
    // Takes project, month, year, the reverse of the sheet key {year, month, project} it builds.
    // Both lists are handed over, so an empty one clears that kind of the sheet rather than
    // leaving it.
    auto save = [&](int project, int month, int year, const QStringList& expenses, const QStringList& income) {
        QList<Entry> e, i;
        for (const QString& n : expenses)
            e.append({std::nullopt, n, 1.0});
        for (const QString& n : income)
            i.append({std::nullopt, n, 1.0});
        ledger.saveSheet({year, month, project}, e, i);
    };
    // Saved out of order on purpose: February before January and 2026 before 2024, so the order of
    // insertion cannot pass for the order expected.
    save(1, 2, 3, {"в", "а", "б"}, {"доход"});
    save(2, 1, 3, {"дача январь 2026"}, {});
    save(1, 1, 3, {"семья январь 2026"}, {"зарплата"});
    save(2, 12, 1, {"дача декабрь 2024"}, {});
    // Rewriting a sheet after another shrank frees and reuses storage:
    // the order within a sheet is still the one the sheet shows.
    save(2, 1, 3, {}, {});
    // The names are not in alphabetical order and are expected back as г, в, а, б; an export that
    // sorted by name would fail here.
    save(1, 2, 3, {"г", "в", "а", "б"}, {"доход"});

    QStringList order;
    // Leaves out row[4] and row[6]: the entries have no day and the same amount, so these cells
    // would tell nothing about order.
    for (const QStringList& row : exported())
        order << row[0] + QLatin1Char(' ') + row[1] + QLatin1Char(' ') + row[2] + QLatin1Char(' ') + row[3]
                     + QLatin1Char(' ') + row[5];
    // The sheet of "Дача" for January 2026 was emptied by the rewrite and has no line here. Within
    // a sheet expenses come before income, as January of "Семья" shows.
    EXPECT_EQ(order, (QStringList{
                         "2024 Декабрь Дача Расход дача декабрь 2024",
                         "2026 Январь Семья Расход семья январь 2026",
                         "2026 Январь Семья Приход зарплата",
                         "2026 Февраль Семья Расход г",
                         "2026 Февраль Семья Расход в",
                         "2026 Февраль Семья Расход а",
                         "2026 Февраль Семья Расход б",
                         "2026 Февраль Семья Приход доход",
                     }));
    // Reads the same sheet through the ledger, key {year 3, month 2, project 1}, so that the file
    // and the sheet are held to one order and cannot drift apart.
    QStringList sheetOrder;
    for (const Entry& e : ledger.sheet({3, 2, 1}).expenses)
        sheetOrder << e.name;
    EXPECT_EQ(sheetOrder, (QStringList{"г", "в", "а", "б"}));
}

// Kinds 1 and 2 are expense and income. A row of kind 3 may lie in the table, and the count and
// the export must agree on leaving it out.
TEST_F(ExportTest, EntriesOfAnotherKindAreNeitherWrittenNorCounted)
{
    file.execute(QStringLiteral(
        "insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values (1, 'a', 1, 1, 1, 1)"));
    file.execute(QStringLiteral(
        "insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values (3, 'b', 1, 1, 1, 1)"));
    EXPECT_EQ(ledger.entryCount(), 1);
    const QList<QStringList> rows = exported();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][5], QStringLiteral("a"));
}

// ---- progress, stop and failure ------------------------------------------------------

class StoppedExportTest : public ExportTest {
protected:
    // Leaves two things for the tests: five entries e1 to e5, and an earlier file with the content
    // "old" at the path the export will write to.
    void SetUp() override
    {
        ExportTest::SetUp();
        QList<Entry> five;
        for (int i = 1; i <= 5; ++i)
            five.append({std::nullopt, QStringLiteral("e%1").arg(i), double(i)});
        ledger.saveSheet({1, 1, 1}, five, std::nullopt);
        // Closed by its destructor at the end of SetUp, so "old" is on disk before a test starts
        // the export.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
};

// The last argument, 2, is the number of entries between two calls of the callback. Returning true
// lets the export go on.
TEST_F(StoppedExportTest, ProgressCountsTheEntriesWritten)
{
    QList<qint64> told;
    const auto result = EntryExport::writeFile(
        ledger, out, text::FormatSettings::russian(),
        [&](qint64 n) {
            told << n;
            return true;
        },
        2);
    EXPECT_EQ(result, EntryExport::Result::Written);
    // Five entries in steps of two: calls at 2 and 4, then a last one at 5 for the remainder, so
    // the final number told is the total.
    EXPECT_EQ(told, (QList<qint64>{2, 4, 5}));
    EXPECT_EQ(ledger.entryCount(), 5);
    // Five entries and the header.
    EXPECT_EQ(CsvReader(readFileBytes(out)).records().size(), 6);
}

TEST_F(StoppedExportTest, AStopHalfWayLeavesTheOldFileAndNoOther)
{
    // With a step of 1 the callback agrees at 1 and refuses at 2, so the export ends with three
    // entries still unwritten.
    const auto result = EntryExport::writeFile(
        ledger, out, text::FormatSettings::russian(), [](qint64 n) { return n < 2; }, 1);
    EXPECT_EQ(result, EntryExport::Result::Stopped);
    EXPECT_EQ(readFileBytes(out), QByteArray("old"));
    EXPECT_EQ(filesBeside(), (QStringList{"out.csv", "test.fdb"}));
}

TEST_F(StoppedExportTest, AFailureHalfWayLeavesTheOldFileAndNoOther)
{
    // The callback needs its return type spelled out: a body that just throws would be deduced as
    // void. With a step of 3 the first call throws, and the same kind of error must reach the
    // caller through the export.
    EXPECT_THROW(EntryExport::writeFile(
                     ledger, out, text::FormatSettings::russian(),
                     [](qint64 n) -> bool { throw Error(QStringLiteral("сбой на %1").arg(n)); }, 3),
                 Error);
    EXPECT_EQ(readFileBytes(out), QByteArray("old"));
    EXPECT_EQ(filesBeside(), (QStringList{"out.csv", "test.fdb"}));
}

TEST_F(ExportTest, AFileThatCannotBeMadeSaysWhichAndWhy)
{
    // The directory in the path does not exist, so no file can be created there.
    const QString missing = file.filePath(QStringLiteral("нет такой папки/out.csv"));
    try {
        EntryExport::writeFile(ledger, missing, text::FormatSettings::russian(), {});
        FAIL() << "no error";
    } catch (const Error& e) {
        // The fixed start with the path is compared exactly; the reason after the colon is left
        // open.
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Не удалось записать файл «") + missing + QStringLiteral("»: ")))
            << e.message().toStdString();
        // Longer than the fixed text and the path together means that some reason does follow the
        // colon.
        EXPECT_GT(e.message().size(), QStringLiteral("Не удалось записать файл «»: ").size() + missing.size());
    }
    EXPECT_FALSE(QFile::exists(missing));
}

// ---- a ledger of several batches ---------------------------------------------------

// Thousands of entries, so the export hands several batches to its writing
// thread and writes several pieces: tricky names, days with and without a
// time of day, missing days and amounts, amounts that need 17 digits.
class LargeExportTest : public ExportTest {
protected:
    // Must stay large enough for the size check in the first test and for the stop at 3500
    // entries.
    static constexpr int kEntries = 6000;
    const QByteArray old = "old export";

    // One block run by the server fills the table, in place of 6000 single statements.
    void SetUp() override
    {
        ExportTest::SetUp();
        // The columns follow from i by remainders of different divisors, so tricky names, missing
        // days and missing amounts meet in many combinations. For i = 25 the kind is 2, the
        // project 2, the month mod(12, 12) + 1 = 1 and the year mod(1, 5) + 1 = 2: income of
        // "Дача" in January 2025, with the name of remainder 1. The day in NUM is independent of
        // the sheet's month and year.
        file.execute(
            QStringLiteral("execute block as declare i integer = 0; begin "
                           "while (:i < %1) do begin "
                           "insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values ("
                           "mod(:i, 2) + 1, "
                           "case when mod(:i, 11) = 0 then null "
                           "else cast('2025-01-01' as date) + mod(:i, 400) + mod(:i, 3) * 0.25 end, "
                           "decode(mod(:i, 8), 0, 'Хлеб ржаной', 1, 'Кафе \"Ромашка\"; ужин', 2, '=СУММ(A1:A9)', "
                           "3, '-10 долг', 4, 'Молоко' || ascii_char(13) || ascii_char(10) || 'хлеб', 5, '', "
                           "6, '@дом', 'Покупка ' || :i), "
                           "case when mod(:i, 17) = 0 then null when mod(:i, 7) = 0 then 1e20 / (:i + 3) "
                           "else mod(:i * 37, 100000) / 100.0 - 300 end, "
                           "mod(:i, 2) + 1, mod(:i / 2, 12) + 1, mod(:i / 24, 5) + 1); "
                           "i = :i + 1; end end")
                .arg(kEntries));
        putFile(out, old);
    }

    // The file the line-by-line form gives.
    QByteArray lineByLine(const text::FormatSettings& fs)
    {
        // The header is put together here from kHeader, apart from the code under test. None of
        // its cells needs quotes, so a plain join is enough.
        QByteArray bytes = QByteArray("\xEF\xBB\xBF") + kHeader.join(QLatin1Char(';')).toUtf8() + "\r\n";
        ledger.forEachEntry([&](const ledger::LedgerEntry& e) {
            // line() brings its own line end; nothing is added between entries.
            bytes += EntryExport::line(e, fs).toUtf8();
            return true;
        });
        return bytes;
    }
    // Returns void because ASSERT needs it. A failed ASSERT leaves this function, not the test
    // that called it.
    static void putFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
};

TEST_F(LargeExportTest, TheFileIsTheLinesOneByOneByteForByte)
{
    ASSERT_EQ(ledger.entryCount(), kEntries);
    for (const text::FormatSettings& fs : {text::FormatSettings::russian(), withPoint()}) {
        SCOPED_TRACE(QString(fs.decimalSeparator).toStdString());
        // Keeps the last number told: the final call has to report the full 6000, whatever the
        // step used when none is passed.
        qint64 last = 0;
        ASSERT_EQ(EntryExport::writeFile(ledger, out, fs,
                                         [&](qint64 n) {
                                             last = n;
                                             return true;
                                         }),
                  EntryExport::Result::Written);
        EXPECT_EQ(last, kEntries);
        const QByteArray written = readFileBytes(out);
        // Holds the file above 262,144 bytes, so that a smaller set of entries cannot quietly turn
        // this into a test of a short file.
        EXPECT_GT(written.size(), 4 * 65536);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files in full on a
        // difference.
        EXPECT_TRUE(written == lineByLine(fs));
        // Names holding CR LF are quoted and must not split a record, hence exactly 6001.
        EXPECT_EQ(CsvReader(written).records().size(), kEntries + 1);
    }
    EXPECT_EQ(filesBeside(), (QStringList{"out.csv", "test.fdb"}));
}

TEST_F(LargeExportTest, AStopAfterSeveralBatchesLeavesTheOldFile)
{
    QList<qint64> told;
    const auto result = EntryExport::writeFile(
        ledger, out, text::FormatSettings::russian(),
        [&](qint64 n) {
            told << n;
            // False for the first time at 3500, the seventh step of 500. The list told ends there,
            // so the callback is not asked again after it refused.
            return n < 3500;
        },
        500);
    EXPECT_EQ(result, EntryExport::Result::Stopped);
    EXPECT_EQ(told, (QList<qint64>{500, 1000, 1500, 2000, 2500, 3000, 3500}));
    EXPECT_EQ(readFileBytes(out), old);
    // QDir::Hidden is added so that a leftover file with a hidden name would show up as well.
    EXPECT_EQ(QDir(file.dir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.csv", "test.fdb"}));
}

// The disk fills while the database is still being read: the reading
// stops, the user learns why, and the old file stays.
TEST_F(LargeExportTest, ADiskThatFillsHalfWayLeavesTheOldFileAndSaysSo)
{
    const QString fullDisk = QStringLiteral("Не удалось записать файл «%1»: на диске нет свободного места.\n"
                                            "Прежний файл оставлен без изменений");
    {
        // Lives in a block of its own, so it is gone before the files are read back and before the
        // small disk is set up.
        const test::WriteFault fault(150'000);
        try {
            EntryExport::writeFile(ledger, out, text::FormatSettings::russian(), {});
            // ADD_FAILURE does not leave the test, so the checks on the old file still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), fullDisk.arg(out));
        }
    }
    EXPECT_EQ(readFileBytes(out), old);
    EXPECT_EQ(QDir(file.dir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.csv", "test.fdb"}));

    // The same again on a real small file system. Its 131,072 bytes are less than half of what
    // this export needs. Where it cannot be mounted the rest is skipped, after the first half has
    // run.
    test::SmallDisk disk(128 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString small = disk.filePath(QStringLiteral("out.csv"));
    // Written while there is room, so that there is an earlier file to keep.
    putFile(small, old);
    try {
        EntryExport::writeFile(ledger, small, text::FormatSettings::russian(), {});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), fullDisk.arg(small));
    }
    EXPECT_EQ(readFileBytes(small), old);
    // The database lies in another directory, so the earlier export is alone here.
    EXPECT_EQ(QDir(QFileInfo(small).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

// A column the program cannot read, met only after thousands of rows: the
// reading's error is what the caller gets, and the old file stays.
TEST_F(LargeExportTest, AReadingErrorHalfWayIsReportedAndLeavesTheOldFile)
{
    // The day column becomes text, is emptied, and gets an unreadable word in December of year 5.
    // These 100 of the 6000 entries come last in the order of the export, so the reading fails
    // after thousands of good rows.
    file.execute(QStringLiteral("alter table OPERATION alter column NUM type varchar(30)"));
    file.execute(QStringLiteral("update OPERATION set NUM = null"));
    file.execute(QStringLiteral("update OPERATION set NUM = 'вчера' where ID_Y = 5 and ID_MON = 12"));
    try {
        EntryExport::writeFile(ledger, out, text::FormatSettings::russian(), {});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NUM"))) << e.message().toStdString();
    }
    EXPECT_EQ(readFileBytes(out), old);
    EXPECT_EQ(QDir(file.dir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.csv", "test.fdb"}));
}

// ---- through the main window -----------------------------------------------------------

class ExportMenuTest : public ::testing::Test {
protected:
    // Opened with true, the database has entries from the start: a test below expects more than a
    // hundred.
    TempDatabase file{true};
    MessageRecorder messages;
    tally::data::Connection connection;
    // Declared after the connection it refers to, so it is destroyed before it.
    tally::app::MainWindow main{connection};
    // The answer of the replaced file dialog; no value stands for a dialog closed without a
    // choice.
    std::optional<QString> picked;
    // Collects the filter of each dialog asked for, so its size also tells how often the dialog
    // came up.
    QStringList filters;

    // Points the window at the test database and stops its start-up timer, so no start-up sequence
    // interferes. The picker answers at once in place of a dialog that would wait for a user.
    void SetUp() override
    {
        connection.database().setName(file.path());
        main.ledger().setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
        startUpTimer(main)->stop();
        widgets::FileDialogs::setPicker([this](const QString& filter) {
            filters << filter;
            return picked;
        });
    }
    // The picker holds a pointer to this fixture and must not outlive it.
    void TearDown() override { widgets::FileDialogs::setPicker({}); }

    // Checks that the command exists, is enabled and sits in the menu before triggering it. An
    // ASSERT that fails here leaves this helper alone; the test then goes on and fails for lack of
    // a message.
    void triggerExport()
    {
        QAction* action = main.findChild<QAction*>(QStringLiteral("ExportCsvBtn"));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        const QMenu* service = main.menuBar()->findChild<QMenu*>(QStringLiteral("N1"));
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(service->actions().contains(action));
        EXPECT_EQ(action->text(), QStringLiteral("Экспорт в CSV…"));
        action->trigger();
    }
};

TEST_F(ExportMenuTest, WritesTheDemoDatabaseAndSaysHowMany)
{
    picked = file.filePath(QStringLiteral("демо.csv"));
    triggerExport();
    EXPECT_EQ(filters, QStringList{QStringLiteral("Файлы CSV|*.csv")});

    const CsvReader csv(readFileBytes(*picked));
    // The row count is compared with the table's own count, as text, because scalar() returns
    // text.
    const QList<QStringList> rows = csv.records().mid(1);
    const QString count = file.scalar(QStringLiteral("select count(*) from OPERATION"));
    ASSERT_EQ(QString::number(rows.size()), count);
    ASSERT_GT(rows.size(), 100);
    // The amounts read back as the user's numbers add up to the stored total.
    double sum = 0;
    for (const QStringList& row : rows) {
        ASSERT_EQ(row.size(), 7);
        const auto amount = text::parseFloat(row[6]);
        ASSERT_TRUE(amount.has_value()) << row[6].toStdString();
        sum += *amount;
    }
    const double stored = text::textToFloat(file.scalar(QStringLiteral("select sum(SUMMA) from OPERATION")));
    // The two sums add doubles in different places and perhaps in different order, so they may
    // differ in the last bits; half a hundredth is allowed.
    EXPECT_NEAR(sum, stored, 0.005);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Экспорт в CSV"));
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Записано операций: %1\nв файл «%2».").arg(count, *picked));
}

// picked has no value here, as after a cancelled dialog: asked once, then no file and no message.
TEST_F(ExportMenuTest, NoFileChosenWritesNothing)
{
    triggerExport();
    EXPECT_EQ(filters.size(), 1);
    EXPECT_EQ(QDir(file.dir()).entryList(QDir::Files), QStringList{QStringLiteral("test.fdb")});
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ExportMenuTest, AFileThatCannotBeWrittenIsReported)
{
    // The directory "нет" does not exist, so the export must end in a critical message naming the
    // path and the reason.
    picked = file.filePath(QStringLiteral("нет/демо.csv"));
    triggerExport();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Экспорт в CSV не выполнен.\nНе удалось записать файл «%1»: нет такого файла или папки.\n"
                             "Файл не создан")
                  .arg(*picked));
    EXPECT_FALSE(QFile::exists(*picked));
}

// Returns void so that ASSERT can be used; a failure leaves this function alone, not the calling
// test.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A disk that fills during the export: the user is told, and the export
// made before stays as it was, byte for byte.
const QString kFullDisk = QStringLiteral("Экспорт в CSV не выполнен.\nНе удалось записать файл «%1»: на диске нет "
                                         "свободного места.\nПрежний файл оставлен без изменений");

class ExportFault : public ExportMenuTest, public ::testing::WithParamInterface<qint64> {};

// The write fault is limited to the export itself: the earlier file is written before it and read
// back after it.
TEST_P(ExportFault, LeavesTheEarlierExportAndSaysWhy)
{
    picked = file.filePath(QStringLiteral("Операции.csv"));
    const QByteArray earlier = "\xEF\xBB\xBFГод;Месяц\r\n2025;Май\r\n";
    putFile(*picked, earlier);
    {
        const test::WriteFault fault(GetParam());
        triggerExport();
    }
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text, kFullDisk.arg(*picked));
    EXPECT_EQ(readFileBytes(*picked), earlier);
    EXPECT_EQ(QDir(file.dir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"test.fdb", "Операции.csv"}));
}

INSTANTIATE_TEST_SUITE_P(AtByte, ExportFault, ::testing::Values(0, 3, 5000, 15000));

TEST_F(ExportMenuTest, AReallyFullDiskLeavesTheEarlierExport)
{
    test::SmallDisk disk(512 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    picked = disk.filePath(QStringLiteral("Операции.csv"));
    const QByteArray earlier = "\xEF\xBB\xBFГод;Месяц\r\n2025;Май\r\n"; // under 16 KB, as in the fault seen
    putFile(*picked, earlier);
    // The earlier export has to be in place before the disk is filled, or there would be no room
    // for it.
    disk.fill();
    triggerExport();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text, kFullDisk.arg(*picked));
    EXPECT_EQ(readFileBytes(*picked), earlier);

    // Room again: the same command writes it whole.
    disk.freeUp();
    // Drops the failure message, so that the single message expected next is that of the second
    // run.
    messages.clear();
    triggerExport();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Записано операций: ")))
        << messages.shown()[0].text.toStdString();
    EXPECT_GT(CsvReader(readFileBytes(*picked)).records().size(), 100);
}

} // namespace
