/*
 * Shows expenses and income side by side in two grids, either as a sheet that can be typed in and
 * saved or as a read-only summary. A view is read from the ledger first; then resetView drops the
 * state of the view before, the grids are filled and the recalc methods refresh totals, balance
 * and plan lines. The view leaves a closure in showAgain_, which followStored runs when stored
 * data changes, unless unsaved edits or an open editor stand in the way. Typing and the date
 * pickers raise a changed flag per grid; saveSheet reads the grids back, asks, writes, and hands a
 * conflict to showMerged.
 */
#include "sheet/sheet_frame.h"

#include "sheet/merge_questions.h"

#include "ledger/amount_limit.h"
#include "ledger/kopeck_sum.h"
#include "ledger/ledger.h"
#include "platform/text/clock.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <tuple>

namespace tally::sheet {

using tally::ledger::Kind;
using tally::widgets::StringGrid;
using namespace tally::text;

namespace {

constexpr int kBarHeight = 22;
constexpr int kTotalWidth = 105;
// Indexed by Column, as kTitles is: the three lists must keep the same order and length.
constexpr int kColWidths[] = {20, 80, 175, 100, 100, 100};
const char16_t* const kTitles[] = {u"№", u"День", u"Название операции", u"Сумма", u"План", u"Отклонение"};

enum Column { NumberCol = 0, DayCol = 1, NameCol = 2, AmountCol = 3, PlanCol = 4, DeviationCol = 5 };
// A sheet, or a summary with nothing planned, uses the first four columns; showSummary adds two
// for the plan and the deviation.
constexpr int kSheetCols = 4;

// A read-only figure: its text set, even the same again, lays the line out
// anew and tells accessibility, on every view shown.
void showFigure(QLineEdit* figure, const QString& text)
{
    if (figure->text() == text)
        return;
    figure->setText(text);
    // The whole figure is seen: the field grows for the longest ones (up
    // to the limit, and its name beyond it) and shows them from the start.
    const int needed = figure->fontMetrics().horizontalAdvance(text) + 12;
    // Never narrower than kTotalWidth: a text 80 wide needs 92 and gets 105, one 120 wide needs
    // 132 and gets 132. A shorter figure later brings the field back to 105.
    const int width = std::max(kTotalWidth, needed);
    if (figure->width() != width)
        figure->setFixedWidth(width);
    figure->setCursorPosition(0);
}

// A bar along the bottom of a group; on its right a part `width` wide with
// a label and a read-only total.
QWidget* totalBar(QWidget* parent, int width, const QString& caption, QLabel*& label, QLineEdit*& total,
                  const char* labelName, const char* editName)
{
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    // Without a caption the bar is only an empty strip, and label and total keep whatever the
    // caller passed in.
    if (caption.isEmpty())
        return bar;
    auto* part = new QWidget(bar);
    part->setMinimumWidth(width); // wider for the longest figures
    auto* inner = new QHBoxLayout(part);
    inner->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(caption, part);
    label->setObjectName(QString::fromLatin1(labelName));
    total = new QLineEdit(QStringLiteral("0"), part);
    total->setObjectName(QString::fromLatin1(editName));
    total->setReadOnly(true);
    total->setFocusPolicy(Qt::ClickFocus); // read only: not in the Tab chain
    total->setFixedWidth(kTotalWidth);
    total->setAccessibleName(caption);
    label->setBuddy(total);
    inner->addStretch();
    inner->addWidget(label);
    inner->addWidget(total);
    row->addWidget(part);
    return bar;
}

// The plan line under a group's totals: the plan and a figure that follows
// it (what is left, what is still expected).
QWidget* planBar(QWidget* parent, QLabel*& planLabel, QLineEdit*& plan, QLabel*& figureLabel, QLineEdit*& figure,
                 const QString& figureCaption, const char* names[4])
{
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    // The label and edit pointers are taken by reference, so the caller's own members are set
    // here. names must hold four object names in the order label, edit, label, edit.
    const auto add = [&](const QString& caption, QLabel*& label, QLineEdit*& edit, const char* labelName,
                         const char* editName) {
        label = new QLabel(caption, bar);
        label->setObjectName(QString::fromLatin1(labelName));
        edit = new QLineEdit(bar);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus); // read only: not in the Tab chain
        edit->setFixedWidth(kTotalWidth);
        edit->setAccessibleName(caption);
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit);
    };
    add(QStringLiteral("План"), planLabel, plan, names[0], names[1]);
    add(figureCaption, figureLabel, figure, names[2], names[3]);
    return bar;
}

// Added in whole kopecks, as every sum of amounts is: exact in any order.
double amountsOf(const StringGrid* grid)
{
    // A cell that gives no number is passed over, so the total stays usable while an amount is
    // half typed; readGrid is where such a cell refuses the save. A sum without a value counts as
    // 0.
    tally::ledger::KopeckSum sum;
    for (int r = 1; r < grid->rowCount(); ++r)
        if (const auto amount = parseFloat(grid->cell(AmountCol, r)))
            sum.add(*amount);
    return sum.value().value_or(0);
}

} // namespace

