/*
 * Gathers the parts that read and write the accounting database behind one class, makes them over
 * one connection and passes each call to the part that does the work. Little is decided here: a
 * sheet is looked for in the copy in memory before the database, summaries without a month limit
 * take the ledger's own, and a list of entries to add is turned into a feed. The parts that store
 * sheets, plans, projects and imports share one AfterWrite, itself made over the find copy and the
 * ledger's events.
 */
#include "ledger/ledger.h"

#include "ledger/after_write.h"
#include "ledger/entry_rows.h"
#include "ledger/every_entry.h"
#include "ledger/find_copy.h"
#include "ledger/import_writes.h"
#include "ledger/plans.h"
#include "ledger/projects.h"
#include "ledger/reference_lists.h"
#include "ledger/sheets.h"
#include "ledger/summaries.h"
#include "ledger/view_copy.h"

#include "data/connection.h"

namespace tally::ledger {

// In the order they are made: each part gets the ones before it.
struct Ledger::Parts {
    // Members are made in the order they are declared below, whatever the order of this list, so a
    // part moved above one it takes would be handed an object not yet constructed. Summaries, for
    // example, takes lists, plans and viewCopy, and all three stand above it. Destruction runs the
    // other way, everyEntry first and lists last, so a part outlives those made over it.
    Parts(data::Connection& connection, LedgerEvents& events)
        : lists(connection),
          findCopy(connection, lists),
          viewCopy(connection, findCopy),
          afterWrite(findCopy, events),
          writer(connection),
          sheets(connection, writer, afterWrite),
          plans(connection, viewCopy, afterWrite),
          summaries(connection, lists, plans, viewCopy),
          projects(connection, writer, afterWrite, plans),
          imports(connection, lists, writer, afterWrite),
          everyEntry(connection, lists)
    {
    }

