// Bank statements in: the banks' layouts recognised, the kind from the
// amount's sign, failed payments left out, days without their time, only
// the lines not stored yet, rules learned from the user, and the last
// import taken back.

#include "app/main_window.h"
#include "data/connection.h"
#include "exchange/bank_presets.h"
#include "exchange/csv_import.h"
#include "exchange/csv_import_dialog.h"
#include "exchange/csv_source.h"
#include "exchange/import_memory.h"
#include "exchange/import_rule_dialogs.h"
#include "exchange/import_undo_file.h"
#include "ledger/ledger.h"
#include "platform/text/clock.h"
#include "platform/text/cp1251.h"
#include "platform/text/error.h"
#include "platform/text/format_settings.h"
#include "support/guards.h"
#include "support/gui.h"
#include "support/ledger_fixture.h"
#include "support/message_recorder.h"
#include "support/modal.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "support/window_parts.h"
#include "platform/widgets/file_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tally;
using tally::exchange::BankPresets;
using tally::exchange::CsvEncoding;
using tally::exchange::CsvImport;
using tally::exchange::CsvImportDialog;
using tally::exchange::CsvSource;
using tally::exchange::ImportField;
using tally::exchange::ImportMapping;
using tally::exchange::ImportMemory;
using tally::exchange::ImportPlan;
using tally::exchange::ImportRule;
using tally::exchange::ImportTargets;
using tally::ledger::Kind;
using tally::test::MessageRecorder;
using tally::test::TempDatabase;
using tally::test::whenModalOpens;

