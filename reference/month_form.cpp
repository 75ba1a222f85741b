/*
 * Fills in a layout for the NAMEMONTH table and hands it to ReferenceDialog, which runs the
 * dialog; entriesOf stays unset, so a delete goes straight to its question.
 */
#include "reference/month_form.h"

namespace {

ReferenceDialog::Layout monthLayout()
{
    ReferenceDialog::Layout l;
    l.caption = QStringLiteral("Справочник месяцы");
    l.table = QStringLiteral("NAMEMONTH");
    l.titles = {QStringLiteral(" №"), QStringLiteral("    Месяц")};
    l.client = QSize(339, 223);
    l.deleteQuestion = QStringLiteral("Удалить месяц «%1» из справочника?");
    return l; // this navigator shows no hints
}

} // namespace

TMonthForm::TMonthForm(tally::ledger::Ledger& ledger, QWidget* parent) : ReferenceDialog(monthLayout(), ledger, parent)
{
    setObjectName(QStringLiteral("MonthForm"));
}
