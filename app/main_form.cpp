/*
 * Runs the program's frame: it builds the commands for the menu and toolbar, reads the settings
 * and opens the database a moment after start, and opens document windows that share one ledger.
 * Changing the database takes one path, whether the user names a file or restores a backup: sheets
 * are saved, windows closed, the old database closed and the new one opened. After the start-up
 * opening or a switch, followDatabase brings the commands and the title in line with the
 * connection. Command handlers are connected through guardedSlot, and code called from other
 * places is wrapped in guarded.
 */
#include "app/main_form.h"

#include "app/about_dialog.h"
#include "app/termination.h"

#include "accounting/buh_form.h"
#include "charts/chart_form.h"
#include "backup/backup_commands.h"
#include "exchange/csv_export_command.h"
#include "exchange/csv_import_command.h"
#include "exchange/import_memory.h"
#include "app/name_data.h"
#include "reference/month_form.h"
#include "reference/year_form.h"
#include "search/find_form.h"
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

using tally::widgets::guardedSlot;
using tally::widgets::MessageBoxes;

namespace {

const QString kCannotOpen = QStringLiteral("Не могу открыть базу данных");

// The program's line first, then the client's own reason (no such file,
// not a database, refused login, no server, file in use).
QString cannotOpen(const std::exception* error)
{
    // A tally::Error gives its own message; another exception gives what(), read in the local
    // 8-bit encoding; null, passed for something that is not a std::exception, gives no reason. A
    // reason of " no such file\n" is trimmed and put on a second line, while a blank one leaves
    // the first line alone.
    const auto* own = dynamic_cast<const tally::Error*>(error);
    const QString reason = own ? own->message() : error ? QString::fromLocal8Bit(error->what()) : QString();
    return reason.trimmed().isEmpty() ? kCannotOpen : kCannotOpen + QLatin1Char('\n') + reason.trimmed();
}

// Indices into ImageList1, so the values must keep the order in which the constructor fills that
// list.
enum Picture { Accounting = 0, Years = 1, Months = 2, DatabasePicture = 3, Help = 4 };

} // namespace

// The connection is held by reference and the ledger is built over the same one, so both see
// whatever database it reaches. Nothing is opened here: construction ends by starting the timer,
// and the settings path can still be changed until it fires.
TMainForm::TMainForm(tally::data::Connection& connection, QWidget* parent)
    : QMainWindow(parent), connection_(connection), ledger_(std::make_unique<tally::ledger::Ledger>(connection))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Таллимор"));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MdiArea"));
    // A window reaching past the area stays within reach.
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);

    // Five icons in the order of Picture; inserting one in the middle shifts the pictures of the
    // commands after it.
    ImageList1 = {
        style()->standardIcon(QStyle::SP_FileDialogContentsView),
        style()->standardIcon(QStyle::SP_FileDialogDetailedView),
        style()->standardIcon(QStyle::SP_FileDialogListView),
        style()->standardIcon(QStyle::SP_DriveHDIcon),
        style()->standardIcon(QStyle::SP_DialogHelpButton),
    };
    // The order matters: the actions take their icons from ImageList1, and the menu and toolbar
    // take the actions made here.
    createActions();
    createMenu();
    createToolBar();

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Fires once, kStartDelayMs (1000 ms) after FormCreate starts it, when the event loop is
    // running.
    Timer1.setSingleShot(true);
    Timer1.setInterval(kStartDelayMs);
    connect(&Timer1, &QTimer::timeout, this, guardedSlot(this, &TMainForm::Timer1Timer));
    FormCreate();
}

