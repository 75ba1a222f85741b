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
#include <cstring>
#include <set>

namespace tally::ledger {
namespace {

// The server's SQLCODE for a NULL in a column declared NOT NULL.
constexpr int kNotNullViolation = -625;

// What makes a stored entry the same as an imported line: its month,
// kind, day, name and amount, in any project (a rule may have put it in
// another since). Amounts are compared as their general-form texts (15
// digits), which an export writes and an import reads back.
QString presenceKey(qint32 monthId, Kind kind, const std::optional<QDateTime>& day, const QString& name,
                    std::optional<double> amount)
{
    static const text::FormatSettings fixed = text::FormatSettings::russian();
    const QChar gap(0x1F);
    return QString::number(monthId) + gap + QString::number(int(kind)) + gap
           + (day ? day->toString(Qt::ISODate) : QString()) + gap + name + gap
           + (amount ? text::floatToText(*amount, fixed) : QStringLiteral("-"));
}

} // namespace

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

qint64 ImportWrites::countPresent(const QList<NewEntry>& entries)
{
    const std::vector<bool> present = presentEntries(entries);
    return std::count(present.begin(), present.end(), true);
}

std::vector<bool> ImportWrites::presentEntries(const QList<NewEntry>& entries, const QStringList& fileNames)
{
    std::vector<bool> flags(size_t(entries.size()), false);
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
    const QHash<int, qint32> years = lists_.yearIds();
    // Only entries whose year exists can be stored already.
    QHash<qint32, QList<qsizetype>> byYear;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto year = years.constFind(entries[i].year);
        if (year != years.constEnd())
            byYear[*year].append(i);
    }
    for (auto it = byYear.constBegin(); it != byYear.constEnd(); ++it) {
        QHash<QString, int> stored;
        read_.setSql(QStringLiteral("select ID_MON, KIND, NUM, CAPTION, SUMMA from OPERATION "
                                    "where ID_Y=:ID_Y and KIND in (1, 2)"));
        read_.setInt(QStringLiteral("ID_Y"), it.key());
        for (const Stored& s : db::Rows<Stored>(read_))
            ++stored[presenceKey(s.monthId, Kind(s.kind), s.day, s.name, s.amount)];
        for (const qsizetype i : *it) {
            const NewEntry* e = &entries[i];
            // A single-precision SUMMA holds the amount rounded to single precision.
            const std::optional<double> single =
                e->entry.amount ? std::optional<double>(double(float(*e->entry.amount))) : std::nullopt;
            // Stored before a rule renamed such lines: under the file's name.
            QStringList names{e->entry.name};
            if (i < fileNames.size() && fileNames[i] != e->entry.name)
                names << fileNames[i];
            const auto take = [&] {
                for (const QString& name : names)
                    for (const std::optional<double>& amount : {e->entry.amount, single}) {
                        const auto match = stored.find(presenceKey(e->monthId, e->kind, e->entry.day, name, amount));
                        if (match != stored.end() && *match > 0) {
                            --*match;
                            return true;
                        }
                    }
                return false;
            };
            flags[size_t(i)] = take();
        }
    }
    return flags;
}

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
    write_.setSql(QStringLiteral("insert into %1 (ID, %2) values ((select coalesce(max(ID), 0) + 1 from %1), :VALUE) "
                                 "returning ID")
                      .arg(table, column));
    bind(write_);
    return db::Cursor(write_).field(QStringLiteral("ID")).asInteger();
}