namespace {

// ---- statements as the banks write them ----------------------------------------------

// A card statement line: the moment, status, the amount in the card's
// currency and in roubles, the description.
struct CardLine {
    // Starts with dd.MM.yyyy, because tinkoffText cuts the payment date out of its first ten
    // characters: "01.12.2026 09:15:00" gives "01.12.2026".
    QString moment;
    // Decides whether the line becomes an entry: a line marked OK is read, a FAILED one is counted
    // in ImportPlan::declined and gives no entry.
    QString status;
    // Differs from roubles when the card paid in another currency. The STEAMGAMES.COM line has
    // -9,99 USD here and -915,47 in roubles, and the expected entry of 915.47 shows which of the
    // two columns the import must take.
    QString amount;
    QString currency;
    QString roubles;
    QString description;
};

// Every field quoted, ";" between, CRLF.
QString tinkoffText(const QList<CardLine>& lines)
{
    // Fifteen titles, in the same order as the fields list in the loop. A title added, dropped or
    // moved here needs the same change there, or values land under the wrong heading.
    QStringList out{QStringLiteral(
        "\"Дата операции\";\"Дата платежа\";\"Номер карты\";\"Статус\";\"Сумма операции\";\"Валюта операции\";"
        "\"Сумма платежа\";\"Валюта платежа\";\"Кэшбэк\";\"Категория\";\"MCC\";\"Описание\";"
        "\"Бонусы (включая кэшбэк)\";\"Округление на инвесткопилку\";\"Сумма операции с округлением\"")};
    for (const CardLine& l : lines) {
        // Filled by position. The operation amount is fifth, the rouble amount seventh and again
        // fifteenth, and the description twelfth, matching the title line above.
        const QStringList fields{l.moment,
                                 l.moment.left(10),
                                 QStringLiteral("*1234"),
                                 l.status,
                                 l.amount,
                                 l.currency,
                                 l.roubles,
                                 QStringLiteral("RUB"),
                                 QString(),
                                 QStringLiteral("Разное"),
                                 QStringLiteral("5411"),
                                 l.description,
                                 QStringLiteral("0,00"),
                                 QStringLiteral("0,00"),
                                 l.roubles};
        QStringList quoted;
        // A quote inside a value is doubled, the CSV way of writing it within a quoted field.
        // QString(f) makes a copy first, since replace() changes the string it is called on and f
        // is const.
        for (const QString& f : fields)
            quoted << QLatin1Char('"') + QString(f).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                          + QLatin1Char('"');
        out << quoted.join(QLatin1Char(';'));
    }
    // join() puts the line break between lines and the last one is added by hand, so the file ends
    // with CRLF even when it holds just the title line.
    return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// As the bank writes it: code page 1251.
QByteArray tinkoffStatement(const QList<CardLine>& lines)
{
    // The statement's letters, including «ё», all have a place in code page 1251, so nothing is
    // lost on the way. A test description with a character outside that page would not come back
    // as written.
    return text::encodeCp1251(tinkoffText(lines));
}

// Unquoted, income marked with "+".
QString sberbankText(const QStringList& rows)
{
    // Rows are passed whole and nothing is escaped, so a semicolon inside a value would shift the
    // columns after it. Each row must already carry its eight fields, with an empty one written as
    // ";;", as in the second row of the sberbank case.
    return QStringLiteral("Дата операции;Дата обработки;Код авторизации;Категория;Описание;Сумма в валюте счёта;"
                          "Сумма в валюте операции;Валюта операции\r\n")
           + rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QByteArray encoded(const QString& text, CsvEncoding encoding)
{
    // There is no default label, so a compiler that warns about switches can point at an
    // enumerator without a case. The return after the switch gives empty bytes for such a value.
    switch (encoding) {
    case CsvEncoding::Utf8WithMark:
        // EF BB BF is the UTF-8 byte order mark. What follows is identical to the plain UTF-8
        // case, so the mark is the single difference a test sees between the two.
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case CsvEncoding::Utf8:
        return text.toUtf8();
    case CsvEncoding::Cp1251:
        return text::encodeCp1251(text);
    }
    return {};
}

// Five lines of which four become entries, so tests that use this list expect 4 stored and 1
// declined. It has to stay above kStatements: that array calls tinkoffText(kDecemberCard) while it
// is being initialised, and within one source file such objects are initialised in the order they
// are defined.
const QList<CardLine> kDecemberCard = {
    {"01.12.2026 09:15:00", "OK", "-1 250,40", "RUB", "-1 250,40", "Пятёрочка"},
    {"02.12.2026 19:42:00", "OK", "-9,99", "USD", "-915,47", "STEAMGAMES.COM"},
    {"03.12.2026 12:00:00", "FAILED", "-5 000,00", "RUB", "-5 000,00", "Перевод"},
    {"05.12.2026 10:00:00", "OK", "85 000,00", "RUB", "85 000,00", "Зарплата"},
    {"07.12.2026 08:30:00", "OK", "-350,00", "RUB", "-350,00", "Яндекс Такси"},
};
// Three good lines, all later than 08.12, so appended to kDecemberCard they make a file with seven
// readable lines. The window test relies on that gap: it picks the new rows out of the database
// with NUM > '08.12.2026'. The last line is positive and therefore income.
const QList<CardLine> kNextWeekCard = {
    {"09.12.2026 13:10:00", "OK", "-2 100,00", "RUB", "-2 100,00", "Пятёрочка"},
    {"11.12.2026 22:05:00", "OK", "-420,00", "RUB", "-420,00", "Яндекс Такси"},
    {"12.12.2026 10:00:00", "OK", "1 500,00", "RUB", "1 500,00", "Возврат"},
};

ImportTargets targets()
{
    // Stands in for what the database would supply, so the planning tests run without one. The
    // year 2026 is paired with 3, the same number the database tests use for that year in SheetKey
    // and in ID_Y.
    ImportTargets t;
    const QStringList names = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // Month numbers start at 1 while the list starts at 0: names[11], «Декабрь», is stored with
    // 12.
    for (int i = 0; i < names.size(); ++i)
        t.months.append({i + 1, names[i]});
    t.years = {{2026, 3}};
    // The one project that counts as known. A plan that sends a line anywhere else must report it
    // in newProjects, as the rules test expects for «Транспорт».
    t.projects = {QStringLiteral("Семья")};
    return t;
}

// The kind, day, name and amount of each entry, as one text.
QStringList entriesOf(const ImportPlan& plan)
{
    // The amount is dereferenced without a check, so each entry must have one, while an entry
    // without a day prints "-". The time is printed too, which is how a dropped time shows up as
    // 00:00. Amounts are rounded to two decimals, so this text cannot show a smaller difference;
    // SignTest compares the number itself for that.
    QStringList out;
    for (const ledger::NewEntry& e : plan.entries)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(e.kind == Kind::Expense ? QStringLiteral("расход") : QStringLiteral("приход"),
                        e.entry.day ? e.entry.day->toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("-"),
                        e.project, e.entry.name, QString::number(*e.entry.amount, 'f', 2));
    return out;
}

// One statement and what must come of it. The text is kept unencoded, because the test encodes it
// itself, once for each encoding. The expected entries are written in the form entriesOf()
// produces.
struct StatementCase {
    const char* title;
    QString text;
    QString bank;
    QStringList entries;
    // Lines left out because of their status. They are counted apart from the plan's problems: the
    // test wants no problems even where this is 1.
    int declined;
};

// The cases differ in what tells the kind. In the Sberbank layout a plain "1 234,56" is an expense
// and "+50 000,00" is income; in the general layout a plain "12,5" is income and "-99,90" an
// expense. With separate columns, "-310,50" under «Списание» is an expense of 310.50. Statuses
// match in any case, so «исполнено» passes like «Исполнено». The window test takes the last case
// as kStatements[4], so a new case belongs at the end.
const StatementCase kStatements[] = {
    {"tinkoff",
     tinkoffText(kDecemberCard),
     QStringLiteral("Тинькофф"),
     {"расход 01.12.2026 00:00 Семья Пятёрочка 1250.40", "расход 02.12.2026 00:00 Семья STEAMGAMES.COM 915.47",
      "приход 05.12.2026 00:00 Семья Зарплата 85000.00", "расход 07.12.2026 00:00 Семья Яндекс Такси 350.00"},
     1},
    {"sberbank",
     sberbankText({"14.12.2026 10:05;15.12.2026;123456;Супермаркеты;ВкусВилл;1 234,56;1 234,56;RUB",
                   "15.12.2026 09:00;15.12.2026;;Перевод;Зарплата;+50 000,00;+50 000,00;RUB"}),
     QStringLiteral("Сбербанк"),
     {"расход 14.12.2026 00:00 Семья ВкусВилл 1234.56", "приход 15.12.2026 00:00 Семья Зарплата 50000.00"},
     0},
    {"generic bank, debit and credit columns",
     QStringLiteral("Дата;Описание;Списание;Зачисление;Остаток\n20.12.2026;Аптека;-310,50;;1000\n"
                    "21.12.2026;Кешбэк;;45,00;1045\n"),
     QStringLiteral("Банк (общий вид)"),
     {"расход 20.12.2026 00:00 Семья Аптека 310.50", "приход 21.12.2026 00:00 Семья Кешбэк 45.00"},
     0},
    {"generic bank, signed amounts, status",
     QStringLiteral("Дата операции;Сумма;Назначение платежа;Статус\r\n"
                    "22.12.2026 18:00:00;-99,90;Кино;Исполнено\r\n"
                    "23.12.2026 18:00:00;-10;Кино;Отклонено\r\n"
                    "24.12.2026;12,5;Проценты;исполнено\r\n"),
     QStringLiteral("Банк (общий вид)"),
     {"расход 22.12.2026 00:00 Семья Кино 99.90", "приход 24.12.2026 00:00 Семья Проценты 12.50"},
     1},
    {"generic bank, operation titles",
     QStringLiteral("Дата операции;Описание;Сумма операции;Тип операции\r\n"
                    "26.12.2026;Пятёрочка;-410,00;Покупка\r\n"
                    "27.12.2026;Зарплата;30 000,00;Зачисление\r\n"),
     QStringLiteral("Банк (общий вид)"),
     {"расход 26.12.2026 00:00 Семья Пятёрочка 410.00", "приход 27.12.2026 00:00 Семья Зарплата 30000.00"},
     0},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// StatementCase. With it a failure names the case by its title instead of dumping the bytes of the
// object.
void PrintTo(const StatementCase& c, std::ostream* os)
{
    *os << c.title;
}

// Used twice: crossed with the five statements it gives fifteen parameterised tests, and the
// window test loops over it.
const CsvEncoding kEncodings[] = {CsvEncoding::Utf8, CsvEncoding::Utf8WithMark, CsvEncoding::Cp1251};

using StatementInEncoding = std::tuple<StatementCase, CsvEncoding>;

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name, and the
// names must differ. The encoding suffix keeps the three runs of a statement apart, and other
// characters become "_": "generic bank, signed amounts, status" with a byte order mark turns into
// "generic_bank__signed_amounts__status_utf8_bom".
std::string statementName(const ::testing::TestParamInfo<StatementInEncoding>& info)
{
    const CsvEncoding e = std::get<1>(info.param);
    std::string name = std::string(std::get<0>(info.param).title) + "_"
                       + (e == CsvEncoding::Utf8           ? "utf8"
                          : e == CsvEncoding::Utf8WithMark ? "utf8_bom"
                                                           : "cp1251");
    // std::isalnum is undefined for negative values other than EOF, and char may be signed, hence
    // the cast to unsigned char.
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
}

// Fixture for the parameterised runs, which are registered under the Banks/ prefix. The plain
// TEST(StatementTest, ...) cases share the name but not this class, since TEST derives from
// ::testing::Test; they cannot call GetParam().
class StatementTest : public ::testing::TestWithParam<StatementInEncoding> {};

// Each layout, in whichever encoding the file comes, is read in that
// encoding, recognised from its title line and read with its rules: the
// amount in roubles, the kind from the sign (stored without it), only
// successful lines, the day without its time; a project typed with other
// case and blanks is the stored one.
TEST_P(StatementTest, IsRecognisedAndReadAsTheBankMeansIt)
{
    const auto& [c, encoding] = GetParam();
    // read() gets bytes alone, with no hint about the encoding, so the next check shows that the
    // encoding was worked out from the content.
    const auto table = CsvSource::read(encoded(c.text, encoding));
    EXPECT_EQ(table.encoding, encoding);
    // No doubt may be raised here: these statements have one sensible reading, and a doubt would
    // make the window ask the user to choose.
    EXPECT_FALSE(CsvSource::encodingDoubt(table));
    const auto bank = BankPresets::recognise(table);
    // Fatal, because the optional is dereferenced in the lines that follow.
    ASSERT_TRUE(bank.has_value());
    EXPECT_EQ(bank->name, c.bank);
    ImportMapping m = bank->mapping;
    // The preset must already offer a fixed project, since a bank statement has no project column.
    // The value is then replaced with one in lower case and with blanks around it, while the
    // expected entries still say «Семья».
    ASSERT_TRUE(m.fixedOf(ImportField::Project).has_value());
    m.fixedOf(ImportField::Project) = QStringLiteral(" семья ");
    const ImportPlan plan = CsvImport::plan(table, m, targets(), text::FormatSettings::russian());
    EXPECT_TRUE(plan.problems.isEmpty()) << plan.report().toStdString();
    EXPECT_EQ(entriesOf(plan), c.entries);
    EXPECT_EQ(plan.declined, c.declined);
    // Completes the check of " семья ": it must be matched to the stored project and not be
    // announced as a new one.
    EXPECT_TRUE(plan.newProjects.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Banks, StatementTest,
                         ::testing::Combine(::testing::ValuesIn(kStatements), ::testing::ValuesIn(kEncodings)),
                         statementName);

// Bytes that are UTF-8 and yet read there as no Russian text: the window
// shows both readings for the user to pick.
TEST(StatementTest, BytesThatFitBothEncodingsShowBothReadings)
{
    // In code page 1251 «П» is CF and «»» is BB. Read as UTF-8, the pair CF BB is one valid
    // character: the bits 01111 and 111011 join into 0x03FB. So the bytes pass as UTF-8 without an
    // error, and validity alone cannot settle the encoding.
    const QByteArray bytes = "Date;Name;Amount\n05.12.2026;" + text::encodeCp1251(QStringLiteral("П»")) + ";50\n";
    const auto table = CsvSource::read(bytes);
    // UTF-8 stays the chosen reading even in doubt; the other one is only offered beside it.
    ASSERT_EQ(table.encoding, CsvEncoding::Utf8);
    const auto doubt = CsvSource::encodingDoubt(table);
    ASSERT_TRUE(doubt);
    // The sample shown to the user is the data line, not the title line. The titles are plain
    // ASCII and look the same in both encodings, so they would not help to choose.
    EXPECT_EQ(doubt->asCp1251, QStringLiteral("05.12.2026;П»;50"));
    EXPECT_EQ(doubt->asUtf8, QStringLiteral("05.12.2026;") + QChar(0x03FB) + QStringLiteral(";50"));
}

// A title line and what it is: a bank's layout, or (none) a list read by
// its columns.
struct LayoutCase {
    const char* titles;
    const char* bank; // empty: the user's own list
};

// The near misses: a person's own list shares titles with the banks'.
const LayoutCase kLayouts[] = {
    {"Дата;Описание;Сумма;Вид", ""},
    {"дата ; описание ; сумма ; вид", ""},
    {"Дата;Описание;Сумма", ""},
    {"Дата;Наименование;Сумма;Проект", ""},
    {"Год;Месяц;Проект;Вид;День;Название операции;Сумма", ""},
    {"Дата операции;Описание;Сумма;Вид", ""},
    {"Дата;Описание;Сумма;Статус", "Банк (общий вид)"},
    {"Дата операции;Описание;Сумма", "Банк (общий вид)"},
    {"Дата;Описание;Сумма операции", "Банк (общий вид)"},
    {"Дата;Описание;Расход;Приход", "Банк (общий вид)"},
    {"Дата проводки;Контрагент;Сумма в рублях", "Банк (общий вид)"},
};

TEST(StatementTest, AUsersOwnListIsReadByItsColumnsAndABankOnlyByItsMarks)
{
    // One title can tip the decision. «Дата;Описание;Сумма» is a person's list, yet adding
    // «Статус» or writing «Сумма операции» makes it a bank's. A «Вид» column works the other way:
    // «Дата операции;Описание;Сумма» is a bank's, and with «Вид» added it is a list again.
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.titles);
        const auto bank = BankPresets::recognise(CsvSource::read(QString::fromUtf8(c.titles).toUtf8() + "\n"));
        EXPECT_EQ(bank ? bank->name : QString(), QString::fromUtf8(c.bank));
    }
    // A file that starts straight with data, here separated by tabs, has no titles to recognise
    // and must not be taken for a bank's.
    EXPECT_FALSE(BankPresets::recognise(CsvSource::read(QStringLiteral("05.01.2026\tХлеб\t5\r\n").toUtf8())));

    // The list's «Вид» gives the kind: an expense of 50 is an expense, however written.
    const auto list = CsvSource::read(text::encodeCp1251(
        QStringLiteral("Дата;Описание;Сумма;Вид\r\n05.12.2026;Хлеб;50;Расход\r\n06.12.2026;Премия;1 000;Приход\r\n")));
    ASSERT_FALSE(BankPresets::recognise(list));
    // With no preset to use, the columns are found by their titles. The list has no project
    // column, so the project is set as a fixed value on the next line, as the window would do from
    // its field.
    ImportMapping m = ImportMapping::fromHeader(list);
    m.fixedOf(ImportField::Project) = QStringLiteral("Семья");
    m.keepTime = false;
    // Both amounts are written without a sign, so the different kinds of the two entries can come
    // from the «Вид» column alone. "1 000" also checks that a blank between thousands is read as
    // part of the number.
    const ImportPlan plan = CsvImport::plan(list, m, targets(), text::FormatSettings::russian());
    EXPECT_EQ(entriesOf(plan), (QStringList{"расход 05.12.2026 00:00 Семья Хлеб 50.00",
                                            "приход 06.12.2026 00:00 Семья Премия 1000.00"}));
}

// One amount as written in a file, the rule it is read under, and the kind and number that must be
// stored.
struct SignCase {
    const char* title;
    ImportMapping::KindRule rule;
    QString amount;
    Kind kind;
    double stored;
};

void PrintTo(const SignCase& c, std::ostream* os)
{
    *os << c.title;
}

// Zero carries no minus, so under MinusIsExpense it counts as income. Under PlusIsIncome an amount
// without a sign is an expense. KindField takes the kind from elsewhere and leaves the number
// untouched, which is why -12,30 stays -12.3 there and loses its sign under the other rules.
const SignCase kSigns[] = {
    {"minus is expense: minus", ImportMapping::KindRule::MinusIsExpense, "-12,30", Kind::Expense, 12.3},
    {"minus is expense: plain", ImportMapping::KindRule::MinusIsExpense, "12,30", Kind::Income, 12.3},
    {"minus is expense: zero", ImportMapping::KindRule::MinusIsExpense, "0", Kind::Income, 0},
    {"minus is income: minus", ImportMapping::KindRule::MinusIsIncome, "-12,30", Kind::Income, 12.3},
    {"minus is income: plain", ImportMapping::KindRule::MinusIsIncome, "12,30", Kind::Expense, 12.3},
    {"plus is income: plus", ImportMapping::KindRule::PlusIsIncome, "+12,30", Kind::Income, 12.3},
    {"plus is income: plain", ImportMapping::KindRule::PlusIsIncome, "12,30", Kind::Expense, 12.3},
    {"kind column keeps the sign", ImportMapping::KindRule::KindField, "-12,30", Kind::Expense, -12.3},
};

// Runs each sign case through CsvImport::plan on a file of a single line, with the mapping built
// by hand instead of taken from a preset.
class SignTest : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignTest, GivesTheKindAndStoresTheAmountWithoutItsSign)
{
    const SignCase& c = GetParam();
    // The file has no title line, so the columns are given by their index, counted from 0.
    const auto table = CsvSource::read(QStringLiteral("05.12.2026;Строка;%1\r\n").arg(c.amount).toUtf8());
    ImportMapping m;
    m.columnOf(ImportField::Day) = 0;
    m.columnOf(ImportField::Name) = 1;
    m.columnOf(ImportField::Amount) = 2;
    m.fixedOf(ImportField::Project) = QStringLiteral("Семья");
    m.fixedOf(ImportField::Kind) = QStringLiteral("Расход"); // counts only with the kind rule
    m.kindRule = c.rule;
    const ImportPlan plan = CsvImport::plan(table, m, targets(), text::FormatSettings::russian());
    // Fatal, because entries[0] is read next; the report printed with a failure says why the line
    // was refused.
    ASSERT_EQ(plan.entries.size(), 1) << plan.report().toStdString();
    EXPECT_EQ(plan.entries[0].kind, c.kind);
    // The stored amount is an optional compared directly with a double: an empty one counts as
    // unequal, so no separate check for a value is needed. The comparison is exact, unlike the two
    // decimals of entriesOf().
    EXPECT_EQ(plan.entries[0].entry.amount, c.stored); // exactly the number read
}

INSTANTIATE_TEST_SUITE_P(Rules, SignTest, ::testing::ValuesIn(kSigns),
                         [](const ::testing::TestParamInfo<SignCase>& info) {
                             std::string name = info.param.title;
                             // As for the statement names, what GoogleTest does not accept becomes
                             // an underscore: "minus is expense: zero" turns into
                             // "minus_is_expense__zero".
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                             return name;
                         });

TEST(StatementTest, ADebitAndCreditPairRefusesALineWithBothOrNeither)
{
    const auto table = CsvSource::read(QStringLiteral("Дата;Описание;Расход;Приход\r\n"
                                                      "01.12.2026;Оба;5;6\r\n01.12.2026;Ни одного;;\r\n")
                                           .toUtf8());
    // recognise() can be dereferenced directly, as this very title line is one of kLayouts' bank
    // rows. A change to the recognition that drops it would show there first.
    ImportMapping m = BankPresets::recognise(table)->mapping;
    m.fixedOf(ImportField::Project) = QStringLiteral("Семья");
    const ImportPlan plan = CsvImport::plan(table, m, targets(), text::FormatSettings::russian());
    EXPECT_TRUE(plan.entries.isEmpty());
    // Line numbers count from 1 and include the title line, so the first data line is 2. A refused
    // line is listed here with its reason, while a line declined by its status is just counted.
    EXPECT_EQ(plan.problems, (QList<exchange::LineProblem>{{2, QStringLiteral("сумма и в расходе, и в приходе")},
                                                           {3, QStringLiteral("нет суммы")}}));
}

TEST(StatementTest, TheTimeIsKeptOnlyWhenAsked)
{
    // One line is enough: the first, with the moment 01.12.2026 09:15:00.
    const auto table = CsvSource::read(tinkoffStatement(kDecemberCard.mid(0, 1)));
    ImportMapping m = BankPresets::recognise(table)->mapping;
    m.fixedOf(ImportField::Project) = QStringLiteral("Семья");
    // Turns round what the preset chose. The same line gives 00:00 in the parameterised test,
    // where keepTime is left as the preset has it.
    m.keepTime = true;
    const ImportPlan plan = CsvImport::plan(table, m, targets(), text::FormatSettings::russian());
    ASSERT_EQ(plan.entries.size(), 1);
    EXPECT_EQ(plan.entries[0].entry.day, QDateTime(QDate(2026, 12, 1), QTime(9, 15)));
}

// The first rule that fits names the line; the rest of the line stays as read.
TEST(StatementTest, RulesNameTheLinesWhoseDescriptionHoldsTheirText)
{
    const auto table = CsvSource::read(tinkoffStatement(kDecemberCard));
    ImportMapping m = BankPresets::recognise(table)->mapping;
    m.fixedOf(ImportField::Project) = QStringLiteral("Семья");
    // Rules match in any case. The first and the third both fit «Яндекс Такси», and the order
    // decides: «Не этот» must appear nowhere, not even among the new projects. The second has an
    // empty name, so «Пятёрочка» keeps its own, and its project "  семья" is resolved to the known
    // «Семья».
    const QList<ImportRule> rules = {
        {QStringLiteral("яндекс такси"), QStringLiteral("Транспорт"), QStringLiteral("Такси")},
        {QStringLiteral("ПЯТЁРОЧКА"), QStringLiteral("  семья"), QString()},
        {QStringLiteral("Такси"), QStringLiteral("Не этот"), QString()}};
    const ImportPlan plan = CsvImport::plan(table, m, targets(), text::FormatSettings::russian(), rules);
    EXPECT_EQ(entriesOf(plan), (QStringList{"расход 01.12.2026 00:00 Семья Пятёрочка 1250.40",
                                            "расход 02.12.2026 00:00 Семья STEAMGAMES.COM 915.47",
                                            "приход 05.12.2026 00:00 Семья Зарплата 85000.00",
                                            "расход 07.12.2026 00:00 Транспорт Такси 350.00"}));
    // Parallel to plan.entries: for each entry the index of the rule that named it, or -1 for
    // none. «Пятёрочка» was named by rule 1 and the taxi by rule 0. The FAILED line has no entry
    // and so no place in this list either.
    EXPECT_EQ(plan.rules, (QList<int>{1, -1, -1, 0}));
    EXPECT_EQ(plan.newProjects, QStringList{"Транспорт"});
}

// ---- what is remembered -----------------------------------------------------------------

TEST(ImportMemoryTest, KeepsMappingsFoldersAndRulesInItsFile)
{
    QTemporaryDir dir;
    // The memory's file is placed by the path of the settings file: the same folder, with the name
    // Import.ini instead of Set.ini.
    const ImportMemory memory = ImportMemory::besideSettings(dir.filePath(QStringLiteral("Set.ini")));
    EXPECT_EQ(memory.path(), dir.filePath(QStringLiteral("Import.ini")));
    const QStringList titles{"Дата", "Что", "Сколько"};
    EXPECT_FALSE(memory.mappingFor(titles));

    ImportMapping m;
    m.headerRow = true;
    m.columnOf(ImportField::Day) = 0;
    m.columnOf(ImportField::Name) = 1;
    m.columnOf(ImportField::Amount) = 2;
    // The semicolon and the quotes are there on purpose: a value with characters that usually
    // separate or delimit fields must come back whole.
    m.fixedOf(ImportField::Project) = QStringLiteral("Дача; «летняя»");
    m.kindRule = ImportMapping::KindRule::MinusIsIncome;
    m.creditColumn = 4;
    m.statusColumn = 3;
    m.goodStatuses = QStringList{"OK", "Исполнено"};
    memory.rememberMapping(titles, m);
    // The titles are the key, compared without regard to case or surrounding blanks. The set has
    // to be the same, though: two of the three titles find nothing, as checked below.
    const auto back = memory.mappingFor(QStringList{" дата", "ЧТО", "Сколько "});
    ASSERT_TRUE(back);
    // Comparing the two texts covers every setting that mappingText() writes in one go, without
    // listing the fields here.
    EXPECT_EQ(ImportMemory::mappingText(*back), ImportMemory::mappingText(m));
    EXPECT_EQ(back->fixedOf(ImportField::Project), QStringLiteral("Дача; «летняя»"));
    EXPECT_FALSE(memory.mappingFor(QStringList{"Дата", "Что"}));
    EXPECT_FALSE(ImportMemory::mappingFromText(QStringLiteral("1\t1\t9\t-1\t-1\t\t0\t-1\t-1\t-1\t-1\t0\t1\t2")));

    EXPECT_EQ(memory.folder(QStringLiteral("Import")), QString());
    memory.rememberFolder(QStringLiteral("Import"), dir.path());
    EXPECT_EQ(memory.folder(QStringLiteral("Import")), dir.path());
    memory.rememberFolder(QStringLiteral("Import"), dir.filePath(QStringLiteral("нет такой")));
    EXPECT_EQ(memory.folder(QStringLiteral("Import")), QString()); // gone: the picker starts where it would

    // Quotes at the start and end and a trailing blank are the parts that settings files tend to
    // strip, so the second rule checks that they survive.
    const QList<ImportRule> rules{{"Такси", "Транспорт", ""}, {"\"Аптека", "Здоровье", "Лекарства \""}};
    memory.setRules(rules);
    EXPECT_EQ(memory.rules(), rules);
    // Saving a shorter list must replace the longer one: after this the first rule is gone, and no
    // leftover of the two-rule list may be read back.
    memory.setRules({rules[1]});
    EXPECT_EQ(memory.rules(), QList<ImportRule>{rules[1]});
}

// ---- the database ---------------------------------------------------------------------

// The last import kept for a later run reads back as written, to the
// amount's last bit and a name with tabs and line breaks; a file cut short
// or of another kind is no import.
TEST(ImportUndoFileTest, KeepsTheLastImportAsWritten)
{
    QTemporaryDir dir;
    const exchange::ImportUndoFile undo(dir.filePath(QStringLiteral("LastImport.txt")));
    // Before anything is kept there is no file, and that reads as "no import" and not as an error.
    EXPECT_FALSE(undo.kept());
    ledger::ImportedRows rows;
    // 0.1 + 0.2 is not the same double as 0.3: it is about 0.30000000000000004. A file that wrote
    // the amount with too few digits would give back a different number. The 250 milliseconds test
    // the time in the same way.
    ledger::IndexedEntry a{7, 3, 12, 2, Kind::Expense, QDate(2026, 12, 5), QTime(9, 15, 0, 250), 0.1 + 0.2, 4};
    // The other extreme: no id, an invalid date and time, no amount and no row number. Each of
    // these has to come back as absent and not as zero.
    ledger::IndexedEntry b{std::nullopt, 3, 1, 2, Kind::Income, QDate(), QTime(), std::nullopt, std::nullopt};
    // Tab, line break and backslash in one name. Unless they are escaped, the first two could be
    // taken for the end of a field or a line of the file, and the backslash for the start of an
    // escape.
    rows.add({a, QStringLiteral("Хлеб\tбелый\nи \\ чёрный")});
    rows.add({b, QString()});
    const QDateTime when(QDate(2027, 1, 5), QTime(10, 0, 0, 5));
    undo.keep(QStringLiteral("/data/дом.fdb"), QStringLiteral("выписка.csv"), when, rows);
    const auto kept = undo.kept();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->database, QStringLiteral("/data/дом.fdb"));
    EXPECT_EQ(kept->fileName, QStringLiteral("выписка.csv"));
    EXPECT_EQ(kept->when, when);
    ASSERT_EQ(kept->rows.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        const ledger::WrittenEntry was = rows.at(i);
        const ledger::WrittenEntry now = kept->rows.at(i);
        EXPECT_EQ(now.name, was.name);
        EXPECT_EQ(now.entry.id, was.entry.id);
        // std::tie compares the remaining fields in one expression; the amount is left out because
        // it needs the stricter comparison below.
        EXPECT_EQ(std::tie(now.entry.yearId, now.entry.monthId, now.entry.projectId, now.entry.kind, now.entry.day,
                           now.entry.time, now.entry.rowNumber),
                  std::tie(was.entry.yearId, was.entry.monthId, was.entry.projectId, was.entry.kind, was.entry.day,
                           was.entry.time, was.entry.rowNumber));
        EXPECT_EQ(now.entry.amount.has_value(), was.entry.amount.has_value());
        // Compared as 64-bit patterns, so a difference in the last place, or in the sign of a
        // zero, is caught.
        if (now.entry.amount)
            EXPECT_EQ(std::bit_cast<quint64>(*now.entry.amount), std::bit_cast<quint64>(*was.entry.amount));
    }

    QFile f(undo.path());
    // ReadWrite keeps the content. WriteOnly alone would empty the file on opening, and there
    // would be nothing left to cut short.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() - 3);
    f.close();
    // Three bytes less and the whole file is refused. Reading back just the rows that are still
    // complete would let an undo take away part of an import.
    EXPECT_FALSE(undo.kept());
    // forget() must remove the file even when it can no longer be read.
    undo.forget();
    EXPECT_FALSE(QFile::exists(undo.path()));
}

// Adds two shortcuts to LedgerTest, from which it takes the database in `file` and the `ledger`
// under test.
class BankLedgerTest : public test::LedgerTest {
protected:
    // An entry of December 2026 in «Семья», at midnight, which is how a statement line looks once
    // its time is dropped. The year and month are passed apart from the day's own date, so the two
    // must agree.
    ledger::NewEntry entry(int day, const QString& name, double amount, Kind kind = Kind::Expense)
    {
        return {2026, 12, QStringLiteral("Семья"), kind, {QDateTime(QDate(2026, 12, day), QTime(0, 0)), name, amount}};
    }
    // Returned as the text the query gives, so the tests compare it with "4" and not with 4.
    QString count() const { return file.scalar(QStringLiteral("select count(*) from OPERATION")); }
};

TEST_F(BankLedgerTest, EachStoredEntryAnswersForOneLine)
{
    ASSERT_TRUE(ledger.addEntries({entry(1, "Хлеб", 50), entry(1, "Хлеб", 50)}));
    // Two equal entries are stored, and each can answer for one line. Of the three equal lines
    // asked for, the first two use them up and the third is new, so a real second purchase of the
    // same thing is not lost. The others differ in one respect each: the day, the kind, or an
    // amount of 50.01 against 50.
    const std::vector<bool> present =
        ledger.presentEntries({entry(1, "Хлеб", 50), entry(2, "Хлеб", 50), entry(1, "Хлеб", 50), entry(1, "Хлеб", 50),
                               entry(1, "Хлеб", 50, Kind::Income), entry(1, "Хлеб", 50.01)});
    EXPECT_EQ(present, (std::vector<bool>{true, false, true, false, false, false}));

    // In another project (a rule moved it), or renamed by a rule since it
    // was stored under the file's name: still the same line.
    auto moved = entry(1, "Хлеб", 50);
    moved.project = QStringLiteral("Дача");
    auto renamed = entry(1, "Батон", 50);
    // The second list holds the names as the file had them, one for each entry. The lookup also
    // tries those: «Батон» is found because its line said «Хлеб». The project is not compared, so
    // the entry moved to «Дача» is found as well.
    EXPECT_EQ(ledger.presentEntries({moved, renamed}, {"Хлеб", "Хлеб"}), (std::vector<bool>{true, true}));
    // The same entry without the file's name is looked up as «Батон» alone, and nothing is stored
    // under that name.
    EXPECT_EQ(ledger.presentEntries({renamed}), (std::vector<bool>{false}));
}

TEST_F(BankLedgerTest, TheLastImportIsTakenBackWhileItsEntriesAreAsWritten)
{
    const qint32 family = ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    ASSERT_TRUE(ledger.addEntries({entry(1, "Старое", 10)}));
    ASSERT_TRUE(ledger.lastImport());
    // Each addEntries() call counts as one import. The count goes from 1 here to 3 after the
    // second call and not to 4, because the later import takes the place of the earlier one.
    EXPECT_EQ(ledger.lastImport()->count, 1);
    ASSERT_TRUE(
        ledger.addEntries({entry(2, "Хлеб", 50), entry(3, "Зарплата", 1000, Kind::Income), entry(3, "Молоко", 5)}));
    ASSERT_TRUE(ledger.lastImport());
    EXPECT_EQ(ledger.lastImport()->count, 3);
    EXPECT_EQ(count(), "4");
    // Searched before the undo, so that the same search afterwards shows the row has left the
    // search results too.
    ASSERT_EQ(ledger.find(QStringLiteral("Хлеб")).entries.size(), 1);

    // Returns the number of rows removed. «Старое», from the import before, must stay.
    EXPECT_EQ(ledger.undoLastImport(), 3);
    EXPECT_EQ(file.rows(QStringLiteral("select CAPTION, SUMMA from OPERATION")), QStringList{"Старое;10"});
    // There is a single step back: the earlier import is not offered next, and asking again
    // throws.
    EXPECT_FALSE(ledger.lastImport());
    EXPECT_THROW(ledger.undoLastImport(), Error);
    // The find copy follows.
    EXPECT_TRUE(ledger.find(QStringLiteral("Хлеб")).entries.isEmpty());
    EXPECT_EQ(ledger.find(QStringLiteral("Старое")).entries.size(), 1);
}

// What a sheet went through after the import, and what an undo then does:
// the import's rows go wherever a save rewrote them, a row added since
// stays, a row changed or deleted is named and stays as it is.
struct AfterImportCase {
    const char* title;
    // Gets the rows in day order: [0] «Старое», [1] «Хлеб», [2] «Молоко». «Зарплата» is income and
    // is not among them.
    std::function<void(QList<ledger::Entry>&)> edit; // of the expenses, saved
    QStringList changed;                             // as the undo names them
    QStringList left;                                // the sheet's names after the undo
};

// The case "a row alike typed in" shows that rows are not told apart by value: with two equal
// «Хлеб» 50 in the sheet the undo takes one and leaves one. A changed row is named with the values
// the import wrote, so «Хлеб» is listed at 50 although the sheet now says 55.
const AfterImportCase kAfterImport[] = {
    {"saved as it was", [](QList<ledger::Entry>&) {}, {}, {"Старое"}},
    {"a row typed in",
     [](QList<ledger::Entry>& rows) {
         rows.append({QDateTime(QDate(2026, 12, 9), QTime(0, 0)), QStringLiteral("Хлеб"), 55});
     },
     {},
     {"Старое", "Хлеб"}},
    {"a row alike typed in",
     [](QList<ledger::Entry>& rows) {
         rows.append({QDateTime(QDate(2026, 12, 2), QTime(0, 0)), QStringLiteral("Хлеб"), 50});
     },
     {},
     {"Старое", "Хлеб"}},
    {"an imported row changed",
     [](QList<ledger::Entry>& rows) { rows[1].amount = 55; },
     {"02.12.2026 «Хлеб» 50"},
     {"Старое", "Хлеб"}},
    {"an imported row deleted",
     [](QList<ledger::Entry>& rows) { rows.removeAt(2); },
     {"03.12.2026 «Молоко» 5"},
     {"Старое"}},
};

TEST_F(BankLedgerTest, AnUndoTakesBackExactlyTheImportWhateverTheSheetWentThrough)
{
    const qint32 family = ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    const ledger::SheetKey december{3, 12, family};
    for (const AfterImportCase& c : kAfterImport) {
        SCOPED_TRACE(c.title);
        // The cases share one database, so each starts by emptying the table; otherwise the rows
        // left by the case before would count in the totals.
        file.execute(QStringLiteral("delete from OPERATION"));
        // A separate, earlier import puts a row into the same sheet that does not belong to the
        // import under test.
        ASSERT_TRUE(ledger.addEntries({entry(1, "Старое", 10)}));
        ASSERT_TRUE(
            ledger.addEntries({entry(2, "Хлеб", 50), entry(3, "Зарплата", 1000, Kind::Income), entry(3, "Молоко", 5)}));
        // Taken before the sheet is saved. This copy says what the import wrote, and the later
        // calls compare the database with it.
        const ledger::ImportedRows imported = ledger.lastImported();
        QList<ledger::Entry> rows = ledger.sheet(december).expenses;
        c.edit(rows);
        // Passing nullopt for the income leaves the income side as it was: «Зарплата» is still
        // there for the undo to remove.
        ledger.saveSheet(december, rows, std::nullopt);

        QStringList changed;
        for (const ledger::WrittenEntry& w : ledger.changedSinceImport(imported))
            changed << ledger::ImportedRows::describe(w);
        EXPECT_EQ(changed, c.changed);
        if (!c.changed.isEmpty()) {
            try {
                // The second argument is the number of changed rows the caller knows about. Here
                // it says 0 while one row has changed, so the call must throw instead of removing
                // the other two. This keeps an undo from going ahead on a question the user
                // answered before the change.
                ledger.undoImport(imported, 0);
                ADD_FAILURE() << "undone with a row changed";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Импорт не отменён: 1 из 3 импортированных операций изменены "
                                                      "или удалены после импорта:\n%1\nВ базе ничего не изменилось")
                                           .arg(c.changed.front()));
            }
            // The refused undo removed nothing. The import and «Старое» made 4 rows, 3 of them
            // expenses, so the total is 4 + rows.size() - 3: still 4 after a change, and 3 after a
            // deletion.
            EXPECT_EQ(count(), QString::number(4 + rows.size() - 3));
        }
        // Now the count matches and the undo goes through. With one row changed or deleted it
        // removes 3 - 1 = 2; otherwise all 3.
        EXPECT_EQ(ledger.undoImport(imported, qsizetype(c.changed.size())), 3 - c.changed.size());
        QStringList left;
        for (const ledger::Entry& e : ledger.sheet(december).expenses)
            left << e.name;
        // A changed row is still in the sheet, while the income is gone in every case, as the two
        // checks below show.
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(ledger.sheet(december).income.isEmpty());
        EXPECT_TRUE(ledger.find(QStringLiteral("Зарплата")).entries.isEmpty());
    }
}