void TMainForm::createActions()
{
    auto make = [this](const char* name, const QString& caption, int picture) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        // A picture of -1 means no icon from the list; ChartBtn and BackupBtn are made that way
        // and get theirs from elsewhere.
        if (picture >= 0)
            a->setIcon(ImageList1[picture]);
        return a;
    };
    BDBtn = make("BDBtn", QStringLiteral("База данных"), DatabasePicture);
    N4 = make("N4", QStringLiteral("Тек.Месяц"), -1);
    N4->setCheckable(true);
    N4->setStatusTip(QStringLiteral("В текущем году показывать месяцы только до текущего (прошлые и будущие годы "
                                    "показываются целиком). Переключение запоминается и действует на окна "
                                    "бухгалтерии, открытые после него; открытые окна остаются как были"));
    N4->setToolTip(N4->statusTip());
    N4->setChecked(CurrentMonthOnly); // the default mode until Set.ini is read
    N7 = make("N7", QStringLiteral("Бухгалтерия"), Accounting);
    N5 = make("N5", QStringLiteral("Выход"), -1);
    YearBtn = make("YearBtn", QStringLiteral("Годы"), Years);
    MonthBtn = make("MonthBtn", QStringLiteral("Месяцы"), Months);
    N3 = make("N3", QStringLiteral("О программе"), -1);
    FindBtn = make("FindBtn", QStringLiteral("Найти…"), -1);
    FindBtn->setShortcut(QKeySequence::Find); // Ctrl+F, in every window of the document area

    // triggered follows a user's choice and not setChecked, so the code that sets the mark on N4
    // does not store the mode again.
    connect(N4, &QAction::triggered, this, guardedSlot(this, &TMainForm::N4Click));
    connect(N5, &QAction::triggered, this, guardedSlot(this, &TMainForm::N5Click));
    connect(N7, &QAction::triggered, this, guardedSlot(this, &TMainForm::N7Click));
    connect(FindBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::FindBtnClick));
    connect(BDBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::BDBtnClick));
    connect(YearBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::YearBtnClick));
    connect(MonthBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::MonthBtnClick));
    connect(N3, &QAction::triggered, this, guardedSlot(this, &TMainForm::showAbout));

    ExportCsvBtn = make("ExportCsvBtn", QStringLiteral("Экспорт в CSV…"), -1);
    ChartBtn = make("ChartBtn", QStringLiteral("Диаграмма"), -1);
    ChartBtn->setIcon(TChartForm::icon());
    connect(ExportCsvBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::ExportCsvBtnClick));
    ImportCsvBtn = make("ImportCsvBtn", QStringLiteral("Импорт из CSV…"), -1);
    connect(ImportCsvBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::ImportCsvBtnClick));
    UndoImportBtn = make("UndoImportBtn", QStringLiteral("Отменить импорт…"), -1);
    connect(UndoImportBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::undoLastImport));
    BackupBtn = make("BackupBtn", QStringLiteral("Резервная копия…"), -1);
    BackupBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    RestoreBtn = make("RestoreBtn", QStringLiteral("Восстановить из копии…"), -1);
    connect(BackupBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::BackupBtnClick));
    connect(RestoreBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::RestoreBtnClick));
    connect(ChartBtn, &QAction::triggered, this, guardedSlot(this, &TMainForm::ChartBtnClick));
}

void TMainForm::createMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* service = bar->addMenu(QStringLiteral("Сервис"));
    service->setObjectName(QStringLiteral("N1"));
    service->setToolTipsVisible(true); // what "Тек.Месяц" does
    service->addAction(BDBtn);
    service->addAction(N4);
    service->addSeparator()->setObjectName(QStringLiteral("N6"));
    service->addAction(N7);
    service->addAction(ChartBtn);
    service->addAction(ExportCsvBtn);
    service->addAction(ImportCsvBtn);
    service->addAction(UndoImportBtn);
    service->addAction(FindBtn);
    service->addSeparator()->setObjectName(QStringLiteral("N10"));
    service->addAction(BackupBtn);
    service->addAction(RestoreBtn);
    service->addSeparator()->setObjectName(QStringLiteral("N8"));
    service->addAction(N5);
    QMenu* books = bar->addMenu(QStringLiteral("Справочники"));
    books->setObjectName(QStringLiteral("N9"));
    books->addAction(YearBtn);
    books->addAction(MonthBtn);
    QMenu* help = bar->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(QStringLiteral("N2"));
    help->addAction(N3);
}

// Puts the existing actions on the bar, so followDatabase enables and disables a menu item and its
// button together.
void TMainForm::createToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setIconSize(QSize(16, 16));
    // A button linked to a menu item runs its command and follows its
    // enabled state; the tooltip is the hint.
    auto linked = [this](QAction* item, const char* name) {
        ToolBar1->addAction(item);
        // The button exists only once the action has been added, so this lookup must come second.
        ToolBar1->widgetForAction(item)->setObjectName(QString::fromLatin1(name));
    };
    linked(BDBtn, "ToolButton3");
    linked(N7, "ToolButton1");
    linked(ChartBtn, "ChartToolBtn");
    linked(BackupBtn, "BackupToolBtn");
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton2"));
    linked(YearBtn, "YearToolBtn");
    linked(MonthBtn, "MonthToolBtn");
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton4"));
    auto* helpButton = new QToolButton(ToolBar1);
    helpButton->setObjectName(QStringLiteral("ToolButton5"));
    helpButton->setIcon(ImageList1[Help]);
    helpButton->setToolTip(QStringLiteral("Помощь"));
    // The help button is a plain button, not a linked action: it has its own picture and hint and
    // passes its click on to N3.
    connect(helpButton, &QToolButton::clicked, N3, &QAction::trigger);
    ToolBar1->addWidget(helpButton);
}

