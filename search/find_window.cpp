/*
 * Runs the search window, from typing to opening a result. A change of text starts a short timer,
 * whose end calls findNow; that queries the ledger and passes the answer to showResult, which
 * updates the kept result, the table and the summary together. A change in stored data goes
 * through findAgain instead, which repeats the query and tries to keep the current line. Enter and
 * double click end in openSelected, which emits a signal and leaves the opening to whoever is
 * connected.
 */
#include "search/find_window.h"

#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"
#include "search/found_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace tally::search {

using tally::ledger::FindResult;
using tally::widgets::guarded;
using tally::widgets::guardedSlot;

namespace {

// Listed in the order of FoundModel::Column, so a column moved there needs its width moved here.
// The constructor skips a width of 0.
constexpr int kColWidths[FoundModel::ColumnCount] = {45, 75, 110, 60, 80, 0, 90}; // the name takes the rest

} // namespace

FindWindow::FindWindow(tally::ledger::Ledger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger)
{
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("Найти"));

    findLabel_ = new QLabel(QStringLiteral("&Найти:"), this);
    findLabel_->setObjectName(QStringLiteral("FindLabel"));
    findEdit_ = new QLineEdit(this);
    findEdit_->setObjectName(QStringLiteral("FindEdit"));
    findEdit_->setPlaceholderText(QStringLiteral("часть названия операции или сумма"));
    findEdit_->setAccessibleName(QStringLiteral("Найти"));
    findEdit_->setAccessibleDescription(QStringLiteral("Часть названия операции или сумма; записи всех лет"));
    findEdit_->setClearButtonEnabled(true);
    findLabel_->setBuddy(findEdit_);

    foundModel_ = new FoundModel(this);
    foundTable_ = new QTableView(this);
    foundTable_->setObjectName(QStringLiteral("FoundTable"));
    foundTable_->setAccessibleName(QStringLiteral("Найденные записи"));
    foundTable_->setModel(foundModel_);
    foundTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    foundTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    foundTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next widget instead of stepping through its cells.
    foundTable_->setTabKeyNavigation(false);
    foundTable_->setAlternatingRowColors(true);
    foundTable_->setWordWrap(false);
    foundTable_->verticalHeader()->hide();
    foundTable_->verticalHeader()->setDefaultSectionSize(foundTable_->fontMetrics().height() + 6);
    for (int c = 0; c < FoundModel::ColumnCount; ++c)
        if (kColWidths[c] > 0)
            foundTable_->setColumnWidth(c, kColWidths[c]);
    foundTable_->horizontalHeader()->setSectionResizeMode(FoundModel::NameCol, QHeaderView::Stretch);
    foundTable_->installEventFilter(this);
    findEdit_->installEventFilter(this);

    summaryLabel_ = new QLabel(emptyFieldText(), this);
    summaryLabel_->setObjectName(QStringLiteral("FoundLabel"));
    summaryLabel_->setAccessibleName(QStringLiteral("Итог поиска"));
    summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryLabel_->setWordWrap(true); // the line past the limit is long

    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(findLabel_);
    fieldRow->addWidget(findEdit_, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(fieldRow);
    column->addWidget(foundTable_, 1);
    column->addWidget(summaryLabel_);

    typingPause_.setObjectName(QStringLiteral("TypingPause"));
    typingPause_.setSingleShot(true);
    typingPause_.setInterval(kTypingPauseMs);
    connect(&typingPause_, &QTimer::timeout, this, guardedSlot(this, &FindWindow::findNow));
    // What is stored changed: the results shown are looked for again.
    connect(&ledger_.events(), &tally::ledger::LedgerEvents::storedChanged, this,
            guardedSlot(this, &FindWindow::findAgain));
    // Starting a running timer restarts it, so letters typed 100 ms apart lead to one search, 150
    // ms after the last of them.
    connect(findEdit_, &QLineEdit::textChanged, this, [this] { typingPause_.start(); });
    connect(foundTable_, &QTableView::doubleClicked, this, guardedSlot(this, &FindWindow::openSelected));
    setFocusProxy(findEdit_);
}

