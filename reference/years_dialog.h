#pragma once

#include "reference/reference_dialog.h"

namespace tally::reference {

// The years reference book.
class YearsDialog : public ReferenceDialog {
    Q_OBJECT
public:
    explicit YearsDialog(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);
};

} // namespace tally::reference
