/*
 * Builds a database file from nothing: the empty file is made first, then fill writes schema and
 * starting rows through one transaction object, committing in three stages. Tables and generators
 * come first, the id triggers second and the rows last, so each stage finds what it names already
 * committed. The DDL is kept as text that fill edits to get the barer variants. Demo rows rely on
 * the year ids assigned just before them.
 */
#include "ledger/new_database.h"

#include "ledger/plans.h"

#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <random>

namespace tally::ledger {
namespace {

// The position gives the id: NAMEMONTH row 1 takes element 0 and row 12 element 11, so the
// calendar order and the twelve names must stay.
const QStringList kMonthNames = {
    QStringLiteral("Январь"),   QStringLiteral("Февраль"), QStringLiteral("Март"),   QStringLiteral("Апрель"),
    QStringLiteral("Май"),      QStringLiteral("Июнь"),    QStringLiteral("Июль"),   QStringLiteral("Август"),
    QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь"),
};

// Run in this order: OPERATION refers to the three tables before it, and the index needs
// OPERATION. fill looks for pieces of these texts by exact spelling ("GOD integer", " unique",
// "SUMMA double precision"), so a change of case or spacing here would leave a variant unedited
// without an error.
const QStringList kTables = {
    // One row a calendar year, also when two programs add it at once.
    QStringLiteral("create table YEARS (ID integer not null primary key, GOD integer not null unique)"),
    QStringLiteral("create table NAMEMONTH (ID integer not null primary key, NAME varchar(20))"),
    QStringLiteral("create table PROJECTS (ID integer not null primary key, NAME varchar(100) not null)"),
    QStringLiteral("create table OPERATION (ID integer, KIND smallint not null, NUM date,"
                   " CAPTION varchar(150), SUMMA double precision,"
                   " ID_PRO integer not null references PROJECTS(ID),"
                   " ID_MON integer not null references NAMEMONTH(ID),"
                   " ID_Y integer not null references YEARS(ID))"),
    QStringLiteral("create table CONSTOPER (KIND smallint not null, NAME varchar(150), SUMMA double precision)"),
    QStringLiteral("create index OPERATION_SHEET on OPERATION (ID_PRO, KIND, ID_MON, ID_Y)"),
};

// Tables whose ID the database assigns when an insert leaves it empty.
const QStringList kGeneratedIds = {
    QStringLiteral("YEARS"),
    QStringLiteral("NAMEMONTH"),
    QStringLiteral("PROJECTS"),
    QStringLiteral("OPERATION"),
};

// An insert that brings its own ID keeps it and does not move the generator, which is why fill
// sets two generators by hand. For PROJECTS the text names the trigger PROJECTS_BI and the
// generator GEN_PROJECTS_ID.
QString idTrigger(const QString& table)
{
    return QStringLiteral("create trigger %1_BI for %1 active before insert position 0 as\n"
                          "begin\n"
                          "  if (new.ID is null) then new.ID = gen_id(GEN_%1_ID, 1);\n"
                          "end")
        .arg(table);
}

struct DemoEntry {
    const char16_t* name;
    double low;
    double high;
};

const DemoEntry kExpenses[] = {
    {u"Продукты", 800, 4500},  {u"Коммунальные услуги", 3000, 6500},
    {u"Транспорт", 300, 1500}, {u"Связь и интернет", 450, 900},
    {u"Одежда", 1000, 7000},   {u"Аптека", 150, 1800},
};
const DemoEntry kCottageExpenses[] = {
    {u"Семена и рассада", 200, 1500},
    {u"Бензин", 900, 2500},
    {u"Инструмент", 300, 4000},
};

// Writes into the caller's transaction and leaves the commit to it. YEARS must already hold
// consecutive years whose ids rise by one from firstYearId, since year ids are computed here and
// not read back.
void addDemo(db::Database& database, db::Transaction& tr, const NewDatabaseOptions& options, int firstYearId,
             int firstYear)
{
    // A fixed seed, so that repeated runs of one build with the same options give the same demo
    // data.
    std::mt19937 random(20101);
    auto amount = [&](double low, double high) {
        // Drawn as whole hundredths and then divided, which keeps amounts to two decimals: 150 to
        // 1800 becomes an integer from 15000 to 180000, and 15037 gives 150.37.
        std::uniform_int_distribution<int> cents(int(low * 100), int(high * 100));
        return cents(random) / 100.0;
    };

    db::Query q(database, tr);
    auto addProject = [&](const QString& name) {
        q.setSql(QStringLiteral("insert into PROJECTS (NAME) values (:NAME) returning ID"));
        q.setText(QStringLiteral("NAME"), name);
        return db::Cursor(q).field(QStringLiteral("ID")).asInteger();
    };
    auto addEntry = [&](int kind, const QDate& date, const QString& caption, double summa, int project, int month,
                        int yearId) {
        q.setSql(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (:KIND, :NUM, :CAPTION, :SUMMA, :ID_PRO, :ID_MON, :ID_Y)"));
        q.setInt(QStringLiteral("KIND"), kind);
        q.setDate(QStringLiteral("NUM"), date);
        q.setText(QStringLiteral("CAPTION"), caption);
        q.setDouble(QStringLiteral("SUMMA"), summa);
        q.setInt(QStringLiteral("ID_PRO"), project);
        q.setInt(QStringLiteral("ID_MON"), month);
        q.setInt(QStringLiteral("ID_Y"), yearId);
        q.exec();
    };

    const int family = addProject(QStringLiteral("Семья"));
    const int cottage = addProject(QStringLiteral("Дача"));
    // Stops at today's year even where YEARS goes further. With today in 2024 and two years
    // around, 2022 to 2024 get entries while 2025 and 2026 stay empty.
    for (int year = firstYear; year <= options.today.year(); ++year) {
        const int yearId = firstYearId + (year - firstYear);
        const int lastMonth = year == options.today.year() ? options.today.month() : 12;
        for (int month = 1; month <= lastMonth; ++month) {
            const int days = QDate(year, month, 1).daysInMonth();
            std::uniform_int_distribution<int> day(1, days);
            for (const DemoEntry& e : kExpenses)
                addEntry(1, QDate(year, month, day(random)), QString::fromUtf16(e.name), amount(e.low, e.high), family,
                         month, yearId);
            addEntry(2, QDate(year, month, 5), QStringLiteral("Зарплата"), amount(45000, 60000), family, month, yearId);
            addEntry(2, QDate(year, month, 20), QStringLiteral("Аванс"), amount(20000, 25000), family, month, yearId);
            if (month >= 4 && month <= 10) {
                for (const DemoEntry& e : kCottageExpenses)
                    addEntry(1, QDate(year, month, day(random)), QString::fromUtf16(e.name), amount(e.low, e.high),
                             cottage, month, yearId);
                addEntry(2, QDate(year, month, days), QStringLiteral("Продажа урожая"), amount(500, 3000), cottage,
                         month, yearId);
            }
        }
    }

    // KIND is 1 for what is spent and 2 for what comes in, as in the entries above. These sums are
    // exact in single precision, 5200.5 included, so binding them as float loses nothing.
    const struct {
        int kind;
        const char16_t* name;
        float summa;
    } standing[] = {
        {1, u"Коммунальные услуги", 5200.5f},
        {1, u"Связь и интернет", 650.0f},
        {2, u"Зарплата", 52000.0f},
    };
    for (const auto& s : standing) {
        q.setSql(QStringLiteral("insert into CONSTOPER (KIND, NAME, SUMMA) values (:KIND, :NAME, :SUMMA)"));
        q.setByte(QStringLiteral("KIND"), quint8(s.kind));
        q.setText(QStringLiteral("NAME"), QString::fromUtf16(s.name));
        q.setSingle(QStringLiteral("SUMMA"), s.summa);
        q.exec();
    }
}

} // namespace

namespace {

void fill(const QString& path, const db::Credentials& credentials, const NewDatabaseOptions& options)
{
    db::Database database;
    database.setCredentials(credentials);
    database.setName(path);
    db::Transaction tr(database);

    // The foreign variant is the bare one with further changes, so it switches on the bare edits
    // too.
    const bool bare = options.bare || options.foreignSchema;
    for (QString ddl : kTables) {
        if (options.foreignSchema) {
            ddl.replace(QStringLiteral("GOD integer"), QStringLiteral("GOD varchar(4)"));
            // Limited to OPERATION: CONSTOPER has the same SUMMA text and keeps double precision.
            if (ddl.startsWith(QStringLiteral("create table OPERATION")))
                ddl.replace(QStringLiteral("SUMMA double precision"), QStringLiteral("SUMMA float"));
        }
        if (bare) {
            if (ddl.startsWith(QStringLiteral("create index")))
                continue;
            // Takes off the reference and leaves the column: "ID_PRO integer not null references
            // PROJECTS(ID)" becomes "ID_PRO integer not null". Primary keys stay.
            static const QRegularExpression reference(QStringLiteral(" references [A-Z]+\\(ID\\)"));
            ddl.remove(reference);
            ddl.remove(QStringLiteral(" unique"));
        }
        database.executeImmediate(tr, ddl);
    }
    if (options.plan && !options.foreignSchema)
        for (const QString& ddl : planTableStatements())
            database.executeImmediate(tr, ddl);
    for (const QString& table : kGeneratedIds)
        database.executeImmediate(tr, QStringLiteral("create generator GEN_%1_ID").arg(table));
    tr.commit();
    // PROJECTS and OPERATION get their triggers in every variant; the demo rows need them, being
    // inserted without ids.
    for (const QString& table : kGeneratedIds)
        if (!options.foreignSchema || (table != QLatin1String("YEARS") && table != QLatin1String("NAMEMONTH")))
            database.executeImmediate(tr, idTrigger(table));
    tr.commit();

    db::Query q(database, tr);
    for (int id = 1; id <= 12; ++id) {
        q.setSql(QStringLiteral("insert into NAMEMONTH (ID, NAME) values (:ID, :NAME)"));
        q.setInt(QStringLiteral("ID"), id);
        q.setText(QStringLiteral("NAME"), kMonthNames[id - 1]);
        q.exec();
    }
    // A positive yearCount overrides yearsAround. With today in 2024, yearCount 3 gives 2022 to
    // 2024, and yearCount 0 with yearsAround 2 gives 2022 to 2026.
    const int firstYear = options.yearCount > 0 ? options.today.year() - options.yearCount + 1
                                                : options.today.year() - options.yearsAround;
    const int lastYear = options.yearCount > 0 ? options.today.year() : options.today.year() + options.yearsAround;
    for (int year = firstYear; year <= lastYear; ++year) {
        q.setSql(QStringLiteral("insert into YEARS (ID, GOD) values (:ID, :GOD)"));
        // Ids run from 1 without gaps, the numbering addDemo computes its year ids from: with 2022
        // first, 2024 has id 3.
        q.setInt(QStringLiteral("ID"), year - firstYear + 1);
        q.setInt(QStringLiteral("GOD"), year);
        q.exec();
    }
    // Rows inserted with explicit ids: the generators continue after them.
    database.executeImmediate(tr, QStringLiteral("set generator GEN_NAMEMONTH_ID to 12"));
    // Five years take ids 1 to 5, so the generator is set to 5 and the next id it gives is 6.
    database.executeImmediate(tr, QStringLiteral("set generator GEN_YEARS_ID to %1").arg(lastYear - firstYear + 1));

    if (options.demo)
        addDemo(database, tr, options, 1, firstYear);
    tr.commit();
    database.close();
}

} // namespace

void createNewDatabase(const QString& path, const db::Credentials& credentials, const NewDatabaseOptions& options)
{
    // Kept outside the try: when creation throws, for instance because the file exists, the
    // handler below must not remove a file this call did not make.
    db::Database::create(path, credentials);
    try {
        fill(path, credentials, options);
    } catch (...) {
        // A half-built file would only be refused by the next attempt.
        QFile::remove(path);
        throw;
    }
}

} // namespace tally::ledger
