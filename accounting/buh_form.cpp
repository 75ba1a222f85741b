/*
 * Offers a year list, a strip of months and a strip of projects, and keeps the sheet frame showing
 * what they select: a month sheet for one of each, sums otherwise. Handlers save the sheet on show
 * first, then move the choice and call ShowSelection, which hands the year to the frame and loads
 * the view. Both strips start with a tab for everything, so MonthIds and ProjectIds run one behind
 * the tab numbers. FormCreate has to follow the constructor, as it fills the lists and loads the
 * first view.
 */
#include "accounting/buh_form.h"

#include "accounting/name_project_form.h"
#include "ledger/ledger.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"
#include "platform/widgets/string_grid.h"
#include "platform/widgets/tab_strip.h"
#include "platform/widgets/wheel_focus.h"
#include "sheet/project_frame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QToolButton>
#include <algorithm>

using tally::widgets::guarded;
using tally::widgets::guardedSlot;
using tally::widgets::TabStrip;

namespace {

constexpr int kTopHeight = 49;
constexpr int kBarHeight = 25;
constexpr int kButtonWidth = 97;
// The delete button stands apart, so a click meant for its neighbour
// never lands on it.
constexpr int kDeleteGap = 24;
// Comes to 3 * 97 + 24 = 315 pixels, which the delete button, placed at 218 and 97 wide, fills to
// the end.
constexpr int kProjectBarWidth = 3 * kButtonWidth + kDeleteGap;

// Two arrows pointing at each other's side: exchange the two groups.
QIcon swapIcon()
{
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkBlue, 2));
    // Two lines with one head stroke each, the upper pointing right and the lower pointing left.
    p.drawLine(4, 5, 28, 5);
    p.drawLine(22, 1, 28, 5);
    p.drawLine(4, 11, 28, 11);
    p.drawLine(4, 11, 10, 15);
    return QIcon(pixmap);
}

// What goes with the project, said in the question that deletes it.
QString deleteProjectQuestion(const QString& name, qint64 entries)
{
    // Picks the Russian noun form that fits the number. 1, 21 and 101 take the singular, 2 to 4
    // and 22 to 24 the second form, the rest the third. The two-argument arg() replaces both marks
    // at once, so a "%2" inside a project name stays as typed.
    if (entries == 0)
        return QStringLiteral("Удалить проект «%1»? Операций в нём нет.").arg(name);
    const qint64 last = entries % 10;
    // 11 to 14 break the last-digit rule in every hundred: 11 and 111 end in 1 but take the form
    // for many.
    const bool teens = entries % 100 >= 11 && entries % 100 <= 14;
    const QString count = tally::text::countToText(entries);
    if (last == 1 && !teens)
        return QStringLiteral("Удалить проект «%1» и его %2 операцию за все годы?").arg(name, count);
    if (last >= 2 && last <= 4 && !teens)
        return QStringLiteral("Удалить проект «%1» и все его %2 операции за все годы?").arg(name, count);
    return QStringLiteral("Удалить проект «%1» и все его %2 операций за все годы?").arg(name, count);
}

} // namespace