// An entry another program stores while the import is being written is
// never the import's, even one alike an imported line in the same sheet.
TEST_F(BankLedgerTest, AnUndoLeavesAnEntryAnotherProgramStoredMeanwhile)
{
    ledger.createProject(QStringLiteral("Семья"), std::nullopt, 3);
    const QList<ledger::NewEntry> lines = {entry(2, "Молоко", 5), entry(3, "Сыр", 300), entry(2, "Хлеб", 50),
                                           entry(4, "Кефир", 70)};
    QString others;
    // This form of addEntries() hands out a write function and lets the caller feed it line by
    // line, which gives the test a place to step in while the import is under way.
    ASSERT_TRUE(ledger.addEntries([&](const auto& write) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Two lines are written by now and the import's own «Хлеб» 50 is next, so the foreign
            // twin is stored just before it. An undo that went by values, or by a range of ids,
            // could take the wrong one.
            if (i == 2) {
                // Another program, between two lines: a bread alike, and a cake.
                file.execute(
                    QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                   "select 1, '02.12.2026', c.NAME, c.SUMMA, p.ID, 12, 3 from PROJECTS p cross join "
                                   "(select 'Хлеб' as NAME, 50 as SUMMA from RDB$DATABASE union all "
                                   "select 'Торт', 900 from RDB$DATABASE) c where p.NAME = 'Семья'"));
                // Only the two foreign rows can be in this list: the import's first two lines are
                // not visible to this query yet. Were they listed, the comparison after the undo
                // would fail, as they are removed by then.
                others = file.rows(QStringLiteral("select ID from OPERATION order by ID")).join(QLatin1Char(','));
            }
            write(lines[i]);
        }
    }));
    // Four lines of the import and two foreign rows.
    ASSERT_EQ(count(), "6");
    // Exactly the import's four. The ids left must be those noted during the import, so it is the
    // foreign «Хлеб» that stays and not the import's own.
    EXPECT_EQ(ledger.undoLastImport(), 4);
    EXPECT_EQ(file.rows(QStringLiteral("select ID from OPERATION order by ID")).join(QLatin1Char(',')), others);
    EXPECT_EQ(file.rows(QStringLiteral("select CAPTION, SUMMA from OPERATION order by ID")),
              (QStringList{"Хлеб;50", "Торт;900"}));
}