// The order matters: makeGroup must have set the grids and pickers before they are connected, and
// the menu must exist before resetView hands it to the grids.
SheetFrame::SheetFrame(tally::ledger::Ledger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger)
{
    setObjectName(QStringLiteral("ProjectFrame1"));
    // The ledger reports this frame's own saves here too; saving_ keeps followStored from
    // reloading in the middle of one.
    connect(&ledger_.events(), &tally::ledger::LedgerEvents::storedChanged, this,
            [this] { tally::widgets::guarded([this] { followStored(); }); });
    expenseGroup_ = makeGroup(QStringLiteral("Расход"), expenseGrid_, int(Kind::Expense), expenseDateEdit_);
    expenseGroup_->setObjectName(QStringLiteral("GroupBox1"));
    expenseGrid_->setObjectName(QStringLiteral("RasGrid"));
    expenseDateEdit_->setObjectName(QStringLiteral("DateEdit1"));
    // The cast relies on makeGroup giving the box a QVBoxLayout; the bars go under the grid, which
    // is already in it.
    auto* ras = static_cast<QVBoxLayout*>(expenseGroup_->layout());
    ras->addWidget(totalBar(expenseGroup_, 244, QStringLiteral("Всего потрачено"), expenseTotalLabel_, expenseTotal_,
                            "Label1", "Edit1"));
    QLabel* none = nullptr;
    QLineEdit* noEdit = nullptr;
    ras->addWidget(totalBar(expenseGroup_, 0, QString(), none, noEdit, "", "")); // Panel7, empty
    const char* expenseNames[] = {"ExpensePlanLabel", "ExpensePlanEdit", "ExpenseLeftLabel", "ExpenseLeftEdit"};
    expensePlanBar_ = planBar(expenseGroup_, expensePlanLabel_, expensePlan_, expenseLeftLabel_, expenseLeft_,
                              QStringLiteral("Осталось"), expenseNames);
    ras->addWidget(expensePlanBar_);

    incomeGroup_ = makeGroup(QStringLiteral("Приход"), incomeGrid_, int(Kind::Income), incomeDateEdit_);
    incomeGroup_->setObjectName(QStringLiteral("GroupBox2"));
    incomeGrid_->setObjectName(QStringLiteral("PriGrid"));
    incomeDateEdit_->setObjectName(QStringLiteral("DateEdit2"));
    auto* pri = static_cast<QVBoxLayout*>(incomeGroup_->layout());
    pri->addWidget(totalBar(incomeGroup_, 236, QStringLiteral("Всего заработано"), incomeTotalLabel_, incomeTotal_,
                            "Label2", "Edit2"));
    pri->addWidget(
        totalBar(incomeGroup_, 236, QStringLiteral("Итого"), balanceLabel_, balanceTotal_, "Label3", "Edit3"));
    const char* incomeNames[] = {"IncomePlanLabel", "IncomePlanEdit", "IncomeExpectedLabel", "IncomeExpectedEdit"};
    incomePlanBar_ = planBar(incomeGroup_, incomePlanLabel_, incomePlan_, incomeExpectedLabel_, incomeExpected_,
                             QStringLiteral("Ещё ожидается"), incomeNames);
    pri->addWidget(incomePlanBar_);
    // swapGroups casts this layout back to QHBoxLayout and moves its first item to the end, so the
    // two groups must stay its only items.
    auto* groups = new QHBoxLayout(this);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(0);
    groups->addWidget(expenseGroup_, 1);
    groups->addWidget(incomeGroup_, 1);

    entryMenu_ = new QMenu(this);
    entryMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    standingAction_ = entryMenu_->addAction(QStringLiteral("Постоянная величина для проекта"));
    standingAction_->setObjectName(QStringLiteral("N1"));
    standingAction_->setCheckable(true);
    // triggered comes from the user's choice and not from setChecked, so gridRightClicked can set
    // the tick for the clicked entry without writing anything to the ledger.
    connect(standingAction_, &QAction::triggered, this,
            [this] { tally::widgets::guarded([this] { toggleStanding(); }); });

    using tally::widgets::guarded;
    connect(expenseGrid_, &StringGrid::editTextChanged, this,
            [this](int c, int r, const QString& t) { guarded([&] { expenseTextEdited(c, r, t); }); });
    connect(incomeGrid_, &StringGrid::editTextChanged, this,
            [this](int c, int r, const QString& t) { guarded([&] { incomeTextEdited(c, r, t); }); });
    for (StringGrid* grid : {expenseGrid_, incomeGrid_}) {
        // A new edit forgets the date an earlier one filled in, so cancelling clears only a date
        // that came with the cancelled edit.
        connect(grid, &StringGrid::editStarted, this, [this] { autoDated_ = {}; });
        connect(grid, &StringGrid::editCancelled, this,
                [this, grid](int c, int r) { guarded([&] { editCancelled(grid, c, r); }); });
    }
    // The changed flag is passed by reference: pickerChanged raises the member itself, just as
    // typing in that grid does.
    connectPicker(expenseDateEdit_, [this](const QDate& d) { pickerChanged(expensePicker(), d, expensesChanged_); });
    connectPicker(incomeDateEdit_, [this](const QDate& d) { pickerChanged(incomePicker(), d, incomeChanged_); });
    // Both grids share the right-click handler, told which grid was clicked.
    for (StringGrid* grid : {expenseGrid_, incomeGrid_})
        connect(grid, &StringGrid::rightMouseDown, this,
                [this, grid](int c, int r) { guarded([&] { gridRightClicked(grid, c, r); }); });
    for (StringGrid* grid : {expenseGrid_, incomeGrid_}) {
        grid->setDrawCell([this, grid](QPainter& p, int c, int r, const QRect& rect, StringGrid::CellState) {
            paintCell(*grid, p, c, r, rect);
        });
        // A double click or F4 on a day cell opens its picker; the picker
        // follows its cell and ends with the selection leaving it.
        const auto pickerOfGrid = [this, grid] { return grid == expenseGrid_ ? expensePicker() : incomePicker(); };
        // The result tells the grid whether the cell was dealt with here; it stays false unless
        // openPicker ran to its end and said so.
        grid->setOpenOwnEditor([this, pickerOfGrid](int c, int r) {
            bool opened = false;
            guarded([&] { opened = openPicker(pickerOfGrid(), c, r); });
            return opened;
        });
        const auto follow = [this, pickerOfGrid] { guarded([&] { followPicker(pickerOfGrid()); }); };
        connect(grid, &StringGrid::cellSelected, this, follow);
        connect(grid, &StringGrid::viewMoved, this, follow);
        // A text editor and the picker must not be open on one grid together. Away leaves the
        // selection and the focus to the edit that is starting.
        connect(grid, &StringGrid::editStarted, this,
                [this, pickerOfGrid] { guarded([&] { closePicker(pickerOfGrid(), PickerEnd::Away); }); });
        // A view told to follow while the editor was open follows now,
        // once the editor is gone.
        connect(grid, &StringGrid::editEnded, this, [this] {
            if (followPending_)
                QTimer::singleShot(0, this, [this] { guarded([this] { followStored(); }); });
        });
    }

    // The frame starts as an empty editable sheet. With no plan read yet, the two calls at the end
    // hide the plan fields.
    resetView(true);
    for (StringGrid* grid : {expenseGrid_, incomeGrid_})
        prepareGrid(grid, kSheetCols, 0);
    showExpensePlan(0);
    showIncomePlan(0);
}

