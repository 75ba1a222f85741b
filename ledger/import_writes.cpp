/*
 * Stores imported entries as one unit, tells which lines of an import the database already holds,
 * and takes an import back. While entries are added, the rows are kept as the database returned
 * them; an undo later looks for these rows by id and content and deletes what it finds. The last
 * import that wrote something stays remembered until another one writes or an undo succeeds. The
 * other parts are told of a change after its unit has returned, so a unit left by an exception
 * reaches none of them. The read and write queries are shared by the methods, which set their own
 * SQL before use.
 */
#include "ledger/import_writes.h"

#include "ledger/after_write.h"
#include "ledger/entry_rows.h"
#include "ledger/reference_lists.h"

#include "data/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/clock.h"
#include "platform/text/error.h"
#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <unordered_set>

namespace tally::ledger {
namespace {

// The server's SQLCODE for a NULL in a column declared NOT NULL.
constexpr int kNotNullViolation = -625;

// Marks a missing day in a key. QDate's valid Julian days lie far above this value, so no dated
// row collides with an undated one.
constexpr qint64 kNoDayKey = std::numeric_limits<qint64>::min();
constexpr quint64 kNoAmount = ~quint64(0) - 1; // no double's general-form value has these bits
// The same mark for the packed rows, which hold the day in 32 bits. 2000-01-01 is Julian day
// 2451545, so ordinary dates fit with much room.
constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();
// Takes the highest 32-bit value out of use as a row number: 4294967295 or more is kept as none.
constexpr quint32 kNoRowNumber = std::numeric_limits<quint32>::max();
// Changed rows a refusal names; the others are counted.
constexpr qsizetype kNamedChanges = 10;

using SheetKind = std::pair<SheetKey, Kind>;
struct SheetKindHash {
    size_t operator()(const SheetKind& s) const noexcept
    {
        return qHashMulti(0, s.first.yearId, s.first.monthId, s.first.projectId, int(s.second));
    }
};

} // namespace

// What makes a stored entry the same as an imported line: its month,
// kind, day (to the second), name and amount, in any project (a rule may
// have put it in another since). Amounts are the same when their
// general-form texts (15 digits) are, which an export writes and an
// import reads back.
PresenceCheck::Key PresenceCheck::keyOf(qint32 monthId, Kind kind, const std::optional<QDateTime>& day, qint32 nameId,
                                        std::optional<double> amount)
{
    Key k;
    k.monthId = monthId;
    k.kind = int(kind);
    // An invalid QDateTime counts as no day, just like an empty optional, so both give the same
    // key.
    const bool dated = day && day->isValid();
    k.julianDay = dated ? day->date().toJulianDay() : kNoDayKey;
    // Whole seconds: 12:30:05.750 gives 45005, as 12:30:05 does. An undated entry gets 0 too, but
    // the day mark tells it from midnight.
    k.second = dated ? day->time().msecsSinceStartOfDay() / 1000 : 0;
    k.nameId = nameId;
    // Brought to 15 digits before the bits are taken: 0.1 + 0.2 and 0.3 differ as doubles but give
    // one key here.
    k.amount = amount ? std::bit_cast<quint64>(text::generalFormValue(*amount)) : kNoAmount;
    return k;
}

size_t PresenceCheck::KeyHash::operator()(const Key& k) const noexcept
{
    return qHashMulti(0, k.monthId, k.kind, k.julianDay, k.second, k.nameId, k.amount);
}

PresenceCheck::PresenceCheck(db::Query& read, QHash<int, qint32> yearIds) : read_(read), yearIds_(std::move(yearIds)) {}

// Counts a whole year's entries with one statement, so that the lines of an import are looked up
// in memory rather than with a query each. The year must not have been read before, or its entries
// would count twice; take() sees to that through readYears_.
void PresenceCheck::readYear(qint32 yearId)
{
    struct Stored {
        qint32 monthId = 0;
        qint32 kind = 0;
        std::optional<QDateTime> day;
        QString name;
        std::optional<double> amount;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Stored::monthId, "ID_MON"), db::column(&Stored::kind, "KIND"),
                              db::column(&Stored::day, "NUM"), db::column(&Stored::name, "CAPTION"),
                              db::column(&Stored::amount, "SUMMA")};
        }
    };
    read_.setSql(QStringLiteral("select ID_MON, KIND, NUM, CAPTION, SUMMA from OPERATION "
                                "where ID_Y=:ID_Y and KIND in (1, 2)"));
    read_.setInt(QStringLiteral("ID_Y"), yearId);
    for (const Stored& s : db::Rows<Stored>(read_)) {
        // A name's id is the number of names met before it (0, 1, 2), so a key holds a small
        // number in place of the text.
        auto nameId = nameIds_.constFind(s.name);
        if (nameId == nameIds_.constEnd())
            nameId = nameIds_.insert(s.name, qint32(nameIds_.size()));
        // A count and not a flag: two alike stored entries give 2 and can answer for two lines.
        ++stored_[keyOf(s.monthId, Kind(s.kind), s.day, *nameId, s.amount)];
    }
    readYears_.insert(yearId);
}

