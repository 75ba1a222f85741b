#pragma once

#include <QString>

namespace tally::db {

// The embedded engine keeps its lock files in one folder, /tmp/firebird
// unless FIREBIRD_LOCK names another. Debian makes that folder at boot for
// the firebird group only, so an ordinary user's embedded access fails
// there. When FIREBIRD_LOCK is unset and the folder exists closed to this
// user, points the engine at a folder of the user's own
// ($XDG_RUNTIME_DIR/tallymor-firebird, else ~/.cache/tallymor/firebird).
// The engine opens a database file for one process only, so users with
// different lock folders cannot share it unsafely: the second is refused.
// Call before the first use of the client library; gives the folder in force.
QString chooseEmbeddedLockFolder(const QString& engineDefault = QStringLiteral("/tmp/firebird"));

} // namespace tally::db
