// Entries in from CSV files: reading what people bring, the plan with the
// lines that cannot be read, writing as one unit, and the import window.

#include "app/main_window.h"
#include "data/connection.h"
#include "exchange/csv_import.h"
#include "exchange/csv_import_dialog.h"
#include "exchange/csv_source.h"
#include "exchange/csv_text.h"
#include "exchange/entry_export.h"
#include "exchange/entry_pipe.h"
#include "ledger/ledger.h"
#include "platform/text/cp1251.h"
#include "platform/text/error.h"
#include "platform/text/format_settings.h"
#include "support/csv_reader.h"
#include "support/guards.h"
#include "support/gui.h"
#include "support/ledger_fixture.h"
#include "support/message_recorder.h"
#include "support/modal.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "support/window_parts.h"
#include "ledger/new_database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <tuple>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::exchange::CsvEncoding;
using tally::exchange::CsvImport;
using tally::exchange::CsvImportDialog;
using tally::exchange::CsvRecord;
using tally::exchange::CsvSource;
using tally::exchange::CsvTable;
using tally::exchange::CsvText;
using tally::exchange::EntryExport;
using tally::exchange::EntryPipe;
using tally::exchange::ImportField;
using tally::exchange::ImportMapping;
using tally::exchange::ImportPlan;
using tally::exchange::ImportTargets;
using tally::exchange::LineProblem;
using tally::exchange::PlannedEntry;
using tally::exchange::PlanOptions;
using tally::ledger::Entry;
using tally::test::MessageRecorder;
using tally::test::readFileBytes;
using tally::test::TempDatabase;
using tally::test::whenModalOpens;

namespace {

// The ASSERT macros return from this helper only, so a caller goes on even when the file was not
// written; the failure is still recorded. The helper must return void for those macros to compile.
// QFile closes in its destructor, so the bytes are on disk once the call returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// ---- reading files of other programs ------------------------------------------------

struct SourceCase {
    // Also the source of the test's name: each character that is no letter or digit becomes '_',
    // so two titles in one table must still differ after that change.
    const char* title;
    QByteArray bytes;
    CsvEncoding encoding;
    QChar separator;
    // Expected fields with quotes already removed and doubled quotes made single; the header row
    // counts as a record here.
    QList<QStringList> records;
    // The file line each record starts on, counted from 1 and parallel to `records`. A record over
    // two lines, or a blank line, makes the numbers jump.
    QList<int> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SourceCase. Without it a failing case would be printed as raw bytes instead of its title.
void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.title;
}

// Used by the tests further down wherever the plain name is compared or stored.
const QString kBread = QStringLiteral("Хлеб");

const SourceCase kSources[] = {
    {"our export",
     QByteArray("\xEF\xBB\xBF") + QStringLiteral("Год;Сумма\r\n2026;\"12,5\"\r\n").toUtf8(),
     CsvEncoding::Utf8WithMark,
     QLatin1Char(';'),
     {{"Год", "Сумма"}, {"2026", "12,5"}},
     {1, 2}},
    {"utf-8 without mark, commas, LF",
     QStringLiteral("Дата,Название,Сумма\n05.03.2026,Хлеб,\"1 500,50\"\n").toUtf8(),
     CsvEncoding::Utf8,
     QLatin1Char(','),
     {{"Дата", "Название", "Сумма"}, {"05.03.2026", "Хлеб", "1 500,50"}},
     {1, 2}},
    {"code page 1251, tabs",
     text::encodeCp1251(QStringLiteral("Дата\tНазвание\tСумма\r\n05.03.2026\tХлеб\t12,5\r\n")),
     CsvEncoding::Cp1251,
     QLatin1Char('\t'),
     {{"Дата", "Название", "Сумма"}, {"05.03.2026", "Хлеб", "12,5"}},
     {1, 2}},
    {"decimal commas inside semicolon fields",
     QStringLiteral("a;b;c\r\n1,5;2,5;x\r\n3;4,25;y\r\n").toUtf8(),
     CsvEncoding::Utf8,
     QLatin1Char(';'),
     {{"a", "b", "c"}, {"1,5", "2,5", "x"}, {"3", "4,25", "y"}},
     {1, 2, 3}},
    {"quoted line breaks, quotes, blank lines",
     QStringLiteral("a;b\r\n\"Молоко\r\nХлеб\";\"Кафе \"\"Ромашка\"\"; ужин\"\r\n\r\nx;y").toUtf8(),
     CsvEncoding::Utf8,
     QLatin1Char(';'),
     {{"a", "b"}, {"Молоко\r\nХлеб", "Кафе \"Ромашка\"; ужин"}, {"x", "y"}},
     {1, 2, 5}},
};

// Holds no state; it exists to tie the parameter type to the test below.
class SourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceTest, DetectsEncodingAndSeparatorAndSplitsRecords)
{
    const SourceCase& c = GetParam();
    // Only the bytes are passed, so encoding and separator both have to be worked out from the
    // content.
    const auto table = CsvSource::read(c.bytes);
    EXPECT_EQ(table.encoding, c.encoding);
    EXPECT_EQ(table.separator, c.separator);
    QList<QStringList> fields;
    QList<int> lines;
    // The records are collected first and compared as whole lists afterwards, so a missing, extra
    // or reordered record fails as surely as a wrong field. The quote flag is checked here because
    // the table has no expected value for it: each quote in these cases is closed.
    table.forEach([&](const CsvRecord& r) {
        fields << r.fields;
        lines << r.line;
        EXPECT_FALSE(r.unclosedQuote);
    });
    EXPECT_EQ(fields, c.records);
    EXPECT_EQ(lines, c.lines);
}

// The third argument builds readable test names; by default GoogleTest would number the cases, and
// a failure would not say which file it was.
INSTANTIATE_TEST_SUITE_P(Files, SourceTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase>& info) {
                             // GoogleTest accepts only ASCII letters, digits and underscores in
                             // these names, so "our export" turns into "our_export".
                             std::string name;
                             // The cast matters: std::isalnum is undefined for negative values,
                             // which a plain char can have for bytes above 127.
                             for (const char* c = info.param.title; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// ---- files read in pieces ---------------------------------------------------------------

void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    // Truncate matters to the tests that write the same path twice: nothing of the former content
    // may remain behind the new bytes.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file whose special line has its byte `splitAt` as the first byte of the
// file's second piece: lines of filler before it, two lines after.
QByteArray fileSplitting(const QByteArray& head, const QByteArray& special, qsizetype splitAt, bool cp1251)
{
    // Gives one valid line of exactly `size` bytes. The start takes 11 bytes and the end 4, so a
    // size of 100 leaves 85 letters 'a', and a size under 15 would ask for a negative count.
    const auto filler = [&](qsizetype size) {
        const QByteArray start = "01.01.2026;";
        const QByteArray end = ";1\r\n";
        return start + QByteArray(size - start.size() - end.size(), 'a') + end;
    };
    QByteArray bytes = head;
    // The bytes still to fill so that the special line starts at kPieceBytes - splitAt; its byte
    // number splitAt then lands at offset kPieceBytes, the first of the second piece. The head is
    // subtracted because it lies in the first piece too, a byte-order mark included.
    qsizetype left = CsvSource::kPieceBytes - splitAt - head.size();
    while (left > 0) {
        // The last filler line takes what is left once that is under 200. With 250 left the lines
        // are 100 and 150 bytes; steps of 100 to the end would leave 50, and other remainders
        // could be too short for a valid line.
        const qsizetype size = left >= 200 ? 100 : left;
        bytes += filler(size);
        left -= size;
    }
    bytes += special;
    // These two lines show that reading goes on properly after the border. They are encoded like
    // the special line, since a mixture would change which encoding is detected. PieceTest counts
    // back from the end and so relies on there being exactly two.
    const QString tail = QStringLiteral("02.01.2026;Хлеб;2\r\n03.01.2026;Молоко;3\r\n");
    return bytes + (cp1251 ? text::encodeCp1251(tail) : tail.toUtf8());
}

struct PieceCase {
    // Shown as the test's name after the same replacement as in SourceCase, so titles must remain
    // distinct.
    const char* title;
    QByteArray head;    // before the filler
    QByteArray special; // the line cut by the pieces' border
    // A zero-based offset in the encoded bytes of `special`, not in its characters: a Cyrillic
    // letter counts as two in UTF-8 and as one in code page 1251.
    qsizetype splitAt;
    CsvEncoding encoding;
    QStringList fields; // of the special line
    int lines;          // the file's lines the special line spans
};

// Has to be defined above kPieces, which copies it: objects of one source file are initialised
// from top to bottom.
const QByteArray kUtf8Head = QStringLiteral("Дата;Название;Сумма\r\n").toUtf8();

// In 05.01.2026;Сыр;7 the date takes bytes 0 to 9, the separator is byte 10 and the letter С is
// bytes 11 and 12. A split at 10 thus starts the second piece with the separator, and a split at
// 12 puts the two halves of С into different pieces. Where the cut follows a longer text, the
// offset is the encoded size of the part before it: up to and including the CR that is 20, so the
// LF opens the second piece.
const PieceCase kPieces[] = {
    {"line end cut between CR and LF",
     kUtf8Head,
     QStringLiteral("05.01.2026;Сыр;7\r\n").toUtf8(),
     QStringLiteral("05.01.2026;Сыр;7\r").toUtf8().size(),
     CsvEncoding::Utf8,
     {"05.01.2026", "Сыр", "7"},
     1},
    {"line cut before its separator",
     kUtf8Head,
     QStringLiteral("05.01.2026;Сыр;7\r\n").toUtf8(),
     10,
     CsvEncoding::Utf8,
     {"05.01.2026", "Сыр", "7"},
     1},
    {"two-byte letter cut in half",
     kUtf8Head,
     QStringLiteral("05.01.2026;Сыр;7\r\n").toUtf8(),
     12,
     CsvEncoding::Utf8,
     {"05.01.2026", "Сыр", "7"},
     1},
    {"three-byte sign cut after its first byte",
     kUtf8Head,
     QStringLiteral("05.01.2026;«Сыр»;7\r\n").toUtf8(),
     12,
     CsvEncoding::Utf8,
     {"05.01.2026", "«Сыр»", "7"},
     1},
    {"three-byte sign cut before its last byte",
     kUtf8Head,
     QStringLiteral("05.01.2026;«Сыр»;7\r\n").toUtf8(),
     13,
     CsvEncoding::Utf8,
     {"05.01.2026", "«Сыр»", "7"},
     1},
    {"quoted line break across the border",
     kUtf8Head,
     QStringLiteral("05.01.2026;\"Молоко\r\nХлеб\";7\r\n").toUtf8(),
     QStringLiteral("05.01.2026;\"Молоко\r").toUtf8().size(),
     CsvEncoding::Utf8,
     {"05.01.2026", "Молоко\r\nХлеб", "7"},
     2},
    {"doubled quote cut between its quotes",
     kUtf8Head,
     QStringLiteral("05.01.2026;\"Кафе \"\"Ромашка\"\"\";7\r\n").toUtf8(),
     QStringLiteral("05.01.2026;\"Кафе \"").toUtf8().size(),
     CsvEncoding::Utf8,
     {"05.01.2026", "Кафе \"Ромашка\"", "7"},
     1},
    {"byte-order mark, letter cut",
     CsvText::byteOrderMark() + kUtf8Head,
     QStringLiteral("05.01.2026;Сыр;7\r\n").toUtf8(),
     14,
     CsvEncoding::Utf8WithMark,
     {"05.01.2026", "Сыр", "7"},
     1},
    // The only bytes that are no UTF-8 come in the second piece.
    {"code page 1251 found in the second piece",
     QByteArrayLiteral("Date;Name;Sum\r\n"),
     text::encodeCp1251(QStringLiteral("05.01.2026;Сыр;7\r\n")),
     11,
     CsvEncoding::Cp1251,
     {"05.01.2026", "Сыр", "7"},
     1},
};

// Adds no state of its own; each case writes its file to a fresh temporary folder.
class PieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceTest, AFileReadInPiecesGivesWhatItsBytesGiveWhole)
{
    const PieceCase& c = GetParam();
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("выписка.csv"));
    // The last argument makes the two closing lines follow the case's encoding, so that a code
    // page 1251 file is in that code page throughout.
    const QByteArray bytes = fileSplitting(c.head, c.special, c.splitAt, c.encoding == CsvEncoding::Cp1251);
    // Without more than one piece there is no border inside the file, and the case would pass
    // without testing anything.
    ASSERT_GT(bytes.size(), CsvSource::kPieceBytes);
    writeFileBytes(path, bytes);

    // The same bytes go two ways: from disk in pieces and from memory as a whole. The second is
    // the reference, so a mistake at the border shows up as a difference between them.
    const auto fromFile = CsvSource::readFile(path);
    const auto whole = CsvSource::read(bytes);
    EXPECT_EQ(fromFile.encoding, c.encoding);
    EXPECT_EQ(whole.encoding, c.encoding);
    EXPECT_EQ(fromFile.separator, QLatin1Char(';'));
    // Line numbers and the quote flag are taken along with the fields, since a border could spoil
    // the counting and leave the text intact. Tuples are used because they come with the == that
    // the list comparison needs.
    const auto recordsOf = [](const auto& table) {
        QList<std::tuple<int, int, QStringList, bool>> out;
        table.forEach([&](const CsvRecord& r) { out.append({r.line, r.lastLine, r.fields, r.unclosedQuote}); });
        return out;
    };
    const auto records = recordsOf(fromFile);
    EXPECT_EQ(records, recordsOf(whole));
    // The special line and the two after it, as they were written.
    ASSERT_GE(records.size(), 3);
    // Third from the end, because fileSplitting puts two lines after the special one. The size
    // check above keeps this index from going negative.
    const auto& [line, lastLine, fields, unclosed] = records[records.size() - 3];
    EXPECT_EQ(fields, c.fields);
    // Both ends count, hence the 1: a name broken once starts on some line n and ends on n + 1,
    // which gives 2.
    EXPECT_EQ(lastLine - line + 1, c.lines);
    EXPECT_EQ(std::get<2>(records.back()), (QStringList{"03.01.2026", "Молоко", "3"}));
    // The last record must start right after the line where the one before it ends. This catches a
    // line end at the border that is counted twice or not at all.
    EXPECT_EQ(std::get<0>(records.back()), std::get<1>(records[records.size() - 2]) + 1);
}

