#pragma once

#include "platform/db/db_error.h"
#include "platform/db/fb_ref.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace tally::db {

class Dataset;
class DbError;
class Transaction;

// How long the program waits for a database before it gives up. Firebird 3
// clients have no receive timeout of their own: a call on a server
// connection that takes longer than callSeconds is ended by closing the
// connection's socket, which counts as a lost connection.
struct WaitBounds {
    int connectSeconds = 10; // reaching a server and logging in
    int callSeconds = 20;    // one call on a server connection: a statement, a fetch, a commit
    int lockSeconds = 10;    // rows held by another transaction (below callSeconds, so it ends first)
};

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
    // throws, saying that the open database must be closed first.
    void setName(const QString& name);

    void setCredentials(const Credentials& credentials) { credentials_ = credentials; }
    const Credentials& credentials() const { return credentials_; }

    void setWaitBounds(const WaitBounds& bounds) { bounds_ = bounds; }
    const WaitBounds& waitBounds() const { return bounds_; }

    // Open also while a lost connection waits to be made again: the next
    // use reconnects.
    bool isOpen() const { return attachment_.get() != nullptr || lost_ != Lost::No; }
    bool isAttached() const { return attachment_.get() != nullptr; }
    // Attaches unless attached; an empty name throws "Database name is
    // missing". After a lost connection it connects again.
    void open();
    // Commits the open transaction (rolled back instead if the commit fails,
    // and the commit's error is thrown after the detach), closes every dataset and detaches.
    // Does nothing when closed.
    void close();

    // Before anything is committed: a local database file that was deleted,
    // moved or replaced since it was opened, or overwritten in place by
    // another database, throws DbError::Cause::FileGone,
    // and the connection is dropped (nothing is committed to the old file);
    // the next use opens the file that then carries the name.
    void checkFile();
    // After another database was found in the file, the windows show the
    // one it replaced: reads go to what the file holds now, writes are
    // refused (thrown) until takeFileAsItIsNow, so nothing of the old
    // database's sheets and projects goes into the new one. A file that
    // holds the old database again is taken back as it was.
    void refuseWritesFromAnotherDatabase() const;
    // The windows of the database are gone: what the file holds now is the
    // database. True when it had been replaced (what was remembered of the
    // old one must go too).
    bool takeFileAsItIsNow();

    // Runs one operation of this layer on the connection: on a server
    // connection it is bounded by WaitBounds::callSeconds; a lost connection
    // is dropped so the next use reconnects, and it and a lock conflict are
    // reported in the program's words. Nested calls are watched as one.
    template <class F>
    decltype(auto) call(F&& work)
    {
        const CallScope scope(*this);
        try {
            return std::forward<F>(work)();
        } catch (const DbError& e) {
            failed(e);
            throw;
        }
    }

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

    // The same for a commit, whose fate is unknown when the connection goes
    // during it: the report says so.
    template <class F>
    void callCommit(F&& work)
    {
        committing_ = true;
        try {
            call(std::forward<F>(work));
        } catch (...) {
            committing_ = false;
            throw;
        }
        committing_ = false;
    }

private:
    class Watchdog;
    enum class Lost { No, Connection, File };
    struct CallScope {
        explicit CallScope(Database& d) : database(d) { database.enterCall(); }
        ~CallScope() { database.leaveCall(); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
        Database& database;
    };
    void enterCall();
    void leaveCall() noexcept;
    // Replaces a lost connection's or a lock conflict's error by the
    // program's own; returns for any other error.
    void failed(const DbError& error);
    void dropConnection(Lost why) noexcept;
    static QString lostConnectionText();

    QString name_;
    Credentials credentials_;
    WaitBounds bounds_;
    fb::Ref<Firebird::IAttachment> attachment_;
    std::unique_ptr<Watchdog> watchdog_;
    // The local file opened (device, inode), when the name is a local file.
    std::optional<std::pair<quint64, quint64>> file_;
    // The database's creation time as its header holds it, when it could be read.
    std::optional<QByteArray> creation_;
    // The creation time of the database the windows show, once another was
    // found in its file; whether the one attached now is that other one.
    std::optional<QByteArray> replaced_;
    bool showsOther_ = false;
    Lost lost_ = Lost::No;
    int callDepth_ = 0;
    bool committing_ = false;
    std::vector<Dataset*> datasets_;
    std::vector<Transaction*> transactions_;
};

} // namespace tally::db