// ---- the window -------------------------------------------------------------------------

class BankImportWindowTest : public ::testing::Test {
protected:
    // The order of the members matters. They are destroyed in reverse, so the window goes before
    // the connection it refers to, and the database file goes last.
    TempDatabase file;
    // Answers message boxes with Yes unless a test sets another answer, and records their text, so
    // a question does not stop a test.
    MessageRecorder messages{QMessageBox::Yes};
    tally::data::Connection connection;
    tally::app::MainWindow main{connection};
    std::optional<QString> picked;
    // Answers the file picker with whatever `picked` holds at that moment, which is why
    // importFile() sets it before triggering the action.
    test::FilePicks picks{[this](const QString&) { return picked; }};

    void SetUp() override
    {
        // Settings go to the temporary folder, next to the test database. The restart test gives
        // its second window the same path to share them.
        main.setSettingsPath(file.filePath(QStringLiteral("Set.ini")));
        connection.database().setName(file.path());
        main.ledger().setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
        // Stops the start-up timer, so that what it would start cannot run in the middle of a
        // test.
        test::startUpTimer(main)->stop();
        // «Семья» exists from the start, so typing it in the import window adds no new project and
        // the report can say «Новых проектов: нет».
        main.ledger().createProject(QStringLiteral("Семья"), std::nullopt, 3);
    }

