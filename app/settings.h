#pragma once

#include "platform/text/ini_file.h"

#include <QString>

namespace tally::app {

// The program's two settings, kept in Set.ini (code page 1251): where the
// database is, and whether the accounting windows show the months of the
// current year only up to today's. Every read looks at the file as it is
// now; every write reaches it at once or throws, leaving it as it was.
class Settings {
public:
    // What databasePath() gives when no path is stored.
    static const QString kNoDatabasePath;

    // Where this process keeps Set.ini: locate() over the executable's
    // folder and the user's configuration folder.
    static QString defaultPath();

    // Beside the program when `programFolder` is writable by this user (a
    // build, a portable copy), except in the folder the package installs
    // into, whose files belong to the package even for root; otherwise
    // `<configHome>/tallymor/Set.ini`.
    static QString locate(const QString& programFolder, const QString& configHome);

    // $XDG_CONFIG_HOME, or ~/.config when it is unset.
    static QString userConfigHome();
    // Where the notes of writes under way are kept (UnfinishedWrites): in
    // the user's configuration folder, made private.
    static QString unfinishedWritesFolder();
    // The folder the package puts the program into (/usr/bin).
    static QString installedProgramFolder();

    Settings() : Settings(defaultPath()) {}
    explicit Settings(QString path);

    const QString& path() const { return file_.path(); }

    // The file is the user's own one in the configuration folder and does
    // not exist yet: the first start of an installed program.
    bool isFirstInUserFolder() const;

    QString databasePath() const;
    void setDatabasePath(const QString& path) const;

    // On unless stored off.
    bool currentMonthOnly() const;
    void setCurrentMonthOnly(bool on) const;

private:
    // The configuration folder may not exist yet in a new home.
    void makeUserFolder() const;

    text::IniFile file_;
    bool inUserFolder_ = false;
};

} // namespace tally::app
