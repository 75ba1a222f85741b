// The Firebird access layer and the connection against real database files.

#include "data/connection.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/db_error_text.h"
#include "platform/db/field_codec.h"
#include "platform/db/named_params.h"
#include "platform/db/query.h"
#include "platform/db/table_cursor.h"
#include "platform/db/table_editor.h"
#include "platform/db/transaction.h"
#include "platform/text/clock.h"
#include "platform/text/format_settings.h"
#include "support/guards.h"
#include "support/ledger_fixture.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "ledger/ledger.h"
#include "ledger/new_database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <ibase.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tally;
using namespace tally::db;
using tally::test::TempDatabase;

namespace {

// ---- decoding an output message, without a server -------------------------

template <class T>
QByteArray bytesOf(T value)
{
    // The bytes are taken in the machine's own order, as a message buffer holds them. The size
    // follows from T, so callers name the type: bytesOf<qint16>(-7) gives two bytes, where a plain
    // int would give four and no longer match the column.
    QByteArray b(sizeof value, '\0');
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

// Firebird's day number (from 17 Nov 1858) and time in 1/10000 s.
qint32 dayNumber(const QDate& d)
{
    // 18 November 1858 is day 1; the result is signed because earlier dates count downwards from
    // zero.
    return qint32(QDate(1858, 11, 17).daysTo(d));
}
quint32 timeNumber(const QTime& t)
{
    // A millisecond is ten units: 13:45 is 49,500,000 ms and becomes 495,000,000. A whole day is
    // 864,000,000, which fits in 32 bits.
    return quint32(t.msecsSinceStartOfDay()) * 10;
}

// One column of an output message: type, scale, length and bytes go into the decoder, text and
// number are what must come out of asText and asDouble.
struct DecodeCase {
    const char* title;
    unsigned type;
    int scale;
    // The declared length, which may exceed what the value uses: the varchar rows say 10 and
    // supply a two-byte count followed by four characters.
    unsigned length;
    QByteArray bytes;
    const char* text; // in Russian form; "," becomes the current separator
    double number;    // NAN: no number
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, TextAndNumberOfOneColumn)
{
    const DecodeCase& c = GetParam();
    codec::ColumnShape shape;
    shape.name = QStringLiteral("C");
    shape.type = c.type;
    shape.scale = c.scale;
    shape.length = c.length;
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.constData());
    // No row here is a blob, so a decoder that asks for one is wrong. ADD_FAILURE records this
    // without leaving the lambda, which still has to return something.
    const codec::BlobReader noBlob = [](const unsigned char*) -> QByteArray {
        ADD_FAILURE() << "no blob here";
        return {};
    };
    QString expected = QString::fromUtf8(c.text);
    // Expected texts are written with a decimal comma and adjusted here, so the result does not
    // depend on the separator in force. A comma must therefore not be used in a row's text for
    // anything else.
    expected.replace(QLatin1Char(','), text::FormatSettings::current().decimalSeparator);
    EXPECT_EQ(codec::asText(shape, p, noBlob), expected) << c.title;
    // NAN is unequal even to itself, so the mark has to be tested with isnan. For such a row the
    // conversion must throw rather than give some number.
    if (std::isnan(c.number))
        EXPECT_THROW(codec::asDouble(shape, p, noBlob), tally::Error) << c.title;
    else
        EXPECT_DOUBLE_EQ(codec::asDouble(shape, p, noBlob), c.number) << c.title;
}

// The scale is a power of ten: -12345 with scale -2 is -123.45, and 25050000 with scale -4 is
// 2505, shown without trailing zeros. A float keeps the digits of its true value instead of being
// rounded back to 0,1. Padding of a CHAR is cut off, and a timestamp at midnight shows its date
// alone. Text that reads as a number also gives that number, as the "12,5" row shows.
INSTANTIATE_TEST_SUITE_P(
    Columns, Decode,
    ::testing::Values(
        DecodeCase{"smallint", SQL_SHORT, 0, 2, bytesOf<qint16>(-7), "-7", -7},
        DecodeCase{"numeric(9,2)", SQL_LONG, -2, 4, bytesOf<qint32>(-12345), "-123,45", -123.45},
        DecodeCase{"numeric(18,4)", SQL_INT64, -4, 8, bytesOf<qint64>(25050000), "2505", 2505},
        DecodeCase{"integer", SQL_LONG, 0, 4, bytesOf<qint32>(2147483647), "2147483647", 2147483647.0},
        DecodeCase{"float", SQL_FLOAT, 0, 4, bytesOf<float>(0.1f), "0,100000001490116", double(0.1f)},
        DecodeCase{"double", SQL_DOUBLE, 0, 8, bytesOf<double>(250.5), "250,5", 250.5},
        DecodeCase{"double 1e10", SQL_DOUBLE, 0, 8, bytesOf<double>(1e10), "10000000000", 1e10},
        DecodeCase{"varchar in cp1251", SQL_VARYING, 0, 10, bytesOf<quint16>(4) + QByteArray("\xd5\xeb\xe5\xe1", 4),
                   "Хлеб", NAN},
        DecodeCase{"varchar holding a number", SQL_VARYING, 0, 10, bytesOf<quint16>(4) + QByteArray("12,5"), "12,5",
                   12.5},
        DecodeCase{"char padded", SQL_TEXT, 0, 5, QByteArray("ab   "), "ab", NAN},
        DecodeCase{"date", SQL_TYPE_DATE, 0, 4, bytesOf<qint32>(dayNumber(QDate(2010, 3, 5))), "05.03.2010", NAN},
        DecodeCase{"timestamp at midnight", SQL_TIMESTAMP, 0, 8,
                   bytesOf<qint32>(dayNumber(QDate(2026, 12, 31))) + bytesOf<quint32>(0), "31.12.2026", NAN},
        DecodeCase{"timestamp with a time", SQL_TIMESTAMP, 0, 8,
                   bytesOf<qint32>(dayNumber(QDate(2010, 3, 1))) + bytesOf<quint32>(timeNumber(QTime(13, 45))),
                   "01.03.2010 13:45:00", NAN},
        DecodeCase{"boolean", SQL_BOOLEAN, 0, 1, QByteArray("\x01", 1), "True", 1}));

// The message holds an eight-byte id in place of the text, so asText has to fetch the content
// through the reader it is given and then decode it from cp1251.
TEST(DecodeBlob, TextComesFromTheReaderInCp1251)
{
    codec::ColumnShape shape;
    shape.type = SQL_BLOB;
    // Subtype 1 marks a text blob.
    shape.subType = 1;
    const QByteArray id(8, '\x07');
    const QString text =
        codec::asText(shape, reinterpret_cast<const unsigned char*>(id.constData()), [&](const unsigned char* blobId) {
            // The reader must receive the id from the message unchanged, since it has nothing else
            // to find the blob by.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(blobId), 8), id);
            return QByteArray("\xcc\xee\xeb\xee\xea\xee", 6);
        });
    EXPECT_EQ(text, QStringLiteral("Молоко"));
}

// ---- named parameters (no database) -----------------------------------------

struct ParamCase {
    const char* sql;
    const char* rewritten;
    // One name for each "?" in the rewritten statement, in the same order and in upper case. A
    // name used twice is listed twice, so the position in this list is the position to bind.
    QStringList names;
};

class NamedParamsParse : public ::testing::TestWithParam<ParamCase> {};

// Sql and names are checked together because they have to agree: a "?" without a name, or a name
// without a "?", would shift the values after it.
TEST_P(NamedParamsParse, RewritesOnlyRealParameters)
{
    const NamedParams p = NamedParams::parse(QString::fromUtf8(GetParam().sql));
    EXPECT_EQ(p.sql, QString::fromUtf8(GetParam().rewritten));
    EXPECT_EQ(p.names, GetParam().names);
}

// Beyond plain parameters the rows cover what has to stay untouched: string literals, also with a
// doubled quote inside, quoted identifiers, and both forms of comment. A colon followed by a space
// starts no parameter, while digits, "_" and "$" belong to the name, so ":b$" gives "B$".
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedParamsParse,
    ::testing::Values(
        ParamCase{"select * from NameMonth where id<=:Tek", "select * from NameMonth where id<=?", {"TEK"}},
        ParamCase{"(1,:NUM, :CAPTION, :SUMMA,:ID_PRO,:ID_MON,:Id_Y)",
                  "(1,?, ?, ?,?,?,?)",
                  {"NUM", "CAPTION", "SUMMA", "ID_PRO", "ID_MON", "ID_Y"}},
        ParamCase{"where a=:x or b=:X", "where a=? or b=?", {"X", "X"}},
        ParamCase{
            "select ':no', 'it''s :no' from t where c=:yes", "select ':no', 'it''s :no' from t where c=?", {"YES"}},
        ParamCase{"select \"A:B\" from t", "select \"A:B\" from t", {}},
        ParamCase{"-- :no\nselect :a /* :no */ from t", "-- :no\nselect ? /* :no */ from t", {"A"}},
        ParamCase{"select 1 from t where x = : y", "select 1 from t where x = : y", {}},
        ParamCase{"values(:a_1,:b$)", "values(?,?)", {"A_1", "B$"}}));

// ---- a fixture with its own connection ---------------------------------------

class DbTest : public ::testing::Test {
protected:
    // Declared in order of dependence: the transaction needs the database and the query needs
    // both. Destruction runs backwards, so the query and the connection are gone before the
    // temporary file is.
    TempDatabase file;
    Database database;
    Transaction tr{database};
    Query q{database, tr};

    // Names the file without opening it; the first statement opens the connection and starts the
    // transaction.
    void SetUp() override { database.setName(file.path()); }

    void sql(std::initializer_list<QString> lines)
    {
        // The old statement is cleared first, so a test can give the same query one statement
        // after another. Values bound before are lost with it.
        q.clearSql();
        for (const QString& line : lines)
            q.addSql(line);
    }
    // Reads past q, so an error in binding cannot be hidden by the same error in reading. Work
    // done through tr has to be committed, or ended by closing the database, before it is looked
    // for here.
    QString text(const QString& query) const { return file.scalar(query); }
};

