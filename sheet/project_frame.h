#pragma once

#include "platform/widgets/string_grid.h"

#include "ledger/ledger.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <QWidget>

class QAction;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;

// The operations sheet: expenses (kind 1) and income (kind 2) side by side,
// as the editable sheet of one project and month, or as a read-only summary.
class TProjectFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDataRows = 17;

    explicit TProjectFrame(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);

    // The year the views and the default dates use: the owning window's own.
    void SetSelectedYear(int yearId, const QString& yearText);
    // The summaries add up every year instead; a sheet then cannot be shown.
    void SetEveryYear();
    bool EveryYear() const { return everyYear_; }
    // The months the summaries show: the owning window's own mode. Until
    // set, the ledger's mode of the moment.
    void SetShownMonths(const tally::ledger::ShownMonths& shown) { shownMonths_ = shown; }
    int SelectedYearId() const { return yearId_; }
    const QString& SelectedYearText() const { return yearText_; }

    void InitGrids(bool editable);
    void ClearGrids();
    void ShowSheet(int monthId, int projectId);
    void ShowAllSummary(bool byMonth);
    void ShowProjectSummary(int projectId);
    void ShowMonthSummary(int monthId);
    // One month of one project in every year, a line per year: what stands
    // in place of the sheet while every year is chosen.
    void ShowYearsSummary(int monthId, int projectId);
    // Writes the grids whose changed flag is set back as one unit: the rows
    // that hold an amount replace the stored entries of their kind. An
    // amount that is no number, a day that is no date, or a name longer
    // than the database keeps refuses the save with a message naming the
    // grid and the row. Before writing
    // the user is asked about rows that would go (a name or a day but no
    // amount) and about days outside the sheet's month; "Нет" returns
    // false with nothing written. On success the flags clear; on any
    // failure nothing is stored, the flags stay set and the error is thrown.
    bool SaveSheet(int monthId, int projectId);
    // A day as typed into this sheet: a day alone takes the sheet's month
    // and year, a day and month the sheet's year.
    std::optional<QDateTime> readDay(const QString& text) const;
    void RecalcExpenses();
    void RecalcIncome();
    void SwapGroups();

    // Editing and the date pickers.
    void RasGridSetEditText(int col, int row, const QString& text);
    void PriGridSetEditText(int col, int row, const QString& text);
    void DateEdit1Change();
    void DateEdit2Change();
    // Standing operations: the right click prepares standingAction, a click on standingAction
    // marks or unmarks the entry and commits.
    void RasGridMouseDown(tally::widgets::StringGrid* grid, int col, int row);
    void N1Click();


    QGroupBox* expenseGroup = nullptr;
    QGroupBox* incomeGroup = nullptr;
    tally::widgets::StringGrid* expenseGrid = nullptr;
    tally::widgets::StringGrid* incomeGrid = nullptr;
    QLabel* expenseTotalLabel = nullptr;
    QLabel* incomeTotalLabel = nullptr;
    QLabel* balanceLabel = nullptr;
    QLineEdit* expenseTotal = nullptr;
    QLineEdit* incomeTotal = nullptr;
    QLineEdit* balanceTotal = nullptr;
    QDateEdit* expenseDateEdit = nullptr;
    QDateEdit* incomeDateEdit = nullptr;
    QMenu* entryMenu = nullptr;
    QAction* standingAction = nullptr;

    bool Editable = true;
    bool ExpensesChanged = false;
    bool IncomeChanged = false;
    int SheetMonth = 0;
    int Tag = 0; // the project of the last sheet shown
    int ExpensePickerCol = 0;
    int ExpensePickerRow = 0;
    int IncomePickerCol = 0;
    int IncomePickerRow = 0;
    tally::ledger::Kind PopupKind = tally::ledger::Kind::Expense;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Picker {
        tally::widgets::StringGrid* grid;
        QDateEdit* edit;
        int* col;
        int* row;
    };

    QGroupBox* makeGroup(const QString& title, tally::widgets::StringGrid*& grid, int tag, QDateEdit*& picker);
    void initGrid(tally::widgets::StringGrid* grid, bool editable);
    // Moves to the next line; past line 17 the grid grows by a numbered row.
    static void nextLine(tally::widgets::StringGrid* grid, int line);
    // A summary's lines in both grids, then the totals.
    void showSummary(const QList<tally::ledger::SummaryLine>& lines);
    void fillSheetGrid(tally::widgets::StringGrid* grid, const QList<tally::ledger::Entry>& entries);
    double recalc(tally::widgets::StringGrid* grid, QLineEdit* total);
    void cellEdited(tally::widgets::StringGrid* grid, int col, int row, bool& changed);
    void paintCell(const tally::widgets::StringGrid& grid, QPainter& painter, int col, int row,
                   const QRect& rect) const;
    // Shows the picker over its grid's selected day cell, with the cell's
    // date, while that cell is in view and no editor is open on it; hides
    // it otherwise. Never called from painting.
    void placePicker(const Picker& picker);
    void placePickers();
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
        QStringList outside; // days outside the sheet's month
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
    // A save found the sheet saved elsewhere meanwhile: shows the stored
    // sheet with this window's changes on top, after asking which version
    // to keep where both changed the same rows, and says so.
    void showMerged(const tally::ledger::SheetChangedElsewhere& changed);
    // The rows of each grid that such a merge took from elsewhere.
    QSet<int> expensesFromElsewhere_;
    QSet<int> incomeFromElsewhere_;
    QVector<std::optional<QDateTime>> incomeDays_;
    void numberRow(tally::widgets::StringGrid* grid, int row);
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
    void sheetSavedElsewhere(const tally::ledger::SheetKey& sheet);
    QString yearText_;
    bool pickerErrorShown_ = false;
};
