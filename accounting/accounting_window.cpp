/*
 * Lets the user pick a year, a month and a project, and shows the sheet or summary that matches.
 * The choice lives in yearIndex_ and the two tab strips, and showSelection turns it into one call
 * on the sheet frame. A change of choice keeps an order: saveShownSheet stores the sheet under the
 * old choice and can refuse the move, then the choice changes, then the new view loads. Tab 0 of a
 * strip means all, so tab n belongs to entry n - 1 of monthIds_ or projectIds_, and strip and ids
 * must change together.
 */
#include "accounting/accounting_window.h"

#include "accounting/project_name_dialog.h"
#include "ledger/ledger.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"
#include "platform/widgets/string_grid.h"
#include "platform/widgets/tab_strip.h"
#include "platform/widgets/wheel_focus.h"
#include "sheet/sheet_frame.h"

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

namespace tally::accounting {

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
// Three buttons and the gap: 3 * 97 + 24 = 315 pixels. The delete button starts at 2 * 97 + 24 =
// 218 and ends exactly at this width.
constexpr int kProjectBarWidth = 3 * kButtonWidth + kDeleteGap;

// Two arrows pointing at each other's side: exchange the two groups.
QIcon swapIcon()
{
    // The same 32 by 16 as the button's icon size, so the lines are not scaled. Each arrow is a
    // shaft with one head stroke, which keeps the two apart in so little height.
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkBlue, 2));
    p.drawLine(4, 5, 28, 5);
    p.drawLine(22, 1, 28, 5);
    p.drawLine(4, 11, 28, 11);
    p.drawLine(4, 11, 10, 15);
    return QIcon(pixmap);
}

// What goes with the project, said in the question that deletes it.
QString deleteProjectQuestion(const QString& name, qint64 entries)
{
    if (entries == 0)
        return QStringLiteral("Удалить проект «%1»? Операций в нём нет.").arg(name);
    // Russian picks the noun's form by the last digit, except for 11 to 14, which take the form
    // for many. So 21 gives «операцию», 22 gives «операции», and 5, 11 and 112 give «операций».
    const qint64 last = entries % 10;
    const bool teens = entries % 100 >= 11 && entries % 100 <= 14;
    const QString count = tally::text::countToText(entries);
    if (last == 1 && !teens)
        return QStringLiteral("Удалить проект «%1» и его %2 операцию за все годы?").arg(name, count);
    if (last >= 2 && last <= 4 && !teens)
        return QStringLiteral("Удалить проект «%1» и все его %2 операции за все годы?").arg(name, count);
    return QStringLiteral("Удалить проект «%1» и все его %2 операций за все годы?").arg(name, count);
}

} // namespace

