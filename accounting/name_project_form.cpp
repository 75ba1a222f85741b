/*
 * Asks for a project's name in a small fixed-size dialog and leaves the answer in public members.
 * The caller may set MaxLength and a preset text, shows the dialog, then reads Accepted and
 * LabeledEdit1. The OK button and Enter in the field both lead to Button2Click(), which either
 * reports an error and keeps the dialog open or sets Accepted and closes. Cancelling closes
 * without touching Accepted.
 */
#include "accounting/name_project_form.h"

#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using tally::widgets::guardedSlot;

TNamePrForm::TNamePrForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NamePrForm"));
    setWindowTitle(QStringLiteral("Имя проекта"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(254, 81);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit1->setGeometry(8, 24, 233, 21);
    Label = new QLabel(QStringLiteral("Имя проекта"), this);
    // The label ends 3 pixels above the field: its top is 24 - 3 - 14 = 7, its bottom 7 + 14 = 21,
    // and the field starts at 24.
    Label->setGeometry(8, 24 - 3 - 14, 233, 14);
    Label->setBuddy(LabeledEdit1);
    LabeledEdit1->setAccessibleName(QStringLiteral("Имя проекта"));
    Button1 = new QPushButton(QStringLiteral("Отмена"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(144, 48, 97, 25);
    Button2 = new QPushButton(QStringLiteral("ОК"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(40, 48, 97, 25);
    // Enter belongs to the name field, not to a default button.
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(LabeledEdit1, Button1);
    setTabOrder(Button1, Button2);
    LabeledEdit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, guardedSlot(this, &TNamePrForm::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guardedSlot(this, &TNamePrForm::Button2Click));
    connect(LabeledEdit1, &QLineEdit::returnPressed, this, guardedSlot(this, &TNamePrForm::Button2Click));
}

void TNamePrForm::Button2Click()
{
    if (LabeledEdit1->text().isEmpty()) {
        tally::widgets::MessageBoxes::error(QStringLiteral("Введите имя проекта"));
        return;
    }
    // Without a MaxLength any length passes. A name exactly at the limit is accepted: with 50, a
    // text of 50 goes through and one of 51 is refused. size() counts UTF-16 units, so a character
    // outside the basic plane counts as two.
    if (MaxLength && LabeledEdit1->text().size() > *MaxLength) {
        const qsizetype typed = LabeledEdit1->text().size();
        tally::widgets::MessageBoxes::error(
            QStringLiteral("Имя проекта длиннее %1 %2 (в нём %3): сократите его")
                .arg(*MaxLength)
                .arg(tally::text::nounAfterCount(*MaxLength, QStringLiteral("знака"), QStringLiteral("знаков"),
                                                 QStringLiteral("знаков")))
                .arg(typed));
        LabeledEdit1->setFocus();
        return;
    }
    // Must be set before the caller looks: close() ends a QDialog as rejected, so the result of
    // exec() cannot tell OK from cancel.
    Accepted = true;
    close();
}

void TNamePrForm::Button1Click()
{
    close();
}

void TNamePrForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The name field answers Enter itself; a focused button is pressed;
    // with nothing focused Enter confirms.
    QWidget* focus = focusWidget();
    // QLineEdit passes Enter on to its parent after emitting returnPressed. Without this return
    // Button2Click() would run a second time, and an empty name would be reported twice.
    if (focus == LabeledEdit1)
        return;
    // With no focus widget the cast gets null and yields null, which leads to the confirming
    // branch.
    if (auto* button = qobject_cast<QPushButton*>(focus))
        button->click();
    else
        tally::widgets::guarded([this] { Button2Click(); });
}
