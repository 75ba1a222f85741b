#include "ledger/import_writes.h"

#include "ledger/after_write.h"
#include "ledger/entry_rows.h"
#include "ledger/reference_lists.h"

#include "data/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"

#include <set>

namespace tally::ledger {
namespace {

// The server's SQLCODE for a NULL in a column declared NOT NULL.
constexpr int kNotNullViolation = -625;

// What makes two entries of one sheet the same for countPresent. Amounts
// are compared as their general-form texts (15 digits), which an export
// writes and an import reads back.
QString presenceKey(qint32 monthId, qint32 projectId, Kind kind, const std::optional<QDateTime>& day,
                    const QString& name, std::optional<double> amount)
{
    static const text::FormatSettings fixed = text::FormatSettings::russian();
    const QChar gap(0x1F);
    return QString::number(monthId) + gap + QString::number(projectId) + gap + QString::number(int(kind)) + gap
        + (day ? day->toString(Qt::ISODate) : QString()) + gap + name + gap
        + (amount ? text::floatToText(*amount, fixed) : QStringLiteral("-"));
}

} // namespace

ImportWrites::ImportWrites(data::Connection& connection, ReferenceLists& lists, EntryWriter& writer, AfterWrite& afterWrite)
    : connection_(connection), lists_(lists), writer_(writer), afterWrite_(afterWrite), read_(connection.database(), connection.transaction()),
      write_(connection.database(), connection.transaction())
{
}

qint64 ImportWrites::countPresent(const QList<NewEntry>& entries)
{
    struct Stored {
        qint32 monthId = 0;
        qint32 projectId = 0;
        qint32 kind = 0;
        std::optional<QDateTime> day;
        QString name;
        std::optional<double> amount;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Stored::monthId, "ID_MON"), db::column(&Stored::projectId, "ID_PRO"),
                              db::column(&Stored::kind, "KIND"),      db::column(&Stored::day, "NUM"),
                              db::column(&Stored::name, "CAPTION"),   db::column(&Stored::amount, "SUMMA")};
        }
    };
    const QHash<int, qint32> years = lists_.yearIds();
    const QHash<QString, qint32> projectsByName = lists_.projectIds();
    // Only entries whose year and project exist can be stored already.
    QHash<qint32, QList<const NewEntry*>> byYear;
    for (const NewEntry& e : entries) {
        const auto year = years.constFind(e.year);
        if (year != years.constEnd() && projectsByName.contains(e.project))
            byYear[*year].append(&e);
    }
    qint64 present = 0;
    for (auto it = byYear.constBegin(); it != byYear.constEnd(); ++it) {
        QHash<QString, int> stored;
        read_.setSql(QStringLiteral("select ID_MON, ID_PRO, KIND, NUM, CAPTION, SUMMA from OPERATION "
                                    "where ID_Y=:ID_Y and KIND in (1, 2)"));
        read_.setInt(QStringLiteral("ID_Y"), it.key());
        for (const Stored& s : db::Rows<Stored>(read_))
            ++stored[presenceKey(s.monthId, s.projectId, Kind(s.kind), s.day, s.name, s.amount)];
        for (const NewEntry* e : *it) {
            const qint32 projectId = projectsByName.value(e->project);
            // A single-precision SUMMA holds the amount rounded to single precision.
            const std::optional<double> single = e->entry.amount ? std::optional<double>(double(float(*e->entry.amount)))
                                                                 : std::nullopt;
            for (const std::optional<double>& amount : {e->entry.amount, single}) {
                const auto match = stored.find(presenceKey(e->monthId, projectId, e->kind, e->entry.day, e->entry.name, amount));
                if (match != stored.end() && *match > 0) {
                    --*match;
                    ++present;
                    break;
                }
            }
        }
    }
    return present;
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
    const bool keepEntries = afterWrite_.keepsEntries();
    Written written;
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
                    projectsByName.insert(e.project,
                                          insertNamed(QStringLiteral("PROJECTS"), QStringLiteral("NAME"),
                                                      [&](db::Query& q) { q.setText(QStringLiteral("VALUE"), e.project); }));
            }
            for (const NewEntry& e : entries) {
                const SheetKey sheet{years.value(e.year), e.monthId, projectsByName.value(e.project)};
                WrittenEntry w = writer_.insert(sheet, e.kind, e.entry);
                sheets.insert({sheet, e.kind});
                if (keepEntries)
                    written.entries.push_back(std::move(w));
                ++count;
                if (progress && count % 500 == 0 && !progress(count))
                    throw Stopped{};
            }
        });
    } catch (const Stopped&) {
        return false;
    }
    written.appended.assign(sheets.begin(), sheets.end());
    afterWrite_.committed(written);
    return true;
}

} // namespace tally::ledger
