#pragma once

#include "data/data_module.h"
#include "ledger/ledger.h"
#include "support/message_recorder.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

namespace tally::test {

// A fresh database (years 2024..2028, ids 1..5; no projects), the
// program's data module on it with every month shown, its ledger, and
// every message box answered and recorded.
class LedgerTest : public ::testing::Test {
protected:
    LedgerTest()
    {
        module.IBDatabase1.setName(file.path());
        module.MonthLimit = TDataModule1::kAllMonths;
    }

    TempDatabase file;
    MessageRecorder messages;
    TDataModule1 module;
    ledger::Ledger ledger{module};
};

} // namespace tally::test