// Sets up widgets, layouts and connections, leaving the lists for FormCreate to fill. The form
// holds the ledger by reference and hands it to the frame, so the ledger must live longer than the
// form.
TBuhForm::TBuhForm(tally::ledger::Ledger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger)
{
    setObjectName(QStringLiteral("BuhForm"));
    setWindowTitle(QStringLiteral("Бухгалтерия "));
    // The window's sizes are laid out for a font 11 pixels high.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    // Below the design's size the content scrolls, so the totals and the
    // project buttons stay within reach; above it the grids grow.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ContentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With this on, the content widget is stretched to the viewport, while its minimum size of 826
    // by 612 makes the area scroll once the window is smaller.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("Content"));
    content->setMinimumSize(kClientWidth, kClientHeight);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    resize(kClientWidth, kClientHeight);

    choiceGroup = new QGroupBox(QStringLiteral("Выбор параметров"), content);
    choiceGroup->setObjectName(QStringLiteral("GroupBox1"));
    choiceGroup->setFixedHeight(kTopHeight);
    yearLabel = new QLabel(QStringLiteral("Год:"), choiceGroup);
    yearLabel->setObjectName(QStringLiteral("Label1"));
    yearBox = new QComboBox(choiceGroup);
    yearBox->setObjectName(QStringLiteral("ComboBox1"));
    yearBox->setFixedWidth(105);
    yearBox->setAccessibleName(QStringLiteral("Год:"));
    tally::widgets::wheelOnlyWithFocus(yearBox); // scrolling past the list never switches the year
    yearLabel->setBuddy(yearBox);
    shownCaption = new QLabel(choiceGroup);
    shownCaption->setObjectName(QStringLiteral("ShownCaption"));
    // The caption lies outside the row layout, at a fixed place 352 pixels wide (826 - 466 - 8),
    // so it has to be moved by hand if the row's contents change.
    shownCaption->setGeometry(466, 13, kClientWidth - 466 - 8, 34);
    shownCaption->setWordWrap(true);
    swapButton = new QToolButton(choiceGroup);
    swapButton->setObjectName(QStringLiteral("BitBtn1"));
    swapButton->setFixedSize(81, 25);
    swapButton->setIcon(swapIcon());
    swapButton->setIconSize(QSize(32, 16));
    swapButton->setToolTip(QStringLiteral("Поменять данные местами"));
    swapButton->setAccessibleName(QStringLiteral("Поменять данные местами"));
    // The year on the left; the exchange in the middle, over the seam
    // between the two groups.
    choiceRow_ = new QHBoxLayout(choiceGroup);
    choiceRow_->setContentsMargins(8, 0, 8, 0);
    choiceRow_->addWidget(yearLabel);
    choiceRow_->addWidget(yearBox);
    choiceRow_->addStretch(1);
    choiceRow_->addWidget(swapButton);
    choiceRow_->addStretch(1);
    // Repeats the width of the label, the box and the spacing between them on the right side;
    // without it the swap button would sit right of the middle.
    choiceRow_->addSpacing(yearLabel->sizeHint().width() + yearBox->width() + choiceRow_->spacing());

    bodyPanel = new QWidget(content);
    bodyPanel->setObjectName(QStringLiteral("Panel1"));
    sheetPanel = new QWidget(bodyPanel);
    sheetPanel->setObjectName(QStringLiteral("Panel5"));
    MonthTabControl = new TabStrip(sheetPanel);
    MonthTabControl->setObjectName(QStringLiteral("MonthTabControl"));
    MonthTabControl->setFitsTabs(true);
    ProjectTabControl = new TabStrip(sheetPanel);
    ProjectTabControl->setObjectName(QStringLiteral("ProjectTabControl"));
    ProjectTabControl->setShape(QTabBar::RoundedSouth);
    ProjectTabControl->setFitsTabs(true);
    sheetFrame = new TProjectFrame(ledger_, sheetPanel);
    auto* sheetColumn = new QVBoxLayout(sheetPanel);
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    sheetColumn->setSpacing(0);
    sheetColumn->addWidget(MonthTabControl);
    sheetColumn->addWidget(sheetFrame, 1);
    sheetColumn->addWidget(ProjectTabControl);

    bottomBar = new QWidget(bodyPanel);
    bottomBar->setObjectName(QStringLiteral("Panel2"));
    bottomBar->setFixedHeight(kBarHeight);
    projectButtons = new QWidget(bottomBar);
    projectButtons->setObjectName(QStringLiteral("Panel3"));
    projectButtons->setFixedSize(kProjectBarWidth, kBarHeight);
    // Makes a button at a given left edge, disabled. FormCreate enables the one for creating; the
    // other two depend on a project being selected.
    auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, projectButtons);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 0, kButtonWidth, kBarHeight);
        b->setEnabled(false);
        return b;
    };
    AddProBtn = button("AddProBtn", QStringLiteral("Создать проект"), 0);
    UpdProBtn = button("UpdProBtn", QStringLiteral("Редактировать"), kButtonWidth);
    DelProBtn = button("DelProBtn", QStringLiteral("Удалить проект"), 2 * kButtonWidth + kDeleteGap);
    auto* barRow = new QHBoxLayout(bottomBar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addStretch(1);
    barRow->addWidget(projectButtons);

    auto* bodyColumn = new QVBoxLayout(bodyPanel);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(sheetPanel, 1);
    bodyColumn->addWidget(bottomBar);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(choiceGroup);
    column->addWidget(bodyPanel, 1);

    // Connected to activated, which Qt sends for user choices and not for setCurrentIndex, so
    // putting the box back after a failed save does not start another change.
    connect(yearBox, &QComboBox::activated, this, guardedSlot(this, &TBuhForm::ComboBox1Change));
    // A lambda is used because the signal carries a reference to be answered: the strip learns
    // from allow whether it may leave the current tab.
    connect(MonthTabControl, &TabStrip::changing, this,
            [this](bool& allow) { guarded([&] { MonthTabControlChanging(allow); }); });
    connect(MonthTabControl, &TabStrip::changed, this, guardedSlot(this, &TBuhForm::MonthTabControlChange));
    connect(ProjectTabControl, &TabStrip::changing, this,
            [this](bool& allow) { guarded([&] { ProjectTabControlChanging(allow); }); });
    connect(ProjectTabControl, &TabStrip::changed, this, guardedSlot(this, &TBuhForm::ProjectTabControlChange));
    connect(swapButton, &QToolButton::clicked, this, guardedSlot(this, &TBuhForm::BitBtn1Click));
    connect(AddProBtn, &QPushButton::clicked, this, guardedSlot(this, &TBuhForm::AddProBtnClick));
    connect(UpdProBtn, &QPushButton::clicked, this, guardedSlot(this, &TBuhForm::UpdProBtnClick));
    connect(DelProBtn, &QPushButton::clicked, this, guardedSlot(this, &TBuhForm::DelProBtnClick));
    // The action belongs to the frame, but it is routed through this form so that it runs under
    // guardedSlot like the other commands.
    connect(sheetFrame->standingAction, &QAction::triggered, this, guardedSlot(this, &TBuhForm::ProjectFrame1N1Click));
}

