#pragma once

#include "platform/text/ini_file.h"

#include <QString>

namespace tally::app {

// The program's two settings, kept in Set.ini (code page 1251) beside the
// executable: where the database is, and whether the accounting windows
// show the months of the current year only up to today's. Every read looks
// at the file as it is now; every write reaches it at once or throws,
// leaving it as it was.
class Settings {
public:
    // What databasePath() gives when no path is stored.
    static const QString kNoDatabasePath;

    // "<directory of the executable>//Set.ini".
    static QString defaultPath();

    explicit Settings(QString path = defaultPath()) : file_(std::move(path)) {}

    const QString& path() const { return file_.path(); }

    QString databasePath() const;
    void setDatabasePath(const QString& path) const;

    // On unless stored off.
    bool currentMonthOnly() const;
    void setCurrentMonthOnly(bool on) const;

private:
    text::IniFile file_;
};

} // namespace tally::app