    // Without steps the action simply runs, its message boxes answered by the recorder. With steps
    // it is expected to open the import window, and the steps must end by closing it, or trigger()
    // does not return.
    void trigger(const char* action, std::function<void(CsvImportDialog&)> steps = {})
    {
        QAction* a = main.findChild<QAction*>(QString::fromLatin1(action));
        // In a helper a failed ASSERT leaves the helper and not the test, so the test goes on to
        // its own checks.
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        if (!steps) {
            a->trigger();
            return;
        }
        // Set up before the action is triggered: the modal window runs its own event loop, and
        // control does not come back here until it closes. done() then confirms that the steps
        // really ran.
        const auto wait = whenModalOpens<CsvImportDialog>(std::move(steps), std::chrono::seconds(20));
        a->trigger();
        EXPECT_TRUE(wait.done());
    }
    void importFile(const QString& name, const QByteArray& bytes, std::function<void(CsvImportDialog&)> steps)
    {
        // Set before the action runs, since the picker asks for it from inside trigger(). The file
        // is closed first as well, so its bytes are on disk when the window reads it.
        picked = file.filePath(name);
        QFile f(*picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        trigger("ImportCsvBtn", std::move(steps));
    }
    static QString report(CsvImportDialog& d)
    {
        return d.findChild<QPlainTextEdit*>(QStringLiteral("ReportText"))->toPlainText();
    }
    static void clickImport(CsvImportDialog& d)
    {
        auto* button = d.findChild<QPushButton*>(QStringLiteral("ImportBtn"));
        // A disabled button means the window found something to object to; its report is printed
        // so that a failure explains itself.
        ASSERT_TRUE(button->isEnabled()) << report(d).toStdString();
        button->click();
    }
    static void typeProject(CsvImportDialog& d, const QString& project)
    {
        auto* value = d.findChild<QLineEdit*>(QStringLiteral("ProjectValue"));
        ASSERT_TRUE(value->isEnabled());
        // Selecting the content first makes the typing replace a value the window filled in, and
        // Tab then leaves the field, which completes the input.
        value->setFocus();
        value->selectAll();
        test::typeText(value, project);
        QTest::keyClick(value, Qt::Key_Tab);
        // The report does not have to change at once, so wait up to three seconds for the
        // complaint about the project to go away before the test reads the grid or clicks the
        // button.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !report(d).contains(QStringLiteral("нет проекта")); }, 3000));
    }
    // The entries list's column for each of its rows.
    static QStringList column(CsvImportDialog& d, int c)
    {
        // Each cell in the chosen column must have an item, because item() returns null for a cell
        // that never got one. Cells that look empty, such as those of a line not stored yet, count
        // as "".
        auto* grid = d.findChild<QTableWidget*>(QStringLiteral("EntriesGrid"));
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, c)->text();
        return out;
    }
    QStringList stored() const
    {
        // A row comes back as one text joined with ";", with 1 for an expense and 2 for income in
        // the second place. The id breaks ties between rows of the same day, so the order is
        // fixed.
        return file.rows(QStringLiteral("select p.NAME, o.KIND, o.NUM, o.CAPTION, o.SUMMA from OPERATION o "
                                        "join PROJECTS p on p.ID = o.ID_PRO order by o.NUM, o.ID"));
    }
};