// One test per row of kPieces, named after its title so that a failure says which cut went wrong.
INSTANTIATE_TEST_SUITE_P(Files, PieceTest, ::testing::ValuesIn(kPieces),
                         [](const ::testing::TestParamInfo<PieceCase>& info) {
                             std::string name;
                             // Works on bytes, which is enough as the titles are plain ASCII.
                             for (const char* c = info.param.title; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A quote that does not close is looked for over at most kMaxFieldBytes,
// across the border of the pieces too, and its line alone is left out.
TEST(PieceReadingTest, AnUnclosedQuoteNearTheBorderSwallowsNoLines)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("кавычка.csv"));
    // The quote before Сыр has no partner, neither in this line nor in the two lines that follow,
    // so the search for its end runs to the end of the file.
    const QByteArray special = QStringLiteral("05.01.2026;\"Сыр;7\r\n").toUtf8();
    // A split at 5 falls inside the date, so the open quote itself already lies in the second
    // piece.
    writeFileBytes(path, fileSplitting(kUtf8Head, special, 5, false));
    QList<CsvRecord> unclosed;
    qsizetype count = 0;
    // The lambda keeps only the flagged records but counts them all, so the test can tell that the
    // others were still handed out.
    CsvSource::readFile(path).forEach([&](const CsvRecord& r) {
        ++count;
        if (r.unclosedQuote)
            unclosed << r;
    });
    ASSERT_EQ(unclosed.size(), 1);
    // The field runs to the end of its own line, so the separator after Сыр belongs to the text:
    // two fields come out, not three.
    EXPECT_EQ(unclosed[0].fields, (QStringList{"05.01.2026", "Сыр;7"}));
    // How many further lines the field would have taken in: the two that fileSplitting adds at the
    // end.
    EXPECT_EQ(unclosed[0].swallowedLines, 2);
    // Although two lines are named as swallowed, the record itself ends on the line it began, and
    // reading resumes with the next one.
    EXPECT_EQ(unclosed[0].lastLine, unclosed[0].line);
    EXPECT_GT(count, 3);
}

// The bytes previewed are the bytes written: a file changed after it was
// read stops whatever goes through it, once its end is reached.
TEST(PieceReadingTest, AFileChangedAfterReadingIsRefused)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("выписка.csv"));
    // The split position is of no interest here; what counts is a file longer than one piece.
    const QByteArray bytes = fileSplitting(kUtf8Head, QStringLiteral("05.01.2026;Сыр;7\r\n").toUtf8(), 3, false);
    writeFileBytes(path, bytes);
    const auto table = CsvSource::readFile(path);
    // Only one byte is changed and the length stays the same, so comparing file sizes could not
    // reveal it.
    QByteArray changed = bytes;
    changed[changed.size() - 4] = '4'; // Молоко for 4, not 3
    writeFileBytes(path, changed);
    try {
        // The callback does nothing on purpose: the error has to come from going through the file,
        // whatever is done with its records.
        table.forEach([](const CsvRecord&) {});
        FAIL() << "a changed file was read as the one first read";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("изменился после того, как был прочитан")))
            << e.message().toStdString();
    }
    // With the file gone the table can no longer deliver its records. It goes back to the path for
    // them and does not hold the whole content from the first reading.
    QFile::remove(path);
    EXPECT_THROW(table.forEach([](const CsvRecord&) {}), Error);
}

// ---- the plan: lines read and lines left out --------------------------------------------

ImportTargets targets()
{
    // Stands in for what the other tests read from a database, so the planning tests need none.
    // Everything not listed here counts as new or unknown to the plan.
    ImportTargets t;
    const QStringList names = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // Month ids are 1 to 12 in calendar order, so a month's id equals its number; "Март" and "3"
    // both have to lead to 3.
    for (int i = 0; i < names.size(); ++i)
        t.months.append({i + 1, names[i]});
    // Pairs of year and id. 2024 and 2027 are left out, which is why plans that use them report
    // new years, while 2026 does not appear there.
    t.years = {{2025, 1}, {2026, 2}};
    t.projects = {QStringLiteral("Семья")};
    // The limits that the two "longer than its column" cases exceed by one, with 151 and 101
    // characters.
    t.nameLength = 150;
    t.projectLength = 100;
    return t;
}

const QByteArray kHeaderLine = QStringLiteral("Год;Месяц;Проект;Вид;День;Название операции;Сумма\r\n").toUtf8();

// Takes a body without its header and runs the steps the program needs in their order: read the
// bytes, derive the mapping from the header, then plan. The Russian settings are passed
// explicitly, so the result does not depend on the machine's locale.
ImportPlan planOf(const QString& body, const PlanOptions& options = {})
{
    const auto table = CsvSource::read(kHeaderLine + body.toUtf8());
    return CsvImport::plan(table, ImportMapping::fromHeader(table), targets(), text::FormatSettings::russian(), {},
                           options);
}

struct BadLine {
    const char* title;
    // A single line without its line end; the test adds that and a good line on either side.
    QString line;
    // The full text expected after the "строка 3: " prefix. Several faults of one line are joined
    // with "; ".
    QString reason;
};

void PrintTo(const BadLine& c, std::ostream* os)
{
    *os << c.title;
}