// Returns the box and sets grid and picker through the references. The box owns both, so neither
// is deleted by hand.
QGroupBox* SheetFrame::makeGroup(const QString& title, StringGrid*& grid, int tag, QDateEdit*& picker)
{
    auto* box = new QGroupBox(title, this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    grid = new StringGrid(kSheetCols, box);
    grid->setStretchCol(NameCol);
    // The tag holds the Kind as a number; gridRightClicked turns it back to learn which list was
    // clicked.
    grid->setTag(tag);
    grid->setAccessibleName(title);
    column->addWidget(grid, 1);
    // The picker is a child of the box but not in its layout: it floats over the grid, and
    // followPicker puts it on its day cell.
    picker = new QDateEdit(box);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(FormatSettings::current().shortDateFormat);
    // The wheel scrolls the sheet; it changes the date only once the user
    // has put the keyboard focus into the picker.
    picker->setFocusPolicy(Qt::StrongFocus);
    picker->setAccessibleName(QStringLiteral("День"));
    // eventFilter gets the picker's keys, focus changes and wheel turns before the picker does.
    picker->installEventFilter(this);
    picker->hide();
    return box;
}

void SheetFrame::connectPicker(QDateEdit* edit, const std::function<void(const QDate&)>& chosen)
{
    using tally::widgets::guarded;
    // A click on a new date may reach chosen twice, by dateChanged and by the calendar; the second
    // call writes the same text again. The calendar widget exists only with the calendar popup on,
    // so makeGroup must have set that before.
    connect(edit, &QDateEdit::dateChanged, this, [chosen](const QDate& d) { guarded([&] { chosen(d); }); });
    // A date picked in the calendar counts even when it is the one shown,
    // which raises no dateChanged.
    for (auto signal : {&QCalendarWidget::clicked, &QCalendarWidget::activated})
        connect(edit->calendarWidget(), signal, this, [chosen](const QDate& d) { guarded([&] { chosen(d); }); });
}

// Returning true keeps the event from the picker. What is not taken here goes on to the base class
// and then to the picker.
bool SheetFrame::eventFilter(QObject* watched, QEvent* event)
{
    const bool picker = watched == expenseDateEdit_ || watched == incomeDateEdit_;
    if (picker && event->type() == QEvent::KeyPress) {
        // The picker is its cell's editor: the keys that end an edit end it
        // and move on as they would from the cell editor.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab may arrive as Backtab or as Tab with Shift, so both mean Previous. A key that
        // matches nothing leaves end empty and is handled by the picker, as digits and arrows are.
        std::optional<PickerEnd> end;
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier))
            end = PickerEnd::Next;
        else if (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab)
            end = PickerEnd::Previous;
        else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier)
            end = PickerEnd::Down;
        else if (key->key() == Qt::Key_Escape)
            end = PickerEnd::Cancel;
        if (end) {
            tally::widgets::guarded([&] { closePicker(pickerOf(watched), *end); });
            return true;
        }
    }
    // Leaving the picker for anything but its calendar ends its edit.
    if (picker && event->type() == QEvent::FocusOut) {
        // Opening the calendar takes the focus with the popup reason, and switching to another
        // window with the active window reason; the edit goes on through both.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            QTimer::singleShot(0, this, [this, watched] {
                // Asked again once the event loop is back: the focus may have returned to the
                // picker meanwhile, and then it stays open.
                const Picker p = pickerOf(watched);
                if (!p.edit->hasFocus())
                    tally::widgets::guarded([&] { closePicker(p, PickerEnd::Away); });
            });
    }
    if (event->type() == QEvent::Wheel && picker) {
        auto* picker = static_cast<QDateEdit*>(watched);
        if (!picker->hasFocus()) {
            StringGrid* grid = picker == expenseDateEdit_ ? expenseGrid_ : incomeGrid_;
            auto* wheel = static_cast<QWheelEvent*>(event);
            // The position in the event is the picker's; the grid needs it in the coordinates of
            // its own viewport, so it is worked out from the global one and a new event is sent.
            const QPointF at = grid->viewport()->mapFromGlobal(wheel->globalPosition());
            QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                               wheel->modifiers(), wheel->phase(), wheel->inverted());
            QCoreApplication::sendEvent(grid->viewport(), &scroll);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SheetFrame::setSelectedYear(int yearId, const QString& yearText)
{
    // Only the state changes; the view on screen stays. The summary closures ask for the year when
    // they run, so the next refresh of a summary already uses this one. yearId_ goes to the
    // ledger, yearText_ is what sheetYear reads dates by.
    yearId_ = yearId;
    yearText_ = yearText;
    everyYear_ = false;
}

void SheetFrame::setEveryYear()
{
    // everyYear_ is what counts: it makes summaryYear give no year and showSheet refuse. The id
    // and the text are cleared so nothing of the last year remains.
    yearId_ = 0;
    yearText_.clear();
    everyYear_ = true;
}

std::optional<qint32> SheetFrame::summaryYear() const
{
    return everyYear_ ? std::nullopt : std::optional<qint32>(yearId_);
}

// ---- grids ------------------------------------------------------------------

void SheetFrame::prepareGrid(StringGrid* grid, int cols, int lines)
{
    // Only what differs from the view before is set: each change of a
    // column, a width or the rows lays the grid out again.
    const bool columnsChanged = grid->colCount() != cols;
    if (columnsChanged)
        grid->setColCount(cols);
    // The picker sits on the day cell and shows a whole date (with room
    // for the grid line and the cursor); the name takes what is left.
    // Each width is set once: one set and then set back would lay the
    // grid out twice more on every view.
    const QDateEdit* picker = grid == expenseGrid_ ? expenseDateEdit_ : incomeDateEdit_;
    for (int c = 0; c < cols; ++c) {
        // A title is set for the columns in use only; the two plan titles appear when cols is six.
        grid->setCell(c, 0, QString::fromUtf16(kTitles[c]));
        if (c == DayCol)
            grid->setColWidth(c, std::max(kColWidths[DayCol], picker->sizeHint().width() + 6));
        else if (c != NameCol)
            grid->setColWidth(c, kColWidths[c]);
    }
    // With the plan columns the grid scrolls rather than squeeze the name.
    if (columnsChanged) {
        grid->setStretchCol(cols > kSheetCols ? 0 : NameCol);
        grid->setColWidth(NameCol, kColWidths[NameCol]);
    }
    // The rows numbered at least to kDataRows and one empty line after the
    // last, in one step: a row added at a time lays the grid out each time.
    const int before = grid->rowCount();
    const int rows = std::max(kDataRows, lines + 1) + 1;
    if (rows != before)
        grid->setRowCount(rows);
    // Only rows added just now need a number; the others have kept theirs. Starting at 1 at the
    // least leaves the title row alone.
    for (int r = std::max(before, 1); r < rows; ++r)
        grid->setCell(NumberCol, r, QString::number(r));
}

void SheetFrame::setLine(StringGrid* grid, int row, std::initializer_list<QString> texts)
{
    // The texts start at the day column, since column 0 keeps the row's number. Columns without a
    // text are cleared: three texts in a six-column grid fill 1 to 3 and empty 4 and 5. Surplus
    // texts are dropped.
    auto text = texts.begin();
    for (int c = 1; c < grid->colCount(); ++c)
        grid->setCell(c, row, text != texts.end() ? *text++ : QString());
}

void SheetFrame::clearBelow(StringGrid* grid, int lastLine)
{
    // Rows are reused from view to view, so lines of a longer view would remain under a shorter
    // one. A lastLine of 0 clears everything but the title row.
    for (int r = lastLine + 1; r < grid->rowCount(); ++r)
        setLine(grid, r, {});
}

void SheetFrame::resetView(bool editable)
{
    // Needed before a view is filled, since the changed flags and the marks of merged rows belong
    // to the old one. sheetPlan_ is not touched, which is why the plan lines also test editable_.
    expenseDays_.clear();
    incomeDays_.clear();
    expensesFromElsewhere_.clear();
    incomeFromElsewhere_.clear();
    incomeChanged_ = false;
    expensesChanged_ = false;
    editable_ = editable;
    pickerErrorShown_ = false;
    // Must be gone before a sheet's totals are worked out, or totalOf would go on giving the sums
    // of the last summary.
    summaryTotals_.reset();
    closePickers();
    for (StringGrid* grid : {expenseGrid_, incomeGrid_}) {
        grid->finishEditing();
        grid->setEditable(editable);
        grid->setPopupMenu(editable ? entryMenu_ : nullptr);
    }
}

void SheetFrame::showNothing()
{
    // With no closure left, followStored does nothing, so a view that failed is not tried again at
    // each stored change but only when asked for.
    showAgain_ = {};
    resetView(false);
    for (StringGrid* grid : {expenseGrid_, incomeGrid_}) {
        prepareGrid(grid, kSheetCols, 0);
        clearBelow(grid, 0);
    }
    recalcExpenses();
    recalcIncome();
}

void SheetFrame::finishEditing()
{
    expenseGrid_->finishEditing();
    incomeGrid_->finishEditing();
}

void SheetFrame::showSummary(const std::function<QList<tally::ledger::SummaryLine>()>& read)
{
    // The lines are read before anything is reset, and the error is passed on after the grids are
    // emptied, so the caller still learns of it.
    finishEditing();
    QList<tally::ledger::SummaryLine> lines;
    try {
        lines = read();
    } catch (...) {
        // A view that could not be read shows nothing, not the one before.
        showNothing();
        throw;
    }
    resetView(false);
    tally::ledger::KopeckSum expenses;
    tally::ledger::KopeckSum income;
    for (const auto& l : lines) {
        expenses.add(l.expenses);
        income.add(l.income);
    }
    // Set after resetView, which clears it, and before the recalc calls below, which read it
    // through totalOf.
    summaryTotals_ = {expenses.value().value_or(0), income.value().value_or(0)};
    // The plan columns stand only in a summary where something was planned.
    const bool planned =
        std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.expensePlan || l.incomePlan; });
    // Both grids get the plan columns even when only one side has a plan, so the two tables keep
    // the same shape.
    for (StringGrid* grid : {expenseGrid_, incomeGrid_})
        prepareGrid(grid, planned ? kSheetCols + 2 : kSheetCols, int(lines.size()));
    // The empty first text is the day column. The deviation is actual minus plan: 120 against a
    // plan of 100 gives 20, 80 gives -20. Without a plan, setLine clears the two plan columns, so
    // no deviation from zero is shown.
    const auto line = [](StringGrid* grid, int row, const QString& name, double actual,
                         const std::optional<double>& plan) {
        if (plan)
            setLine(grid, row, {QString(), name, moneyToText(actual), moneyToText(*plan), moneyToText(actual - *plan)});
        else
            setLine(grid, row, {QString(), name, moneyToText(actual)});
    };
    // One summary line takes the same row in both grids, so a month or project reads straight
    // across.
    int row = 1;
    for (const auto& l : lines) {
        line(expenseGrid_, row, l.name, l.expenses, l.expensePlan);
        line(incomeGrid_, row, l.name, l.income, l.incomePlan);
        ++row;
    }
    clearBelow(expenseGrid_, int(lines.size()));
    clearBelow(incomeGrid_, int(lines.size()));
    // A figure's column as wide as its longest figure: none is cut.
    for (StringGrid* grid : {expenseGrid_, incomeGrid_})
        for (int c = AmountCol; c < grid->colCount(); ++c)
            grid->fitColWidth(c, kColWidths[c]);
    recalcExpenses();
    recalcIncome();
}

