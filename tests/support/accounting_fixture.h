#pragma once

#include "accounting/accounting_window.h"
#include "data/connection.h"
#include "ledger/ledger.h"
#include "support/guards.h"
#include "support/ledger_fixture.h"
#include "support/message_recorder.h"
#include "support/temp_database.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace tally::test {

// The accounting data as the sheet, window and project tests find it: a
// fresh database whose years 1..5 are 2024..2028, projects 1 "Семья" and
// 2 "Дача", every month shown, today 5 March 2026, every message box
// answered and recorded. A month limit a test sets applies to 2026.
class AccountingTest : public LedgerTest {
protected:
    AccountingTest();

    // An accounting window as the main window opens it, shown.
    std::unique_ptr<tally::accounting::AccountingWindow> openWindow();

    // One sheet's stored entries of a kind, "day;name;amount" in stored order.
    QStringList stored(int kind, int month, int project, int year) const;
    // A count read by the test's own connection.
    int count(const QString& sql) const;

    FixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(9, 0))};
};

} // namespace tally::test