void TMainForm::FormCreate()
{
    Timer1.start();
}

// The start-up sequence: settings first, then the database, then one accounting window. The mode
// reaches the ledger before that window opens, because windows keep the mode they opened with.
void TMainForm::Timer1Timer()
{
    Timer1.stop();
    DatabasePath = settings_.databasePath();
    CurrentMonthOnly = settings_.currentMonthOnly();
    N4->setChecked(CurrentMonthOnly);
    ledger_->setShownMonths(tally::ledger::ShownMonths::asOfToday(CurrentMonthOnly));

    if (!hasDatabasePath()) {
        // Nothing to open and nowhere to connect: the user names the
        // database first; without one the window stays, its database
        // commands disabled.
        followDatabase();
        // Runs the path dialog to its end; if a path is accepted, switchDatabase does the opening
        // and updates the commands itself.
        askDatabasePath(QStringLiteral("Путь к базе данных не указан — укажите его"));
        return;
    }
    if (openDatabase())
        N7Click();
    followDatabase();
}

// The stored mark for no path and a blank text both count as none: "   " trims to nothing and
// gives false.
bool TMainForm::hasDatabasePath() const
{
    return DatabasePath != tally::app::Settings::kNoDatabasePath && !DatabasePath.trimmed().isEmpty();
}

// Sets the name and opens, turning an open failure into a message and false. The connection must
// be closed before this is called for another file; switchDatabase sees to that.
bool TMainForm::openDatabase()
{
    bool failed = false;
    if (hasDatabasePath()) {
        // A refused name (another database already open) is not this
        // sequence's to report: it ends the sequence through the guard.
        connection_.database().setName(DatabasePath);
        try {
            connection_.database().open();
        } catch (const std::exception& e) {
            MessageBoxes::error(cannotOpen(&e));
            failed = true;
        } catch (...) {
            MessageBoxes::error(cannotOpen(nullptr));
            failed = true;
        }
    } else {
        // No database to work on: no window that could only show errors.
        MessageBoxes::error(QStringLiteral("Не указан путь к базе данных"));
        failed = true;
    }
    // Runs after a failure as well, so the commands of a database that did not open are disabled.
    followDatabase();
    return !failed;
}

void TMainForm::followDatabase()
{
    // Asks the connection itself and not a remembered flag, so it may be called again at any time
    // with the same result.
    const bool open = connection_.database().isOpen();
    // BDBtn and RestoreBtn are left out on purpose of use: they are the ways to reach a database
    // when none is open.
    for (QAction* command : {N7, FindBtn, BackupBtn, ChartBtn, ExportCsvBtn, ImportCsvBtn, UndoImportBtn, YearBtn,
                              MonthBtn})
        command->setEnabled(open);
    // The file name alone is shown: /data/books.fdb gives "Таллимор — books.fdb". With no open
    // database the title is the bare program name.
    const QString name = open ? QFileInfo(connection_.database().name()).fileName() : QString();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Таллимор") : QStringLiteral("Таллимор — %1").arg(name));
}

bool TMainForm::closeDatabaseWindows()
{
    // A copy of the list, so closing windows in the second loop does not disturb the walk.
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    // Every sheet saved before any window goes, so a refusal leaves all as they were.
    for (QMdiSubWindow* window : windows) {
        // The cast gives null for the find and chart windows, which are skipped in this pass. A
        // refusing sheet is brought to the front, so the user sees which one stopped the closing.
        if (auto* form = qobject_cast<TBuhForm*>(window->widget()); form && !form->FormClose()) {
            mdiArea_->setActiveSubWindow(window);
            return false;
        }
    }
    // A window can still refuse here; those closed before it in this loop stay closed.
    for (QMdiSubWindow* window : windows)
        if (!window->close())
            return false;
    return true;
}