// ---- views ------------------------------------------------------------------

void SheetFrame::showAllSummary(bool byMonth)
{
    // The closure keeps the arguments but not the year or shownMonths_: those are read when it
    // runs, so a refresh follows the current choice.
    showAgain_ = [this, byMonth] { showAllSummary(byMonth); };
    showSummary([&] {
        return byMonth ? ledger_.yearByMonth(summaryYear(), shownMonths_)
                       : ledger_.yearByProject(summaryYear(), shownMonths_);
    });
}

void SheetFrame::showProjectSummary(int projectId)
{
    showAgain_ = [this, projectId] { showProjectSummary(projectId); };
    showSummary([&] { return ledger_.projectByMonth(projectId, summaryYear(), shownMonths_); });
}

void SheetFrame::showMonthSummary(int monthId)
{
    showAgain_ = [this, monthId] { showMonthSummary(monthId); };
    showSummary([&] { return ledger_.monthByProject(monthId, summaryYear(), shownMonths_); });
}

void SheetFrame::showYearsSummary(int monthId, int projectId)
{
    // The selected year is not passed on: here the years themselves are the lines.
    showAgain_ = [this, monthId, projectId] { showYearsSummary(monthId, projectId); };
    showSummary([&] { return ledger_.sheetByYear(monthId, projectId, shownMonths_); });
}

void SheetFrame::fillSheetGrid(StringGrid* grid, const QList<tally::ledger::Entry>& entries)
{
    // Kept by grid row, hence the placeholder for row 0: the third entry stands in row 3 and its
    // day in days[3]. The cells show dates without a time, and readGrid takes the time back from
    // here.
    QVector<std::optional<QDateTime>>& days = storedDays(grid);
    days.clear();
    days.append(std::nullopt); // the title row
    prepareGrid(grid, kSheetCols, int(entries.size()));
    int line = 1;
    for (const auto& e : entries) {
        days.append(e.day);
        // An entry without a day or an amount gets an empty cell, not a zero or a made-up date.
        setLine(grid, line,
                {e.day ? dateToText(e.day->date()) : QString(), e.name, e.amount ? floatToText(*e.amount) : QString()});
        ++line;
    }
    clearBelow(grid, int(entries.size()));
}

void SheetFrame::showSheet(const tally::ledger::SheetKey& key)
{
    // A sheet's entries are typed and saved for one year only.
    if (everyYear_)
        throw tally::Error(QStringLiteral("Лист можно открыть только за один год: выберите год"));
    // Set after the check above: a refused call leaves the view on screen and its closure as they
    // were.
    showAgain_ = [this, key] { showSheet(key); };
    finishEditing();
    std::optional<tally::ledger::Sheet> sheet;
    std::optional<tally::ledger::SheetPlan> plan;
    try {
        // The sheet and its plan are both read before any member changes, so a failure in either
        // ends in an empty view rather than in a new sheet under an old plan.
        sheet = ledger_.sheet(key);
        plan = ledger_.sheetPlan(key);
    } catch (...) {
        showNothing();
        throw;
    }
    sheetMonth_ = key.monthId;
    resetView(true);
    // What was stored when the sheet was read is kept and handed back to the ledger by saveSheet,
    // as the base its changes are compared with.
    shown_ = tally::ledger::ShownSheet{key, *sheet};
    sheetPlan_ = plan;
    fillSheetGrid(expenseGrid_, sheet->expenses);
    recalcExpenses();
    fillSheetGrid(incomeGrid_, sheet->income);
    // Must follow the filling of the income grid: the balance set by recalcExpenses a step earlier
    // still counted the income texts of the view before, and this call puts it right.
    recalcIncome();
}

// ---- saving -------------------------------------------------------------------

bool SheetFrame::editorOpen() const
{
    // An open date picker counts as an editor too: reloading the grid would take the cell from
    // under it.
    return expenseGrid_->cellEditor() || incomeGrid_->cellEditor() || expensePickerCell_.open || incomePickerCell_.open;
}

void SheetFrame::followStored()
{
    // Nothing to do during our own save, where saveSheet brings the state up to date itself, or
    // when no view has been shown or the last one failed.
    if (saving_ || !showAgain_)
        return;
    // Unsaved rows are never overwritten by a refresh. If another save has changed the same sheet,
    // saveSheet meets that later and showMerged settles it.
    if (editable_ && hasUnsavedChanges()) {
        followPending_ = false;
        if (shown_) { // the plan line only: the grids are the user's
            sheetPlan_ = ledger_.sheetPlan(shown_->sheet);
            recalcExpenses();
            recalcIncome();
        }
        return;
    }
    if (editorOpen()) {
        // Put off, not dropped: the end of the cell edit or closePicker calls here again. If the
        // edit changed something, that call ends in the branch above.
        followPending_ = true;
        return;
    }
    followPending_ = false;
    struct Place {
        StringGrid* grid;
        int col, row, scrolledDown, scrolledRight;
    };
    // Filling the grids may move the selection and the scroll bars, so the user's place in both is
    // noted first.
    std::vector<Place> places;
    for (StringGrid* grid : {expenseGrid_, incomeGrid_})
        places.push_back({grid, grid->selectedCol(), grid->selectedRow(), grid->verticalScrollBar()->value(),
                          grid->horizontalScrollBar()->value()});
    const std::function<void()> again = showAgain_; // the view sets it anew while it runs
    // The copy is called because assigning to the member, or clearing it in showNothing, would
    // destroy the closure whose captured arguments are still in use.
    again();
    for (const Place& p : places) {
        // The refreshed view may have fewer rows or columns; a cell that is gone is not selected
        // again. The scroll bars come after the selection, which may itself scroll.
        if (p.col >= 1 && p.row >= 1 && p.col < p.grid->colCount() && p.row < p.grid->rowCount())
            p.grid->selectCell(p.col, p.row);
        p.grid->verticalScrollBar()->setValue(p.scrolledDown);
        p.grid->horizontalScrollBar()->setValue(p.scrolledRight);
    }
}

