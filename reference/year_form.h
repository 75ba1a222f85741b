/*
 * Declares a ledger dialog that adds only its constructor to ReferenceDialog.
 */
#pragma once

#include "reference/reference_dialog.h"

// The years reference book.
class TYearForm : public ReferenceDialog {
    Q_OBJECT
public:
    explicit TYearForm(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);
};
