/*
 * Edits one year's plan in two grids, expense and income, whose rows are the same projects.
 * showYear() loads the plan and takes a snapshot of the cell texts; typing, fills and the
 * carry-over switch raise changed_, and hasUnsavedChanges() compares the cells with that snapshot
 * before a year change, a close or an outside reload replaces them. save() collects both grids
 * through readPlan() and hands the ledger one YearPlan. The fill helpers supply a source function
 * to fill(), which picks the cells, asks about overwriting and writes. Cells are addressed column
 * first, with names in column 0 and headings in row 0, so row r belongs to projects_[r - 1].
 */
#include "plan/plan_window.h"

#include "ledger/amount_limit.h"
#include "platform/text/clock.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"
#include "platform/widgets/wheel_focus.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

namespace tally::plan {

using tally::ledger::Kind;
using tally::widgets::StringGrid;
using namespace tally::text;

namespace {

// The carry-over flag is held in the grid as this exact text: readPlan() and showCarryOver()
// compare cells with it, so whatever sets the flag must write this constant.
const QString kCarryMark = QStringLiteral("да");
const QString kCarryCaption = QStringLiteral("Переносить остаток");

// The slashes keep keys apart that would otherwise run together: project 1 in month 12 starts
// "1/12/", project 11 in month 2 starts "11/2/".
QString actualKey(qint32 projectId, int month, Kind kind)
{
    return QStringLiteral("%1/%2/%3").arg(projectId).arg(month).arg(int(kind));
}

// Takes grid coordinates, where row 0 and column 0 are headings; the table's items start after
// them, so column 13 of row 1 is item (0, 12). An empty cell may have no item yet, and the flag
// needs one to live on.
void lockCell(StringGrid* grid, int col, int row)
{
    QTableWidgetItem* item = grid->item(row - 1, col - 1);
    if (!item)
        grid->setItem(row - 1, col - 1, item = new QTableWidgetItem);
    // setFlags() reports an item change even when the flags stay equal, so a cell already locked
    // is left alone.
    if (item->flags() & Qt::ItemIsEditable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

} // namespace

// Builds the widgets and connections but reads nothing from the ledger; the grids stay empty until
// fillYears() is called. The ledger is held by reference and must outlive the window.
PlanWindow::PlanWindow(tally::ledger::Ledger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger)
{
    setObjectName(QStringLiteral("PlanForm"));
    setWindowTitle(QStringLiteral("План"));

    auto* yearLabel = new QLabel(QStringLiteral("Год:"), this);
    yearBox_ = new QComboBox(this);
    yearBox_->setObjectName(QStringLiteral("YearBox"));
    yearBox_->setAccessibleName(QStringLiteral("Год:"));
    yearBox_->setMinimumWidth(105);
    tally::widgets::wheelOnlyWithFocus(yearBox_);
    yearLabel->setBuddy(yearBox_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PlanTabs"));
    // The order here fixes expense as tab 0 and income as tab 1, which currentGrid() and
    // currentKind() depend on.
    for (auto [grid, title, name] : {std::tuple{&expenseGrid_, QStringLiteral("Расход"), "PlanRasGrid"},
                                     std::tuple{&incomeGrid_, QStringLiteral("Приход"), "PlanPriGrid"}}) {
        *grid = new StringGrid(kCarryCol + 1, tabs_);
        (*grid)->setObjectName(QString::fromLatin1(name));
        // The fill helpers work on a block of months.
        (*grid)->setBlockSelection(true);
        (*grid)->setAccessibleName(title);
        tabs_->addTab(*grid, title);
        // The lambdas below outlive the loop, so they capture the grid pointer by value.
        StringGrid* g = *grid;
        connect(g, &StringGrid::editTextChanged, this,
                [this, g](int c, int r, const QString&) { tally::widgets::guarded([&] { cellTyped(g, c, r); }); });
        connect(g, &StringGrid::cellSelected, this, [this] { showCarryOver(); });
    }

    const auto button = [this](const QString& text, const char* name, void (PlanWindow::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, tally::widgets::guardedSlot(this, handler));
        return b;
    };
    lastYearButton_ = button(QStringLiteral("Как год назад"), "FillLastYearBtn", &PlanWindow::fillFromLastYear);
    lastYearButton_->setToolTip(
        QStringLiteral("Заполнить выделенное (или строку) тем, что было в тот же месяц год назад"));
    averageButton_ = button(QStringLiteral("Среднее за 12 месяцев"), "FillAverageBtn", &PlanWindow::fillFromAverage);
    averageButton_->setToolTip(
        QStringLiteral("Заполнить выделенное (или строку) средним за двенадцать месяцев до месяца"));
    previousMonthButton_ =
        button(QStringLiteral("Как в прошлом месяце"), "FillPrevMonthBtn", &PlanWindow::fillFromPreviousMonth);
    previousMonthButton_->setToolTip(QStringLiteral("Заполнить выделенное (или строку) планом предыдущего месяца"));
    carryButton_ = button(kCarryCaption, "CarryOverBtn", &PlanWindow::toggleCarryOver);
    // A checkable button changes its state before it emits clicked(), so toggleCarryOver() reads
    // the new state from isChecked().
    carryButton_->setCheckable(true);
    // The switch follows the current row of the tab on show.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { showCarryOver(); });
    carryButton_->setToolTip(
        QStringLiteral("Остаток (или перерасход) плана расходов проекта переходит на следующий месяц"));
    saveButton_ = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton_->setObjectName(QStringLiteral("SavePlanBtn"));
    connect(saveButton_, &QPushButton::clicked, this, [this] { tally::widgets::guarded([this] { save(); }); });

    auto* top = new QHBoxLayout;
    top->addWidget(yearLabel);
    top->addWidget(yearBox_);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {lastYearButton_, averageButton_, previousMonthButton_, carryButton_})
        bottom->addWidget(b);
    bottom->addStretch();
    bottom->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs_, 1);
    layout->addLayout(bottom);

    // Fires for changes made by code as well as by the user; code that moves the index without
    // wanting yearChosen() blocks the box's signals.
    connect(yearBox_, &QComboBox::currentIndexChanged, this,
            [this] { tally::widgets::guarded([this] { yearChosen(); }); });
    connect(&ledger_.events(), &tally::ledger::LedgerEvents::storedChanged, this,
            [this] { tally::widgets::guarded([this] { followStored(); }); });
}

void PlanWindow::fillYears()
{
    years_ = ledger_.years();
    const QString thisYear = QString::number(Clock::today().year());
    // Index -1 leaves the box without a selection when the ledger has no years.
    int chosen = years_.isEmpty() ? -1 : 0;
    {
        // Clearing the box and adding the first item both move the current index; unblocked,
        // yearChosen() would run against a half-filled list.
        const QSignalBlocker quiet(yearBox_);
        yearBox_->clear();
        for (qsizetype i = 0; i < years_.size(); ++i) {
            yearBox_->addItem(years_[i].name);
            if (years_[i].name.trimmed() == thisYear)
                chosen = int(i);
        }
        yearBox_->setCurrentIndex(chosen);
    }
    // Called directly because the signals were blocked; this also reloads the plan when the index
    // ends up where it was.
    showYear();
}

// Returns 0 when no year is chosen, and the callers treat 0 as "no plan here".
int PlanWindow::selectedYearId() const
{
    const int index = yearBox_->currentIndex();
    return index >= 0 && index < years_.size() ? years_[index].id : 0;
}

// The number comes from the year's name, not its id: " 2024 " gives 2024, and a name that is no
// number gives 0.
int PlanWindow::selectedCalendarYear() const
{
    const int index = yearBox_->currentIndex();
    return index >= 0 && index < years_.size() ? years_[index].name.trimmed().toInt() : 0;
}

// The first matching name wins. An empty result means the ledger lacks that year, so a fill gets
// no amounts from it.
std::optional<qint32> PlanWindow::yearIdOf(int calendarYear) const
{
    for (const auto& y : years_)
        if (y.name.trimmed().toInt() == calendarYear)
            return y.id;
    return std::nullopt;
}

// When this runs the box has already moved, while shownYearIndex_ still tells which year the grids
// were loaded for.
void PlanWindow::yearChosen()
{
    if (yearBox_->currentIndex() == shownYearIndex_)
        return;
    if (!saveOrDiscard()) {
        // After a cancel the box goes back to the year on show; blocked, so that the step back
        // does not call this method again.
        const QSignalBlocker quiet(yearBox_);
        yearBox_->setCurrentIndex(shownYearIndex_);
        return;
    }
    showYear();
}

// Overwrites both grids without asking about unsaved edits; yearChosen() and followStored() check
// for them before they call it.
void PlanWindow::showYear()
{
    shownYearIndex_ = yearBox_->currentIndex();
    projects_ = ledger_.projects();
    const QList<tally::ledger::Named> months = ledger_.allMonths();
    const qint32 yearId = selectedYearId();
    // Without a year an empty plan is used, so the projects are still listed, with blank cells
    // that cannot be edited.
    const tally::ledger::YearPlan plan = yearId ? ledger_.yearPlan(yearId) : tally::ledger::YearPlan{};
    QHash<qint32, int> rowOf;
    for (qsizetype i = 0; i < projects_.size(); ++i)
        rowOf.insert(projects_[i].id, int(i) + 1);
    // Every cell's text first, then each cell written once: a cell
    // emptied and then filled again is drawn and told twice.
    using Line = std::array<QString, kCarryCol + 1>;
    std::vector<Line> expenseTexts(projects_.size() + 1);
    std::vector<Line> incomeTexts(projects_.size() + 1);
    for (const tally::ledger::PlanAmount& a : plan.amounts) {
        // An unknown project gives row 0, which is the heading row; its amounts are skipped, as is
        // a month outside 1 to 12.
        const int row = rowOf.value(a.projectId);
        if (row > 0 && a.monthId >= 1 && a.monthId <= 12)
            (a.kind == Kind::Expense ? expenseTexts : incomeTexts)[row][a.monthId] = moneyToText(a.amount);
    }
    for (qint32 projectId : plan.carryOver)
        if (const int row = rowOf.value(projectId); row > 0)
            expenseTexts[row][kCarryCol] = kCarryMark;
    // While this is set cellTyped() returns at once, so loading neither marks the plan as changed
    // nor recomputes totals cell by cell.
    filling_ = true;
    for (StringGrid* grid : {expenseGrid_, incomeGrid_}) {
        grid->finishEditing();
        grid->setRowCount(int(projects_.size()) + 1);
        grid->setCell(0, 0, QStringLiteral("Проект"));
        for (int m = 1; m <= 12; ++m) {
            // Months are found by id, not by position, and cut to three letters; one missing from
            // the ledger's list is headed by its number.
            const auto month = std::find_if(months.begin(), months.end(), [m](const auto& n) { return n.id == m; });
            grid->setCell(m, 0, month != months.end() ? month->name.left(3) : QString::number(m));
        }
        grid->setCell(kYearCol, 0, QStringLiteral("Год"));
        grid->setCell(kCarryCol, 0, grid == expenseGrid_ ? QStringLiteral("Перенос") : QString());
        std::vector<Line>& lines = grid == expenseGrid_ ? expenseTexts : incomeTexts;
        for (int r = 1; r <= projects_.size(); ++r) {
            grid->setCell(0, r, projects_[r - 1].name);
            // Must come before the loop below, which writes column 13 along with the months.
            lines[r][kYearCol] = yearTotal([&](int m) { return lines[r][m]; });
            for (int c = 1; c <= kCarryCol; ++c)
                grid->setCell(c, r, lines[r][c]);
            // Both columns are closed to typing: the total is computed, and the carry-over mark is
            // set through the button.
            lockCell(grid, kYearCol, r);
            lockCell(grid, kCarryCol, r);
        }
        // Widths depend on the texts, so they are set after the last row is written.
        for (int c = 0; c <= kCarryCol; ++c)
            fitColumn(grid, c);
        grid->setEditable(yearId != 0);
    }
    filling_ = false;
    changed_ = false;
    // Copies the texts from the grids, so it has to wait until both are filled.
    rememberStored();
    showCarryOver();
}

// Whatever is not tab 1 counts as expense, even no tab at all (-1). currentKind() must keep the
// same test, or a fill would read one kind and write the other.
StringGrid* PlanWindow::currentGrid() const
{
    return tabs_->currentIndex() == 1 ? incomeGrid_ : expenseGrid_;
}

Kind PlanWindow::currentKind() const
{
    return tabs_->currentIndex() == 1 ? Kind::Income : Kind::Expense;
}

// Handles the month columns alone. A year total written by showYearTotal() is column 13, so a
// report of it would stop here and not loop.
void PlanWindow::cellTyped(StringGrid* grid, int col, int row)
{
    if (filling_ || col < 1 || col > 12)
        return;
    changed_ = true;
    showYearTotal(grid, row);
    fitColumn(grid, col);
    fitColumn(grid, kYearCol);
}

void PlanWindow::rememberStored()
{
    storedExpenseTexts_ = cellTexts(expenseGrid_);
    storedIncomeTexts_ = cellTexts(incomeGrid_);
}

// Goes row by row, twelve months and then the carry-over cell, so 2 projects give 26 texts.
// hasUnsavedChanges() compares by position and depends on this order. The year total is left out
// because it follows from the months.
QStringList PlanWindow::cellTexts(const StringGrid* grid) const
{
    QStringList texts;
    for (int r = 1; r <= projects_.size(); ++r)
        for (int c = 1; c <= kCarryCol; ++c)
            if (c != kYearCol)
                texts << grid->cell(c, r);
    return texts;
}

bool PlanWindow::hasUnsavedChanges() const
{
    // Spares the cell-by-cell comparison while nothing was touched. The flag alone is not enough
    // for a "yes", as an edit may have been undone.
    if (!changed_)
        return false;
    for (const auto& [grid, stored] :
         {std::pair{expenseGrid_, &storedExpenseTexts_}, std::pair{incomeGrid_, &storedIncomeTexts_}}) {
        const QStringList now = cellTexts(grid);
        if (now.size() != stored->size())
            return true;
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (now[i].trimmed() == (*stored)[i].trimmed())
                continue;
            // Texts that differ may still be the same amount, so the numbers decide. A cell
            // emptied or holding no number is a change; so is a number where none was stored,
            // since an empty optional never equals a value.
            const std::optional<double> typed = parseFloat(now[i]);
            if (!typed || typed != parseFloat((*stored)[i]))
                return true;
        }
    }
    return false;
}

void PlanWindow::fitColumn(StringGrid* grid, int col)
{
    const int usual = col == 0 ? 160 : col == kYearCol ? 90 : col == kCarryCol ? 60 : 70;
    // The income grid has the carry-over column just to share the layout and loops of the expense
    // grid; width 0 hides it.
    if (col == kCarryCol && grid != expenseGrid_)
        grid->setColWidth(col, 0);
    else
        grid->fitColWidth(col, usual);
}

void PlanWindow::followStored()
{
    // Skipped during this window's own save, while the user has edits to lose, and before any year
    // was loaded (-1).
    if (saving_ || hasUnsavedChanges() || shownYearIndex_ < 0)
        return;
    StringGrid* grid = currentGrid();
    const int col = grid->selectedCol();
    const int row = grid->selectedRow();
    if (grid->cellEditor())
        return; // the user is typing: the plan is read when it is saved or left
    showYear();
    // The reload may have changed the number of projects, so the old selection is restored only if
    // its row still exists.
    if (col >= 1 && row >= 1 && row < grid->rowCount())
        grid->selectCell(col, row);
}

// Takes a function instead of a grid, so showYear() can total texts that are not in a grid yet.
// With 100, a blank and 50 the total is 150; a text that is no number is passed over, and a
// planned 0 still shows a total.
QString PlanWindow::yearTotal(const std::function<QString(int month)>& monthText)
{
    // Only months planned count; a row without any plan shows no total.
    double sum = 0;
    bool any = false;
    for (int m = 1; m <= 12; ++m)
        if (const std::optional<double> amount = parseFloat(monthText(m))) {
            sum += *amount;
            any = true;
        }
    return any ? moneyToText(sum) : QString();
}

void PlanWindow::showYearTotal(StringGrid* grid, int row)
{
    grid->setCell(kYearCol, row, yearTotal([&](int m) { return grid->cell(m, row); }));
}

void PlanWindow::showCarryOver()
{
    const int row = currentGrid()->selectedRow();
    const bool valid = row >= 1 && row <= projects_.size();
    carryButton_->setEnabled(valid && selectedYearId() != 0);
    // The switch is the current row's: the caption names its project.
    carryButton_->setText(valid ? QStringLiteral("%1: %2").arg(kCarryCaption, projects_[row - 1].name) : kCarryCaption);
    const QSignalBlocker quiet(carryButton_);
    // The mark is read from the expense grid even when the income tab is on show; both grids have
    // the same project in the same row.
    carryButton_->setChecked(valid && expenseGrid_->cell(kCarryCol, row) == kCarryMark);
}

// Works on the current row of the tab on show but writes to the expense grid, where the mark is
// kept.
void PlanWindow::toggleCarryOver()
{
    const int row = currentGrid()->selectedRow();
    if (row < 1 || row > projects_.size())
        return;
    expenseGrid_->setCell(kCarryCol, row, carryButton_->isChecked() ? kCarryMark : QString());
    lockCell(expenseGrid_, kCarryCol, row);
    // Set by hand because cellTyped() ignores this column.
    changed_ = true;
}

// Works out all the new texts before it touches the grid, so a refusal or an error leaves the plan
// as it was. The source may be run twice: once as if everything could be replaced, to know what to
// ask, and again for the blank cells alone.
void PlanWindow::fill(const Source& source)
{
    StringGrid* grid = currentGrid();
    // Ends an open edit first, so that the cells read below hold what the user typed.
    grid->finishEditing();
    // The selected month cells; one cell alone stands for its whole row.
    std::set<std::pair<int, int>> cells; // (row, month), in the order rows and months go
    for (const auto& [c, r] : grid->selectedCells())
        if (c >= 1 && c <= 12 && r >= 1 && r <= projects_.size())
            cells.insert({r, c});
    // A selection without month cells, such as the year total, also lands here and falls back to
    // the current row; an error is raised if that is no project row.
    if (cells.size() <= 1) {
        const int row = grid->selectedRow();
        if (row < 1 || row > projects_.size())
            throw tally::Error(QStringLiteral("Выделите ячейки плана или строку проекта"));
        cells.clear();
        for (int m = 1; m <= 12; ++m)
            cells.insert({row, m});
    }
    // What the fill writes, month by month, so "the previous month" may be
    // one just filled; a plan typed already only with `replace`.
    const auto planned = [&](bool replace) {
        std::map<std::pair<int, int>, QString> written; // (row, month)
        // Looks at the pending texts before the grid. With January at 100 and February to April
        // selected, "previous month" gives February 100, March reads that new 100, and April does
        // the same. This needs the set's order, months ascending within a row.
        const CellText cellNow = [&](int month, int row) {
            const auto w = written.find({row, month});
            return w != written.end() ? w->second : grid->cell(month, row);
        };
        for (const auto& [row, month] : cells)
            if (replace || grid->cell(month, row).trimmed().isEmpty())
                if (const std::optional<double> amount = source(row, month, cellNow))
                    written[{row, month}] = moneyToText(*amount);
        return written;
    };
    const std::map<std::pair<int, int>, QString> everyCell = planned(true);
    if (everyCell.empty())
        throw tally::Error(QStringLiteral("Заполнить нечем: для выбранных ячеек нет сумм, из которых взять план. "
                                          "Выделите другие месяцы или введите план сами"));
    // What is typed already stays unless the user agrees to replace it.
    const auto typed = std::count_if(everyCell.begin(), everyCell.end(), [&](const auto& c) {
        // The map's key is row then month while cell() takes the column first, hence second before
        // first.
        return !grid->cell(c.first.second, c.first.first).trimmed().isEmpty();
    });
    bool replace = false;
    // With no typed cell among the targets there is nothing to ask; replace stays false and the
    // blank cells are filled.
    if (typed > 0)
        replace = tally::widgets::MessageBoxes::confirm(
            QStringLiteral("В %1 из %2 заполняемых ячеек план уже введён. Заменить его?\n%3")
                .arg(typed)
                .arg(everyCell.size())
                .arg(qsizetype(typed) < qsizetype(everyCell.size())
                         ? QStringLiteral("«Нет» — заполнить только пустые ячейки.")
                         : QStringLiteral("«Нет» — оставить всё как есть.")));
    filling_ = true;
    std::set<int> rows;
    // A "no" needs a second run, not a filter over the first. With January 100, March typed as 70,
    // and February and April blank, April takes 70 from the March that stays, where the first run
    // had given it 100.
    for (const auto& [cell, text] : replace ? everyCell : planned(false)) {
        grid->setCell(cell.second, cell.first, text);
        rows.insert(cell.first);
        changed_ = true;
    }
    // Totals are redone once per touched row, since cellTyped() was silenced during the writes.
    for (int row : rows)
        showYearTotal(grid, row);
    filling_ = false;
}

// Entries with the same project, month and kind are added up. A year the ledger lacks gives an
// empty hash.
QHash<QString, double> PlanWindow::actualsOf(int calendarYear)
{
    QHash<QString, double> out;
    if (const std::optional<qint32> id = yearIdOf(calendarYear))
        for (const tally::ledger::PlanAmount& a : ledger_.actuals(*id))
            out[actualKey(a.projectId, a.monthId, a.kind)] += a.amount;
    return out;
}

void PlanWindow::fillFromLastYear()
{
    const QHash<QString, double> lastYear = actualsOf(selectedCalendarYear() - 1);
    const Kind kind = currentKind();
    // A missing key means "nothing to fill from" and leaves the cell alone, which is different
    // from an amount of 0. The captures by reference are fine because fill() uses the source only
    // while it runs.
    fill([&](int row, int month, const CellText&) -> std::optional<double> {
        const auto found = lastYear.constFind(actualKey(projects_[row - 1].id, month, kind));
        return found == lastYear.constEnd() ? std::nullopt : std::optional<double>(*found);
    });
}

void PlanWindow::fillFromAverage()
{
    const QHash<QString, double> lastYear = actualsOf(selectedCalendarYear() - 1);
    const QHash<QString, double> thisYear = actualsOf(selectedCalendarYear());
    const Kind kind = currentKind();
    // The twelve months before the month: its own and later ones of last
    // year, the earlier ones of this year; a month without entries counts 0.
    fill([&](int row, int month, const CellText&) -> std::optional<double> {
        const qint32 projectId = projects_[row - 1].id;
        double sum = 0;
        bool any = false;
        for (int m = 1; m <= 12; ++m) {
            // For March, months 3 to 12 come from last year and months 1 and 2 from this year; for
            // January all twelve come from last year.
            const QHash<QString, double>& from = m >= month ? lastYear : thisYear;
            const auto found = from.constFind(actualKey(projectId, m, kind));
            if (found != from.constEnd()) {
                sum += *found;
                any = true;
            }
        }
        // Divides by 12 however many months had entries: a single 600 gives 50 a month. With no
        // entries at all the cell is not filled.
        return any ? std::optional<double>(sum / 12) : std::nullopt;
    });
}

void PlanWindow::fillFromPreviousMonth()
{
    StringGrid* grid = currentGrid();
    const Kind kind = currentKind();
    // January follows December of the year before, as stored.
    QHash<qint32, double> december;
    if (const std::optional<qint32> lastYear = yearIdOf(selectedCalendarYear() - 1); lastYear && ledger_.hasPlanTable())
        for (const tally::ledger::PlanAmount& a : ledger_.yearPlan(*lastYear).amounts)
            if (a.monthId == 12 && a.kind == kind)
                december.insert(a.projectId, a.amount);
    fill([&](int row, int month, const CellText& cell) -> std::optional<double> {
        if (month == 1) {
            const auto found = december.constFind(projects_[row - 1].id);
            return found == december.constEnd() ? std::nullopt : std::optional<double>(*found);
        }
        // Later months use the text on screen, including unsaved edits and what this fill has just
        // produced; a blank previous month gives nothing.
        return parseFloat(cell(month - 1, row));
    });
}

// Throws at the first bad cell, naming the grid, row, project and month, so a caller never gets a
// partial plan. Blank cells are left out and not stored as 0.
tally::ledger::YearPlan PlanWindow::readPlan() const
{
    tally::ledger::YearPlan plan;
    for (StringGrid* grid : {expenseGrid_, incomeGrid_}) {
        const Kind kind = grid == expenseGrid_ ? Kind::Expense : Kind::Income;
        const QString gridName = grid == expenseGrid_ ? QStringLiteral("Расход") : QStringLiteral("Приход");
        for (int r = 1; r <= projects_.size(); ++r)
            for (int m = 1; m <= 12; ++m) {
                const QString text = grid->cell(m, r);
                if (text.trimmed().isEmpty())
                    continue;
                // The project's name goes in with the last arg() call, so a "%1" inside it is not
                // taken for a placeholder.
                const QString where = QStringLiteral("%1, строка %2 (%3, %4)")
                                          .arg(gridName)
                                          .arg(r)
                                          .arg(projects_[r - 1].name, grid->cell(m, 0));
                const std::optional<double> amount = parseFloat(text);
                if (!amount)
                    throw tally::Error(QStringLiteral("%1: \"%2\" — не число").arg(where, text));
                if (!tally::ledger::withinAmountLimit(*amount))
                    throw tally::Error(
                        QStringLiteral("%1: %2").arg(where, tally::ledger::amountOverLimitText(text.trimmed())));
                plan.amounts.append({projects_[r - 1].id, m, kind, *amount});
            }
    }
    for (int r = 1; r <= projects_.size(); ++r)
        if (expenseGrid_->cell(kCarryCol, r) == kCarryMark)
            plan.carryOver.append(projects_[r - 1].id);
    return plan;
}

bool PlanWindow::save()
{
    const qint32 yearId = selectedYearId();
    // With no year chosen there is nothing to write, which counts as success so that closing is
    // not held up.
    if (!yearId)
        return true;
    // Both grids, not just the visible one, end an open edit so that readPlan() sees its text.
    for (StringGrid* grid : {expenseGrid_, incomeGrid_})
        grid->finishEditing();
    // Read before the table question, so a wrong cell stops the save before anything is created in
    // the database.
    const tally::ledger::YearPlan plan = readPlan();
    if (!ledger_.hasPlanTable()) {
        if (!tally::widgets::MessageBoxes::confirm(QStringLiteral("В этой базе нет таблицы плана. Создать её?")))
            return false;
        ledger_.createPlanTable();
    }
    {
        // Keeps followStored() from reloading if the ledger announces this very save; the rollback
        // clears the flag even when savePlan() throws.
        const QScopedValueRollback ownSave(saving_, true);
        ledger_.savePlan(yearId, plan);
    }
    // Reached only after savePlan() succeeded; an exception leaves the plan marked as changed.
    changed_ = false;
    rememberStored();
    return true;
}

bool PlanWindow::saveOrDiscard()
{
    if (!hasUnsavedChanges())
        return true;
    const QMessageBox::StandardButton answer = tally::widgets::MessageBoxes::show(
        {QStringLiteral("Подтверждение"), QStringLiteral("План изменён. Сохранить изменения?"), QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes});
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::No) {
        // The edits stay in the cells, merely no longer counted as changes; the callers then load
        // another year or close the window.
        changed_ = false;
        return true;
    }
    bool saved = false;
    // If save() throws, saved keeps its false, as it does when the user declines to create the
    // table; either way the year change or the close is called off.
    tally::widgets::guarded([&] { saved = save(); });
    return saved;
}

void PlanWindow::closeEvent(QCloseEvent* event)
{
    if (saveOrDiscard())
        event->accept();
    else
        event->ignore();
}

} // namespace tally::plan