void SheetFrame::showMerged(const tally::ledger::SheetChangedElsewhere& changed)
{
    // Every question first: the grids change only once all are answered.
    using tally::ledger::Entry;
    using tally::ledger::MergedRow;
    using tally::ledger::RowOrigin;
    std::optional<QList<MergedRow>> expenses;
    std::optional<QList<MergedRow>> income;
    if (changed.expenses)
        expenses = changed.expenses->rows(askWhichToKeep(*changed.expenses, expenseGroup_->title()));
    if (changed.income)
        income = changed.income->rows(askWhichToKeep(*changed.income, incomeGroup_->title()));
    // The marks and flags are set further down, so this must come first: it clears both.
    resetView(true);
    // The newly stored sheet becomes the base of the next save; with the old one kept, the same
    // conflict would be met again.
    shown_ = tally::ledger::ShownSheet{changed.sheet, changed.stored};
    // A list this window did not change shows as stored; a merged one holds
    // this window's changes, still to be saved.
    for (const auto& [grid, merged, stored, marks, flag] :
         {std::tuple{expenseGrid_, &expenses, &changed.stored.expenses, &expensesFromElsewhere_, &expensesChanged_},
          std::tuple{incomeGrid_, &income, &changed.stored.income, &incomeFromElsewhere_, &incomeChanged_}}) {
        if (!*merged) {
            fillSheetGrid(grid, *stored);
            continue;
        }
        QList<Entry> entries;
        for (const MergedRow& row : **merged) {
            entries.append(row.entry);
            // The size right after the append is the grid row of that entry: the first is 1, under
            // the title row. paintCell looks the marks up by that number.
            if (row.origin == RowOrigin::Elsewhere)
                marks->insert(int(entries.size()));
        }
        fillSheetGrid(grid, entries);
        *flag = true;
    }
    recalcExpenses();
    recalcIncome();
    // The highlight comes from the marks and not from the cell texts, so a repaint is asked for
    // outright.
    expenseGrid_->viewport()->update();
    incomeGrid_->viewport()->update();
    tally::widgets::MessageBoxes::show({QStringLiteral("Лист изменён"), changed.message(), QMessageBox::Information,
                                        QMessageBox::Ok, QMessageBox::Ok});
}

namespace {

// "в октябре 2026": the sheet's month as the questions name it.
QString inMonth(int month)
{
    // The names are in the case that follows "в". A month outside 1 to 12 is given as its number,
    // so the index never leaves the table.
    static const char16_t* const names[] = {u"январе", u"феврале", u"марте",    u"апреле",  u"мае",    u"июне",
                                            u"июле",   u"августе", u"сентябре", u"октябре", u"ноябре", u"декабре"};
    return month >= 1 && month <= 12 ? QString::fromUtf16(names[month - 1]) : QString::number(month);
}

// A list for a question, cut short where it would not fit on a screen.
QString listed(const QStringList& items, const QString& separator)
{
    constexpr int kShown = 12;
    if (items.size() <= kShown)
        return items.join(separator);
    // Of 15 items the first 12 are named, followed by "и ещё 3".
    return items.mid(0, kShown).join(separator) + separator + QStringLiteral("и ещё %1").arg(items.size() - kShown);
}

} // namespace

std::optional<int> SheetFrame::sheetYear() const
{
    bool ok = false;
    const int year = yearText_.trimmed().toInt(&ok);
    // Text that is no number, or a year QDate does not know, such as 0, gives no year. Callers
    // then go without the checks and defaults that need one.
    return ok && QDate(year, 1, 1).isValid() ? std::optional<int>(year) : std::nullopt;
}

std::optional<QDateTime> SheetFrame::readDay(const QString& text) const
{
    const std::optional<int> year = sheetYear();
    const bool month = sheetMonth_ >= 1 && sheetMonth_ <= 12;
    // The defaults complete a short entry: "5" in the sheet for October 2026 is 5 October 2026.
    // The month is offered only when the sheet's year is known too; otherwise 0 is passed, with
    // today's year.
    return parseDateTime(text, DateDefaults{year ? *year : Clock::today().year(), year && month ? sheetMonth_ : 0});
}

bool SheetFrame::outsideSheet(const QDate& day) const
{
    const std::optional<int> year = sheetYear();
    // With the sheet's year or month unknown nothing counts as outside, as there is nothing to
    // compare with. In the sheet for October 2026, both 2 November 2026 and 5 October 2025 do.
    return year && sheetMonth_ >= 1 && sheetMonth_ <= 12 && (day.year() != *year || day.month() != sheetMonth_);
}

QVector<std::optional<QDateTime>>& SheetFrame::storedDays(const StringGrid* grid)
{
    // The lists are indexed by grid row, with row 0 a placeholder. They may be shorter than the
    // grid, so check the size before reading a row.
    return grid == incomeGrid_ ? incomeDays_ : expenseDays_;
}

const QVector<std::optional<QDateTime>>& SheetFrame::storedDays(const StringGrid* grid) const
{
    return grid == incomeGrid_ ? incomeDays_ : expenseDays_;
}

// The rows to store: those with an amount. An amount that is no number or
// a day that is no date refuses the whole save, so a mistyped entry is
// never dropped or stored without its day.
SheetFrame::GridReading SheetFrame::readGrid(const StringGrid& grid, const QString& gridName,
                                             std::optional<int> nameLength) const
{
    GridReading reading;
    const QVector<std::optional<QDateTime>>& stored = storedDays(&grid);
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString amountText = grid.cell(AmountCol, r);
        const QString dayText = grid.cell(DayCol, r).trimmed();
        const QString name = grid.cell(NameCol, r);
        // A row with a name or a day but no amount is reported for the question in saveSheet; a
        // row with none of the three is skipped silently, as the empty lines at the end are.
        if (amountText.trimmed().isEmpty()) {
            // No amount, no entry; the user is asked before a row they may mean goes.
            if (!name.trimmed().isEmpty())
                reading.withoutAmount << QStringLiteral("%1, строка %2 «%3»").arg(gridName).arg(r).arg(name.trimmed());
            else if (!dayText.isEmpty())
                reading.withoutAmount << QStringLiteral("%1, строка %2 (день %3)").arg(gridName).arg(r).arg(dayText);
            continue;
        }
        const std::optional<double> amount = parseFloat(amountText);
        if (!amount)
            throw tally::Error(QStringLiteral("%1, строка %2: \"%3\" — не число").arg(gridName).arg(r).arg(amountText));
        // Without a known length the check is left out. The name is measured as typed, spaces at
        // its ends included, because that is how it is stored below.
        if (nameLength && name.size() > *nameLength)
            throw tally::Error(QStringLiteral("Название длиннее %1 %2: %3, строка %4")
                                   .arg(*nameLength)
                                   .arg(nounAfterCount(*nameLength, QStringLiteral("знака"), QStringLiteral("знаков"),
                                                       QStringLiteral("знаков")),
                                        gridName)
                                   .arg(r));
        if (!tally::ledger::withinAmountLimit(*amount))
            throw tally::Error(QStringLiteral("%1, строка %2: %3")
                                   .arg(gridName)
                                   .arg(r)
                                   .arg(tally::ledger::amountOverLimitText(amountText.trimmed())));
        std::optional<QDateTime> day;
        if (!dayText.isEmpty()) {
            day = readDay(dayText);
            if (!day) {
                const std::optional<int> year = sheetYear();
                // The example in the message is the 5th of the sheet's own month, or of January
                // when the month is unknown, so the user sees a date that would fit.
                const QDate example(year ? *year : Clock::today().year(),
                                    sheetMonth_ >= 1 && sheetMonth_ <= 12 ? sheetMonth_ : 1, 5);
                throw tally::Error(QStringLiteral("%1, строка %2: \"%3\" — не дата (введите число месяца, "
                                                  "например 5, или дату, например %4)")
                                       .arg(gridName)
                                       .arg(r)
                                       .arg(dayText, dateToText(example)));
            }
            // Say 5 October 14:30 is stored and the cell shows only the date. Read back it is
            // midnight of the same day, so 14:30 is kept; a 6 typed instead is taken as typed.
            // Rows added since loading have no stored day.
            const std::optional<QDateTime> storedDay = r < stored.size() ? stored[r] : std::nullopt;
            // The cell shows the stored day without its time: unchanged, it keeps the time.
            if (storedDay && storedDay->date() == day->date() && day->time() == QTime(0, 0))
                day = storedDay;
            // A day that was stored already and has not changed is not asked about again, even if
            // it lies outside the sheet's month.
            if (!(storedDay && *storedDay == *day) && outsideSheet(day->date()))
                reading.outside << dateToText(day->date());
        }
        // Entries keep the order of the rows, with the skipped ones left out. saveSheet relies on
        // that to match them to rows again.
        reading.entries.append({day, name, *amount});
    }
    return reading;
}