// Some rows mark exact borders. 1E15 itself is refused, so the amount's limit is exclusive. The
// name of 151 letters я would take 302 bytes in UTF-8, yet 151 is reported, so characters are
// counted. The row with too many fields has 7 plus 300 more, which is 307 against a bound of 256.
// The row with three faults shows that checking does not stop at the first one: date, month and
// amount are named together, in that order.
const BadLine kBadLines[] = {
    {"missing amount", "2026;Март;Семья;Расход;05.03.2026;Хлеб;", "нет суммы"},
    {"amount not a number", "2026;Март;Семья;Расход;05.03.2026;Хлеб;двадцать", "сумма «двадцать» — не число"},
    {"amount with two separators", "2026;Март;Семья;Расход;05.03.2026;Хлеб;\"1,5,0\"", "сумма «1,5,0» — не число"},
    {"unknown month", "2026;Мартобрь;Семья;Расход;05.03.2026;Хлеб;10", "нет месяца «Мартобрь»"},
    {"month number out of range", "2026;13;Семья;Расход;05.03.2026;Хлеб;10", "нет месяца «13»"},
    {"unreadable date", "2026;Март;Семья;Расход;31.02.2026;Хлеб;10", "дата «31.02.2026» не читается"},
    {"date in another form", "2026;Март;Семья;Расход;2026-03-05;Хлеб;10", "дата «2026-03-05» не читается"},
    {"too few fields", "2026;Март;Семья;Расход;05.03.2026", "полей 5, а нужно не меньше 7"},
    {"unreadable year", "20x6;Март;Семья;Расход;;Хлеб;10", "год «20x6» не читается"},
    {"unknown kind", "2026;Март;Семья;Списание;;Хлеб;10", "вид «Списание» — не «Расход» и не «Приход»"},
    {"no project", "2026;Март;;Расход;;Хлеб;10", "нет проекта"},
    {"name outside code page 1251", "2026;Март;Семья;Расход;;Кофе ☕;10",
     "знак «☕» названия нельзя сохранить в базе (кодировка 1251)"},
    {"several faults at once", "2026;Мартобрь;Семья;Расход;32.03.2026;Хлеб;",
     "дата «32.03.2026» не читается; нет месяца «Мартобрь»; нет суммы"},
    {"name longer than its column", "2026;Март;Семья;Расход;;" + QString(151, QChar(0x044F)) + ";10",
     "название операции длиннее 150 знаков (в нём 151)"},
    {"project longer than its column", "2026;Март;" + QString(101, QLatin1Char('p')) + ";Расход;;Хлеб;10",
     "название проекта длиннее 100 знаков (в нём 101)"},
    {"amount at the limit", "2026;Март;Семья;Расход;;Хлеб;1E15",
     "сумма «1E15» слишком велика: по модулю она должна быть меньше 1 000 000 000 000 000"},
    {"largest double", "2026;Март;Семья;Расход;;Хлеб;\"-1,7976931348623157E308\"",
     "сумма «-1,7976931348623157E308» слишком велика: по модулю она должна быть меньше 1 000 000 000 000 000"},
    {"unclosed quote", "2026;Март;Семья;Расход;;\"Кафе;10",
     "кавычка не закрыта; строка пропущена, следующие прочитаны отдельно (иначе поле захватило бы строк: 1)"},
    {"too many fields", "2026;Март;Семья;Расход;;Хлеб;10" + QString(300, QLatin1Char(';')), "полей больше 256"},
};

