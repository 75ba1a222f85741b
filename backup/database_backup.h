#pragma once

#include "ledger/database_figures.h"
#include "platform/db/database.h"

#include <QString>
#include <functional>

namespace tally::backup {

// Where a backup or a restore is, for a progress window.
struct Step {
    enum class Stage { Saving, Checking, Restoring };
    Stage stage = Stage::Saving;
    qint64 done = 0;  // bytes of the backup written (Saving) or read back (Checking, Restoring)
    qint64 total = 0; // the backup's size where it is known (Checking, Restoring), else 0
};

// Told of each step, at least about once a second; false stops the work.
using Progress = std::function<bool(const Step&)>;

// Given the file name of a database the engine has just restored, before
// it is checked. The program passes none; tests use it to make a restored
// copy differ from what it must hold, and see the check refuse it.
using BeforeCheck = std::function<void(const QString& restoredDatabase)>;

struct Outcome {
    bool stopped = false;
    ledger::DatabaseFigures figures; // of the copy, when not stopped
};

// Backups made by the engine's own backup (gbak) through the services API,
// checked by restoring them. No file that looks like a good copy or a good
// database is left behind by a stop or a failure.
class DatabaseBackup {
public:
    // Saves a backup of the named database (a local file or "host:path" on
    // a server) to `target` on this machine, replacing a file there only
    // once the new one is complete and checked. It is written to a
    // temporary file beside the target; then restored into a temporary
    // database with the embedded engine and compared, table by table, by
    // row count and, for OPERATION, the sum of SUMMA with the database as
    // read just before the backup. A target that cannot be written throws
    // before the engine is asked; a check that fails throws its
    // differences.
    static Outcome save(const QString& databaseName, const db::Credentials& credentials, const QString& target,
                        const Progress& progress, const BeforeCheck& beforeCheck = {});

    // Restores a backup into the new database file `target` with the
    // embedded engine, never over an existing file: restored under a
    // temporary name beside it, checked (each table holds the rows the
    // engine read from the backup for it, and every row can be read), and
    // renamed only then.
    static Outcome restore(const QString& backupFile, const QString& target, const db::Credentials& credentials,
                           const Progress& progress, const BeforeCheck& beforeCheck = {});
};

} // namespace tally::backup