// True means stored or nothing to store; false means the user declined or a merge is now shown.
// Bad input throws. In the last three cases the changes remain marked as unsaved.
bool SheetFrame::saveSheet(const tally::ledger::SheetKey& sheet)
{
    if (!expensesChanged_ && !incomeChanged_)
        return true;
    // Text still in an open editor must be in its cell before the grids are read.
    expenseGrid_->finishEditing();
    incomeGrid_->finishEditing();
    closePickers();
    // The sheet may be saved under another key than the one shown; then shown_ and the stored days
    // below are left alone.
    const bool thisSheet = shown_ && shown_->sheet == sheet;
    // Everything is read and asked before anything is written.
    std::optional<GridReading> expenses;
    std::optional<GridReading> income;
    // As long as the database's own column takes: checked here, before
    // anything is asked or written.
    const std::optional<int> nameLength =
        ledger_.textColumnLength(QStringLiteral("OPERATION"), QStringLiteral("CAPTION"));
    // A list that was not changed is not read and stays empty as an optional, so its rows can
    // neither refuse the save nor raise a question.
    if (expensesChanged_)
        expenses = readGrid(*expenseGrid_, expenseGroup_->title(), nameLength);
    if (incomeChanged_)
        income = readGrid(*incomeGrid_, incomeGroup_->title(), nameLength);
    QStringList withoutAmount;
    QStringList outside;
    // Both grids are gathered into one question of each kind, so the user is asked twice at most.
    for (const auto* reading : {&expenses, &income}) {
        if (*reading) {
            withoutAmount << (*reading)->withoutAmount;
            outside << (*reading)->outside;
        }
    }
    using tally::widgets::MessageBoxes;
    if (!withoutAmount.isEmpty()
        && !MessageBoxes::confirm(QStringLiteral("Строки без суммы будут удалены: %1.\nСохранить лист без них?")
                                      .arg(listed(withoutAmount, QStringLiteral("; ")))))
        return false;
    if (!outside.isEmpty()
        && !MessageBoxes::confirm(
            QStringLiteral("%1 не в %2 %3. Сохранить так?")
                .arg(listed(outside, QStringLiteral(", ")), inMonth(sheetMonth_), yearText_.trimmed())))
        return false;
    using Entries = std::optional<QList<tally::ledger::Entry>>;
    // No value and an empty list differ: the first stands for a list this window did not change,
    // the second for one whose entries have all been removed.
    const Entries expenseEntries = expenses ? Entries(expenses->entries) : std::nullopt;
    const Entries incomeEntries = income ? Entries(income->entries) : std::nullopt;
    tally::ledger::Sheet stored;
    try {
        // Holds back followStored while the ledger reports this save. The old value returns when
        // the block is left, by an exception too, so it is already restored when showMerged runs.
        const QScopedValueRollback ownSave(saving_, true);
        stored = ledger_.saveSheet(sheet, expenseEntries, incomeEntries, shown_);
    } catch (const tally::ledger::SheetChangedElsewhere& changed) {
        showMerged(changed);
        return false; // the user sees the merged sheet and saves it again
    }
    if (thisSheet) {
        shown_ = tally::ledger::ShownSheet{sheet, stored};
        // What is stored now is what the grids hold.
        for (const auto& [reading, grid] : {std::pair{&expenses, expenseGrid_}, std::pair{&income, incomeGrid_}}) {
            if (!*reading)
                continue;
            QVector<std::optional<QDateTime>>& days = storedDays(grid);
            // The fill also resizes the list to the grid, as rows may have been added by typing.
            days.fill(std::nullopt, grid->rowCount());
            int entry = 0;
            // Walks the rows by the same test readGrid skips by, so entries and rows pair up:
            // amounts in rows 1 and 3 give entries 0 and 1 and set days[1] and days[3]. If the two
            // tests differed, a day's time could go to another row.
            for (int r = 1; r < grid->rowCount() && entry < (*reading)->entries.size(); ++r)
                if (!grid->cell(AmountCol, r).trimmed().isEmpty())
                    days[r] = (*reading)->entries[entry++].day;
        }
    }
    // Lowered only once the save has succeeded; the earlier returns and errors leave the flags up,
    // so nothing typed is taken for stored.
    expensesChanged_ = false;
    incomeChanged_ = false;
    return true;
}

std::optional<tally::ledger::SheetKey> SheetFrame::shownSheet() const
{
    return shown_ ? std::optional(shown_->sheet) : std::nullopt;
}

bool SheetFrame::hasUnsavedChanges(Kind kind) const
{
    return kind == Kind::Income ? incomeChanged_ : expensesChanged_;
}

void SheetFrame::discardChanges()
{
    // Only the flags go: the typed texts stay in the grids until a view is shown again, but
    // saveSheet has nothing to do and followStored may now reload.
    expensesChanged_ = false;
    incomeChanged_ = false;
}

void SheetFrame::selectEntry(Kind kind, int row)
{
    StringGrid* grid = kind == Kind::Income ? incomeGrid_ : expenseGrid_;
    // Entries begin at row 1; the title row and rows past the end are ignored.
    if (row < 1 || row >= grid->rowCount())
        return;
    grid->selectCell(NameCol, row);
    // A jump by keyboard: the grid frames its current cell only after
    // one, and the window may have been opened by a double click.
    grid->setFocus(Qt::ShortcutFocusReason);
}

// ---- totals -----------------------------------------------------------------

double SheetFrame::totalOf(const StringGrid* grid) const
{
    // A summary adds its lines' sums, not their texts: a line beyond the
    // amount limit is named there, and still counts.
    if (summaryTotals_)
        return grid == incomeGrid_ ? summaryTotals_->second : summaryTotals_->first;
    // On a sheet the cells themselves are added up, so the total follows typing that has not been
    // saved.
    return amountsOf(grid);
}

double SheetFrame::recalc(StringGrid* grid, QLineEdit* total)
{
    const double sum = totalOf(grid);
    showFigure(total, moneyToText(sum));
    return sum;
}

void SheetFrame::recalcExpenses()
{
    const double expenses = recalc(expenseGrid_, expenseTotal_);
    // Both recalc methods set the balance, each taking the other side's total afresh: income 500
    // and expenses 300 show 200 whichever grid was edited.
    showFigure(balanceTotal_, moneyToText(totalOf(incomeGrid_) - expenses));
    showExpensePlan(expenses);
}