TEST_F(DbTest, BindsEveryTypeByNameWhateverTheCaseAndReadsItBack)
{
    // The entry refers to project 7, and the foreign key would refuse it without this row.
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (7, 'p')"));
    sql({QStringLiteral("insert into operation "), QStringLiteral("(KIND,NUM, CAPTION, SUMMA,ID_PRO,ID_MON,ID_Y) "),
         QStringLiteral("values"), QStringLiteral("(1,:NUM, :CAPTION, :SUMMA,:ID_PRO,:ID_MON,:Id_Y)")});
    // Names are given in another case than in the statement: "num" for :NUM, "Caption" for
    // :CAPTION, "id_y" for :Id_Y.
    q.setDate(QStringLiteral("num"), QDate(2010, 3, 5));
    q.setText(QStringLiteral("Caption"), QStringLiteral("Хлеб «Бородинский»"));
    q.setDouble(QStringLiteral("SUMMA"), 12.5);
    q.setInt(QStringLiteral("id_pro"), 7);
    q.setInt(QStringLiteral("id_mon"), 3);
    q.setInt(QStringLiteral("id_y"), 2);
    q.exec();
    // The NULL literal form of the same insert.
    sql({QStringLiteral("insert into operation "), QStringLiteral("(KIND,NUM, CAPTION, SUMMA,ID_PRO,ID_MON,ID_Y) "),
         QStringLiteral("values"), QStringLiteral("(1,NULL, :CAPTION, :SUMMA,:ID_PRO,:ID_MON,:Id_Y)")});
    q.setText(QStringLiteral("CAPTION"), QStringLiteral("Без даты"));
    // The sign is what finds this row again below, where SUMMA < 0 picks it out.
    q.setDouble(QStringLiteral("summa"), -0.25);
    q.setInt(QStringLiteral("ID_PRO"), 7);
    q.setInt(QStringLiteral("ID_MON"), 3);
    q.setInt(QStringLiteral("ID_Y"), 2);
    q.exec();
    tr.commit();

    EXPECT_EQ(text(QStringLiteral("select NUM from OPERATION where CAPTION starting with 'Хлеб'")),
              QStringLiteral("05.03.2010"));
    EXPECT_EQ(text(QStringLiteral("select CAPTION from OPERATION where SUMMA = 12.5")),
              QStringLiteral("Хлеб «Бородинский»"));
    EXPECT_EQ(text(QStringLiteral("select count(*) from OPERATION where ID_PRO=7 and ID_MON=3 and ID_Y=2 and KIND=1")),
              QStringLiteral("2"));
    // Coalesce turns NULL into a visible word; without it a NULL day and an empty text would look
    // alike here.
    EXPECT_EQ(text(QStringLiteral("select coalesce(NUM, 'none') from OPERATION where SUMMA < 0")),
              QStringLiteral("none"));
}

// :k and :K are one name, so the single value 2 goes into KIND and into SUMMA, and no second call
// to bind it is needed.
TEST_F(DbTest, RepeatedNameBindsEveryUse)
{
    sql({QStringLiteral("insert into CONSTOPER (KIND, NAME, SUMMA) values (:k, :n, :K)")});
    q.setByte(QStringLiteral("K"), 2);
    q.setText(QStringLiteral("n"), QStringLiteral("x"));
    q.exec();
    tr.commit();
    EXPECT_EQ(text(QStringLiteral("select SUMMA from CONSTOPER where KIND = 2")), QStringLiteral("2"));
}

// The column holds more digits than a float has. 0.1f is really 0.100000001490116..., and that is
// what gets stored. A search succeeds when the same float is widened again and fails with the
// double 0.1, so a caller has to search by the type it stored with.
TEST_F(DbTest, SinglePrecisionAmountIsFoundAgainByTheSameValue)
{
    sql({QStringLiteral("insert into constoper"), QStringLiteral("(KIND,NAME,SUMMA)"), QStringLiteral("values"),
         QStringLiteral("(:KIND,:NAME,:SUMMA)")});
    q.setByte(QStringLiteral("KIND"), 1);
    q.setText(QStringLiteral("NAME"), QStringLiteral("Проезд"));
    q.setSingle(QStringLiteral("SUMMA"), 0.1f);
    q.exec();
    tr.commit();

    sql({QStringLiteral("select * from constoper where KIND=:KIND and "),
         QStringLiteral("NAME=:NAME and SUMMA=:SUMMA")});
    q.setByte(QStringLiteral("KIND"), 1);
    q.setText(QStringLiteral("NAME"), QStringLiteral("Проезд"));
    q.setSingle(QStringLiteral("SUMMA"), 0.1f);
    q.open();
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.field(QStringLiteral("Summa")).asText(), QStringLiteral("0,100000001490116"));

    q.setDouble(QStringLiteral("SUMMA"), 0.1); // a double 0.1 is another number
    // Runs the query again while it is open. KIND and NAME keep their values, since a change of
    // one value does not touch the others.
    q.open();
    EXPECT_TRUE(q.eof());
}

// Two different moments: a name the statement does not have is refused when it is set, a value
// that was not given when the query opens. Neither error spoils the query, which then reads the
// months 1 to 3.
TEST_F(DbTest, UnknownOrUnboundParameterIsAnError)
{
    sql({QStringLiteral("select * from NameMonth where id<=:Tek")});
    EXPECT_THROW(q.setInt(QStringLiteral("Tok"), 1), DbError);
    EXPECT_THROW(q.open(), DbError); // Tek has no value
    q.setInt(QStringLiteral("tek"), 3);
    q.open();
    int rows = 0;
    for (; !q.eof(); q.next())
        ++rows;
    EXPECT_EQ(rows, 3);
}

TEST_F(DbTest, ChangingTheStatementForgetsBoundValues)
{
    sql({QStringLiteral("select * from NameMonth where id<=:Tek")});
    q.setInt(QStringLiteral("Tek"), 3);
    // Any change of the text drops the values, even though :Tek is still in it. Keeping them could
    // bind an old value to a statement that has since come to mean something else.
    q.addSql(QStringLiteral("and id>=1"));
    EXPECT_THROW(q.open(), DbError);
}

// Covers the three rows users meet: a day at midnight, shown as a date alone, a day with a time,
// and NULL, which reads as empty text in place of an error. A large amount takes the exponent
// form, 1e20 becoming "1E20".
TEST_F(DbTest, FieldTextForms)
{
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'p')"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values "
                                "(1, '2010-03-05 00:00:00', 'midnight', 12.5, 1, 3, 1)"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values "
                                "(1, '2010-03-05 14:30:05', 'afternoon', 1e20, 1, 3, 1)"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values "
                                "(1, NULL, NULL, NULL, 1, 3, 1)"));

    sql({QStringLiteral("select NUM, CAPTION, SUMMA, ID_PRO from OPERATION where ID_MON = :m")});
    q.setInt(QStringLiteral("M"), 3);
    q.open();
    QStringList rows;
    for (; !q.eof(); q.next())
        rows << QStringList{q.field(QStringLiteral("num")).asText(), q.field(QStringLiteral("Caption")).asText(),
                            q.field(QStringLiteral("SUMMA")).asText(), q.field(QStringLiteral("id_pro")).asText()}
                    .join(QLatin1Char('|'));
    // The query names no order, so the rows are sorted before comparing. A space sorts before "|",
    // which puts the afternoon row ahead of midnight, and the row starting with "|" comes last.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("05.03.2010 14:30:05|afternoon|1E20|1"),
                                 QStringLiteral("05.03.2010|midnight|12,5|1"), QStringLiteral("|||1")}));
    EXPECT_THROW(q.field(QStringLiteral("NOPE")), DbError);
}

// A table need not have the types the program itself would choose: the year is text here, and the
// amounts are a float and a scaled number. The cursor has to read them by what is asked for, not
// by the type declared.
TEST_F(DbTest, TablesMadeByHandWithOtherLegalTypes)
{
    file.execute(
        QStringLiteral("create table YEARS_T (ID integer not null, GOD varchar(4), SUMMA float, N numeric(9,2))"));
    // Inserted with ID 2 first, so reading 2010 first below proves that the cursor sorts by ID
    // instead of following the order of storage.
    file.execute(QStringLiteral("insert into YEARS_T values (2, '2011', 12.5, 7.25)"));
    file.execute(QStringLiteral("insert into YEARS_T values (1, '2010', 0.5, -3)"));
    TableCursor cursor(database, tr, QStringLiteral("Years_T"));
    cursor.open();
    ASSERT_FALSE(cursor.eof());
    EXPECT_EQ(cursor.field(QStringLiteral("god")).asText(), QStringLiteral("2010")); // ascending ID
    // The same varchar field gives text and number, converted on each request.
    EXPECT_EQ(cursor.field(QStringLiteral("god")).asInteger(), 2010);
    cursor.next();
    EXPECT_EQ(cursor.field(QStringLiteral("SUMMA")).asText(), QStringLiteral("12,5"));
    EXPECT_EQ(cursor.field(QStringLiteral("N")).asText(), QStringLiteral("7,25"));
    EXPECT_DOUBLE_EQ(cursor.field(QStringLiteral("N")).asDouble(), 7.25);
    cursor.next();
    EXPECT_TRUE(cursor.eof());
    // Going back works after the end was reached, without opening the cursor again.
    cursor.first();
    EXPECT_EQ(cursor.field(QStringLiteral("ID")).asInteger(), 1);
    // A table name is accepted as a name alone; one that carries further SQL is refused with a
    // DbError.
    EXPECT_THROW(cursor.setTableName(QStringLiteral("YEARS; drop table YEARS")), DbError);
}

TEST_F(DbTest, NextReadsEveryMatchingRowThenEof)
{
    file.execute(QStringLiteral("insert into PROJECTS (NAME) values ('same')"));
    // The row between the two matches makes sure that next() goes on to the following match and
    // does not stop at the first gap.
    file.execute(QStringLiteral("insert into PROJECTS (NAME) values ('other')"));
    file.execute(QStringLiteral("insert into PROJECTS (NAME) values ('same')"));
    sql({QStringLiteral("Select ID from Projects where name=:name")});
    q.setText(QStringLiteral("NAME"), QStringLiteral("same"));
    q.open();
    int rows = 0;
    for (; !q.eof(); q.next())
        ++rows;
    EXPECT_EQ(rows, 2);
}

// ---- statements set whole, missing values, cursors, rows read into structs ----

