#pragma once

#include "platform/db/database.h"
#include "platform/db/transaction.h"

#include <QString>
#include <functional>
#include <optional>

namespace tally::data {

// The program's one way to its database: the connection and the one
// transaction every statement runs in, and the unit of work that commits
// a change as a whole. Made once in main() and handed down by reference.
class Connection {
public:
    // Closed and without a name, so nothing is tried before the settings
    // name a database; the credentials come from the environment.
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    db::Database& database() { return database_; }
    const db::Database& database() const { return database_; }
    db::Transaction& transaction() { return transaction_; }

    // Commits the transaction and starts the next one at once: a new snapshot.
    void commitAndStart();

    // Runs work that changes data as one unit and commits it. If anything
    // fails, what the work did is undone (other pending work of the
    // transaction is kept) and the error is thrown. After a failure that
    // spends the transaction (a conflict, a write error, a transaction the
    // engine marked invalid) it is ended, so the next unit starts afresh: the
    // rest committed, or all rolled back when that fails too. A database file
    // that lost its name is refused before any work (Database::checkFile).
    void commitAsUnit(const std::function<void()>& work);
    // As commitAsUnit, for a unit tried again after a conflict with what is
    // left of the lock bound: its transaction waits for rows other
    // transactions hold at most `lockSeconds` (0: not at all), and the unit
    // ends it whatever happens, so the shorter wait goes no further.
    void commitAsUnitWaitingAtMost(int lockSeconds, const std::function<void()>& work);

private:
    void runUnit(const std::function<void()>& work, std::optional<int> lockSeconds);
    static bool transactionSpent(const db::DbError& e);
    void undoFailedUnit(const QString& savepoint, bool endTransaction) noexcept;

    db::Database database_;
    db::Transaction transaction_{database_};
};

} // namespace tally::data