// Builds the widgets and connections, without reading years, months or projects. The lists stay
// empty and the project buttons disabled until fillChoices runs.
AccountingWindow::AccountingWindow(tally::ledger::Ledger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger)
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
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("Content"));
    content->setMinimumSize(kClientWidth, kClientHeight);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    resize(kClientWidth, kClientHeight);

    choiceGroup_ = new QGroupBox(QStringLiteral("Выбор параметров"), content);
    choiceGroup_->setObjectName(QStringLiteral("GroupBox1"));
    choiceGroup_->setFixedHeight(kTopHeight);
    yearLabel_ = new QLabel(QStringLiteral("Год:"), choiceGroup_);
    yearLabel_->setObjectName(QStringLiteral("Label1"));
    yearBox_ = new QComboBox(choiceGroup_);
    yearBox_->setObjectName(QStringLiteral("ComboBox1"));
    yearBox_->setFixedWidth(105);
    yearBox_->setAccessibleName(QStringLiteral("Год:"));
    tally::widgets::wheelOnlyWithFocus(yearBox_); // scrolling past the list never switches the year
    yearLabel_->setBuddy(yearBox_);
    shownCaption_ = new QLabel(choiceGroup_);
    shownCaption_->setObjectName(QStringLiteral("ShownCaption"));
    // Placed by hand, outside choiceRow_: it starts at 466 and ends 8 pixels short of the design's
    // width, so it is 826 - 466 - 8 = 352 wide.
    shownCaption_->setGeometry(466, 13, kClientWidth - 466 - 8, 34);
    shownCaption_->setWordWrap(true);
    swapButton_ = new QToolButton(choiceGroup_);
    swapButton_->setObjectName(QStringLiteral("BitBtn1"));
    swapButton_->setFixedSize(81, 25);
    swapButton_->setIcon(swapIcon());
    swapButton_->setIconSize(QSize(32, 16));
    swapButton_->setToolTip(QStringLiteral("Поменять данные местами"));
    swapButton_->setAccessibleName(QStringLiteral("Поменять данные местами"));
    // The year on the left; the exchange in the middle, over the seam
    // between the two groups.
    choiceRow_ = new QHBoxLayout(choiceGroup_);
    choiceRow_->setContentsMargins(8, 0, 8, 0);
    choiceRow_->addWidget(yearLabel_);
    choiceRow_->addWidget(yearBox_);
    choiceRow_->addStretch(1);
    choiceRow_->addWidget(swapButton_);
    choiceRow_->addStretch(1);
    // An empty stretch as wide as the label, the gap and the year box on the left. With equal
    // widths at both ends, the two stretches around the button keep it in the middle. The label's
    // text and the box's width must be set before this sum is taken.
    choiceRow_->addSpacing(yearLabel_->sizeHint().width() + yearBox_->width() + choiceRow_->spacing());

    bodyPanel_ = new QWidget(content);
    bodyPanel_->setObjectName(QStringLiteral("Panel1"));
    sheetPanel_ = new QWidget(bodyPanel_);
    sheetPanel_->setObjectName(QStringLiteral("Panel5"));
    monthTabs_ = new TabStrip(sheetPanel_);
    monthTabs_->setObjectName(QStringLiteral("MonthTabControl"));
    monthTabs_->setFitsTabs(true);
    projectTabs_ = new TabStrip(sheetPanel_);
    projectTabs_->setObjectName(QStringLiteral("ProjectTabControl"));
    projectTabs_->setShape(QTabBar::RoundedSouth);
    projectTabs_->setFitsTabs(true);
    sheetFrame_ = new tally::sheet::SheetFrame(ledger_, sheetPanel_);
    auto* sheetColumn = new QVBoxLayout(sheetPanel_);
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    sheetColumn->setSpacing(0);
    sheetColumn->addWidget(monthTabs_);
    // The stretch factor gives the frame all the extra height; the strips above and below keep
    // theirs.
    sheetColumn->addWidget(sheetFrame_, 1);
    sheetColumn->addWidget(projectTabs_);

    bottomBar_ = new QWidget(bodyPanel_);
    bottomBar_->setObjectName(QStringLiteral("Panel2"));
    bottomBar_->setFixedHeight(kBarHeight);
    projectButtons_ = new QWidget(bottomBar_);
    projectButtons_->setObjectName(QStringLiteral("Panel3"));
    projectButtons_->setFixedSize(kProjectBarWidth, kBarHeight);
    auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, projectButtons_);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 0, kButtonWidth, kBarHeight);
        // fillChoices enables the add button; projectTabChanged enables the other two while a
        // project's tab is selected.
        b->setEnabled(false);
        return b;
    };
    addProjectButton_ = button("AddProBtn", QStringLiteral("Создать проект"), 0);
    renameProjectButton_ = button("UpdProBtn", QStringLiteral("Редактировать"), kButtonWidth);
    deleteProjectButton_ = button("DelProBtn", QStringLiteral("Удалить проект"), 2 * kButtonWidth + kDeleteGap);
    auto* barRow = new QHBoxLayout(bottomBar_);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addStretch(1);
    barRow->addWidget(projectButtons_);

    auto* bodyColumn = new QVBoxLayout(bodyPanel_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(sheetPanel_, 1);
    bodyColumn->addWidget(bottomBar_);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(choiceGroup_);
    column->addWidget(bodyPanel_, 1);

    // activated comes from the user's choice and not from setCurrentIndex, so fillChoices,
    // showEntry and the step back in yearChosen can move the box without starting yearChosen
    // again.
    connect(yearBox_, &QComboBox::activated, this, guardedSlot(this, &AccountingWindow::yearChosen));
    // allow is passed on by reference, so the answer written by monthTabChanging gets back to the
    // strip that asked.
    connect(monthTabs_, &TabStrip::changing, this, [this](bool& allow) { guarded([&] { monthTabChanging(allow); }); });
    connect(monthTabs_, &TabStrip::changed, this, guardedSlot(this, &AccountingWindow::monthTabChanged));
    connect(projectTabs_, &TabStrip::changing, this,
            [this](bool& allow) { guarded([&] { projectTabChanging(allow); }); });
    connect(projectTabs_, &TabStrip::changed, this, guardedSlot(this, &AccountingWindow::projectTabChanged));
    connect(swapButton_, &QToolButton::clicked, this, guardedSlot(this, &AccountingWindow::swapSides));
    connect(addProjectButton_, &QPushButton::clicked, this, guardedSlot(this, &AccountingWindow::addProject));
    connect(renameProjectButton_, &QPushButton::clicked, this, guardedSlot(this, &AccountingWindow::renameProject));
    connect(deleteProjectButton_, &QPushButton::clicked, this, guardedSlot(this, &AccountingWindow::deleteProject));
    // This can arrive in the middle of this window's own writes, for example inside createProject
    // or deleteProject. Code after such a write therefore looks ids up again instead of trusting
    // an earlier position.
    connect(&ledger_.events(), &tally::ledger::LedgerEvents::storedChanged, this,
            guardedSlot(this, &AccountingWindow::followProjects));
}