// The sheets must be saved while the old database is still open, so closing the windows comes
// first. Only after that are the path stored, the ledger told to forget, the old database closed
// and the new one opened.
bool TMainForm::switchDatabase(const QString& path)
{
    if (!closeDatabaseWindows()) {
        MessageBoxes::error(QStringLiteral("База данных не переключена: лист на экране не сохранён. "
                                           "Программа работает с прежней базой «%1».")
                                .arg(QDir::toNativeSeparators(connection_.database().name())));
        return false;
    }
    settings_.setDatabasePath(path);
    ledger_->databaseChanged(); // what it remembers belongs to the database being left
    DatabasePath = path;
    try {
        connection_.database().close();
    } catch (...) {
        // The close failed: the commands and title are set by what the connection now says, and
        // the error goes on to the caller's guard.
        followDatabase();
        throw;
    }
    if (openDatabase())
        N7Click();
    followDatabase();
    // True means the old database was left, even if the new one did not open; openDatabase has
    // then told the user why.
    return true;
}

void TMainForm::N4Click()
{
    // Qt has already flipped the check mark when triggered arrives, so isChecked is the mode being
    // asked for.
    toggleCurrentMonthOnly(N4->isChecked());
}

void TMainForm::toggleCurrentMonthOnly(bool on)
{
    try {
        // Storing comes first, so a failed write changes neither CurrentMonthOnly nor the ledger.
        settings_.setCurrentMonthOnly(on);
    } catch (...) {
        // Not stored: the mark goes on showing the mode in force.
        N4->setChecked(CurrentMonthOnly);
        throw;
    }
    CurrentMonthOnly = on;
    // Windows opened from now on; the open ones keep the mode they opened with.
    ledger_->setShownMonths(tally::ledger::ShownMonths::asOfToday(on));
}

// Shows the dialog whatever happens to the reading: a std::exception becomes the reason text, and
// with no open database both the facts and the reason stay empty.
void TMainForm::showAbout()
{
    std::optional<DatabaseFacts> facts;
    QString whyNot;
    if (connection_.database().isOpen()) {
        try {
            facts = AboutDialog::read(ledger(), connection_.database().name());
        } catch (const std::exception& e) {
            whyNot = QString::fromUtf8(e.what());
        }
    }
    AboutDialog about(facts, whyNot, this);
    about.exec();
}

void TMainForm::N5Click()
{
    close();
}

// Defined here because the header only declares Ledger, and unique_ptr needs the complete type to
// delete it.
TMainForm::~TMainForm() = default;

void TMainForm::endOnRequestsFromOutside()
{
    auto* requests = new TerminationRequests(this);
    // This lambda is a bare slot, not one made by guardedSlot, so it wraps the call in guarded to
    // keep exceptions out of Qt's signal delivery. Both signals end in close(), so sheets are
    // saved as on an ordinary exit.
    const auto exit = [this] { tally::widgets::guarded([this] { N5Click(); }); };
    connect(requests, &TerminationRequests::requested, this, exit);
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, exit);
}

// The window is shown and fitted before it is filled. Since guarded holds back a failed filling,
// the caller gets the form either way.
TBuhForm* TMainForm::openAccountingWindow()
{
    auto* form = new TBuhForm(ledger());
    QMdiSubWindow* window = mdiArea_->addSubWindow(form, Qt::Dialog | Qt::WindowTitleHint
                                                        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                                        | Qt::WindowMinimizeButtonHint
                                                        | Qt::WindowMaximizeButtonHint);
    // Closing the subwindow deletes it together with the form, so the returned pointer is good
    // only while the window is open.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    tally::widgets::keepWithinArea(window);
    // A window whose data cannot be read still opens, with what it has.
    tally::widgets::guarded([form] { form->FormCreate(); });
    return form;
}

void TMainForm::N7Click()
{
    openAccountingWindow();
}

void TMainForm::FindBtnClick()
{
    // findWindow_ is a QPointer and turns null when the closed window is deleted, which brings the
    // next call back to this branch.
    if (!findWindow_) {
        {
            // Once a session: a moment on a large ledger, before the typing.
            const tally::widgets::BusyCursor busy;
            ledger().prepareFind();
        }
        auto* form = new TFindForm(ledger());
        // The form reports the chosen entry and this window opens it; the guard is needed because
        // the lambda runs straight from the signal.
        connect(form, &TFindForm::openRequested, this, [this](const tally::ledger::FoundEntry& found) {
            tally::widgets::guarded([&] { openFoundEntry(found); });
        });
        findWindow_ = mdiArea_->addSubWindow(form);
        findWindow_->setObjectName(QStringLiteral("FindWindow"));
        findWindow_->setAttribute(Qt::WA_DeleteOnClose);
        findWindow_->setWindowIcon(windowIcon());
    } else {
        // Brought up again: what the text finds now, not what it found.
        static_cast<TFindForm*>(findWindow_->widget())->FindNow();
    }
    // Also brings back a minimized or maximized window at its normal size before it is activated
    // and its field focused.
    findWindow_->showNormal();
    mdiArea_->setActiveSubWindow(findWindow_);
    static_cast<TFindForm*>(findWindow_->widget())->FocusField();
}