QSize TBuhForm::sizeHint() const
{
    return {kClientWidth, kClientHeight};
}

// Call it once: nothing here clears ProjectTabControl or ProjectIds, so another call would add the
// projects again. Month limit, years and yearIndex_ must be in place before fillMonthTabs, which
// uses all of them.
void TBuhForm::FormCreate()
{
    shownMonths_ = ledger_.shownMonths();
    sheetFrame->SetShownMonths(shownMonths_);
    yearBox->clear();
    years_ = ledger_.years();
    for (const tally::ledger::Named& year : years_)
        yearBox->addItem(year.name);
    // Every year is one more item after the real years, at index years_.size(). With no years it
    // is left out and the box stands at -1, no choice.
    if (!years_.isEmpty())
        yearBox->addItem(everyYearItem());
    yearBox->setCurrentIndex(years_.isEmpty() ? -1 : 0);
    yearIndex_ = yearBox->currentIndex();

    fillMonthTabs();
    ProjectTabControl->addTab(QStringLiteral("Все проекты"));
    for (const tally::ledger::Named& project : ledger_.projects()) {
        ProjectTabControl->addTab(project.name);
        ProjectIds.append(project.id);
    }

    AddProBtn->setEnabled(true);
    ShowSelection(true);
}

// The bounds test covers two cases at once, -1 for no years and years_.size() for every year; both
// give 0.
int TBuhForm::SelectedYearId() const
{
    return yearIndex_ >= 0 && yearIndex_ < years_.size() ? years_[yearIndex_].id : 0;
}

QString TBuhForm::SelectedYearText() const
{
    return yearIndex_ >= 0 && yearIndex_ < years_.size() ? years_[yearIndex_].name : QString();
}

// The test for an empty list keeps index 0 of a list without years from reading as every year.
bool TBuhForm::EveryYearChosen() const
{
    return !years_.isEmpty() && yearIndex_ == years_.size();
}

// Nullopt stands for every year only; with no years at all the result holds 0.
std::optional<qint32> TBuhForm::selectedYear() const
{
    return EveryYearChosen() ? std::nullopt : std::optional<qint32>(SelectedYearId());
}

// Brings the month strip in line with the selected year and keeps the chosen month if the year has
// it.
void TBuhForm::fillMonthTabs()
{
    const QList<tally::ledger::Named> months = ledger_.months(selectedYear(), shownMonths_);
    QVector<qint32> ids;
    for (const tally::ledger::Named& month : months)
        ids.append(month.id);
    // Same months, same tabs: returning here keeps the selection and avoids rebuilding. The count
    // test lets the first call through even if the ledger gives no months, so that tab 0 is still
    // created.
    if (MonthTabControl->count() > 0 && ids == MonthIds)
        return;
    const int selected = MonthTabControl->tabIndex();
    // Saved as an id before the lists are cleared, since the same month may stand at another place
    // afterwards. Tab 3, for example, is MonthIds[2].
    const qint32 selectedId = selected > 0 ? MonthIds[selected - 1] : 0;
    MonthTabControl->clearTabs();
    MonthIds.clear();
    MonthTabControl->addTab(QStringLiteral("Все месяцы"));
    for (const tally::ledger::Named& month : months) {
        MonthTabControl->addTab(month.name);
        MonthIds.append(month.id);
    }
    // A month missing from the new list is found at -1, and -1 + 1 selects tab 0, all months.
    MonthTabControl->setTabIndex(selected > 0 ? int(MonthIds.indexOf(selectedId)) + 1 : 0);
}