// Tells whether a stored entry answers for the line, and uses that entry up. With one stored entry
// and two identical lines, the first call returns true and the second false. Entries stored after
// their year was read are not seen.
bool PresenceCheck::take(const NewEntry& e, const QString* fileName)
{
    // A year without an id has no entries to compare with.
    const auto year = yearIds_.constFind(e.year);
    if (year == yearIds_.constEnd())
        return false;
    if (!readYears_.contains(*year))
        readYear(*year);
    // A single-precision SUMMA holds the amount rounded to single precision.
    const std::optional<double> single =
        e.entry.amount ? std::optional<double>(double(float(*e.entry.amount))) : std::nullopt;
    // Stored before a rule renamed such lines: under the file's name.
    for (const QString* name : {&e.entry.name, fileName}) {
        // Ends after the line's own name when there is no file name, or when it is the same text
        // and would only repeat the lookups.
        if (!name || (name == fileName && *fileName == e.entry.name))
            break;
        // A name met in none of the years read so far rules out a match at once; the file's name
        // may still be a known one.
        const auto nameId = nameIds_.constFind(*name);
        if (nameId == nameIds_.constEnd())
            continue;
        // For 0.1 a single-precision column gives back 0.100000001490116 in 15 digits: the key of
        // the exact amount misses it and the key of the rounded one finds it.
        for (const std::optional<double>& amount : {e.entry.amount, single}) {
            const auto match = stored_.find(keyOf(e.monthId, e.kind, e.entry.day, *nameId, amount));
            // A used-up key stays in the map with a count of 0, so finding the key is not enough.
            if (match != stored_.end() && match->second > 0) {
                --match->second;
                return true;
            }
        }
    }
    return false;
}

// Packs a written row for keeping: each distinct name is held once and the row refers to it by
// number. at() unpacks it.
void ImportedRows::add(const WrittenEntry& w)
{
    const IndexedEntry& e = w.entry;
    const auto name = nameIds_.constFind(w.name);
    qint32 nameId = 0;
    if (name != nameIds_.constEnd()) {
        nameId = *name;
    } else {
        // The list's size before the append is the new name's index in it, which at() relies on.
        nameId = qint32(names_.size());
        names_ << w.name;
        nameIds_.insert(w.name, nameId);
    }
    // Missing values become a mark or a flag beside a 0: no amount is stored as 0 with hasAmount
    // false, while a real amount of 0 has it true.
    rows_.push_back(Row{e.id.value_or(0), e.yearId, e.monthId, e.projectId,
                        e.day.isValid() ? qint32(e.day.toJulianDay()) : kNoDay,
                        e.time.isValid() ? e.time.msecsSinceStartOfDay() : -1, e.amount.value_or(0), nameId,
                        e.rowNumber && *e.rowNumber < kNoRowNumber ? quint32(*e.rowNumber) : kNoRowNumber,
                        qint8(e.kind), e.id.has_value(), e.amount.has_value()});
}

// Rebuilds the row as add() was given it, except for a row number too large to keep. The index
// must lie within 0 and size() - 1; it is not checked here.
WrittenEntry ImportedRows::at(qsizetype index) const
{
    const Row& r = rows_[size_t(index)];
    IndexedEntry e;
    if (r.hasId)
        e.id = r.id;
    e.yearId = r.yearId;
    e.monthId = r.monthId;
    e.projectId = r.projectId;
    e.kind = Kind(r.kind);
    if (r.julianDay != kNoDay)
        e.day = QDate::fromJulianDay(r.julianDay);
    // Midnight is 0 and remains a valid time; -1 stands for none.
    if (r.msecs >= 0)
        e.time = QTime::fromMSecsSinceStartOfDay(r.msecs);
    if (r.hasAmount)
        e.amount = r.amount;
    if (r.rowNumber != kNoRowNumber)
        e.rowNumber = r.rowNumber;
    return WrittenEntry{e, names_[r.nameId]};
}