// A fixture without state; each case builds its own plan.
class BadLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLineTest, IsReportedWithItsLineAndReasonAndTheOthersAreKept)
{
    const BadLine& c = GetParam();
    const ImportPlan plan = planOf(QStringLiteral("2026;Март;Семья;Расход;05.03.2026;Хлеб;10\r\n") + c.line
                                   + QStringLiteral("\r\n2026;Март;Семья;Приход;;Зарплата;50000\r\n"));
    // The whole list is compared, so a second problem, or one reported against a neighbouring
    // line, fails too.
    EXPECT_EQ(plan.problems, (QList<LineProblem>{{3, c.reason}}));
    ASSERT_EQ(plan.entries.size(), 2);
    EXPECT_EQ(plan.entries[0].entry.name, kBread);
    EXPECT_EQ(plan.entries[1].entry.name, QStringLiteral("Зарплата"));
    // The same reason must reach the text the user reads, not only the list of problems.
    EXPECT_TRUE(plan.report().contains(QStringLiteral("строка 3: ") + c.reason)) << plan.report().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, BadLineTest, ::testing::ValuesIn(kBadLines),
                         [](const ::testing::TestParamInfo<BadLine>& info) {
                             std::string name;
                             for (const char* c = info.param.title; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A quote that closes lines later takes them into one record: when that
// record cannot be read, the report names every line it spans.
TEST(ImportPlanTest, ARecordOverSeveralLinesIsReportedWithAllItsLines)
{
    const ImportPlan plan = planOf(QStringLiteral("2026;Март;Семья;Расход;;\"Кафе;10\r\n"
                                                  "2026;Март;Семья;Расход;;Хлеб\";двадцать\r\n"
                                                  "2026;Март;Семья;Приход;;Зарплата;50000\r\n"));
    ASSERT_EQ(plan.problems.size(), 1);
    // First and last line of the record, both counted from 1; the report turns the pair into
    // "строки 2–3".
    EXPECT_EQ(plan.problems[0].line, 2);
    EXPECT_EQ(plan.problems[0].lastLine, 3);
    EXPECT_TRUE(plan.report().contains(QStringLiteral("строки 2–3: сумма «двадцать» — не число")))
        << plan.report().toStdString();
    ASSERT_EQ(plan.entries.size(), 1);
    EXPECT_EQ(plan.entries[0].entry.name, QStringLiteral("Зарплата"));
}

// A record whose quoted field holds line breaks is read whole and named in
// the report with its lines; a name (and always a project, which names a
// tab) is put on one line unless the user keeps the breaks.
struct MultiLineCase {
    const char* title;
    // May hold line breaks inside quotes. The test puts an ordinary entry before it and one after
    // it.
    QString record; // the file's third line on
    // Passed on as keepLineBreaks. It concerns names only: one case sets it and still expects the
    // project on one line.
    bool keep;
    QString name;
    QString project;
    // Line range and description as the report prints them; which field spans the lines decides
    // the wording.
    QString reported;
};

void PrintTo(const MultiLineCase& c, std::ostream* os)
{
    *os << c.title;
}

const MultiLineCase kMultiLines[] = {
    {"name over three lines", "2026;Март;Семья;Расход;;\"Оплата\r\n  за свет\r\nпо счёту\";30", false,
     "Оплата за свет по счёту", "Семья", "строки 3–5: название в нескольких строках"},
    {"name over three lines kept", "2026;Март;Семья;Расход;;\"Оплата\r\n  за свет\r\nпо счёту\";30", true,
     "Оплата\r\n  за свет\r\nпо счёту", "Семья", "строки 3–5: название в нескольких строках"},
    {"empty lines and breaks at the ends", "2026;Март;Семья;Расход;;\"\nКафе \n\n\t«Ромашка»\n\";30", false,
     "Кафе «Ромашка»", "Семья", "строки 3–7: название в нескольких строках"},
    {"project over two lines", "2026;Март;\"Дача\r\nлетняя\";Расход;;Свет;30", true, "Свет", "Дача летняя",
     "строки 3–4: проект в нескольких строках"},
    {"a column not imported", "2026;Март;Семья;Расход;;Свет;30;\"чек\r\nв папке\"", false, "Свет", "Семья",
     "строки 3–4: запись в нескольких строках"},
};

// Adds no state; the parameter carries the option as well as the expected values.
class MultiLineTest : public ::testing::TestWithParam<MultiLineCase> {};

TEST_P(MultiLineTest, IsReadWholeAndNamedWithItsLines)
{
    const MultiLineCase& c = GetParam();
    PlanOptions options;
    options.keepLineBreaks = c.keep;
    const ImportPlan plan = planOf(QStringLiteral("2026;Март;Семья;Расход;;Хлеб;10\r\n") + c.record
                                       + QStringLiteral("\r\n2026;Март;Семья;Приход;;Зарплата;50000\r\n"),
                                   options);
    // A record over several lines is mentioned in the report but is not a problem: it is imported
    // like the others.
    EXPECT_TRUE(plan.problems.isEmpty()) << plan.report().toStdString();
    ASSERT_EQ(plan.entries.size(), 3);
    EXPECT_EQ(plan.entries[1].entry.name, c.name);
    EXPECT_EQ(plan.entries[1].project, c.project);
    EXPECT_EQ(plan.lines, (QList<int>{2, 3, plan.multiLineRecords.value(0).lastLine + 1}));
    EXPECT_EQ(plan.entries[2].entry.name, QStringLiteral("Зарплата"));
    ASSERT_EQ(plan.multiLineRecords.size(), 1);
    const QString report = plan.report();
    // The line breaks in the expected text fix the section's place: right before the closing
    // sentence on unread lines. Both placeholders are filled by one arg call, so a percent sign in
    // the first text could not be taken for a placeholder.
    EXPECT_TRUE(report.contains(
        QStringLiteral("\nЗаписей в нескольких строках (переносы строк %1): 1\n  %2\n"
                       "Непрочитанных строк нет.")
            .arg(c.keep ? QStringLiteral("в названиях сохраняются") : QStringLiteral("заменяются пробелами"),
                 c.reported)))
        << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Records, MultiLineTest, ::testing::ValuesIn(kMultiLines),
                         [](const ::testing::TestParamInfo<MultiLineCase>& info) {
                             std::string name;
                             for (const char* c = info.param.title; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// An open quote near the start of a large file takes in nothing after its
// line: every later line is read, and the one line is reported.
TEST(ImportPlanTest, AnUnclosedQuoteSwallowsNoLines)
{
    QString body = QStringLiteral("2026;Март;Семья;Расход;;\"Кафе «Ромашка»;10\r\n");
    // 35 lines without a quote follow, so the search for the closing one runs to the end, and 35
    // is the number the message must give.
    for (int i = 0; i < 35; ++i)
        body += QStringLiteral("2026;Март;Семья;Расход;;Хлеб %1;%1\r\n").arg(i);
    const ImportPlan plan = planOf(body);
    // The list holds this one problem only, so none of the later lines was reported along with it.
    EXPECT_EQ(plan.problems,
              (QList<LineProblem>{{2, QStringLiteral("кавычка не закрыта; строка пропущена, следующие прочитаны "
                                                     "отдельно (иначе поле захватило бы строк: 35)")}}));
    ASSERT_EQ(plan.entries.size(), 35);
    EXPECT_EQ(plan.entries[34].entry.name, QStringLiteral("Хлеб 34"));
}

// A huge line costs time and memory in proportion to its size: the fields
// beyond the bounds are counted, not kept, and the line is reported.
TEST(ImportPlanTest, AMegabyteLineIsReadInUnderASecond)
{
    QByteArray bytes = kHeaderLine;
    bytes += "2026;Март;Семья;Расход;;Хлеб;10\r\n";
    bytes += QByteArray(1 << 20, ';') + "\r\n";
    bytes += "2026;Март;Семья;Расход;;" + QByteArray(1 << 20, 'x') + ";10\r\n";
    bytes += "2026;Март;Семья;Приход;;Зарплата;50000\r\n";
    // Started after the bytes are built, so that only reading and planning are timed.
    QElapsedTimer timer;
    timer.start();
    const auto table = CsvSource::read(bytes);
    const ImportPlan plan =
        CsvImport::plan(table, ImportMapping::fromHeader(table), targets(), text::FormatSettings::russian());
    // A loose bound, meant to expose work that grows much faster than the size of a line, not to
    // measure speed.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(plan.problems, (QList<LineProblem>{{3, QStringLiteral("полей больше 256")},
                                                 {4, QStringLiteral("поле длиннее 65536 байт")}}));
    EXPECT_EQ(plan.entries.size(), 2);
    EXPECT_LE(table.record(1).fields.size(), CsvSource::kMaxFields);
    EXPECT_LE(table.record(2).fields.value(5).size(), CsvSource::kMaxFieldBytes);
}

TEST(ImportPlanTest, ReadsValuesAsTypedAndSaysWhatWillBeCreated)
{
    // Each line mixes forms a person might type. The month is a number, a capitalised name and a
    // lower-case name; the kind is a word in lower case, a capitalised word and the number 2;
    // amounts come with a decimal comma, a decimal point and spaces between thousands.
    const ImportPlan plan =
        planOf(QStringLiteral("2027;3;Дача;приход;\"05.03.2027 14:30:00\";'=СУММ(A1);\"1 500,5\"\r\n"
                              "2024;Май;'+Ремонт;Расход;;'Кавычка';-7.25\r\n"
                              "2026;март;Семья;2;;-10 долг;\"1 234 567,89\"\r\n"));
    EXPECT_TRUE(plan.problems.isEmpty()) << plan.report().toStdString();
    ASSERT_EQ(plan.entries.size(), 3);
    const ledger::NewEntry& a = plan.entries[0];
    EXPECT_EQ(a.year, 2027);
    EXPECT_EQ(a.monthId, 3);
    EXPECT_EQ(a.project, QStringLiteral("Дача"));
    EXPECT_EQ(a.kind, ledger::Kind::Income);
    // The day field may carry a time as well, and it is kept.
    EXPECT_EQ(a.entry.day, QDateTime(QDate(2027, 3, 5), QTime(14, 30)));
    EXPECT_EQ(a.entry.name, QStringLiteral("=СУММ(A1)")); // the export's guard removed
    EXPECT_EQ(a.entry.amount, 1500.5);
    // The guard is taken off a project as it is off a name: the apostrophe before the plus sign is
    // gone.
    EXPECT_EQ(plan.entries[1].project, QStringLiteral("+Ремонт"));
    // A decimal point is read although the Russian settings use a comma.
    EXPECT_EQ(plan.entries[1].entry.amount, -7.25);
    EXPECT_EQ(plan.entries[1].entry.name, QStringLiteral("'Кавычка'")); // no guard: kept
    EXPECT_EQ(plan.entries[2].entry.amount, 1234567.89);
    // A name that starts with a minus sign but has no apostrophe is taken as it stands.
    EXPECT_EQ(plan.entries[2].entry.name, QStringLiteral("-10 долг"));
    EXPECT_EQ(plan.entries[2].kind, ledger::Kind::Income);
    // In the order of first appearance in the file. Семья is missing because targets() already has
    // it.
    EXPECT_EQ(plan.newProjects, (QStringList{"Дача", "+Ремонт"}));
    // Sorted, unlike the projects: 2027 comes first in the file and last here.
    EXPECT_EQ(plan.newYears, (QList<int>{2024, 2027}));
}

// Every name the export guards comes back as it was: the line is written
// by the export's own field rule, and the import takes the apostrophe off
// again. A name the export does not guard keeps its apostrophe.
struct GuardedName {
    const char* title;
    QString name;
    // Holds the apostrophe and, where the text needs them, the quotes. The carriage return case
    // has both, with the apostrophe inside the quotes.
    QString field; // as the export writes it
};

void PrintTo(const GuardedName& c, std::ostream* os)
{
    *os << c.title;
}

// No state; the cases are the first characters that matter to the guard, and two names that begin
// with an apostrophe themselves.
class FormulaGuard : public ::testing::TestWithParam<GuardedName> {};

TEST_P(FormulaGuard, TheExportsApostropheIsTakenOffAgain)
{
    const GuardedName& c = GetParam();
    // Checks the export's half first. If this fails, the field below is not what the export would
    // write, and the result of the import says little.
    EXPECT_EQ(CsvText::textField(c.name), c.field) << c.title;
    const ImportPlan plan = planOf(QStringLiteral("2026;Март;Семья;Расход;;%1;10\r\n").arg(c.field));
    EXPECT_TRUE(plan.problems.isEmpty()) << c.title << ": " << plan.report().toStdString();
    // Stops here when nothing was planned, since entries[0] on an empty list would end the whole
    // run.
    ASSERT_EQ(plan.entries.size(), 1) << c.title;
    EXPECT_EQ(plan.entries[0].entry.name, c.name) << c.title;
}

// The two apostrophe cases are the counterpart to the guarded ones: 'дом comes back with its
// apostrophe, because a letter follows it and no character the export guards.
INSTANTIATE_TEST_SUITE_P(
    FirstCharacters, FormulaGuard,
    ::testing::Values(GuardedName{"equals", QStringLiteral("=СУММ(A1)"), QStringLiteral("'=СУММ(A1)")},
                      GuardedName{"plus", QStringLiteral("+7 999 связь"), QStringLiteral("'+7 999 связь")},
                      GuardedName{"minus", QStringLiteral("-10 долг"), QStringLiteral("'-10 долг")},
                      GuardedName{"at", QStringLiteral("@дом"), QStringLiteral("'@дом")},
                      GuardedName{"tab", QStringLiteral("\tотступ"), QStringLiteral("'\tотступ")},
                      GuardedName{"carriage return", QStringLiteral("\rвозврат"), QStringLiteral("\"'\rвозврат\"")},
                      GuardedName{"apostrophe, not guarded", QStringLiteral("'Кавычка'"), QStringLiteral("'Кавычка'")},
                      GuardedName{"apostrophe before a letter", QStringLiteral("'дом"), QStringLiteral("'дом")}),
    [](const auto& info) {
        // Same naming rule as in the other tables: "carriage return" becomes "carriage_return".
        std::string name = info.param.title;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

// A bank's own titles find their columns, as the export's do.
TEST(ImportPlanTest, ABanksTitlesAreRecognised)
{
    // The titles differ from the export's own: "Дата операции" instead of "День", "Описание"
    // instead of "Название операции".
    const auto table = CsvSource::read(QStringLiteral("Дата операции;Описание;Сумма операции\r\n"
                                                      "05.01.2024;Магазин;1 250,40\r\n")
                                           .toUtf8());
    const ImportMapping m = ImportMapping::fromHeader(table);
    // A first row recognised as titles must not be planned as an entry.
    EXPECT_TRUE(m.headerRow);
    // Column numbers count from 0.
    EXPECT_EQ(m.columnOf(ImportField::Day), 0);
    EXPECT_EQ(m.columnOf(ImportField::Name), 1);
    EXPECT_EQ(m.columnOf(ImportField::Amount), 2);
}

TEST(ImportPlanTest, ABankStatementTakesYearAndMonthFromTheDayAndFixedValuesForTheRest)
{
    // No title row, so the first line is already data and line numbers of problems start at 1 with
    // it. The second line has an empty day on purpose.
    const auto table = CsvSource::read(text::encodeCp1251(QStringLiteral("05.01.2024\tМагазин «Пятёрочка»\t1 250,40\r\n"
                                                                         "\tБез даты\t5\r\n"
                                                                         "31.12.2026\tКомиссия\t30\r\n")));
    ImportMapping m = ImportMapping::fromHeader(table);
    EXPECT_FALSE(m.headerRow);
    // columnOf and fixedOf return references, so a mapping is changed by assigning to them, the
    // way a user's choice in the window would set it.
    m.columnOf(ImportField::Day) = 0;
    m.columnOf(ImportField::Name) = 1;
    m.columnOf(ImportField::Amount) = 2;
    m.fixedOf(ImportField::Project) = QStringLiteral("Банк");
    const ImportPlan plan = CsvImport::plan(table, m, targets(), text::FormatSettings::russian());
    EXPECT_EQ(plan.problems, (QList<LineProblem>{{2, QStringLiteral("нет ни года, ни даты; нет ни месяца, ни даты")}}));
    ASSERT_EQ(plan.entries.size(), 2);
    EXPECT_EQ(plan.entries[0].year, 2024);
    EXPECT_EQ(plan.entries[0].monthId, 1);
    // No kind was mapped or fixed, and the entry becomes an expense.
    EXPECT_EQ(plan.entries[0].kind, ledger::Kind::Expense);
    EXPECT_EQ(plan.entries[0].entry.amount, 1250.4);
    EXPECT_EQ(plan.entries[1].monthId, 12);
    // 2026 is known from targets(), so only 2024 is new.
    EXPECT_EQ(plan.newYears, (QList<int>{2024}));
    EXPECT_EQ(plan.newProjects, QStringList{"Банк"});

    // Without a day, year and month come from nowhere.
    ImportMapping noDay = m;
    noDay.columnOf(ImportField::Day) = ImportMapping::kNoColumn;
    EXPECT_EQ(CsvImport::plan(table, noDay, targets(), text::FormatSettings::russian()).problems,
              (QList<LineProblem>{{0, QStringLiteral("«Год» из даты: не выбран столбец «День»")},
                                  {0, QStringLiteral("«Месяц» из даты: не выбран столбец «День»")}}));

    // A fixed value that cannot be read is one problem for the whole file.
    m.fixedOf(ImportField::Month) = QStringLiteral("Мартобрь");
    const ImportPlan bad = CsvImport::plan(table, m, targets(), text::FormatSettings::russian());
    EXPECT_TRUE(bad.entries.isEmpty());
    EXPECT_EQ(bad.problems,
              (QList<LineProblem>{{0, QStringLiteral("«Месяц» для всего файла: нет месяца «Мартобрь»")}}));
}

// ---- writing ------------------------------------------------------------------------

// The database the tests import into: years 2024..2028 (ids 1..5), no projects.
class ImportTest : public test::LedgerTest {
protected:
    // The same kind of value as targets() above, but read from the database under test.
    ImportTargets targetsOf(ledger::Ledger& l) { return ImportTargets::of(l); }
    // Reads the file whole and plans it with the format settings in force, which are also the ones
    // the tests pass to the export. Different settings on the two sides could change how dates and
    // amounts are read.
    ImportPlan planFile(ledger::Ledger& l, const QString& path, const PlanOptions& options = {})
    {
        const auto table = CsvSource::read(readFileBytes(path));
        return CsvImport::plan(table, ImportMapping::fromHeader(table), targetsOf(l), text::FormatSettings::current(),
                               {}, options);
    }
    QStringList counts() const
    {
        // Years, projects, operations, in this order; the tests compare the list as a whole or
        // read the first item.
        return {file.scalar(QStringLiteral("select count(*) from YEARS")),
                file.scalar(QStringLiteral("select count(*) from PROJECTS")),
                file.scalar(QStringLiteral("select count(*) from OPERATION"))};
    }
};

TEST_F(ImportTest, AnExportImportedIntoAnEmptyDatabaseExportsToTheSameBytes)
{
    const TempDatabase demo(true);
    // A second connection, so that source and target are two independent databases in one test.
    tally::data::Connection demoConnection;
    demoConnection.database().setName(demo.path());
    ledger::Ledger demoLedger{demoConnection};
    // Names that need quoting and guarding, amounts and days of every shape.
    demoLedger.saveSheet(
        {3, 2, 1},
        QList<Entry>{{std::nullopt, QStringLiteral("=СУММ(A1:A9)"), 5},
                     {QDateTime(QDate(2026, 2, 1), QTime(13, 5, 7)), QStringLiteral("Кафе \"Ромашка\"; ужин"), 0.1},
                     {std::nullopt, QStringLiteral("Молоко\r\nХлеб"), -250.75},
                     {std::nullopt, QString(), 1e10},
                     {std::nullopt, QStringLiteral("\tотступ"), 1234567.89},
                     {std::nullopt, QStringLiteral("@дом"), 9},
                     {std::nullopt, QStringLiteral("-10 долг соседу"), 7},
                     {std::nullopt, QStringLiteral("\rвозврат"), 11}},
        QList<Entry>{{std::nullopt, QStringLiteral("+7 999 связь"), 8}});
    const QString first = file.filePath(QStringLiteral("first.csv"));
    const QString second = file.filePath(QStringLiteral("second.csv"));
    // Stops the test if the file was not written, since what follows reads it.
    ASSERT_EQ(EntryExport::writeFile(demoLedger, first, text::FormatSettings::current(), {}),
              EntryExport::Result::Written);

    // A name over two lines comes back as it was when the breaks are kept.
    PlanOptions keep;
    // Needed for the byte comparison: without it Молоко and Хлеб would be stored on one line and
    // the second file would differ.
    keep.keepLineBreaks = true;
    const ImportPlan plan = planFile(ledger, first, keep);
    EXPECT_TRUE(plan.problems.isEmpty()) << plan.report().toStdString();
    EXPECT_EQ(plan.entries.size(), demoLedger.entryCount());
    // Both projects are new because this database starts with none.
    EXPECT_EQ(plan.newProjects, (QStringList{"Семья", "Дача"}));
    EXPECT_TRUE(plan.newYears.isEmpty());
    // Asked before the write: with an empty database nothing may be taken as present.
    EXPECT_EQ(ledger.countPresent(plan.entries), 0);
    ledger.addEntries(plan.entries);

    ASSERT_EQ(EntryExport::writeFile(ledger, second, text::FormatSettings::current(), {}),
              EntryExport::Result::Written);
    // Comparing bytes covers order, line ends, quoting and number format together, which a
    // comparison of entries would miss.
    EXPECT_EQ(readFileBytes(second), readFileBytes(first));
    // The same file again is recognised, entry for entry: also the name
    // put on one line, by its text in the file.
    EXPECT_EQ(ledger.countPresent(planFile(ledger, first, keep).entries), plan.entries.size());
    // Planned once more, now with default options, so the broken name is put on one line. The
    // entry stored above has the breaks, so the names differ.
    const auto table = CsvSource::read(readFileBytes(first));
    QStringList names;
    qsizetype present = 0;
    // Kept outside the callback because it has to last for the whole plan: take() is asked entry
    // by entry.
    ledger::PresenceCheck presence = ledger.presenceCheck();
    CsvImport::plan(table, ImportMapping::fromHeader(table), targetsOf(ledger), text::FormatSettings::current(), {}, {},
                    [&](const PlannedEntry& p) {
                        names << p.entry.entry.name;
                        // The second argument hands over the name as the file has it. That is how
                        // an entry planned as "Молоко Хлеб" still matches the stored one with its
                        // line break.
                        present += presence.take(p.entry, &p.description);
                    });
    EXPECT_TRUE(names.contains(QStringLiteral("Молоко Хлеб"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(present, plan.entries.size());
}

// A file of several pieces goes in as the import window takes it: the
// plan keeps only the listed entries, each entry is checked against the
// database as it is made, and the write goes through the file again.
TEST_F(ImportTest, AFileOfManyPiecesIsPlannedCheckedWrittenAndTakenBackWithoutHoldingItsEntries)
{
    // Enough lines for more than two pieces, which the check below the loop confirms.
    constexpr int kLines = 30000;
    constexpr qsizetype kListed = 10;
    QByteArray bytes = CsvText::byteOrderMark() + kHeaderLine;
    qint64 total = 0;
    for (int i = 0; i < kLines; ++i) {
        // Amounts run from 1 to 100 over and over; the sum is kept to compare with the database's
        // own.
        const int amount = i % 100 + 1;
        total += amount;
        // Days stay within 1 to 28, valid in March. Project, day and name repeat together after
        // 10500 lines, the least common multiple of 3, 28 and 500, and the amount with them. So
        // the file holds identical entries, up to three of each, which the presence check has to
        // tell apart by number.
        bytes += QStringLiteral("2026;%1;%2;Расход;%3.%4.2026;Покупка №%5 «%6»;%7\r\n")
                     .arg(QStringLiteral("Март"), i % 3 ? QStringLiteral("Семья") : QStringLiteral("Дача"),
                          QString::number(i % 28 + 1).rightJustified(2, QLatin1Char('0')), QStringLiteral("03"),
                          QString::number(i % 500), QStringLiteral("магазин"), QString::number(amount))
                     .toUtf8();
    }
    ASSERT_GT(bytes.size(), 2 * CsvSource::kPieceBytes);
    const QString path = file.filePath(QStringLiteral("большой.csv"));
    writeFileBytes(path, bytes);

    // Fills `present` with one flag per entry in plan order, so that the write can later skip
    // entries by their index. The vector is cleared because the same one serves two plans.
    const auto plan = [&](std::vector<bool>& present) {
        const auto table = CsvSource::readFile(path);
        // A new check for each plan, so what an earlier plan took does not count against this one.
        ledger::PresenceCheck presence = ledger.presenceCheck();
        present.clear();
        return CsvImport::plan(
            table, ImportMapping::fromHeader(table), targetsOf(ledger), text::FormatSettings::russian(), {},
            PlanOptions{kListed, {}},
            [&](const PlannedEntry& p) { present.push_back(presence.take(p.entry, &p.description)); });
    };
    // Plans the file a second time and hands each entry on instead of collecting them. The plan
    // calls back for its entries and addEntries wants to be given them; EntryPipe::run joins the
    // two. The list limit of 0 keeps the plan from holding any.
    const auto write = [&](const CsvTable& table, const std::vector<bool>& present) {
        return ledger.addEntries([&](const EntryPipe::Give& give) {
            EntryPipe::run(
                [&](const EntryPipe::Give& made) {
                    CsvImport::plan(table, ImportMapping::fromHeader(table), targetsOf(ledger),
                                    text::FormatSettings::russian(), {}, PlanOptions{0, {}},
                                    [&](const PlannedEntry& p) {
                                        // operator[] does not check its range, so the flags must
                                        // come from a plan of the same file with the same mapping.
                                        // Otherwise an index could lie beyond them or belong to
                                        // another entry.
                                        if (!present[size_t(p.index)])
                                            made(p.entry);
                                    });
                },
                give);
        });
    };
    std::vector<bool> present;
    const ImportPlan first = plan(present);
    EXPECT_TRUE(first.problems.isEmpty()) << first.report(5).toStdString();
    // entryCount covers the whole file, while `entries` and `lines` stop at the limit given in the
    // options.
    EXPECT_EQ(first.entryCount, kLines);
    EXPECT_EQ(first.entries.size(), kListed);
    EXPECT_EQ(first.lines.size(), kListed);
    // The first line has i = 0, which is divisible by 3, so Дача is met before Семья.
    EXPECT_EQ(first.newProjects, (QStringList{"Дача", "Семья"}));
    EXPECT_TRUE(first.report().startsWith(QStringLiteral("Операций к записи: %1\n").arg(kLines)));
    EXPECT_EQ(std::count(present.begin(), present.end(), true), 0);

    // A file changed between the plan and the write writes nothing.
    const auto table = CsvSource::readFile(path);
    QByteArray changed = bytes;
    // The last digit before CR and LF. The last line has i = 29999 and the amount 100, which
    // becomes 109: still a valid number, in a file of the same length.
    changed[changed.size() - 3] = '9';
    writeFileBytes(path, changed);
    EXPECT_THROW(write(table, present), Error);
    // The two new projects are absent too, though the changed byte stands at the very end, after
    // all lines had been read.
    EXPECT_EQ(counts(), (QStringList{"5", "0", "0"}));
    // Puts the original bytes back, which the write and the second plan below depend on.
    writeFileBytes(path, bytes);

    ASSERT_TRUE(write(CsvSource::readFile(path), present));
    // Two projects were created and no year, since 2026 is among the five the database starts
    // with.
    EXPECT_EQ(counts(), (QStringList{"5", "2", QString::number(kLines)}));
    // The total of 30000 amounts: 300 rounds of 1 to 100, each summing to 5050, which makes
    // 1515000.
    EXPECT_EQ(file.scalar(QStringLiteral("select cast(sum(SUMMA) as integer) from OPERATION")), QString::number(total));
    // The names differ only in i % 500.
    EXPECT_EQ(file.scalar(QStringLiteral("select count(distinct CAPTION) from OPERATION")), QStringLiteral("500"));

    // The same file again: every line is there already.
    const ImportPlan again = plan(present);
    EXPECT_EQ(again.entryCount, kLines);
    // Each stored entry may answer for one line only. As some lines occur three times in the file,
    // the count fits only if all their copies were stored and are matched one by one.
    EXPECT_EQ(std::count(present.begin(), present.end(), true), kLines);
    // value_or turns a missing last import into a default one, so the test reports a wrong count
    // and does not read an empty optional.
    ASSERT_EQ(ledger.lastImport().value_or(ledger::LastImport{}).count, kLines);
    EXPECT_EQ(ledger.undoLastImport(), kLines);
    // Undoing takes back the operations; the projects the import created stay.
    EXPECT_EQ(counts(), (QStringList{"5", "2", "0"}));
}

// The longest texts come from the database's own description of its
// columns, whatever they are.
TEST_F(ImportTest, TheColumnLengthsAreReadFromTheDatabase)
{
    ImportTargets t = ImportTargets::of(ledger);
    EXPECT_EQ(t.nameLength, 150);
    EXPECT_EQ(t.projectLength, 100);
    // The column is altered through `file`, so the ledger's own connection is closed first. No
    // line opens it again here; the ledger has to do so on its next use.
    connection.database().close();
    file.execute(QStringLiteral("alter table OPERATION alter CAPTION type varchar(200)"));
    // Read afresh, because the targets are a snapshot and the one above still says 150.
    t = ImportTargets::of(ledger);
    EXPECT_EQ(t.nameLength, 200);
    // No length is given for a column that holds no text, nor for a table that does not exist;
    // neither is an error.
    EXPECT_EQ(ledger.textColumnLength(QStringLiteral("OPERATION"), QStringLiteral("SUMMA")), std::nullopt);
    EXPECT_EQ(ledger.textColumnLength(QStringLiteral("NO_SUCH"), QStringLiteral("NAME")), std::nullopt);

    // A name of 180 characters now passes and is stored whole.
    const QString name(180, QChar(0x0436));
    const auto table = CsvSource::read((QStringLiteral("Год;Месяц;Проект;Вид;День;Название операции;Сумма\r\n"
                                                       "2026;Март;Семья;Расход;;%1;10\r\n")
                                            .arg(name))
                                           .toUtf8());
    const ImportPlan plan = CsvImport::plan(table, ImportMapping::fromHeader(table), t);
    EXPECT_TRUE(plan.problems.isEmpty()) << plan.report().toStdString();
    ASSERT_TRUE(ledger.addEntries(plan.entries));
    EXPECT_EQ(file.scalar(QStringLiteral("select CAPTION from OPERATION")), name);
}

// The export writes every amount so that the import reads it back bit for
// bit; those beyond the limit are refused by name, never lost silently.
TEST_F(ImportTest, ExtremeAmountsGoOutAndComeBackBitForBit)
{
    // The largest, smallest normal and smallest subnormal doubles, both zeros, values with no
    // exact decimal form, and one just under the limit of 1e15. Only the first two are beyond the
    // limit.
    const QList<double> amounts = {DBL_MAX,
                                   -DBL_MAX,
                                   DBL_MIN,
                                   std::numeric_limits<double>::denorm_min(),
                                   1e-310,
                                   -0.0,
                                   0.0,
                                   0.1,
                                   0.1 + 0.2,
                                   1.0 / 3,
                                   999999999999999.9,
                                   -4220.05};
    const qint32 project = 1;
    // The project needs the id 1 that the inserted operations refer to.
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
    {
        // Stored as another program would: the program itself refuses the largest.
        db::Database other;
        // Goes around the ledger with a connection and transaction of its own. The block closes it
        // before the export reads, and the commit has to come before the close for the rows to
        // stay.
        other.setName(file.path());
        db::Transaction tr(other);
        db::Query q(other, tr);
        q.addSql(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'сумма', :SUMMA, :ID_PRO, 3, 3)"));
        // The statement is set up once and run per amount with new parameters. All rows share
        // kind, month and year, so the amount is the only thing that differs.
        for (const double a : amounts) {
            q.setDouble(QStringLiteral("SUMMA"), a);
            q.setInt(QStringLiteral("ID_PRO"), project);
            q.exec();
        }
        tr.commit();
        other.close();
    }
    const QString out = file.filePath(QStringLiteral("extremes.csv"));
    ASSERT_EQ(EntryExport::writeFile(ledger, out, text::FormatSettings::current(), {}), EntryExport::Result::Written);

    const ImportPlan plan = planFile(ledger, out);
    // The import's amounts are those stored, bit for bit.
    QList<quint64> storedBits;
    ledger.forEachEntry([&](const ledger::LedgerEntry& e) {
        storedBits << std::bit_cast<quint64>(*e.entry.amount);
        // Returning true asks for the next entry.
        return true;
    });
    QList<quint64> importedBits;
    for (const ledger::NewEntry& e : plan.entries)
        importedBits << std::bit_cast<quint64>(*e.entry.amount);
    QList<quint64> withinLimit;
    // Applies the import's own limit to the stored values, keeping their order, which gives the
    // list the plan should hold.
    for (const quint64 bits : storedBits)
        if (std::fabs(std::bit_cast<double>(bits)) < 1e15)
            withinLimit << bits;
    EXPECT_EQ(importedBits, withinLimit);
    // The two beyond the limit are named, not dropped in silence.
    ASSERT_EQ(plan.problems.size(), 2) << plan.report().toStdString();
    // The digits are those of the largest double; the sign is left out of the search so that one
    // text fits both the positive and the negative one.
    for (const LineProblem& p : plan.problems)
        EXPECT_TRUE(p.reason.contains(QStringLiteral("7976931348623157E308"))) << p.reason.toStdString();
}

TEST_F(ImportTest, AFailureHalfWayWritesNothing)
{
    QList<ledger::NewEntry> entries;
    // Spreads 100 entries over the years 2040 to 2042 and four projects, none of which exist yet,
    // so that years and projects are created along with the operations.
    for (int i = 0; i < 100; ++i)
        entries.append({2040 + i % 3, 1 + i % 12, QStringLiteral("Проект %1").arg(i % 4), ledger::Kind::Expense,
                        Entry{std::nullopt, QStringLiteral("Запись %1").arg(i), double(i)}});
    // 200 characters against the 150 of the column. At index 60 the fault comes after good
    // entries, so there is something to take back. It goes straight to the ledger here, without
    // the plan that would have refused it.
    entries[60].entry.name = QString(200, QLatin1Char('x')); // longer than CAPTION holds
    const QStringList before = counts();
    EXPECT_THROW(ledger.addEntries(entries), Error);
    // Years and projects are part of the same unit and must be gone as well.
    EXPECT_EQ(counts(), before);
    // The connection goes on: the same entries without the fault are written.
    entries[60].entry.name = QStringLiteral("Запись 60");
    EXPECT_TRUE(ledger.addEntries(entries));
    // Three new years on top of those there before, four projects and all 100 operations.
    EXPECT_EQ(counts(), (QStringList{QString::number(before[0].toInt() + 3), "4", "100"}));
}

TEST_F(ImportTest, AStopHalfWayWritesNothing)
{
    QList<ledger::NewEntry> entries;
    // More than two reports' worth, so stopping at 1000 leaves 200 entries unwritten.
    for (int i = 0; i < 1200; ++i)
        entries.append({2040, 1 + i % 12, QStringLiteral("Новый"), ledger::Kind::Income,
                        Entry{std::nullopt, QStringLiteral("Запись %1").arg(i), double(i)}});
    const QStringList before = counts();
    QList<qsizetype> told;
    // The callback gets the number written so far, and its answer decides whether to go on: false
    // ends the import, which then returns false and does not throw.
    EXPECT_FALSE(ledger.addEntries(entries, [&](qsizetype written) {
        told << written;
        return written < 1000;
    }));
    // Told after each 500 entries, and not again after the answer false.
    EXPECT_EQ(told, (QList<qsizetype>{500, 1000}));
    EXPECT_EQ(counts(), before);
    // Asks through the ledger as well, so its own view is free of the abandoned entries.
    EXPECT_TRUE(ledger.find(QStringLiteral("Запись")).entries.isEmpty());
}

TEST_F(ImportTest, PresentEntriesAreCountedOncePerStoredEntry)
{
    const qint32 project = ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    // Year id 3 is 2026 in this database, and the first list is the expenses, so this is the same
    // entry as `bread` below.
    ledger.saveSheet({3, 3, project}, QList<Entry>{{QDateTime(QDate(2026, 3, 5), QTime(0, 0)), kBread, 50}},
                     std::nullopt);
    const ledger::NewEntry bread{2026, 3, QStringLiteral("Семья"), ledger::Kind::Expense,
                                 Entry{QDateTime(QDate(2026, 3, 5), QTime(0, 0)), kBread, 50}};
    // Each copy differs from the stored entry in exactly one thing: kind, amount, month or year.
    // Any of them counted as present would show a part missing from the comparison.
    auto otherKind = bread;
    otherKind.kind = ledger::Kind::Income;
    auto otherAmount = bread;
    otherAmount.entry.amount = 50.01;
    auto otherMonth = bread;
    otherMonth.monthId = 4;
    auto otherYear = bread;
    otherYear.year = 2027;
    // Six entries, one match. The second `bread` finds nothing left, as the single stored entry is
    // used up by the first.
    EXPECT_EQ(ledger.countPresent({bread, bread, otherKind, otherAmount, otherMonth, otherYear}), 1);
}

struct SchemaCase {
    // Used as the test's name unchanged, so it may hold only letters, digits and underscores.
    const char* title;
    // Passed to createNewDatabase as foreignSchema; the expectations are the same for both values.
    bool foreign;
};

class YearCreationTest : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(YearCreationTest, NewYearsAndProjectsAreCreatedWithOrWithoutIdTriggers)
{
    // Serves for its folder; the database under test is a second file created in it.
    TempDatabase dir;
    const QString path = dir.filePath(QStringLiteral("other.fdb"));
    ledger::NewDatabaseOptions options;
    // Fixed so that the years created do not depend on the day the test runs. The expected ids fit
    // years from 2024 to 2028, with 2026 as the third.
    options.today = QDate(2026, 3, 5);
    options.foreignSchema = GetParam().foreign;
    ledger::createNewDatabase(path, db::Credentials{}, options);
    tally::data::Connection connection;
    connection.database().setName(path);
    ledger::Ledger ledger{connection};

    // Two new years and one that exists, with the same new project in each entry: a year must be
    // created when missing, found when present, and the project created once.
    ledger.addEntries(
        {{2040, 2, QStringLiteral("Дача"), ledger::Kind::Income, Entry{std::nullopt, QStringLiteral("а"), 1}},
         {2041, 2, QStringLiteral("Дача"), ledger::Kind::Expense, Entry{std::nullopt, QStringLiteral("б"), 2}},
         {2026, 2, QStringLiteral("Дача"), ledger::Kind::Expense, Entry{std::nullopt, QStringLiteral("в"), 3}}});
    const QHash<int, qint32> years = ledger.yearIds();
    // The new ids follow on from the five there already, while 2026 keeps its id 3.
    EXPECT_EQ(years.value(2040), 6);
    EXPECT_EQ(years.value(2041), 7);
    EXPECT_EQ(years.value(2026), 3);
    ASSERT_EQ(ledger.projects().size(), 1);
    const qint32 project = ledger.projects()[0].id;
    // Reads each entry back from the sheet of its year. value(0) gives an empty entry when the
    // list is empty, so a misplaced one fails the comparison instead of ending the run.
    EXPECT_EQ(ledger.sheet({6, 2, project}).income.value(0).name, QStringLiteral("а"));
    EXPECT_EQ(ledger.sheet({7, 2, project}).expenses.value(0).name, QStringLiteral("б"));
    EXPECT_EQ(ledger.sheet({3, 2, project}).expenses.value(0).name, QStringLiteral("в"));
}

INSTANTIATE_TEST_SUITE_P(Schemas, YearCreationTest,
                         ::testing::Values(SchemaCase{"ours", false}, SchemaCase{"foreign", true}),
                         [](const ::testing::TestParamInfo<SchemaCase>& info) {
                             return std::string(info.param.title);
                         });

// ---- through the main window and the import window --------------------------------------

class ImportMenuTest : public ::testing::Test {
protected:
    // Declared first, so the settings hold while the other members are built and are given back
    // last.
    test::FormatSettingsGuard russian{text::FormatSettings::russian()};
    // Declared before the connection and the window that use it. Members are destroyed in reverse,
    // so the window goes first, then its connection, and the database file last.
    TempDatabase file;
    // Records the message boxes and answers them with Yes, so the question before writing does not
    // block the test.
    MessageRecorder messages{QMessageBox::Yes};
    tally::data::Connection connection;
    tally::app::MainWindow main{connection};
    // What the file dialog will return; empty means the user cancelled. It is read when the dialog
    // is asked for, so a test may set it right before starting the command.
    std::optional<QString> picked;
    QStringList filters;
    // Captures `this` and uses the two members above it, which must therefore be declared before
    // it. It also notes each filter text, so a test can tell how often a file was asked for.
    test::FilePicks picks{[this](const QString& filter) {
        filters << filter;
        return picked;
    }};

    void SetUp() override
    {
        // What the import remembers stays in this test's folder.
        main.setSettingsPath(file.filePath(QStringLiteral("Set.ini")));
        connection.database().setName(file.path());
        main.ledger().setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
        // Left running, the timer could fire in the event loop of the import window and bring
        // start-up work into the middle of a test.
        startUpTimer(main)->stop();
    }

    // Starts the command; `steps` act in the import window.
    void runImport(std::function<void(CsvImportDialog&)> steps)
    {
        // Looked up by object name and checked to be enabled and in its menu, so the command is
        // reached as a user would reach it.
        QAction* action = main.findChild<QAction*>(QStringLiteral("ImportCsvBtn"));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        const QMenu* service = main.menuBar()->findChild<QMenu*>(QStringLiteral("N1"));
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(service->actions().contains(action));
        EXPECT_EQ(action->text(), QStringLiteral("Импорт из CSV…"));
        // Has to be set up before the trigger: that call does not return until the modal window
        // closes, so the steps must already be waiting for it.
        const auto wait = whenModalOpens<CsvImportDialog>(std::move(steps));
        action->trigger();
        // Fails when the window did not open. Without it the steps, with their checks, would
        // simply not run and the test would pass.
        EXPECT_TRUE(wait.done());
    }
    static void clickImport(CsvImportDialog& d)
    {
        auto* button = d.findChild<QPushButton*>(QStringLiteral("ImportBtn"));
        ASSERT_NE(button, nullptr);
        // A click on a disabled button does nothing, so the state is checked first; the report is
        // printed because it says what the import objects to.
        ASSERT_TRUE(button->isEnabled())
            << d.findChild<QPlainTextEdit*>(QStringLiteral("ReportText"))->toPlainText().toStdString();
        button->click();
    }
    static QString report(CsvImportDialog& d)
    {
        return d.findChild<QPlainTextEdit*>(QStringLiteral("ReportText"))->toPlainText();
    }
    // Moves the combo box's selection with the keyboard to the item.
    static void choose(CsvImportDialog& d, const char* name, const QString& item)
    {
        auto* box = d.findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr);
        // findText returns -1 when there is no such item. The check has to stop here, or the loop
        // below would press Up without ever arriving.
        const int wanted = box->findText(item);
        ASSERT_GE(wanted, 0) << item.toStdString();
        box->setFocus();
        // One key press moves by one item, so the window gets the same change signals as from a
        // user.
        while (box->currentIndex() != wanted)
            QTest::keyClick(box, box->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    }
};

TEST_F(ImportMenuTest, TheDemoExportIsImportedOnceAndTheSecondTimeNothingIsNew)
{
    const TempDatabase demo(true);
    picked = file.filePath(QStringLiteral("демо.csv"));
    QString count;
    {
        // The inner scope closes the demo connection once the file is written, before the import
        // begins.
        tally::data::Connection demoConnection;
        demoConnection.database().setName(demo.path());
        ledger::Ledger demoLedger{demoConnection};
        ASSERT_EQ(EntryExport::writeFile(demoLedger, *picked, text::FormatSettings::current(), {}),
                  EntryExport::Result::Written);
        count = QString::number(demoLedger.entryCount());
    }

    runImport([&](CsvImportDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("EncodingBox"))->currentText(), QStringLiteral("UTF-8 с BOM"));
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("SeparatorBox"))->currentText(), QStringLiteral("«;»"));
        // Row 0 of the preview is the header line, and column 5 is the sixth field, the name.
        EXPECT_EQ(d.findChild<QTableWidget*>(QStringLiteral("PreviewGrid"))->item(0, 5)->text(),
                  QStringLiteral("Название операции"));
        EXPECT_TRUE(report(d).startsWith(QStringLiteral("Операций к записи: %1\nНовых проектов: 2 (Семья, Дача)\n"
                                                        "Новых годов: нет\nНепрочитанных строк нет.")
                                             .arg(count)))
            << report(d).toStdString();
        clickImport(d);
    });
    EXPECT_EQ(filters, QStringList{QStringLiteral("Файлы CSV|*.csv;*.txt|Все файлы|*")});
    // The question and then the result; a further box, such as an error, would change the count.
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[0].icon, QMessageBox::Question);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Записать в базу?\n\nОпераций к записи: ") + count));
    EXPECT_EQ(messages.shown()[1].text, QStringLiteral("Записано операций: %1.").arg(count));
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), count);
    // Compares the sums in both databases, so amounts lost or altered on the way show even when
    // the number of entries is right.
    EXPECT_EQ(file.scalar(QStringLiteral("select sum(SUMMA) from OPERATION")),
              demo.scalar(QStringLiteral("select sum(SUMMA) from OPERATION")));

    // The same file again: every line is marked as stored, none is to be
    // written; the user may still ask for them all.
    messages.clear();
    runImport([&](CsvImportDialog& d) {
        EXPECT_TRUE(report(d).startsWith(
            QStringLiteral("Операций к записи: 0\nУже есть в базе (пропускаются): %1\n").arg(count)))
            << report(d).toStdString();
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("ImportBtn"))->isEnabled());
        auto* onlyNew = d.findChild<QCheckBox*>(QStringLiteral("OnlyNewBox"));
        ASSERT_TRUE(onlyNew->isChecked());
        // Clicks near the left edge, where the box itself is drawn: a check box may be wider than
        // its text, and a click in the middle could then miss.
        QTest::mouseClick(onlyNew, Qt::LeftButton, {}, QPoint(4, onlyNew->height() / 2));
        // The placeholder stands twice, and one arg call fills both: the number to be written
        // equals the number already present.
        EXPECT_TRUE(report(d).startsWith(
            QStringLiteral("Операций к записи: %1\nУже есть в базе (будут записаны ещё раз): %1\n").arg(count)));
        EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("ImportBtn"))->isEnabled());
        // Closes the window without importing; it is modal, so the command would otherwise not
        // return.
        d.reject();
    });
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), count);
}

