#pragma once

#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <QHash>
#include <QPair>

class TDataModule1;

namespace tally::ledger {

class ReferenceLists;

// The summary lines of the views, each from one aggregate statement over
// the entries.
class Summaries {
public:
    Summaries(TDataModule1& data, ReferenceLists& lists);

    // See Ledger for each.
    QList<SummaryLine> yearByMonth(qint32 yearId, const ShownMonths& shown);
    QList<SummaryLine> yearByProject(qint32 yearId, const ShownMonths& shown);
    QList<SummaryLine> projectByMonth(qint32 projectId, qint32 yearId, const ShownMonths& shown);
    QList<SummaryLine> monthByProject(qint32 monthId, const ShownMonths& shown);

private:
    struct Sums {
        double expenses = 0;
        double income = 0;
    };
    using SumsByProjectAndMonth = QHash<QPair<qint32, qint32>, Sums>;
    // Sums per (project, month) from one aggregate statement over the
    // entries of one year, one project or one month.
    enum class Scope { Year, Project, Month };
    SumsByProjectAndMonth sums(Scope scope, qint32 id, const ShownMonths& shown);
    static QString scopeColumn(Scope scope);
    // Throws, naming them, when the scope holds amounts beyond the limit.
    void throwIfOversized(Scope scope, qint32 id);
    // The lines, or an error where a sum could not be added up.
    QList<SummaryLine> checked(QList<SummaryLine> lines, Scope scope, qint32 id);
    static QList<SummaryLine> lines(const QList<Named>& outer, const QList<Named>& inner,
                                    const SumsByProjectAndMonth& sums, bool outerIsMonth);

    ReferenceLists& lists_;
    db::Query read_;
};

} // namespace tally::ledger
