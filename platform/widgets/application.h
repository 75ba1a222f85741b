#pragma once

#include <QApplication>

namespace tally::widgets {

// The application object: Russian texts on Qt's standard buttons, and a last
// guard so that an error escaping an event handler is shown, not fatal.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Loads Qt's own Russian translations; false when they are not installed.
    static bool installRussianTranslations();
};

} // namespace tally::widgets
