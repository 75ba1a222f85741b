#pragma once

#include "platform/widgets/string_grid.h"

#include "ledger/ledger.h"

#include <QSet>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <QWidget>

class QAction;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace tally::sheet {

// The operations sheet: expenses (kind 1) and income (kind 2) side by side,
// as the editable sheet of one project and month, or as a read-only summary.
class SheetFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDataRows = 17;

    explicit SheetFrame(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);

    // The year the views and the default dates use: the owning window's own.
    void setSelectedYear(int yearId, const QString& yearText);
    // The summaries add up every year instead; a sheet then cannot be shown.
    void setEveryYear();
    bool everyYear() const { return everyYear_; }
    // The months the summaries show: the owning window's own mode. Until
    // set, the ledger's mode of the moment.
    void setShownMonths(const tally::ledger::ShownMonths& shown) { shownMonths_ = shown; }
    int selectedYearId() const { return yearId_; }
    const QString& selectedYearText() const { return yearText_; }

    // Empty grids, not editable: what stands while no view can be shown.
    void showNothing();
    // The sheet of a month and project in the selected year, editable.
    void showSheet(const tally::ledger::SheetKey& sheet);
    void showAllSummary(bool byMonth);
    void showProjectSummary(int projectId);
    void showMonthSummary(int monthId);
    // One month of one project in every year, a line per year: what stands
    // in place of the sheet while every year is chosen.
    void showYearsSummary(int monthId, int projectId);
    // Writes the grids typed into back as one unit: the rows that hold an
    // amount replace the stored entries of their kind. An amount that is
    // no number, a day that is no date, or a name longer than the database
    // keeps refuses the save with a message naming the grid and the row.
    // Before writing the user is asked about rows that would go (a name or
    // a day but no amount) and about days outside the sheet's month; "Нет"
    // returns false with nothing written. On success the changes count as
    // saved; on any failure nothing is stored, the changes stay unsaved and
    // the error is thrown.
    bool saveSheet(const tally::ledger::SheetKey& sheet);
    // A day as typed into this sheet: a day alone takes the sheet's month
    // and year, a day and month the sheet's year.
    std::optional<QDateTime> readDay(const QString& text) const;
    // Expenses and income change sides.
    void swapGroups();

