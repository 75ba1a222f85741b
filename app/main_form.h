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
namespace tally::ledger {
class Ledger;
struct FoundEntry;
}

class QAction;
class QMdiArea;
class QMdiSubWindow;
class TBuhForm;
class QToolBar;

// The frame of the whole program: a document area for the accounting
// windows, the menu and toolbar, and the start-up sequence.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 1000;

    // Works through `connection`, which must outlive the window.
    explicit TMainForm(tally::data::Connection& connection, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Set.ini beside the executable unless told otherwise.
    const QString& settingsPath() const { return settings_.path(); }
    void setSettingsPath(const QString& path) { settings_ = tally::app::Settings(path); }

    void FormCreate();
    void Timer1Timer();
    // "Тек.Месяц": stores the mode and applies it to the accounting windows
    // opened after it.
    void N4Click();
    void toggleCurrentMonthOnly(bool on);
    void N5Click();
    // From now on a request to end the program from outside (SIGTERM,
    // SIGINT, SIGHUP, the desktop's end of session) ends it as N5Click does.
    void endOnRequestsFromOutside();
    void N7Click();
    void BDBtnClick();
    void YearBtnClick();
    void MonthBtnClick();
    void ExportCsvBtnClick();
    void ImportCsvBtnClick();
    void undoLastImport();
    // The open database's backup, checked; a database restored from one.
    void BackupBtnClick();
    void RestoreBtnClick();
    void ChartBtnClick();
    // The program's version and licence, and the open database.
    void showAbout();
    void FormClose();
    // The find window: opened once, brought up and given the keyboard after.
    void FindBtnClick();
    // A new accounting window on the found entry's sheet, its line selected.
    void openFoundEntry(const tally::ledger::FoundEntry& found);

    QMdiArea* mdiArea() const { return mdiArea_; }

    // Works on another database file from now on: every open sheet saved
    // and every window on the old database closed first, the path stored
    // in the settings, the new database opened and an accounting window
    // opened on it. False, with the user told, when a sheet cannot be
    // saved: then nothing switches and nothing is stored.
    bool switchDatabase(const QString& path);

    QString DatabasePath;
    bool CurrentMonthOnly = true;
    QTimer Timer1;

    // Menu items, named as the tests find them.
    QAction* BDBtn = nullptr;
    QAction* N4 = nullptr;
    QAction* N7 = nullptr;
    QAction* N5 = nullptr;
    QAction* YearBtn = nullptr;
    QAction* MonthBtn = nullptr;
    QAction* N3 = nullptr;
    QAction* ExportCsvBtn = nullptr;
    QAction* ImportCsvBtn = nullptr;
    QAction* UndoImportBtn = nullptr;
    QAction* BackupBtn = nullptr;
    QAction* RestoreBtn = nullptr;
    QAction* ChartBtn = nullptr;
    QAction* FindBtn = nullptr;

    // The statements of every window, over the connection whatever
    // database it reaches.
    tally::ledger::Ledger& ledger() { return *ledger_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    tally::data::Connection& connection_;
    std::unique_ptr<tally::ledger::Ledger> ledger_;

    // A new accounting window in the document area, filled (a window
    // whose data cannot be read still opens, with what it has).
    TBuhForm* openAccountingWindow();
    QPointer<QMdiSubWindow> findWindow_;

    // Opens the database at DatabasePath, reporting why not; false when
    // no database is open after it.
    bool openDatabase();
    // Whether DatabasePath names anything at all ("0" and blank do not).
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
    tally::app::Settings settings_;
    QMdiArea* mdiArea_ = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QList<QIcon> ImageList1;
};
