#include "platform/db/transaction.h"

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/fb_client.h"

namespace tally::db {
namespace {

// Savepoint names come from code, never from the user; still, only a plain
// identifier reaches the SQL text.
QString checkedSavepoint(const QString& name)
{
    static const auto isPlain = [](const QString& n) {
        if (n.isEmpty() || !n.front().isLetter())
            return false;
        for (QChar c : n)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_'))
                return false;
        return true;
    };
    if (!isPlain(name))
        throw DbError(QStringLiteral("Invalid savepoint name \"%1\"").arg(name));
    return name;
}

} // namespace

Transaction::Transaction(Database& database) : database_(database)
{
    database_.registerTransaction(this);
}

Transaction::~Transaction()
{
    if (handle_) {
        fb::Status st;
        handle_->rollback(&st);
        handle_.ended(st.failed());
    }
    database_.unregisterTransaction(this);
}

void Transaction::start()
{
    if (active())
        throw DbError(QStringLiteral("Transaction is active"));
    if (!database_.isOpen())
        database_.open();
    fb::Status st;
    Firebird::ITransaction* started = database_.handle()->startTransaction(&st, 0, nullptr);
    st.check();
    handle_.reset(started);
}

void Transaction::ensureStarted()
{
    if (!active())
        start();
}

void Transaction::commit()
{
    if (!active())
        throw DbError(QStringLiteral("Transaction is not active"));
    database_.closeDatasets();
    fb::Status st;
    handle_->commit(&st);
    st.check();
    handle_.ended(false);
}

void Transaction::rollback()
{
    if (!active())
        throw DbError(QStringLiteral("Transaction is not active"));
    database_.closeDatasets();
    fb::Status st;
    handle_->rollback(&st);
    st.check();
    handle_.ended(false);
}

void Transaction::savepoint(const QString& name)
{
    ensureStarted();
    database_.executeImmediate(*this, QStringLiteral("SAVEPOINT ") + checkedSavepoint(name));
}

void Transaction::rollbackToSavepoint(const QString& name)
{
    database_.executeImmediate(*this, QStringLiteral("ROLLBACK TO SAVEPOINT ") + checkedSavepoint(name));
}

Firebird::ITransaction* Transaction::handle()
{
    if (!handle_)
        throw DbError(QStringLiteral("Transaction is not active"));
    return handle_.get();
}

void Transaction::forget()
{
    handle_.reset();
}

} // namespace tally::db