void SheetFrame::recalcIncome()
{
    const double income = recalc(incomeGrid_, incomeTotal_);
    showFigure(balanceTotal_, moneyToText(income - totalOf(expenseGrid_)));
    showIncomePlan(income);
}

void SheetFrame::showExpensePlan(double spent)
{
    // The plan belongs to a sheet. sheetPlan_ may still hold the last sheet's plan while a
    // read-only summary is shown, and editable_ keeps it from appearing there.
    const std::optional<double> plan = editable_ && sheetPlan_ ? sheetPlan_->expenses : std::nullopt;
    for (QWidget* w : std::initializer_list<QWidget*>{expensePlanLabel_, expensePlan_, expenseLeftLabel_, expenseLeft_})
        w->setVisible(plan.has_value());
    const double planned = plan.value_or(0);
    // What was carried in adds to the plan: 1000 planned, 200 carried in and 900 spent leave 300.
    // With 1300 spent the result is -100, so the caption turns to the overspent one and the figure
    // is styled as a warning.
    const double left = plan ? planned + sheetPlan_->carriedIn - spent : 0;
    const bool overspent = plan && left < 0;
    showFigure(expensePlan_, plan ? moneyToText(planned) : QString());
    showFigure(expenseLeft_, plan ? moneyToText(left) : QString());
    const QString leftCaption = overspent ? QStringLiteral("Перерасход") : QStringLiteral("Осталось");
    if (expenseLeftLabel_->text() != leftCaption) {
        expenseLeftLabel_->setText(leftCaption);
        expenseLeft_->setAccessibleName(leftCaption); // a screen reader says what the screen says
    }
    // A property or tool tip set, even the same again, sends its change
    // event through the widget; a sheet or summary shown sets them each time.
    if (expenseLeft_->property("overspent") != QVariant(overspent))
        expenseLeft_->setProperty("overspent", overspent);
    // A style sheet set, even the same again, polishes the widget anew.
    const QString style = overspent ? QStringLiteral("color: #c00000; font-weight: bold") : QString();
    // Only the figure's style is compared, so the label's must always be set together with it or
    // the two would drift apart.
    if (expenseLeft_->styleSheet() != style) {
        expenseLeft_->setStyleSheet(style);
        expenseLeftLabel_->setStyleSheet(style);
    }
    // The tool tip explains a remainder that differs from plan minus spending, so it is given only
    // when the plan carries over.
    const QString tip = plan && sheetPlan_->carryOver
                            ? QStringLiteral("План %1, перенесено с прошлых месяцев %2")
                                  .arg(moneyToText(planned), moneyToText(sheetPlan_->carriedIn))
                            : QString();
    if (expenseLeft_->toolTip() != tip)
        expenseLeft_->setToolTip(tip);
}

void SheetFrame::showIncomePlan(double earned)
{
    const std::optional<double> plan = editable_ && sheetPlan_ ? sheetPlan_->income : std::nullopt;
    for (QWidget* w :
         std::initializer_list<QWidget*>{incomePlanLabel_, incomePlan_, incomeExpectedLabel_, incomeExpected_})
        w->setVisible(plan.has_value());
    // More earned than planned: nothing is expected any more.
    showFigure(incomePlan_, plan ? moneyToText(*plan) : QString());
    // Planned 500 and earned 350 leave 150; with 600 earned the figure stops at 0 instead of going
    // to -100.
    showFigure(incomeExpected_, plan ? moneyToText(std::max(0.0, *plan - earned)) : QString());
}

void SheetFrame::swapGroups()
{
    auto* groups = static_cast<QHBoxLayout*>(layout());
    // The first group goes to the end, so a second call restores the order. Its stretch of 1 is
    // given again, since removing it from the layout loses it, and both halves stay equally wide.
    QWidget* first = groups->itemAt(0)->widget();
    groups->removeWidget(first);
    groups->addWidget(first, 1);
    groups->activate(); // the groups stand in their new places at once
}

// ---- editing ----------------------------------------------------------------

void SheetFrame::numberRow(StringGrid* grid, int row)
{
    if (grid->cell(NumberCol, row).isEmpty())
        grid->setCell(NumberCol, row, QString::number(row));
}

void SheetFrame::cellEdited(StringGrid* grid, int col, int row, bool& changed)
{
    numberRow(grid, row); // a pasted block may have added it
    // An amount in the last row adds an empty one, so there is room for the next entry: with 42
    // rows, an amount in row 41 makes 43 and numbers the new row 42.
    if (col == AmountCol && row == grid->rowCount() - 1) {
        grid->setRowCount(grid->rowCount() + 1);
        grid->setCell(NumberCol, row + 1, QString::number(row + 1));
    }
    changed = true;
}

void SheetFrame::expenseTextEdited(int col, int row, const QString&)
{
    if (col == AmountCol) {
        recalcExpenses();
        // Today belongs only to the sheet of its own month and year.
        const QDate today = Clock::today();
        // A day the user has entered is never replaced. An unknown sheet year equals no year, so
        // the date is then left out.
        if (expenseGrid_->cell(DayCol, row).isEmpty() && today.month() == sheetMonth_ && sheetYear() == today.year()) {
            expenseGrid_->setCell(DayCol, row, dateToText(today));
            // Remembered so that editCancelled can take back the date together with the amount
            // that brought it.
            autoDated_ = {expenseGrid_, row};
        }
    }
    cellEdited(expenseGrid_, col, row, expensesChanged_);
}

void SheetFrame::incomeTextEdited(int col, int row, const QString&)
{
    // Unlike an expense, an income row gets no date of its own accord.
    if (col == AmountCol)
        recalcIncome();
    cellEdited(incomeGrid_, col, row, incomeChanged_);
}

void SheetFrame::editCancelled(StringGrid* grid, int col, int row)
{
    // The day is cleared only if it was filled in during this very edit; one typed by the user
    // stays.
    if (col == AmountCol && grid == autoDated_.grid && row == autoDated_.row)
        grid->setCell(DayCol, row, QString());
    autoDated_ = {};
    // The totals followed the text while it was typed and have to go back with it.
    recalcExpenses();
    recalcIncome();
}

// ---- drawing and the date pickers ----------------------------------------------

SheetFrame::Picker SheetFrame::expensePicker()
{
    // A Picker is passed by value, but its cell is a pointer to the member, so opening and closing
    // are seen through each copy.
    return {expenseGrid_, expenseDateEdit_, &expensePickerCell_};
}

SheetFrame::Picker SheetFrame::incomePicker()
{
    return {incomeGrid_, incomeDateEdit_, &incomePickerCell_};
}

SheetFrame::Picker SheetFrame::pickerOf(const QObject* edit)
{
    // An object that is not the income picker is taken for the expense one; eventFilter calls this
    // only for those two.
    return edit == incomeDateEdit_ ? incomePicker() : expensePicker();
}

void SheetFrame::paintCell(const StringGrid& grid, QPainter& painter, int col, int row, const QRect& rect) const
{
    // Plain paper: white everywhere, dark text centred at the top, clipped.
    painter.save();
    // The marks hold row numbers. The col > 0 test below leaves the number column plain, so only
    // the entry itself is highlighted.
    const QSet<int>& fromElsewhere = &grid == expenseGrid_ ? expensesFromElsewhere_ : incomeFromElsewhere_;
    // Rows a merge took from another window or program stand out until saved.
    painter.fillRect(rect,
                     col > 0 && fromElsewhere.contains(row) ? QColor(255, 236, 179) : palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    painter.setClipRect(rect);
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, grid.cell(col, row));
    painter.restore();
}

