/*
 * Runs the program's main window: it builds the actions, menu and toolbar, opens and switches the
 * database, and hosts the accounting, find, chart and plan windows in one document area. Start-up
 * waits for the first paint or a fallback timer, then reads the settings, opens the database and
 * shows an accounting window. The windows work through one shared ledger over one connection, so a
 * switch must save and close them before the connection is closed and renamed. Commands arrive
 * through guarded slots, so methods here may let exceptions escape to be reported there. The
 * enabled commands and the title are derived from whether the connection is open, and must be
 * refreshed after it changes.
 */
#include "app/main_window.h"

#include "app/about_dialog.h"
#include "app/termination.h"

#include "accounting/accounting_window.h"
#include "charts/chart_window.h"
#include "plan/plan_window.h"
#include "backup/backup_commands.h"
#include "exchange/csv_export_command.h"
#include "exchange/csv_import_command.h"
#include "exchange/import_memory.h"
#include "app/database_path_dialog.h"
#include "reference/months_dialog.h"
#include "reference/years_dialog.h"
#include "search/find_window.h"
#include "data/connection.h"
#include "ledger/ledger.h"
#include "platform/text/error.h"
#include "platform/widgets/area_fit.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace tally::app {

using tally::widgets::guardedSlot;
using tally::widgets::MessageBoxes;

namespace {

const QString kCannotOpen = QStringLiteral("Не могу открыть базу данных");

// The program's line first, then the client's own reason (no such file,
// not a database, refused login, no server, file in use).
QString cannotOpen(const std::exception* error)
{
    // A null `error` gives a null cast and an empty reason. The program's own errors carry a
    // QString; other exceptions only have what(), decoded here in the local 8-bit encoding.
    const auto* own = dynamic_cast<const tally::Error*>(error);
    const QString reason = own ? own->message() : error ? QString::fromLocal8Bit(error->what()) : QString();
    // A reason of "no such file\n" gives two lines, "Не могу открыть базу данных" and "no such
    // file"; a blank reason gives the first line alone, with no trailing line break.
    return reason.trimmed().isEmpty() ? kCannotOpen : kCannotOpen + QLatin1Char('\n') + reason.trimmed();
}

// The values are indexes into pictures_, so their order must match the list filled in the
// constructor: DatabasePicture is 3, the fourth icon there.
enum Picture { Accounting = 0, Years = 1, Months = 2, DatabasePicture = 3, Help = 4 };

} // namespace

// Builds the window without touching settings or database; both wait for startUp(), which leaves
// the caller time to set another settings path first.
MainWindow::MainWindow(tally::data::Connection& connection, QWidget* parent)
    : QMainWindow(parent),
      connection_(connection),
      ledger_(std::make_unique<tally::ledger::Ledger>(connection))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Таллимор"));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MdiArea"));
    // A window reaching past the area stays within reach.
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);

    // Filled before createActions() and createToolBar(), which index this list through Picture; a
    // missing or moved entry would give a wrong icon or an index out of range.
    pictures_ = {
        style()->standardIcon(QStyle::SP_FileDialogContentsView),
        style()->standardIcon(QStyle::SP_FileDialogDetailedView),
        style()->standardIcon(QStyle::SP_FileDialogListView),
        style()->standardIcon(QStyle::SP_DriveHDIcon),
        style()->standardIcon(QStyle::SP_DialogHelpButton),
    };
    // The actions come first because the menu and the toolbar add these same QAction objects;
    // until then the pointers are null.
    createActions();
    createMenu();
    createToolBar();

    startUpTimer_.setObjectName(QStringLiteral("Timer1"));
    // Single shot, since the sequence is meant to run once; the interval is only the fallback for
    // a window that gets no paint, and eventFilter() shortens it to 0.
    startUpTimer_.setSingleShot(true);
    startUpTimer_.setInterval(kLatestStartMs);
    connect(&startUpTimer_, &QTimer::timeout, this, guardedSlot(this, &MainWindow::startUp));
    // The window is drawn before the database is opened, and the opening
    // follows right after that first drawing.
    mdiArea_->viewport()->installEventFilter(this);
    scheduleStartUp();
}

