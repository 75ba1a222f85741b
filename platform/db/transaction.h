#pragma once

#include "platform/db/fb_ref.h"

#include <QString>

namespace Firebird {
class ITransaction;
}

namespace tally::db {

class Database;

// A transaction started with the server's defaults (read-write, snapshot,
// wait). Ending it closes every open dataset of its database.
class Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database& database() { return database_; }
    bool active() const { return handle_.get() != nullptr; }

    // Throws when already active. Opens the connection on demand.
    void start();
    void ensureStarted();
    // Closes every dataset, then commits. On failure the transaction stays
    // active and the server's error is thrown.
    void commit();
    void rollback();

    // Savepoints inside the active transaction: a unit of work that can be
    // undone without throwing away the rest of the transaction.
    void savepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);

    Firebird::ITransaction* handle();
    // The connection is going away: drop the handle without ending it.
    void forget();

private:
    Database& database_;
    fb::Ref<Firebird::ITransaction> handle_;
};

} // namespace tally::db
