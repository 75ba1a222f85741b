#include "app/main_window.h"
#include "app/settings.h"
#include "data/connection.h"
#include "platform/db/lock_folder.h"
#include "platform/text/safe_file.h"
#include "platform/widgets/application.h"
#include "platform/widgets/error_display.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

int main(int argc, char* argv[])
{
    tally::widgets::Application app(argc, argv);
    // The installed icon, and the menu entry the desktop matches the window with.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tallymor.Tallymor")));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tallymor.Tallymor"));
    tally::db::chooseEmbeddedLockFolder();
    // What a killed backup, restore or save left half written goes first.
    tally::text::UnfinishedWrites::setFolder(tally::app::Settings::unfinishedWritesFolder());
    tally::text::UnfinishedWrites::removeLeftovers();
    try {
        // The connection outlives the windows, whose statements use it.
        tally::data::Connection connection;
        tally::app::MainWindow mainForm(connection);
        // The normal size fills the screen too, for desktops that do not maximize.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            mainForm.setGeometry(screen->availableGeometry());
        mainForm.showMaximized();
        mainForm.endOnRequestsFromOutside();
        app.exec();
    } catch (...) {
        tally::widgets::ErrorDisplay::showCurrentException();
    }
    return 0;
}
