/*
 * Shows expenses and income in two grids, either as the editable sheet of one project and month or
 * as a read-only summary. A view is loaded by ClearGrids(), then InitGrids(), then the rows and
 * totals. Edits raise ExpensesChanged or IncomeChanged, and SaveSheet() writes just the lists so
 * marked. The date pickers are widgets laid over the selected day cell while it is painted; a
 * remembered column and row tell where a chosen date goes. Edit1 and Edit2 hold the totals from
 * which Edit3 is worked out.
 */
#include "sheet/project_frame.h"

#include "ledger/ledger.h"
#include "platform/text/clock.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using tally::ledger::Kind;
using tally::widgets::StringGrid;
using namespace tally::text;

namespace {

constexpr int kBarHeight = 22;
constexpr int kTotalWidth = 105;
constexpr int kColWidths[] = {20, 80, 175, 100};
const char16_t* const kTitles[] = {u"№", u"День", u"Название операции", u"Сумма"};

// These values also index kColWidths and kTitles, so the three change together.
enum Column { NumberCol = 0, DayCol = 1, NameCol = 2, AmountCol = 3 };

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
    // Without a caption the bar is only a spacer: label and total are left as the caller passed
    // them, and width is not used.
    if (caption.isEmpty())
        return bar;
    auto* part = new QWidget(bar);
    part->setFixedWidth(width);
    auto* inner = new QHBoxLayout(part);
    inner->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(caption, part);
    label->setObjectName(QString::fromLatin1(labelName));
    total = new QLineEdit(QStringLiteral("0"), part);
    total->setObjectName(QString::fromLatin1(editName));
    total->setReadOnly(true);
    total->setFixedWidth(kTotalWidth);
    total->setAccessibleName(caption);
    label->setBuddy(total);
    inner->addStretch();
    inner->addWidget(label);
    inner->addWidget(total);
    row->addWidget(part);
    return bar;
}

// Reads a total back from its field; text that is no number counts as 0.
double shownNumber(const QLineEdit* edit)
{
    return parseFloat(edit->text()).value_or(0);
}

} // namespace