void MainWindow::createActions()
{
    // Makes an action owned by this window and findable by its object name. A negative `picture`
    // means no icon and keeps the index away from pictures_.
    auto make = [this](const char* name, const QString& caption, int picture) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (picture >= 0)
            a->setIcon(pictures_[picture]);
        return a;
    };
    databaseAction_ = make("BDBtn", QStringLiteral("База данных"), DatabasePicture);
    currentMonthAction_ = make("N4", QStringLiteral("Тек.Месяц"), -1);
    currentMonthAction_->setCheckable(true);
    currentMonthAction_->setStatusTip(
        QStringLiteral("В текущем году показывать месяцы только до текущего (прошлые и будущие годы "
                       "показываются целиком). Переключение запоминается и действует на окна "
                       "бухгалтерии, открытые после него; открытые окна остаются как были"));
    currentMonthAction_->setToolTip(currentMonthAction_->statusTip());
    currentMonthAction_->setChecked(currentMonthOnly_); // the default mode until Set.ini is read
    accountingAction_ = make("N7", QStringLiteral("Бухгалтерия"), Accounting);
    exitAction_ = make("N5", QStringLiteral("Выход"), -1);
    yearsAction_ = make("YearBtn", QStringLiteral("Годы"), Years);
    monthsAction_ = make("MonthBtn", QStringLiteral("Месяцы"), Months);
    aboutAction_ = make("N3", QStringLiteral("О программе"), -1);
    findAction_ = make("FindBtn", QStringLiteral("Найти…"), -1);
    findAction_->setShortcut(QKeySequence::Find); // Ctrl+F, in every window of the document area

    // Connected to triggered, not toggled: setChecked() from code, as in startUp(), emits no
    // triggered, so showing a mode read from the settings does not store it again.
    connect(currentMonthAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::applyCurrentMonthMark));
    connect(exitAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::exitProgram));
    connect(accountingAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::openAccounting));
    connect(findAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::showFindWindow));
    connect(databaseAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::chooseDatabase));
    connect(yearsAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::editYears));
    connect(monthsAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::editMonths));
    connect(aboutAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::showAbout));

    exportAction_ = make("ExportCsvBtn", QStringLiteral("Экспорт в CSV…"), -1);
    chartAction_ = make("ChartBtn", QStringLiteral("Диаграмма"), -1);
    chartAction_->setIcon(tally::charts::ChartWindow::icon());
    connect(exportAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::exportCsv));
    importAction_ = make("ImportCsvBtn", QStringLiteral("Импорт из CSV…"), -1);
    connect(importAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::importCsv));
    undoImportAction_ = make("UndoImportBtn", QStringLiteral("Отменить импорт…"), -1);
    connect(undoImportAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::undoLastImport));
    backupAction_ = make("BackupBtn", QStringLiteral("Резервная копия…"), -1);
    backupAction_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    restoreAction_ = make("RestoreBtn", QStringLiteral("Восстановить из копии…"), -1);
    connect(backupAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::backUpDatabase));
    connect(restoreAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::restoreDatabase));
    connect(chartAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::showChart));
    planAction_ = make("PlanBtn", QStringLiteral("План…"), -1);
    planAction_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    planAction_->setToolTip(QStringLiteral("План расходов и доходов по проектам и месяцам"));
    connect(planAction_, &QAction::triggered, this, guardedSlot(this, &MainWindow::showPlan));
}

// Places the shared actions in the menus. Enabling, checking or renaming an action therefore shows
// in the menu and on the toolbar at once, with no second state to keep in step.
void MainWindow::createMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* service = bar->addMenu(QStringLiteral("Сервис"));
    service->setObjectName(QStringLiteral("N1"));
    service->setToolTipsVisible(true); // what "Тек.Месяц" does
    service->addAction(databaseAction_);
    service->addAction(currentMonthAction_);
    service->addSeparator()->setObjectName(QStringLiteral("N6"));
    service->addAction(accountingAction_);
    service->addAction(chartAction_);
    service->addAction(planAction_);
    service->addAction(exportAction_);
    service->addAction(importAction_);
    service->addAction(undoImportAction_);
    service->addAction(findAction_);
    service->addSeparator()->setObjectName(QStringLiteral("N10"));
    service->addAction(backupAction_);
    service->addAction(restoreAction_);
    service->addSeparator()->setObjectName(QStringLiteral("N8"));
    service->addAction(exitAction_);
    QMenu* books = bar->addMenu(QStringLiteral("Справочники"));
    books->setObjectName(QStringLiteral("N9"));
    books->addAction(yearsAction_);
    books->addAction(monthsAction_);
    QMenu* help = bar->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(QStringLiteral("N2"));
    help->addAction(aboutAction_);
}

