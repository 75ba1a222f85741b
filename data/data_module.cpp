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
    IBTransaction1.ensureStarted();
    IBTransaction1.savepoint(kSavepoint);
    try {
        work();
        CommitAndStart(); // the savepoint ends with the transaction
    } catch (...) {
        try {
            if (IBTransaction1.active())
                IBTransaction1.rollbackToSavepoint(kSavepoint);
        } catch (...) {
            // The original error is the one worth showing.
        }
        throw;
    }
}
