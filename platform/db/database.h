#pragma once

#include "platform/db/fb_ref.h"

#include <QString>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace tally::db {

class Dataset;
class Transaction;

// The user and password sent when attaching. Embedded access ignores them,
// a server checks them. Never shown, logged or written anywhere.
struct Credentials {
    QString user = QStringLiteral("SYSDBA");
    QString password = QStringLiteral("plumtree5");

    // Firebird's standard client variables ISC_USER and ISC_PASSWORD when
    // set, otherwise the defaults above.
    static Credentials fromEnvironment();
};

// One attachment to a Firebird database: character set WIN1251, SQL dialect 1,
// no login prompt. A local path opens the file in-process (embedded engine),
// "host:/path" reaches a server.
class Database {
public:
    static constexpr int kDialect = 1;
    static constexpr const char* kCharset = "WIN1251";

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& name() const { return name_; }
    // The same name does nothing, also while open; another name while open
    // throws "Cannot perform operation -- DB is currently open".
    void setName(const QString& name);

    void setCredentials(const Credentials& credentials) { credentials_ = credentials; }
    const Credentials& credentials() const { return credentials_; }

    bool isOpen() const { return attachment_.get() != nullptr; }
    // Does nothing when open; an empty name throws "Database name is missing".
    void open();
    // Commits the open transaction (rolled back instead if the commit fails,
    // and the commit's error is thrown after the detach), closes every
    // dataset and detaches. Does nothing when closed.
    void close();

    // A new database file in dialect 1 with WIN1251 as its default character
    // set. Refuses an existing file.
    static void create(const QString& name, const Credentials& credentials);

    // Runs one statement without parameters or results (DDL and the like)
    // in the given transaction.
    void executeImmediate(Transaction& transaction, const QString& sql);

    // For the classes of this layer.
    Firebird::IAttachment* handle();
    void registerDataset(Dataset* dataset);
    void unregisterDataset(Dataset* dataset);
    void registerTransaction(Transaction* transaction);
    void unregisterTransaction(Transaction* transaction);
    void closeDatasets();

    // Encodes a database name for the client library (UTF-8, flagged as such).
    static QByteArray encodedName(const QString& name);

private:
    QString name_;
    Credentials credentials_;
    fb::Ref<Firebird::IAttachment> attachment_;
    std::vector<Dataset*> datasets_;
    std::vector<Transaction*> transactions_;
};

} // namespace tally::db
