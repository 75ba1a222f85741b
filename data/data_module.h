#pragma once

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table_cursor.h"
#include "platform/db/transaction.h"

#include <QString>
#include <functional>

// Everything through which the program reaches its database: the one
// connection, the one transaction, the shared cursors and queries, and the
// highest month the accounting windows show.
class TDataModule1 {
public:
    static constexpr int kAllMonths = 13;

    // Takes the credentials from the environment and sets MonthLimit to the
    // current month. Registers itself as DataModule1. No database is named
    // until the settings name one, so nothing is tried before.
    TDataModule1();
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // true: the calendar month of today, in today's year; false: all
    // months (13).
    void UpdateMonthLimit(bool currentMonthOnly);

    // Commits the shared transaction and starts the next one at once.
    void CommitAndStart();

    // Runs work that changes data as one unit and commits it. If anything
    // fails, what the work did is undone (other pending work of the shared
    // transaction is kept) and the error is thrown. After a failure that
    // spends the transaction (a conflict, a write error, a transaction the
    // engine marked invalid) it is ended, so the next unit starts afresh: the
    // rest committed, or all rolled back when that fails too. A database file
    // that lost its name is refused before any work (Database::checkFile).
    void CommitAsUnit(const std::function<void()>& work);

    tally::db::Database IBDatabase1;
    tally::db::Transaction IBTransaction1{IBDatabase1};
    tally::db::TableCursor IBTable1{IBDatabase1, IBTransaction1, QStringLiteral("YEARS")};
    tally::db::TableCursor IBTable2{IBDatabase1, IBTransaction1, QStringLiteral("NAMEMONTH")};
    tally::db::TableCursor IBTable3{IBDatabase1, IBTransaction1, QStringLiteral("PROJECTS")};
    tally::db::Query IBQuery2{IBDatabase1, IBTransaction1};
    tally::db::Query IBQuery3{IBDatabase1, IBTransaction1};
    tally::db::Query IBQuery4{IBDatabase1, IBTransaction1};

    int MonthLimit = 0;
    // The calendar year MonthLimit applies to: today's when it was set.
    // Every other year shows all months.
    int MonthLimitYear = 0;

private:
    static bool transactionSpent(const tally::db::DbError& e);
    void undoFailedUnit(const QString& savepoint, bool endTransaction) noexcept;
};

// The program's one data module, set while it exists.
extern TDataModule1* DataModule1;
