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
class TProjectFrame;
namespace tally::widgets {
class TabStrip;
}

// The accounting window: the year, month and project are chosen here, and
// the sheet frame shows the matching month sheet or summary.
class TBuhForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 826;
    static constexpr int kClientHeight = 612;

    explicit TBuhForm(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);

    // The design's size: the window opens at it.
    QSize sizeHint() const override;

    // Takes the current-month mode of the moment, fills the year list and
    // both strips and loads the first view.
    void FormCreate();
    void FormActivate() {}
    void ShowSelection(bool byMonth);
    // False when the user chose to stay on the sheet (nothing written).
    bool SaveSheet(int monthId, int projectId);

    void ComboBox1Change();
    void MonthTabControlChanging(bool& allow);
    void MonthTabControlChange();
    void ProjectTabControlChanging(bool& allow);
    void ProjectTabControlChange();
    void BitBtn1Click();
    void AddProBtnClick();
    void UpdProBtnClick();
    void DelProBtnClick();
    void ProjectFrame1N1Click();
    // Saves a shown month sheet; false (with the error shown) when the
    // window must stay open to keep the user's entries.
    bool FormClose();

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
    int SelectedYearId() const;
    QString SelectedYearText() const;
    // «Все годы» is chosen: the summaries add up every year, and a month of
    // a project shows its sums by year instead of its sheet.
    bool EveryYearChosen() const;
    // The last item of the year list.
    static QString everyYearItem() { return QStringLiteral("Все годы"); }

    QVector<qint32> ProjectIds;
    QVector<qint32> MonthIds;

    QGroupBox* choiceGroup = nullptr;
    QLabel* yearLabel = nullptr;
    QComboBox* yearBox = nullptr;
    QLabel* shownCaption = nullptr; // which year the view shows
    QToolButton* swapButton = nullptr;
    QWidget* bodyPanel = nullptr;
    QWidget* bottomBar = nullptr;
    QWidget* projectButtons = nullptr;
    QWidget* sheetPanel = nullptr;
    QPushButton* AddProBtn = nullptr;
    QPushButton* UpdProBtn = nullptr;
    QPushButton* DelProBtn = nullptr;
    tally::widgets::TabStrip* MonthTabControl = nullptr;
    tally::widgets::TabStrip* ProjectTabControl = nullptr;
    TProjectFrame* sheetFrame = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool sheetShown() const;
    // The shown sheet as the user names it: "Семья, Март 2026".
    QString shownSheetName() const;
    // Saves the shown sheet if there is one; false when saving failed.
    bool saveShownSheet();
    void useSelectedYear();
    // The year, or nothing for every year.
    std::optional<qint32> selectedYear() const;
    // What shownCaption says of the view on show.
    QString shownCaptionText() const;
    // The month strip for the selected year: all months, or in the limited
    // year those up to the limit. The selected month stays where the year
    // shows it; otherwise "Все месяцы" is selected.
    void fillMonthTabs();
    // The name dialog; nothing when it was not confirmed.
    std::optional<QString> askProjectName(const QString& preset);

    tally::ledger::Ledger& ledger_;
    QHBoxLayout* choiceRow_ = nullptr; // the year and what goes with it
    QList<tally::ledger::Named> years_; // the name is the calendar year
    tally::ledger::ShownMonths shownMonths_; // as when the window opened
    int yearIndex_ = -1; // the year whose data the window shows
};