void MainWindow::createToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("ToolBar1"));
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setIconSize(QSize(16, 16));
    // A button linked to a menu item runs its command and follows its
    // enabled state; the tooltip is the hint.
    auto linked = [this](QAction* item, const char* name) {
        toolBar_->addAction(item);
        // The button exists only once the action has been added, so addAction() must come before
        // widgetForAction().
        toolBar_->widgetForAction(item)->setObjectName(QString::fromLatin1(name));
    };
    linked(databaseAction_, "ToolButton3");
    linked(accountingAction_, "ToolButton1");
    linked(chartAction_, "ChartToolBtn");
    linked(planAction_, "PlanToolBtn");
    linked(backupAction_, "BackupToolBtn");
    toolBar_->addSeparator()->setObjectName(QStringLiteral("ToolButton2"));
    linked(yearsAction_, "YearToolBtn");
    linked(monthsAction_, "MonthToolBtn");
    toolBar_->addSeparator()->setObjectName(QStringLiteral("ToolButton4"));
    // A separate button rather than a linked one, because the about action has no icon of its own
    // and the hint differs from its caption. It still runs the action, so both ways lead to
    // showAbout().
    auto* helpButton = new QToolButton(toolBar_);
    helpButton->setObjectName(QStringLiteral("ToolButton5"));
    helpButton->setIcon(pictures_[Help]);
    helpButton->setToolTip(QStringLiteral("Помощь"));
    connect(helpButton, &QToolButton::clicked, aboutAction_, &QAction::trigger);
    toolBar_->addWidget(helpButton);
}

// Starts the fallback wait of kLatestStartMs; stopping the timer before it fires holds the
// start-up back until startUp() is called directly.
void MainWindow::scheduleStartUp()
{
    startUpTimer_.start();
}

// Watches the document area for its first paint and then brings the start-up forward. The event is
// passed on, so the paint itself still happens.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == mdiArea_->viewport()) {
        // Removed at the first paint, so later repaints cannot restart the timer. Starting it with
        // 0 rather than calling startUp() here lets the drawing finish first: the sequence runs
        // when control is back in the event loop.
        mdiArea_->viewport()->removeEventFilter(this);
        // A timer stopped before (a test, the bench) stays stopped.
        if (startUpTimer_.isActive())
            startUpTimer_.start(0);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::startUp()
{
    // A direct call may come while the timer is still running; without the stop the sequence would
    // run a second time.
    startUpTimer_.stop();
    databasePath_ = settings_.databasePath();
    currentMonthOnly_ = settings_.currentMonthOnly();
    currentMonthAction_->setChecked(currentMonthOnly_);
    // Set before an accounting window is opened, since a window keeps the mode it was opened with.
    ledger_->setShownMonths(tally::ledger::ShownMonths::asOfToday(currentMonthOnly_));

    if (!hasDatabasePath()) {
        // Nothing to open and nowhere to connect: the user names the
        // database first; without one the window stays, its database
        // commands disabled.
        followDatabase();
        if (settings_.isFirstInUserFolder())
            MessageBoxes::show({QStringLiteral("Таллимор"),
                                QStringLiteral("Таллимор запущен впервые. Настройки будут храниться в файле\n%1\n"
                                               "Укажите базу данных или создайте новую кнопкой «Создать…».")
                                    .arg(QDir::toNativeSeparators(settings_.path())),
                                QMessageBox::Information, QMessageBox::Ok});
        askDatabasePath(QStringLiteral("Путь к базе данных не указан — укажите его"));
        // Nothing more to do here: if a path was saved in the dialog, switchDatabase() has already
        // opened the database and its first window.
        return;
    }
    if (openDatabase()) {
        openAccounting();
        readFindCopySoon();
    }
    followDatabase();
}

// Tells a usable setting from the "no path" mark and from blanks: "   " trims to nothing and
// counts as no path. It does not look at whether the file exists.
bool MainWindow::hasDatabasePath() const
{
    return databasePath_ != tally::app::Settings::kNoDatabasePath && !databasePath_.trimmed().isEmpty();
}

