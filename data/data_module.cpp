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
