#include "data/data_module.h"

#include "platform/text/clock.h"

TDataModule1* DataModule1 = nullptr;

TDataModule1::TDataModule1()
{
    IBDatabase1.setName(QString::fromLatin1(kInitialDatabaseName));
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
    MonthLimit = currentMonthOnly ? tally::text::Clock::today().month() : kAllMonths;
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
    } catch (...) {
        endFailedUnit(kSavepoint);
        throw;
    }
    // Committed: the unit is done whatever happens to the next start, which
    // the next use repeats on demand.
    try {
        IBTransaction1.start();
    } catch (...) {
    }
}

void TDataModule1::endFailedUnit(const QString& savepoint) noexcept
{
    // The unit is undone and the rest of the transaction (rows the reference
    // dialogs wrote) committed, as the unit's commit would have: the next
    // unit starts in a fresh transaction, whatever state the failure left
    // this one in (marked invalid by the engine, or a snapshot that would
    // meet the same conflict again). When that fails too, all is rolled back.
    if (!IBTransaction1.active())
        return; // the failed commit or the lost connection ended it already
    try {
        IBTransaction1.rollbackToSavepoint(savepoint);
        IBTransaction1.commit();
        return;
    } catch (...) {
    }
    try {
        if (IBTransaction1.active())
            IBTransaction1.rollback();
    } catch (...) {
    }
}
