#include "data/connection.h"

#include <ibase.h>

namespace tally::data {

Connection::Connection()
{
    database_.setCredentials(db::Credentials::fromEnvironment());
}

Connection::~Connection()
{
    try {
        database_.close();
    } catch (...) {
        // Program end: nothing is left to report the error to.
    }
}

void Connection::commitAndStart()
{
    transaction_.commit();
    transaction_.start();
}

void Connection::commitAsUnit(const std::function<void()>& work)
{
    runUnit(work, std::nullopt);
}

void Connection::commitAsUnitWaitingAtMost(int lockSeconds, const std::function<void()>& work)
{
    // A conflict ended the last transaction; one still open has its own
    // wait, so what it holds is committed first, as the unit would.
    if (transaction_.active())
        transaction_.commit();
    runUnit(work, lockSeconds);
}

void Connection::runUnit(const std::function<void()>& work, std::optional<int> lockSeconds)
{
    static const QString kSavepoint = QStringLiteral("TALLYMOR_UNIT");
    database_.checkFile(); // nothing goes to a file that lost its name
    transaction_.ensureStarted(lockSeconds);
    transaction_.savepoint(kSavepoint);
    const bool ownWait = lockSeconds.has_value();
    try {
        database_.refuseWritesFromAnotherDatabase(); // opened again on demand: it may be another
        work();
        transaction_.commit(); // the savepoint ends with the transaction
    } catch (const db::DbError& e) {
        undoFailedUnit(kSavepoint, ownWait || transactionSpent(e));
        throw;
    } catch (...) {
        undoFailedUnit(kSavepoint, ownWait);
        throw;
    }
    // Committed: the unit is done whatever happens to the next start, which
    // the next use repeats on demand.
    try {
        transaction_.start();
    } catch (...) {
    }
}

bool Connection::transactionSpent(const db::DbError& e)
{
    using Cause = db::DbError::Cause;
    // A conflict repeats in the same snapshot; a transaction that met a
    // write error (a full disk) may be marked invalid by the engine and
    // refuse every later commit.
    return e.cause() == Cause::LockConflict || e.hasCode(isc_trans_invalid) || e.hasCode(isc_io_error);
}

void Connection::undoFailedUnit(const QString& savepoint, bool endTransaction) noexcept
{
    if (!transaction_.active())
        return; // the lost connection or the invalid commit ended it already
    try {
        transaction_.rollbackToSavepoint(savepoint);
        if (!endTransaction)
            return; // other pending work of the transaction stays for the next commit
        // The rest is committed as the unit's commit would have, so the
        // next unit starts in a fresh transaction.
        transaction_.commit();
        return;
    } catch (...) {
    }
    // The unit cannot be undone on its own, or the rest cannot be
    // committed: all of the transaction goes, so the next save starts afresh.
    try {
        if (transaction_.active())
            transaction_.rollback();
    } catch (...) {
    }
}

} // namespace tally::data