    ReferenceLists lists;
    FindCopy findCopy;
    ViewCopy viewCopy;
    AfterWrite afterWrite;
    // One writer shared by sheets, projects and imports; plans are made without it.
    EntryWriter writer;
    Sheets sheets;
    Plans plans;
    Summaries summaries;
    Projects projects;
    ImportWrites imports;
    EveryEntry everyEntry;
};

// The parts are handed events_ while the ledger is still being constructed. That works because
// events_ is declared before parts_ in the class: it is made first and destroyed after them.
Ledger::Ledger(data::Connection& connection)
    : shownMonths_(ShownMonths::asOfToday(true)),
      parts_(std::make_unique<Parts>(connection, events_))
{
}

// Defaulted here and not in the header, where Parts is only declared: unique_ptr needs the
// complete type to delete it.
Ledger::~Ledger() = default;

void Ledger::databaseChanged()
{
    // The find copy is not told directly from here; AfterWrite, which was given it, is told first.
    parts_->afterWrite.databaseChanged();
    parts_->plans.databaseChanged();
    parts_->viewCopy.databaseChanged();
    // Forgets the rows of the last import, whose ids belong to the database left behind.
    parts_->imports.databaseChanged();
}

// ---- reference lists ------------------------------------------------------------

QList<Named> Ledger::months(std::optional<qint32> yearId, const ShownMonths& shown)
{
    // Unlike the summaries, this has no fallback to shownMonths(): the caller always names the
    // limit.
    return parts_->lists.months(yearId, shown);
}

QList<Named> Ledger::projects()
{
    return parts_->lists.projects();
}

QList<Named> Ledger::years()
{
    return parts_->lists.years();
}

QList<Named> Ledger::allMonths()
{
    return parts_->lists.allMonths();
}

QHash<int, qint32> Ledger::yearIds()
{
    return parts_->lists.yearIds();
}

std::optional<int> Ledger::textColumnLength(const QString& table, const QString& column)
{
    return parts_->lists.textColumnLength(table, column);
}

std::unique_ptr<db::TableEditor> Ledger::referenceTable(const QString& table)
{
    return parts_->lists.referenceTable(table);
}

// ---- sheets -----------------------------------------------------------------------

Sheet Ledger::sheet(const SheetKey& key)
{
    // An empty optional means the copy does not serve this sheet now, and the database is read
    // instead. The sheet is moved out of the optional, which spares copying its entries.
    if (std::optional<Sheet> fromCopy = parts_->viewCopy.sheet(key))
        return *std::move(fromCopy);
    return parts_->sheets.sheet(key);
}

std::optional<int> Ledger::sheetRow(const FoundEntry& found)
{
    return parts_->sheets.sheetRow(found);
}

Sheet Ledger::saveSheet(const SheetKey& key, const std::optional<QList<Entry>>& expenses,
                        const std::optional<QList<Entry>>& income, const std::optional<ShownSheet>& shown)
{
    // A kind passed as nullopt is left as stored, while an empty list is a replacement too and
    // leaves that kind without entries.
    return parts_->sheets.save(key, expenses, income, shown);
}

// ---- finding ------------------------------------------------------------------------

FindResult Ledger::find(const QString& text, int limit)
{
    return parts_->findCopy.find(text, limit);
}

void Ledger::prepareFind()
{
    parts_->findCopy.load();
}

void Ledger::prepareFindInBackground()
{
    parts_->findCopy.loadInBackground();
}

FindCopyState Ledger::findCopyState() const
{
    return parts_->findCopy.state();
}

qsizetype Ledger::findCopyBytes() const
{
    return parts_->findCopy.bytesHeld();
}

// ---- summaries ------------------------------------------------------------------------

QList<SummaryLine> Ledger::yearByMonth(std::optional<qint32> yearId, std::optional<ShownMonths> shown)
{
    // The fallback is looked up at each call, so a summary asked for after setShownMonths follows
    // the new limit, while one given its own `shown` does not.
    return parts_->summaries.yearByMonth(yearId, shown.value_or(shownMonths()));
}

QList<SummaryLine> Ledger::yearByProject(std::optional<qint32> yearId, std::optional<ShownMonths> shown)
{
    return parts_->summaries.yearByProject(yearId, shown.value_or(shownMonths()));
}

QList<SummaryLine> Ledger::projectByMonth(qint32 projectId, std::optional<qint32> yearId,
                                          std::optional<ShownMonths> shown)
{
    return parts_->summaries.projectByMonth(projectId, yearId, shown.value_or(shownMonths()));
}

QList<SummaryLine> Ledger::monthByProject(qint32 monthId, std::optional<qint32> yearId,
                                          std::optional<ShownMonths> shown)
{
    return parts_->summaries.monthByProject(monthId, yearId, shown.value_or(shownMonths()));
}

QList<SummaryLine> Ledger::sheetByYear(qint32 monthId, qint32 projectId, std::optional<ShownMonths> shown)
{
    return parts_->summaries.sheetByYear(monthId, projectId, shown.value_or(shownMonths()));
}

bool Ledger::viewsFromCopy()
{
    // Asks the same part that sheet() tries first. The answer holds for this moment only, as a
    // later commit by another program can change it.
    return parts_->viewCopy.servesNow();
}

quint64 Ledger::viewsReadFromCopy() const
{
    return parts_->viewCopy.viewsServed();
}

void Ledger::setViewsFromCopyFrom(qsizetype entries)
{
    parts_->viewCopy.setServesFrom(entries);
}

// ---- the plan ------------------------------------------------------------------------------

bool Ledger::hasPlanTable()
{
    return parts_->plans.tableExists();
}

void Ledger::createPlanTable()
{
    parts_->plans.createTable();
}

YearPlan Ledger::yearPlan(qint32 yearId)
{
    return parts_->plans.year(yearId);
}

void Ledger::savePlan(qint32 yearId, const YearPlan& plan)
{
    parts_->plans.save(yearId, plan);
}

QList<PlanAmount> Ledger::actuals(qint32 yearId)
{
    return parts_->plans.actuals(yearId);
}

std::optional<SheetPlan> Ledger::sheetPlan(const SheetKey& sheet)
{
    return parts_->plans.sheetPlan(sheet);
}

// ---- every entry ------------------------------------------------------------------------

qint64 Ledger::entryCount()
{
    return parts_->everyEntry.entryCount();
}

qint64 Ledger::databaseSize()
{
    return parts_->everyEntry.databaseSize();
}

void Ledger::forEachEntry(const std::function<bool(const LedgerEntry&)>& visit)
{
    parts_->everyEntry.forEach(visit);
}

// ---- imports ------------------------------------------------------------------------------

qint64 Ledger::countPresent(const QList<NewEntry>& entries)
{
    return parts_->imports.countPresent(entries);
}

bool Ledger::addEntries(const QList<NewEntry>& entries, const Progress& progress)
{
    // The lambda is no list, so this call picks the overload taking a feed and does not recurse.
    // It holds `entries` by reference, which lasts because the call ends before the caller's list
    // can go.
    return addEntries(
        [&](const auto& write) {
            for (const NewEntry& e : entries)
                write(e);
        },
        progress);
}

bool Ledger::addEntries(const EntryFeed& feed, const Progress& progress)
{
    return parts_->imports.addEntries(feed, progress);
}

PresenceCheck Ledger::presenceCheck()
{
    // Each check keeps its own count of the stored entries taken. With an entry stored once, two
    // equal entries asked of one check give true, then false; a new check starts again with true.
    return parts_->imports.presenceCheck();
}

std::vector<bool> Ledger::presentEntries(const QList<NewEntry>& entries, const QStringList& fileNames)
{
    return parts_->imports.presentEntries(entries, fileNames);
}

std::optional<LastImport> Ledger::lastImport() const
{
    return parts_->imports.lastImport();
}

const ImportedRows& Ledger::lastImported() const
{
    // A reference to the rows the import part holds, not a copy: databaseChanged empties them
    // under whoever kept it, so rows needed for longer must be copied.
    return parts_->imports.lastImported();
}

QString Ledger::databaseName() const
{
    return parts_->imports.databaseName();
}

std::vector<WrittenEntry> Ledger::changedSinceImport(const ImportedRows& rows)
{
    return parts_->imports.changedSinceImport(rows);
}

qsizetype Ledger::undoImport(const ImportedRows& rows, qsizetype changedAccepted)
{
    return parts_->imports.undoImport(rows, changedAccepted);
}

qsizetype Ledger::undoLastImport()
{
    return parts_->imports.undoLastImport();
}

// ---- projects and standing operations -------------------------------------------------------

qint32 Ledger::createProject(const QString& name, std::optional<qint32> monthId, qint32 yearId)
{
    return parts_->projects.create(name, monthId, yearId);
}

void Ledger::renameProject(qint32 projectId, const QString& name)
{
    parts_->projects.rename(projectId, name);
}

void Ledger::deleteProject(qint32 projectId)
{
    parts_->projects.remove(projectId);
}

qint64 Ledger::projectEntryCount(qint32 projectId)
{
    return parts_->projects.entryCount(projectId);
}

qint64 Ledger::yearEntryCount(qint32 yearId)
{
    // Years and months are counted by the reference lists, with Owner choosing which of the two
    // the id belongs to; a project's entries are counted by Projects.
    return parts_->lists.entryCountOf(ReferenceLists::Owner::Year, yearId);
}

qint64 Ledger::monthEntryCount(qint32 monthId)
{
    return parts_->lists.entryCountOf(ReferenceLists::Owner::Month, monthId);
}

bool Ledger::isStanding(const StandingOperation& op)
{
    return parts_->projects.isStanding(op);
}

void Ledger::setStanding(const StandingOperation& op, bool standing)
{
    parts_->projects.setStanding(op, standing);
}

} // namespace tally::ledger
