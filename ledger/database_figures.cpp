/*
 * Measures a database and compares two such measurements. read() lists the database's own tables,
 * counts the rows of each and, when OPERATION has rows, adds up its amounts in two steps: the
 * first finds a scale that keeps the sum from overflowing, the second adds with it. One
 * transaction covers these queries. differences() sets a copy's figures against the original's,
 * tables in both directions and then the sums, and returns Russian lines for the user.
 */
#include "ledger/database_figures.h"

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/text/number_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tally::ledger {
namespace {

const QString kOperation = QStringLiteral("OPERATION");

// A name a dialect 1 statement can spell without quotes.
bool plainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    return plain.match(name).hasMatch();
}

// Sums are added with their largest possible value below 2^kSafeExponent.
constexpr int kSafeExponent = 1000;

// value · 2^scale, which may be beyond a double, as "1,5E400".
QString scaledText(double value, int scale)
{
    // Zero is handled here because it has no logarithm to take the exponent from.
    if (scale == 0 || value == 0)
        return text::floatToText(value);
    const long double full = std::ldexp(static_cast<long double>(value), scale);
    // For 1.5E400 the logarithm is about 400.18, so the exponent is 400 and the mantissa 1.5.
    const int exponent = int(std::floor(std::log10(std::fabs(full))));
    const double mantissa = double(full / std::pow(10.0L, exponent));
    return text::floatToText(mantissa) + QStringLiteral("E") + QString::number(exponent);
}

} // namespace

qint64 DatabaseFigures::totalRows() const
{
    qint64 n = 0;
    for (const Table& t : tables)
        n += t.rows;
    return n;
}

qint64 DatabaseFigures::rowsOf(const QString& table) const
{
    for (const Table& t : tables)
        if (t.name == table)
            return t.rows;
    return -1;
}

DatabaseFigures DatabaseFigures::read(db::Database& database)
{
    DatabaseFigures f;
    db::Transaction tr(database);
    db::Query q(database, tr);
    // The database's own tables (no views, no temporary or external ones).
    q.setSql(QStringLiteral("select trim(RDB$RELATION_NAME) as NAME from RDB$RELATIONS"
                            " where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"
                            " and coalesce(RDB$RELATION_TYPE, 0) = 0 and RDB$EXTERNAL_FILE is null"
                            " order by 1"));
    QStringList names;
    for (db::Cursor rows(q); !rows.atEnd(); rows.next())
        names << rows.field(QStringLiteral("NAME")).asText();
    for (const QString& name : names) {
        if (!plainName(name))
            continue;
        // A table name cannot be a parameter, so it goes into the statement's text; plainName has
        // let only capitals, digits, "_" and "$" through.
        q.setSql(QStringLiteral("select count(*) as N from %1").arg(name));
        f.tables.append({name, qint64(db::Cursor(q).field(QStringLiteral("N")).asDouble())});
    }
    // rowsOf gives -1 for a missing table, so a database without OPERATION skips this part and
    // keeps no sum, magnitude 0 and scale 0.
    if (f.rowsOf(kOperation) > 0) {
        // Amounts written by other programs may be too large to add up (two
        // of 1e308 already overflow): they are added scaled down by a power
        // of two, which changes no bit of an amount above the denormals.
        struct Extent {
            double count = 0;
            std::optional<double> largest;
            static constexpr auto columns()
            {
                return std::tuple{db::column(&Extent::count, "N"), db::column(&Extent::largest, "BIG")};
            }
        };
        q.setSql(QStringLiteral("select count(SUMMA) as N, max(abs(SUMMA)) as BIG from OPERATION"));
        const Extent extent = db::firstRow<Extent>(q).value_or(Extent{});
        const double largest = extent.largest.value_or(0);
        // Each ilogb + 1 is an exponent whose power of two lies above the value, so together they
        // bound the sum. Two amounts of 1e308 give 1024 + 2 - 1000 = 26, and the scaled sum stays
        // below 2^1000. A million amounts of 1e15 give 50 + 20 - 1000, which max turns into 0: no
        // scaling.
        if (largest > 0 && std::isfinite(largest))
            f.operationScale =
                std::max(0, std::ilogb(largest) + 1 + std::ilogb(std::max(extent.count, 1.0)) + 1 - kSafeExponent);
        struct Sums {
            std::optional<double> sum;
            std::optional<double> magnitude;
            static constexpr auto columns()
            {
                return std::tuple{db::column(&Sums::sum, "S"), db::column(&Sums::magnitude, "M")};
            }
        };
        q.setSql(QStringLiteral("select sum(SUMMA * cast(:SCALE as double precision)) as S, "
                                "sum(abs(SUMMA) * cast(:SCALE as double precision)) as M from OPERATION"));
        // Needs the scale found above. With scale 0 the factor is 1 and the sums are the plain
        // ones.
        q.setDouble(QStringLiteral("SCALE"), std::ldexp(1.0, -f.operationScale));
        const Sums sums = db::firstRow<Sums>(q).value_or(Sums{});
        // The sum stays empty when every amount is NULL, which differences() tells apart from a
        // sum of 0.
        f.operationSum = sums.sum;
        f.operationMagnitude = sums.magnitude.value_or(0);
    }
    tr.commit();
    return f;
}

DatabaseFigures DatabaseFigures::read(const QString& databaseName, const db::Credentials& credentials)
{
    db::Database database;
    database.setCredentials(credentials);
    database.setName(databaseName);
    DatabaseFigures f = read(database);
    database.close();
    return f;
}

QStringList DatabaseFigures::differences(const DatabaseFigures& original, const DatabaseFigures& copy)
{
    QStringList out;
    for (const Table& t : original.tables) {
        const qint64 copied = copy.rowsOf(t.name);
        if (copied < 0)
            out << QStringLiteral("таблицы %1 в копии нет").arg(t.name);
        else if (copied != t.rows)
            out << QStringLiteral("таблица %1: в базе записей %2, в копии %3").arg(t.name).arg(t.rows).arg(copied);
    }
    for (const Table& t : copy.tables)
        if (original.rowsOf(t.name) < 0)
            out << QStringLiteral("в копии лишняя таблица %1").arg(t.name);
    const auto sumText = [](const DatabaseFigures& f) {
        return f.operationSum ? scaledText(*f.operationSum, f.operationScale) : QStringLiteral("нет");
    };
    // Sums under different scales cannot be compared as numbers. The scale follows from the
    // largest amount and the number of amounts, so equal data gives equal scales and a different
    // one is already a difference.
    if (original.operationSum.has_value() != copy.operationSum.has_value()
        || original.operationScale != copy.operationScale) {
        out << QStringLiteral("сумма операций: в базе %1, в копии %2").arg(sumText(original), sumText(copy));
    } else if (original.operationSum) {
        // The same amounts added in another order may differ in the last
        // bits: by at most about 2(n-1)·ε·Σ|x| each.
        const double n = double(std::max<qint64>(original.rowsOf(kOperation), 1));
        // With 1000 rows and a magnitude of 1,000,000 this allows about 0.0000009, far below a
        // kopeck. The factor 4 covers the rounding of both sums, about 2(n-1) each.
        const double tolerance = 4 * n * DBL_EPSILON * std::max(original.operationMagnitude, copy.operationMagnitude);
        if (std::abs(*original.operationSum - *copy.operationSum) > tolerance)
            out << QStringLiteral("сумма операций: в базе %1, в копии %2").arg(sumText(original), sumText(copy));
    }
    return out;
}

} // namespace tally::ledger
