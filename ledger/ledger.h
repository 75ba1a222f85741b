#pragma once

#include "ledger/entry_index.h"
#include "ledger/ledger_events.h"
#include "platform/db/query.h"
#include "platform/db/table_editor.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

enum class Kind { Expense = 1, Income = 2 };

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
    qint32 projectId = 0;
    qint32 monthId = 0;
    qint32 yearId = 0;
    quint64 expenseWrites = 0;
    quint64 incomeWrites = 0;
    // Of those, the writes that only added entries (imports).
    quint64 expenseImports = 0;
    quint64 incomeImports = 0;
};

// What happened to a sheet since a window showed it.
enum class SheetChange {
    None,
    Saved, // saved from another window: its entries were replaced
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

// An entry found by Ledger::find: the sheet it is on (ids and the names the
// windows show) and what it says.
struct FoundEntry {
    std::optional<qint32> id; // OPERATION.ID; NULL where no trigger assigned one
    qint32 yearId = 0;
    QString year; // GOD as text
    qint32 monthId = 0;
    QString month;
    qint32 projectId = 0;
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

// Every statement the accounting windows send, over the program's one
// connection and transaction. Plain data in, plain data out; reads open the
// connection on demand, writes are each one unit, committed.
class Ledger {
public:
    // Shows the months up to today's in today's year until told otherwise.
    explicit Ledger(data::Connection& connection);
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // The months the windows opened from now on show.
    const ShownMonths& shownMonths() const { return shownMonths_; }
    void setShownMonths(const ShownMonths& shown) { shownMonths_ = shown; }

    // The connection now reaches another database file: what the ledger
    // remembers of the one left (the find copy, the write counts) goes.
    void databaseChanged();
    // The months shown in the year (all of them but in the limited year)
    // and every project, in the order the database gives them.
    // Without a year, every month (no year is limited).
    QList<Named> months(std::optional<qint32> yearId, const ShownMonths& shown);
    QList<Named> projects();
    // The years table in ascending ID; the name is GOD as text.
    QList<Named> years();

    // Both kinds of one sheet, each in the order written.
    Sheet sheet(qint32 projectId, qint32 monthId, qint32 yearId);

    // The entries of every year, month and project whose name contains the
    // text (blanks around it ignored; any case, Cyrillic too; "%", "_"
    // and quotes are plain characters) or, when the text reads as an
    // amount (parseFloat), whose amount is that amount (in double or
    // single precision). Only the two kinds, and only entries whose year,
    // month and project exist; months past the month limit too. Newest
    // first: year (GOD), month, day (none last), ID, each descending; at
    // most `limit` of them. An empty text finds nothing. The first find
    // reads every entry's name into memory (about a second for 600,000
    // entries); the ledger's own writes keep that copy current, writes by
    // other programs are seen from the next start.
    static constexpr int kFindLimit = 1000;
    FindResult find(const QString& text, int limit = kFindLimit);
    LedgerEvents& events() { return events_; }

    // Reads every entry's name into memory now rather than on the first find.
    void prepareFind() { (void)entryIndex(); }
    // The found entry's line in its sheet as sheet() gives it: its 1-based
    // place among the entries of its kind, the ID telling it (or, without
    // one, the first entry of the same day, name and amount). Nothing when
    // it is no longer there (the sheet was saved since).
    std::optional<int> sheetRow(const FoundEntry& found);

    // The summaries: one line per month (or project) of the lists above,
    // with the sums of every existing project (or month shown). A NULL
    // amount counts 0; lines without entries read 0. Without `shown`,
    // shownMonths(). Amounts too large to add up (written by other
    // programs) throw a message naming them. With a year, the
    // entries of that year and the months it shows; without one (every
    // year), every month, and the months the limited year does not show
    // are left out of its sums.
    QList<SummaryLine> yearByMonth(std::optional<qint32> yearId, std::optional<ShownMonths> shown = std::nullopt);
    QList<SummaryLine> yearByProject(std::optional<qint32> yearId, std::optional<ShownMonths> shown = std::nullopt);
    // One project by month, one month by project.
    QList<SummaryLine> projectByMonth(qint32 projectId, std::optional<qint32> yearId,
                                      std::optional<ShownMonths> shown = std::nullopt);
    QList<SummaryLine> monthByProject(qint32 monthId, std::optional<qint32> yearId,
                                      std::optional<ShownMonths> shown = std::nullopt);
    // One month of one project by year: a line per row of the years table
    // (ascending ID, named by GOD), as the sheets of that month hold them.
    QList<SummaryLine> sheetByYear(qint32 monthId, qint32 projectId, std::optional<ShownMonths> shown = std::nullopt);

    // How many entries forEachEntry passes.
    qint64 entryCount();
    // The open database's size in bytes, as the engine counts its pages.
    qint64 databaseSize();
    // Every expense and income entry of every year, month and project, in
    // one pass ordered by the calendar year, the month's and the project's
    // id, the kind, and then as stored (the order a sheet shows). `visit`
    // returns false to stop early; it must not call back into the ledger.
    void forEachEntry(const std::function<bool(const LedgerEntry&)>& visit);

    // Replaces the stored entries of the given kinds of one sheet with
    // `entries`, as one unit. With `shown` (of this sheet), a kind the
    // ledger has written since refuses the save (tally::Error).
    void saveSheet(qint32 projectId, qint32 monthId, qint32 yearId, const std::optional<QList<Entry>>& expenses,
                   const std::optional<QList<Entry>>& income, const std::optional<ShownSheet>& shown = std::nullopt);
    // The sheet as it stands now, for a window that shows it.
    ShownSheet shownSheet(qint32 projectId, qint32 monthId, qint32 yearId) const;
    // What happened since `shown` to the kinds asked about.
    SheetChange changeSince(const ShownSheet& shown, bool expenses, bool income) const;

