/*
 * Installs Qt's Russian texts while the constructor runs and wraps the delivery of events in a
 * catch-all. An exception that leaves a handler goes to ErrorDisplay, and the caller gets false as
 * for an event nobody handled.
 */
#include "platform/widgets/application.h"

#include "platform/widgets/error_display.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace tally::widgets {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    installRussianTranslations();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorDisplay::showCurrentException();
        return false;
    }
}

bool Application::installRussianTranslations()
{
    auto* translator = new QTranslator(qApp);
    // Qt tries qtbase_ru_RU.qm first, then shorter names such as qtbase_ru.qm.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace tally::widgets