TEST_F(ImportMenuTest, ABankFileIsMappedByTheUserAndATooLongNameIsRefusedBeforeWriting)
{
    picked = file.filePath(QStringLiteral("банк.csv"));
    // No title row, tabs and code page 1251. The second line has a word where its amount should
    // be.
    writeFile(*picked, text::encodeCp1251(QStringLiteral("05.01.2026\tМагазин\t1 250,40\r\n"
                                                         "07.01.2026\tНеизвестно что\tмного\r\n"
                                                         "31.01.2026\tКомиссия\t30\r\n")));
    runImport([&](CsvImportDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("EncodingBox"))->currentText(),
                  QStringLiteral("Windows-1251"));
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("SeparatorBox"))->currentText(), QStringLiteral("табуляция"));
        // No column is known yet, so nothing can be imported until the user chooses.
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("ImportBtn"))->isEnabled());
        // The list counts columns from 1, unlike ImportMapping, where this is column 0.
        choose(d, "DaySource", QStringLiteral("столбец 1"));
        choose(d, "NameSource", QStringLiteral("столбец 2"));
        choose(d, "AmountSource", QStringLiteral("столбец 3"));
        // Chosen before typing, because the value's field is usable only once the project comes
        // from a fixed value.
        choose(d, "ProjectSource", QStringLiteral("для всего файла:"));
        auto* project = d.findChild<QLineEdit*>(QStringLiteral("ProjectValue"));
        ASSERT_TRUE(project->isEnabled());
        project->setFocus();
        test::typeText(project, QStringLiteral("Банк"));
        // The report follows once the typing pauses.
        const QString expected = QStringLiteral("Операций к записи: 2\nНовых проектов: 1 (Банк)\nНовых годов: нет\n"
                                                "Не удалось прочитать (не будут записаны): 1\n"
                                                "  строка 2: сумма «много» — не число");
        // Waits with the event loop running, for at most three seconds, as the report is renewed
        // only after a pause in typing. Reading it at once would find the old text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return report(d) == expected; }, 3000)) << report(d).toStdString();
        // A name longer than the database's column is refused before
        // anything is written, with the column's length.
        project->selectAll();
        // 120 characters against the column's 100. The value holds for the whole file, so one
        // problem is reported and the import is blocked altogether.
        test::typeText(project, QString(120, QChar(0x0416)));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return report(d).endsWith(QStringLiteral(
                    "весь файл: «Проект» для всего файла: название проекта длиннее 100 знаков (в нём 120)"));
            },
            3000))
            << report(d).toStdString();
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("ImportBtn"))->isEnabled());
        project->selectAll();
        test::typeText(project, QStringLiteral("Банк"));
        // Waits for the button itself, since clickImport does not wait and would fail on one that
        // is still disabled.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return d.findChild<QPushButton*>(QStringLiteral("ImportBtn"))->isEnabled(); }, 3000));
        clickImport(d);
    });
    ASSERT_EQ(messages.shown().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Joined with the project and ordered by id, which gives the order of writing. Year id 3 is
    // 2026, month 1 comes from the date, and kind 1 is an expense, the default for a file without
    // that column.
    EXPECT_EQ(file.rows(QStringLiteral("select p.NAME, o.ID_Y, o.ID_MON, o.KIND, o.NUM, o.CAPTION, o.SUMMA "
                                       "from OPERATION o join PROJECTS p on p.ID = o.ID_PRO order by o.ID")),
              (QStringList{"Банк;3;1;1;05.01.2026;Магазин;1250,4", "Банк;3;1;1;31.01.2026;Комиссия;30"}));
    // One project for both entries; the long name typed in between left nothing behind.
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from PROJECTS")), QStringLiteral("1"));
}

