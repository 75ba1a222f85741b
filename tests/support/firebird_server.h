#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tally::test {

// A Firebird server of the test's own: Debian's server binary started on
// 127.0.0.1 at a free port, with a root folder of its own (configuration,
// lock files, a security database holding one user made with the embedded
// engine), so it neither meets nor changes a server of the system. It is
// stopped when the object goes, and killed with the test process should
// that end first.
class FirebirdServer {
public:
    static constexpr const char* kServerBinary = "/usr/sbin/firebird";
    static constexpr const char* kIsqlBinary = "/usr/bin/isql-fb";
    static constexpr const char* kUser = "TALLY";
    static constexpr const char* kPassword = "Tally-Pass-7";

    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // The binaries of firebird3.0-server and firebird3.0-utils are there.
    static bool installed();

    // Empty when it runs; otherwise what went wrong.
    const QString& failure() const { return failure_; }
    int port() const { return port_; }
    // A file in a folder the server may write, and its name for the client.
    QString filePath(const QString& name) const;
    QString databaseName(const QString& file) const;

    // A server that goes away under the program: killed as a crash would
    // end it, started again on the same port and folder, stopped (SIGSTOP)
    // so it holds its connections without answering, and resumed.
    void kill() { stop(); }
    bool restart();
    void freeze();
    void thaw();

private:
    bool prepare();
    bool start();
    void stop();
    QProcessEnvironment environment() const;

    QTemporaryDir root_;
    QProcess process_;
    int port_ = 0;
    QString failure_;
};

} // namespace tally::test
