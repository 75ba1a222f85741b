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

// A sheet as a window showed it: which one, and how many times the ledger
// had written each kind of it by then. A save compares that with now, so a
// sheet written meanwhile (from another window, by an import) is not
// overwritten with an older copy.
struct ShownSheet {
    SheetKey sheet;
    quint64 expenseWrites = 0;
    quint64 incomeWrites = 0;
    // Of those, the writes that only added entries (imports).
    quint64 expenseImports = 0;
    quint64 incomeImports = 0;
};

// What happened to a sheet since a window showed it.
enum class SheetChange {
    None,
    Saved,    // saved from another window: its entries were replaced
    Imported, // entries were only added to its end (by an import)
};

// One line of a summary: a month or a project with its sums.
struct SummaryLine {
    QString name;
    double expenses = 0;
    double income = 0;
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