void TMainForm::openFoundEntry(const tally::ledger::FoundEntry& found)
{
    // Told by its ID where the entry is now: a sheet saved since the find
    // has new entries, and then none is selected.
    const std::optional<int> row = ledger().sheetRow(found);
    TBuhForm* form = openAccountingWindow();
    try {
        form->showEntry(found.sheet, found.kind, row); // nothing to save in a new window
    } catch (...) {
        // The form's parent is its subwindow, which deletes itself on closing and takes the form
        // along.
        form->parentWidget()->close(); // a window that cannot show the entry is no use
        throw;
    }
    // No row is not a failure: the sheet is open with nothing selected, and the user is told why.
    if (!row)
        MessageBoxes::show({QStringLiteral("Найти"),
                            QStringLiteral("Этой записи в листе больше нет: лист изменён после поиска. "
                                           "Открыт лист, на котором она была; найдите её снова."),
                            QMessageBox::Information, QMessageBox::Ok});
}

void TMainForm::BDBtnClick()
{
    askDatabasePath(QString());
}

// Serves both the menu command, with an empty reason that keeps the usual caption, and the
// start-up without a path. Leaving the dialog unaccepted changes nothing.
void TMainForm::askDatabasePath(const QString& why)
{
    TNameData dialog(this);
    if (!why.isEmpty())
        dialog.Label->setText(why);
    dialog.exec();
    if (!dialog.Accepted)
        return;
    switchDatabase(dialog.LabeledEdit1->text());
}

void TMainForm::YearBtnClick()
{
    TYearForm dialog(ledger(), this);
    dialog.exec();
}

void TMainForm::MonthBtnClick()
{
    TMonthForm dialog(ledger(), this);
    dialog.exec();
}

void TMainForm::ExportCsvBtnClick()
{
    // Export and import are given the import memory for the same settings path, so changing that
    // path moves both.
    tally::exchange::CsvExportCommand::run(this, ledger(),
                                           tally::exchange::ImportMemory::besideSettings(settingsPath()));
}

void TMainForm::ImportCsvBtnClick()
{
    tally::exchange::CsvImportCommand::run(this, ledger(),
                                           tally::exchange::ImportMemory::besideSettings(settingsPath()));
}

void TMainForm::undoLastImport()
{
    tally::exchange::CsvImportCommand::undoLast(this, ledger());
}

void TMainForm::BackupBtnClick()
{
    // Gets the database itself and not the ledger, unlike the exchange commands.
    tally::backup::BackupCommand::run(this, connection_.database());
}

void TMainForm::RestoreBtnClick()
{
    // No value means there is nothing to switch to. A restored file is opened the same way as a
    // named one, so unsaved sheets can still stop the switch.
    if (const std::optional<QString> restored = tally::backup::RestoreCommand::run(this, connection_.database().credentials()))
        switchDatabase(*restored);
}

// Makes a new window on each call, unlike the find window, and fills it after showing it.
void TMainForm::ChartBtnClick()
{
    auto* form = new TChartForm(ledger());
    QMdiSubWindow* window = mdiArea_->addSubWindow(form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // A chart whose data cannot be read still opens, empty.
    tally::widgets::guarded([form] { form->FormCreate(); });
}

void TMainForm::FormClose()
{
    connection_.database().close();
}

// Goes through the windows once, so those closed before a refusing one stay closed while the
// program goes on.
void TMainForm::closeEvent(QCloseEvent* event)
{
    // Each accounting window saves its sheet before the connection closes;
    // one that cannot keeps the program open.
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        if (!window->close()) {
            event->ignore();
            return;
        }
    }
    // An error in closing the connection is held by the guard and does not keep the program open:
    // the event is accepted after it.
    tally::widgets::guarded([this] { FormClose(); });
    event->accept();
}
