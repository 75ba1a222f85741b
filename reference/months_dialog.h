#pragma once

#include "reference/reference_dialog.h"

namespace tally::reference {

// The months reference book.
class MonthsDialog : public ReferenceDialog {
    Q_OBJECT
public:
    explicit MonthsDialog(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);
};

} // namespace tally::reference