// Opens what databasePath_ names and shows the reason itself on failure, so callers only decide
// whether to open windows. An exception from setName() is the exception to this and passes to the
// caller.
bool MainWindow::openDatabase()
{
    bool failed = false;
    if (hasDatabasePath()) {
        // A refused name (another database already open) is not this
        // sequence's to report: it ends the sequence through the guard.
        connection_.database().setName(databasePath_);
        try {
            connection_.database().open();
        } catch (const std::exception& e) {
            MessageBoxes::error(cannotOpen(&e));
            failed = true;
        } catch (...) {
            // A thrown object that is no std::exception has no text to show, so the message is the
            // general line alone.
            MessageBoxes::error(cannotOpen(nullptr));
            failed = true;
        }
    } else {
        // No database to work on: no window that could only show errors.
        MessageBoxes::error(QStringLiteral("Не указан путь к базе данных"));
        failed = true;
    }
    // Reached after success and after a reported failure alike, so the commands and title match
    // the connection before the caller goes on.
    followDatabase();
    return !failed;
}

// Derives everything from the connection's real state, not from databasePath_, which may name a
// file that failed to open. With "/data/books.fdb" open the title is "Таллимор — books.fdb"; with
// none it is "Таллимор". Choosing a database, restoring one, the month mode, the about box and
// exit are left out of the list, so they stay usable with no database.
void MainWindow::followDatabase()
{
    const bool open = connection_.database().isOpen();
    for (QAction* command : {accountingAction_, findAction_, backupAction_, chartAction_, planAction_, exportAction_,
                             importAction_, undoImportAction_, yearsAction_, monthsAction_})
        command->setEnabled(open);
    const QString name = open ? QFileInfo(connection_.database().name()).fileName() : QString();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Таллимор") : QStringLiteral("Таллимор — %1").arg(name));
}

bool MainWindow::closeDatabaseWindows()
{
    // A copy of the list, so windows leaving the area during the second loop do not disturb the
    // iteration.
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    // Every sheet saved before any window goes, so a refusal leaves all as they were.
    for (QMdiSubWindow* window : windows) {
        // The cast gives null for find, chart and plan windows, which are passed over in this
        // saving pass and only closed below.
        if (auto* form = qobject_cast<tally::accounting::AccountingWindow*>(window->widget());
            form && !form->saveBeforeClosing()) {
            // Brings the refusing sheet to the front, so the user sees which one has to be dealt
            // with.
            mdiArea_->setActiveSubWindow(window);
            return false;
        }
    }
    // close() returns false when a window ignores its close event; the caller then keeps the
    // present database.
    for (QMdiSubWindow* window : windows)
        if (!window->close())
            return false;
    return true;
}

// The order matters: windows first, while the old database can still take their changes; then the
// stored path; then the old connection closed, because a new name is refused while another
// database is open. True means the program has moved to `path`, not that it opened: a failed
// opening is shown by openDatabase() and still returns true, with the path kept in the settings
// for the next start.
bool MainWindow::switchDatabase(const QString& path)
{
    if (!closeDatabaseWindows()) {
        MessageBoxes::error(QStringLiteral("База данных не переключена: лист на экране не сохранён. "
                                           "Программа работает с прежней базой «%1».")
                                .arg(QDir::toNativeSeparators(connection_.database().name())));
        return false;
    }
    // If storing throws, the ledger, databasePath_ and the connection still belong to the old
    // database.
    settings_.setDatabasePath(path);
    ledger_->databaseChanged(); // what it remembers belongs to the database being left
    databasePath_ = path;
    try {
        connection_.database().close();
    } catch (...) {
        // The close may have failed with the database open or shut; the commands are set to
        // whichever holds before the error goes on to the guard.
        followDatabase();
        throw;
    }
    if (openDatabase()) {
        openAccounting();
        readFindCopySoon();
    }
    followDatabase();
    return true;
}

void MainWindow::applyCurrentMonthMark()
{
    // Qt flips a checkable action before emitting triggered, so isChecked() is already the mode
    // the user wants.
    toggleCurrentMonthOnly(currentMonthAction_->isChecked());
}

// Stores first and changes memory afterwards, so the running mode and the settings agree. If the
// mode is on, the user clears the mark and the write throws, the mark is set again,
// currentMonthOnly_ stays true and the ledger is not told.
void MainWindow::toggleCurrentMonthOnly(bool on)
{
    try {
        settings_.setCurrentMonthOnly(on);
    } catch (...) {
        // Not stored: the mark goes on showing the mode in force.
        currentMonthAction_->setChecked(currentMonthOnly_);
        // Rethrown so that the guarded slot can report it; swallowing it would leave the mark
        // jumping back without a reason.
        throw;
    }
    currentMonthOnly_ = on;
    // Windows opened from now on; the open ones keep the mode they opened with.
    ledger_->setShownMonths(tally::ledger::ShownMonths::asOfToday(on));
}

