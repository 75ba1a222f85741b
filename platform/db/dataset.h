#pragma once

namespace tally::db {

class Database;
class Transaction;

// Something that holds a result set and prepared statements: closed by every
// commit, released before the connection detaches.
class Dataset {
public:
    Dataset(Database& database, Transaction& transaction);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Closes and frees every statement handle; the connection is detaching.
    virtual void releaseStatements() = 0;

    Database& database() { return database_; }
    Transaction& transaction() { return transaction_; }

protected:
    // Opening on demand: the connection, then the transaction.
    void ensureConnected();

private:
    Database& database_;
    Transaction& transaction_;
};

} // namespace tally::db