// One entry as it is written and read back; nothing where NULL.
struct MaybeEntry {
    std::optional<QDateTime> day;
    std::optional<QString> caption;
    std::optional<double> amount;
    std::optional<qint32> id;
    // Ties members to columns of the result. Rows uses these pairs to fill a MaybeEntry from the
    // current row, and a name missing from the statement is an error on opening.
    static constexpr auto columns()
    {
        // Names in any case, as the statement's own are matched without it.
        return std::tuple{column(&MaybeEntry::day, "num"), column(&MaybeEntry::caption, "Caption"),
                          column(&MaybeEntry::amount, "SUMMA"), column(&MaybeEntry::id, "ID")};
    }
    // Optionals are compared with their state, so a missing value is not equal to a zero or an
    // empty text.
    bool operator==(const MaybeEntry&) const = default;
};

// The unit under test is the optional form of the setters: a missing value must be bound as NULL,
// and the NULL or the value of the previous round must not stay behind on the statement.
TEST_F(DbTest, MissingValuesBindNullAndReadBackAsNothing)
{
    const QDateTime day(QDate(2010, 3, 5), QTime(0, 0));
    // Present and missing values alternate on one prepared statement.
    const std::vector<MaybeEntry> cases = {
        {day, QStringLiteral("всё есть"), 12.5, 101}, {std::nullopt, QStringLiteral("без дня"), 0.0, 102},
        {day, std::nullopt, -3.25, std::nullopt},     {std::nullopt, QString(), std::nullopt, 104},
        {day, QStringLiteral("снова всё"), 7.0, 105},
    };
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'p')"));
    // The trigger would fill in the missing ID, and the case that needs a NULL there could not be
    // stored.
    file.execute(QStringLiteral("alter trigger OPERATION_BI inactive"));
    for (const MaybeEntry& e : cases) {
        // Setting the statement again forgets its values, so all four are bound in each round,
        // also where the value is missing.
        q.setSql(QStringLiteral("insert into OPERATION (ID, KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (:ID, 1, :NUM, :CAPTION, :SUMMA, 1, 3, 1)"));
        q.setInt(QStringLiteral("ID"), e.id);
        q.setDateTime(QStringLiteral("NUM"), e.day);
        q.setText(QStringLiteral("CAPTION"), e.caption);
        q.setDouble(QStringLiteral("SUMMA"), e.amount);
        q.exec();
    }
    tr.commit();
    // What the database holds, read apart from the query under test.
    EXPECT_EQ(text(QStringLiteral("select count(*) from OPERATION where NUM is null")), QStringLiteral("2"));
    // A QString() inside the optional is a value and is stored as an empty text; nullopt is stored
    // as NULL. The rows therefore give one NULL caption here and one empty caption in the next
    // check.
    EXPECT_EQ(text(QStringLiteral("select count(*) from OPERATION where CAPTION is null")), QStringLiteral("1"));
    EXPECT_EQ(text(QStringLiteral("select count(*) from OPERATION where CAPTION = ''")), QStringLiteral("1"));
    EXPECT_EQ(text(QStringLiteral("select count(*) from OPERATION where SUMMA is null")), QStringLiteral("1"));
    // Shows that switching the trigger off took effect and the NULL got through.
    EXPECT_EQ(text(QStringLiteral("select count(*) from OPERATION where ID is null")), QStringLiteral("1"));

    // One ID is NULL, so sorting by ID would not give back the order of the cases. The key of the
    // stored row does so in this freshly filled table.
    q.setSql(QStringLiteral("select ID, NUM, CAPTION, SUMMA from OPERATION order by RDB$DB_KEY"));
    std::vector<MaybeEntry> back;
    for (const MaybeEntry& e : Rows<MaybeEntry>(q))
        back.push_back(e);
    ASSERT_EQ(back.size(), cases.size());
    // QString treats a null and an empty string as equal, so the caption QString() matches the
    // empty text read back.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(back[i] == cases[i]) << "row " << i;
    EXPECT_FALSE(q.isOpen());
}

// Plain members instead of optionals, for columns where a value is expected in the rows read.
struct MonthRow {
    qint32 id = 0;
    QString name;
    static constexpr auto columns() { return std::tuple{column(&MonthRow::id, "ID"), column(&MonthRow::name, "NAME")}; }
};

// Cursor and Rows own the open state of the query: they open it when created and close it when
// destroyed. The test leaves their scope normally, by a break and by an exception, and asks each
// time whether the query is closed.
TEST_F(DbTest, CursorsCloseTheQueryOnEveryWayOut)
{
    q.setSql(QStringLiteral("select ID, NAME from NAMEMONTH where ID <= :LAST order by ID"));
    q.setInt(QStringLiteral("LAST"), 12);
    {
        // No call to open() before this: creating the cursor runs the query and stands on its
        // first row.
        Cursor rows(q);
        EXPECT_TRUE(q.isOpen());
        EXPECT_EQ(rows.field(QStringLiteral("name")).asText(), QStringLiteral("Январь"));
        rows.next();
        EXPECT_EQ(rows.field(QStringLiteral("ID")).asInteger(), 2);
    }
    EXPECT_FALSE(q.isOpen());

    // Leaving the loop early, by a break or by an error.
    QStringList seen;
    // LAST was bound once, and closing the query does not forget it, so the same rows come again.
    for (const MonthRow& m : Rows<MonthRow>(q)) {
        seen << m.name;
        if (m.id == 3)
            break;
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март")}));
    EXPECT_FALSE(q.isOpen());
    // The error thrown in the body must come out unchanged after the query has been closed on its
    // way.
    EXPECT_THROW(
        {
            for (const MonthRow& m : Rows<MonthRow>(q))
                if (m.id == 2)
                    throw tally::Error(QStringLiteral("stop"));
        },
        tally::Error);
    EXPECT_FALSE(q.isOpen());

    // A column the statement does not give is an error when the rows open.
    struct Wrong {
        // GOD belongs to another table and is not among the columns selected above.
        qint32 id = 0;
        static constexpr auto columns() { return std::tuple{column(&Wrong::id, "GOD")}; }
    };
    // Braces matter: with parentheses this statement would declare a new variable named q and test
    // nothing.
    EXPECT_THROW(Rows<Wrong>{q}, DbError);
    // A failed start closes the query as well, though no Rows object came into being whose
    // destructor could do it.
    EXPECT_FALSE(q.isOpen());

    // No month has an ID of 0 or less, so there is no first row and the optional stays empty
    // instead of an error being raised.
    q.setInt(QStringLiteral("LAST"), 0);
    EXPECT_FALSE(firstRow<MonthRow>(q).has_value());
    q.setInt(QStringLiteral("LAST"), 12);
    ASSERT_TRUE(firstRow<MonthRow>(q).has_value());
    // Each firstRow runs the query anew and closes it again, so calls can follow one another
    // without any clean-up.
    EXPECT_EQ(firstRow<MonthRow>(q)->name, QStringLiteral("Январь"));
    EXPECT_FALSE(q.isOpen());
}

// Even an identical text counts as a new statement. A caller who sets the statement before each
// run can rely on getting an error, not last time's value, for a parameter left out.
TEST_F(DbTest, SettingTheSameStatementAgainForgetsBoundValues)
{
    const QString sql = QStringLiteral("select * from NameMonth where id<=:Tek");
    q.setSql(sql);
    q.setInt(QStringLiteral("Tek"), 3);
    q.setSql(sql);
    EXPECT_THROW(q.open(), DbError);
    q.setInt(QStringLiteral("TEK"), 2);
    // Gives back the text as it was set, with :Tek and not the "?" sent to the server.
    EXPECT_EQ(q.sqlText(), sql);
    int rows = 0;
    for (Cursor c(q); !c.atEnd(); c.next())
        ++rows;
    EXPECT_EQ(rows, 2);
}

TEST_F(DbTest, TableEditorWritesAnEmptyCellAsNullAndShowsWhatWasStored)
{
    TableEditor months(database, tr);
    months.setTableName(QStringLiteral("NAMEMONTH"));
    months.open();
    ASSERT_EQ(months.columns(), (QStringList{QStringLiteral("ID"), QStringLiteral("NAME")}));
    // The id trigger fills the empty ID.
    months.insertRow(12, {QString(), QStringLiteral("Тринадцатый")});
    // Rows count from 0, so 12 is the row after December. The editor shows the 13 given by the
    // trigger, which means it reads the row back after writing and does not repeat what was typed.
    EXPECT_EQ(months.text(12, 0), QStringLiteral("13"));
    // An update passes all cells of the row, in the order of columns(), not just the one that
    // changed.
    months.updateRow(12, {QStringLiteral("13"), QString()});
    EXPECT_EQ(months.text(12, 1), QString());
    tr.commit();
    // On screen a NULL and an empty text look the same, so the difference is checked in the
    // database.
    EXPECT_EQ(text(QStringLiteral("select count(*) from NAMEMONTH where ID = 13 and NAME is null")),
              QStringLiteral("1"));
}

TEST_F(DbTest, ForwardOnlyReadsEveryRowInOrderAndCannotGoBack)
{
    // Rows of two lengths of name, so a row kept from before would show.
    file.execute(
        QStringLiteral("execute block as declare i integer = 1; begin\n"
                       "  while (i <= 300) do begin\n"
                       "    insert into PROJECTS (ID, NAME)\n"
                       "      values (:i, rpad('', iif(mod(:i, 2) = 1, 3, 40), ascii_char(97 + mod(:i, 26))));\n"
                       "    i = i + 1;\n"
                       "  end\n"
                       "end"));
    // The order by matters: the loop below expects the IDs to follow one another without a gap.
    sql({QStringLiteral("select ID, NAME from PROJECTS order by ID")});
    q.setForwardOnly(true);
    q.open();
    int expected = 1;
    for (; !q.eof(); q.next(), ++expected) {
        // Asserted, not just expected, so that one wrong row ends the test in place of hundreds of
        // messages.
        ASSERT_EQ(q.field(QStringLiteral("ID")).asInteger(), expected);
        // The name follows from the ID: row 1 is "bbb", row 2 is forty times "c", row 27 is "bbb"
        // again. A long name left over from the previous row would show behind a short one.
        ASSERT_EQ(q.field(QStringLiteral("NAME")).asText(),
                  QString(expected % 2 ? 3 : 40, QLatin1Char('a' + expected % 26)));
    }
    // The counter goes one past the last row, so 301 means that exactly 300 rows were read.
    EXPECT_EQ(expected, 301);
    // In this mode the rows behind cannot be reached, and asking for them is an error in place of
    // a silent second run.
    EXPECT_THROW(q.first(), DbError);

    // Reopened without it, the same statement goes back again.
    q.setForwardOnly(false);
    q.open();
    // Two steps forward give first() something to undo; it has to return to ID 1.
    q.next();
    q.next();
    q.first();
    EXPECT_EQ(q.field(QStringLiteral("ID")).asInteger(), 1);
    int rows = 0;
    for (; !q.eof(); q.next())
        ++rows;
    EXPECT_EQ(rows, 300);
}

TEST_F(DbTest, OpensConnectionAndTransactionOnDemand)
{
    // Guards the test itself: if the fixture had already opened the database, the checks below
    // would prove nothing.
    ASSERT_FALSE(database.isOpen());
    sql({QStringLiteral("select * from projects")});
    q.open();
    EXPECT_TRUE(database.isOpen());
    EXPECT_TRUE(tr.active());
}

// Both kinds of dataset are tied to the transaction, so a commit closes them without being told
// about either. Code that commits has to reopen what it still wants to read.
TEST_F(DbTest, CommitClosesEveryDataset)
{
    TableCursor years(database, tr, QStringLiteral("Years"));
    years.open();
    sql({QStringLiteral("select * from projects")});
    q.open();
    ASSERT_TRUE(years.isOpen());
    ASSERT_TRUE(q.isOpen());
    tr.commit();
    EXPECT_FALSE(years.isOpen());
    EXPECT_FALSE(q.isOpen());
    EXPECT_FALSE(tr.active());
    tr.start();
    EXPECT_THROW(tr.start(), DbError); // already active
    // The explicitly started transaction is used as it is; opening a cursor does not try to start
    // another.
    years.open();                      // reopens after the commit
    EXPECT_EQ(years.field(QStringLiteral("GOD")).asInteger(), 2024);
}

TEST_F(DbTest, CloseCommitsTheOpenTransaction)
{
    sql({QStringLiteral("insert into projects(name)"), QStringLiteral("values (:name)")});
    q.setText(QStringLiteral("name"), QStringLiteral("Дача"));
    q.exec();
    // No commit before this line: closing the database has to store the work by itself. Whoever
    // wants to drop it must roll back first.
    database.close();
    EXPECT_FALSE(database.isOpen());
    EXPECT_FALSE(tr.active());
    EXPECT_EQ(text(QStringLiteral("select NAME from PROJECTS")), QStringLiteral("Дача"));
}

// The row written before the savepoint belongs to the same transaction as the one after it.
// Rolling back to the mark takes "after" away and leaves "before" to be committed, which a full
// rollback would lose too.
TEST_F(DbTest, SavepointUndoesOnlyTheWorkAfterIt)
{
    file.execute(QStringLiteral("insert into PROJECTS (NAME) values ('kept')"));
    sql({QStringLiteral("insert into projects(name)"), QStringLiteral("values (:name)")});
    q.setText(QStringLiteral("name"), QStringLiteral("before"));
    q.exec();
    tr.savepoint(QStringLiteral("SHEET"));
    q.setText(QStringLiteral("name"), QStringLiteral("after"));
    q.exec();
    tr.rollbackToSavepoint(QStringLiteral("SHEET"));
    tr.commit();
    // The inner select fixes the order of the names before they are joined into one text.
    EXPECT_EQ(text(QStringLiteral("select list(NAME, ',') from (select NAME from PROJECTS order by ID)")),
              QStringLiteral("kept,before"));
}

TEST_F(DbTest, NameRules)
{
    Database other;
    EXPECT_THROW(
        {
            try {
                // The inner catch looks at the message and throws on, because the macro outside
                // needs the exception to check its type.
                other.open();
            } catch (const DbError& e) {
                EXPECT_EQ(e.message(),
                          QStringLiteral("Не указан путь к базе данных. Укажите его: меню «Сервис», «База данных»"));
                throw;
            }
        },
        DbError);

    database.open();
    database.open();               // a second open does nothing
    database.setName(file.path()); // the same name while open does nothing
    try {
        // Another name for an open database is refused, so the connection cannot end up reading
        // one file under the name of another. The message names the file still open.
        database.setName(file.filePath(QStringLiteral("other.fdb")));
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Открыта другая база данных («%1»): сначала её нужно закрыть. Сохраните "
                                              "листы, закройте окна бухгалтерии и повторите")
                                   .arg(file.path()));
    }
    // After the refusal the old name stands and the connection is still usable.
    EXPECT_EQ(database.name(), file.path());
    EXPECT_TRUE(database.isOpen());
}

