// Times the CSV import as the import window runs it, and the engine's own
// insert of the same rows as its lower bound.
//
//   tallymor-import-bench --db FILE --import IN.csv
//       read the file, plan it checking each entry against the database
//       (keeping the listed entries only), then write every entry as one
//       unit, going through the file again
//   tallymor-import-bench --db FILE --plan IN.csv
//       only the reading and the plan, checked against the database
//   tallymor-import-bench --db FILE --engine FROM.fdb [--returning] [--savepoint]
//       the rows of OPERATION in FROM (a database the import above wrote)
//       inserted into FILE by one prepared statement, bound row by row, in
//       one transaction; the years and projects they name are copied first,
//       untimed

#include "data/connection.h"
#include "exchange/csv_import.h"
#include "exchange/entry_pipe.h"
#include "ledger/ledger.h"
#include "platform/db/database.h"
#include "platform/db/fb_client.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/text/error.h"
#include "platform/text/format_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

QByteArray seconds(qint64 nsecs)
{
    return QByteArray::number(nsecs / 1e9, 'f', 2);
}

int importTime(const QString& db, const QString& in, bool write)
{
    using namespace tally::exchange;
    tally::data::Connection connection;
    connection.database().setName(db);
    tally::ledger::Ledger ledger{connection};
    connection.database().open();
    QElapsedTimer t;
    t.start();
    const CsvTable table = CsvSource::readFile(in);
    const qint64 readNs = t.nsecsElapsed();
    const ImportMapping mapping = ImportMapping::fromHeader(table);
    const ImportTargets targets = ImportTargets::of(ledger);
    const auto& fs = tally::text::FormatSettings::current();
    std::vector<bool> present;
    tally::ledger::PresenceCheck presence = ledger.presenceCheck();
    const ImportPlan plan =
        CsvImport::plan(table, mapping, targets, fs, {}, PlanOptions{2000, {}},
                        [&](const PlannedEntry& p) { present.push_back(presence.take(p.entry, &p.description)); });
    const qint64 planNs = t.nsecsElapsed() - readNs;
    if (!write) {
        std::printf("plan %s: %lld entries, %lld present | read %s s | plan+check %s s | peak %.0f MB\n",
                    qPrintable(in), static_cast<long long>(plan.entryCount),
                    static_cast<long long>(std::count(present.begin(), present.end(), true)),
                    seconds(readNs).constData(), seconds(planNs).constData(), peakMegabytes());
        return 0;
    }
    qint64 written = 0;
    const bool done = ledger.addEntries(
        [&](const EntryPipe::Give& write) {
            EntryPipe::run(
                [&](const EntryPipe::Give& give) {
                    CsvImport::plan(table, mapping, targets, fs, {}, PlanOptions{0, {}}, [&](const PlannedEntry& p) {
                        if (!present[size_t(p.index)])
                            give(p.entry);
                    });
                },
                [&](const tally::ledger::NewEntry& e) {
                    write(e);
                    ++written;
                });
        },
        {});
    const qint64 totalNs = t.nsecsElapsed();
    if (!done)
        return 1;
    std::printf("import %s: %lld entries, %lld problems, %lld written | read %s s | plan+check %s s | "
                "write %s s | total %s s | peak %.0f MB\n",
                qPrintable(in), static_cast<long long>(plan.entryCount), static_cast<long long>(plan.problems.size()),
                static_cast<long long>(written), seconds(readNs).constData(), seconds(planNs).constData(),
                seconds(totalNs - readNs - planNs).constData(), seconds(totalNs).constData(), peakMegabytes());
    return 0;
}

// The rows of a query's result, each as its message buffer.
struct RawRows {
    tally::db::fb::Ref<Firebird::IMessageMetadata> meta;
    unsigned length = 0;
    std::vector<unsigned char> bytes;
    size_t count() const { return length ? bytes.size() / length : 0; }
};