TProjectFrame::TProjectFrame(tally::ledger::Ledger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger)
{
    setObjectName(QStringLiteral("ProjectFrame1"));
    GroupBox1 = makeGroup(QStringLiteral("Расход"), RasGrid, int(Kind::Expense), DateEdit1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    RasGrid->setObjectName(QStringLiteral("RasGrid"));
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    // The cast relies on makeGroup() giving the box a QVBoxLayout. Bars added here come below the
    // grid, which takes all the spare height.
    auto* ras = static_cast<QVBoxLayout*>(GroupBox1->layout());
    ras->addWidget(totalBar(GroupBox1, 244, QStringLiteral("Всего потрачено"), Label1, Edit1, "Label1", "Edit1"));
    QLabel* none = nullptr;
    QLineEdit* noEdit = nullptr;
    ras->addWidget(totalBar(GroupBox1, 0, QString(), none, noEdit, "", "")); // Panel7, empty

    GroupBox2 = makeGroup(QStringLiteral("Приход"), PriGrid, int(Kind::Income), DateEdit2);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    PriGrid->setObjectName(QStringLiteral("PriGrid"));
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    auto* pri = static_cast<QVBoxLayout*>(GroupBox2->layout());
    pri->addWidget(totalBar(GroupBox2, 236, QStringLiteral("Всего заработано"), Label2, Edit2, "Label2", "Edit2"));
    pri->addWidget(totalBar(GroupBox2, 236, QStringLiteral("Итого"), Label3, Edit3, "Label3", "Edit3"));
    // The frame has no layout of its own. The groups are placed by hand, and resizeEvent() later
    // changes only their size.
    GroupBox1->setGeometry(0, 0, kGroupWidth, height());
    GroupBox2->setGeometry(kSecondGroupLeft, 0, kGroupWidth, height());

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("Постоянная величина для проекта"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->setCheckable(true);

    using tally::widgets::guarded;
    connect(RasGrid, &StringGrid::editTextChanged, this,
            [this](int c, int r, const QString& t) { guarded([&] { RasGridSetEditText(c, r, t); }); });
    connect(PriGrid, &StringGrid::editTextChanged, this,
            [this](int c, int r, const QString& t) { guarded([&] { PriGridSetEditText(c, r, t); }); });
    connect(RasGrid, &StringGrid::cellSelected, this, [this](int c, int r) { guarded([&] { RasGridSelectCell(c, r); }); });
    connect(PriGrid, &StringGrid::cellSelected, this, [this](int c, int r) { guarded([&] { PriGridSelectCell(c, r); }); });
    connectPicker(DateEdit1, [this](const QDate& d) { pickerChanged(expensePicker(), d, ExpensesChanged); });
    connectPicker(DateEdit2, [this](const QDate& d) { pickerChanged(incomePicker(), d, IncomeChanged); });
    // Both grids share the right-click handler; N1's click is the owner's.
    for (StringGrid* grid : {RasGrid, PriGrid})
        connect(grid, &StringGrid::rightMouseDown, this,
                [this, grid](int c, int r) { guarded([&] { RasGridMouseDown(grid, c, r); }); });
    RasGrid->setDrawCell([this](QPainter& p, int c, int r, const QRect& rect, StringGrid::CellState s) {
        RasGridDrawCell(p, c, r, rect, s);
    });
    PriGrid->setDrawCell([this](QPainter& p, int c, int r, const QRect& rect, StringGrid::CellState s) {
        PriGridDrawCell(p, c, r, rect, s);
    });

    // Has to come last: it uses both grids, both pickers and the popup menu.
    InitGrids(true);
}

QGroupBox* TProjectFrame::makeGroup(const QString& title, StringGrid*& grid, int tag, QDateEdit*& picker)
{
    auto* box = new QGroupBox(title, this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    grid = new StringGrid(4, box);
    grid->setTag(tag);
    grid->setAccessibleName(title);
    column->addWidget(grid, 1);
    picker = new QDateEdit(box);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(FormatSettings::current().shortDateFormat);
    // The wheel scrolls the sheet; it changes the date only once the user
    // has put the keyboard focus into the picker.
    picker->setFocusPolicy(Qt::StrongFocus);
    // Lets eventFilter() catch the wheel before the picker changes its date.
    picker->installEventFilter(this);
    picker->hide();
    return box;
}

// Sends every way of choosing a date to one function. The lambdas copy `chosen`, because the
// reference ends with this call while the connections live on. One click in the calendar may call
// it more than once, which writes the same date again.
void TProjectFrame::connectPicker(QDateEdit* edit, const std::function<void(const QDate&)>& chosen)
{
    using tally::widgets::guarded;
    connect(edit, &QDateEdit::dateChanged, this, [chosen](const QDate& d) { guarded([&] { chosen(d); }); });
    // A date picked in the calendar counts even when it is the one shown,
    // which raises no dateChanged.
    for (auto signal : {&QCalendarWidget::clicked, &QCalendarWidget::activated})
        connect(edit->calendarWidget(), signal, this, [chosen](const QDate& d) { guarded([&] { chosen(d); }); });
}

bool TProjectFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && (watched == DateEdit1 || watched == DateEdit2)) {
        auto* picker = static_cast<QDateEdit*>(watched);
        // A picker that merely lies under the mouse must not change its date. With the focus in
        // it, the event goes on to the picker as usual.
        if (!picker->hasFocus()) {
            StringGrid* grid = picker == DateEdit1 ? RasGrid : PriGrid;
            auto* wheel = static_cast<QWheelEvent*>(event);
            // The event's position is relative to the picker, so a new event is built with the
            // position in the grid's viewport. sendEvent() delivers it before returning, so a
            // local object is enough.
            const QPointF at = grid->viewport()->mapFromGlobal(wheel->globalPosition());
            QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                               wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
            QCoreApplication::sendEvent(grid->viewport(), &scroll);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Call before showing a sheet or a year summary: they query by yearId_, and placePicker() takes
// the year of a default date from yearText_.
void TProjectFrame::SetSelectedYear(int yearId, const QString& yearText)
{
    yearId_ = yearId;
    yearText_ = yearText;
}

void TProjectFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the height follows the frame. Positions are left alone, so groups exchanged by
    // SwapGroups() stay exchanged.
    GroupBox1->resize(kGroupWidth, height());
    GroupBox2->resize(kGroupWidth, height());
}

// ---- grids ------------------------------------------------------------------

void TProjectFrame::initGrid(StringGrid* grid, bool editable)
{
    grid->finishEditing();
    for (int c = 0; c < 4; ++c) {
        grid->setColWidth(c, kColWidths[c]);
        grid->setCell(c, 0, QString::fromUtf16(kTitles[c]));
    }
    // Row 0 holds the titles, hence the extra row. This also takes back the rows that an earlier,
    // longer view had added.
    grid->setRowCount(kDataRows + 1);
    for (int r = 1; r <= kDataRows; ++r)
        grid->setCell(NumberCol, r, QString::number(r));
    grid->setEditable(editable);
    grid->setPopupMenu(editable ? PopupMenu1 : nullptr);
}

// Sets up titles, row numbers and the editing mode, but leaves the other cells as they are;
// ClearGrids() empties those. Lowering the changed flags forgets edits not yet saved, so
// SaveSheet() has to run before another view is shown.
void TProjectFrame::InitGrids(bool editable)
{
    initGrid(RasGrid, editable);
    initGrid(PriGrid, editable);
    IncomeChanged = false;
    ExpensesChanged = false;
    Editable = editable;
    pickerErrorShown_ = false;
    DateEdit1->hide();
    DateEdit2->hide();
}

// Empties titles and row numbers as well, from row 0 on, so InitGrids() must follow to write them
// again.
void TProjectFrame::ClearGrids()
{
    for (StringGrid* grid : {RasGrid, PriGrid}) {
        grid->finishEditing();
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                grid->setCell(c, r, QString());
    }
}

void TProjectFrame::nextLine(StringGrid* grid, int line)
{
    // Keeps an empty numbered row below the last one filled. Filling row kDataRows adds row
    // kDataRows + 1; earlier lines already have a row after them. This works only when lines are
    // filled in order from 1, starting with the row count set by initGrid().
    if (line + 1 > kDataRows) {
        grid->setRowCount(grid->rowCount() + 1);
        grid->setCell(NumberCol, line + 1, QString::number(line + 1));
    }
}

void TProjectFrame::showSummary(const QList<tally::ledger::SummaryLine>& lines)
{
    // The two grids advance together, so a given row stands for the same month or project on both
    // sides.
    int line = 1;
    for (const auto& l : lines) {
        RasGrid->setCell(NameCol, line, l.name);
        PriGrid->setCell(NameCol, line, l.name);
        RasGrid->setCell(AmountCol, line, moneyToText(l.expenses));
        PriGrid->setCell(AmountCol, line, moneyToText(l.income));
        nextLine(RasGrid, line);
        nextLine(PriGrid, line);
        ++line;
    }
    RecalcExpenses();
    RecalcIncome();
}

// ---- views ------------------------------------------------------------------

void TProjectFrame::ShowAllSummary(bool byMonth)
{
    ClearGrids();
    InitGrids(false);
    showSummary(byMonth ? ledger_.yearByMonth(yearId_) : ledger_.yearByProject(yearId_));
}

void TProjectFrame::ShowProjectSummary(int projectId)
{
    ClearGrids();
    InitGrids(false);
    showSummary(ledger_.projectByMonth(projectId));
}

void TProjectFrame::ShowMonthSummary(int monthId)
{
    ClearGrids();
    InitGrids(false);
    showSummary(ledger_.monthByProject(monthId));
}

void TProjectFrame::fillSheetGrid(StringGrid* grid, const QList<tally::ledger::Entry>& entries)
{
    int line = 1;
    for (const auto& e : entries) {
        // A missing day or amount becomes an empty cell, not a zero or a default date.
        grid->setCell(DayCol, line, e.day ? dateTimeToText(*e.day) : QString());
        grid->setCell(NameCol, line, e.name);
        grid->setCell(AmountCol, line, e.amount ? floatToText(*e.amount) : QString());
        nextLine(grid, line);
        ++line;
    }
}

void TProjectFrame::ShowSheet(int monthId, int projectId)
{
    Tag = projectId;
    // The month id is used as a calendar month, 1 to 12: it is compared with today's month and
    // builds the picker's default date.
    SheetMonth = monthId;
    ClearGrids();
    InitGrids(true);
    // Read after the grids are cleared and the flags lowered. If this throws, the frame is left
    // empty but unchanged, and SaveSheet() will not write that emptiness over the stored sheet.
    const tally::ledger::Sheet sheet = ledger_.sheet(projectId, monthId, yearId_);
    fillSheetGrid(RasGrid, sheet.expenses);
    RecalcExpenses();
    fillSheetGrid(PriGrid, sheet.income);
    RecalcIncome();
}

// ---- saving -------------------------------------------------------------------

namespace {

// The rows to store: those with an amount. An amount that is no number
// refuses the whole save, so a mistyped entry is never dropped.
QList<tally::ledger::Entry> entriesOf(const StringGrid& grid, const QString& gridName)
{
    QList<tally::ledger::Entry> entries;
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString amountText = grid.cell(AmountCol, r);
        if (amountText.trimmed().isEmpty())
            continue; // no amount, no entry
        const std::optional<double> amount = parseFloat(amountText);
        // Names the list and the row as the user sees them: "abc" in the third expense row is
        // reported as "Расход, строка 3". Grid rows start at 1 below the titles, so r is the
        // number shown in the first column.
        if (!amount)
            throw tally::Error(QStringLiteral("%1, строка %2: \"%3\" — не число").arg(gridName).arg(r).arg(amountText));
        entries.append({parseDateTime(grid.cell(DayCol, r)), grid.cell(NameCol, r), *amount});
    }
    return entries;
}

} // namespace

// Takes the month and project as arguments and does not look at Tag or SheetMonth, so the caller
// has to name the sheet the grids still show.
void TProjectFrame::SaveSheet(int monthId, int projectId)
{
    if (!ExpensesChanged && !IncomeChanged)
        return;
    RasGrid->finishEditing();
    PriGrid->finishEditing();
    using Entries = std::optional<QList<tally::ledger::Entry>>;
    // nullopt stands for a list nobody edited, which differs from an empty list, where no row has
    // an amount. Both lists are read before anything is saved, so a bad amount in either stops the
    // whole save.
    const Entries expenses = ExpensesChanged ? Entries(entriesOf(*RasGrid, GroupBox1->title())) : std::nullopt;
    const Entries income = IncomeChanged ? Entries(entriesOf(*PriGrid, GroupBox2->title())) : std::nullopt;
    ledger_.saveSheet(projectId, monthId, yearId_, expenses, income);
    // Lowered only after saveSheet() has returned: when it throws, the edits still count as
    // unsaved and can be saved again.
    ExpensesChanged = false;
    IncomeChanged = false;
}

// ---- totals -----------------------------------------------------------------

double TProjectFrame::recalc(StringGrid* grid, QLineEdit* total)
{
    double sum = 0;
    // Starts below the titles. Empty amounts and those that are no number add nothing, so the
    // total keeps up while an amount is half typed.
    for (int r = 1; r < grid->rowCount(); ++r)
        if (const auto amount = parseFloat(grid->cell(AmountCol, r)))
            sum += *amount;
    total->setText(moneyToText(sum));
    return sum;
}

// Sums the expenses anew and takes the income from its field as last shown: with 1000 shown there
// and expenses of 250, Edit3 becomes 750. When both grids have been refilled, Edit3 is right only
// after RecalcIncome() has run too.
void TProjectFrame::RecalcExpenses()
{
    const double expenses = recalc(RasGrid, Edit1);
    Edit3->setText(moneyToText(shownNumber(Edit2) - expenses));
}

// The counterpart of RecalcExpenses(): only the income is summed anew, and the expenses are read
// from Edit1.
void TProjectFrame::RecalcIncome()
{
    const double income = recalc(PriGrid, Edit2);
    Edit3->setText(moneyToText(income - shownNumber(Edit1)));
}

void TProjectFrame::SwapGroups()
{
    // Kept before the first move, which overwrites it. A second call puts the groups back.
    const int left1 = GroupBox1->x();
    GroupBox1->move(GroupBox2->x(), GroupBox1->y());
    GroupBox2->move(left1, GroupBox2->y());
}

// ---- editing ----------------------------------------------------------------

void TProjectFrame::cellEdited(StringGrid* grid, int col, int row, bool& changed)
{
    // Typing an amount in the last row opens a new one. With 31 rows the last is row 30; the count
    // becomes 32 and the new row 31 gets its number.
    if (col == AmountCol && row == grid->rowCount() - 1) {
        grid->setRowCount(grid->rowCount() + 1);
        grid->setCell(NumberCol, row + 1, QString::number(row + 1));
    }
    changed = true;
}

void TProjectFrame::RasGridSetEditText(int col, int row, const QString&)
{
    if (col == AmountCol) {
        RecalcExpenses();
        const QDate today = Clock::today();
        // Fills in today only when the day is empty and the sheet's month is today's, so a date
        // already entered is kept. For a sheet of March an amount typed in April leaves the day
        // blank.
        if (RasGrid->cell(DayCol, row).isEmpty() && today.month() == SheetMonth)
            RasGrid->setCell(DayCol, row, dateToText(today));
    }
    cellEdited(RasGrid, col, row, ExpensesChanged);
}

void TProjectFrame::PriGridSetEditText(int col, int row, const QString&)
{
    // Unlike an expense, an income row is not given today's date.
    if (col == AmountCol)
        RecalcIncome();
    cellEdited(PriGrid, col, row, IncomeChanged);
}

void TProjectFrame::RasGridSelectCell(int col, int)
{
    // Drawing the selected day cell shows the picker; moving to another column is what takes it
    // away.
    if (col != DayCol)
        DateEdit1->hide();
}

void TProjectFrame::PriGridSelectCell(int col, int)
{
    if (col != DayCol)
        DateEdit2->hide();
}

// ---- drawing and the date pickers ----------------------------------------------

TProjectFrame::Picker TProjectFrame::expensePicker()
{
    // Bundles one side's grid, picker and remembered cell, so that drawing and date changes share
    // their code. The pointers lead to this frame's own members, so pickerChanged() sees the cell
    // that placePicker() stored.
    return {RasGrid, DateEdit1, &ExpensePickerCol, &ExpensePickerRow};
}

TProjectFrame::Picker TProjectFrame::incomePicker()
{
    return {PriGrid, DateEdit2, &IncomePickerCol, &IncomePickerRow};
}

void TProjectFrame::RasGridDrawCell(QPainter& painter, int col, int row, const QRect& rect,
                                    StringGrid::CellState state)
{
    drawCell(expensePicker(), painter, col, row, rect, state);
}

void TProjectFrame::PriGridDrawCell(QPainter& painter, int col, int row, const QRect& rect,
                                    StringGrid::CellState state)
{
    drawCell(incomePicker(), painter, col, row, rect, state);
}

void TProjectFrame::drawCell(const Picker& picker, QPainter& painter, int col, int row, const QRect& rect,
                             StringGrid::CellState state)
{
    // Plain paper: white everywhere, dark text centred at the top, clipped.
    painter.save();
    painter.fillRect(rect, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    painter.setClipRect(rect);
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, picker.grid->cell(col, row));
    painter.restore();
    // Painting the selected day cell is what places the picker, so the picker follows the cell
    // whenever it is repainted. Summaries are not Editable and get none.
    if (col == DayCol && Editable && state.selected)
        placePicker(picker, col, row);
}

void TProjectFrame::placePicker(const Picker& picker, int col, int row)
{
    const std::optional<QDate> typed = parseDate(picker.grid->cell(col, row));
    // An empty day starts at the first of the sheet's month: the year "2026" and month 3 give
    // 01.03.2026. A year text that is no number becomes 0, a year QDate does not accept, and leads
    // to the error below.
    const QDate date = typed ? *typed : QDate(yearText_.trimmed().toInt(), SheetMonth, 1);
    if (!date.isValid()) {
        // No year to take the default date from. Said once per view: this
        // runs on every repaint of the cell.
        picker.edit->hide();
        if (!pickerErrorShown_) {
            pickerErrorShown_ = true;
            const QString text = QStringLiteral("01.%1.%2").arg(SheetMonth).arg(yearText_);
            // Put off until control is back in the event loop, since a message must not open in
            // the middle of painting. The text is copied into the lambda, and the timer does not
            // fire once the frame is gone.
            QTimer::singleShot(0, this, [text] {
                tally::widgets::ErrorDisplay::show(QStringLiteral("'%1' is not a valid date").arg(text));
            });
        }
        return;
    }
    const QRect cell = picker.grid->cellRect(col, row);
    // The picker is a child of the group box, not of the grid, so the cell's corner is converted
    // to the box's coordinates.
    const QPoint topLeft = picker.grid->mapTo(picker.edit->parentWidget(), cell.topLeft());
    picker.edit->setGeometry(QRect(topLeft, cell.size()));
    {
        // Without the block, setDate() would raise dateChanged and pickerChanged() would mark the
        // list as edited though nobody chose a date. The date could also land in the cell
        // remembered earlier, as col and row are stored only at the end.
        const QSignalBlocker quiet(picker.edit); // presetting is no change
        picker.edit->setDate(date);
    }
    picker.edit->show();
    picker.edit->raise();
    *picker.col = col;
    *picker.row = row;
}

void TProjectFrame::pickerChanged(const Picker& picker, const QDate& date, bool& changed)
{
    // Column 0 and row 0 hold numbers and titles, so a remembered position below 1 is no place for
    // a date.
    if (*picker.col < 1 || *picker.row < 1 || !date.isValid())
        return;
    picker.grid->setCell(*picker.col, *picker.row, dateToText(date));
    // `changed` is the flag of the picker's own side, so SaveSheet() writes that list even when
    // only a date was picked.
    changed = true;
}

void TProjectFrame::DateEdit1Change()
{
    pickerChanged(expensePicker(), DateEdit1->date(), ExpensesChanged);
}

void TProjectFrame::DateEdit2Change()
{
    pickerChanged(incomePicker(), DateEdit2->date(), IncomeChanged);
}

// ---- standing operations ------------------------------------------------------

TProjectFrame::Entry TProjectFrame::entryAt(const StringGrid* grid, int row)
{
    Entry e;
    // The title row and rows past the end give an Entry with neither name nor amount.
    if (row < 1 || row >= grid->rowCount())
        return e;
    e.name = grid->cell(NameCol, row);
    if (const auto amount = parseFloat(grid->cell(AmountCol, row)))
        e.amount = float(*amount);
    return e;
}

void TProjectFrame::RasGridMouseDown(StringGrid* grid, int col, int row)
{
    if (!Editable)
        return;
    // Outside any cell the current cell stands.
    if (col >= 1 && row >= 1)
        grid->selectCell(col, row);
    // The two grids share one menu. The kind, put in the grid's tag by makeGroup(), is kept so
    // that N1Click() knows which grid was clicked.
    PopupKind = quint8(grid->tag());
    const Entry e = entryAt(grid, grid->selectedRow());
    N1->setEnabled(e.markable());
    // Cleared before the ledger is asked, so the mark of a previously clicked row does not remain
    // if the query throws.
    N1->setChecked(false);
    if (e.markable())
        N1->setChecked(ledger_.isStanding({Kind(PopupKind), e.name, *e.amount}));
}

// Reads the row anew from the grid last right-clicked. The action is checkable, so Qt has already
// flipped its mark when a click is reported: isChecked() is the state the user wants, not the one
// stored.
void TProjectFrame::N1Click()
{
    const StringGrid* grid = PopupKind == quint8(Kind::Expense) ? RasGrid : PriGrid;
    const Entry e = entryAt(grid, grid->selectedRow());
    if (!e.markable())
        return;
    ledger_.setStanding({Kind(PopupKind), e.name, *e.amount}, N1->isChecked());
}