// A name a spreadsheet wrote over three lines, among ordinary lines: the
// window names it with its lines, and it is stored on one line unless the
// user ticks the box that keeps the breaks.
class MultiLineImportTest : public ImportMenuTest, public ::testing::WithParamInterface<CsvEncoding> {};

TEST_P(MultiLineImportTest, ANameOverThreeLinesIsShownAsSuchAndStoredOnOneLineUnlessKept)
{
    const bool cp1251 = GetParam() == CsvEncoding::Cp1251;
    const QString text = QStringLiteral("Год;Месяц;Проект;Вид;День;Название операции;Сумма\r\n"
                                        "2026;Март;Семья;Расход;05.03.2026;Хлеб;10\r\n"
                                        "2026;Март;Семья;Расход;06.03.2026;Молоко;20\r\n"
                                        "2026;Март;Семья;Расход;07.03.2026;\"Оплата\r\n  за свет\r\nпо счёту\";30\r\n"
                                        "2026;Март;Семья;Приход;;Зарплата;50000\r\n");
    picked = file.filePath(QStringLiteral("выписка.csv"));
    writeFile(*picked, cp1251 ? text::encodeCp1251(text) : text.toUtf8());
    // Order by id is the order of writing, so a line added by the second import comes last.
    const QString captions = QStringLiteral("select o.CAPTION from OPERATION o order by o.ID");

    runImport([&](CsvImportDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("EncodingBox"))->currentText(),
                  cp1251 ? QStringLiteral("Windows-1251") : QStringLiteral("UTF-8"));
        const auto* preview = d.findChild<QTableWidget*>(QStringLiteral("PreviewGrid"));
        // Five records, header included, although the file has seven lines: a record takes one row
        // whatever its number of lines.
        ASSERT_EQ(preview->rowCount(), 5);
        EXPECT_EQ(preview->verticalHeaderItem(3)->text(), QStringLiteral("4–6"));
        EXPECT_EQ(preview->verticalHeaderItem(4)->text(), QStringLiteral("7"));
        auto* keep = d.findChild<QCheckBox*>(QStringLiteral("KeepLineBreaksBox"));
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(keep->text(), QStringLiteral("Сохранять переносы строк в названиях"));
        EXPECT_FALSE(keep->accessibleName().isEmpty());
        EXPECT_FALSE(keep->isChecked());
        EXPECT_EQ(report(d), QStringLiteral("Операций к записи: 4\nНовых проектов: 1 (Семья)\nНовых годов: нет\n"
                                            "Записей в нескольких строках (переносы строк заменяются пробелами): 1\n"
                                            "  строки 4–6: название в нескольких строках\n"
                                            "Непрочитанных строк нет."));
        const auto* entries = d.findChild<QTableWidget*>(QStringLiteral("EntriesGrid"));
        // Row 2 is the third entry, as this grid leaves out the header.
        EXPECT_EQ(entries->item(2, CsvImportDialog::NameColumn)->text(), QStringLiteral("Оплата за свет по счёту"));
        clickImport(d);
    });
    ASSERT_EQ(messages.shown().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // The question before writing repeats the notice, so the user sees it even without reading the
    // window's report.
    EXPECT_TRUE(messages.shown()[0].text.contains(QStringLiteral("строки 4–6: название в нескольких строках")));
    EXPECT_EQ(file.rows(captions), (QStringList{"Хлеб", "Молоко", "Оплата за свет по счёту", "Зарплата"}));

    // Again with the breaks kept: only that line is new now.
    messages.clear();
    runImport([&](CsvImportDialog& d) {
        auto* keep = d.findChild<QCheckBox*>(QStringLiteral("KeepLineBreaksBox"));
        // The box is off again in a new window, and with the name on one line all four entries are
        // found in the database.
        EXPECT_TRUE(report(d).startsWith(QStringLiteral("Операций к записи: 0\n"))) << report(d).toStdString();
        QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(4, keep->height() / 2));
        ASSERT_TRUE(keep->isChecked());
        // With the breaks kept, the name no longer equals the stored one on a single line, so that
        // entry is new while the other three are still recognised.
        EXPECT_EQ(report(d), QStringLiteral("Операций к записи: 1\nУже есть в базе (пропускаются): 3\n"
                                            "Новых проектов: нет\nНовых годов: нет\n"
                                            "Записей в нескольких строках (переносы строк в названиях "
                                            "сохраняются): 1\n"
                                            "  строки 4–6: название в нескольких строках\n"
                                            "Непрочитанных строк нет."));
        clickImport(d);
    });
    ASSERT_EQ(messages.shown().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Both forms are now stored: the first import's line stays as it was and the new one is added.
    EXPECT_EQ(file.rows(captions), (QStringList{"Хлеб", "Молоко", "Оплата за свет по счёту", "Зарплата",
                                                "Оплата\r\n  за свет\r\nпо счёту"}));
}

