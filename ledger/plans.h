#pragma once

#include "ledger/ledger_types.h"
#include "platform/db/query.h"

#include <QHash>
#include <optional>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

class ViewCopy;
class AfterWrite;

// The names of the plan's own tables, the one schema change the program
// makes (only when the user agrees).
inline constexpr const char* kPlanTable = "PLAN_AMOUNT";
inline constexpr const char* kCarryTable = "PLAN_CARRY";
// The statements that make them, shared with the new-database tool.
QStringList planTableStatements();

// What was left of the expense plan when `month` of `year` begins: each
// planned month leaves its plan plus what it was carried minus what was
// spent; a month without a plan breaks the chain, so only an unbroken run
// of planned months up to the month before counts. `months` may come in
// any order and may hold months after the one asked about.
double carriedInto(const QList<PlannedMonth>& months, int year, int month);

// The monthly plan per project: storage, the sheet's plan line and the
// plan columns of the summaries.
class Plans {
public:
    Plans(data::Connection& connection, ViewCopy& viewCopy, AfterWrite& afterWrite);

    // Whether the database has the plan's tables (asked once per database).
    bool tableExists();
    // Makes the plan's tables as one unit; a refusal by the server changes
    // nothing and is thrown as a message that says so.
    void createTable();
    void databaseChanged()
    {
        exists_.reset();
        spentLookedUp_.reset();
    }

    // Empty without the tables.
    YearPlan year(qint32 yearId);
    // Replaces the year's plan and the carry-over switches as one unit.
    void save(qint32 yearId, const YearPlan& plan);
    // The actual sums of a year per project, month and kind.
    QList<PlanAmount> actuals(qint32 yearId);

    // Nothing without the tables or without any plan of that sheet.
    std::optional<SheetPlan> sheetPlan(const SheetKey& sheet);
    // The year's plans of one project by month, or of one month by project
    // (the key is the month's or the project's id), one statement each.
    struct LinePlan {
        std::optional<double> expenses;
        std::optional<double> income;
    };
    QHash<qint32, LinePlan> projectByMonth(qint32 projectId, qint32 yearId);
    QHash<qint32, LinePlan> monthByProject(qint32 monthId, qint32 yearId);
    // The year's plans of every project together, by month.
    QHash<qint32, LinePlan> yearByMonth(qint32 yearId);

    // Inside a unit deleting the project: its plan and switch go with it.
    void removeProject(db::Query& write, qint32 projectId);

private:
    // Whether the sheet's plan looks up what was spent month by month (an
    // index serves it) or reads it in one pass (asked once per database).
    bool spentLookedUp();
    // What was spent, as the summaries add it up.
    QString sumOfAmounts(const QString& column);
    QString sheetPlanLookingUpSpent();
    QString sheetPlanScanningSpent();
    static QString sheetPlanWithoutSpent();
    QHash<qint32, LinePlan> linePlans(const QString& lineColumn, const QString& where, qint32 id, qint32 yearId);

    data::Connection& connection_;
    ViewCopy& viewCopy_;
    AfterWrite& afterWrite_;
    db::Query read_;
    db::Query write_;
    std::optional<bool> exists_;
    std::optional<bool> spentLookedUp_;
};

} // namespace tally::ledger