// The window reads a statement in the encoding its bytes have, whatever
// the bank usually writes: the same statement in UTF-8, with a mark, or
// in code page 1251 shows the same names and stores the same entries, and
// the mapping made for its titles is offered whichever way it came.
TEST_F(BankImportWindowTest, AStatementIsReadInItsOwnEncoding)
{
    const QStringList names = {"Пятёрочка", "STEAMGAMES.COM", "Зарплата", "Яндекс Такси"};
    // The general layout without a status column: two lines, «Пятёрочка» and «Зарплата».
    const QString generic = kStatements[4].text;
    for (const CsvEncoding encoding : kEncodings) {
        SCOPED_TRACE(CsvSource::encodingName(encoding).toStdString());
        importFile(QStringLiteral("выписка.csv"), encoded(generic, encoding), [&](CsvImportDialog& d) {
            // Compared in full on each of the three rounds. A cancelled window must not store its
            // mapping, or from the second round the label would end with the words about the last
            // time, as it does further down after a real import.
            EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("LayoutLabel"))->text(),
                      QStringLiteral("Вид файла: выписка банка «Банк (общий вид)»"));
            EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("EncodingBox"))->currentText(),
                      CsvSource::encodingName(encoding));
            typeProject(d, QStringLiteral("Семья"));
            EXPECT_EQ(column(d, CsvImportDialog::NameColumn), (QStringList{"Пятёрочка", "Зарплата"}));
            EXPECT_TRUE(report(d).contains(QStringLiteral("Непрочитанных строк нет"))) << report(d).toStdString();
            d.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        });
    }
    messages.clear();
    importFile(QStringLiteral("выписка-1251.csv"), tinkoffStatement(kDecemberCard), [&](CsvImportDialog& d) {
        typeProject(d, QStringLiteral("Семья"));
        EXPECT_EQ(column(d, CsvImportDialog::NameColumn), names);
        clickImport(d);
    });
    const QStringList first = stored();
    ASSERT_EQ(first.size(), 4);
    ASSERT_EQ(file.rows(QStringLiteral("select CAPTION from OPERATION order by NUM")), names);
    // Emptied so that the second file's lines are not skipped as already stored. The mapping
    // remembered from the first import is kept elsewhere and survives this.
    file.execute(QStringLiteral("delete from OPERATION"));
    importFile(QStringLiteral("выписка-utf8.csv"), encoded(tinkoffText(kDecemberCard), CsvEncoding::Utf8),
               [&](CsvImportDialog& d) {
                   EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("EncodingBox"))->currentText(),
                             QStringLiteral("UTF-8"));
                   // The mapping is looked up by titles, so the one saved from the code page 1251
                   // file is offered for the same titles in UTF-8.
                   EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("LayoutLabel"))
                                   ->text()
                                   .endsWith(QStringLiteral("столбцы — как в прошлый раз для этих заголовков")));
                   EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("ProjectValue"))->text(), QStringLiteral("Семья"));
                   EXPECT_EQ(column(d, CsvImportDialog::NameColumn), names);
                   clickImport(d);
               });
    // Compared with the rows of the first import, amounts and kinds included, so the encoding has
    // no effect on what is stored.
    EXPECT_EQ(stored(), first);
}

