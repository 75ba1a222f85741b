/*
 * Works out one folder path from Qt's answer and two names under the home folder, creating it on
 * the way.
 */
#include "app/documents_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tally::app {

QString documentsFolder()
{
    const QDir home = QDir::home();
    const QString english = home.filePath(QStringLiteral("Documents"));
    // Qt answers ~/Documents when user-dirs.dirs names no folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || (folder == english && !QFileInfo::exists(english)))
        folder = home.filePath(QStringLiteral("Документы"));
    // mkpath also succeeds for a folder that exists, so home is the answer only on failure.
    return QDir().mkpath(folder) ? folder : home.path();
}

} // namespace tally::app