TEST_F(DbTest, ServerErrorsCarryTheServerMessage)
{
    sql({QStringLiteral("select * from NO_SUCH_TABLE")});
    try {
        q.open();
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.message().toStdString();
        // Callers can tell errors apart by the code and need not search the message, whose words
        // are the server's.
        EXPECT_EQ(e.sqlCode(), -204);
    }

    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'p')"));
    sql({QStringLiteral("insert into projects(name)"), QStringLiteral("values (:name)")});
    q.setText(QStringLiteral("name"), QString(101, QLatin1Char('x'))); // the column holds 100
    try {
        // The 101 characters pass setText and fail at the server, so the limit of the column is
        // not checked while binding.
        q.exec();
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("truncation"))) << e.message().toStdString();
    }
}

// A character that cp1251 lacks is refused when the value is set. The parameter is left without a
// value, so a caller who ignores the first error gets a second one and no row with a replaced
// character is stored.
TEST_F(DbTest, TextOutsideCodePage1251NeverReachesTheDatabase)
{
    sql({QStringLiteral("insert into projects(name)"), QStringLiteral("values (:name)")});
    EXPECT_THROW(q.setText(QStringLiteral("name"), QStringLiteral("Отпуск 🏖")), tally::Error);
    EXPECT_THROW(q.exec(), DbError); // still unbound: nothing was sent with a "?"
    // Whether the refused exec started a transaction is left open. Committing whatever there is
    // would bring to light a row that got in after all.
    if (tr.active())
        tr.commit();
    EXPECT_EQ(text(QStringLiteral("select count(*) from PROJECTS")), QStringLiteral("0"));
}

// ---- what the user reads of a database error -------------------------------

// What each refusal of a real database reads as: the program's words first,
// the server's own text on the next line (but for a conflict).
struct RussianTextCase {
    // Names the row in failure messages, since these cases differ only in their data.
    const char* title;
    // Makes the error happen: on `database` (named after the test file,
    // not opened yet) or by itself; throws the DbError.
    void (*provoke)(const TempDatabase& file, Database& database, Transaction& tr, Query& q);
    // The beginning of the first line is compared, so a row may stop before a detail it does not
    // want to fix.
    const char* firstLine;
    const char* server; // in the lines after the first
};

class RussianText : public DbTest, public ::testing::WithParamInterface<RussianTextCase> {};

TEST_P(RussianText, FirstLineIsTheProgramsWordsThenTheServers)
{
    const RussianTextCase& c = GetParam();
    // Gives the cases something to collide with: project 1, and an entry that refers to it and to
    // year 1.
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
    file.execute(QStringLiteral("insert into OPERATION (KIND, SUMMA, ID_PRO, ID_MON, ID_Y) values (1, 5, 1, 1, 1)"));
    // The state of three tables in one text: the number of entries, the number of years and the
    // project names. With five years it reads "1/5/Семья". Comparing it afterwards shows whether a
    // refused action left a trace.
    const QString before = text(QStringLiteral("select count(*) || '/' || (select count(*) from YEARS) "
                                               "|| '/' || (select list(NAME) from PROJECTS) from OPERATION"));
    try {
        c.provoke(file, database, tr, q);
        ADD_FAILURE() << c.title << ": no error";
    } catch (const DbError& e) {
        // The message may have several lines; the user's explanation is the part before the first
        // line break.
        const QString first = e.message().section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(first.startsWith(QString::fromUtf8(c.firstLine))) << c.title << ": " << first.toStdString();
        EXPECT_TRUE(e.serverText().contains(QString::fromUtf8(c.server)))
            << c.title << ": " << e.serverText().toStdString();
        // The server's words follow, never lead; a conflict with another
        // program is told in the program's words only.
        EXPECT_EQ(e.message().contains(e.serverText().section(QLatin1Char('\n'), 0, 0)),
                  e.cause() != DbError::Cause::LockConflict)
            << c.title;
        // Ten characters are enough to notice the server's text standing in front.
        EXPECT_FALSE(first.startsWith(e.serverText().left(10))) << c.title;
    }
    // Must come before close(), which commits an open transaction and would store what a failed
    // case had done so far.
    if (tr.active())
        tr.rollback();
    database.close();
    EXPECT_EQ(text(QStringLiteral("select count(*) || '/' || (select count(*) from YEARS) "
                                  "|| '/' || (select list(NAME) from PROJECTS) from OPERATION")),
              before)
        << c.title << ": nothing changed";
}

// For statements with their values written in; nothing is bound between setting the text and
// running it.
void run(Query& q, const QString& sql)
{
    q.clearSql();
    q.addSql(sql);
    q.exec();
}