    // How many characters a text column (CHAR or VARCHAR) takes, as the
    // database's system tables say; nothing for another type or no such
    // column. Table and column as the system tables spell them (upper case).
    std::optional<int> textColumnLength(const QString& table, const QString& column);

    // Every month of NAMEMONTH, whatever the month limit.
    QList<Named> allMonths();
    // The ids of YEARS by calendar year, whatever GOD's column type; rows
    // whose GOD is no whole number are left out.
    QHash<int, qint32> yearIds();

    // How many of the entries are already stored in the sheet they name
    // with the same day, name and amount; each stored entry answers for
    // one entry only, so a sheet that holds an entry once matches it once.
    qint64 countPresent(const QList<NewEntry>& entries);
    // Adds the entries to the end of their sheets, creating the years and
    // projects they name that do not exist yet, as one unit: on any error
    // nothing is written. One prepared insert serves every entry.
    // `progress` is told how many are written now and then; false stops,
    // and then nothing is written either: addEntries returns false.
    using Progress = std::function<bool(qsizetype written)>;
    bool addEntries(const QList<NewEntry>& entries, const Progress& progress = {});

    // Inserts the project; with a month, copies every standing operation
    // into its sheet of that month and year (no day). Returns the new id.
    qint32 createProject(const QString& name, std::optional<qint32> monthId, qint32 yearId);
    void renameProject(qint32 projectId, const QString& name);
    // Its entries of every kind, month and year, then its row.
    void deleteProject(qint32 projectId);
    // How many entries deleteProject would delete with it.
    qint64 projectEntryCount(qint32 projectId);

    // A reference table (years, months) for editing row by row in the
    // shared transaction; a commit closes it.
    std::unique_ptr<db::TableEditor> referenceTable(const QString& table);

    bool isStanding(const StandingOperation& op);
    void setStanding(const StandingOperation& op, bool standing);

private:
    struct Sums {
        double expenses = 0;
        double income = 0;
    };
    // Which entries a summary adds up: those of the year, project and month
    // given; with none given, every entry.
    struct SumScope {
        std::optional<qint32> yearId;
        std::optional<qint32> projectId;
        std::optional<qint32> monthId;
    };
    static QString scopeCondition(const SumScope& scope, const QString& alias);
    static void bindScope(db::Query& q, const SumScope& scope);
    // The sums of each (project, month) of the scope, and of each year too
    // when `byYear` (the year is 0 otherwise), from one aggregate statement.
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
    // GOD of one year ("" when there is no such row), and the ids of the
    // rows of one calendar year.
    QString calendarYear(qint32 yearId);
    // The highest month id shown in the year; every month without one.
    int lastMonthShown(std::optional<qint32> yearId, const ShownMonths& shown);
    QSet<qint32> yearIdsOf(int calendarYear);
    // Each entry of one sheet in the order written, with its ID; sheet() and
    // sheetRow() share it, so both see the same order.
    void readSheet(qint32 projectId, qint32 monthId, qint32 yearId,
                   const std::function<void(Kind, std::optional<qint32>, Entry)>& each);
    QList<Named> namedList(const QString& sql, std::optional<int> monthLimit);
    struct WrittenEntry {
        IndexedEntry entry;
        QString name;
    };
    // The sheet's delete and inserts as one unit.
    void writeSheet(qint32 projectId, qint32 monthId, qint32 yearId, const std::optional<QList<Entry>>& expenses,
                    const std::optional<QList<Entry>>& income, std::vector<WrittenEntry>& written);
    void insertEntry(Kind kind, const Entry& entry, qint32 projectId, qint32 monthId, qint32 yearId,
                     std::vector<WrittenEntry>& written);
    // Adds entries written by a committed unit to the index, if it is loaded.
    void indexWritten(const std::vector<WrittenEntry>& written);
    // Every entry's name and place, read once on the first find.
    const EntryIndex& entryIndex();
    QList<StandingOperation> standingOperations();
    // Inserts a row of YEARS or PROJECTS with one value and gives its id:
    // the database's id trigger assigns it where there is one, otherwise
    // the next after the highest.
    qint32 insertNamed(const QString& table, const QString& column, const std::function<void(db::Query&)>& bind);
    // The ids of PROJECTS by name; of two projects of one name, the first.
    QHash<QString, qint32> projectIds();
    void bindEntry(db::Query& q, Kind kind, const Entry& entry, qint32 projectId, qint32 monthId, qint32 yearId);
    void setStatement(db::Query& q, const QString& sql);

    data::Connection& connection_;
    ShownMonths shownMonths_;
    db::Query lists_;
    db::Query read_;
    db::Query write_;
    db::Query entries_;
    std::unique_ptr<EntryIndex> index_;
    LedgerEvents events_;
    // How many times each kind of each sheet was written: {project, month,
    // year, kind}.
    std::map<std::array<qint32, 4>, quint64> writes_;
    // Of those, the writes that only added entries.
    std::map<std::array<qint32, 4>, quint64> imports_;
    quint64 writes(qint32 projectId, qint32 monthId, qint32 yearId, Kind kind) const;
    quint64 imports(qint32 projectId, qint32 monthId, qint32 yearId, Kind kind) const;
    // Counts the writes of the sheets of these entries and tells the windows.
    void sheetsWritten(const std::set<std::array<qint32, 4>>& sheets);
};

} // namespace tally::ledger
