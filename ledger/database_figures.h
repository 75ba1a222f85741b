#pragma once

#include "platform/db/database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tally::ledger {

// What the check of a backup compares between a database and its restored
// copy: the rows of every table, and the sum of the entries' amounts.
struct DatabaseFigures {
    struct Table {
        QString name;
        qint64 rows = 0;
        friend bool operator==(const Table&, const Table&) = default;
    };
    QList<Table> tables; // every table of the database's own, by name
    // sum(SUMMA) of OPERATION (NULL amounts left out) times
    // 2^-operationScale; none without rows. The scale is 0 unless the
    // amounts are so large that their plain sum could overflow.
    std::optional<double> operationSum;
    // The sum of the amounts' absolute values, scaled alike: the scale of
    // the rounding that adding the same amounts in another order may bring.
    double operationMagnitude = 0;
    int operationScale = 0;

    qint64 totalRows() const;
    qint64 rowsOf(const QString& table) const; // -1 when there is no such table

    // Reads them in a transaction of their own on the given connection
    // (opened on demand), committed at once. Tables whose names a dialect 1
    // statement cannot spell (made with quoted names) are left out.
    static DatabaseFigures read(db::Database& database);
    // Through a connection of its own to the named database.
    static DatabaseFigures read(const QString& databaseName, const db::Credentials& credentials);

    // The copy's figures against the original's: one line per difference,
    // none when they agree (a sum within rounding of the other agrees).
    static QStringList differences(const DatabaseFigures& original, const DatabaseFigures& copy);
};

} // namespace tally::ledger