// Gives the dialog one of three states: facts read; no facts but a reason, when reading failed;
// neither, when no database is open. A failed read does not prevent the dialog from showing.
void MainWindow::showAbout()
{
    std::optional<DatabaseFacts> facts;
    QString whyNot;
    if (connection_.database().isOpen()) {
        try {
            facts = tally::app::AboutDialog::read(ledger(), connection_.database().name());
        } catch (const std::exception& e) {
            whyNot = QString::fromUtf8(e.what());
        }
    }
    tally::app::AboutDialog about(facts, whyNot, this);
    about.exec();
}

void MainWindow::exitProgram()
{
    // Goes through closeEvent(), so leaving by the menu or by an outside request saves sheets just
    // as the window's own close button does.
    close();
}

// Defined here, where Ledger is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
MainWindow::~MainWindow() = default;

void MainWindow::endOnRequestsFromOutside()
{
    auto* requests = new tally::app::TerminationRequests(this);
    // Guarded by hand because a plain lambda is connected here, not a guardedSlot. The session
    // manager passed by commitDataRequest is not needed and is dropped.
    const auto exit = [this] { tally::widgets::guarded([this] { exitProgram(); }); };
    connect(requests, &tally::app::TerminationRequests::requested, this, exit);
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, exit);
}

tally::accounting::AccountingWindow* MainWindow::openAccountingWindow()
{
    // With no window of the database left, a database found in place of the
    // one they showed is the one to work with from now on.
    if (mdiArea_->subWindowList().isEmpty() && connection_.database().takeFileAsItIsNow()) {
        // The ledger must forget what it remembers before the new window reads through it, or the
        // window could show data of the replaced file.
        ledger_->databaseChanged();
        readFindCopySoon();
    }
    auto* form = new tally::accounting::AccountingWindow(ledger());
    QMdiSubWindow* window = mdiArea_->addSubWindow(form, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                                             | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                                                             | Qt::WindowMaximizeButtonHint);
    // The form is the subwindow's child, so closing the window deletes both; pointers to the form
    // must not be kept beyond that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    tally::widgets::keepWithinArea(window);
    // A window whose data cannot be read still opens, with what it has.
    tally::widgets::guarded([form] { form->fillChoices(); });
    return form;
}

void MainWindow::openAccounting()
{
    openAccountingWindow();
}

void MainWindow::showFindWindow()
{
    // findWindow_ is a QPointer: it turns null when the closed window is deleted, and the next
    // call then builds a new one.
    if (!findWindow_) {
        {
            // Read in the background since start-up; waited for (a moment
            // on a large ledger) when Ctrl+F comes before it is done.
            const tally::widgets::BusyCursor busy;
            // Done before the window is created, so an exception leaves no half-made window. The
            // enclosing block ends the busy cursor before the window appears.
            ledger().prepareFind();
        }
        auto* form = new tally::search::FindWindow(ledger());
        connect(form, &tally::search::FindWindow::openRequested, this, [this](const tally::ledger::FoundEntry& found) {
            tally::widgets::guarded([&] { openFoundEntry(found); });
        });
        findWindow_ = mdiArea_->addSubWindow(form);
        findWindow_->setObjectName(QStringLiteral("FindWindow"));
        findWindow_->setAttribute(Qt::WA_DeleteOnClose);
        findWindow_->setWindowIcon(windowIcon());
    } else {
        // Brought up again: what the text finds now, not what it found.
        static_cast<tally::search::FindWindow*>(findWindow_->widget())->findNow();
    }
    // showNormal() also brings back a minimized window; activation comes next, and the field takes
    // the keyboard last, once its window is the active one.
    findWindow_->showNormal();
    mdiArea_->setActiveSubWindow(findWindow_);
    static_cast<tally::search::FindWindow*>(findWindow_->widget())->focusField();
}

void MainWindow::readFindCopySoon()
{
    // Once the first window is drawn: the read takes a core of its own
    // for about a second on a large ledger, and shows nothing.
    QTimer::singleShot(0, this, [this] {
        // Checked when the call runs, not when it was queued: the database may have been closed in
        // between.
        if (connection_.database().isOpen())
            ledger_->prepareFindInBackground();
    });
}

