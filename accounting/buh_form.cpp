#include "accounting/buh_form.h"

TBuhForm::TBuhForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BuhForm"));
    setWindowTitle(QStringLiteral("Бухгалтерия "));
    setFixedSize(kClientWidth, kClientHeight);
}