// A person's own list with a kind column lands by that column.
TEST_F(BankImportWindowTest, AUsersOwnListLandsByItsKindColumn)
{
    importFile(QStringLiteral("мой список.csv"),
               text::encodeCp1251(QStringLiteral("Дата;Описание;Сумма;Вид\r\n05.12.2026;Хлеб;50;Расход\r\n"
                                                 "06.12.2026;Премия;1000;Приход\r\n")),
               [&](CsvImportDialog& d) {
                   EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("LayoutLabel"))->text(),
                             QStringLiteral("Вид файла: список операций, столбцы по заголовкам"));
                   // The window counts columns from 1, so the fourth title is «столбец 4», while
                   // ImportMapping holds the index 3 for it.
                   EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("KindSource"))->currentText(),
                             QStringLiteral("столбец 4 «Вид»"));
                   typeProject(d, QStringLiteral("Семья"));
                   clickImport(d);
               });
    EXPECT_EQ(stored(), (QStringList{"Семья;1;05.12.2026;Хлеб;50", "Семья;2;06.12.2026;Премия;1000"}));
}

TEST_F(BankImportWindowTest, AStatementComesInOnceLearnsARuleAndIsTakenBack)
{
    // December's first week: recognised, kinds from the sign, roubles, no failed line, days only.
    importFile(QStringLiteral("выписка-1.csv"), tinkoffStatement(kDecemberCard), [&](CsvImportDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("LayoutLabel"))->text(),
                  QStringLiteral("Вид файла: выписка банка «Тинькофф»"));
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("EncodingBox"))->currentText(),
                  QStringLiteral("Windows-1251"));
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("KindSource"))->currentText(),
                  QStringLiteral("по знаку суммы: минус — расход"));
        EXPECT_FALSE(d.findChild<QCheckBox*>(QStringLiteral("KeepTimeBox"))->isChecked());
        // Typed in lower case and with a trailing blank, yet the report must announce no new
        // project, and the rows must land in «Семья».
        typeProject(d, QStringLiteral("семья "));
        EXPECT_TRUE(report(d).startsWith(QStringLiteral("Операций к записи: 4\nНовых проектов: нет\nНовых годов: нет\n"
                                                        "Не прошли по статусу банка (пропущены): 1")))
            << report(d).toStdString();
        clickImport(d);
    });
    EXPECT_EQ(stored(), (QStringList{"Семья;1;01.12.2026;Пятёрочка;1250,4", "Семья;1;02.12.2026;STEAMGAMES.COM;915,47",
                                     "Семья;2;05.12.2026;Зарплата;85000", "Семья;1;07.12.2026;Яндекс Такси;350"}));

    // The same lines and a week more: the window remembers the project,
    // marks what is stored and writes only the new lines. A line given a
    // project by hand offers a rule.
    messages.clear();
    // Eight lines, one of them FAILED, so the grid has seven rows: 0 to 3 stored already, 4 to 6
    // new.
    importFile(
        QStringLiteral("выписка-2.csv"), tinkoffStatement(kDecemberCard + kNextWeekCard), [&](CsvImportDialog& d) {
            EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("LayoutLabel"))
                            ->text()
                            .endsWith(QStringLiteral("столбцы — как в прошлый раз для этих заголовков")));
            // The project comes back exactly as it was typed, trailing blank included; it is
            // matched to the stored name when the file is read and not when it is remembered.
            EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("ProjectValue"))->text(), QStringLiteral("семья "));
            EXPECT_EQ(column(d, CsvImportDialog::PresentColumn),
                      (QStringList{"есть", "есть", "есть", "есть", "", "", ""}));
            EXPECT_TRUE(
                report(d).startsWith(QStringLiteral("Операций к записи: 3\nУже есть в базе (пропускаются): 4\n")))
                << report(d).toStdString();

            auto* grid = d.findChild<QTableWidget*>(QStringLiteral("EntriesGrid"));
            // The taxi appears twice, in row 3 already stored and in row 5 new. The last one is
            // wanted, since the edit should affect a line that will be written.
            const int taxi = int(column(d, CsvImportDialog::NameColumn).lastIndexOf(QStringLiteral("Яндекс Такси")));
            ASSERT_EQ(taxi, 5);
            // Armed before the cell is edited, because finishing that edit is what brings up the
            // rule dialog, modal on top of the import window. The dialog must come filled in with
            // the line's description and the project just typed.
            const auto ruleOffered = whenModalOpens<exchange::ImportRuleDialog>([](exchange::ImportRuleDialog& rule) {
                EXPECT_EQ(rule.findChild<QLineEdit*>(QStringLiteral("RuleContainsEdit"))->text(),
                          QStringLiteral("Яндекс Такси"));
                EXPECT_EQ(rule.findChild<QLineEdit*>(QStringLiteral("RuleProjectEdit"))->text(),
                          QStringLiteral("Транспорт"));
                auto* name = rule.findChild<QLineEdit*>(QStringLiteral("RuleNameEdit"));
                name->setFocus();
                test::typeText(name, QStringLiteral("Такси"));
                rule.findChild<QPushButton*>(QStringLiteral("RuleSaveBtn"))->click();
            });
            grid->setFocus();
            grid->setCurrentCell(taxi, CsvImportDialog::ProjectColumn);
            // F2 opens the cell's editor, which is a child of the grid's viewport and not of the
            // grid itself.
            QTest::keyClick(grid, Qt::Key_F2);
            auto* editor = grid->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr);
            editor->selectAll();
            test::typeText(editor, QStringLiteral("Транспорт"));
            QTest::keyClick(editor, Qt::Key_Return);
            // The dialog does not have to open within the key press, so wait for it, and then for
            // the grid to show the result of the new rule.
            EXPECT_TRUE(QTest::qWaitFor([&] { return ruleOffered.done(); }, 5000));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return column(d, CsvImportDialog::ProjectColumn).value(taxi) == QStringLiteral("Транспорт"); },
                3000));
            // The rule names the line as the user did, and the stored taxi ride of last week too.
            EXPECT_EQ(column(d, CsvImportDialog::NameColumn).value(taxi), QStringLiteral("Такси"));
            EXPECT_TRUE(report(d).contains(QStringLiteral("Новых проектов: 1 (Транспорт)"))) << report(d).toStdString();
            clickImport(d);
        });
    // The four rows of the first import and the three new ones; a line marked as stored is not
    // written again.
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), "7");
    EXPECT_EQ(file.rows(QStringLiteral("select p.NAME, o.CAPTION, o.SUMMA from OPERATION o join PROJECTS p on "
                                       "p.ID = o.ID_PRO where o.NUM > '08.12.2026' order by o.NUM")),
              (QStringList{"Семья;Пятёрочка;2100", "Транспорт;Такси;420", "Семья;Возврат;1500"}));
    // 2 is income: the refund came with a positive amount.
    EXPECT_EQ(file.scalar(QStringLiteral("select KIND from OPERATION where CAPTION='Возврат'")), "2");

    // The next file: the learned rule names the line without a hand.
    const QList<CardLine> third = {
        {"15.12.2026 07:00:00", "OK", "-280,00", "RUB", "-280,00", "ООО ЯНДЕКС ТАКСИ Москва"}};
    // The rule's text is found inside a longer description and in capitals. No project is typed
    // this time, as the remembered mapping already has one.
    importFile(QStringLiteral("выписка-3.csv"), tinkoffStatement(third), [&](CsvImportDialog& d) {
        EXPECT_EQ(column(d, CsvImportDialog::ProjectColumn), QStringList{"Транспорт"});
        EXPECT_EQ(column(d, CsvImportDialog::NameColumn), QStringList{"Такси"});
        clickImport(d);
    });
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), "8");

    // Taken back: the last import only, after the user says yes.
    messages.clear();
    trigger("UndoImportBtn");
    // Two messages: the question, which the recorder answers with Yes, and the result.
    ASSERT_EQ(messages.shown().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        messages.shown()[0].text.startsWith(QStringLiteral("Отменить импорт файла «выписка-3.csv» от %1, 1 операция?")
                                                .arg(text::Clock::today().toString(QStringLiteral("dd.MM.yyyy")))))
        << messages.shown()[0].text.toStdString();
    // No is the default button, so pressing Enter without reading deletes nothing.
    EXPECT_EQ(messages.shown()[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(messages.shown()[1].text, QStringLiteral("Импорт отменён: удалено 1 операция."));
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION")), "7");
    // The ride of 11.12 from the second import stays, and the one just undone is gone. It also
    // shows that the December ride stored before the rule existed was not renamed.
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION where CAPTION='Такси'")), "1");

    messages.clear();
    trigger("UndoImportBtn");
    // After one undo there is nothing more to take back, although the rows of two earlier imports
    // are still stored.
    EXPECT_EQ(messages.texts(), QStringList{"Нет импорта, который можно отменить."});
}

// The last import is taken back after the program was closed and opened
// again, and a sheet of it saved with a row typed in: exactly the
// import's rows go; a row changed since is named and stays.
TEST_F(BankImportWindowTest, TheLastImportIsTakenBackAfterARestart)
{
    importFile(QStringLiteral("декабрь.csv"), tinkoffStatement(kDecemberCard), [&](CsvImportDialog& d) {
        typeProject(d, QStringLiteral("Семья"));
        clickImport(d);
    });
    ASSERT_EQ(stored().size(), 4);

    // A second connection and window on the same database and settings stand in for the restart.
    // Nothing is handed over in memory, so the import can be known only from what was written to
    // files.
    tally::data::Connection again;
    tally::app::MainWindow reopened{again};
    reopened.setSettingsPath(file.filePath(QStringLiteral("Set.ini")));
    again.database().setName(file.path());
    reopened.ledger().setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
    test::startUpTimer(reopened)->stop();
    ledger::Ledger& ledger = reopened.ledger();
    const ledger::SheetKey december{3, 12, ledger.projects().front().id};
    QList<ledger::Entry> rows = ledger.sheet(december).expenses;
    // Three of the four rows; «Зарплата» is on the income side of the sheet.
    ASSERT_EQ(rows.size(), 3);
    rows[2].amount = 400; // the taxi ride, changed by hand
    rows.append({QDateTime(QDate(2026, 12, 8), QTime(0, 0)), QStringLiteral("Хлеб"), 55});
    // The save passes nullopt for the income, so «Зарплата» stays as the import wrote it and can
    // still be taken back.
    ledger.saveSheet(december, rows, std::nullopt);

    messages.clear();
    test::triggerAction(reopened, QStringLiteral("UndoImportBtn"));
    ASSERT_EQ(messages.shown().size(), 2) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // One of the four rows was changed, so three can go. The taxi is quoted at the imported 350
    // and not at the 400 typed since. The date is a fixed text, so the test relies on the
    // program's clock standing on that day.
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Отменить импорт файла «декабрь.csv» от 05.01.2027, 4 операции?\n\nПосле импорта "
                             "изменены или удалены 1 из 4, они останутся как есть:\n07.12.2026 «Яндекс Такси» 350\n\n"
                             "Удалить остальные: 3 операции? Созданные при импорте проекты и годы останутся."));
    EXPECT_EQ(messages.shown()[1].text, QStringLiteral("Импорт отменён: удалено 3 операции."));
    // The changed ride and the row typed in are left. The three others are gone, the income among
    // them.
    EXPECT_EQ(stored(), (QStringList{"Семья;1;07.12.2026;Яндекс Такси;400", "Семья;1;08.12.2026;Хлеб;55"}));

    messages.clear();
    test::triggerAction(reopened, QStringLiteral("UndoImportBtn"));
    // An undo that left a row behind is still final: the changed ride is not offered again.
    EXPECT_EQ(messages.texts(), QStringList{"Нет импорта, который можно отменить."});
}