void TBuhForm::useSelectedYear()
{
    if (EveryYearChosen())
        sheetFrame->SetEveryYear();
    else
        sheetFrame->SetSelectedYear(SelectedYearId(), SelectedYearText());
}

// The single place that turns year, month and project into a view. The year must reach the frame
// first, as ShowSheet is given only the month and the project. The flag byMonth is used in one
// case, the summary of all months and all projects.
void TBuhForm::ShowSelection(bool byMonth)
{
    useSelectedYear();
    // Said before the view loads, so a view that fails to load is not
    // taken for the one named.
    shownCaption->clear();
    const int m = MonthTabControl->tabIndex();
    const int p = ProjectTabControl->tabIndex();
    // Has to stand before the next test, which would otherwise open a sheet though no single year
    // is chosen.
    if (m > 0 && p > 0 && EveryYearChosen())
        sheetFrame->ShowYearsSummary(MonthIds[m - 1], ProjectIds[p - 1]);
    else if (m > 0 && p > 0)
        sheetFrame->ShowSheet(MonthIds[m - 1], ProjectIds[p - 1]);
    else if (m <= 0 && p <= 0)
        sheetFrame->ShowAllSummary(byMonth);
    else if (m > 0)
        sheetFrame->ShowMonthSummary(MonthIds[m - 1]);
    else
        sheetFrame->ShowProjectSummary(ProjectIds[p - 1]);
    // Reached only if the view loaded without an exception; after a failed load the caption stays
    // empty.
    shownCaption->setText(shownCaptionText());
}

// The sheet case comes first, then a single year, then every year. Within every year, a month of a
// project gets its own text, which tells the user how to reach a sheet.
QString TBuhForm::shownCaptionText() const
{
    if (sheetShown())
        return QStringLiteral("Лист: %1").arg(shownSheetName());
    if (!EveryYearChosen())
        return yearIndex_ < 0 ? QString() : QStringLiteral("Суммы за %1 год").arg(SelectedYearText());
    if (MonthTabControl->tabIndex() > 0 && ProjectTabControl->tabIndex() > 0)
        return QStringLiteral("%1, %2: суммы по годам. Чтобы открыть лист, выберите год")
            .arg(ProjectTabControl->tabText(ProjectTabControl->tabIndex()),
                 MonthTabControl->tabText(MonthTabControl->tabIndex()));
    return QStringLiteral("Суммы за все годы");
}

// Needs a month tab, a project tab and one year. Code that indexes the id lists with tabIndex() -
// 1 for a sheet depends on this having been checked.
bool TBuhForm::sheetShown() const
{
    return MonthTabControl->tabIndex() > 0 && ProjectTabControl->tabIndex() > 0 && !EveryYearChosen();
}

bool TBuhForm::SaveSheet(int monthId, int projectId)
{
    return sheetFrame->SaveSheet(monthId, projectId);
}

// Meant for a sheet on show; at tab 0 or with every year chosen the parts would not name a sheet.
QString TBuhForm::shownSheetName() const
{
    return QStringLiteral("%1, %2 %3")
        .arg(ProjectTabControl->tabText(ProjectTabControl->tabIndex()),
             MonthTabControl->tabText(MonthTabControl->tabIndex()), SelectedYearText());
}

// Called before the choice on show is left and before closing. No sheet counts as success; a
// refusal by the frame and an exception both end as false, the exception after it has been shown.
bool TBuhForm::saveShownSheet()
{
    if (!sheetShown())
        return true;
    try {
        // A server may take its time, up to the bounds of the connection.
        const tally::widgets::BusyCursor busy;
        // SaveSheet is given no year, so the frame must still hold the old one; that is why
        // callers save before ShowSelection passes on a new year.
        return SaveSheet(MonthIds[MonthTabControl->tabIndex() - 1], ProjectIds[ProjectTabControl->tabIndex() - 1]);
    } catch (...) {
        tally::widgets::ErrorDisplay::showCurrentException();
        return false;
    }
}

