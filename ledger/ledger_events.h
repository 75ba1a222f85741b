#pragma once

#include <QObject>

namespace tally::ledger {

// What the ledger tells every window after a committed write.
class LedgerEvents : public QObject {
    Q_OBJECT
signals:
    // The entries of one sheet were replaced.
    void sheetSaved(qint32 projectId, qint32 monthId, qint32 yearId);
};

} // namespace tally::ledger
