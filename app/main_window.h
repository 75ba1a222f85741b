#pragma once

#include "app/settings.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <QString>
#include <QTimer>

namespace tally::data {
class Connection;
}
namespace tally::accounting {
class AccountingWindow;
}
namespace tally::ledger {
class Ledger;
struct FoundEntry;
} // namespace tally::ledger

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QToolBar;

namespace tally::app {

// The frame of the whole program: a document area for the accounting
// windows, the menu and toolbar, and the start-up sequence.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The start-up sequence follows the window's first paint at once; if no
    // paint comes (a window shown minimized), it runs after this long.
    static constexpr int kLatestStartMs = 1000;

    // Works through `connection`, which must outlive the window.
    explicit MainWindow(tally::data::Connection& connection, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Set.ini beside the executable unless told otherwise.
    const QString& settingsPath() const { return settings_.path(); }
    void setSettingsPath(const QString& path) { settings_ = tally::app::Settings(path); }

    // The start-up sequence at once (it otherwise follows the start-up
    // pause): the settings read, the database opened, an accounting window
    // shown; without a database path the path dialog is offered.
    void startUp();
    // Stores the current-month mode and applies it to the accounting
    // windows opened after it.
    void toggleCurrentMonthOnly(bool on);
    // From now on a request to end the program from outside (SIGTERM,
    // SIGINT, SIGHUP, the desktop's end of session) ends it as "Выход" does.
    void endOnRequestsFromOutside();
    // A new accounting window on the found entry's sheet, its line selected.
    void openFoundEntry(const tally::ledger::FoundEntry& found);

    QMdiArea* mdiArea() const { return mdiArea_; }

    // Works on another database file from now on: every open sheet saved
    // and every window on the old database closed first, the path stored
    // in the settings, the new database opened and an accounting window
    // opened on it. False, with the user told, when a sheet cannot be
    // saved: then nothing switches and nothing is stored.
    bool switchDatabase(const QString& path);

    const QString& databasePath() const { return databasePath_; }
    bool currentMonthOnly() const { return currentMonthOnly_; }

    // The statements of every window, over the connection whatever
    // database it reaches.
    tally::ledger::Ledger& ledger() { return *ledger_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleStartUp();
    void applyCurrentMonthMark();
    void exitProgram();
    void openAccounting();
    void chooseDatabase();
    void editYears();
    void editMonths();
    void exportCsv();
    void importCsv();
    void undoLastImport();
    // The open database's backup, checked; a database restored from one.
    void backUpDatabase();
    void restoreDatabase();
    void showChart();
    void showPlan();
    // The program's version and licence, and the open database.
    void showAbout();
    void closeDatabase();
    // The find window: opened once, brought up and given the keyboard after.
    void showFindWindow();
    // The find's copy of every entry read in the background from now on.
    void readFindCopySoon();

    tally::data::Connection& connection_;
    std::unique_ptr<tally::ledger::Ledger> ledger_;

    // A new accounting window in the document area, filled (a window
    // whose data cannot be read still opens, with what it has).
    tally::accounting::AccountingWindow* openAccountingWindow();
    QPointer<QMdiSubWindow> findWindow_;

    // Opens the database at databasePath_, reporting why not; false when
    // no database is open after it.
    bool openDatabase();
    // Whether databasePath_ names anything at all ("0" and blank do not).
    bool hasDatabasePath() const;
    // The path dialog; `why`, when given, replaces its field's caption.
    void askDatabasePath(const QString& why);
    // The commands that need a database follow whether one is open; the
    // title names the open file.
    void followDatabase();
    // Saves every shown sheet, then closes every window on the database;
    // false (the save's error shown, every window still open) when a
    // sheet cannot be saved or the user keeps it.
    bool closeDatabaseWindows();
    void createActions();
    void createMenu();
    void createToolBar();
    QString databasePath_;
    bool currentMonthOnly_ = true;
    QTimer startUpTimer_{this};

    // The menu items; the toolbar shows some of them.
    QAction* databaseAction_ = nullptr;
    QAction* currentMonthAction_ = nullptr;
    QAction* accountingAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* yearsAction_ = nullptr;
    QAction* monthsAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* importAction_ = nullptr;
    QAction* undoImportAction_ = nullptr;
    QAction* backupAction_ = nullptr;
    QAction* restoreAction_ = nullptr;
    QAction* chartAction_ = nullptr;
    QAction* planAction_ = nullptr;
    QAction* findAction_ = nullptr;
    tally::app::Settings settings_;
    QMdiArea* mdiArea_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QList<QIcon> pictures_;
};

} // namespace tally::app