// Brings the strip in line with the stored projects in place: removes tabs whose project is gone,
// then adds and renames, then selects the same project again. The view itself is not reloaded, so
// entries being typed into a shown sheet are left alone.
void AccountingWindow::followProjects()
{
    if (projectTabs_->count() == 0)
        return; // not filled yet
    QList<tally::ledger::Named> projects;
    try {
        projects = ledger_.projects();
    } catch (...) {
        // Told inside the write that changed them: the tabs stay, and what
        // the user does next says what is wrong, in its own words.
        return;
    }
    const int shown = projectTabs_->tabIndex();
    // Remembered by id because the removals below can shift its position.
    const qint32 shownId = shown > 0 ? projectIds_[shown - 1] : 0;
    // Gone elsewhere: its tab goes, unless it is the one on show.
    for (int i = int(projectIds_.size()) - 1; i >= 0; --i) {
        // Walked from the end, so a removal does not move the entries still to be checked. With
        // ids 4, 7, 9 and project 9 on show, losing 7 removes entry 1 and tab 2; project 9 then
        // sits at tab 2 and is selected there.
        const qint32 id = projectIds_[i];
        const bool stored = std::any_of(projects.begin(), projects.end(), [id](const auto& p) { return p.id == id; });
        // The project on show is spared even when it is no longer stored, since its sheet may hold
        // unsaved entries. deleteProject relies on this and removes that tab itself.
        if (!stored && id != shownId) {
            projectIds_.remove(i);
            projectTabs_->removeTab(i + 1);
        }
    }
    for (const tally::ledger::Named& project : projects) {
        const int index = int(projectIds_.indexOf(project.id));
        if (index < 0) {
            // A new project goes to the end of both the strip and the ids, whatever its place in
            // the stored order, so the tabs already there do not move.
            projectTabs_->addTab(project.name);
            projectIds_.append(project.id);
        } else if (projectTabs_->tabText(index + 1) != project.name) {
            projectTabs_->setTabText(index + 1, project.name);
        }
    }
    // The id is still in the list here, because the removal loop never drops the one on show.
    projectTabs_->setTabIndex(shown > 0 ? int(projectIds_.indexOf(shownId)) + 1 : 0);
    // The caption quotes the project's tab, which may just have been renamed.
    shownCaption_->setText(shownCaptionText());
}

