#pragma once

#include "ledger/ledger.h"
#include "platform/widgets/string_grid.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QTabWidget;

namespace tally::plan {

// The plan window: for the year chosen in its own list, a grid per kind
// with the projects as rows and the months as columns (and the year's
// total), typed like amounts anywhere; helpers fill a selection or a row
// from what was spent or planned before. Saved as one unit.
class PlanWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kYearCol = 13;
    static constexpr int kCarryCol = 14;

    explicit PlanWindow(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);

    // Fills the year list, choosing this calendar year when it is there
    // (else the first), and shows its plan.
    void fillYears();
    int selectedYearId() const;
    // Whether a cell shows other than what is stored (typing undone, or an
    // amount typed as it stood, is no change).
    bool hasUnsavedChanges() const;
    // Writes the plan shown as one unit; on a database without the plan's
    // table, asks to make it first. False when the user said no; a cell
    // that is no number refuses the save with a message (thrown).
    bool save();

    QSize sizeHint() const override { return {1100, 420}; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Reads the chosen year's plan into both grids.
    void showYear();
    void yearChosen();
    // Asks about unsaved changes: false when the user cancels (or a save failed).
    bool saveOrDiscard();
    tally::widgets::StringGrid* currentGrid() const;
    tally::ledger::Kind currentKind() const;
    void cellTyped(tally::widgets::StringGrid* grid, int col, int row);
    // A row's year total from its months' texts.
    static QString yearTotal(const std::function<QString(int month)>& monthText);
    void showYearTotal(tally::widgets::StringGrid* grid, int row);
    void toggleCarryOver();
    void showCarryOver();

    // The fill helpers: each gives the amount for a project's month, or
    // nothing where there is nothing to fill from; `cell` is a month's text
    // as the fill has left it so far.
    using CellText = std::function<QString(int month, int row)>;
    using Source = std::function<std::optional<double>(int row, int month, const CellText& cell)>;
    void fill(const Source& source);
    void fillFromLastYear();
    void fillFromAverage();
    void fillFromPreviousMonth();
    // The actual sums of a calendar year, by project, month and kind.
    QHash<QString, double> actualsOf(int calendarYear);
    std::optional<qint32> yearIdOf(int calendarYear) const;
    int selectedCalendarYear() const;

    tally::ledger::YearPlan readPlan() const;
    // What is stored changed elsewhere: an unchanged plan is read again.
    void followStored();
    // The texts of the cells a save writes, as shown when read or saved.
    QStringList cellTexts(const tally::widgets::StringGrid* grid) const;
    // What the grids show is what is stored (read or saved just now).
    void rememberStored();
    // A column as wide as its longest text, never below its usual width.
    void fitColumn(tally::widgets::StringGrid* grid, int col);

    tally::ledger::Ledger& ledger_;
    QComboBox* yearBox_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    tally::widgets::StringGrid* expenseGrid_ = nullptr;
    tally::widgets::StringGrid* incomeGrid_ = nullptr;
    QPushButton* lastYearButton_ = nullptr;
    QPushButton* averageButton_ = nullptr;
    QPushButton* previousMonthButton_ = nullptr;
    QPushButton* carryButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    QList<tally::ledger::Named> years_;
    QList<tally::ledger::Named> projects_; // the rows, in order
    int shownYearIndex_ = -1;
    bool changed_ = false; // typed into since read or saved
    bool filling_ = false;
    bool saving_ = false;
    QStringList storedExpenseTexts_;
    QStringList storedIncomeTexts_;
};

} // namespace tally::plan