// Each row provokes a real refusal with the objects it needs and ignores the rest. Two rows give
// the same FOREIGN KEY text but need opposite advice: deleting a year that is in use, and adding
// an entry to a project that is gone. The program must tell these apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, RussianText,
    ::testing::Values(
        RussianTextCase{"text too long",
                        [](const TempDatabase&, Database&, Transaction&, Query& q) {
                            // One character more than the column's 100.
                            run(q, QStringLiteral("insert into PROJECTS (ID, NAME) values (2, '%1')")
                                       .arg(QString(101, QLatin1Char('x'))));
                        },
                        "Текст длиннее, чем вмещает поле базы данных. Ничего не записано: сократите текст и "
                        "повторите.",
                        "string right truncation"},
        RussianTextCase{"a year its entries still refer to",
                        [](const TempDatabase&, Database&, Transaction&, Query& q) {
                            // Year 1 is held by the entry inserted at the start of the test.
                            run(q, QStringLiteral("delete from YEARS where ID = 1"));
                        },
                        "Запись нельзя удалить или изменить: на неё ссылаются другие записи базы данных "
                        "(например, операции). Ничего не изменено: сначала удалите или перенесите эти записи.",
                        "FOREIGN KEY"},
        RussianTextCase{"an entry of a project that is gone",
                        [](const TempDatabase&, Database&, Transaction&, Query& q) {
                            // Project 99 was not created, so the missing record is on the other
                            // side of the reference than in the row above.
                            run(q, QStringLiteral("insert into OPERATION (KIND, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                                  "values (1, 7, 99, 1, 1)"));
                        },
                        "Год, месяц или проект, к которому относится запись, удалён из базы данных (в другом окне "
                        "или другой программой). Ничего не записано: обновите данные, закрыв и снова открыв окно, "
                        "и повторите.",
                        "FOREIGN KEY"},
        RussianTextCase{"a repeated key",
                        [](const TempDatabase&, Database&, Transaction&, Query& q) {
                            // The calendar year 1999 is free; it is the ID that repeats.
                            run(q, QStringLiteral("insert into YEARS (ID, GOD) values (1, 1999)"));
                        },
                        "Такая запись в базе данных уже есть, а повторяться это значение не может. Ничего не "
                        "записано: измените значение и повторите.",
                        "PRIMARY or UNIQUE KEY"},
        RussianTextCase{"an empty required value",
                        [](const TempDatabase&, Database&, Transaction&, Query& q) {
                            run(q, QStringLiteral("insert into PROJECTS (ID, NAME) values (3, null)"));
                        },
                        "Значение не подходит для поля базы данных (пустое там, где оно обязательно, или вне "
                        "допустимого). Ничего не записано: исправьте его и повторите.",
                        "validation error"},
        RussianTextCase{"text where a number belongs",
                        [](const TempDatabase&, Database&, Transaction&, Query& q) {
                            run(q, QStringLiteral("insert into YEARS (ID, GOD) values (9, 'две тысячи')"));
                        },
                        "Значение не подходит к типу поля базы данных (например, не число там, где нужно число). "
                        "Ничего не записано: исправьте его и повторите.",
                        "conversion error"},
        RussianTextCase{"no such file",
                        [](const TempDatabase& f, Database& d, Transaction&, Query&) {
                            // An open database refuses another name, so it is closed first in case
                            // it was open.
                            d.close();
                            d.setName(f.filePath(QStringLiteral("none.fdb")));
                            d.open();
                        },
                        "Файл базы данных не открывается: его нет по этому пути или нет прав на него. Проверьте "
                        "путь (меню «Сервис», «База данных»).",
                        "none.fdb"},
        RussianTextCase{"not a database",
                        [](const TempDatabase& f, Database& d, Transaction&, Query&) {
                            const QString p = f.filePath(QStringLiteral("text.fdb"));
                            QFile file(p);
                            file.open(QIODevice::WriteOnly);
                            // The file exists and can be read, so the refusal is about its content
                            // and not, as in the row above, about a path that leads nowhere.
                            file.write(QByteArray(20000, 'x'));
                            file.close();
                            d.setName(p);
                            d.open();
                        },
                        "Этот файл — не база данных Firebird (или база данных другой версии). Выберите файл базы "
                        "данных (меню «Сервис», «База данных»).",
                        "not a valid database"},
        RussianTextCase{"no server at that address",
                        [](const TempDatabase&, Database& d, Transaction&, Query&) {
                            // Port 1 is not where a database server is expected to listen, so the
                            // connection fails before the path is looked at.
                            d.setName(QStringLiteral("127.0.0.1/1:/srv/tallymor.fdb"));
                            d.open();
                        },
                        "По этому адресу сервер базы данных не отвечает. Проверьте адрес в пути к базе данных "
                        "(меню «Сервис», «База данных»), что сервер Firebird запущен и сеть доступна.",
                        "Unable to complete network request"},
        RussianTextCase{"rows another connection holds",
                        [](const TempDatabase& f, Database& d, Transaction&, Query& q) {
                            // The last of the three bounds is the wait for a locked row in
                            // seconds, the "1 с" of the expected message. It is set before the
                            // first transaction begins, because a running one keeps the bound it
                            // started with.
                            d.setWaitBounds({10, 20, 1});
                            Database other;
                            other.setName(f.path());
                            // A second connection with its own transaction: the lock has to belong
                            // to somebody else for q to wait at all.
                            Transaction holder{other};
                            Query hold{other, holder};
                            run(hold, QStringLiteral("update PROJECTS set NAME = 'держит' where ID = 1"));
                            try {
                                run(q, QStringLiteral("update PROJECTS set NAME = 'ждёт' where ID = 1"));
                            } catch (...) {
                                // The holder is rolled back on both ways out, so "держит" is not
                                // stored and the comparison with the state before still holds.
                                holder.rollback();
                                throw;
                            }
                            holder.rollback();
                        },
                        "Эти записи изменяет другая программа, работающая с базой данных, и она не освободила их "
                        "за 1 с. Ничего не записано, несохранённые изменения остались на экране: повторите "
                        "действие позже",
                        "update conflicts with concurrent update"}));

// The codes a local file cannot produce, and what no row names.
struct CodeTextCase {
    const char* title;
    // The codes as one error reports them together. The text depends on the combination, not just
    // on the first of them.
    std::vector<long> codes;
    const char* text;
};

class CodeText : public ::testing::TestWithParam<CodeTextCase> {};

TEST_P(CodeText, IsTheProgramsWords)
{
    // Needs neither a file nor a server: the codes alone decide the text.
    EXPECT_EQ(userTextForCodes(GetParam().codes), QString::fromUtf8(GetParam().text)) << GetParam().title;
}

// The second code makes the difference where the first is broad: an I/O error together with an
// object in use reads as a busy database, not as a missing file. A code nobody knows, and no code
// at all, fall back on the same general sentence, so the user is not left with an empty message.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeText,
    ::testing::Values(
        CodeTextCase{"login refused",
                     {isc_login},
                     "Сервер базы данных не принял имя пользователя или пароль. Укажите верные в переменных "
                     "окружения ISC_USER и ISC_PASSWORD и запустите программу снова"},
        CodeTextCase{"connection broken",
                     {isc_network_error, isc_net_read_err},
                     "Связь с сервером базы данных потеряна. Проверьте, что сервер работает и сеть доступна, и "
                     "повторите действие: программа подключится заново"},
        CodeTextCase{"database shut down",
                     {isc_shutdown},
                     "База данных выключена (остановлена администратором или сервером). Повторите, когда её "
                     "снова включат"},
        CodeTextCase{"database in use",
                     {isc_io_error, isc_obj_in_use},
                     "База данных сейчас занята другой программой или другим подключением. Закройте их и повторите"},
        CodeTextCase{"deadlock",
                     {isc_deadlock, isc_update_conflict},
                     "Эти записи изменяет другая программа, работающая с базой данных. Ничего не записано, "
                     "несохранённые изменения остались на экране: повторите действие позже"},
        CodeTextCase{"unknown code", {12345}, "Ошибка базы данных: действие не выполнено"},
        CodeTextCase{"no code", {}, "Ошибка базы данных: действие не выполнено"}));

struct BadPath {
    const char* title;
    // Receives the temporary database so that the bad path lies in its folder and disappears with
    // it.
    QString (*make)(const TempDatabase&);
};

class OpenFailure : public ::testing::TestWithParam<BadPath> {};

TEST_P(OpenFailure, IsAnErrorWithAMessage)
{
    TempDatabase file;
    Database database;
    database.setName(GetParam().make(file));
    try {
        database.open();
        ADD_FAILURE() << "opened " << GetParam().title;
    } catch (const DbError& e) {
        // The exact wording is checked elsewhere; here it matters that the user is told something.
        EXPECT_FALSE(e.message().isEmpty());
    }
    // A failed open must not leave the object claiming to be connected, or later code would skip
    // opening it.
    EXPECT_FALSE(database.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailure,
                         ::testing::Values(BadPath{"missing file",
                                                   [](const TempDatabase& f) {
                                                       return f.filePath(QStringLiteral("none.fdb"));
                                                   }},
                                           BadPath{"directory", [](const TempDatabase& f) { return f.dir(); }},
                                           BadPath{"not a database", [](const TempDatabase& f) {
                                                       // Only the path is returned; the file has to exist
                                                       // before it is, since open() follows at once.
                                                       const QString p = f.filePath(QStringLiteral("text.fdb"));
                                                       QFile file(p);
                                                       file.open(QIODevice::WriteOnly);
                                                       file.write(QByteArray(20000, 'x'));
                                                       return p;
                                                   }}));

// The embedded engine of another process holds the file: said as a
// database in use, not as a disk that failed.
TEST(DatabaseInUse, AFileAnotherProcessHoldsIsSaidToBeInUse)
{
    TempDatabase file;
    QProcess holder;
    // A separate process is needed because two connections inside this one would share its engine
    // and not exclude each other.
    holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), file.path()});
    ASSERT_TRUE(holder.waitForStarted(10000)) << "isql-fb (firebird3.0-utils) is needed";
    // Starting the process does not mean that it has the file yet. An answer to a query does, so
    // the test waits for the word to come back before it tries to open the database.
    holder.write("select 'held' from rdb$database;\n");
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    // Output may arrive in pieces, so it is collected until the word is complete. The loop ends
    // after 20 seconds, or sooner when a whole second passes without output.
    while (!said.contains("held") && waited.elapsed() < 20000 && holder.waitForReadyRead(1000))
        said += holder.readAllStandardOutput();
    // Without this proof the open below could succeed simply because the holder was late; its
    // error output tells why it did not answer.
    ASSERT_TRUE(said.contains("held")) << said.toStdString() << holder.readAllStandardError().toStdString();
    Database database;
    database.setName(file.path());
    try {
        database.open();
        ADD_FAILURE() << "opened a file another process holds";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("База данных сейчас занята другой программой или другим подключением")))
            << e.message().toStdString();
    }
    // Asks the holder to leave by itself, so that it releases the file before the temporary
    // database is removed.
    holder.write("quit;\n");
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(10000));
}

// ---- the new-database tool ---------------------------------------------------

