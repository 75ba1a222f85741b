#include "platform/db/lock_folder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::db {
namespace {

const char* const kLockVariable = "FIREBIRD_LOCK";

QString privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return runtime + QStringLiteral("/tallymor-firebird");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base =
        !cache.isEmpty() && QDir::isAbsolutePath(cache) ? cache : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/tallymor/firebird");
}

} // namespace

QString chooseEmbeddedLockFolder(const QString& engineDefault)
{
    if (qEnvironmentVariableIsSet(kLockVariable))
        return qEnvironmentVariable(kLockVariable);
    const QByteArray folder = QFile::encodeName(engineDefault);
    // A missing folder the engine makes itself, for this user; asked with
    // the ids the engine works with.
    if (access(folder.constData(), F_OK) != 0 || faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return engineDefault;
    const QString own = privateFolder();
    if (!QDir().mkpath(own))
        return engineDefault; // the engine then says which folder it cannot use
    chmod(QFile::encodeName(own).constData(), S_IRWXU);
    qputenv(kLockVariable, QFile::encodeName(own));
    return own;
}

} // namespace tally::db
