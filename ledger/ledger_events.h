#pragma once

#include "ledger/sheet_key.h"

#include <QObject>

namespace tally::ledger {

// What the ledger tells every window after a committed write.
class LedgerEvents : public QObject {
    Q_OBJECT
signals:
    // The entries of one sheet were replaced.
    void sheetSaved(const tally::ledger::SheetKey& sheet);
    // Something stored changed (entries, plans, projects): every view
    // shows what is stored now. Told after sheetSaved.
    void storedChanged();
};

} // namespace tally::ledger