TEST(NewDatabase, HoldsTheMonthsTheYearsAndAssignsIds)
{
    // The first argument asks for demo data, the second is the day the database is made on.
    TempDatabase file(false, QDate(2026, 12, 16));
    EXPECT_EQ(file.scalar(QStringLiteral("select list(NAME, ',') from (select NAME from NAMEMONTH order by ID)")),
              QStringLiteral("Январь,Февраль,Март,Апрель,Май,Июнь,Июль,Август,Сентябрь,Октябрь,Ноябрь,Декабрь"));
    // Five years around the one given: two before 2026 and two after it.
    EXPECT_EQ(file.scalar(QStringLiteral("select min(GOD) || '-' || max(GOD) from YEARS")),
              QStringLiteral("2024-2028"));
    file.execute(QStringLiteral("insert into YEARS (GOD) values (2029)"));
    file.execute(QStringLiteral("insert into NAMEMONTH (NAME) values ('x')"));
    // The insert named no ID. Five years exist, so the new one gets 6; in the same way the
    // thirteenth month gets 13.
    EXPECT_EQ(file.scalar(QStringLiteral("select ID from YEARS where GOD = 2029")), QStringLiteral("6"));
    EXPECT_EQ(file.scalar(QStringLiteral("select max(ID) from NAMEMONTH")), QStringLiteral("13"));
    // Foreign keys keep entries from pointing nowhere.
    EXPECT_THROW(file.execute(QStringLiteral(
                     "insert into OPERATION (KIND, SUMMA, ID_PRO, ID_MON, ID_Y) values (1, 1, 99, 1, 1)")),
                 DbError);
    // A calendar year is one row, whichever program adds it.
    try {
        // The ID is again left to the database, so the refusal can come from the repeated calendar
        // year alone.
        file.execute(QStringLiteral("insert into YEARS (GOD) values (2029)"));
        ADD_FAILURE() << "a second row of 2029";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Такая запись в базе данных уже есть")))
            << e.message().toStdString();
    }
}

TEST(NewDatabase, BareDatabaseHasNoSheetIndexAndNoForeignKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.fdb"));
    ledger::NewDatabaseOptions options;
    options.today = QDate(2026, 12, 16);
    // The first year does not move with the count: three years are 2024 to 2026, where the usual
    // five reach 2028.
    options.yearCount = 3;
    options.bare = true;
    ledger::createNewDatabase(path, Credentials{}, options);
    Database database;
    database.setName(path);
    Transaction tr(database);
    Query q(database, tr);
    // Keys bring indices of their own, so a count of zero speaks for the sheet index and for the
    // foreign keys at once.
    q.addSql(QStringLiteral("select count(*) as N from RDB$INDICES where RDB$RELATION_NAME = 'OPERATION'"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 0);
    // The query is given its next statement without being closed by hand.
    q.clearSql();
    q.addSql(QStringLiteral("select list(GOD) as L from (select GOD from YEARS order by ID)"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("L")).asText(), QStringLiteral("2024,2025,2026"));
}

TEST(NewDatabase, DemoHasProjectsEntriesAndStandingOperations)
{
    // With a date in March 2026 the demo must have entries in the first year and none after March
    // of the third, whatever amounts it makes up.
    TempDatabase file(true, QDate(2026, 3, 5));
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from PROJECTS")), QStringLiteral("2"));
    EXPECT_NE(file.scalar(QStringLiteral("select count(*) from OPERATION where ID_Y = 1")), QStringLiteral("0"));
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from OPERATION where ID_Y = 3 and ID_MON > 3")),
              QStringLiteral("0"));
    // Counts that may change with the demo's content are compared with zero, not with a fixed
    // number.
    EXPECT_NE(file.scalar(QStringLiteral("select count(*) from CONSTOPER")), QStringLiteral("0"));
}

TEST(NewDatabase, RefusesAnExistingFileAndAnUnwritablePlace)
{
    TempDatabase file;
    // Something to recognise the existing file by: a refusal that had already emptied or rebuilt
    // it would not give the same answer.
    const QString marker = file.scalar(QStringLiteral("select count(*) from YEARS"));
    ledger::NewDatabaseOptions options;
    options.today = QDate(2026, 1, 1);
    EXPECT_THROW(ledger::createNewDatabase(file.path(), Credentials{}, options), tally::Error);
    EXPECT_EQ(file.scalar(QStringLiteral("select count(*) from YEARS")), marker);
    // Here no file is in the way; the folder is missing, and the failure to create the file
    // arrives as a DbError.
    EXPECT_THROW(ledger::createNewDatabase(file.filePath(QStringLiteral("no/such/dir/x.fdb")), Credentials{}, options),
                 DbError);
}

// ---- the connection and the months shown -------------------------------------

struct MonthCase {
    // The limit is expected to be the month of `today`, and the limited year the year of `today`.
    QDate today;
    int limit;
};

class MonthLimit : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthLimit, IsTheCalendarMonthOfTodayInTodaysYear)
{
    // The clock stands still before the ledger is made, because the ledger takes its first limit
    // from it.
    const test::FixedClock clock(QDateTime(GetParam().today, QTime(10, 0)));
    tally::data::Connection connection;
    ledger::Ledger ledger{connection};
    // A new ledger is limited to today's month without being asked. The connection has no database
    // name here, so the limit cannot come from stored data.
    EXPECT_EQ(ledger.shownMonths().lastMonth, GetParam().limit);
    EXPECT_EQ(ledger.shownMonths().limitedYear, GetParam().today.year());
    ledger.setShownMonths(ledger::ShownMonths::asOfToday(false));
    // Without a limit the last month is 13, above December, so no calendar month is cut off.
    EXPECT_EQ(ledger.shownMonths().lastMonth, 13);
    ledger.setShownMonths(ledger::ShownMonths::asOfToday(true));
    EXPECT_EQ(ledger.shownMonths().lastMonth, GetParam().limit);
    EXPECT_EQ(ledger.shownMonths().limitedYear, GetParam().today.year());
}

// January and December are the edges, where a month counted from zero or a step into the next year
// would show.
INSTANTIATE_TEST_SUITE_P(Cases, MonthLimit,
                         ::testing::Values(MonthCase{QDate(2010, 3, 5), 3}, MonthCase{QDate(2026, 12, 31), 12},
                                           MonthCase{QDate(2026, 1, 1), 1}));

TEST(MonthLimitOfToday, DoesNotDependOnTheDateFormat)
{
    const test::FixedClock clock(QDateTime(QDate(2010, 3, 5), QTime(10, 0)));
    text::FormatSettings us = text::FormatSettings::current();
    // In this format the day reads 03/05/2010. Taking the month from its place in a day-first text
    // would give 5, so the limit has to come from the date itself.
    us.shortDateFormat = QStringLiteral("MM/dd/yyyy");
    const test::FormatSettingsGuard format(us);
    tally::data::Connection connection;
    ledger::Ledger ledger{connection};
    EXPECT_EQ(ledger.shownMonths().lastMonth, 3);
}

TEST(Connection, DatasetsCloseOnCommitAndTheConnectionOpensOnDemand)
{
    TempDatabase file;
    tally::data::Connection connection;
    EXPECT_TRUE(connection.database().name().isEmpty()); // nothing is tried before the settings name a database
    connection.database().setName(file.path());
    // A table cursor and a query with a parameter, both on the shared transaction, stand for the
    // two ways the program holds rows open.
    db::TableCursor years(connection.database(), connection.transaction(), QStringLiteral("Years"));
    years.open();
    EXPECT_TRUE(connection.database().isOpen());
    db::Query months(connection.database(), connection.transaction());
    months.addSql(QStringLiteral("select * from NameMonth where id<=:Tek"));
    months.setInt(QStringLiteral("Tek"), 3);
    months.open();
    connection.commitAndStart();
    EXPECT_FALSE(years.isOpen());
    EXPECT_FALSE(months.isOpen());
    // The difference from a plain commit: a new transaction runs at once, though the datasets of
    // the old one are closed and have to be opened again.
    EXPECT_TRUE(connection.transaction().active());
}

// ---- the connection after failures ------------------------------------------

using ledger::Entry;
using ledger::ShownSheet;

QList<Entry> entries(std::initializer_list<const char*> names)
{
    // Amounts follow the position, so entries({"Молоко", "Сыр"}) are 1 and 2 and rows stay
    // distinct. The day is left out of all of them.
    QList<Entry> out;
    double amount = 1;
    for (const char* name : names)
        out.append({std::nullopt, QString::fromUtf8(name), amount++});
    return out;
}

// A ledger on a fresh file with one project and one saved sheet.
class Recovery : public test::LedgerTest {
protected:
    void SetUp() override
    {
        connection.database().setWaitBounds({10, 20, 1}); // before the first transaction, which keeps its own
        // The starting point of the tests below: one project with the single expense "Хлеб" in
        // March 2026. They recognise an untouched file by that one name.
        project = ledger.createProject(QStringLiteral("Семья"), std::nullopt, kYear);
        ledger.saveSheet({kYear, 3, project}, entries({"Хлеб"}), std::nullopt);
    }

    // What a sheet's save throws, or nothing.
    std::optional<DbError> saveFails(const QList<Entry>& expenses)
    {
        // A save replaces the expenses of the sheet, so the names given here are the ones expected
        // afterwards. A DbError becomes a result to look at; an exception of another type passes
        // through and fails the test. No shown sheet is handed over, so the stored one is not
        // compared with what a window displayed.
        try {
            ledger.saveSheet({kYear, 3, project}, expenses, std::nullopt);
        } catch (const DbError& e) {
            return e;
        }
        return std::nullopt;
    }
    QStringList namesIn(const QString& path)
    {
        // Takes a path and not the ledger, because the tests ask about files that have been moved
        // aside or put in place of another. Sorted by caption, so expected lists are alphabetical.
        return TempDatabase::rowsIn(path, QStringLiteral("select CAPTION from OPERATION order by CAPTION"));
    }

    // The ID of the year, not the year itself: 3 is 2026.
    static constexpr qint32 kYear = 3;
    qint32 project = 0;
};

// The three ways a file can leave its name while it is open; they differ in what stands under the
// name afterwards.
enum class FileFate { Deleted, Moved, Replaced };

class DatabaseFileGone : public Recovery, public ::testing::WithParamInterface<FileFate> {};

