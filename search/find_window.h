#pragma once

#include "ledger/ledger.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;

namespace tally::search {

class FoundModel;

// The find window: entries of every year, month and project whose name
// contains the text typed, or whose amount is the amount typed, newest
// first, with their count and sum. A result opened (double click, Enter)
// is handed to whoever opens accounting windows.
class FindWindow : public QWidget {
    Q_OBJECT
public:
    // The pause in typing after which the field's text is looked for.
    static constexpr int kTypingPauseMs = 150;

    explicit FindWindow(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);

    // Looks for the field's text now (the typing pause ends here).
    void findNow();
    // The text shown looked for again, the current line kept where it can be.
    void findAgain();
    // Asks for the selected result to be opened; nothing when none is.
    void openSelected();
    // Puts the keyboard in the field with its text selected.
    void focusField();

    const tally::ledger::FindResult& result() const { return result_; }
    // The line under the table for a result, and for an empty field.
    static QString summaryText(const tally::ledger::FindResult& result, int limit);
    static QString emptyFieldText();

    // Room for every column, the name the widest.
    QSize sizeHint() const override { return {780, 460}; }

signals:
    void openRequested(const tally::ledger::FoundEntry& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showResult(tally::ledger::FindResult result);

    tally::ledger::Ledger& ledger_;
    QLabel* findLabel_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QTableView* foundTable_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    FoundModel* foundModel_ = nullptr;
    QTimer typingPause_{this};

    tally::ledger::FindResult result_;
};

} // namespace tally::search
