#pragma once

#include "ledger/sheet_key.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tally::ledger {

// A month, a project or a year: its id and what the user sees of it.
struct Named {
    qint32 id = 0;
    QString name;
};

// One money movement of a sheet. Day and amount may be missing (NULL).
struct Entry {
    std::optional<QDateTime> day;
    QString name;
    std::optional<double> amount;
};

struct Sheet {
    QList<Entry> expenses;
    QList<Entry> income;
};

// A sheet as a window showed it: which one and its rows as stored then. A
// save checks that the rows it replaces are still these, so a sheet saved
// meanwhile (by another window or program, an import) is not overwritten.
struct ShownSheet {
    SheetKey sheet;
    Sheet rows;
};

// One line of a summary: a month or a project with its sums, and the
// year's plan of the line where the view has one (nothing where none was
// planned, which is not the same as a plan of 0).
struct SummaryLine {
    QString name;
    double expenses = 0;
    double income = 0;
    std::optional<double> expensePlan;
    std::optional<double> incomePlan;
};

// One planned amount: a project's expenses or income in a month of a year.
struct PlanAmount {
    qint32 projectId = 0;
    qint32 monthId = 0;
    Kind kind = Kind::Expense;
    double amount = 0;
};

// A year's plan: every amount planned, and the projects whose expense plan
// carries what was left (or overspent) into the next month.
struct YearPlan {
    QList<PlanAmount> amounts;
    QList<qint32> carryOver;
};

// What a month sheet shows under its totals: the plan of each kind (nothing
// where none was made) and, with carry-over on, what the months before left
// over (negative when they were overspent).
struct SheetPlan {
    std::optional<double> expenses;
    std::optional<double> income;
    double carriedIn = 0;
    bool carryOver = false;
};

// One month's expense plan and what was spent in it, for the carry-over.
struct PlannedMonth {
    int year = 0; // calendar year
    int month = 0;
    double plan = 0;
    double spent = 0;
};

// An entry with the names of the year, month and project it belongs to.
// A name is empty where the entry points at no row.
struct LedgerEntry {
    QString year; // GOD as text
    QString month;
    QString project;
    Kind kind = Kind::Expense;
    Entry entry;
};

// An entry to add to the sheet it names: the calendar year, the month's
// id, the project's name (years and projects that do not exist yet are
// created), the kind and what it says.
struct NewEntry {
    int year = 0;
    qint32 monthId = 0;
    QString project;
    Kind kind = Kind::Expense;
    Entry entry;
};

// The last import the ledger wrote in this run, which can be taken back.
struct LastImport {
    QDateTime when;
    qsizetype count = 0;
};

// An entry found by Ledger::find: the sheet it is on (ids and the names the
// windows show) and what it says.
struct FoundEntry {
    std::optional<qint32> id; // OPERATION.ID; NULL where no trigger assigned one
    SheetKey sheet;
    QString year; // GOD as text
    QString month;
    QString project;
    Kind kind = Kind::Expense;
    Entry entry;
};

// What a find gives: the newest entries found, at most the limit asked for.
struct FindResult {
    QList<FoundEntry> entries;
    bool more = false; // further, older entries were found beyond the limit
    // The amounts of the entries of one kind given (a NULL amount counts 0).
    double sum(Kind kind) const;
};

// How far the find's copy of every entry is: not read, being read in the
// background (attaching, then reading its snapshot of the database), read.
enum class FindCopyState { NotRead, Attaching, Reading, Read };

// Which months the accounting windows show: in the calendar year
// `limitedYear` the months up to `lastMonth` (the current-month mode), in
// every other year all of them. A window keeps the one it opened with.
struct ShownMonths {
    static constexpr int kAllMonths = 13;
    int lastMonth = kAllMonths;
    int limitedYear = 0;
    // The highest month id shown in the year whose GOD is `calendarYear`.
    int lastMonthIn(const QString& calendarYear) const;
    // The current-month mode on or off, as of today (Clock::today).
    static ShownMonths asOfToday(bool currentMonthOnly);
};

// A standing operation: new projects receive it in their first sheet.
// The amount is the one typed; CONSTOPER keeps it at its column's
// precision, and it is found there again at that precision.
struct StandingOperation {
    Kind kind = Kind::Expense;
    QString name;
    double amount = 0;
};

} // namespace tally::ledger
