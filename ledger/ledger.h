#pragma once

#include "ledger/import_writes.h"
#include "ledger/ledger_events.h"
#include "ledger/ledger_types.h"
#include "ledger/sheet_merge.h"
#include "platform/db/table_editor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tally::data {
class Connection;
}

namespace tally::ledger {

// Every statement the accounting windows send, over the data module's one
// connection and transaction. Plain data in, plain data out; reads open the
// connection on demand, writes are each one unit, committed.
class Ledger {
public:
    // Shows the months up to today's in today's year until told otherwise.
    explicit Ledger(data::Connection& connection);
    ~Ledger();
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
    Sheet sheet(const SheetKey& key);

    // The entries of every year, month and project whose name contains the
    // text (blanks around it ignored; any case, Cyrillic too; "%", "_"
    // and quotes are plain characters) or, when the text reads as an
    // amount (parseFloat), whose amount is that amount (in double or
    // single precision). Only the two kinds, and only entries whose year,
    // month and project exist; months past the month limit too. Newest
    // first: year (GOD), month, day (none last), ID, each descending; at
    // most `limit` of them. An empty text finds nothing. The finds work on
    // a copy of every entry's name in memory (about a second to read for
    // 600,000 entries), read on the first find or before it in the
    // background; the ledger's own writes keep that copy current, and a
    // find after another program committed (its open transaction is no
    // longer the one it had) reads it again.
    static constexpr int kFindLimit = 1000;
    FindResult find(const QString& text, int limit = kFindLimit);
    LedgerEvents& events() { return events_; }

    // Reads every entry's name into memory now rather than on the first
    // find (waiting for the read in the background, if one runs).
    void prepareFind();
    // Starts reading it on a thread of its own, with an attachment of its
    // own, while the windows go on reading the database; errors are not
    // shown (the first find reads it then). The read ends on its own, is
    // read again after a write of the ledger meanwhile, and is stopped by
    // databaseChanged and the ledger's end.
    void prepareFindInBackground();
    FindCopyState findCopyState() const;
    // The memory the find's copy holds (0 before the first find), for the
    // benchmark's figures.
    qsizetype findCopyBytes() const;
    // The found entry's line in its sheet as sheet() gives it: its 1-based
    // place among the entries of its kind, the ID telling it (or, without
    // one, the first entry of the same day, name and amount). Nothing when
    // it is no longer there (the sheet was saved since).
    std::optional<int> sheetRow(const FoundEntry& found);

    // The summaries: one line per month (or project) of the lists above,
    // with the sums of every existing project (or month shown). A NULL
    // amount counts 0; lines without entries read 0. Without `shown`, the
    // shownMonths(). Amounts too large to add up (written by
    // other programs) throw a message naming them. With a year, the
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

    // Whether views (summaries, sheets, what the plan's months spent) come
    // now from the find's copy of every entry rather than the database:
    // while the copy is read and no other program may have written since,
    // the views whose entries no index of the database finds.
    bool viewsFromCopy();
    // How many views were read from the copy so far, for the figures.
    quint64 viewsReadFromCopy() const;
    // The fewest entries a copy holds to serve views (see ViewCopy); a
    // small fixture shows the copy's views with a lower floor.
    void setViewsFromCopyFrom(qsizetype entries);

    // The monthly plan. Without its tables (a database made before it, or
    // by other means) there is no plan: reads give none, a save is refused
    // until createPlanTable made them, with the user's consent.
    bool hasPlanTable();
    void createPlanTable();
    YearPlan yearPlan(qint32 yearId);
    // Replaces the year's plan and the carry-over switches as one unit.
    void savePlan(qint32 yearId, const YearPlan& plan);
    // The entries' sums of a year by project, month and kind.
    QList<PlanAmount> actuals(qint32 yearId);
    // A month sheet's plan line; nothing where the sheet has no plan.
    std::optional<SheetPlan> sheetPlan(const SheetKey& sheet);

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
    // `entries`, as one unit, and gives the sheet as stored then. With
    // `shown` (of this sheet), the unit first checks that the stored rows
    // of each kind it replaces are still those shown; where they are not,
    // nothing is written and SheetChangedElsewhere carries the stored sheet
    // and the merge of both sides. Saves of one project wait for each
    // other (other programs' too), so the check stays true until the commit.
    Sheet saveSheet(const SheetKey& key, const std::optional<QList<Entry>>& expenses,
                    const std::optional<QList<Entry>>& income, const std::optional<ShownSheet>& shown = std::nullopt);

