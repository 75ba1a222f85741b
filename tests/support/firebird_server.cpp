/*
 * The constructor fills a private root folder with prepare() and then launches the server with
 * start(); both report trouble through failure_ instead of throwing. environment() gives isql and
 * the server the same folder, so the user created by one is known to the other. The port picked in
 * prepare() goes into the configuration, the readiness probe and databaseName(). freeze(), thaw()
 * and stop() act on the process alone, which is why restart() can go straight to start().
 */
#include "support/firebird_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tally::test {
namespace {

// Where Debian keeps the engine's plugins, character sets and messages.
const QString kSystemRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");

// A port nobody listens on now: the one the kernel gives a socket bound to 0.
int freePort()
{
    // Port 0 is the failure value: it comes back when any of the socket calls here fails, and
    // prepare() gives up on it.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Only a TCP connection is tried and closed at once, with no login, so true means that the port
// listens, not that a database opens.
bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

} // namespace

bool FirebirdServer::installed()
{
    return QFileInfo(QString::fromLatin1(kServerBinary)).isExecutable()
           && QFileInfo(QString::fromLatin1(kIsqlBinary)).isExecutable() && QFileInfo::exists(kSystemRoot + "/plugins");
}

FirebirdServer::FirebirdServer()
{
    if (!root_.isValid()) {
        failure_ = QStringLiteral("no temporary folder");
        return;
    }
    if (prepare())
        start();
}

FirebirdServer::~FirebirdServer()
{
    stop();
}

QString FirebirdServer::filePath(const QString& name) const
{
    return root_.filePath(QStringLiteral("data/") + name);
}

QString FirebirdServer::databaseName(const QString& file) const
{
    // With port 40123 and file /tmp/t/data/a.fdb this gives localhost/40123:/tmp/t/data/a.fdb. The
    // file goes in last, so a percent sign in it is not taken for a placeholder.
    return QStringLiteral("localhost/%1:%2").arg(port_).arg(file);
}

QProcessEnvironment FirebirdServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root_.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root_.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("FIREBIRD_TMP"), root_.filePath(QStringLiteral("tmp")));
    // Firebird clients take default credentials from these two, so settings from the developer's
    // shell would otherwise reach isql and the server.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

bool FirebirdServer::prepare()
{
    port_ = freePort();
    QDir root(root_.path());
    for (const char* dir : {"lock", "tmp", "data", "intl"})
        root.mkpath(QString::fromLatin1(dir));
    // The engine's own files from the system, the configuration ours. The
    // character sets' module is not found through a link to its folder.
    for (const char* entry : {"plugins", "UDF", "firebird.msg", "plugins.conf"})
        QFile::link(kSystemRoot + QLatin1Char('/') + QString::fromLatin1(entry),
                    root.filePath(QString::fromLatin1(entry)));
    for (const char* entry : {"intl/libfbintl.so", "intl/fbintl.conf"})
        QFile::copy(kSystemRoot + QLatin1Char('/') + QString::fromLatin1(entry),
                    root.filePath(QString::fromLatin1(entry)));
    const QString security = root.filePath(QStringLiteral("security3.fdb"));
    // Both files name the same security database. Srp has to match the plugin the user is created
    // with below, or a login would not find that user. One arg() fills both %1 places, so the IPC
    // name varies with the port.
    const bool written = writeText(root.filePath(QStringLiteral("firebird.conf")),
                                   QStringLiteral("RemoteServicePort = %1\n"
                                                  "RemoteBindAddress = 127.0.0.1\n"
                                                  "ServerMode = Super\n"
                                                  "SecurityDatabase = %2\n"
                                                  "AuthServer = Srp\nAuthClient = Srp\nUserManager = Srp\n"
                                                  "WireCrypt = Enabled\n"
                                                  "IpcName = tallymor_test_%1\n")
                                       .arg(port_)
                                       .arg(security))
                         && writeText(root.filePath(QStringLiteral("databases.conf")),
                                      QStringLiteral("security.db = %1\n").arg(security));
    if (port_ == 0 || !written) {
        failure_ = QStringLiteral("cannot prepare the server's folder");
        return false;
    }

    // The security database and its one user, made with the embedded engine
    // under this folder's configuration, so no other security database is
    // touched. The user may create databases.
    QProcess isql;
    isql.setProcessEnvironment(environment());
    isql.setWorkingDirectory(root_.path());
    // The database is created below by a plain path without a host, which keeps isql on the
    // embedded engine, so this works before the server runs.
    isql.start(QString::fromLatin1(kIsqlBinary),
               {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")});
    isql.write(QStringLiteral("create database '%1';\n"
                              "create user %2 password '%3' using plugin Srp;\n"
                              "grant create database to user %2;\n"
                              "commit;\n")
                   .arg(security, QString::fromLatin1(kUser), QString::fromLatin1(kPassword))
                   .toUtf8());
    // End of input makes isql quit; without it the wait below would run its full minute.
    isql.closeWriteChannel();
    // A zero exit code alone is not enough: text on the error channel also counts as failure.
    if (!isql.waitForFinished(60000) || isql.exitCode() != 0 || !isql.readAllStandardError().trimmed().isEmpty()) {
        failure_ = QStringLiteral("cannot make the security database: %1").arg(QString::fromLocal8Bit(isql.readAll()));
        return false;
    }
    return true;
}

bool FirebirdServer::start()
{
    process_.setProcessEnvironment(environment());
    process_.setWorkingDirectory(root_.path());
    // Both channels land in one buffer, so the message built below when the port stays silent
    // includes the server's error output.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Gone with the test process, however that ends.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(QString::fromLatin1(kServerBinary), {});
    if (!process_.waitForStarted(10000)) {
        failure_ = QStringLiteral("the server did not start: %1").arg(process_.errorString());
        return false;
    }
    const QDeadlineTimer deadline(30000);
    // A started process is not yet a listening one, so the port is probed about every 50 ms until
    // it answers, the process is seen to have ended or 30 seconds have passed.
    while (!accepts(port_)) {
        if (process_.state() != QProcess::Running || deadline.hasExpired()) {
            failure_ = QStringLiteral("the server does not listen on port %1: %2")
                           .arg(port_)
                           .arg(QString::fromLocal8Bit(process_.readAll()));
            stop();
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// prepare() is not repeated, which keeps the port, the user and the databases. The old message is
// cleared because start() writes failure_ only when it fails.
bool FirebirdServer::restart()
{
    stop();
    failure_.clear();
    return start();
}

// A process halted by SIGSTOP still counts as Running for QProcess, so thaw() and stop() can act
// on it afterwards.
void FirebirdServer::freeze()
{
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), SIGSTOP);
}

void FirebirdServer::thaw()
{
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), SIGCONT);
}

void FirebirdServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The server does not end on SIGTERM; its files go with the folder.
    thaw();
    process_.kill();
    // Waiting lets QProcess notice the exit and return to NotRunning; it refuses to start again
    // while it still counts the old process as running.
    process_.waitForFinished(10000);
}

} // namespace tally::test