QString FindWindow::emptyFieldText()
{
    return QStringLiteral("Введите часть названия операции или сумму: найдутся записи всех лет.");
}

QString FindWindow::summaryText(const FindResult& result, int limit)
{
    using tally::ledger::Kind;
    using tally::text::moneyToText;
    if (result.entries.isEmpty())
        return QStringLiteral("Ничего не найдено.");
    // Expenses and income apart: their sum would mean nothing.
    const QString sums = QStringLiteral("Расход: %1, приход: %2.")
                             .arg(moneyToText(result.sum(Kind::Expense)), moneyToText(result.sum(Kind::Income)));
    // The limit stands twice in the text as %1, and a single arg(limit) fills both places.
    if (result.more)
        return QStringLiteral("Найдено больше %1 записей; показаны %1 самых новых. %2 "
                              "Уточните запрос, чтобы увидеть остальные.")
            .arg(limit)
            .arg(sums);
    return QStringLiteral("Найдено записей: %1. %2").arg(result.entries.size()).arg(sums);
}

void FindWindow::findNow()
{
    // When Enter brought us here the timer may still be running; left alone, it would repeat the
    // same search.
    typingPause_.stop();
    const QString text = findEdit_->text();
    if (text.trimmed().isEmpty()) {
        // showResult writes the "nothing found" line for an empty result, so the hint for an empty
        // field has to be set after it.
        showResult({});
        summaryLabel_->setText(emptyFieldText());
        return;
    }
    showResult(ledger_.find(text));
}

void FindWindow::findAgain()
{
    if (findEdit_->text().trimmed().isEmpty() || typingPause_.isActive())
        return; // nothing shown, or a search of the text typed is coming
    // Remembered first, because showResult moves the current line to row 0. The place is kept by
    // number, not by entry: row 4 stays current if at least 5 results come back, otherwise the
    // newest one is current. Row 0 needs no restoring, and -1 means there was no current line.
    const int row = foundTable_->currentIndex().row();
    showResult(ledger_.find(findEdit_->text()));
    if (row > 0 && row < foundModel_->rowCount())
        foundTable_->setCurrentIndex(foundModel_->index(row, FoundModel::NameCol));
}

void FindWindow::showResult(FindResult result)
{
    // The parameter is moved from here, so the lines below must read result_.
    result_ = std::move(result);
    foundModel_->setEntries(result_.entries);
    summaryLabel_->setText(summaryText(result_, tally::ledger::Ledger::kFindLimit));
    // The newest result is the one Enter opens until another is chosen.
    if (!result_.entries.isEmpty())
        foundTable_->setCurrentIndex(foundModel_->index(0, FoundModel::NameCol));
}

void FindWindow::openSelected()
{
    const QModelIndex current = foundTable_->currentIndex();
    if (!current.isValid() || current.row() >= foundModel_->entries().size())
        return;
    emit openRequested(foundModel_->entries()[current.row()]);
}

void FindWindow::focusField()
{
    findEdit_->setFocus(Qt::ShortcutFocusReason);
    findEdit_->selectAll();
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // The cast relies on the event type check above.
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == foundTable_ && enter) {
        guarded([this] { openSelected(); });
        return true;
    }
    if (watched == findEdit_ && enter) {
        // The text typed last is looked for at once; then its newest result opens.
        guarded([this] {
            // A search runs here just when one is pending. Otherwise the line already chosen
            // opens, so pressing Enter in the field with row 3 current opens row 3, not the newest
            // result.
            if (typingPause_.isActive())
                findNow();
            openSelected();
        });
        return true;
    }
    // The key press moves the focus and is then swallowed, so the current line does not advance
    // and the first Down lands on the newest result. With no results the field handles the key
    // itself.
    if (watched == findEdit_ && (key == Qt::Key_Down || key == Qt::Key_PageDown) && foundModel_->rowCount() > 0) {
        foundTable_->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tally::search
