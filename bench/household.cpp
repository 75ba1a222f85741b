/*
 * Fills a new database with made-up household entries whose number follows from the size and whose
 * content follows from the seed. The schema and years are created first, then projects, then
 * operations year by year, and last a few constant operations. One random generator feeds all the
 * draws, so their order is part of the result. With 2 years, 1 project, 3 expenses and 1 income a
 * month, 2 * 1 * 12 * 4 = 96 operations are written.
 */
#include "bench/household.h"

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "ledger/new_database.h"

#include <random>

namespace tally::bench {

// An unknown name is not refused: it comes back with every count at zero.
HouseholdSize HouseholdSize::named(const QString& name)
{
    if (name == QLatin1String("tiny"))
        return {name, 2, 1, 3, 1};
    if (name == QLatin1String("household"))
        return {name, 5, 5, 20, 5};
    if (name == QLatin1String("large"))
        return {name, 20, 10, 20, 5};
    if (name == QLatin1String("huge"))
        return {name, 50, 20, 40, 10};
    return {name, 0, 0, 0, 0};
}

void generateHousehold(const QString& path, const HouseholdSize& size, quint32 seed, Schema schema, const QDate& today)
{
    ledger::NewDatabaseOptions options;
    options.today = today;
    options.yearCount = size.years;
    // Foreign sets both flags, since it also differs from Index.
    options.bare = schema != Schema::Index;
    options.foreignSchema = schema == Schema::Foreign;
    ledger::createNewDatabase(path, db::Credentials{}, options);

    static const char16_t* const expenseNames[] = {
        u"Продукты", u"Транспорт",           u"Кафе",    u"Аптека", u"Одежда",
        u"Связь",    u"Коммунальные услуги", u"Подарки", u"Бензин", u"Книги"};
    static const char16_t* const incomeNames[] = {u"Зарплата", u"Аванс", u"Премия", u"Проценты по вкладу"};

    db::Database database;
    database.setName(path);
    db::Transaction tr(database);
    db::Query q(database, tr);
    // An added, removed or reordered draw changes all later rows for the same seed. A dated
    // operation takes its draws in the order tenth, day, cents.
    std::mt19937 random(seed);
    // Hundredths, so sums run from 1.00 to 15000.00.
    std::uniform_int_distribution<int> cents(100, 1500000);
    std::uniform_int_distribution<int> tenth(0, 9);

    for (int p = 1; p <= size.projects; ++p) {
        q.setSql(QStringLiteral("insert into PROJECTS (ID, NAME) values (:ID, :NAME)"));
        q.setInt(QStringLiteral("ID"), p);
        q.setText(QStringLiteral("NAME"), QStringLiteral("Проект %1").arg(p));
        q.exec();
    }
    auto insert = [&](int kind, const QString& caption, int project, int month, int yearId,
                      const std::optional<QDate>& day) {
        q.setSql(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (:KIND, :NUM, :CAPTION, :SUMMA, :ID_PRO, :ID_MON, :ID_Y)"));
        q.setInt(QStringLiteral("KIND"), kind);
        q.setDate(QStringLiteral("NUM"), day);
        q.setText(QStringLiteral("CAPTION"), caption);
        q.setDouble(QStringLiteral("SUMMA"), cents(random) / 100.0);
        q.setInt(QStringLiteral("ID_PRO"), project);
        q.setInt(QStringLiteral("ID_MON"), month);
        q.setInt(QStringLiteral("ID_Y"), yearId);
        q.exec();
    };
    // The current year comes last: in 2024 with 5 years the first is 2020, and y = 5 is 2024. y
    // itself is stored as ID_Y, so the new database must number its years from 1, oldest first.
    const int firstYear = today.year() - size.years + 1;
    for (int y = 1; y <= size.years; ++y) {
        for (int p = 1; p <= size.projects; ++p) {
            for (int m = 1; m <= 12; ++m) {
                // The month's real length keeps each date valid: February 2024 allows 29.
                const int days = QDate(firstYear + y - 1, m, 1).daysInMonth();
                std::uniform_int_distribution<int> day(1, days);
                // One entry in ten has no day.
                auto date = [&]() -> std::optional<QDate> {
                    if (tenth(random) == 0)
                        return std::nullopt;
                    return QDate(firstYear + y - 1, m, day(random));
                };
                // Adding p starts each project at another name; past ten the names repeat.
                for (int e = 0; e < size.expenses; ++e)
                    insert(1, QString::fromUtf16(expenseNames[(e + p) % 10]), p, m, y, date());
                for (int i = 0; i < size.income; ++i)
                    insert(2, QString::fromUtf16(incomeNames[i % 4]), p, m, y, date());
            }
        }
        // The first commit also takes in the projects inserted above.
        tr.commit();
    }
    for (int s = 0; s < 5; ++s) {
        q.setSql(QStringLiteral("insert into CONSTOPER (KIND, NAME, SUMMA) values (:KIND, :NAME, :SUMMA)"));
        // Rows 0 to 2 are expenses, 3 and 4 income, with the same KIND values as in OPERATION; s -
        // 3 restarts the income names at 0.
        q.setByte(QStringLiteral("KIND"), quint8(s < 3 ? 1 : 2));
        q.setText(QStringLiteral("NAME"), QString::fromUtf16(s < 3 ? expenseNames[s] : incomeNames[s - 3]));
        q.setSingle(QStringLiteral("SUMMA"), float(cents(random) / 100.0));
        q.exec();
    }
    if (tr.active())
        tr.commit();
    database.close();
}

} // namespace tally::bench
