/*
 * Searches the ledger while the user types and lists what is found. A change in the field restarts
 * a single-shot timer, whose timeout runs FindNow(); that passes the text to Ledger::find() and
 * the result to showResult(), which brings result_, the table model and the summary line up to
 * date together. Enter and double click end in OpenSelected(), which only emits openRequested().
 * The event filter watches both the field and the table, so the keyboard alone can search, move to
 * the results and open one.
 */
#include "search/find_form.h"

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

using tally::ledger::FindResult;
using tally::widgets::guarded;
using tally::widgets::guardedSlot;

namespace {

// Indexed by FoundModel::Column. The 0 stands at NameCol: the constructor's loop skips it and the
// header stretches that column instead.
constexpr int kColWidths[FoundModel::ColumnCount] = {45, 75, 110, 60, 80, 0, 90}; // the name takes the rest

} // namespace

TFindForm::TFindForm(tally::ledger::Ledger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger)
{
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("Найти"));

    findLabel = new QLabel(QStringLiteral("&Найти:"), this);
    findLabel->setObjectName(QStringLiteral("FindLabel"));
    findEdit = new QLineEdit(this);
    findEdit->setObjectName(QStringLiteral("FindEdit"));
    findEdit->setPlaceholderText(QStringLiteral("часть названия операции или сумма"));
    findEdit->setAccessibleName(QStringLiteral("Найти"));
    findEdit->setAccessibleDescription(QStringLiteral("Часть названия операции или сумма; записи всех лет"));
    findEdit->setClearButtonEnabled(true);
    findLabel->setBuddy(findEdit);

    foundModel = new FoundModel(this);
    foundTable = new QTableView(this);
    foundTable->setObjectName(QStringLiteral("FoundTable"));
    foundTable->setAccessibleName(QStringLiteral("Найденные записи"));
    foundTable->setModel(foundModel);
    foundTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    foundTable->setSelectionMode(QAbstractItemView::SingleSelection);
    foundTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next widget instead of walking through its cells.
    foundTable->setTabKeyNavigation(false);
    foundTable->setAlternatingRowColors(true);
    foundTable->setWordWrap(false);
    foundTable->verticalHeader()->hide();
    foundTable->verticalHeader()->setDefaultSectionSize(foundTable->fontMetrics().height() + 6);
    for (int c = 0; c < FoundModel::ColumnCount; ++c)
        if (kColWidths[c] > 0)
            foundTable->setColumnWidth(c, kColWidths[c]);
    foundTable->horizontalHeader()->setSectionResizeMode(FoundModel::NameCol, QHeaderView::Stretch);
    foundTable->installEventFilter(this);
    findEdit->installEventFilter(this);

    summaryLabel = new QLabel(emptyFieldText(), this);
    summaryLabel->setObjectName(QStringLiteral("FoundLabel"));
    summaryLabel->setAccessibleName(QStringLiteral("Итог поиска"));
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryLabel->setWordWrap(true); // the line past the limit is long

    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(findLabel);
    fieldRow->addWidget(findEdit, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(fieldRow);
    column->addWidget(foundTable, 1);
    column->addWidget(summaryLabel);

    typingPause.setObjectName(QStringLiteral("TypingPause"));
    typingPause.setSingleShot(true);
    typingPause.setInterval(kTypingPauseMs);
    connect(&typingPause, &QTimer::timeout, this, guardedSlot(this, &TFindForm::FindNow));
    // Starting a running timer restarts it, so a quick run of keystrokes ends in one search, 150
    // ms after the last of them.
    connect(findEdit, &QLineEdit::textChanged, this, [this] { typingPause.start(); });
    connect(foundTable, &QTableView::doubleClicked, this, guardedSlot(this, &TFindForm::OpenSelected));
    setFocusProxy(findEdit);
}

QString TFindForm::emptyFieldText()
{
    return QStringLiteral("Введите часть названия операции или сумму: найдутся записи всех лет.");
}

QString TFindForm::summaryText(const FindResult& result, int limit)
{
    using tally::ledger::Kind;
    using tally::text::moneyToText;
    if (result.entries.isEmpty())
        return QStringLiteral("Ничего не найдено.");
    // Expenses and income apart: their sum would mean nothing.
    const QString sums = QStringLiteral("Расход: %1, приход: %2.")
                             .arg(moneyToText(result.sum(Kind::Expense)), moneyToText(result.sum(Kind::Income)));
    // arg() replaces every copy of the lowest marker, so the limit goes into both %1 and the sums
    // into %2. With a limit of 200 the line says that more than 200 were found and the newest 200
    // are shown.
    if (result.more)
        return QStringLiteral("Найдено больше %1 записей; показаны %1 самых новых. %2 "
                              "Уточните запрос, чтобы увидеть остальные.")
            .arg(limit)
            .arg(sums);
    return QStringLiteral("Найдено записей: %1. %2").arg(result.entries.size()).arg(sums);
}

void TFindForm::FindNow()
{
    // Stopped first, so a search asked for by hand is not repeated by a timeout still pending.
    typingPause.stop();
    const QString text = findEdit->text();
    if (text.trimmed().isEmpty()) {
        // showResult() writes the "nothing found" line for an empty result, so the prompt has to
        // be set after it.
        showResult({});
        summaryLabel->setText(emptyFieldText());
        return;
    }
    // When find() throws, showResult() is not reached and the earlier rows stay together with
    // their summary.
    showResult(ledger_.find(text));
}

void TFindForm::showResult(FindResult result)
{
    result_ = std::move(result);
    // The model reset drops the table's current index, which is why a row has to be chosen again
    // below. With no entries none is current, and OpenSelected() does nothing.
    foundModel->setEntries(result_.entries);
    summaryLabel->setText(summaryText(result_, tally::ledger::Ledger::kFindLimit));
    // The newest result is the one Enter opens until another is chosen.
    if (!result_.entries.isEmpty())
        foundTable->setCurrentIndex(foundModel->index(0, FoundModel::NameCol));
}

void TFindForm::OpenSelected()
{
    const QModelIndex current = foundTable->currentIndex();
    if (!current.isValid() || current.row() >= foundModel->entries().size())
        return;
    // The reference points into the model's list and holds only until the next setEntries(); a
    // receiver that needs the entry longer has to copy it.
    emit openRequested(foundModel->entries()[current.row()]);
}

void TFindForm::FocusField()
{
    findEdit->setFocus(Qt::ShortcutFocusReason);
    findEdit->selectAll();
}

bool TFindForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == foundTable && enter) {
        guarded([this] { OpenSelected(); });
        return true;
    }
    if (watched == findEdit && enter) {
        // The text typed last is looked for at once; then its newest result opens.
        guarded([this] {
            // An active timer means the rows are older than the text. Enter 50 ms after the last
            // letter therefore searches first and opens row 0; a second Enter finds the timer
            // stopped and opens the current row without searching. If the search throws, nothing
            // is opened.
            if (typingPause.isActive())
                FindNow();
            OpenSelected();
        });
        return true;
    }
    // The key is used up by the move, so the table gets the focus with its current row unchanged.
    // With no rows the field keeps both the key and the focus.
    if (watched == findEdit && (key == Qt::Key_Down || key == Qt::Key_PageDown) && foundModel->rowCount() > 0) {
        foundTable->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
