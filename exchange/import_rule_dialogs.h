#pragma once

#include "exchange/csv_import.h"

#include <QDialog>
#include <QList>

class QKeyEvent;
class QLineEdit;
class QTableWidget;

namespace tally::exchange {

// Enter or Return pressed in the grid or in its cell editor: it ends the
// edit there and must not press a dialog's default button.
bool enterWithin(const QKeyEvent* event, const QTableWidget* grid);

// Offered after a line was given a project by hand: the rule that would
// give the same to the lines of the next files, each part editable.
class ImportRuleDialog : public QDialog {
    Q_OBJECT
public:
    ImportRuleDialog(const ImportRule& proposal, QWidget* parent = nullptr);
    ImportRule rule() const;

private:
    QLineEdit* containsEdit_ = nullptr;
    QLineEdit* projectEdit_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
};

// The list of rules, to change, add to and remove from.
class ImportRulesDialog : public QDialog {
    Q_OBJECT
public:
    ImportRulesDialog(const QList<ImportRule>& rules, QWidget* parent = nullptr);
    // The rules as the list shows them; lines without a text to look for are left out.
    QList<ImportRule> rules() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addRow(const ImportRule& rule);
    QTableWidget* rulesGrid_ = nullptr;
};

} // namespace tally::exchange
