#pragma once

#include "data/connection.h"
#include "ledger/ledger.h"
#include "support/message_recorder.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

namespace tally::test {

// A fresh database (years 2024..2028, ids 1..5; no projects), the
// program's connection on it with every month shown, its ledger, and
// every message box answered and recorded.
class LedgerTest : public ::testing::Test {
protected:
    LedgerTest()
    {
        connection.database().setName(file.path());
        ledger.setShownMonths(ledger::ShownMonths::asOfToday(false));
    }

    // The current-month mode with this month as today's, in the year the
    // ledger limits.
    void showMonthsUpTo(int lastMonth) { ledger.setShownMonths({lastMonth, ledger.shownMonths().limitedYear}); }

    TempDatabase file;
    MessageRecorder messages;
    tally::data::Connection connection;
    ledger::Ledger ledger{connection};
};

} // namespace tally::test
