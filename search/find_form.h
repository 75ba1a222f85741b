#pragma once

#include "ledger/ledger.h"

#include <QTimer>
#include <QWidget>

class FoundModel;
class QLabel;
class QLineEdit;
class QTableView;

// The find window: entries of every year, month and project whose name
// contains the text typed, or whose amount is the amount typed, newest
// first, with their count and sum. A result opened (double click, Enter)
// is handed to whoever opens accounting windows.
class TFindForm : public QWidget {
    Q_OBJECT
public:
    // The pause in typing after which the field's text is looked for.
    static constexpr int kTypingPauseMs = 150;

    explicit TFindForm(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);

    // Looks for the field's text now (the typing pause ends here).
    void FindNow();
    // Asks for the selected result to be opened; nothing when none is.
    void OpenSelected();
    // Puts the keyboard in the field with its text selected.
    void FocusField();

    const tally::ledger::FindResult& result() const { return result_; }
    // The line under the table for a result, and for an empty field.
    static QString summaryText(const tally::ledger::FindResult& result, int limit);
    static QString emptyFieldText();

    // Room for every column, the name the widest.
    QSize sizeHint() const override { return {780, 460}; }

    QLabel* findLabel = nullptr;
    QLineEdit* findEdit = nullptr;
    QTableView* foundTable = nullptr;
    QLabel* summaryLabel = nullptr;
    FoundModel* foundModel = nullptr;
    QTimer typingPause;

signals:
    void openRequested(const tally::ledger::FoundEntry& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showResult(tally::ledger::FindResult result);

    tally::ledger::Ledger& ledger_;
    tally::ledger::FindResult result_;
};