QSize AccountingWindow::sizeHint() const
{
    return {kClientWidth, kClientHeight};
}

// Meant to run once per window: the project tabs and projectIds_ are appended to, not cleared
// first.
void AccountingWindow::fillChoices()
{
    shownMonths_ = ledger_.shownMonths();
    // The frame gets the same month limit as the month strip, before the first view is loaded.
    sheetFrame_->setShownMonths(shownMonths_);
    yearBox_->clear();
    years_ = ledger_.years();
    for (const tally::ledger::Named& year : years_)
        yearBox_->addItem(year.name);
    // The item for every year follows the real ones, so its index equals years_.size(): with three
    // years they are 0 to 2 and it is 3. With no years it is left out and the index stays -1.
    if (!years_.isEmpty())
        yearBox_->addItem(everyYearItem());
    yearBox_->setCurrentIndex(years_.isEmpty() ? -1 : 0);
    yearIndex_ = yearBox_->currentIndex();

    fillMonthTabs();
    projectTabs_->addTab(QStringLiteral("Все проекты"));
    for (const tally::ledger::Named& project : ledger_.projects()) {
        projectTabs_->addTab(project.name);
        projectIds_.append(project.id);
    }

    addProjectButton_->setEnabled(true);
    showSelection(true);
}

// Gives 0 for both "no year" and "every year"; everyYearChosen tells the two apart.
int AccountingWindow::selectedYearId() const
{
    return yearIndex_ >= 0 && yearIndex_ < years_.size() ? years_[yearIndex_].id : 0;
}

QString AccountingWindow::selectedYearText() const
{
    return yearIndex_ >= 0 && yearIndex_ < years_.size() ? years_[yearIndex_].name : QString();
}

bool AccountingWindow::everyYearChosen() const
{
    return !years_.isEmpty() && yearIndex_ == years_.size();
}

// With an empty year list this returns 0, not nothing: an empty optional strictly means every
// year.
std::optional<qint32> AccountingWindow::selectedYear() const
{
    return everyYearChosen() ? std::nullopt : std::optional<qint32>(selectedYearId());
}

// Rebuilds the strip for the year in yearIndex_, which must be set first. It selects a tab but
// loads no view; callers do that afterwards.
void AccountingWindow::fillMonthTabs()
{
    const QList<tally::ledger::Named> months = ledger_.months(selectedYear(), shownMonths_);
    QVector<qint32> ids;
    for (const tally::ledger::Named& month : months)
        ids.append(month.id);
    // The same months need no rebuild. The count is checked as well, because on the first call an
    // empty month list would equal the empty monthIds_ and the tab for all months would never be
    // added.
    if (monthTabs_->count() > 0 && ids == monthIds_)
        return;
    const int selected = monthTabs_->tabIndex();
    // Read before the ids are cleared; afterwards the tab index alone would no longer tell which
    // month it was.
    const qint32 selectedId = selected > 0 ? monthIds_[selected - 1] : 0;
    monthTabs_->clearTabs();
    monthIds_.clear();
    monthTabs_->addTab(QStringLiteral("Все месяцы"));
    for (const tally::ledger::Named& month : months) {
        monthTabs_->addTab(month.name);
        monthIds_.append(month.id);
    }
    // A month missing from the new year gives indexOf -1, and -1 + 1 = 0 selects the tab for all
    // months. With months 1 to 3 and the third selected, a year offering 1 and 2 falls back this
    // way.
    monthTabs_->setTabIndex(selected > 0 ? int(monthIds_.indexOf(selectedId)) + 1 : 0);
}