// On Linux an open file lives on after its name is gone, so a write would succeed and land in a
// file that nobody finds again. The connection therefore has to look at the path before it writes.
TEST_P(DatabaseFileGone, IsNoticedBeforeTheNextWriteAndTheSaveGoesToTheFileThatCarriesTheName)
{
    const QString path = file.path();
    const QString aside = file.filePath(QStringLiteral("в стороне.fdb"));
    switch (GetParam()) {
    case FileFate::Deleted: // a copy kept, as a backup would be
        ASSERT_TRUE(QFile::copy(path, aside));
        ASSERT_TRUE(QFile::remove(path));
        break;
    case FileFate::Moved:
        ASSERT_TRUE(QFile::rename(path, aside));
        break;
    case FileFate::Replaced: // by a copy of itself, as a restore would
        ASSERT_TRUE(QFile::copy(path, aside));
        // The C function replaces the existing target in one step; QFile::rename would refuse
        // because the name is taken.
        ASSERT_EQ(std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()), 0);
        break;
    }

    // Refused in all three cases, also after the replacement, although a complete database lies
    // under the path then. The user has to hear of it before anything is written.
    std::optional<DbError> e = saveFails(entries({"Молоко"}));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cause(), DbError::Cause::FileGone);
    EXPECT_EQ(e->message(),
              QStringLiteral("Файл базы данных «%1» удалён, перемещён или заменён другим, пока программа работала. "
                             "В него ничего не записано, несохранённые изменения остались на экране. Верните файл "
                             "на место и повторите действие: программа откроет файл, который носит это имя")
                  .arg(path));
    // For the deleted file the one aside is a copy made earlier, so looking into it would prove
    // nothing.
    if (GetParam() == FileFate::Moved) {
        EXPECT_EQ(namesIn(aside), QStringList{QStringLiteral("Хлеб")}); // nothing reached the moved file
    }
    if (GetParam() == FileFate::Replaced) {
        EXPECT_EQ(namesIn(path), QStringList{QStringLiteral("Хлеб")});
    } else {
        // Still gone: said again, and no empty file appears under the name.
        e = saveFails(entries({"Молоко"}));
        ASSERT_TRUE(e.has_value());
        // The cause stays the same for the second message, so code that reacts to it need not know
        // how often the save was tried.
        EXPECT_EQ(e->cause(), DbError::Cause::FileGone);
        EXPECT_TRUE(e->message().startsWith(QStringLiteral("Файла базы данных «%1» по-прежнему нет").arg(path)));
        EXPECT_FALSE(QFile::exists(path));
        // Puts the file back, by which the deleted and the moved case reach the state the message
        // asks for.
        ASSERT_TRUE(QFile::rename(aside, path));
    }
    // The failures do not leave the database closed, so the retry below needs no call to open it.
    EXPECT_TRUE(connection.database().isOpen());

    const std::optional<DbError> retried = saveFails(entries({"Молоко", "Сыр"}));
    // The message is read only when the expectation fails, that is when there is an error to take
    // it from.
    EXPECT_FALSE(retried.has_value()) << retried->message().toStdString();
    // "Хлеб" is gone because the save replaced the sheet; that both names are under the original
    // path shows where it went.
    EXPECT_EQ(namesIn(path), (QStringList{QStringLiteral("Молоко"), QStringLiteral("Сыр")}));
    EXPECT_EQ(ledger.sheet({kYear, 3, project}).expenses.size(), 2);
}

// The function gives each case a readable name in the test output; these names may hold letters
// and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(Fates, DatabaseFileGone,
                         ::testing::Values(FileFate::Deleted, FileFate::Moved, FileFate::Replaced),
                         [](const auto& info) {
                             switch (info.param) {
                             case FileFate::Deleted:
                                 return std::string("Deleted");
                             case FileFate::Moved:
                                 return std::string("Moved");
                             case FileFate::Replaced:
                                 return std::string("Replaced");
                             }
                             // Not reached by the three cases above, but the lambda needs a result
                             // on every path.
                             return std::string();
                         });

// Copies `from` over `to` as cp does: the same file, truncated and rewritten.
void overwriteInPlace(const QString& from, const QString& to)
{
    QFile source(from);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The source is read completely before the target is opened, because opening cuts the target
    // to nothing.
    const QByteArray bytes = source.readAll();
    QFile target(to);
    // The file keeps its identity on disk and changes its content, unlike a rename, which puts
    // another file under the name. The tests use this to get past a comparison of files.
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(target.write(bytes), bytes.size());
    target.close();
}

// Two ways into the ledger's writing code, each of which has to notice the foreign database by
// itself.
enum class WriteKind { SheetSaved, ProjectCreated };

class DatabaseOverwritten : public Recovery, public ::testing::WithParamInterface<WriteKind> {
protected:
    // Both kinds use what the old windows know: a project ID from the old file, or a new project
    // meant for it.
    void write()
    {
        if (GetParam() == WriteKind::SheetSaved)
            ledger.saveSheet({kYear, 3, project}, entries({"Молоко"}), std::nullopt);
        else
            ledger.createProject(QStringLiteral("Ремонт"), std::nullopt, kYear);
    }
};

TEST_P(DatabaseOverwritten, ByAnotherDatabaseIsToldNothingIsWrittenIntoItAndTheNextUseOpensIt)
{
    const QString path = file.path();
    // Kept for the comparison after the copying, which proves that the same file is still there.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    // Another household's database, with a project and entries of its own.
    TempDatabase other;
    {
        // The inner block ends their connection before the file is copied, so the copy holds all
        // they have written.
        tally::data::Connection theirs;
        theirs.database().setName(other.path());
        ledger::Ledger theirLedger{theirs};
        // Project IDs start anew in each file, so the ID known from the old database can belong to
        // another project here. A write let through would then attach the household's entries to
        // strangers' ones without any error from the server.
        const qint32 garden = theirLedger.createProject(QStringLiteral("Дача"), std::nullopt, kYear);
        theirLedger.saveSheet({kYear, 3, garden}, entries({"Семена", "Лопата", "Шланг"}), std::nullopt);
    }
    const QString entriesSql = QStringLiteral("select ID_PRO, CAPTION, SUMMA from OPERATION order by CAPTION");
    const QString projectsSql = QStringLiteral("select ID, NAME from PROJECTS order by ID");
    // Taken before the copying and compared at the end: whole rows with ID and amount, so an
    // added, changed or moved entry would be seen.
    const QStringList theirEntries = TempDatabase::rowsIn(other.path(), entriesSql);
    const QStringList theirProjects = TempDatabase::rowsIn(other.path(), projectsSql);
    ASSERT_EQ(theirEntries.size(), 3);

    overwriteInPlace(other.path(), path);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino); // what a check by inode cannot see

    try {
        write();
        ADD_FAILURE() << "a write went into the database copied over the file";
    } catch (const DbError& e) {
        // The same cause as for a file that is gone, though the file is there: for the caller both
        // mean that the database it worked with is no longer under the name.
        EXPECT_EQ(e.cause(), DbError::Cause::FileGone);
        EXPECT_EQ(e.message(),
                  QStringLiteral("В файл базы данных «%1» записана другая база данных, пока программа работала. "
                                 "В неё ничего не записано, несохранённые изменения остались на экране. "
                                 "Чтобы работать с ней, закройте окна базы данных и откройте «Бухгалтерию» "
                                 "снова; чтобы сохранить изменения, верните прежний файл и повторите действие")
                      .arg(path));
    }
    // The next use opens what the file now is.
    const QList<ledger::Named> projects = ledger.projects();
    // Reading is allowed where writing is not; the list now comes from the database copied in.
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.front().name, QStringLiteral("Дача"));
    // The same write again, as the user repeats it from windows that show
    // the old database's projects: refused, never stored under their ids.
    try {
        // Reading has just opened the new database, so the connection itself is in order. The
        // refusal has to rest on the memory that the windows still show the old one.
        write();
        ADD_FAILURE() << "a write of the old database's windows went into the new one";
    } catch (const DbError& e) {
        EXPECT_EQ(e.cause(), DbError::Cause::FileGone);
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("В файле базы данных «%1» теперь другая база данных, а окна программы").arg(path)))
            << e.message().toStdString();
    }
    connection.database().close(); // whatever the engine keeps goes to the file now
    // Read apart from the ledger, with the connection closed, so nothing still kept in memory can
    // be missed.
    EXPECT_EQ(TempDatabase::rowsIn(path, entriesSql), theirEntries);
    EXPECT_EQ(TempDatabase::rowsIn(path, projectsSql), theirProjects);

    // Its windows closed and opened anew, the file's database is the one.
    connection.database().open();
    // A false result means that there was no pending change to accept. After closing and opening,
    // the database in the file counts as the one the windows show.
    ASSERT_FALSE(connection.database().takeFileAsItIsNow()) << "a close forgets the old one";
}

// Repeated from the old windows, a write is refused until they are gone;
// the old file put back takes it as before.
TEST_F(Recovery, AfterAnotherDatabaseWritesWaitForNewWindowsOrTheOldFileBack)
{
    const QString path = file.path();
    const QString original = file.filePath(QStringLiteral("прежняя.fdb"));
    // The copy is what gets put back later, so it has to be made before the file is overwritten.
    ASSERT_TRUE(QFile::copy(path, original));
    TempDatabase other;
    {
        tally::data::Connection theirs;
        theirs.database().setName(other.path());
        ledger::Ledger theirLedger{theirs};
        theirLedger.createProject(QStringLiteral("Дача"), std::nullopt, kYear);
    }
    const QString projectsSql = QStringLiteral("select NAME from PROJECTS order by ID");
    const QStringList theirProjects = TempDatabase::rowsIn(other.path(), projectsSql);
    overwriteInPlace(other.path(), path);
    const auto create = [&] { ledger.createProject(QStringLiteral("Ремонт"), std::nullopt, kYear); };
    // The first attempt discovers the change, the second is turned down because of it. They fail
    // for different reasons, so both are needed.
    EXPECT_THROW(create(), DbError); // found
    EXPECT_THROW(create(), DbError); // refused: the windows show the old one
    // The step that accepts the new database for the windows to come. It answers true because
    // there was something to accept, and from then on writing works.
    EXPECT_TRUE(connection.database().takeFileAsItIsNow());
    create();
    EXPECT_EQ(ledger.projects().back().name, QStringLiteral("Ремонт"));

    // Replaced again, and the database the windows show put back: they write on.
    const QString shown = file.filePath(QStringLiteral("показанная.fdb"));
    // Closed while copying, so that the copy contains the project just created.
    connection.database().close();
    ASSERT_TRUE(QFile::copy(path, shown));
    connection.database().open();
    overwriteInPlace(original, path);
    EXPECT_THROW(create(), DbError); // found
    // The accepted database is back under the name, so writing works without accepting it a second
    // time.
    overwriteInPlace(shown, path);
    create();
    connection.database().close();
    // One "Ремонт" came before the copy was taken and one after it was put back, both in the same
    // database, so the second did not replace the first.
    EXPECT_EQ(TempDatabase::rowsIn(path, projectsSql).count(QStringLiteral("Ремонт")), 2);
    // The writes went to the file at `path`; the database it was copied from is as it was.
    EXPECT_EQ(TempDatabase::rowsIn(other.path(), projectsSql), theirProjects);

    // Another database renamed over the file: the same once it is opened.
    connection.database().open();
    const QString renamed = file.filePath(QStringLiteral("ещё одна.fdb"));
    ASSERT_TRUE(QFile::copy(original, renamed));
    const QStringList originalProjects = TempDatabase::rowsIn(original, projectsSql);
    // Unlike the copying above, this puts a different file under the name, so the first refusal
    // comes from the replaced file and the second from the database found in it.
    ASSERT_TRUE(::rename(QFile::encodeName(renamed).constData(), QFile::encodeName(path).constData()) == 0);
    EXPECT_THROW(create(), DbError); // the file was replaced
    EXPECT_THROW(create(), DbError); // and what is there now is another database
    connection.database().close();
    // Neither of the two refused writes left a project behind.
    EXPECT_EQ(TempDatabase::rowsIn(path, projectsSql), originalProjects);
}