    // The last sheet shown or saved here, if any.
    std::optional<tally::ledger::SheetKey> shownSheet() const;
    bool isEditable() const { return editable_; }
    // Whether a kind, or either, was typed into since it was shown or saved.
    bool hasUnsavedChanges(tally::ledger::Kind kind) const;
    bool hasUnsavedChanges() const { return expensesChanged_ || incomeChanged_; }
    // What was typed is given up: nothing of it is ever saved.
    void discardChanges();
    // Selects the name cell of line `row` (1-based) of a kind and gives the
    // grid the keyboard; a row the grid does not have selects nothing.
    void selectEntry(tally::ledger::Kind kind, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recalcExpenses();
    void recalcIncome();
    // The plan line under the totals follows them.
    void showExpensePlan(double spent);
    void showIncomePlan(double earned);
    // Editing and the date pickers.
    void expenseTextEdited(int col, int row, const QString& text);
    void incomeTextEdited(int col, int row, const QString& text);
    // Standing operations: the right click prepares standingAction_, a
    // click on it marks or unmarks the entry and commits.
    void gridRightClicked(tally::widgets::StringGrid* grid, int col, int row);
    void toggleStanding();

    QGroupBox* expenseGroup_ = nullptr;
    QGroupBox* incomeGroup_ = nullptr;
    tally::widgets::StringGrid* expenseGrid_ = nullptr;
    tally::widgets::StringGrid* incomeGrid_ = nullptr;
    QLabel* expenseTotalLabel_ = nullptr;
    QLabel* incomeTotalLabel_ = nullptr;
    QLabel* balanceLabel_ = nullptr;
    QLineEdit* expenseTotal_ = nullptr;
    QLineEdit* incomeTotal_ = nullptr;
    QLineEdit* balanceTotal_ = nullptr;
    QDateEdit* expenseDateEdit_ = nullptr;
    QDateEdit* incomeDateEdit_ = nullptr;
    QWidget* expensePlanBar_ = nullptr;
    QLabel* expensePlanLabel_ = nullptr;
    QLineEdit* expensePlan_ = nullptr;
    QLabel* expenseLeftLabel_ = nullptr;
    QLineEdit* expenseLeft_ = nullptr;
    QWidget* incomePlanBar_ = nullptr;
    QLabel* incomePlanLabel_ = nullptr;
    QLineEdit* incomePlan_ = nullptr;
    QLabel* incomeExpectedLabel_ = nullptr;
    QLineEdit* incomeExpected_ = nullptr;
    // The plan of the sheet shown; nothing in a summary or without a plan.
    std::optional<tally::ledger::SheetPlan> sheetPlan_;
    QMenu* entryMenu_ = nullptr;
    QAction* standingAction_ = nullptr;

    bool editable_ = true;
    bool expensesChanged_ = false;
    bool incomeChanged_ = false;
    int sheetMonth_ = 0; // the month of the sheet shown, for the days typed
    // A date picker is open on one day cell at a time, as that cell's
    // editor: opened by a double click or F4, gone when the edit ends.
    struct PickerCell {
        int col = 0;
        int row = 0;
        bool open = false;
        QString textBefore; // what Escape gives back
    };
    PickerCell expensePickerCell_;
    PickerCell incomePickerCell_;
    tally::ledger::Kind menuKind_ = tally::ledger::Kind::Expense; // the grid the menu was opened on

    struct Picker {
        tally::widgets::StringGrid* grid;
        QDateEdit* edit;
        PickerCell* cell;
    };

    QGroupBox* makeGroup(const QString& title, tally::widgets::StringGrid*& grid, int tag, QDateEdit*& picker);
    // A grid with `cols` columns and rows for `lines` lines and an empty
    // one after them: past line 17 the grid grows by numbered rows.
    void prepareGrid(tally::widgets::StringGrid* grid, int cols, int lines);
    // A line's data cells from the left, empty past the texts given.
    static void setLine(tally::widgets::StringGrid* grid, int row, std::initializer_list<QString> texts);
    static void clearBelow(tally::widgets::StringGrid* grid, int lastLine);
    // What one view shows leaves nothing to the next: no changes, marks,
    // days or open editor.
    void resetView(bool editable);
    void finishEditing();
    // A summary read, then its lines in both grids and the totals.
    void showSummary(const std::function<QList<tally::ledger::SummaryLine>()>& read);
    void fillSheetGrid(tally::widgets::StringGrid* grid, const QList<tally::ledger::Entry>& entries);
    double recalc(tally::widgets::StringGrid* grid, QLineEdit* total);
    // A grid's total, exact to the kopeck.
    double totalOf(const tally::widgets::StringGrid* grid) const;
    void cellEdited(tally::widgets::StringGrid* grid, int col, int row, bool& changed);
    void paintCell(const tally::widgets::StringGrid& grid, QPainter& painter, int col, int row,
                   const QRect& rect) const;
    // Opens the picker over a day cell of an editable sheet, with the
    // cell's date (the first of the sheet's month when it holds none),
    // and gives it the keyboard; false for any other cell.
    bool openPicker(const Picker& picker, int col, int row);
    // Where the grid's current cell goes when a picker's edit ends: as the
    // cell editor's Tab, Shift+Tab and Enter move; Stay keeps the day cell,
    // Cancel gives the cell its text back too; Away leaves the focus where
    // the user put it.
    enum class PickerEnd { Stay, Next, Previous, Down, Cancel, Away };
    void closePicker(const Picker& picker, PickerEnd end);
    void closePickers();
    // The open picker follows its cell as the grid scrolls, and ends when
    // the cell leaves the view or the selection leaves the cell.
    void followPicker(const Picker& picker);
    Picker pickerOf(const QObject* edit);
    // Writes a date chosen in the picker into its cell, even one equal to
    // the date shown.
    void pickerChanged(const Picker& picker, const QDate& date, bool& changed);
    void connectPicker(QDateEdit* edit, const std::function<void(const QDate&)>& chosen);
    struct Entry {
        QString name;
        std::optional<double> amount;
        bool markable() const { return !name.isEmpty() && amount.has_value(); }
    };
    static Entry entryAt(const tally::widgets::StringGrid* grid, int row);
    // What a save would write of one grid, and what it must ask about first.
    struct GridReading {
        QList<tally::ledger::Entry> entries;
        QStringList withoutAmount; // rows that would go
        QStringList outside;       // days outside the sheet's month
    };
    // `nameLength`: how many characters the database keeps of a name.
    GridReading readGrid(const tally::widgets::StringGrid& grid, const QString& gridName,
                         std::optional<int> nameLength) const;
    bool outsideSheet(const QDate& day) const;
    std::optional<int> sheetYear() const;
    // The days as stored, by row: a day shows without its time, and the
    // time is kept while the day stays.
    QVector<std::optional<QDateTime>>& storedDays(const tally::widgets::StringGrid* grid);
    const QVector<std::optional<QDateTime>>& storedDays(const tally::widgets::StringGrid* grid) const;
    QVector<std::optional<QDateTime>> expenseDays_;
    QVector<std::optional<QDateTime>> incomeDays_;
    void numberRow(tally::widgets::StringGrid* grid, int row);
    // A save found the sheet saved elsewhere meanwhile: shows the stored
    // sheet with this window's changes on top, after asking which version
    // to keep where both changed the same rows, and says so.
    void showMerged(const tally::ledger::SheetChangedElsewhere& changed);
    // The rows of each grid that such a merge took from elsewhere.
    QSet<int> expensesFromElsewhere_;
    QSet<int> incomeFromElsewhere_;
    // Escape gave the cell its text back: so go the totals and the day
    // this edit wrote by itself.
    void editCancelled(tally::widgets::StringGrid* grid, int col, int row);
    struct AutoDated {
        const tally::widgets::StringGrid* grid = nullptr;
        int row = -1;
    } autoDated_;
    Picker expensePicker();
    Picker incomePicker();

    tally::ledger::Ledger& ledger_;
    int yearId_ = 0;
    bool everyYear_ = false;
    // The summaries' year: nothing for every year.
    std::optional<qint32> summaryYear() const;
    std::optional<tally::ledger::ShownMonths> shownMonths_;
    // The sheet as last read or saved here: a save refuses to overwrite
    // a sheet changed since in another window.
    std::optional<tally::ledger::ShownSheet> shown_;
    // What is stored changed: the view on show is read again, keeping the
    // cell the user stands on; a sheet with typing of its own keeps it (its
    // save merges) and follows in its plan line only. While an editor is
    // open the view follows once it closes.
    void followStored();
    bool editorOpen() const;
    std::function<void()> showAgain_; // the view on show, read anew
    bool saving_ = false;             // this frame's own save shows what it stored
    // A summary's totals (expenses, income), added from its lines' sums.
    std::optional<std::pair<double, double>> summaryTotals_;
    bool followPending_ = false;
    QString yearText_;
    bool pickerErrorShown_ = false;
};

} // namespace tally::sheet
