/*
 * Shows a modest fixed-size dialog for typing a project's name and keeps the outcome behind
 * accessors. A caller sets the length limit and preset name first, shows the dialog, then asks
 * confirmed() before using name(). The OK button and Enter in the field share confirm(), the one
 * place where the text is checked and confirmed_ becomes true; a refused name leaves the dialog
 * open for correction.
 */
#include "accounting/project_name_dialog.h"

#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tally::accounting {

using tally::widgets::guardedSlot;

ProjectNameDialog::ProjectNameDialog(QWidget* parent) : QDialog(parent)
{
    // findChild() and style sheets look widgets up by these strings, not by the class or member
    // names, so changing one breaks such lookups without a compile error.
    setObjectName(QStringLiteral("NamePrForm"));
    setWindowTitle(QStringLiteral("Имя проекта"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(254, 81);
    QFont small = font();
    // The size is in pixels, like the fixed geometry below; a size in points would grow with the
    // screen's DPI and could overflow the 14-pixel label.
    small.setPixelSize(11);
    setFont(small);

    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("LabeledEdit1"));
    nameEdit_->setGeometry(8, 24, 233, 21);
    caption_ = new QLabel(QStringLiteral("Имя проекта"), this);
    caption_->setGeometry(8, 24 - 3 - 14, 233, 14);
    caption_->setBuddy(nameEdit_);
    nameEdit_->setAccessibleName(QStringLiteral("Имя проекта"));
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton_->setObjectName(QStringLiteral("Button1"));
    // Both buttons are 97 wide: OK covers 40 to 137 and this one 144 to 241, which is also the
    // field's right edge (8 + 233).
    cancelButton_->setGeometry(144, 48, 97, 25);
    okButton_ = new QPushButton(QStringLiteral("ОК"), this);
    okButton_->setObjectName(QStringLiteral("Button2"));
    okButton_->setGeometry(40, 48, 97, 25);
    // Enter belongs to the name field, not to a default button.
    for (QPushButton* b : {cancelButton_, okButton_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(nameEdit_, cancelButton_);
    setTabOrder(cancelButton_, okButton_);
    nameEdit_->setFocus();

    connect(cancelButton_, &QPushButton::clicked, this, guardedSlot(this, &ProjectNameDialog::cancel));
    connect(okButton_, &QPushButton::clicked, this, guardedSlot(this, &ProjectNameDialog::confirm));
    connect(nameEdit_, &QLineEdit::returnPressed, this, guardedSlot(this, &ProjectNameDialog::confirm));
}

void ProjectNameDialog::setName(const QString& name)
{
    nameEdit_->setText(name);
}

QString ProjectNameDialog::name() const
{
    return nameEdit_->text();
}

void ProjectNameDialog::confirm()
{
    if (nameEdit_->text().isEmpty()) {
        tally::widgets::MessageBoxes::error(QStringLiteral("Введите имя проекта"));
        return;
    }
    // Tests first that a limit is present, then its value, so a limit of 0 would refuse every name
    // that gets here.
    if (maxLength_ && nameEdit_->text().size() > *maxLength_) {
        const qsizetype typed = nameEdit_->text().size();
        // The noun forms are genitive, as the Russian comparative requires: singular once, then
        // the plural for both remaining forms.
        tally::widgets::MessageBoxes::error(
            QStringLiteral("Имя проекта длиннее %1 %2 (в нём %3): сократите его")
                .arg(*maxLength_)
                .arg(tally::text::nounAfterCount(*maxLength_, QStringLiteral("знака"), QStringLiteral("знаков"),
                                                 QStringLiteral("знаков")))
                .arg(typed));
        nameEdit_->setFocus();
        return;
    }
    // Closing the dialog gives it the rejected result, so this flag is what separates a confirmed
    // name from a cancelled one.
    confirmed_ = true;
    close();
}

void ProjectNameDialog::cancel()
{
    close();
}

void ProjectNameDialog::keyPressEvent(QKeyEvent* event)
{
    // Other keys keep the QDialog handling; Escape, for one, rejects the dialog and leaves
    // confirmed_ as it was.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The name field answers Enter itself; a focused button is pressed;
    // with nothing focused Enter confirms.
    QWidget* focus = focusWidget();
    if (focus == nameEdit_)
        return;
    // With autoDefault off a push button does not act on Enter itself, so the key arrives here and
    // the click is made for it.
    if (auto* button = qobject_cast<QPushButton*>(focus))
        button->click();
    else
        tally::widgets::guarded([this] { confirm(); });
}

} // namespace tally::accounting