INSTANTIATE_TEST_SUITE_P(Writes, DatabaseOverwritten,
                         ::testing::Values(WriteKind::SheetSaved, WriteKind::ProjectCreated), [](const auto& info) {
                             return std::string(info.param == WriteKind::SheetSaved ? "SheetSaved" : "ProjectCreated");
                         });

// The bytes are rewritten but the database is the same, so a restore in place must not be reported
// as a foreign one. A check that went by the time of the last change would refuse this save.
TEST_F(Recovery, ADatabaseCopiedOverItselfInPlaceIsTheSameAndTakesTheSave)
{
    const QString path = file.path();
    const QString copy = file.filePath(QStringLiteral("копия.fdb"));
    ASSERT_TRUE(QFile::copy(path, copy));
    // The engine still has the file open while its content is cut off and written again.
    overwriteInPlace(copy, path);

    const std::optional<DbError> e = saveFails(entries({"Молоко", "Сыр"}));
    EXPECT_FALSE(e.has_value()) << e->message().toStdString();
    connection.database().close();
    EXPECT_EQ(namesIn(path), (QStringList{QStringLiteral("Молоко"), QStringLiteral("Сыр")}));
}

TEST_F(Recovery, RowsHeldByAnotherProgramEndTheSaveAfterTheLockBoundAndAreNeverOverwrittenByTheStaleSheet)
{
    // The engine counts a wait in whole seconds of its clock, so a wait of
    // n seconds ends within the last of them: with 3 s, two waits take 4 s
    // at least and cannot pass for one.
    connection.database().setWaitBounds({10, 20, 3});
    // A running transaction keeps the bound it began with. Ending it here makes the save run in
    // one that waits the 3 seconds.
    connection.commitAndStart();
    // What the window displayed when it was opened; the later save hands it over as the base to
    // compare with.
    const ShownSheet shown{{kYear, 3, project}, ledger.sheet({kYear, 3, project})};
    Database another;
    another.setName(file.path());
    Transaction holding(another);
    // Left uncommitted, so the row is locked and its new text is still invisible to the ledger.
    another.executeImmediate(holding, QStringLiteral("update OPERATION set CAPTION = 'Хлеб белый'"));

    QElapsedTimer waited;
    waited.start();
    const std::optional<DbError> e = saveFails(entries({"Молоко"}));
    ASSERT_TRUE(e.has_value());
    EXPECT_LT(waited.elapsed(), 3900) << "one bound is the whole wait"; // a loaded machine; two take 4 s at least
    EXPECT_EQ(e->cause(), DbError::Cause::LockConflict);
    EXPECT_TRUE(e->message().startsWith(QStringLiteral(
        "Эти записи изменяет другая программа, работающая с базой данных, и она не освободила их за 3 с")))
        << e->message().toStdString();
    // For a conflict the server's words would add nothing the user can act on, so the message
    // leaves them out.
    EXPECT_FALSE(e->message().contains(QStringLiteral("update conflicts"))) << e->message().toStdString();

    // The other program commits. The sheet as this window showed it would
    // delete its change: the retry writes nothing and gives both versions.
    holding.commit();
    try {
        // The fourth argument makes the difference to saveFails: the ledger compares the stored
        // sheet with `shown` and finds that "Хлеб" has become "Хлеб белый" since.
        ledger.saveSheet({kYear, 3, project}, entries({"Молоко"}), std::nullopt, shown);
        ADD_FAILURE() << "saved over the other program's change";
    } catch (const ledger::SheetChangedElsewhere& changed) {
        ASSERT_TRUE(changed.expenses.has_value());
        // One entry was shown as "Хлеб", stored as "Хлеб белый" and replaced by "Молоко" in the
        // window: changed on both sides, so it is one conflict.
        EXPECT_EQ(changed.expenses->conflictCount(), 1);
        ASSERT_EQ(changed.stored.expenses.size(), 1);
        // The exception carries the sheet as it is stored now, so the caller can show both
        // versions without reading again.
        EXPECT_EQ(changed.stored.expenses[0].name, QStringLiteral("Хлеб белый"));
    }
    EXPECT_EQ(namesIn(file.path()), QStringList{QStringLiteral("Хлеб белый")});

    // From the stored sheet a save works.
    const ShownSheet reopened{{kYear, 3, project}, ledger.sheet({kYear, 3, project})};
    ledger.saveSheet({kYear, 3, project}, entries({"Хлеб белый", "Молоко"}), std::nullopt, reopened);
    EXPECT_EQ(namesIn(file.path()), (QStringList{QStringLiteral("Молоко"), QStringLiteral("Хлеб белый")}));
}

// A unit tried again with what is left of the bound waits no longer than
// that, and the shorter wait ends with it however it ends: the next unit
// waits the whole bound again.
TEST(Connection, AUnitWithAShorterWaitEndsItsTransactionAndTheNextWaitsTheWholeBound)
{
    TempDatabase file;
    tally::data::Connection connection;
    connection.database().setName(file.path());
    // The whole bound is 2 seconds, and the limits checked below are chosen around it.
    connection.database().setWaitBounds({10, 20, 2});
    Database another;
    another.setName(file.path());
    Transaction holding(another);
    // The year keeps its value, but the update still locks the row until `holding` ends.
    another.executeImmediate(holding, QStringLiteral("update YEARS set GOD = GOD where ID = 1"));
    const auto touchTheHeldRow = [&] {
        connection.database().executeImmediate(connection.transaction(),
                                               QStringLiteral("update YEARS set GOD = GOD + 0 where ID = 1"));
    };
    // Returns the milliseconds the unit took to fail, and a unit that does not fail is reported
    // here.
    const auto waitOfAFailedUnit = [](const std::function<void()>& unit) {
        QElapsedTimer waited;
        waited.start();
        EXPECT_THROW(unit(), DbError);
        return waited.elapsed();
    };

    // With nothing left to wait, the held row must be refused at once; half a second is room for a
    // slow machine and far below the 2 seconds of the full bound.
    EXPECT_LT(waitOfAFailedUnit([&] { connection.commitAsUnitWaitingAtMost(0, touchTheHeldRow); }), 500);
    // A unit with a shorter wait that fails otherwise than by a conflict.
    EXPECT_THROW(connection.commitAsUnitWaitingAtMost(0, [] { throw Error(QStringLiteral("лист изменён")); }), Error);
    // The engine ends a wait up to a second early.
    const qint64 whole = waitOfAFailedUnit([&] { connection.commitAsUnit(touchTheHeldRow); });
    EXPECT_GE(whole, 1000);
    // Above one wait and below two, so the unit was not silently tried a second time.
    EXPECT_LT(whole, 2600);
    holding.commit();
    // With the lock released the same work succeeds, which shows that the earlier failures came
    // from the held row.
    EXPECT_NO_THROW(connection.commitAsUnit(touchTheHeldRow));
}

// The file may grow no further while it lives, as on a full disk: the
// engine runs in this process, so the limit is its own.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        // By default the signal sent for a write past the limit ends the process. Ignored, it lets
        // the write fail with an error, which the engine can report.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not the end of the process
        rlimit limited = before_;
        // Just the soft limit is lowered; the hard one stays, so the destructor may raise it again
        // without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        // The limit is lifted before the signal gets its old handling back. The other way round, a
        // write in between could end the process.
        std::signal(SIGXFSZ, previousSignal_);
    }
    // A copy would restore the limit when it is destroyed, while the first object still counts on
    // it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // Both values are taken in the constructor and given back as they were, so a limit already set
    // outside the test survives.
    rlimit before_{};
    void (*previousSignal_)(int) = nullptr;
};

TEST_F(Recovery, AnImportThatFailsOnAFullDiskLeavesAConnectionThatSavesOnceThereIsRoom)
{
    // The long description makes the 20000 entries need far more than the few kilobytes of room
    // left below. They go to April, apart from the March sheet the fixture saved.
    QList<ledger::NewEntry> many;
    for (int i = 0; i < 20000; ++i)
        many.append(
            {2026,
             4,
             QStringLiteral("Семья"),
             ledger::Kind::Expense,
             {std::nullopt, QStringLiteral("Покупка номер %1 с длинным описанием, чтобы занять место").arg(i), 1.0}});
    // Measured after the fixture has written its data, so the limit counts from the file as it is
    // now.
    const qint64 size = QFileInfo(file.path()).size();
    {
        // The limit holds for the whole process, so it is confined to this block and lifted before
        // the test reads the file again.
        const FileSizeLimit full(rlim_t(size + 8192));
        EXPECT_THROW(ledger.addEntries(many, {}), DbError);
    }
    // The import is one unit: entries written before the room ran out are gone as well, and just
    // the fixture's row is left.
    EXPECT_EQ(namesIn(file.path()), QStringList{QStringLiteral("Хлеб")});

    // The same connection goes on without being reopened by the test; the failed import must not
    // leave it in a broken transaction.
    EXPECT_FALSE(saveFails(entries({"Молоко"})).has_value());
    EXPECT_TRUE(ledger.addEntries(many.mid(0, 10), {}));
    // Ten imported entries and "Молоко", which took the place of "Хлеб", make 11.
    EXPECT_EQ(namesIn(file.path()).size(), 11);
    // The imported entries belong to April, so the March sheet still has its single row.
    EXPECT_EQ(ledger.sheet({kYear, 3, project}).expenses.size(), 1);
}

} // namespace
