#include "platform/db/transaction.h"

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/fb_client.h"

#include <algorithm>
#include <ibase.h>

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

Transaction::Transaction(Database& database, Mode mode) : database_(database), mode_(mode)
{
    database_.registerTransaction(this);
}

Transaction::~Transaction()
{
    abandon();
    database_.unregisterTransaction(this);
}

void Transaction::start(std::optional<int> lockSeconds)
{
    if (active())
        throw DbError(QStringLiteral("Transaction is active"));
    database_.open();      // on demand, also again after a lost connection
    database_.checkFile(); // a start writes the header: never into another database
    database_.call([&] {
        // Read committed: every statement sees what other programs have
        // committed by then, so a view shown is the database as it is now.
        // A save checks the rows it replaces itself. The wait is bounded.
        const int lockWait = std::max(0, lockSeconds.value_or(std::max(1, database_.waitBounds().lockSeconds)));
        fb::Status st;
        fb::Ref<Firebird::IXpbBuilder> tpb(fb::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::TPB, nullptr, 0));
        st.check();
        if (mode_ == Mode::ReadOnlySnapshot) {
            for (const unsigned char tag : {isc_tpb_concurrency, isc_tpb_read})
                tpb->insertTag(&st, tag);
        } else {
            for (const unsigned char tag : {isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_write})
                tpb->insertTag(&st, tag);
        }
        tpb->insertTag(&st, lockWait > 0 ? isc_tpb_wait : isc_tpb_nowait);
        if (lockWait > 0)
            tpb->insertInt(&st, isc_tpb_lock_timeout, lockWait);
        const unsigned length = tpb->getBufferLength(&st);
        const unsigned char* buffer = tpb->getBuffer(&st);
        st.check();
        Firebird::ITransaction* started = database_.handle()->startTransaction(&st, length, buffer);
        st.check();
        handle_.reset(started);
    });
}

void Transaction::ensureStarted(std::optional<int> lockSeconds)
{
    if (!active())
        start(lockSeconds);
}

void Transaction::commit()
{
    if (!active())
        throw DbError(QStringLiteral("Transaction is not active"));
    database_.checkFile();
    database_.callCommit([&] {
        database_.closeDatasets();
        fb::Status st;
        handle_->commit(&st);
        if (st.failed()) {
            const DbError e = st.error();
            // Kept, a transaction the engine marked invalid would refuse
            // every later commit: it is rolled back, the next start is fresh.
            if (e.hasCode(isc_trans_invalid))
                abandon();
            throw e;
        }
        handle_.ended(false);
    });
}

void Transaction::rollback()
{
    if (!active())
        throw DbError(QStringLiteral("Transaction is not active"));
    database_.call([&] {
        database_.closeDatasets();
        fb::Status st;
        handle_->rollback(&st);
        if (st.failed()) {
            const DbError e = st.error();
            handle_.reset();
            throw e;
        }
        handle_.ended(false);
    });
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

void Transaction::abandon() noexcept
{
    if (handle_) {
        fb::Status st;
        handle_->rollback(&st);
        handle_.ended(st.failed());
    }
}

} // namespace tally::db
