#pragma once

#include "ledger/ledger_types.h"
#include "platform/db/query.h"
#include "platform/db/table_editor.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <optional>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

// The small tables every view names things from (years, months,
// projects), the column lengths of the database, and the reference tables
// for editing row by row.
class ReferenceLists {
public:
    explicit ReferenceLists(data::Connection& connection);

    // See Ledger for each.
    QList<Named> months(std::optional<qint32> yearId, const ShownMonths& shown);
    // The highest month id shown in the year; every month without one.
    int lastMonthShown(std::optional<qint32> yearId, const ShownMonths& shown);
    QList<Named> projects();
    QList<Named> years();
    QList<Named> allMonths();
    // The years table in ascending ID, named by GOD, read by a statement.
    QList<Named> yearNames();
    QHash<int, qint32> yearIds();
    // The ids of PROJECTS by name; of two projects of one name, the first.
    QHash<QString, qint32> projectIds();
    // GOD of one year ("" when there is no such row), and the ids of the
    // rows of one calendar year.
    QString calendarYear(qint32 yearId);
    QSet<qint32> yearIdsOf(int calendarYear);
    std::optional<int> textColumnLength(const QString& table, const QString& column);
    // How many entries (of any kind) belong to one year or month.
    enum class Owner { Year, Month };
    qint64 entryCountOf(Owner owner, qint32 id);
    std::unique_ptr<db::TableEditor> referenceTable(const QString& table);

private:
    QList<Named> namedList(const QString& sql, std::optional<int> monthLimit);

    data::Connection& connection_;
    db::Query lists_;
};

} // namespace tally::ledger