RawRows readRaw(tally::db::Database& database, tally::db::Transaction& tr, const char* sql)
{
    using tally::db::fb::Status;
    Status st;
    Firebird::IStatement* statement = database.handle()->prepare(
        &st, tr.handle(), 0, sql, tally::db::Database::kDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    RawRows rows;
    rows.meta.reset(statement->getOutputMetadata(&st));
    st.check();
    rows.length = rows.meta->getMessageLength(&st);
    st.check();
    Firebird::IResultSet* cursor = statement->openCursor(&st, tr.handle(), nullptr, nullptr, rows.meta.get(), 0);
    st.check();
    std::vector<unsigned char> row(rows.length);
    while (cursor->fetchNext(&st, row.data()) == Firebird::IStatus::RESULT_OK)
        rows.bytes.insert(rows.bytes.end(), row.begin(), row.end());
    st.check();
    cursor->close(&st);
    st.check();
    statement->free(&st);
    st.check();
    return rows;
}

// Each row inserted by one statement prepared once; gives the nanoseconds.
qint64 insertRaw(tally::db::Database& database, tally::db::Transaction& tr, const char* sql, const RawRows& rows)
{
    using tally::db::fb::Status;
    Status st;
    QElapsedTimer t;
    t.start();
    Firebird::IStatement* statement =
        database.handle()->prepare(&st, tr.handle(), 0, sql, tally::db::Database::kDialect, 0);
    st.check();
    // A statement with RETURNING gives its row into a buffer of its own.
    tally::db::fb::Ref<Firebird::IMessageMetadata> out(statement->getOutputMetadata(&st));
    st.check();
    const unsigned outCount = out->getCount(&st);
    std::vector<unsigned char> returned(outCount ? out->getMessageLength(&st) : 0);
    for (size_t i = 0; i < rows.count(); ++i) {
        statement->execute(&st, tr.handle(), rows.meta.get(),
                           const_cast<unsigned char*>(rows.bytes.data()) + i * rows.length,
                           outCount ? out.get() : nullptr, outCount ? returned.data() : nullptr);
        st.check();
    }
    statement->free(&st);
    st.check();
    return t.nsecsElapsed();
}

int engineTime(const QString& db, const QString& from, bool returning, bool savepoint)
{
    tally::db::Database source;
    source.setName(from);
    source.open();
    tally::db::Transaction read(source);
    read.ensureStarted();
    const RawRows entries =
        readRaw(source, read, "select KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y from OPERATION order by ID");
    const RawRows years = readRaw(source, read, "select ID, GOD from YEARS");
    const RawRows projects = readRaw(source, read, "select ID, NAME from PROJECTS");

    tally::db::Database target;
    target.setName(db);
    target.open();
    {
        tally::db::Transaction tr(target);
        tr.ensureStarted();
        // What the target lacks of the names the rows point to.
        tally::db::Query q(target, tr);
        q.setSql(QStringLiteral("delete from OPERATION"));
        q.exec();
        q.setSql(QStringLiteral("delete from YEARS"));
        q.exec();
        q.setSql(QStringLiteral("delete from PROJECTS"));
        q.exec();
        insertRaw(target, tr, "insert into YEARS (ID, GOD) values (?, ?)", years);
        insertRaw(target, tr, "insert into PROJECTS (ID, NAME) values (?, ?)", projects);
        tr.commit();
    }
    tally::db::Transaction tr(target);
    tr.ensureStarted();
    QElapsedTimer t;
    t.start();
    if (savepoint) // as a unit of the program starts
        tr.savepoint(QStringLiteral("UNIT"));
    // As the import inserts, with what the database stored coming back, or bare.
    const QByteArray insert =
        QByteArray(
            "insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values (?, ?, ?, ?, ?, ?, ?)")
        + (returning ? " returning ID, ID_Y, ID_MON, ID_PRO, KIND, NUM, CAPTION, SUMMA" : "");
    insertRaw(target, tr, insert.constData(), entries);
    tr.commit();
    const qint64 ns = t.nsecsElapsed();
    std::printf("engine insert%s%s of %lld rows of %s: %s s\n", returning ? " returning" : "",
                savepoint ? " in a savepoint" : "", static_cast<long long>(entries.count()), qPrintable(from),
                seconds(ns).constData());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const auto option = [&](const char* name) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    const QString db = option("--db");
    try {
        if (!db.isEmpty() && !option("--import").isEmpty())
            return importTime(db, option("--import"), true);
        if (!db.isEmpty() && !option("--plan").isEmpty())
            return importTime(db, option("--plan"), false);
        if (!db.isEmpty() && !option("--engine").isEmpty())
            return engineTime(db, option("--engine"), args.contains(QStringLiteral("--returning")),
                              args.contains(QStringLiteral("--savepoint")));
    } catch (const tally::Error& e) {
        std::fprintf(stderr, "tallymor-import-bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: tallymor-import-bench --db FILE (--import IN.csv | --plan IN.csv | --engine FROM.fdb)\n");
    return 2;
}