// Opens a new window on the entry's sheet even if other windows show that sheet. An empty `row`
// still opens the sheet, with no line selected, and the user is told why afterwards.
void MainWindow::openFoundEntry(const tally::ledger::FoundEntry& found)
{
    // Told by its ID where the entry is now: a sheet saved since the find
    // has new entries, and then none is selected.
    const std::optional<int> row = ledger().sheetRow(found);
    tally::accounting::AccountingWindow* form = openAccountingWindow();
    try {
        form->showEntry(found.sheet, found.kind, row); // nothing to save in a new window
    } catch (...) {
        form->parentWidget()->close(); // a window that cannot show the entry is no use
        throw;
    }
    if (!row)
        MessageBoxes::show({QStringLiteral("Найти"),
                            QStringLiteral("Этой записи в листе больше нет: лист изменён после поиска. "
                                           "Открыт лист, на котором она была; найдите её снова."),
                            QMessageBox::Information, QMessageBox::Ok});
}

void MainWindow::chooseDatabase()
{
    askDatabasePath(QString());
}

void MainWindow::askDatabasePath(const QString& why)
{
    tally::app::DatabasePathDialog dialog(this);
    if (!why.isEmpty())
        dialog.setCaption(why);
    dialog.exec();
    // saved() decides, not the result of exec(): leaving the dialog in another way changes
    // nothing.
    if (!dialog.saved())
        return;
    // The result is not needed here, since switchDatabase() has told the user of a refusal itself.
    switchDatabase(dialog.path());
}

void MainWindow::editYears()
{
    tally::reference::YearsDialog dialog(ledger(), this);
    dialog.exec();
}

void MainWindow::editMonths()
{
    tally::reference::MonthsDialog dialog(ledger(), this);
    dialog.exec();
}

// Export, import and undo each build the import memory from the current settings path, so they
// work with the same one and follow a changed path.
void MainWindow::exportCsv()
{
    tally::exchange::CsvExportCommand::run(this, ledger(),
                                           tally::exchange::ImportMemory::besideSettings(settingsPath()));
}

void MainWindow::importCsv()
{
    tally::exchange::CsvImportCommand::run(this, ledger(),
                                           tally::exchange::ImportMemory::besideSettings(settingsPath()));
}

void MainWindow::undoLastImport()
{
    tally::exchange::CsvImportCommand::undoLast(this, ledger(),
                                                tally::exchange::ImportMemory::besideSettings(settingsPath()));
}

void MainWindow::backUpDatabase()
{
    tally::backup::BackupCommand::run(this, connection_.database());
}

// Takes only the connection's credentials, so it can run with no database open. An empty result
// means there is nothing to switch to, and the present database stays.
void MainWindow::restoreDatabase()
{
    if (const std::optional<QString> restored =
            tally::backup::RestoreCommand::run(this, connection_.database().credentials()))
        switchDatabase(*restored);
}

// Opens a further chart window on each call, unlike the find window, which is kept and reused. It
// is shown before filling, so a reading error is reported over a visible window.
void MainWindow::showChart()
{
    auto* form = new tally::charts::ChartWindow(ledger());
    QMdiSubWindow* window = mdiArea_->addSubWindow(form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // A chart whose data cannot be read still opens, empty.
    tally::widgets::guarded([form] { form->fillYears(); });
}

void MainWindow::showPlan()
{
    auto* form = new tally::plan::PlanWindow(ledger());
    QMdiSubWindow* window = mdiArea_->addSubWindow(form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // Guarded separately: a failed read is reported and the plan window stays open.
    tally::widgets::guarded([form] { form->fillYears(); });
}

void MainWindow::closeDatabase()
{
    connection_.database().close();
}

// Closes the windows in turn and stops at the first refusal; the database is still open then, so
// the remaining windows go on working.
void MainWindow::closeEvent(QCloseEvent* event)
{
    // Each accounting window saves its sheet before the connection closes;
    // one that cannot keeps the program open.
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        if (!window->close()) {
            event->ignore();
            return;
        }
    }
    // Comes after the windows, whose saving needs the connection. A failure to close is shown but
    // does not keep the program running, as the event is accepted regardless.
    tally::widgets::guarded([this] { closeDatabase(); });
    event->accept();
}

} // namespace tally::app
