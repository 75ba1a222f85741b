/*
 * Declares the class through which projects and their standing operations are read and changed,
 * with writes going through the connection's units.
 */
#pragma once

#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <optional>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class AfterWrite;
class EntryWriter;
class Plans;

// Projects and the standing operations new projects receive.
class Projects {
public:
    Projects(data::Connection& connection, EntryWriter& writer, AfterWrite& afterWrite, Plans& plans);

    // See Ledger for each.
    qint32 create(const QString& name, std::optional<qint32> monthId, qint32 yearId);
    void rename(qint32 projectId, const QString& name);
    void remove(qint32 projectId);
    qint64 entryCount(qint32 projectId);

    bool isStanding(const StandingOperation& op);
    void setStanding(const StandingOperation& op, bool standing);

private:
    QList<StandingOperation> standingOperations();

    // The references are not owned; what they refer to must outlive this object.
    data::Connection& connection_;
    EntryWriter& writer_;
    AfterWrite& afterWrite_;
    Plans& plans_;
    // Kept apart from write_ so that reading standing operations inside create leaves the writing
    // statement's SQL alone.
    db::Query read_;
    db::Query write_;
};

} // namespace tally::ledger
