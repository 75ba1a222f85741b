/*
 * Describes the NAMEMONTH table to ReferenceDialog, which runs the dialog.
 */
#include "reference/months_dialog.h"

#include "ledger/ledger.h"

namespace tally::reference {

namespace {

ReferenceDialog::Layout monthLayout()
{
    ReferenceDialog::Layout l;
    l.caption = QStringLiteral("Справочник месяцы");
    l.table = QStringLiteral("NAMEMONTH");
    l.titles = {QStringLiteral(" №"), QStringLiteral("    Месяц")};
    l.client = QSize(339, 223);
    l.deleteQuestion = QStringLiteral("Удалить месяц «%1» из справочника?");
    // Asked before a stored row is deleted: a count other than 0 refuses the delete and shows
    // inUseMessage, with the month as %1 and the count with its noun as %2.
    l.entriesOf = [](tally::ledger::Ledger& ledger, qint32 id) { return ledger.monthEntryCount(id); };
    l.inUseMessage = QStringLiteral("Месяц «%1» нельзя удалить: в нём %2");
    return l; // this navigator shows no hints
}

} // namespace

MonthsDialog::MonthsDialog(tally::ledger::Ledger& ledger, QWidget* parent)
    : ReferenceDialog(monthLayout(), ledger, parent)
{
    setObjectName(QStringLiteral("MonthForm"));
}

} // namespace tally::reference
