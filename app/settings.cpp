/*
 * Decides which Set.ini the process uses and passes its two values to and from the ini file.
 * locate() chooses between the program's folder and the user's configuration folder. The
 * constructor compares its path with the user's own one and keeps the answer, which both setters
 * rely on to create the folder before they write.
 */
#include "app/settings.h"

#include "platform/text/error.h"
#include "platform/text/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace tally::app {
namespace {

const QString kSection = QStringLiteral("DataBase");
const QString kDatabasePathKey = QStringLiteral("Path");
const QString kCurrentMonthOnlyKey = QStringLiteral("Tek");
const QString kFileName = QStringLiteral("Set.ini");
const QString kConfigFolder = QStringLiteral("tallymor");

QString userFile()
{
    return Settings::userConfigHome() + QLatin1Char('/') + kConfigFolder + QLatin1Char('/') + kFileName;
}

} // namespace

const QString Settings::kNoDatabasePath = QStringLiteral("0");

QString Settings::defaultPath()
{
    return locate(QCoreApplication::applicationDirPath(), userConfigHome());
}

QString Settings::locate(const QString& programFolder, const QString& configHome)
{
    const QFileInfo folder(programFolder);
    // Canonical paths see through symlinks, so the installed folder is recognised under another
    // name too. A folder that does not exist gives an empty path.
    const bool installed = folder.canonicalFilePath() == QFileInfo(installedProgramFolder()).canonicalFilePath();
    // Asked with the ids the process writes with; a read-only mount says no too.
    const bool writable =
        folder.isDir()
        && faccessat(AT_FDCWD, QFile::encodeName(programFolder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
    // The doubled slash counts as one separator: /opt/t gives /opt/t//Set.ini.
    if (!installed && writable)
        return programFolder + QStringLiteral("//") + kFileName;
    return configHome + QLatin1Char('/') + kConfigFolder + QLatin1Char('/') + kFileName;
}

QString Settings::userConfigHome()
{
    // The XDG rule: a relative value is ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString Settings::unfinishedWritesFolder()
{
    const QString folder = userConfigHome() + QLatin1Char('/') + kConfigFolder;
    // mkpath also succeeds for an existing folder, so its permissions are set again on each call.
    if (QDir().mkpath(folder))
        text::makePrivate(folder);
    return folder + QStringLiteral("/.unfinished");
}

QString Settings::installedProgramFolder()
{
    return QStringLiteral(TALLYMOR_INSTALL_BINDIR);
}

Settings::Settings(QString path) : file_(std::move(path))
{
    // Compared as absolute paths, not canonical ones: before the first write the file does not
    // exist, and its canonical path would be empty.
    inUserFolder_ = QFileInfo(file_.path()).absoluteFilePath() == QFileInfo(userFile()).absoluteFilePath();
}

bool Settings::isFirstInUserFolder() const
{
    return inUserFolder_ && !QFileInfo::exists(file_.path());
}

void Settings::makeUserFolder() const
{
    // A file elsewhere, such as beside the program, must not have the permissions of its folder
    // changed.
    if (!inUserFolder_)
        return;
    const QString folder = QFileInfo(file_.path()).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку настроек «%1».").arg(QDir::toNativeSeparators(folder)));
    text::makePrivate(folder); // the database's path and the import's folders are the user's own
}

QString Settings::databasePath() const
{
    // A missing key gives "0", so isEmpty() does not tell that no path is stored.
    return file_.readString(kSection, kDatabasePathKey, kNoDatabasePath);
}

void Settings::setDatabasePath(const QString& path) const
{
    makeUserFolder();
    file_.writeString(kSection, kDatabasePathKey, path);
}

bool Settings::currentMonthOnly() const
{
    return file_.readBool(kSection, kCurrentMonthOnlyKey, true);
}

void Settings::setCurrentMonthOnly(bool on) const
{
    makeUserFolder();
    file_.writeBool(kSection, kCurrentMonthOnlyKey, on);
}

} // namespace tally::app
