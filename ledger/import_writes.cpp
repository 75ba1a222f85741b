/*
 * Recognises imported entries that are stored already, adds new ones together with the years and
 * projects they name, and takes the last import back. PresenceCheck reads a year's stored entries
 * into counts by key and uses up one count per match. ImportWrites::addEntries writes a whole feed
 * as one unit and keeps the stored rows in an ImportedRows, which undoLastImport later compares
 * with the database before it deletes anything. Both report to AfterWrite only once their unit has
 * ended, and both share one reading and one writing query, so each use sets its own SQL first.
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
#include <set>
#include <unordered_set>

namespace tally::ledger {
namespace {

// The server's SQLCODE for a NULL in a column declared NOT NULL.
constexpr int kNotNullViolation = -625;

// Stands in a key for an entry with no valid day, so undated entries match only other undated
// ones.
constexpr qint64 kNoDayKey = std::numeric_limits<qint64>::min();
constexpr quint64 kNoAmount = ~quint64(0) - 1; // no double's general-form value has these bits
// The same idea for ImportedRows::Row, which keeps the Julian day in 32 bits.
constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();
// Row numbers are kept in 32 unsigned bits with the top value meaning none, so a number that is
// this large or larger is stored as none too.
constexpr quint32 kNoRowNumber = std::numeric_limits<quint32>::max();

using SheetKind = std::pair<SheetKey, Kind>;
// Lets a sheet and kind pair be an unordered_set key; it covers the three ids and the kind.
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
    // A day that is given but invalid counts as no day, the same as a missing one.
    const bool dated = day && day->isValid();
    k.julianDay = dated ? day->date().toJulianDay() : kNoDayKey;
    // Drops parts of a second: 12:00:01.500 is 43201500 ms and gives 43201, which equals the key
    // of 12:00:01.
    k.second = dated ? day->time().msecsSinceStartOfDay() / 1000 : 0;
    k.nameId = nameId;
    // Rounding to the general form first makes 0.1 + 0.2 and 0.3 give the same bits, although the
    // raw doubles differ in their last digits.
    k.amount = amount ? std::bit_cast<quint64>(text::generalFormValue(*amount)) : kNoAmount;
    return k;
}

// Must cover no more than operator== compares, so that equal keys hash alike.
size_t PresenceCheck::KeyHash::operator()(const Key& k) const noexcept
{
    return qHashMulti(0, k.monthId, k.kind, k.julianDay, k.second, k.nameId, k.amount);
}

PresenceCheck::PresenceCheck(db::Query& read, QHash<int, qint32> yearIds) : read_(read), yearIds_(std::move(yearIds)) {}

// Adds one year's stored entries to the counts. Called once per year by take(): a second call
// would count each entry twice and let it answer for two lines.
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
    // Only kinds 1 and 2 are read, so an entry of another kind is never found present.
    read_.setSql(QStringLiteral("select ID_MON, KIND, NUM, CAPTION, SUMMA from OPERATION "
                                "where ID_Y=:ID_Y and KIND in (1, 2)"));
    read_.setInt(QStringLiteral("ID_Y"), yearId);
    for (const Stored& s : db::Rows<Stored>(read_)) {
        // Names become small numbers in order of first sight (0, 1, 2...), so a key holds four
        // bytes instead of the text. The numbers are shared by all years read, and belong to this
        // check alone.
        auto nameId = nameIds_.constFind(s.name);
        if (nameId == nameIds_.constEnd())
            nameId = nameIds_.insert(s.name, qint32(nameIds_.size()));
        // Equal entries add up under one key: two identical stored rows give a count of 2.
        ++stored_[keyOf(s.monthId, Kind(s.kind), s.day, *nameId, s.amount)];
    }
    readYears_.insert(yearId);
}

// Tries up to four keys: the entry's own name and then the file's name, each with the exact amount
// and the single-precision one. The first key with a count left is used up. With two identical
// rows stored, three identical lines give true, true, false.
bool PresenceCheck::take(const NewEntry& e, const QString* fileName)
{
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
        // There is no second name to try when none was given or when it equals the entry's own.
        if (!name || (name == fileName && *fileName == e.entry.name))
            break;
        // A name no stored entry had cannot match, and looking it up without inserting keeps the
        // lines' names out of the table.
        const auto nameId = nameIds_.constFind(*name);
        if (nameId == nameIds_.constEnd())
            continue;
        for (const std::optional<double>& amount : {e.entry.amount, single}) {
            const auto match = stored_.find(keyOf(e.monthId, e.kind, e.entry.day, *nameId, amount));
            // A used-up key stays in the map with a count of 0, so finding it is not enough.
            if (match != stored_.end() && match->second > 0) {
                --match->second;
                return true;
            }
        }
    }
    return false;
}

// Packs a row, replacing each missing value by a marker or a false flag that at() turns back. Id
// and amount need flags because the 0 put in their place could be a real value.
void ImportedRows::add(const WrittenEntry& w)
{
    const IndexedEntry& e = w.entry;
    const auto name = nameIds_.constFind(w.name);
    qint32 nameId = 0;
    if (name != nameIds_.constEnd()) {
        nameId = *name;
    } else {
        nameId = qint32(names_.size());
        names_ << w.name;
        nameIds_.insert(w.name, nameId);
    }
    rows_.push_back(Row{e.id.value_or(0), e.yearId, e.monthId, e.projectId,
                        e.day.isValid() ? qint32(e.day.toJulianDay()) : kNoDay,
                        e.time.isValid() ? e.time.msecsSinceStartOfDay() : -1, e.amount.value_or(0), nameId,
                        e.rowNumber && *e.rowNumber < kNoRowNumber ? quint32(*e.rowNumber) : kNoRowNumber,
                        qint8(e.kind), e.id.has_value(), e.amount.has_value()});
}

// Rebuilds the entry add() was given; the index must be within 0 and size() - 1.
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

// Both queries use the connection's one transaction, so read_ sees what write_ has changed before
// it is committed; undoLastImport relies on this.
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

// The check keeps a reference to read_, so it must not outlive this object. The year ids are those
// known now: a year added later is unknown to it.
PresenceCheck ImportWrites::presenceCheck()
{
    return PresenceCheck(read_, lists_.yearIds());
}

qint64 ImportWrites::countPresent(const QList<NewEntry>& entries)
{
    const std::vector<bool> present = presentEntries(entries);
    return std::count(present.begin(), present.end(), true);
}

// Gives one flag per entry, in the same order. Names are matched to entries by position, and
// entries past the end of a shorter list are checked under their own name only.
std::vector<bool> ImportWrites::presentEntries(const QList<NewEntry>& entries, const QStringList& fileNames)
{
    PresenceCheck check = presenceCheck();
    std::vector<bool> flags;
    flags.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        flags.push_back(check.take(entries[i], i < fileNames.size() ? &fileNames[i] : nullptr));
    return flags;
}

// Tries an insert without an id first, then one that computes it. `bind` may therefore be called
// twice and must set VALUE each time.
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
    // With a highest ID of 7 the new row gets 8; in an empty table coalesce makes it 1.
    write_.setSql(QStringLiteral("insert into %1 (ID, %2) values ((select coalesce(max(ID), 0) + 1 from %1), :VALUE) "
                                 "returning ID")
                      .arg(table, column));
    bind(write_);
    return db::Cursor(write_).field(QStringLiteral("ID")).asInteger();
}

// Returns false only when `progress` stopped it; then the rows kept from the previous import
// remain, and that one can still be undone. Other errors pass through. The feed must let
// exceptions out of its callback, because stopping works by one.
bool ImportWrites::addEntries(const EntryFeed& feed, const Progress& progress)
{
    // Thrown to leave the unit, which then writes nothing.
    struct Stopped {};
    ImportedRows stored;
    std::unordered_set<SheetKind, SheetKindHash> sheets;
    qsizetype count = 0;
    try {
        connection_.commitAsUnit([&] {
            // Working copies: a year or project created for one entry is added here, so later
            // entries naming it reuse its id instead of inserting it again.
            QHash<int, qint32> years = lists_.yearIds();
            QHash<QString, qint32> projectsByName = lists_.projectIds();
            feed([&](const NewEntry& e) {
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
                stored.add(writer_.insert(sheet, e.kind, e.entry));
                sheets.insert({sheet, e.kind});
                ++count;
                // Asked at 500, 1000 and so on, not at the end: 1234 entries give two calls.
                if (progress && count % 500 == 0 && !progress(count))
                    throw Stopped{};
            });
        });
    } catch (const Stopped&) {
        return false;
    }
    // An empty feed succeeds without replacing the last import or telling AfterWrite.
    if (count == 0)
        return true;
    Written written;
    written.appended.assign(sheets.begin(), sheets.end());
    // The hash set has no fixed order; sorting gives AfterWrite the same list for the same sheets.
    std::sort(written.appended.begin(), written.appended.end());
    // Unpacking every row costs memory, so it is done only when wanted, and before `stored` is
    // moved from below.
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

// Deletes the last import's rows only if each is still there exactly as stored; otherwise it
// throws and deletes none. The kept rows are dropped only on success, so a refused undo can be
// tried again.
qsizetype ImportWrites::undoLastImport()
{
    if (lastWritten_.isEmpty())
        throw Error(QStringLiteral("Нет импорта, который можно отменить"));
    // Compares bits rather than values, so a NaN equals itself while 0.0 and -0.0 differ.
    const auto sameBits = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
    };
    Written written;
    std::set<std::pair<SheetKey, Kind>> sheets;
    qsizetype changed = 0;
    qsizetype withoutId = 0;
    connection_.commitAsUnit([&] {
        // Clears what the body fills, so its results depend on this run alone.
        changed = withoutId = 0;
        sheets.clear();
        written = Written{};
        // The stored rows are read in one pass over the ids the import got
        // (a table without an index on ID is scanned once, not once a row).
        std::vector<std::pair<qint32, qsizetype>> byId;
        byId.reserve(size_t(lastWritten_.size()));
        for (qsizetype i = 0; i < lastWritten_.size(); ++i) {
            if (const std::optional<qint32> id = lastWritten_.at(i).entry.id)
                byId.emplace_back(*id, i);
            else
                ++withoutId;
        }
        // Past this point every row has an id, and since the import is not empty, front() and
        // back() below are valid.
        if (withoutId > 0)
            return; // nothing written: the unit commits no change
        std::sort(byId.begin(), byId.end());
        std::vector<bool> found(byId.size(), false);
        // A row of someone else among the ids: then only ours go, one by one.
        bool othersBetween = false;
        read_.setSql(QStringLiteral("select ") + StoredRow::columnList()
                     + QStringLiteral(" from OPERATION where ID between :LO and :HI"));
        read_.setInt(QStringLiteral("LO"), byId.front().first);
        read_.setInt(QStringLiteral("HI"), byId.back().first);
        for (const StoredRow& now : db::Rows<StoredRow>(read_)) {
            // Pairs sort by id first and positions start at 0, so this lands on the first pair
            // with the row's id, whatever order the rows come in. With ids 10 and 12 of ours, a
            // row 11 lands on 12, differs from it, and is counted as someone else's.
            const auto at = std::lower_bound(byId.begin(), byId.end(), std::pair{now.id.value_or(0), qsizetype(0)});
            const size_t slot = size_t(at - byId.begin());
            if (!now.id || at == byId.end() || at->first != *now.id || found[slot]) {
                othersBetween = true;
                continue;
            }
            // Marked before the comparison, so an altered row is counted once below and not again
            // as deleted.
            found[slot] = true;
            const WrittenEntry w = lastWritten_.at(at->second);
            const IndexedEntry& was = w.entry;
            if (now.yearId != was.yearId || now.monthId != was.monthId || now.projectId != was.projectId
                || now.kind != int(was.kind) || now.day.day != was.day || now.day.time != was.time || now.name != w.name
                || !sameBits(now.amount, was.amount)) {
                ++changed;
                continue;
            }
            sheets.insert({SheetKey{was.yearId, was.monthId, was.projectId}, was.kind});
        }
        changed += qsizetype(std::count(found.begin(), found.end(), false)); // deleted since
        if (changed > 0)
            return;
        if (othersBetween) {
            write_.setSql(QStringLiteral("delete from OPERATION where ID=:ID"));
            for (const auto& [id, index] : byId) {
                write_.setInt(QStringLiteral("ID"), id);
                write_.exec();
            }
        } else {
            // Reached only when each row in the range was matched to one of ours, so the range
            // holds nothing else: ids 10, 11 and 12 go in one statement.
            write_.setSql(QStringLiteral("delete from OPERATION where ID between :LO and :HI"));
            write_.setInt(QStringLiteral("LO"), byId.front().first);
            write_.setInt(QStringLiteral("HI"), byId.back().first);
            write_.exec();
        }
        // What stays in those sheets, for the find copy.
        for (const auto& [sheet, kind] : sheets) {
            // Runs after the delete in the same transaction, so it reads just the rows that are
            // left.
            if (afterWrite_.keepsEntries()) {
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
            // Listed even if no row is left, so that a sheet emptied by the undo is reported as
            // well.
            written.replaced.emplace_back(sheet, kind);
        }
    });
    // Thrown outside the unit, which by then has ended without a change.
    if (withoutId > 0)
        throw Error(QStringLiteral("Импорт не отменён: у записей нет номеров (в базе нет генератора номеров "
                                   "операций), их нельзя отличить от других. В базе ничего не изменилось"));
    if (changed > 0)
        throw Error(QStringLiteral("Импорт не отменён: %1 из %2 импортированных операций изменены или удалены "
                                   "после импорта. В базе ничего не изменилось")
                        .arg(QString::number(changed), QString::number(lastWritten_.size())));
    // Taken before the rows are cleared on the next line, which also makes lastImport() report
    // nothing and a second undo throw.
    const qsizetype removed = lastWritten_.size();
    lastWritten_ = ImportedRows();
    afterWrite_.committed(written);
    return removed;
}

} // namespace tally::ledger
