#include "app/settings.h"

#include <QCoreApplication>

namespace tally::app {
namespace {

const QString kSection = QStringLiteral("DataBase");
const QString kDatabasePathKey = QStringLiteral("Path");
const QString kCurrentMonthOnlyKey = QStringLiteral("Tek");

} // namespace

const QString Settings::kNoDatabasePath = QStringLiteral("0");

QString Settings::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("//Set.ini");
}

QString Settings::databasePath() const
{
    return file_.readString(kSection, kDatabasePathKey, kNoDatabasePath);
}

void Settings::setDatabasePath(const QString& path) const
{
    file_.writeString(kSection, kDatabasePathKey, path);
}

bool Settings::currentMonthOnly() const
{
    return file_.readBool(kSection, kCurrentMonthOnlyKey, true);
}

void Settings::setCurrentMonthOnly(bool on) const
{
    file_.writeBool(kSection, kCurrentMonthOnlyKey, on);
}

} // namespace tally::app