// While this runs, yearBox already shows the new year and yearIndex_ still holds the old one. Only
// a successful save, or having no sheet, lets yearIndex_ follow.
void TBuhForm::ComboBox1Change()
{
    // Picking the item already selected also sends the signal; leaving here spares a save and a
    // reload.
    if (yearBox->currentIndex() == yearIndex_)
        return;
    // The sheet on show belongs to the year being left.
    if (!saveShownSheet()) {
        yearBox->setCurrentIndex(yearIndex_);
        return;
    }
    yearIndex_ = yearBox->currentIndex();
    // Before the view is loaded, because the new year may not show the selected month, and
    // ShowSelection reads its month from the strip.
    fillMonthTabs();
    ShowSelection(true);
}

// Saves by the strip's current index, so the strip must ask before it moves: once it had moved,
// the old sheet would be stored under the new month.
void TBuhForm::MonthTabControlChanging(bool& allow)
{
    allow = saveShownSheet();
}

void TBuhForm::MonthTabControlChange()
{
    ShowSelection(true);
}

void TBuhForm::ProjectTabControlChanging(bool& allow)
{
    allow = saveShownSheet();
}

// Also called by hand wherever the code selects a project tab itself. The last two buttons act on
// one project, so tab 0 disables them.
void TBuhForm::ProjectTabControlChange()
{
    ShowSelection(false);
    const bool project = ProjectTabControl->tabIndex() > 0;
    UpdProBtn->setEnabled(project);
    DelProBtn->setEnabled(project);
}

// All checks come before saving and moving, so an entry that cannot be shown leaves the form as it
// is. A false result likewise means that nothing has moved.
bool TBuhForm::showEntry(const tally::ledger::SheetKey& sheet, tally::ledger::Kind kind, std::optional<int> row)
{
    const auto [yearId, monthId, projectId] = sheet;
    const auto year = std::find_if(years_.cbegin(), years_.cend(),
                                   [&](const tally::ledger::Named& y) { return y.id == yearId; });
    if (year == years_.cend())
        throw tally::Error(QStringLiteral("Года этой записи больше нет в справочнике лет"));
    // Uses the entry's own year, which need not be the selected one, with the same month limit the
    // strip is filled by.
    const QList<tally::ledger::Named> months = ledger_.months(yearId, shownMonths_);
    if (std::none_of(months.cbegin(), months.cend(), [&](const tally::ledger::Named& m) { return m.id == monthId; }))
        throw tally::Error(QStringLiteral("Месяц этой записи не показывается в окне бухгалтерии: "
                                          "в режиме «Тек.Месяц» в текущем году показываются месяцы до текущего"));
    // Position in ProjectIds plus one is the tab number; a project not found gives 0 and is
    // refused below.
    const int project = ProjectIds.indexOf(projectId) + 1;
    if (project <= 0)
        throw tally::Error(QStringLiteral("Проекта этой записи больше нет"));
    // The sheet on show belongs to the choice being left.
    if (!saveShownSheet())
        return false;
    const int yearIndex = int(year - years_.cbegin());
    yearBox->setCurrentIndex(yearIndex);
    // Setting the box does not trigger ComboBox1Change, so the stored year and the month strip are
    // brought up to date here, in that order.
    if (yearIndex != yearIndex_) {
        yearIndex_ = yearIndex;
        fillMonthTabs();
    }
    // The tab is computed after a possible refill, when MonthIds matches the strip again.
    MonthTabControl->setTabIndex(int(MonthIds.indexOf(monthId)) + 1);
    ProjectTabControl->setTabIndex(project);
    ProjectTabControlChange(); // the sheet, and the project buttons
    tally::widgets::StringGrid* grid =
        kind == tally::ledger::Kind::Income ? sheetFrame->incomeGrid : sheetFrame->expenseGrid;
    constexpr int kNameCol = 2;
    // Line numbers start at 1, so row 0 is refused, and so is a row past the end: a grid with
    // rowCount() 5 accepts 1 to 4. An unfit row is ignored, and the sheet stays open with no cell
    // selected here.
    if (row && *row >= 1 && *row < grid->rowCount()) {
        grid->selectCell(kNameCol, *row);
        // A jump by keyboard: the grid frames its current cell only after
        // one, and the window may have been opened by a double click.
        grid->setFocus(Qt::ShortcutFocusReason);
    }
    return true;
}

void TBuhForm::BitBtn1Click()
{
    sheetFrame->SwapGroups();
}

