#include "ledger/find_copy.h"

#include "ledger/reference_lists.h"

#include "data/connection.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"
#include "platform/text/number_text.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

namespace tally::ledger {
namespace {

// The years in calendar order, each with its rank (the same year twice
// ranks the same): GOD as a number where it is one, as text otherwise,
// after the numbers.
QHash<qint32, int> newestYearRanks(const QHash<qint32, QString>& yearNames)
{
    QList<Named> byYear;
    for (auto it = yearNames.cbegin(); it != yearNames.cend(); ++it)
        byYear.append({it.key(), it.value()});
    const auto yearKey = [](const QString& god) {
        bool number = false;
        const qint64 year = god.toLongLong(&number);
        return std::pair{number ? year : std::numeric_limits<qint64>::min(), god};
    };
    std::sort(byYear.begin(), byYear.end(),
              [&](const Named& a, const Named& b) { return yearKey(a.name) < yearKey(b.name); });
    QHash<qint32, int> rank;
    int next = 0;
    for (qsizetype i = 0; i < byYear.size(); ++i) {
        if (i > 0 && yearKey(byYear[i].name) != yearKey(byYear[i - 1].name))
            ++next;
        rank.insert(byYear[i].id, next);
    }
    return rank;
}

QHash<qint32, QString> byId(const QList<Named>& list)
{
    QHash<qint32, QString> names;
    for (const Named& n : list)
        names.insert(n.id, n.name);
    return names;
}

// Every entry of a sheet, read through `entries`; nothing when `stop` is
// set on the way.
std::unique_ptr<EntryIndex> readEveryEntry(db::Query& entries, const std::atomic<bool>* stop)
{
    auto index = std::make_unique<EntryIndex>();
    entries.setSql(QStringLiteral("select %1 from OPERATION where KIND in (1, 2)").arg(StoredRow::columnList()));
    for (const StoredRow& row : db::Rows<StoredRow>(entries)) {
        if (stop && stop->load(std::memory_order_relaxed))
            return nullptr;
        // An entry outside every sheet can never be shown.
        if (!row.yearId || !row.monthId || !row.projectId)
            continue;
        index->add(row.indexed(), row.name);
    }
    index->squeeze();
    return index;
}

} // namespace

struct FindCopy::BackgroundRead {
    QString databaseName;
    db::Credentials credentials;
    db::WaitBounds bounds;
    Stamp stamp;
    quint64 writes = 0; // the ledger's writes when it started
    std::atomic<bool> stop = false;
    std::atomic<bool> snapshotTaken = false;
    std::atomic<bool> ended = false;
    std::unique_ptr<EntryIndex> index; // nothing after an error or a stop
    std::thread thread;
};

double FindResult::sum(Kind kind) const
{
    double total = 0;
    for (const FoundEntry& found : entries)
        if (found.kind == kind)
            total += found.entry.amount.value_or(0);
    return total;
}

FindCopy::FindCopy(data::Connection& connection, ReferenceLists& lists)
    : lists_(lists),
      database_(connection.database()),
      entries_(connection.database(), connection.transaction())
{
}

FindCopy::~FindCopy()
{
    forget();
}

FindResult FindCopy::find(const QString& text, int limit)
{
    const QString wanted = text.trimmed();
    // A character code page 1251 cannot hold is in no stored name.
    if (wanted.isEmpty() || !text::fitsCp1251(wanted) || limit <= 0)
        return {};
    const std::optional<double> amount = text::parseFloat(wanted);
    (void)current();
    const EntryIndex& entries = index();

    // The names as they are now; entries without their year, month or
    // project are left out, as no window can show them.
    const QHash<qint32, QString> yearNames = byId(lists_.years());
    const QHash<qint32, QString> monthNames = byId(lists_.allMonths());
    const QHash<qint32, QString> projectNames = byId(lists_.projects());
    const QHash<qint32, int> yearRank = newestYearRanks(yearNames);

    struct Found {
        int position;
        int yearRank;
        IndexedEntry entry;
    };
    std::vector<Found> found;
    for (int position : entries.matching(wanted, amount)) {
        IndexedEntry e = entries.entry(position);
        const auto rank = yearRank.constFind(e.yearId);
        if (rank != yearRank.cend() && monthNames.contains(e.monthId) && projectNames.contains(e.projectId))
            found.push_back({position, *rank, std::move(e)});
    }
    // Year, month, day (none last), ID (none last), each descending.
    const auto newer = [](const Found& a, const Found& b) {
        const IndexedEntry& x = a.entry;
        const IndexedEntry& y = b.entry;
        if (a.yearRank != b.yearRank)
            return a.yearRank > b.yearRank;
        if (x.monthId != y.monthId)
            return x.monthId > y.monthId;
        if (x.day.isValid() != y.day.isValid())
            return x.day.isValid();
        if (x.day != y.day)
            return x.day > y.day;
        if (x.time != y.time)
            return x.time > y.time;
        if (x.id.has_value() != y.id.has_value())
            return x.id.has_value();
        return x.id > y.id;
    };
    const size_t shown = std::min(found.size(), size_t(limit));
    std::partial_sort(found.begin(), found.begin() + qsizetype(shown), found.end(), newer);

    FindResult result;
    result.more = found.size() > shown;
    result.entries.reserve(qsizetype(shown));
    for (size_t n = 0; n < shown; ++n) {
        const IndexedEntry& e = found[n].entry;
        FoundEntry f;
        f.id = e.id;
        f.sheet = {e.yearId, e.monthId, e.projectId};
        f.year = yearNames.value(e.yearId);
        f.month = monthNames.value(e.monthId);
        f.project = projectNames.value(e.projectId);
        f.kind = e.kind;
        f.entry = Entry{e.day.isValid() ? std::optional<QDateTime>(QDateTime(e.day, e.time)) : std::nullopt,
                        entries.name(found[n].position), e.amount};
        result.entries.append(std::move(f));
    }
    return result;
}

const EntryIndex& FindCopy::index()
{
    if (index_)
        return *index_;
    finishBackgroundRead(true);
    if (index_)
        return *index_;
    // Taken first: a write between the two is seen by the next find.
    stamp_ = stampNow();
    index_ = readEveryEntry(entries_, nullptr);
    return *index_;
}

void FindCopy::loadInBackground() noexcept
{
    if (index_ || reading_)
        return;
    try {
        auto read = std::make_unique<BackgroundRead>();
        read->databaseName = database_.name();
        read->credentials = database_.credentials();
        read->bounds = database_.waitBounds();
        read->writes = writes_;
        // Taken before the read attaches, and compared after it detached:
        // its own attachment is never taken for another program's.
        read->stamp = stampNow();
        read->thread = std::thread([this, r = read.get()] { readInBackground(*r); });
        reading_ = std::move(read);
    } catch (...) {
        // Not read now: the first find reads it.
    }
}

void FindCopy::readInBackground(BackgroundRead& read) noexcept
{
    try {
        db::Database database;
        database.setName(read.databaseName);
        database.setCredentials(read.credentials);
        database.setWaitBounds(read.bounds);
        {
            db::Transaction snapshot(database, db::Transaction::Mode::ReadOnlySnapshot);
            db::Query entries(database, snapshot);
            snapshot.start();
            read.snapshotTaken = true;
            read.index = readEveryEntry(entries, &read.stop);
        }
        database.close();
    } catch (...) {
        // A lost server, a file gone: the copy stays unread.
        read.index.reset();
    }
    read.ended = true;
    QMetaObject::invokeMethod(
        &readEnded_, [this] { finishBackgroundRead(false); }, Qt::QueuedConnection);
}

void FindCopy::finishBackgroundRead(bool wait)
{
    if (!reading_ || !(wait || reading_->ended))
        return;
    reading_->thread.join();
    const std::unique_ptr<BackgroundRead> read = std::move(reading_);
    if (read->writes != writes_) {
        // It may lack what the ledger wrote meanwhile.
        if (!wait)
            loadInBackground();
        return;
    }
    if (read->index) {
        index_ = std::move(read->index);
        stamp_ = read->stamp;
    }
}

FindCopyState FindCopy::state() const
{
    if (index_)
        return FindCopyState::Read;
    if (reading_)
        return reading_->snapshotTaken ? FindCopyState::Reading : FindCopyState::Attaching;
    return FindCopyState::NotRead;
}

const EntryIndex* FindCopy::current()
{
    finishBackgroundRead(false);
    // Another program may have written since the copy was read.
    if (index_ && stampNow() != stamp_)
        forget();
    return index_.get();
}

void FindCopy::forget()
{
    if (reading_) {
        reading_->stop = true;
        reading_->thread.join();
        reading_.reset();
    }
    index_.reset();
}

FindCopy::Stamp FindCopy::stampNow()
{
    struct Row {
        std::optional<double> lastId; // BIGINT, which dialect 1 gives as a double
        double count = 0;             // as dialect 1 gives it
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Row::lastId, "LAST_ID"), db::column(&Row::count, "N")};
        }
    };
    // The engine's own attachments (its garbage collector after a delete)
    // write nothing of the entries and are left out.
    // The monitoring tables show a transaction's start state until it
    // ends: a short transaction of its own sees them as they are now.
    db::Transaction now(database_);
    db::Query others(database_, now);
    others.setSql(QStringLiteral("select max(MON$TRANSACTION_ID) as LAST_ID, count(*) as N from MON$TRANSACTIONS "
                                 "where MON$ATTACHMENT_ID <> CURRENT_CONNECTION and MON$ATTACHMENT_ID in "
                                 "(select MON$ATTACHMENT_ID from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0)"));
    const Row row = db::firstRow<Row>(others).value_or(Row{});
    // It only read: it ends with its destructor, which leaves the datasets
    // of the program's own transaction open (a commit would close them).
    return Stamp{row.lastId, row.count};
}

void FindCopy::wroteEntries()
{
    ++writes_;
    if (reading_)
        reading_->stop = true; // read again once it stopped
}

void FindCopy::add(const std::vector<WrittenEntry>& written)
{
    wroteEntries();
    if (index_)
        for (const WrittenEntry& w : written)
            index_->add(w.entry, w.name);
}

void FindCopy::removeSheet(const SheetKey& sheet, Kind kind)
{
    wroteEntries();
    if (index_)
        index_->removeSheet(sheet, kind);
}

void FindCopy::removeProject(qint32 projectId)
{
    wroteEntries();
    if (index_)
        index_->removeProject(projectId);
}

} // namespace tally::ledger
