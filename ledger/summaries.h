#pragma once

#include "ledger/entry_index.h"
#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <optional>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class Plans;
class ReferenceLists;
class ViewCopy;

// The summary lines of the views, each from one aggregate statement over
// the entries or from the copy of every entry (see ViewCopy).
class Summaries {
public:
    Summaries(data::Connection& connection, ReferenceLists& lists, Plans& plans, ViewCopy& viewCopy);

    // See Ledger for each.
    QList<SummaryLine> yearByMonth(std::optional<qint32> yearId, const ShownMonths& shown);
    QList<SummaryLine> yearByProject(std::optional<qint32> yearId, const ShownMonths& shown);
    QList<SummaryLine> projectByMonth(qint32 projectId, std::optional<qint32> yearId, const ShownMonths& shown);
    QList<SummaryLine> monthByProject(qint32 monthId, std::optional<qint32> yearId, const ShownMonths& shown);
    QList<SummaryLine> sheetByYear(qint32 monthId, qint32 projectId, const ShownMonths& shown);

    // The statement that adds up the scope's entries by project, month and
    // kind (and year), in kopecks where `kopecks` (see ViewCopy), and its
    // parameters bound: for the benchmark's bound.
    static QString totalsStatement(const EntryScope& scope, bool byYear, bool kopecks);
    static void bindTotals(db::Query& q, const EntryScope& scope);

private:
    struct Sums {
        double expenses = 0;
        double income = 0;
    };
    using SumScope = EntryScope;
    // The sums of each (project, month) of the scope, and of each year too
    // when `byYear` (the year is 0 otherwise), from one aggregate statement
    // or the find's copy, in ascending order.
    struct GroupSums {
        qint32 yearId = 0;
        qint32 projectId = 0;
        qint32 monthId = 0;
        Sums sums;
    };
    QList<GroupSums> sums(const SumScope& scope, bool byYear, const ShownMonths& shown);
    // Throws, naming them, when the scope holds amounts beyond the limit.
    void throwIfOversized(const SumScope& scope);
    enum class LineBy { Year, Project, Month };
    // A line per element of `lineList`, adding up the sums of the months
    // and projects listed.
    static QList<SummaryLine> lines(const QList<Named>& lineList, LineBy by, const QList<GroupSums>& sums,
                                    const QList<Named>& monthList, const QList<Named>& projectList);
    // The lines, or an error where a sum could not be added up.
    QList<SummaryLine> summary(const QList<Named>& lineList, LineBy by, const SumScope& scope,
                               const QList<Named>& monthList, const QList<Named>& projectList,
                               const ShownMonths& shown);

    ReferenceLists& lists_;
    Plans& plans_;
    ViewCopy& viewCopy_;
    db::Query read_;
};

} // namespace tally::ledger