// Limit and preset have to be set before exec(), which blocks until the dialog closes. A cancelled
// dialog gives nullopt, so it cannot be confused with an entered name.
std::optional<QString> TBuhForm::askProjectName(const QString& preset)
{
    TNamePrForm dialog(this);
    dialog.MaxLength = ledger_.textColumnLength(QStringLiteral("PROJECTS"), QStringLiteral("NAME"));
    dialog.LabeledEdit1->setText(preset);
    dialog.exec();
    if (!dialog.Accepted)
        return std::nullopt;
    return dialog.LabeledEdit1->text();
}

// Asks for the name first, so cancelling changes nothing. The open sheet is saved next, because
// the selection moves on to the new project's tab.
void TBuhForm::AddProBtnClick()
{
    const std::optional<QString> name = askProjectName(QString());
    if (!name || !saveShownSheet())
        return;
    // Standing operations go into a sheet, so into one year's only.
    const int m = EveryYearChosen() ? 0 : MonthTabControl->tabIndex();
    // The month is left out when tab 0 or every year is selected.
    const std::optional<qint32> month = m > 0 ? std::optional<qint32>(MonthIds[m - 1]) : std::nullopt;
    // Stored first: a failure leaves no tab without its project.
    const qint32 id = ledger_.createProject(*name, month, SelectedYearId());
    // Added at the end of both the strip and ProjectIds, which keeps their order equal; the last
    // tab, count() - 1, is then the new project.
    ProjectTabControl->addTab(*name);
    ProjectIds.append(id);
    ProjectTabControl->setTabIndex(ProjectTabControl->count() - 1);
    ProjectTabControlChange();
}

void TBuhForm::UpdProBtnClick()
{
    const int p = ProjectTabControl->tabIndex();
    if (p <= 0)
        return;
    const std::optional<QString> name = askProjectName(ProjectTabControl->tabText(p));
    if (!name)
        return;
    // The ledger comes first, so a name it rejects with an exception does not reach the tab. The
    // caption is renewed because it can include the project's name.
    ledger_.renameProject(ProjectIds[p - 1], *name);
    ProjectTabControl->setTabText(p, *name);
    shownCaption->setText(shownCaptionText());
}

// The count in the question covers the project's entries as the ledger reports them, not just
// those of the sheet on show. Unsaved entries are dropped rather than saved, since their project
// goes away.
void TBuhForm::DelProBtnClick()
{
    const int p = ProjectTabControl->tabIndex();
    if (p <= 0)
        return;
    if (!tally::widgets::MessageBoxes::confirm(
            deleteProjectQuestion(ProjectTabControl->tabText(p), ledger_.projectEntryCount(ProjectIds[p - 1]))))
        return;
    ledger_.deleteProject(ProjectIds[p - 1]);
    // The deleted project is gone from the strip, the ids and the flags
    // before anything else can fail, so its sheet is never saved under a
    // deleted or another id.
    sheetFrame->ExpensesChanged = false;
    sheetFrame->IncomeChanged = false;
    // Ids and tabs lose the same project, p - 1 in the one and p in the other; doing only one
    // would shift the later projects onto their neighbours' ids.
    ProjectIds.remove(p - 1);
    ProjectTabControl->removeTab(p);
    ProjectTabControl->setTabIndex(0);
    // Done before the reload: if loading the next view throws, ProjectTabControlChange does not
    // reach its own lines for these buttons.
    UpdProBtn->setEnabled(false);
    DelProBtn->setEnabled(false);
    // Empties the grids of the deleted project's lines before the next view is loaded, so they do
    // not stay visible if that load fails.
    sheetFrame->ClearGrids();
    sheetFrame->InitGrids(false);
    ProjectTabControlChange();
}

void TBuhForm::ProjectFrame1N1Click()
{
    sheetFrame->N1Click();
}

bool TBuhForm::FormClose()
{
    return saveShownSheet();
}

// A successful save closes without a question; a failed one leaves the decision to the user, and
// declining keeps the form open with the entries. The name in the question can be built because a
// failed save means that a sheet is on show.
void TBuhForm::closeEvent(QCloseEvent* event)
{
    bool close = true;
    guarded([&] {
        close = FormClose()
            || tally::widgets::MessageBoxes::confirm(
                QStringLiteral("Изменения листа «%1» не сохранены. Закрыть окно без сохранения?").arg(shownSheetName()));
    });
    if (close) {
        event->accept();
    } else {
        event->ignore();
    }
}
