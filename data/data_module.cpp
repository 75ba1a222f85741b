#include "data/data_module.h"

#include "platform/text/clock.h"

#include <ibase.h>

TDataModule1* DataModule1 = nullptr;

TDataModule1::TDataModule1()
{
    IBDatabase1.setCredentials(tally::db::Credentials::fromEnvironment());
    UpdateMonthLimit(true);
    DataModule1 = this;
}

TDataModule1::~TDataModule1()
{
    if (DataModule1 == this)
        DataModule1 = nullptr;
    try {
        IBDatabase1.close();
    } catch (...) {
        // Program end: nothing is left to report the error to.
    }
}

void TDataModule1::UpdateMonthLimit(bool currentMonthOnly)
{
    const QDate today = tally::text::Clock::today();
    MonthLimit = currentMonthOnly ? today.month() : kAllMonths;
    MonthLimitYear = today.year();
}

void TDataModule1::CommitAndStart()
{
    IBTransaction1.commit();
    IBTransaction1.start();
}

void TDataModule1::CommitAsUnit(const std::function<void()>& work)
{
    static const QString kSavepoint = QStringLiteral("TALLYMOR_UNIT");
    IBDatabase1.checkFile(); // nothing goes to a file that lost its name
    IBTransaction1.ensureStarted();
    IBTransaction1.savepoint(kSavepoint);
    try {
        work();
        IBTransaction1.commit(); // the savepoint ends with the transaction
    } catch (const tally::db::DbError& e) {
        undoFailedUnit(kSavepoint, transactionSpent(e));
        throw;
    } catch (...) {
        undoFailedUnit(kSavepoint, false);
        throw;
    }
    // Committed: the unit is done whatever happens to the next start, which
    // the next use repeats on demand.
    try {
        IBTransaction1.start();
    } catch (...) {
    }
}

bool TDataModule1::transactionSpent(const tally::db::DbError& e)
{
    using Cause = tally::db::DbError::Cause;
    // A conflict repeats in the same snapshot; a transaction that met a
    // write error (a full disk) may be marked invalid by the engine and
    // refuse every later commit.
    return e.cause() == Cause::LockConflict || e.hasCode(isc_trans_invalid) || e.hasCode(isc_io_error);
}

void TDataModule1::undoFailedUnit(const QString& savepoint, bool endTransaction) noexcept
{
    if (!IBTransaction1.active())
        return; // the lost connection or the invalid commit ended it already
    try {
        IBTransaction1.rollbackToSavepoint(savepoint);
        if (!endTransaction)
            return; // other pending work (rows of the reference dialogs) stays for the next commit
        // The rest is committed as the unit's commit would have, so the
        // next unit starts in a fresh transaction.
        IBTransaction1.commit();
        return;
    } catch (...) {
    }
    // The unit cannot be undone on its own, or the rest cannot be
    // committed: all of the transaction goes, so the next save starts afresh.
    try {
        if (IBTransaction1.active())
            IBTransaction1.rollback();
    } catch (...) {
    }
}