// The window fits the screen with its buttons in sight, a value it fills
// in is replaced by typing, Enter in the entries list imports nothing, and
// Escape asks before it drops a mapping made by hand.
TEST_F(BankImportWindowTest, TheWindowFitsAndItsKeysDoNotTrap)
{
    // The widget must be visible and lie wholly inside the area free of task bars. Its position is
    // relative to its parent, so it is converted to screen coordinates first.
    const auto onScreen = [](QWidget* w) {
        const QRect screen = w->screen()->availableGeometry();
        return w->isVisible() && screen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    };
    importFile(QStringLiteral("выписка-1.csv"), tinkoffStatement(kDecemberCard), [&](CsvImportDialog& d) {
        // frameGeometry() includes the title bar and borders, so the whole window has to fit and
        // not just its content.
        EXPECT_TRUE(d.screen()->availableGeometry().contains(d.frameGeometry()))
            << d.frameGeometry().width() << "x" << d.frameGeometry().height();
        EXPECT_TRUE(onScreen(d.findChild<QPushButton*>(QStringLiteral("ImportBtn"))));
        EXPECT_TRUE(onScreen(d.findChild<QPushButton*>(QStringLiteral("CancelBtn"))));
        typeProject(d, QStringLiteral("Семья"));
        clickImport(d);
    });
    // This import makes the window remember «Семья», so the second one opens with the project
    // filled in and there is a value to type over.
    ASSERT_EQ(stored().size(), 4);

    messages.clear();
    importFile(QStringLiteral("выписка-2.csv"), tinkoffStatement(kNextWeekCard), [&](CsvImportDialog& d) {
        auto* project = d.findChild<QLineEdit*>(QStringLiteral("ProjectValue"));
        ASSERT_EQ(project->text(), QStringLiteral("Семья"));
        // Clicking into the field and typing must give «Дом» and not «СемьяДом» or a mix of the
        // two: the click has to select the value that was filled in.
        QTest::mouseClick(project, Qt::LeftButton, {}, project->rect().center());
        test::typeText(project, QStringLiteral("Дом"));
        EXPECT_EQ(project->text(), QStringLiteral("Дом"));

        // Enter in a cell ends its edit; the window stays, nothing is written.
        auto* grid = d.findChild<QTableWidget*>(QStringLiteral("EntriesGrid"));
        grid->setFocus();
        grid->setCurrentCell(0, CsvImportDialog::NameColumn);
        QTest::keyClick(grid, Qt::Key_F2);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // The first Enter goes to the editor and ends the edit; the second goes to the grid, where
        // it could set off a default button. The window must survive both.
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());

        // A project typed by hand: Escape asks, and "no" keeps the window.
        messages.setAnswer(QMessageBox::No);
        QTest::keyClick(grid, Qt::Key_Escape);
        // Exactly one message, so nothing before the Escape put up a box either.
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Закрыть окно импорта?")));
        EXPECT_TRUE(d.isVisible());
        // The window has to close in the end, because importFile() returns only after that.
        messages.setAnswer(QMessageBox::Yes);
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    EXPECT_EQ(stored().size(), 4);

    // Nothing changed by hand: Escape closes without a word.
    messages.clear();
    // The window fills in the remembered project again, but that is not a change made by hand, so
    // there is nothing to ask about.
    importFile(QStringLiteral("выписка-2.csv"), tinkoffStatement(kNextWeekCard),
               [&](CsvImportDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// Typing on a rule's cell edits it, and Enter ends the edit, not the list.
TEST(ImportRulesDialogTest, TypingEditsACellAndEnterEndsTheEditOnly)
{
    // The rule's fields are also the grid's columns: 0 the text to look for, 1 the project, 2 the
    // name.
    exchange::ImportRulesDialog d({{QStringLiteral("Такси"), QStringLiteral("Транспорт"), QString()}});
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* grid = d.findChild<QTableWidget*>(QStringLiteral("RulesGrid"));
    grid->setFocus();
    grid->setCurrentCell(0, 1);
    // The first key goes to the grid and opens the editor, and the rest goes to the editor. The
    // check for «Дом» fails if the opening key is swallowed or the old «Транспорт» is kept.
    test::typeText(grid, QStringLiteral("Д"));
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    test::typeText(editor, QStringLiteral("ом"));
    EXPECT_EQ(editor->text(), QStringLiteral("Дом"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->item(0, 1)->text() == QStringLiteral("Дом"); }, 2000));
    // With no editor open this Enter reaches the list itself, and it must not close the dialog.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.rules(), (QList<ImportRule>{{QStringLiteral("Такси"), QStringLiteral("Дом"), QString()}}));

    // A click on the selected cell and typing at once: every key lands.
    test::activate(&d);
    // From here the keys go to whichever widget has the focus, as they do for a user, which is why
    // the window is activated first. A key lost while the editor opens would show as a name with
    // letters dropped.
    grid->setCurrentCell(0, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 2)).center());
    test::typeToFocus(QStringLiteral("Такси Москва"));
    test::keyToFocus(Qt::Key_Return);
    EXPECT_EQ(d.rules(),
              (QList<ImportRule>{{QStringLiteral("Такси"), QStringLiteral("Дом"), QStringLiteral("Такси Москва")}}));

    // «Добавить», then typing at once: the new rule's first cell takes it.
    auto* add = d.findChild<QPushButton*>(QStringLiteral("AddRuleBtn"));
    ASSERT_NE(add, nullptr);
    // The new row must take the focus by itself: the test selects no cell before it types.
    QTest::mouseClick(add, Qt::LeftButton);
    test::typeToFocus(QStringLiteral("Кофейня"));
    test::keyToFocus(Qt::Key_Return);
    // Fatal, since the second rule is read next. Its text belongs in the first column, the one
    // that becomes `contains`.
    ASSERT_EQ(d.rules().size(), 2);
    EXPECT_EQ(d.rules()[1].contains, QStringLiteral("Кофейня"));
}

} // namespace