bool SheetFrame::openPicker(const Picker& picker, int col, int row)
{
    StringGrid* grid = picker.grid;
    // False leaves the cell to the grid: a read-only view, another column than the day or a row
    // outside the lines has no picker.
    if (!editable_ || col != DayCol || row < 1 || row >= grid->rowCount())
        return false;
    grid->finishEditing();
    grid->selectCell(col, row);
    // The model has neither the title row nor the number column, so cell (1, 1) is index (0, 0).
    grid->scrollTo(grid->model()->index(row - 1, col - 1));
    const std::optional<QDateTime> typed = readDay(grid->cell(col, row));
    // An empty or unreadable day opens on the first of the sheet's month. A year text that is no
    // number becomes 0, which gives an invalid date and leads to the message below.
    const QDate date = typed ? typed->date() : QDate(yearText_.trimmed().toInt(), sheetMonth_, 1);
    if (!date.isValid()) {
        if (!pickerErrorShown_) { // once a view
            pickerErrorShown_ = true;
            QTimer::singleShot(0, this, [] {
                tally::widgets::ErrorDisplay::show(
                    QStringLiteral("Для даты нет года: в справочнике лет нет ни одного года. "
                                   "Заведите год (Справочники → Годы) и откройте лист снова"));
            });
        }
        // Still true: the cell was dealt with by the message, and no picker is open.
        return true;
    }
    *picker.cell = {col, row, true, grid->cell(col, row)};
    {
        // The cell is already marked open, so without the blocker pickerChanged would write this
        // date into it and mark the sheet changed merely for opening the picker.
        const QSignalBlocker quiet(picker.edit); // presetting is no change
        picker.edit->setDate(date);
    }
    picker.edit->setCurrentSectionIndex(0);
    // Placed before it is shown, so it does not appear in its last position first. followPicker
    // closes it again if the cell is out of view, hence the check that follows.
    followPicker(picker);
    if (!picker.cell->open)
        return true; // the cell is not in view
    picker.edit->show();
    picker.edit->raise();
    picker.edit->setFocus(Qt::OtherFocusReason);
    return true;
}

void SheetFrame::closePicker(const Picker& picker, PickerEnd end)
{
    PickerCell& cell = *picker.cell;
    if (!cell.open)
        return;
    // Cleared before anything else: hiding the picker and selecting a cell raise events that lead
    // back here, and those calls must find it closed.
    cell.open = false;
    StringGrid* grid = picker.grid;
    // The picker writes each date into the cell at once, so cancelling has to put back the text
    // saved by openPicker.
    if (end == PickerEnd::Cancel && cell.row < grid->rowCount() && grid->cell(cell.col, cell.row) != cell.textBefore) {
        grid->setCell(cell.col, cell.row, cell.textBefore);
        grid->viewport()->update();
    }
    int col = cell.col;
    int row = cell.row;
    // The moves wrap within the columns after the number. From the day in row 4 of a sheet, Next
    // goes to the name in row 4, Previous to the amount in row 3 and Down to the day in row 5.
    const int lastCol = grid->colCount() - 1;
    if (end == PickerEnd::Next) {
        col < lastCol ? ++col : (col = 1, ++row);
    } else if (end == PickerEnd::Previous) {
        col > 1 ? --col : (col = lastCol, --row);
    } else if (end == PickerEnd::Down) {
        ++row;
    }
    // Asked before hiding, since a hidden widget no longer has the focus.
    const bool focused = picker.edit->hasFocus();
    picker.edit->hide();
    if (followPending_)
        QTimer::singleShot(0, this, [this] { tally::widgets::guarded([this] { followStored(); }); });
    // The user has gone elsewhere already; selecting a cell or taking the focus now would pull
    // them back.
    if (end == PickerEnd::Away)
        return;
    // A move off the grid, such as Previous from the first line, leaves the selection where it is.
    if (row >= 1 && row < grid->rowCount())
        grid->selectCell(col, row);
    if (focused || end != PickerEnd::Stay)
        grid->setFocus(Qt::OtherFocusReason);
}

void SheetFrame::closePickers()
{
    for (const Picker& picker : {expensePicker(), incomePicker()}) {
        // Used before a save or a new view: the text chosen so far stays in the cell, and neither
        // selection nor focus moves.
        picker.cell->open = false;
        picker.edit->hide();
    }
}

void SheetFrame::followPicker(const Picker& picker)
{
    const PickerCell& open = *picker.cell;
    if (!open.open)
        return;
    StringGrid* grid = picker.grid;
    // The rectangle is in the grid's coordinates, so it is compared with the viewport's geometry
    // within the grid and mapped from the grid below.
    const QRect cell = grid->cellRect(open.col, open.row);
    const bool selected = grid->selectedCol() == open.col && grid->selectedRow() == open.row;
    if (!selected || cell.isEmpty() || !grid->viewport()->geometry().contains(cell)) {
        // When the cell is still selected but scrolled out of view, Stay returns the keyboard to
        // the grid; when another cell is selected, Away leaves everything as the user put it.
        closePicker(picker, selected ? PickerEnd::Stay : PickerEnd::Away);
        return;
    }
    picker.edit->setGeometry(QRect(grid->mapTo(picker.edit->parentWidget(), cell.topLeft()), cell.size()));
}

void SheetFrame::pickerChanged(const Picker& picker, const QDate& date, bool& changed)
{
    const PickerCell& cell = *picker.cell;
    // Dates that arrive with no cell open are ignored, and so are those for a row the grid no
    // longer has.
    if (!cell.open || cell.row >= picker.grid->rowCount() || !date.isValid())
        return;
    picker.grid->setCell(cell.col, cell.row, dateToText(date));
    picker.grid->viewport()->update();
    changed = true;
}

// ---- standing operations ------------------------------------------------------

SheetFrame::Entry SheetFrame::entryAt(const StringGrid* grid, int row)
{
    Entry e;
    // A row outside the lines gives an entry with no name and no amount, so callers can pass the
    // selected row unchecked.
    if (row < 1 || row >= grid->rowCount())
        return e;
    e.name = grid->cell(NameCol, row);
    e.amount = parseFloat(grid->cell(AmountCol, row));
    return e;
}

void SheetFrame::gridRightClicked(StringGrid* grid, int col, int row)
{
    // The lines of a summary are sums, not entries, so there is nothing to mark.
    if (!editable_)
        return;
    // Outside any cell the current cell stands.
    if (col >= 1 && row >= 1)
        grid->selectCell(col, row);
    menuKind_ = Kind(grid->tag());
    const Entry e = entryAt(grid, grid->selectedRow());
    standingAction_->setEnabled(e.markable());
    // One action serves both grids; the tick left by the last entry is taken off before this one
    // is looked up.
    standingAction_->setChecked(false);
    // Name, amount and kind together identify a standing entry. The amount is read without a
    // check, so markable() must hold only for an entry that has one.
    if (e.markable())
        standingAction_->setChecked(ledger_.isStanding({menuKind_, e.name, *e.amount}));
}

void SheetFrame::toggleStanding()
{
    const StringGrid* grid = menuKind_ == Kind::Expense ? expenseGrid_ : incomeGrid_;
    // Read anew from the grid, not kept from the right click, so the entry is the one in the cells
    // at the moment of choosing.
    const Entry e = entryAt(grid, grid->selectedRow());
    if (!e.markable())
        return;
    // A checkable action has already flipped when triggered arrives, so isChecked() is the state
    // the user wants, not the one before.
    ledger_.setStanding({menuKind_, e.name, *e.amount}, standingAction_->isChecked());
}

} // namespace tally::sheet
