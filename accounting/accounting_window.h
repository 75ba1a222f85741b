#pragma once

#include "ledger/ledger.h"

#include <QList>
#include <optional>
#include <QString>
#include <QVector>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
namespace tally::sheet {
class SheetFrame;
}
namespace tally::widgets {
class TabStrip;
}

namespace tally::accounting {

// The accounting window: the year, month and project are chosen here, and
// the sheet frame shows the matching month sheet or summary.
class AccountingWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 826;
    static constexpr int kClientHeight = 612;

    explicit AccountingWindow(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);

    // The design's size: the window opens at it.
    QSize sizeHint() const override;

    // Takes the current-month mode of the moment, fills the year list and
    // both strips and loads the first view.
    void fillChoices();
    // Saves a shown month sheet; false (with the error shown) when the
    // window must stay open to keep the user's entries.
    bool saveBeforeClosing();

    // Goes to one entry, as the user's choices would: a sheet on show is
    // saved first (false, with the error shown, when it cannot be), then
    // the year, month and project are chosen and their sheet shown, and
    // the name cell of line `row` (1-based, in the order the sheet lists
    // the entries of the kind) is selected; no row selects nothing. Throws
    // tally::Error when this window has no such year, month or project
    // (deleted since, or a month the current-month mode does not show in
    // the current year).
    bool showEntry(const tally::ledger::SheetKey& sheet, tally::ledger::Kind kind, std::optional<int> row);

    // The year this window works in: its id and calendar year (GOD as text);
    // 0 and "" while every year is chosen.
    int selectedYearId() const;
    QString selectedYearText() const;
    // «Все годы» is chosen: the summaries add up every year, and a month of
    // a project shows its sums by year instead of its sheet.
    bool everyYearChosen() const;
    // The last item of the year list.
    static QString everyYearItem() { return QStringLiteral("Все годы"); }

    // The projects' ids in the order of their tabs.
    const QVector<qint32>& projectIds() const { return projectIds_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showSelection(bool byMonth);
    void yearChosen();
    void monthTabChanging(bool& allow);
    void monthTabChanged();
    void projectTabChanging(bool& allow);
    void projectTabChanged();
    void swapSides();
    void addProject();
    void renameProject();
    void deleteProject();
    // What is stored changed: the project tabs follow the projects stored
    // (added, renamed, deleted elsewhere), the one on show staying.
    void followProjects();

    QVector<qint32> projectIds_;
    QVector<qint32> monthIds_;

    QGroupBox* choiceGroup_ = nullptr;
    QLabel* yearLabel_ = nullptr;
    QComboBox* yearBox_ = nullptr;
    QLabel* shownCaption_ = nullptr; // which year the view shows
    QToolButton* swapButton_ = nullptr;
    QWidget* bodyPanel_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QWidget* projectButtons_ = nullptr;
    QWidget* sheetPanel_ = nullptr;
    QPushButton* addProjectButton_ = nullptr;
    QPushButton* renameProjectButton_ = nullptr;
    QPushButton* deleteProjectButton_ = nullptr;
    tally::widgets::TabStrip* monthTabs_ = nullptr;
    tally::widgets::TabStrip* projectTabs_ = nullptr;
    tally::sheet::SheetFrame* sheetFrame_ = nullptr;

    bool sheetShown() const;
    // The shown sheet's key: the frame's year, the chosen month and project.
    tally::ledger::SheetKey shownSheet() const;
    // The shown sheet as the user names it: "Семья, Март 2026".
    QString shownSheetName() const;
    // Saves the shown sheet if there is one; false when saving failed.
    bool saveShownSheet();
    void useSelectedYear();
    // The year, or nothing for every year.
    std::optional<qint32> selectedYear() const;
    // What shownCaption_ says of the view on show.
    QString shownCaptionText() const;
    // The month strip for the selected year: all months, or in the limited
    // year those up to the limit. The selected month stays where the year
    // shows it; otherwise "Все месяцы" is selected.
    void fillMonthTabs();
    // The name dialog; nothing when it was not confirmed.
    std::optional<QString> askProjectName(const QString& preset);

    tally::ledger::Ledger& ledger_;
    QHBoxLayout* choiceRow_ = nullptr;       // the year and what goes with it
    QList<tally::ledger::Named> years_;      // the name is the calendar year
    tally::ledger::ShownMonths shownMonths_; // as when the window opened
    int yearIndex_ = -1;                     // the year whose data the window shows
};

} // namespace tally::accounting