void AccountingWindow::useSelectedYear()
{
    if (everyYearChosen())
        sheetFrame_->setEveryYear();
    else
        sheetFrame_->setSelectedYear(selectedYearId(), selectedYearText());
}

// Picks the view from the two tabs and the year. Both chosen: a sheet, or sums by year when every
// year is chosen. One chosen: that month's or project's summary. Neither: the overall summary, the
// one case where byMonth matters; it is true after a month or year change and false after a
// project change.
void AccountingWindow::showSelection(bool byMonth)
{
    // Comes first because shownSheet takes its year from the frame, not from yearIndex_.
    useSelectedYear();
    // Said before the view loads, so a view that fails to load is not
    // taken for the one named.
    shownCaption_->clear();
    // Index 0 is the tab for all and a negative one means no tab, so both count as nothing chosen
    // below.
    const int m = monthTabs_->tabIndex();
    const int p = projectTabs_->tabIndex();
    if (m > 0 && p > 0 && everyYearChosen())
        sheetFrame_->showYearsSummary(monthIds_[m - 1], projectIds_[p - 1]);
    else if (m > 0 && p > 0)
        sheetFrame_->showSheet(shownSheet());
    else if (m <= 0 && p <= 0)
        sheetFrame_->showAllSummary(byMonth);
    else if (m > 0)
        sheetFrame_->showMonthSummary(monthIds_[m - 1]);
    else
        sheetFrame_->showProjectSummary(projectIds_[p - 1]);
    // Reached only when the view call above did not throw.
    shownCaption_->setText(shownCaptionText());
}

QString AccountingWindow::shownCaptionText() const
{
    if (sheetShown())
        return QStringLiteral("Лист: %1").arg(shownSheetName());
    // A negative index here means there are no years to name, so the caption stays empty.
    if (!everyYearChosen())
        return yearIndex_ < 0 ? QString() : QStringLiteral("Суммы за %1 год").arg(selectedYearText());
    if (monthTabs_->tabIndex() > 0 && projectTabs_->tabIndex() > 0)
        return QStringLiteral("%1, %2: суммы по годам. Чтобы открыть лист, выберите год")
            .arg(projectTabs_->tabText(projectTabs_->tabIndex()), monthTabs_->tabText(monthTabs_->tabIndex()));
    return QStringLiteral("Суммы за все годы");
}

// Answers from the window's own choice, without asking the frame. Whoever needs a SheetKey or a
// sheet name must check this first.
bool AccountingWindow::sheetShown() const
{
    return monthTabs_->tabIndex() > 0 && projectTabs_->tabIndex() > 0 && !everyYearChosen();
}

// Needs a tab above 0 in both strips, otherwise the ids are read at -1. The year is the one last
// given to the frame, so the key still names the old year while the year box already shows the new
// one.
tally::ledger::SheetKey AccountingWindow::shownSheet() const
{
    return {sheetFrame_->selectedYearId(), monthIds_[monthTabs_->tabIndex() - 1],
            projectIds_[projectTabs_->tabIndex() - 1]};
}

QString AccountingWindow::shownSheetName() const
{
    return QStringLiteral("%1, %2 %3")
        .arg(projectTabs_->tabText(projectTabs_->tabIndex()), monthTabs_->tabText(monthTabs_->tabIndex()),
             selectedYearText());
}

// The gate before leaving a sheet. True means the move may go on, also when no sheet is shown;
// false comes from saveSheet itself or from an exception, which is shown here and goes no further.
bool AccountingWindow::saveShownSheet()
{
    if (!sheetShown())
        return true;
    try {
        // A server may take its time, up to the bounds of the connection.
        const tally::widgets::BusyCursor busy;
        return sheetFrame_->saveSheet(shownSheet());
    } catch (...) {
        // The busy cursor object belongs to the try block, so it is already destroyed when the
        // error is displayed.
        tally::widgets::ErrorDisplay::showCurrentException();
        return false;
    }
}