std::vector<WrittenEntry> ImportedRows::all() const
{
    std::vector<WrittenEntry> out;
    out.reserve(rows_.size());
    for (qsizetype i = 0; i < size(); ++i)
        out.push_back(at(i));
    return out;
}

ImportWrites::ImportWrites(data::Connection& connection, ReferenceLists& lists, EntryWriter& writer,
                           AfterWrite& afterWrite)
    : connection_(connection),
      lists_(lists),
      writer_(writer),
      afterWrite_(afterWrite),
      read_(connection.database(), connection.transaction()),
      write_(connection.database(), connection.transaction())
{
}

PresenceCheck ImportWrites::presenceCheck()
{
    // The check reads through read_ and sets its SQL anew for each year, so it may follow another
    // use of that query but must not run inside a loop over its rows.
    return PresenceCheck(read_, lists_.yearIds());
}

qint64 ImportWrites::countPresent(const QList<NewEntry>& entries)
{
    const std::vector<bool> present = presentEntries(entries);
    return std::count(present.begin(), present.end(), true);
}

// The flags stand in the order of the entries. fileNames goes by the same index and may be
// shorter: a line beyond its end is looked up by its own name only.
std::vector<bool> ImportWrites::presentEntries(const QList<NewEntry>& entries, const QStringList& fileNames)
{
    PresenceCheck check = presenceCheck();
    std::vector<bool> flags;
    flags.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        flags.push_back(check.take(entries[i], i < fileNames.size() ? &fileNames[i] : nullptr));
    return flags;
}

// Inserts a row with one value and returns its id, first leaving the id to the database and, where
// that fails for want of one, choosing it here. bind must set VALUE and may be called twice.
qint32 ImportWrites::insertNamed(const QString& table, const QString& column,
                                 const std::function<void(db::Query&)>& bind)
{
    // table and column are the program's own names; the value is bound.
    write_.setSql(QStringLiteral("insert into %1 (%2) values (:VALUE) returning ID").arg(table, column));
    bind(write_);
    try {
        if (const std::optional<qint32> id = db::Cursor(write_).field(QStringLiteral("ID")).optionalInteger())
            return *id;
        throw db::DbError(QStringLiteral("В таблице %1 нет номера у новой строки").arg(table));
    } catch (const db::DbError& e) {
        // No trigger assigns the id: the failed statement left nothing behind.
        if (e.sqlCode() != kNotNullViolation)
            throw;
    }
    // One past the largest id: after 3 and 7 the new row gets 8, and an empty table starts at 1.
    write_.setSql(QStringLiteral("insert into %1 (ID, %2) values ((select coalesce(max(ID), 0) + 1 from %1), :VALUE) "
                                 "returning ID")
                      .arg(table, column));
    // The statement is a new one, so the value has to be bound again.
    bind(write_);
    return db::Cursor(write_).field(QStringLiteral("ID")).asInteger();
}

