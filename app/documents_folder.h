#pragma once

#include <QString>

namespace tally::app {

// The folder where a new database file is suggested: the user's documents
// folder as the desktop names it (XDG_DOCUMENTS_DIR in user-dirs.dirs);
// where the desktop names none, ~/Documents if it is there, else
// ~/Документы. Made when missing, as the desktop itself would; the home
// folder when it cannot be made.
QString documentsFolder();

} // namespace tally::app