void AccountingWindow::yearChosen()
{
    // Picking the item that is already current also raises activated; nothing has to be saved or
    // loaded then.
    if (yearBox_->currentIndex() == yearIndex_)
        return;
    // The sheet on show belongs to the year being left.
    if (!saveShownSheet()) {
        // yearIndex_ has not moved yet, so it still holds the year to go back to.
        yearBox_->setCurrentIndex(yearIndex_);
        return;
    }
    yearIndex_ = yearBox_->currentIndex();
    // Before showSelection, which reads the month tab and its id: the new year may offer fewer
    // months.
    fillMonthTabs();
    showSelection(true);
}

void AccountingWindow::monthTabChanging(bool& allow)
{
    // saveShownSheet builds its key from the strip's current index, so this has to run while the
    // strip still reports the tab being left.
    allow = saveShownSheet();
}

void AccountingWindow::monthTabChanged()
{
    showSelection(true);
}

void AccountingWindow::projectTabChanging(bool& allow)
{
    allow = saveShownSheet();
}

// Besides the strip's signal, showEntry, addProject and deleteProject call this directly after
// moving the tab, to load the view and set the buttons in one step.
void AccountingWindow::projectTabChanged()
{
    showSelection(false);
    const bool project = projectTabs_->tabIndex() > 0;
    renameProjectButton_->setEnabled(project);
    deleteProjectButton_->setEnabled(project);
}

// Checks the year, month and project before it saves or moves anything, so a throw from these
// checks leaves the window's choice as it was.
bool AccountingWindow::showEntry(const tally::ledger::SheetKey& sheet, tally::ledger::Kind kind, std::optional<int> row)
{
    // Unpacked by position: year, month, project, the same order in which shownSheet fills the
    // key.
    const auto [yearId, monthId, projectId] = sheet;
    const auto year =
        std::find_if(years_.cbegin(), years_.cend(), [&](const tally::ledger::Named& y) { return y.id == yearId; });
    if (year == years_.cend())
        throw tally::Error(QStringLiteral("Года этой записи больше нет в справочнике лет"));
    // Asked for the entry's own year, since monthIds_ still describes the year on show.
    const QList<tally::ledger::Named> months = ledger_.months(yearId, shownMonths_);
    if (std::none_of(months.cbegin(), months.cend(), [&](const tally::ledger::Named& m) { return m.id == monthId; }))
        throw tally::Error(QStringLiteral("Месяц этой записи не показывается в окне бухгалтерии: "
                                          "в режиме «Тек.Месяц» в текущем году показываются месяцы до текущего"));
    // An unknown project gives -1 + 1 = 0, which is the tab for all projects and so counts as not
    // found.
    const int project = projectIds_.indexOf(projectId) + 1;
    if (project <= 0)
        throw tally::Error(QStringLiteral("Проекта этой записи больше нет"));
    // The sheet on show belongs to the choice being left.
    if (!saveShownSheet())
        return false;
    const int yearIndex = int(year - years_.cbegin());
    yearBox_->setCurrentIndex(yearIndex);
    // The strip is refilled only for another year; for the same one monthIds_ already fits.
    if (yearIndex != yearIndex_) {
        yearIndex_ = yearIndex;
        fillMonthTabs();
    }
    // Looked up after the refill, because the month's position can differ between years.
    monthTabs_->setTabIndex(int(monthIds_.indexOf(monthId)) + 1);
    projectTabs_->setTabIndex(project);
    projectTabChanged(); // the sheet, and the project buttons
    if (row)
        sheetFrame_->selectEntry(kind, *row);
    return true;
}

void AccountingWindow::swapSides()
{
    sheetFrame_->swapGroups();
}