// Returns false only when progress asked to stop; errors leave as exceptions. Either way the
// remembered import stays as it was. The feed must let exceptions from its callback pass, since
// stopping works by one.
bool ImportWrites::addEntries(const EntryFeed& feed, const Progress& progress)
{
    // Thrown to leave the unit, which then writes nothing.
    struct Stopped {};
    ImportedRows stored;
    std::unordered_set<SheetKind, SheetKindHash> sheets;
    qsizetype count = 0;
    try {
        connection_.commitAsUnit([&] {
            // Local copies, extended as years and projects are inserted, so a new one is inserted
            // for its first entry and found here for the later ones.
            QHash<int, qint32> years = lists_.yearIds();
            QHash<QString, qint32> projectsByName = lists_.projectIds();
            feed([&](const NewEntry& e) {
                // Checked before this entry inserts a year, a project or a row.
                refuseOversized(e.entry);
                auto year = years.constFind(e.year);
                if (year == years.constEnd())
                    year = years.insert(e.year,
                                        insertNamed(QStringLiteral("YEARS"), QStringLiteral("GOD"),
                                                    [&](db::Query& q) { q.setInt(QStringLiteral("VALUE"), e.year); }));
                auto project = projectsByName.constFind(e.project);
                if (project == projectsByName.constEnd())
                    project = projectsByName.insert(
                        e.project, insertNamed(QStringLiteral("PROJECTS"), QStringLiteral("NAME"),
                                               [&](db::Query& q) { q.setText(QStringLiteral("VALUE"), e.project); }));
                const SheetKey sheet{*year, e.monthId, *project};
                // Keeps what the database returned, not what the feed gave: the undo needs the
                // assigned id, and compares amounts bit for bit with stored ones.
                stored.add(writer_.insert(sheet, e.kind, e.entry));
                sheets.insert({sheet, e.kind});
                ++count;
                // Asked after every 500th entry: 1200 entries give two calls, at 500 and 1000.
                if (progress && count % 500 == 0 && !progress(count))
                    throw Stopped{};
            });
        });
    } catch (const Stopped&) {
        return false;
    }
    // An import without entries is a success, but leaves the earlier import as the one to undo.
    if (count == 0)
        return true;
    Written written;
    written.appended.assign(sheets.begin(), sheets.end());
    // The set has no order of its own; sorting makes the list the same for the same sheets.
    std::sort(written.appended.begin(), written.appended.end());
    // Unpacking every row costs memory, so it is done only when the entries are wanted, and before
    // the rows are moved away below.
    if (afterWrite_.keepsEntries())
        written.entries = stored.all();
    lastWritten_ = std::move(stored);
    lastWhen_ = text::Clock::now();
    afterWrite_.committed(written);
    return true;
}

std::optional<LastImport> ImportWrites::lastImport() const
{
    if (lastWritten_.isEmpty())
        return std::nullopt;
    return LastImport{lastWhen_, lastWritten_.size()};
}

// The three values go in with one arg() call, so a name that itself contains %3 is shown as it is
// and not filled in.
QString ImportedRows::describe(const WrittenEntry& row)
{
    const IndexedEntry& e = row.entry;
    return QStringLiteral("%1 «%2» %3")
        .arg(e.day.isValid() ? text::dateToText(e.day) : QStringLiteral("без дня"), row.name,
             e.amount ? text::floatToText(*e.amount) : QStringLiteral("без суммы"));
}

QString ImportWrites::databaseName() const
{
    return connection_.database().name();
}

// An imported row is still the import's while its sheet holds a row with
// the same kind, day, time, name and amount: a save of the sheet rewrites
// its rows with new ids, so the id only decides between rows alike (one
// another program stored beside the import keeps its own). Each stored
// row answers for one imported row; rows added since answer for none.
struct ImportWrites::Found {
    // The stored rows to delete, as runs of rows next to each other in
    // their sheet's order of ids: one statement a run, so a table without
    // an index on ID is scanned once a run, not once a row.
    struct Run {
        SheetKind sheet;
        // Ids of the run's first and last row, both included. Ids between them may belong to other
        // sheets, so the delete also names the sheet and kind.
        qint32 first = 0;
        qint32 last = 0;
    };
    std::vector<Run> runs;
    qsizetype count = 0;
    std::vector<qsizetype> missing; // imported rows changed or deleted since
    std::set<SheetKind> sheets;     // where the found rows are
    bool withoutId = false;         // a found row the database gave no id
};

namespace {

// What has to agree for a stored row to count as an imported one. Unlike the presence check it
// compares milliseconds and the amount's exact bits, as both sides were read from the database.
struct RowContent {
    qint64 day;
    qint32 msecs;
    QString name;
    quint64 amount;
    bool operator==(const RowContent&) const = default;
};

struct RowContentHash {
    size_t operator()(const RowContent& c) const noexcept { return qHashMulti(0, c.day, c.msecs, c.name, c.amount); }
};

RowContent contentOf(const QDate& day, const QTime& time, const QString& name, const std::optional<double>& amount)
{
    return {day.isValid() ? day.toJulianDay() : kNoDayKey, time.isValid() ? time.msecsSinceStartOfDay() : -1, name,
            amount ? std::bit_cast<quint64>(*amount) : kNoAmount};
}

} // namespace