    // How many characters a text column (CHAR or VARCHAR) takes, as the
    // database's system tables say; nothing for another type or no such
    // column. Table and column as the system tables spell them (upper case).
    std::optional<int> textColumnLength(const QString& table, const QString& column);

    // Every month of NAMEMONTH, whatever the month limit.
    QList<Named> allMonths();
    // The ids of YEARS by calendar year, whatever GOD's column type; rows
    // whose GOD is no whole number are left out.
    QHash<int, qint32> yearIds();

    // How many of the entries are already stored in the month and kind
    // they name, in any project, with the same day, name and amount; each stored entry answers for one entry only, so a
    // month that holds an entry once matches it once.
    qint64 countPresent(const QList<NewEntry>& entries);
    // Adds the entries to the end of their sheets, creating the years and
    // projects they name that do not exist yet, as one unit: on any error
    // nothing is written. One prepared insert serves every entry.
    // `progress` is told how many are written now and then; false stops,
    // and then nothing is written either: addEntries returns false.
    using Progress = std::function<bool(qsizetype written)>;
    bool addEntries(const QList<NewEntry>& entries, const Progress& progress = {});
    // The same with entries given one at a time, so that a large file's
    // entries need not be held.
    bool addEntries(const EntryFeed& feed, const Progress& progress = {});
    // For each entry, whether countPresent counts it; an entry matches by
    // the name its file gave too (fileNames, in the same order, where
    // given), as stored before a rule renamed such lines.
    std::vector<bool> presentEntries(const QList<NewEntry>& entries, const QStringList& fileNames = {});
    // The same one entry at a time; valid while the ledger is.
    PresenceCheck presenceCheck();
    // The last addEntries of this run, while it can be taken back, and
    // the rows it stored, as stored (to be kept for a later run).
    std::optional<LastImport> lastImport() const;
    const ImportedRows& lastImported() const;
    // The database the connection names: an import kept for a later run
    // is taken back only there.
    QString databaseName() const;
    // The imported rows no longer stored as written (changed or deleted
    // since). A row is the import's while its sheet holds one alike (kind,
    // day, time, name, amount), whatever a save of the sheet did to its
    // record; rows added since are never the import's.
    std::vector<WrittenEntry> changedSinceImport(const ImportedRows& rows);
    // Deletes the import's rows still stored as written, as one unit,
    // when at most `changedAccepted` are not; otherwise throws
    // (tally::Error, in Russian, naming them) and changes nothing. The
    // years and projects it created stay. Gives how many were deleted.
    qsizetype undoImport(const ImportedRows& rows, qsizetype changedAccepted);
    // undoImport of the last addEntries, none changed.
    qsizetype undoLastImport();

    // Inserts the project; with a month, copies every standing operation
    // into its sheet of that month and year (no day). Returns the new id.
    qint32 createProject(const QString& name, std::optional<qint32> monthId, qint32 yearId);
    void renameProject(qint32 projectId, const QString& name);
    // Its entries of every kind, month and year, then its row.
    void deleteProject(qint32 projectId);
    // How many entries deleteProject would delete with it.
    qint64 projectEntryCount(qint32 projectId);
    // How many entries (of any kind) belong to the year or the month: while
    // there are any, its row must stay.
    qint64 yearEntryCount(qint32 yearId);
    qint64 monthEntryCount(qint32 monthId);

    // A reference table (years, months) for editing row by row, each
    // posted row committed as a unit of its own; another commit closes it.
    std::unique_ptr<db::TableEditor> referenceTable(const QString& table);

    bool isStanding(const StandingOperation& op);
    void setStanding(const StandingOperation& op, bool standing);

private:
    // The ledger's parts, each over the same connection (see the files
    // named after them).
    struct Parts;

    LedgerEvents events_;
    ShownMonths shownMonths_;
    std::unique_ptr<Parts> parts_;
};

} // namespace tally::ledger
