#pragma once

#include "platform/db/fb_ref.h"

#include <QString>
#include <optional>

namespace Firebird {
class ITransaction;
}

namespace tally::db {

class Database;

// A read-write, read-committed transaction that waits for rows other
// transactions hold at most the database's lock bound (WaitBounds::lockSeconds);
// or a read-only snapshot, which sees the database as it was when it
// started, whatever is committed meanwhile. Ending it closes every open
// dataset of its database.
class Transaction {
public:
    enum class Mode { ReadWrite, ReadOnlySnapshot };
    explicit Transaction(Database& database, Mode mode = Mode::ReadWrite);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database& database() { return database_; }
    bool active() const { return handle_.get() != nullptr; }

    // Throws when already active. Opens the connection on demand. The wait
    // for rows other transactions hold is at most `lockSeconds` (0: none),
    // the database's lock bound unless given.
    void start(std::optional<int> lockSeconds = std::nullopt);
    void ensureStarted(std::optional<int> lockSeconds = std::nullopt);
    // Checks the database file (Database::checkFile), closes every dataset,
    // then commits. On failure the server's error is thrown and the
    // transaction stays active, unless the engine marked it invalid (then it
    // is rolled back, so the next start begins afresh).
    void commit();
    // The transaction ends also when the rollback fails.
    void rollback();

    // Savepoints inside the active transaction: a unit of work that can be
    // undone without throwing away the rest of the transaction.
    void savepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);

    Firebird::ITransaction* handle();
    // The connection is going away: drop the handle without ending it.
    void forget();
    // Rolls back if it can, drops the handle in any case; never throws.
    void abandon() noexcept;

private:
    Database& database_;
    const Mode mode_;
    fb::Ref<Firebird::ITransaction> handle_;
};

} // namespace tally::db
