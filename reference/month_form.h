/*
 * A ReferenceDialog preset for one table; it adds only a constructor.
 */
#pragma once

#include "reference/reference_dialog.h"

// The months reference book.
class TMonthForm : public ReferenceDialog {
    Q_OBJECT
public:
    explicit TMonthForm(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);
};