// Matches imported rows with stored ones, a sheet and kind at a time, and writes nothing. Say the
// import stored ids 10 and 11 and an alike row has id 9: the first pass takes 10 and 11 and leaves
// 9 alone. If a save has turned them into 20, 21 and 22, the second pass takes 20 and 21.
ImportWrites::Found ImportWrites::findImported(const ImportedRows& rows)
{
    Found found;
    // Grouped so that each sheet and kind is read once, however many imported rows it has.
    std::map<SheetKind, std::vector<qsizetype>> bySheet;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const IndexedEntry e = rows.at(i).entry;
        bySheet[{SheetKey{e.yearId, e.monthId, e.projectId}, e.kind}].push_back(i);
    }
    read_.setSql(
        QStringLiteral("select ") + StoredRow::columnList()
        + QStringLiteral(" from OPERATION where ID_Y=:ID_Y and ID_MON=:ID_MON and ID_PRO=:ID_PRO and KIND=:KIND"
                         " order by ID"));
    for (const auto& [sheetKind, imported] : bySheet) {
        const auto& [sheet, kind] = sheetKind;
        read_.setInt(QStringLiteral("ID_Y"), sheet.yearId);
        read_.setInt(QStringLiteral("ID_MON"), sheet.monthId);
        read_.setInt(QStringLiteral("ID_PRO"), sheet.projectId);
        read_.setInt(QStringLiteral("KIND"), int(kind));
        std::vector<StoredRow> stored;
        std::unordered_map<RowContent, std::vector<size_t>, RowContentHash> byContent; // in the order of ids
        std::unordered_map<qint32, size_t> byId;
        for (const StoredRow& r : db::Rows<StoredRow>(read_)) {
            // The row's place in `stored`, by which both lookups and `taken` refer to it.
            const size_t slot = stored.size();
            byContent[contentOf(r.day.day, r.day.time, r.name, r.amount)].push_back(slot);
            if (r.id)
                byId.emplace(*r.id, slot);
            stored.push_back(r);
        }
        std::vector<bool> taken(stored.size(), false);
        std::vector<qsizetype> unmatched;
        const auto take = [&](size_t slot) {
            taken[slot] = true;
            ++found.count;
            found.withoutId = found.withoutId || !stored[slot].id;
            found.sheets.insert(sheetKind);
        };
        // First the rows still under the id they were stored with.
        for (const qsizetype i : imported) {
            const WrittenEntry w = rows.at(i);
            const RowContent content = contentOf(w.entry.day, w.entry.time, w.name, w.entry.amount);
            const auto same = w.entry.id ? byId.find(*w.entry.id) : byId.end();
            // The id alone does not suffice: a row edited under its old id has other content, and
            // goes on to the second pass.
            if (same != byId.end() && !taken[same->second]
                && contentOf(stored[same->second].day.day, stored[same->second].day.time, stored[same->second].name,
                             stored[same->second].amount)
                       == content)
                take(same->second);
            else
                unmatched.push_back(i);
        }
        // Then the rows a save rewrote: the first alike row not taken.
        for (const qsizetype i : unmatched) {
            const WrittenEntry w = rows.at(i);
            const auto alike = byContent.find(contentOf(w.entry.day, w.entry.time, w.name, w.entry.amount));
            // Where no content matches, the iterator is a blank one that must not be compared; the
            // condition below therefore tests `alike` first.
            const auto free = alike == byContent.end() ? std::vector<size_t>::const_iterator()
                                                       : std::find_if(alike->second.cbegin(), alike->second.cend(),
                                                                      [&](size_t slot) { return !taken[slot]; });
            if (alike != byContent.end() && free != alike->second.cend())
                take(*free);
            else
                found.missing.push_back(i);
        }
        bool inRun = false;
        for (size_t slot = 0; slot < stored.size(); ++slot) {
            // A row that stays ends the run, so that no delete spans it. With ids 4, 5, 6 and 9 in
            // the sheet and 6 not taken, the runs are 4 to 5 and 9 to 9.
            if (!taken[slot] || !stored[slot].id) {
                inRun = false;
                continue;
            }
            if (!inRun)
                found.runs.push_back({sheetKind, *stored[slot].id, *stored[slot].id});
            found.runs.back().last = *stored[slot].id;
            inRun = true;
        }
    }
    // Collected sheet by sheet; sorting brings them back into the order of the import, in which
    // they are named to the user.
    std::sort(found.missing.begin(), found.missing.end());
    return found;
}

// The imported rows an undo would no longer find, as they were when imported. The size of this
// list is what undoImport compares with changedAccepted.
std::vector<WrittenEntry> ImportWrites::changedSinceImport(const ImportedRows& rows)
{
    std::vector<WrittenEntry> out;
    for (const qsizetype i : findImported(rows).missing)
        out.push_back(rows.at(i));
    return out;
}