std::optional<QString> AccountingWindow::askProjectName(const QString& preset)
{
    ProjectNameDialog dialog(this);
    // The limit comes from the database column, so the dialog can refuse a name too long to store
    // while the user can still shorten it.
    dialog.setMaxLength(ledger_.textColumnLength(QStringLiteral("PROJECTS"), QStringLiteral("NAME")));
    dialog.setName(preset);
    dialog.exec();
    if (!dialog.confirmed())
        return std::nullopt;
    return dialog.name();
}

void AccountingWindow::addProject()
{
    const std::optional<QString> name = askProjectName(QString());
    // Saved after the name is confirmed, so cancelling the dialog writes nothing, and before the
    // project is created, so a failed save creates none.
    if (!name || !saveShownSheet())
        return;
    // Standing operations go into a sheet, so into one year's only.
    const int m = everyYearChosen() ? 0 : monthTabs_->tabIndex();
    const std::optional<qint32> month = m > 0 ? std::optional<qint32>(monthIds_[m - 1]) : std::nullopt;
    // Stored first: a failure leaves no tab without its project.
    const qint32 id = ledger_.createProject(*name, month, selectedYearId());
    if (!projectIds_.contains(id)) { // the tabs may have followed the write already
        projectTabs_->addTab(*name);
        projectIds_.append(id);
    }
    // Looked up by id rather than taken as the last tab, as followProjects may have added other
    // projects too.
    projectTabs_->setTabIndex(int(projectIds_.indexOf(id)) + 1);
    projectTabChanged();
}

void AccountingWindow::renameProject()
{
    const int p = projectTabs_->tabIndex();
    if (p <= 0)
        return;
    const std::optional<QString> name = askProjectName(projectTabs_->tabText(p));
    if (!name)
        return;
    // Stored first: if this throws, the tab keeps the old name.
    ledger_.renameProject(projectIds_[p - 1], *name);
    projectTabs_->setTabText(p, *name);
    // The caption contains the project's name when its sheet, or its sums by year for a month, are
    // on show.
    shownCaption_->setText(shownCaptionText());
}

void AccountingWindow::deleteProject()
{
    const int p = projectTabs_->tabIndex();
    if (p <= 0)
        return;
    if (!tally::widgets::MessageBoxes::confirm(
            deleteProjectQuestion(projectTabs_->tabText(p), ledger_.projectEntryCount(projectIds_[p - 1]))))
        return;
    // Kept by value, because positions in projectIds_ can shift while the deletion is being
    // stored.
    const qint32 id = projectIds_[p - 1];
    // A throw here leaves the tab, the ids and the sheet's unsaved entries in place.
    ledger_.deleteProject(id);
    // The deleted project is gone from the strip, the ids and the flags
    // before anything else can fail, so its sheet is never saved under a
    // deleted or another id.
    sheetFrame_->discardChanges();
    // followProjects spares the project on show, so its tab is normally still there to be removed
    // here.
    const int at = int(projectIds_.indexOf(id)) + 1; // the tabs may have followed other changes
    projectIds_.remove(at - 1);
    projectTabs_->removeTab(at);
    projectTabs_->setTabIndex(0);
    // Done here as well as in projectTabChanged, which reaches its buttons only after the new view
    // has loaded.
    renameProjectButton_->setEnabled(false);
    deleteProjectButton_->setEnabled(false);
    sheetFrame_->showNothing();
    projectTabChanged();
}

bool AccountingWindow::saveBeforeClosing()
{
    return saveShownSheet();
}

void AccountingWindow::closeEvent(QCloseEvent* event)
{
    bool close = true;
    guarded([&] {
        // The question is asked only when saving returned false. That implies a sheet is on show,
        // so shownSheetName has a real project and month to name.
        close = saveBeforeClosing()
                || tally::widgets::MessageBoxes::confirm(
                    QStringLiteral("Изменения листа «%1» не сохранены. Закрыть окно без сохранения?")
                        .arg(shownSheetName()));
    });
    if (close) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace tally::accounting
