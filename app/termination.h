#pragma once

#include <QObject>

class QSocketNotifier;

namespace tally::app {

// Requests to end the program from outside: SIGTERM, SIGINT and SIGHUP (a
// logout, a shutdown, kill), and the database engine's own reaction to
// them. Each becomes one `requested` signal in the main thread, so the
// program can end as the user's "Выход" does: every sheet saved, the
// connection closed. One object at a time.
class TerminationRequests : public QObject {
    Q_OBJECT
public:
    explicit TerminationRequests(QObject* parent = nullptr);
    ~TerminationRequests() override;

    // Safe in a signal handler and from any thread.
    static void request();

signals:
    void requested();

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tally::app
