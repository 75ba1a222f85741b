/*
 * Builds two dialogs over import rules, one for confirming a single proposed rule and one for
 * editing the whole list. Each copies the rules it is given into widgets, and the widgets are then
 * the only state: rule() and rules() build fresh values from what they show, so a caller reads
 * them after the dialog was accepted and ignores them after a cancel. In the list, Enter belongs
 * to the grid, which keyPressEvent() ensures with the help of enterWithin().
 */
#include "exchange/import_rule_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tally::exchange {

// The cell editor is a child of the grid's viewport, not of the grid itself, so the whole ancestry
// is checked. Key_Enter is the keypad's key. With no focused widget the answer is false.
bool enterWithin(const QKeyEvent* event, const QTableWidget* grid)
{
    const QWidget* focus = QApplication::focusWidget();
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focus
           && (focus == grid || grid->isAncestorOf(focus));
}

ImportRuleDialog::ImportRuleDialog(const ImportRule& proposal, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportRuleForm"));
    setWindowTitle(QStringLiteral("Запомнить правило?"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Строки, описание которых содержит текст, в следующих файлах "
                                                "получат этот проект и название (пустое название — из файла):"),
                                 this));
    auto* form = new QFormLayout;
    // Makes one labelled line and returns its editor. The accessible name is the label without the
    // colon that the form shows.
    const auto edit = [&](const char* name, const QString& text, const QString& label) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(label);
        form->addRow(label + QLatin1Char(':'), e);
        return e;
    };
    containsEdit_ = edit("RuleContainsEdit", proposal.contains, QStringLiteral("Описание содержит"));
    projectEdit_ = edit("RuleProjectEdit", proposal.project, QStringLiteral("Проект"));
    nameEdit_ = edit("RuleNameEdit", proposal.name, QStringLiteral("Название"));
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(QStringLiteral("Запомнить"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("RuleSaveBtn"));
    QPushButton* skip = buttons->addButton(QStringLiteral("Не нужно"), QDialogButtonBox::RejectRole);
    skip->setObjectName(QStringLiteral("RuleSkipBtn"));
    // The box's accepted signal is not connected, so this click is the only way the button
    // accepts. With a blank text to look for the dialog just stays open, so an accepted rule() has
    // a non-empty first part.
    connect(save, &QPushButton::clicked, this, [this] {
        if (!containsEdit_->text().trimmed().isEmpty())
            accept();
    });
    connect(skip, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());
}

ImportRule ImportRuleDialog::rule() const
{
    // The name is not trimmed, unlike the other two: " кофе " to look for becomes "кофе", while a
    // name keeps its outer spaces.
    return {containsEdit_->text().trimmed(), projectEdit_->text().trimmed(), nameEdit_->text()};
}

ImportRulesDialog::ImportRulesDialog(const QList<ImportRule>& rules, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportRulesForm"));
    setWindowTitle(QStringLiteral("Правила импорта"));
    auto* layout = new QVBoxLayout(this);
    rulesGrid_ = new QTableWidget(0, 3, this);
    rulesGrid_->setObjectName(QStringLiteral("RulesGrid"));
    rulesGrid_->setHorizontalHeaderLabels(
        {QStringLiteral("Описание содержит"), QStringLiteral("Проект"), QStringLiteral("Название")});
    rulesGrid_->horizontalHeader()->setStretchLastSection(true);
    // Typing on a cell edits it, as in a spreadsheet. No SelectedClicked:
    // the view's delay for it swallows the keys typed right after a click.
    rulesGrid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::DoubleClicked);
    // addRow() fills all three columns of rulesGrid_, so the grid must exist with its columns
    // before this loop.
    for (const ImportRule& r : rules)
        addRow(r);
    layout->addWidget(rulesGrid_);
    auto* rowButtons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    add->setObjectName(QStringLiteral("AddRuleBtn"));
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    remove->setObjectName(QStringLiteral("RemoveRuleBtn"));
    // The new row is the last one: with three rows after the insertion its index is 2. It has to
    // be the current cell as well as in a focused grid, since a typed key starts editing the
    // current cell.
    connect(add, &QPushButton::clicked, this, [this] {
        addRow({});
        rulesGrid_->setCurrentCell(rulesGrid_->rowCount() - 1, 0);
        rulesGrid_->setFocus(Qt::OtherFocusReason); // what is typed next goes into the new rule
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no cell is current, as in an empty grid, and then nothing is
        // removed.
        if (rulesGrid_->currentRow() >= 0)
            rulesGrid_->removeRow(rulesGrid_->currentRow());
    });
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    layout->addLayout(rowButtons);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("RulesOkBtn"));
    // Push buttons in a dialog are auto-default, which makes one the default button when it gets
    // the focus. That is turned off for the buttons of this box.
    for (QAbstractButton* b : buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(b))
            push->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 400);
}

// A key that the grid or its editor leaves unhandled travels up to the dialog, where QDialog would
// press the default button on Enter. Accepting the event ends it here; other keys, Escape among
// them, keep their usual effect.
void ImportRulesDialog::keyPressEvent(QKeyEvent* event)
{
    if (enterWithin(event, rulesGrid_)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ImportRulesDialog::addRow(const ImportRule& rule)
{
    // The count before the insertion is the index of the new row: with rows 0 and 1 it is 2. The
    // row has to exist before its items are set, and the grid then owns them.
    const int row = rulesGrid_->rowCount();
    rulesGrid_->insertRow(row);
    rulesGrid_->setItem(row, 0, new QTableWidgetItem(rule.contains));
    rulesGrid_->setItem(row, 1, new QTableWidgetItem(rule.project));
    rulesGrid_->setItem(row, 2, new QTableWidgetItem(rule.name));
}

QList<ImportRule> ImportRulesDialog::rules() const
{
    QList<ImportRule> out;
    const auto text = [&](int row, int column) {
        // A cell that never got an item gives null, which reads as empty text.
        const QTableWidgetItem* item = rulesGrid_->item(row, column);
        return item ? item->text() : QString();
    };
    // Rules come out in the order of the rows. A row counts only if its first cell has more than
    // spaces, so a row added and left blank disappears here even if its project is filled in.
    for (int row = 0; row < rulesGrid_->rowCount(); ++row)
        if (!text(row, 0).trimmed().isEmpty())
            out.append({text(row, 0).trimmed(), text(row, 1).trimmed(), text(row, 2)});
    return out;
}

} // namespace tally::exchange