// Deletes the imported rows still found and returns their number. changedAccepted is how many
// changed or deleted rows the caller puts up with: with 3 of 100 missing, 2 refuses the undo and 3
// deletes the other 97.
qsizetype ImportWrites::undoImport(const ImportedRows& rows, qsizetype changedAccepted)
{
    if (rows.isEmpty())
        throw Error(QStringLiteral("Нет импорта, который можно отменить"));
    Written written;
    Found found;
    connection_.commitAsUnit([&] {
        written = Written{};
        // Searched anew within the unit that deletes, so rows changed since the caller last asked
        // are counted too.
        found = findImported(rows);
        if (found.withoutId || qsizetype(found.missing.size()) > changedAccepted)
            return; // nothing written: the unit commits no change
        write_.setSql(QStringLiteral("delete from OPERATION where ID_Y=:ID_Y and ID_MON=:ID_MON and ID_PRO=:ID_PRO "
                                     "and KIND=:KIND and ID between :FIRST and :LAST"));
        for (const Found::Run& run : found.runs) {
            write_.setInt(QStringLiteral("ID_Y"), run.sheet.first.yearId);
            write_.setInt(QStringLiteral("ID_MON"), run.sheet.first.monthId);
            write_.setInt(QStringLiteral("ID_PRO"), run.sheet.first.projectId);
            write_.setInt(QStringLiteral("KIND"), int(run.sheet.second));
            write_.setInt(QStringLiteral("FIRST"), run.first);
            write_.setInt(QStringLiteral("LAST"), run.last);
            write_.exec();
        }
        // What stays in those sheets, for the find copy.
        for (const auto& [sheet, kind] : found.sheets) {
            if (afterWrite_.keepsEntries()) {
                // Read after the deletes and in the same unit, so it gives just the rows that
                // stay. The condition also ensures the year, month and project that indexed()
                // requires.
                read_.setSql(QStringLiteral("select ") + StoredRow::columnList()
                             + QStringLiteral(" from OPERATION where ID_Y=:ID_Y and ID_MON=:ID_MON and ID_PRO=:ID_PRO "
                                              "and KIND=:KIND"));
                read_.setInt(QStringLiteral("ID_Y"), sheet.yearId);
                read_.setInt(QStringLiteral("ID_MON"), sheet.monthId);
                read_.setInt(QStringLiteral("ID_PRO"), sheet.projectId);
                read_.setInt(QStringLiteral("KIND"), int(kind));
                for (const StoredRow& r : db::Rows<StoredRow>(read_))
                    written.entries.push_back({r.indexed(), r.name});
            }
            // Listed even if no entries are kept, and only for sheets in which an imported row was
            // found.
            written.replaced.emplace_back(sheet, kind);
        }
    });
    // The refusals are raised once the unit has ended without a write; the remembered import is
    // kept, so the undo can be tried again.
    if (found.withoutId)
        throw Error(QStringLiteral("Импорт не отменён: у записей нет номеров (в базе нет генератора номеров "
                                   "операций), их нельзя отличить от других. В базе ничего не изменилось"));
    if (qsizetype(found.missing.size()) > changedAccepted) {
        // With 12 missing rows the message names ten and adds an ellipsis, while its count still
        // says 12.
        QStringList named;
        for (qsizetype k = 0; k < qsizetype(found.missing.size()) && k < kNamedChanges; ++k)
            named << ImportedRows::describe(rows.at(found.missing[size_t(k)]));
        if (qsizetype(found.missing.size()) > kNamedChanges)
            named << QStringLiteral("…");
        throw Error(QStringLiteral("Импорт не отменён: %1 из %2 импортированных операций изменены или удалены "
                                   "после импорта:\n%3\nВ базе ничего не изменилось")
                        .arg(QString::number(found.missing.size()), QString::number(rows.size()),
                             named.join(QLatin1Char('\n'))));
    }
    // `rows` may be lastWritten_ itself, as in undoLastImport(), and is then empty from here on:
    // nothing below may read it.
    lastWritten_ = ImportedRows();
    afterWrite_.committed(written);
    return found.count;
}

// Accepts no changed row: a single one edited or deleted since the import refuses the whole undo.
qsizetype ImportWrites::undoLastImport()
{
    return undoImport(lastWritten_, 0);
}

} // namespace tally::ledger
