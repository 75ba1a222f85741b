#pragma once

#include <QString>
#include <optional>

class TDataModule1;

// Changes to projects, each stored as one unit and committed.
namespace project_sql {

// Inserts the project; with a month, copies every standing operation into
// its sheet of that month and year (no day). Returns the id of the row
// just inserted.
qint32 createProject(TDataModule1& dm, const QString& name, std::optional<qint32> monthId, qint32 yearId);

void renameProject(TDataModule1& dm, qint32 projectId, const QString& name);

// Its entries of every kind, month and year, then its row.
void deleteProject(TDataModule1& dm, qint32 projectId);

} // namespace project_sql
