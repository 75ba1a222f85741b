#pragma once

#include "platform/db/database.h"

#include <QString>
#include <functional>

namespace tally::db {

// Where the engine's services for a database are reached: the embedded
// engine's "service_mgr" for a local file, "host[/port]:service_mgr" for a
// database on a server; and the database's file as that engine names it.
struct ServiceAddress {
    QString manager;
    QString file;

    static ServiceAddress of(const QString& databaseName);
    // A local file, opened by the embedded engine, which holds it for this
    // process alone while attached.
    bool embedded() const { return manager == QLatin1String("service_mgr"); }
};

// The engine's own backup and restore (gbak) through the services API, the
// backup file streamed through the client: it is read and written here, on
// this machine, whether the engine is embedded or a server. Each call
// attaches to the service manager, runs the one service to its end and
// detaches. Errors are DbErrors with the engine's message.
class Services {
public:
    // Told each piece of the backup as it comes; false stops.
    using Output = std::function<bool(const char* data, qsizetype size)>;
    // Fills up to `size` bytes of the backup to restore; returns how many,
    // 0 at its end, -1 to stop.
    using Input = std::function<qsizetype(char* data, qsizetype size)>;
    // Told each line the engine reports while it restores; false stops.
    using Lines = std::function<bool(const QString& line)>;

    enum class End { Finished, Stopped };

    // A stop really stops the engine: the backup's own attachment to the
    // database is ended (the engine's backup then fails at once), and the
    // call returns once the service has ended.
    static End backup(const QString& databaseName, const Credentials& credentials, const Output& output);

    // Restores into a new database (never over an existing one). A stop
    // ends the backup's data there; the call returns once the service has
    // ended, and what it made of the database is the caller's to remove.
    static End restore(const Input& input, const QString& databaseName, const Credentials& credentials,
                       const Lines& lines);
};

} // namespace tally::db