bool ImportWrites::addEntries(const QList<NewEntry>& entries, const Progress& progress)
{
    if (entries.isEmpty())
        return true;
    for (const NewEntry& e : entries)
        refuseOversized(e.entry);
    // Thrown to leave the unit, which then writes nothing.
    struct Stopped {};
    Written written;
    std::vector<WrittenEntry> stored;
    stored.reserve(size_t(entries.size()));
    std::set<std::pair<SheetKey, Kind>> sheets;
    qsizetype count = 0;
    try {
        connection_.commitAsUnit([&] {
            QHash<int, qint32> years = lists_.yearIds();
            QHash<QString, qint32> projectsByName = lists_.projectIds();
            for (const NewEntry& e : entries) {
                if (!years.contains(e.year))
                    years.insert(e.year, insertNamed(QStringLiteral("YEARS"), QStringLiteral("GOD"),
                                                     [&](db::Query& q) { q.setInt(QStringLiteral("VALUE"), e.year); }));
                if (!projectsByName.contains(e.project))
                    projectsByName.insert(
                        e.project, insertNamed(QStringLiteral("PROJECTS"), QStringLiteral("NAME"),
                                               [&](db::Query& q) { q.setText(QStringLiteral("VALUE"), e.project); }));
            }
            for (const NewEntry& e : entries) {
                const SheetKey sheet{years.value(e.year), e.monthId, projectsByName.value(e.project)};
                stored.push_back(writer_.insert(sheet, e.kind, e.entry));
                sheets.insert({sheet, e.kind});
                ++count;
                if (progress && count % 500 == 0 && !progress(count))
                    throw Stopped{};
            }
        });
    } catch (const Stopped&) {
        return false;
    }
    written.appended.assign(sheets.begin(), sheets.end());
    if (afterWrite_.keepsEntries())
        written.entries = stored;
    lastWritten_ = std::move(stored);
    lastWhen_ = text::Clock::now();
    afterWrite_.committed(written);
    return true;
}

std::optional<LastImport> ImportWrites::lastImport() const
{
    if (lastWritten_.empty())
        return std::nullopt;
    return LastImport{lastWhen_, qsizetype(lastWritten_.size())};
}

qsizetype ImportWrites::undoLastImport()
{
    if (lastWritten_.empty())
        throw Error(QStringLiteral("Нет импорта, который можно отменить"));
    const auto sameBits = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
    };
    Written written;
    std::set<std::pair<SheetKey, Kind>> sheets;
    qsizetype changed = 0;
    qsizetype withoutId = 0;
    connection_.commitAsUnit([&] {
        changed = withoutId = 0;
        sheets.clear();
        written = Written{};
        for (const WrittenEntry& w : lastWritten_) {
            if (!w.entry.id) {
                ++withoutId;
                continue;
            }
            read_.setSql(QStringLiteral("select ") + StoredRow::columnList()
                         + QStringLiteral(" from OPERATION where ID=:ID"));
            read_.setInt(QStringLiteral("ID"), *w.entry.id);
            const std::optional<StoredRow> now = db::firstRow<StoredRow>(read_);
            const IndexedEntry& was = w.entry;
            if (!now || now->yearId != was.yearId || now->monthId != was.monthId || now->projectId != was.projectId
                || now->kind != int(was.kind) || now->day.day != was.day || now->day.time != was.time
                || now->name != w.name || !sameBits(now->amount, was.amount)) {
                ++changed;
                continue;
            }
            sheets.insert({SheetKey{was.yearId, was.monthId, was.projectId}, was.kind});
        }
        if (withoutId > 0 || changed > 0)
            return; // nothing written: the unit commits no change
        write_.setSql(QStringLiteral("delete from OPERATION where ID=:ID"));
        for (const WrittenEntry& w : lastWritten_) {
            write_.setInt(QStringLiteral("ID"), *w.entry.id);
            write_.exec();
        }
        // What stays in those sheets, for the find copy.
        for (const auto& [sheet, kind] : sheets) {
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
            written.replaced.emplace_back(sheet, kind);
        }
    });
    if (withoutId > 0)
        throw Error(QStringLiteral("Импорт не отменён: у записей нет номеров (в базе нет генератора номеров "
                                   "операций), их нельзя отличить от других. В базе ничего не изменилось"));
    if (changed > 0)
        throw Error(QStringLiteral("Импорт не отменён: %1 из %2 импортированных операций изменены или удалены "
                                   "после импорта. В базе ничего не изменилось")
                        .arg(QString::number(changed), QString::number(lastWritten_.size())));
    const qsizetype removed = qsizetype(lastWritten_.size());
    lastWritten_.clear();
    afterWrite_.committed(written);
    return removed;
}

} // namespace tally::ledger