// The same file in two encodings: line breaks inside quotes and line numbers must not depend on
// how letters are encoded.
INSTANTIATE_TEST_SUITE_P(Encodings, MultiLineImportTest, ::testing::Values(CsvEncoding::Utf8, CsvEncoding::Cp1251),
                         [](const ::testing::TestParamInfo<CsvEncoding>& info) {
                             return std::string(info.param == CsvEncoding::Cp1251 ? "cp1251" : "utf8");
                         });

TEST_F(ImportMenuTest, NoFileChosenOpensNothingAndAMissingFileIsReported)
{
    QAction* action = main.findChild<QAction*>(QStringLiteral("ImportCsvBtn"));
    ASSERT_NE(action, nullptr);
    // `picked` is still empty, which stands for a cancelled dialog. The action is triggered
    // directly, not through runImport, because that expects a window to open.
    action->trigger();
    // Shows that the file was asked for, so the silence afterwards comes from the cancel and not
    // from a command that did nothing.
    EXPECT_EQ(filters.size(), 1);
    EXPECT_TRUE(messages.shown().isEmpty());

    // A path in the test's own folder that no one has written to.
    picked = file.filePath(QStringLiteral("нет.csv"));
    action->trigger();
    // The error comes as a message box that names the path; again no import window is expected.
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Не удалось прочитать файл «%1»: ").arg(*picked)));
}

} // namespace
