// Times the program's own views and sheet save on a database, beside the
// lower bound for the same result in the same run: the fastest of several
// ways to it (the engine's statements; for a find served from memory, a
// plain pass over memory too), each way run every run. The ratio is the
// program's median over that best; the program's own statements are among
// the ways, so a ratio under 1 would mean it beat every one of them.
//
//   tallymor-bench --db FILE [--label TEXT] [--runs N]   views and save
//   tallymor-bench --db FILE --startup [--program EXE]   start to first window, the find window, memory
//   tallymor-bench --db FILE --export OUT.csv [--runs N] every entry to CSV, against the engine's statement
//   tallymor-bench --db FILE --import IN.csv             a CSV file's entries in
//   tallymor-bench --db FILE --backup OUT.fbk            a checked backup, then its restore
//   tallymor-bench --db FILE --only TEXT ...              the operations whose name contains TEXT

#include "app/main_window.h"
#include "app/settings.h"
#include "data/connection.h"
#include "backup/database_backup.h"
#include "exchange/csv_import.h"
#include "exchange/entry_export.h"
#include "ledger/entry_rows.h"
#include "ledger/kopeck_sum.h"
#include "ledger/ledger.h"
#include "ledger/operation_index.h"
#include "ledger/summaries.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/text/format_settings.h"
#include "platform/widgets/application.h"
#include "platform/widgets/message_boxes.h"
#include "plan/plan_window.h"
#include "platform/text/clock.h"
#include "platform/text/cp1251.h"
#include "platform/text/error.h"
#include "search/find_window.h"
#include "sheet/sheet_frame.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <sys/resource.h>
#include <vector>

namespace {

// This process's peak, for the import run alone in it.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A figure of /proc/<pid>/status ("VmRSS", "VmHWM") in MB; 0 when the
// process or the line is not there.
double statusMegabytes(qint64 pid, QByteArrayView key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key) && line.size() > key.size() && line[key.size()] == ':')
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double ownMegabytes(QByteArrayView key)
{
    return statusMegabytes(QCoreApplication::applicationPid(), key);
}

// The processor time a process has used, user and system, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's name, which may hold blanks: state is
    // the first, utime the 12th, stime the 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

bool hasFileOpen(qint64 pid, const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == wanted)
            return true;
    return false;
}

// A figure with a "." point whatever the process locale (printf's "%f"
// would write the user's separator).
QByteArray fixed(double value, int decimals)
{
    return QByteArray::number(value, 'f', decimals);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// Runs a statement and fetches every row, decoding nothing: what the
// engine takes to give the result, under any reader of it.
void readAll(tally::db::Query& q, const QString& sql, const std::function<void(tally::db::Query&)>& bind)
{
    q.setSql(sql);
    bind(q);
    for (tally::db::Cursor rows(q); !rows.atEnd(); rows.next()) {
    }
}

// Handles events, as the program's loop does, until the find's copy read in
// the background is taken in; false when it is not within a minute.
bool copyTakenIn(tally::ledger::Ledger& ledger)
{
    QElapsedTimer t;
    t.start();
    while (ledger.findCopyState() != tally::ledger::FindCopyState::Read && t.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return ledger.findCopyState() == tally::ledger::FindCopyState::Read;
}

using Way = std::function<void()>;

struct Case {
    QString name;
    std::function<void()> product;
    // Ways to the same result; the bound is the fastest of them.
    Way lowerBound;
    std::vector<Way> otherWays = {};
};

// The median of the program's runs and the best of every way over every run.
struct Timing {
    double program = 0;
    double bound = 0;
};

Timing timeCase(int runs, const std::function<void()>& product, const std::vector<Way>& ways)
{
    std::vector<double> times;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        times.push_back(timeMs(product));
        for (const Way& way : ways)
            best = std::min(best, timeMs(way));
    }
    return {median(times), ways.empty() ? 0 : best};
}

QByteArray ratio(const Timing& t)
{
    return t.bound > 0 ? fixed(t.program / t.bound, 1) : QByteArray();
}

// What the real program holds once its data is on screen: started as a user
// starts it (a copy of the executable with Set.ini beside it, naming the
// database), then left until it has the database open and has used no
// processor time for a second.
struct ProgramMemory {
    double startedMs = 0; // to its last processor tick before that second
    double rss = 0;
    double peak = 0;
};

std::optional<ProgramMemory> realProgramMemory(const QString& program, const QString& db)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("Tallymor"));
    if (!QFile::copy(program, copy))
        return std::nullopt;
    const tally::app::Settings settings(dir.filePath(QStringLiteral("Set.ini")));
    settings.setDatabasePath(db);
    settings.setCurrentMonthOnly(false);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProgram(copy);
    QElapsedTimer t;
    t.start();
    process.start();
    if (!process.waitForStarted())
        return std::nullopt;
    const qint64 pid = process.processId();
    std::optional<ProgramMemory> found;
    qint64 ticks = -1;
    double lastWorkMs = 0;
    while (process.state() == QProcess::Running && t.elapsed() < 120000) {
        QThread::msleep(20);
        const qint64 now = cpuTicks(pid);
        const double ms = t.nsecsElapsed() / 1e6;
        if (now != ticks) {
            ticks = now;
            lastWorkMs = ms;
        } else if (ms - lastWorkMs >= 1000 && hasFileOpen(pid, db)) {
            found = ProgramMemory{lastWorkMs, statusMegabytes(pid, "VmRSS"), statusMegabytes(pid, "VmHWM")};
            break;
        }
    }
    // Asked to end as the desktop asks it.
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return found;
}

int startup(const QString& db, const QString& label, const QString& program)
{
    // First the real program alone, as the database takes one program of
    // ours at a time.
    const std::optional<ProgramMemory> real = realProgramMemory(program, db);
    if (!real) {
        std::fprintf(stderr, "message: the program %s did not start on %s\n", qPrintable(program), qPrintable(db));
        return 1;
    }

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Set.ini"));
    const tally::app::Settings settings(ini);
    settings.setDatabasePath(db);
    settings.setCurrentMonthOnly(false);
    // The engine's own start and a first attach, which no program can avoid.
    QElapsedTimer cold;
    cold.start();
    {
        tally::db::Database probe;
        probe.setName(db);
        probe.open();
        probe.close();
    }
    const double engine = cold.nsecsElapsed() / 1e6;

    tally::data::Connection connection;
    tally::app::MainWindow form{connection};
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    form.setSettingsPath(ini);
    form.show();
    QCoreApplication::processEvents();
    // From the start-up timer's tick to the first accounting window shown
    // and painted: the connection, the lists and the first summary.
    QElapsedTimer t;
    t.start();
    form.startUp();
    QCoreApplication::processEvents();
    const double total = t.nsecsElapsed() / 1e6;
    if (form.mdiArea()->subWindowList().isEmpty())
        return 1;

    // The find's copy is read in the background once the data is on
    // screen; a user's Ctrl+F a moment later finds it read.
    t.restart();
    if (!copyTakenIn(form.ledger()))
        return 1;
    const double copyMs = t.nsecsElapsed() / 1e6;

    // The find window as Ctrl+F opens it, then a find typed into it. The
    // real program cannot be driven from outside without a display, so its
    // memory with the find open is its own after start plus what the same
    // windows add here.
    const double before = ownMegabytes("VmRSS");
    t.restart();
    form.findChild<QAction*>(QStringLiteral("FindBtn"))->trigger();
    QCoreApplication::processEvents();
    const double openMs = t.nsecsElapsed() / 1e6;
    auto* finder = form.findChild<tally::search::FindWindow*>();
    if (!finder)
        return 1;
    finder->findChild<QLineEdit*>(QStringLiteral("FindEdit"))->setText(QStringLiteral("аптека"));
    t.restart();
    finder->findNow();
    QCoreApplication::processEvents();
    const double findMs = t.nsecsElapsed() / 1e6;
    const double added = ownMegabytes("VmRSS") - before;

    auto row = [&](const QString& what, const QByteArray& figure) {
        std::printf("| %s | %s | %s | | | | |\n", qPrintable(label), qPrintable(what), figure.constData());
    };
    row(QStringLiteral("start-up tick to first window"), fixed(total, 1));
    row(QStringLiteral("engine start and first attach, before the tick"), fixed(engine, 1));
    row(QStringLiteral("data on screen to the find's copy read in the background"), fixed(copyMs, 1));
    row(QStringLiteral("program started to its last processor tick (data on screen, then the find's copy read)"),
        fixed(real->startedMs, 0));
    row(QStringLiteral("find window opened once the copy is read, as after start-up (Ctrl+F to drawn)"),
        fixed(openMs, 1));
    row(QStringLiteral("find typed in the find window (\"аптека\")"), fixed(findMs, 1));
    row(QStringLiteral("program RSS, data on screen and the find's copy read (peak)"),
        fixed(real->rss, 0) + " MB (" + fixed(real->peak, 0) + " MB)");
    row(QStringLiteral("RSS the find window and a find add (same windows, in the benchmark)"), fixed(added, 0) + " MB");
    row(QStringLiteral("program RSS with the find window open (the two above)"), fixed(real->rss + added, 0) + " MB");
    return 0;
}

// The whole export as the menu command writes it, without the dialogs,
// against the engine giving the same rows in the same order (names of
// months and projects from their small tables, as the export takes them).
int exportTime(const QString& db, const QString& out, const QString& label, int runs)
{
    tally::data::Connection connection;
    connection.database().setName(db);
    tally::ledger::Ledger ledger{connection};
    connection.database().open();
    qint64 entries = 0;
    const auto product = [&] {
        const auto result =
            tally::exchange::EntryExport::writeFile(ledger, out, tally::text::FormatSettings::current(), [&](qint64 n) {
                entries = n;
                return true;
            });
        if (result != tally::exchange::EntryExport::Result::Written)
            throw tally::Error(QStringLiteral("the export stopped"));
    };
    tally::db::Query lb(connection.database(), connection.transaction());
    lb.setForwardOnly(true);
    const auto sameRows = [&] {
        readAll(lb, QStringLiteral("select ID, NAME from NAMEMONTH"), [](tally::db::Query&) {});
        readAll(lb, QStringLiteral("select ID, NAME from PROJECTS"), [](tally::db::Query&) {});
        readAll(lb,
                QStringLiteral("select y.GOD, o.ID_MON, o.ID_PRO, o.KIND, o.NUM, o.CAPTION, o.SUMMA "
                               "from OPERATION o left join YEARS y on y.ID = o.ID_Y where o.KIND in (1, 2) "
                               "order by y.GOD, o.ID_Y, o.ID_MON, o.ID_PRO, o.KIND, ")
                    + tally::ledger::kWrittenOrder.arg(QStringLiteral("o.")),
                [](tally::db::Query&) {});
    };
    product(); // warm: pages cached
    const Timing t = timeCase(runs, product, {sameRows});
    const QString zone = qEnvironmentVariableIsSet("TZ") ? QStringLiteral("TZ=") + qEnvironmentVariable("TZ")
                                                         : QStringLiteral("TZ unset");
    std::printf("| %s | export to CSV (%lld entries, %s) | %s | %s | %s | | |\n", qPrintable(label),
                static_cast<long long>(entries), qPrintable(zone), fixed(t.program, 1).constData(),
                fixed(t.bound, 1).constData(), ratio(t).constData());
    return 0;
}

// The import as the import window does it, without the window: read and
// plan, look for entries already there, write as one unit.
int importTime(const QString& db, const QString& in, const QString& label)
{
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    tally::data::Connection connection;
    connection.database().setName(db);
    tally::ledger::Ledger ledger{connection};
    connection.database().open();
    QElapsedTimer t;
    t.start();
    const auto table = tally::exchange::CsvSource::read(file.readAll());
    const auto targets = tally::exchange::ImportTargets::of(ledger);
    const auto plan =
        tally::exchange::CsvImport::plan(table, tally::exchange::ImportMapping::fromHeader(table), targets);
    const double planMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const qint64 present = ledger.countPresent(plan.entries);
    const double presentMs = t.nsecsElapsed() / 1e6;
    t.restart();
    ledger.addEntries(plan.entries);
    const double writeMs = t.nsecsElapsed() / 1e6;
    std::printf("| %s | import from CSV (%lld entries, %lld problems, %lld present) | read+plan %s | check %s | "
                "write %s | total %s ms | %s MB |\n",
                qPrintable(label), static_cast<long long>(plan.entries.size()),
                static_cast<long long>(plan.problems.size()), static_cast<long long>(present),
                fixed(planMs, 1).constData(), fixed(presentMs, 1).constData(), fixed(writeMs, 1).constData(),
                fixed(planMs + presentMs + writeMs, 1).constData(), fixed(peakMegabytes(), 0).constData());
    return 0;
}

// A backup as the menu command makes it (saving, then the check), then a
// restore of it into a new file beside it, each stage timed.
int backupTime(const QString& db, const QString& out, const QString& label)
{
    using tally::backup::Step;
    const tally::db::Credentials credentials = tally::db::Credentials::fromEnvironment();
    QElapsedTimer t;
    t.start();
    double savedMs = 0;
    const auto stages = [&](const Step& s) {
        if (s.stage == Step::Stage::Checking && savedMs == 0)
            savedMs = t.nsecsElapsed() / 1e6;
        return true;
    };
    const auto saved = tally::backup::DatabaseBackup::save(db, credentials, out, stages);
    const double totalMs = t.nsecsElapsed() / 1e6;
    const QString restored = out + QStringLiteral(".restored.fdb");
    t.restart();
    const auto back =
        tally::backup::DatabaseBackup::restore(out, restored, credentials, [](const Step&) { return true; });
    const double restoreMs = t.nsecsElapsed() / 1e6;
    QFile::remove(restored);
    if (saved.stopped || back.stopped)
        return 1;
    std::printf("| %s | backup (%lld records, %s MB) | %s |\n", qPrintable(label),
                static_cast<long long>(saved.figures.totalRows()),
                fixed(QFileInfo(out).size() / 1048576.0, 1).constData(), fixed(savedMs, 1).constData());
    std::printf("| %s | check of the backup (restore and compare) | %s |\n", qPrintable(label),
                fixed(totalMs - savedMs, 1).constData());
    std::printf("| %s | restore into a new file, checked | %s |\n", qPrintable(label), fixed(restoreMs, 1).constData());
    return 0;
}

// Every entry's name and place as plainly as memory holds them, read by
// the benchmark itself. A find served from the program's copy in memory
// has no database under it: the engine's statement scans the table, which
// the program never does after the first find, so it is no floor. The
// floor is a plain pass over the same data in memory (names folded to
// upper case in one buffer, then the newest few sorted out), checked to
// give the program's result. The engine's statement stays among the ways,
// so the bound is never worse than the database's.
class PlainCopy {
public:
    void read(tally::db::Query& q)
    {
        struct Year {
            qint32 id = 0;
            QString god;
            static constexpr auto columns()
            {
                return std::tuple{tally::db::column(&Year::id, "ID"), tally::db::column(&Year::god, "GOD")};
            }
        };
        QHash<qint32, qint32> years;
        q.setSql(QStringLiteral("select ID, GOD from YEARS"));
        for (const Year& y : tally::db::Rows<Year>(q))
            years.insert(y.id, y.god.trimmed().toInt());
        struct Stored {
            std::optional<qint32> id;
            std::optional<qint32> yearId;
            std::optional<qint32> monthId;
            std::optional<qint32> projectId;
            tally::db::codec::DayAndTime day;
            QString name;
            static constexpr auto columns()
            {
                using tally::db::column;
                return std::tuple{column(&Stored::id, "ID"),          column(&Stored::yearId, "ID_Y"),
                                  column(&Stored::monthId, "ID_MON"), column(&Stored::projectId, "ID_PRO"),
                                  column(&Stored::day, "NUM"),        column(&Stored::name, "CAPTION")};
            }
        };
        q.setSql(QStringLiteral("select o.ID, o.ID_Y, o.ID_MON, o.ID_PRO, o.NUM, o.CAPTION from OPERATION o "
                                "where o.KIND in (1, 2) and exists (select 1 from NAMEMONTH m where m.ID = o.ID_MON) "
                                "and exists (select 1 from PROJECTS p where p.ID = o.ID_PRO)"));
        for (const Stored& e : tally::db::Rows<Stored>(q)) {
            if (!e.yearId || !e.monthId || !e.projectId || !years.contains(*e.yearId))
                continue;
            const qint64 moment = e.day.day.isValid()
                                      ? e.day.day.toJulianDay() * 86400000 + e.day.time.msecsSinceStartOfDay()
                                      : std::numeric_limits<qint64>::min();
            rows_.push_back(
                {e.id.value_or(std::numeric_limits<qint32>::min()), years.value(*e.yearId), *e.monthId, moment});
            starts_.push_back(qint32(folded_.size()));
            folded_ += folded(e.name);
            folded_ += '\0'; // no match runs from one name into the next
        }
    }

    // Upper case in code page 1251, "Ё" as "Е".
    static QByteArray folded(const QString& text)
    {
        return tally::text::encodeCp1251(text.toUpper().replace(QChar(u'Ё'), QChar(u'Е')));
    }

    // The IDs of the newest `limit` entries whose name holds `text`, and
    // how many hold it.
    std::pair<std::vector<qint32>, qsizetype> newest(const QString& text, int limit) const
    {
        const QByteArray needle = folded(text);
        std::vector<qint32> hits;
        const char* begin = folded_.constData();
        const char* end = begin + folded_.size();
        for (const char* at = begin; (at = static_cast<const char*>(
                                          memmem(at, size_t(end - at), needle.constData(), size_t(needle.size()))));) {
            const auto row = std::upper_bound(starts_.begin(), starts_.end(), qint32(at - begin)) - starts_.begin() - 1;
            hits.push_back(qint32(row));
            at = begin + (size_t(row + 1) < starts_.size() ? starts_[size_t(row + 1)] : folded_.size());
        }
        const auto newer = [&](qint32 a, qint32 b) {
            const Row& x = rows_[size_t(a)];
            const Row& y = rows_[size_t(b)];
            return std::tie(x.year, x.month, x.moment, x.id) > std::tie(y.year, y.month, y.moment, y.id);
        };
        const size_t shown = std::min(hits.size(), size_t(limit));
        std::partial_sort(hits.begin(), hits.begin() + qsizetype(shown), hits.end(), newer);
        std::vector<qint32> ids;
        for (size_t i = 0; i < shown; ++i)
            ids.push_back(rows_[size_t(hits[i])].id);
        return {ids, qsizetype(hits.size())};
    }

private:
    struct Row {
        qint32 id; // none: the least
        qint32 year;
        qint32 month;
        qint64 moment; // no day: the least
    };
    std::vector<Row> rows_;
    std::vector<qint32> starts_; // of each name in folded_
    QByteArray folded_;
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tally::widgets::Application app(argc, argv);
    tally::text::FormatSettings::setCurrent(tally::text::FormatSettings::russian());
    tally::widgets::MessageBoxes::setAnswerer([](const tally::widgets::BoxRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return QMessageBox::Ok;
    });
    const QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& fallback) {
        const qsizetype i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const QString db = option("--db", QString());
    if (db.isEmpty()) {
        std::fprintf(stderr, "usage: tallymor-bench --db FILE [--label TEXT] [--runs N] [--only TEXT] [--startup "
                             "[--program EXE] | --export OUT.csv | --import IN.csv | --backup OUT.fbk]\n");
        return 2;
    }
    const int runs = std::max(1, option("--runs", QStringLiteral("5")).toInt());
    try {
        if (args.contains(QStringLiteral("--startup")))
            return startup(
                db, option("--label", db),
                option("--program", QCoreApplication::applicationDirPath() + QStringLiteral("/../app/Tallymor")));
        if (args.contains(QStringLiteral("--export")))
            return exportTime(db, option("--export", QString()), option("--label", db), runs);
    } catch (const tally::Error& e) {
        std::fprintf(stderr, "message: %s\n", qPrintable(e.message()));
        return 1;
    }
    if (args.contains(QStringLiteral("--import")))
        return importTime(db, option("--import", QString()), option("--label", db));
    if (args.contains(QStringLiteral("--backup")))
        return backupTime(db, option("--backup", QString()), option("--label", db));
    if (args.contains(QStringLiteral("--sqlfile"))) {
        tally::data::Connection c;
        c.database().setName(db);
        c.database().open();
        tally::db::Query q(c.database(), c.transaction());
        QFile f(option("--sqlfile", QString()));
        f.open(QIODevice::ReadOnly);
        for (const QString& sql : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            std::vector<double> t;
            for (int i = 0; i < runs + 2; ++i)
                t.push_back(timeMs([&] { readAll(q, sql, [](tally::db::Query&) {}); }));
            t.erase(t.begin(), t.begin() + 2);
            std::printf("%8.3f %8.3f  %s\n", median(t), *std::min_element(t.begin(), t.end()), qPrintable(sql));
        }
        return 0;
    }
    const QString label = option("--label", db);
    const QString only = option("--only", QString());
    auto wanted = [&](const QString& name) { return only.isEmpty() || name.contains(only); };

    tally::data::Connection connection;
    connection.database().setName(db);
    tally::ledger::Ledger ledger{connection};
    ledger.setShownMonths(tally::ledger::ShownMonths::asOfToday(false));
    tally::sheet::SheetFrame frame{ledger};
    frame.resize(826, 500);
    frame.show();

    struct NewestYear {
        qint32 id = 0;
        QString god;
        static constexpr auto columns()
        {
            return std::tuple{tally::db::column(&NewestYear::id, "ID"), tally::db::column(&NewestYear::god, "GOD")};
        }
    };
    tally::db::Query probe(connection.database(), connection.transaction());
    probe.setSql(QStringLiteral("select max(ID) as ID, max(GOD) as GOD from YEARS"));
    const NewestYear newest = tally::db::firstRow<NewestYear>(probe).value_or(NewestYear{});
    const int yearId = newest.id;
    const QString yearText = newest.god;
    frame.setSelectedYear(yearId, yearText);
    // With --copy the views run once the find's copy is read, as they are
    // served where no index finds the sheets.
    if (args.contains(QStringLiteral("--copy"))) {
        QElapsedTimer copyRead;
        copyRead.start();
        ledger.prepareFind();
        const double readMs = copyRead.nsecsElapsed() / 1e6;
        std::printf("| %s | the find's copy read (%s MB); summaries from it: %s | %s |\n", qPrintable(label),
                    fixed(ledger.findCopyBytes() / 1e6, 1).constData(), ledger.viewsFromCopy() ? "yes" : "no",
                    fixed(readMs, 1).constData());
    }
    const int project = 1;
    const int month = 6;

    tally::db::Query lb(connection.database(), connection.transaction());
    // Amounts in double precision are added up in kopecks, as the views do.
    const bool kopecks = tally::ledger::operationAmountColumn(lb) == tally::ledger::AmountColumn::Double;
    const auto sumOf = [kopecks](const QString& column) { return tally::ledger::KopeckSum::of(column, kopecks); };
    auto grouped = [&](const QString& where, const QString& by, const std::function<void(tally::db::Query&)>& bind,
                       const QString& names) {
        readAll(lb,
                QStringLiteral("select %1, KIND, %2 from OPERATION where %3 group by %1, KIND")
                    .arg(by, sumOf(QStringLiteral("SUMMA")), where),
                bind);
        readAll(lb, names, [&](tally::db::Query& q) {
            if (names.contains(QLatin1String(":TEK")))
                q.setInt(QStringLiteral("TEK"), ledger.shownMonths().lastMonth);
        });
    };
    const QString monthNames = QStringLiteral("select ID, NAME from NAMEMONTH where ID <= :TEK");
    auto everyYear = [&](const std::function<void()>& view) {
        frame.setEveryYear();
        view();
        frame.setSelectedYear(yearId, yearText);
    };
    const QString projectNames = QStringLiteral("select ID, NAME from PROJECTS");

    // On a database with the plan's tables, every project planned in every
    // month of the year the views show (and of the year the plan window
    // opens on): the views then read and show it, and their lower bounds
    // read it too.
    const bool planned = ledger.hasPlanTable();
    // The year the plan window opens on: this calendar year, else the
    // first of the list.
    const QList<tally::ledger::Named> yearList = ledger.years();
    std::optional<qint32> planWindowYearId;
    if (!yearList.isEmpty())
        planWindowYearId = yearList.first().id;
    for (const tally::ledger::Named& y : yearList)
        if (y.name.trimmed() == QString::number(tally::text::Clock::today().year()))
            planWindowYearId = y.id;
    if (planned) {
        tally::ledger::YearPlan plan;
        for (const tally::ledger::Named& p : ledger.projects())
            for (int m = 1; m <= 12; ++m) {
                plan.amounts.append({p.id, m, tally::ledger::Kind::Expense, 1000.0 + m});
                plan.amounts.append({p.id, m, tally::ledger::Kind::Income, 5000.0});
            }
        plan.carryOver = {project};
        ledger.savePlan(yearId, plan);
        if (planWindowYearId && *planWindowYearId != yearId)
            ledger.savePlan(*planWindowYearId, plan);
    }
    const auto planBound = [&](const QString& where, const std::function<void(tally::db::Query&)>& bind) {
        if (planned)
            readAll(lb, QStringLiteral("select ID_PRO, ID_MON, KIND, SUMMA from PLAN_AMOUNT where %1").arg(where),
                    bind);
    };
    const auto ofYear = [&](tally::db::Query& q) { q.setInt(QStringLiteral("Y"), yearId); };
    const bool sheetsIndexed = tally::ledger::operationIndexFindsSheets(lb);

    // More ways to a view's sums than the one each case writes first, each
    // with the plan read as the view reads it: the sums without the names;
    // the names joined in; the month limit left to the reader (the engine
    // may pick a worse index for it); the ledger's own statement. Whichever
    // is fastest on this schema is the bound.
    struct Scope {
        std::optional<int> year;
        std::optional<int> project;
        std::optional<int> month;
        bool monthLimit = false; // months up to the last one shown
    };
    const auto sumWays = [&](const Scope& scope, const QString& by, const Way& plan) {
        const QString names = by == QLatin1String("ID_MON")   ? QStringLiteral("NAMEMONTH n on n.ID = o.ID_MON")
                              : by == QLatin1String("ID_PRO") ? QStringLiteral("PROJECTS n on n.ID = o.ID_PRO")
                                                              : QStringLiteral("YEARS n on n.ID = o.ID_Y");
        const QString nameColumn = by == QLatin1String("ID_Y") ? QStringLiteral("n.GOD") : QStringLiteral("n.NAME");
        const auto way = [&, scope, plan](bool limit, const QString& groups, const QString& join) -> Way {
            QStringList where;
            if (scope.year)
                where << QStringLiteral("o.ID_Y = :Y");
            if (scope.project)
                where << QStringLiteral("o.ID_PRO = :P");
            if (scope.month)
                where << QStringLiteral("o.ID_MON = :M");
            if (limit)
                where << QStringLiteral("o.ID_MON <= :TEK");
            const QString sql = QStringLiteral("select %1, %2 from OPERATION o%3%4 group by %1")
                                    .arg(groups, sumOf(QStringLiteral("o.SUMMA")),
                                         join.isEmpty() ? QString() : QStringLiteral(" join ") + join,
                                         where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(" and "));
            return [&, scope, plan, limit, sql] {
                readAll(lb, sql, [&](tally::db::Query& q) {
                    if (scope.year)
                        q.setInt(QStringLiteral("Y"), *scope.year);
                    if (scope.project)
                        q.setInt(QStringLiteral("P"), *scope.project);
                    if (scope.month)
                        q.setInt(QStringLiteral("M"), *scope.month);
                    if (limit)
                        q.setInt(QStringLiteral("TEK"), ledger.shownMonths().lastMonth);
                });
                plan();
            };
        };
        const QString byKind = QStringLiteral("o.%1, o.KIND").arg(by);
        std::vector<Way> ways = {
            way(scope.monthLimit, byKind, QString()),
            way(scope.monthLimit, QStringLiteral("o.%1, %2, o.KIND").arg(by, nameColumn), names),
            // The ledger's own statement.
            [&, scope, plan, by] {
                const tally::ledger::EntryScope ledgerScope{scope.year, scope.project, scope.month};
                readAll(lb,
                        tally::ledger::Summaries::totalsStatement(ledgerScope, by == QLatin1String("ID_Y"), kopecks),
                        [&](tally::db::Query& q) { tally::ledger::Summaries::bindTotals(q, ledgerScope); });
                plan();
            },
        };
        if (scope.monthLimit)
            ways.push_back(way(false, byKind, QString()));
        return ways;
    };
    const Way noPlan = [] {};
    const auto planOf = [&](const QString& where, const std::function<void(tally::db::Query&)>& bind) -> Way {
        return [=, &planBound] { planBound(where, bind); };
    };

    std::vector<Case> cases = {
        {QStringLiteral("ShowAllSummary(by month)"), [&] { frame.showAllSummary(true); },
         [&] {
             grouped(
                 QStringLiteral("ID_Y = :Y and ID_MON <= :TEK"), QStringLiteral("ID_MON"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("Y"), yearId);
                     q.setInt(QStringLiteral("TEK"), ledger.shownMonths().lastMonth);
                 },
                 monthNames);
             planBound(QStringLiteral("ID_Y = :Y"), ofYear);
         },
         sumWays({yearId, {}, {}, true}, QStringLiteral("ID_MON"), planOf(QStringLiteral("ID_Y = :Y"), ofYear))},
        {QStringLiteral("ShowAllSummary(by project)"), [&] { frame.showAllSummary(false); },
         [&] {
             grouped(
                 QStringLiteral("ID_Y = :Y and ID_MON <= :TEK"), QStringLiteral("ID_PRO"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("Y"), yearId);
                     q.setInt(QStringLiteral("TEK"), ledger.shownMonths().lastMonth);
                 },
                 projectNames);
         },
         sumWays({yearId, {}, {}, true}, QStringLiteral("ID_PRO"), noPlan)},
        {QStringLiteral("ShowProjectSummary"), [&] { frame.showProjectSummary(project); },
         [&] {
             grouped(
                 QStringLiteral("ID_PRO = :P and ID_Y = :Y and ID_MON <= :TEK"), QStringLiteral("ID_MON"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("P"), project);
                     q.setInt(QStringLiteral("Y"), yearId);
                     q.setInt(QStringLiteral("TEK"), ledger.shownMonths().lastMonth);
                 },
                 monthNames);
             planBound(QStringLiteral("ID_Y = :Y and ID_PRO = :P"), [&](tally::db::Query& q) {
                 q.setInt(QStringLiteral("Y"), yearId);
                 q.setInt(QStringLiteral("P"), project);
             });
         },
         sumWays({yearId, project, {}, true}, QStringLiteral("ID_MON"),
                 planOf(QStringLiteral("ID_Y = :Y and ID_PRO = :P"),
                        [&](tally::db::Query& q) {
                            q.setInt(QStringLiteral("Y"), yearId);
                            q.setInt(QStringLiteral("P"), project);
                        }))},
        {QStringLiteral("ShowMonthSummary"), [&] { frame.showMonthSummary(month); },
         [&] {
             grouped(
                 QStringLiteral("ID_MON = :M and ID_Y = :Y"), QStringLiteral("ID_PRO"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("M"), month);
                     q.setInt(QStringLiteral("Y"), yearId);
                 },
                 projectNames);
             planBound(QStringLiteral("ID_Y = :Y and ID_MON = :M"), [&](tally::db::Query& q) {
                 q.setInt(QStringLiteral("Y"), yearId);
                 q.setInt(QStringLiteral("M"), month);
             });
         },
         sumWays({yearId, {}, month, false}, QStringLiteral("ID_PRO"),
                 planOf(QStringLiteral("ID_Y = :Y and ID_MON = :M"),
                        [&](tally::db::Query& q) {
                            q.setInt(QStringLiteral("Y"), yearId);
                            q.setInt(QStringLiteral("M"), month);
                        }))},
        // The same views with every year chosen, and a month of a project
        // by year in place of its sheet.
        {QStringLiteral("ShowProjectSummary(every year)"),
         [&] { everyYear([&] { frame.showProjectSummary(project); }); },
         [&] {
             grouped(
                 QStringLiteral("ID_PRO = :P and ID_MON <= :TEK"), QStringLiteral("ID_MON"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("P"), project);
                     q.setInt(QStringLiteral("TEK"), ledger.shownMonths().lastMonth);
                 },
                 monthNames);
         },
         sumWays({{}, project, {}, true}, QStringLiteral("ID_MON"), noPlan)},
        {QStringLiteral("ShowMonthSummary(every year)"), [&] { everyYear([&] { frame.showMonthSummary(month); }); },
         [&] {
             grouped(
                 QStringLiteral("ID_MON = :M"), QStringLiteral("ID_PRO"),
                 [&](tally::db::Query& q) { q.setInt(QStringLiteral("M"), month); }, projectNames);
         },
         sumWays({{}, {}, month, false}, QStringLiteral("ID_PRO"), noPlan)},
        {QStringLiteral("ShowYearsSummary"), [&] { everyYear([&] { frame.showYearsSummary(month, project); }); },
         [&] {
             grouped(
                 QStringLiteral("ID_PRO = :P and ID_MON = :M"), QStringLiteral("ID_Y"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("P"), project);
                     q.setInt(QStringLiteral("M"), month);
                 },
                 QStringLiteral("select ID, GOD from YEARS"));
         },
         sumWays({{}, project, month, false}, QStringLiteral("ID_Y"), noPlan)},
        {QStringLiteral("ShowSheet"),
         [&] {
             frame.showSheet({yearId, month, project});
         },
         [&] {
             readAll(
                 lb,
                 QStringLiteral(
                     "select KIND, NUM, CAPTION, SUMMA from OPERATION where ID_PRO = :P and ID_MON = :M and ID_Y = :Y"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("P"), project);
                     q.setInt(QStringLiteral("M"), month);
                     q.setInt(QStringLiteral("Y"), yearId);
                 });
             // The carry-over (on for this project) runs back through its
             // planned months and what was spent in each: looked up month
             // by month where an index serves that (not the sheet's own
             // month nor those after it in its year), else one grouped pass.
             if (planned && sheetsIndexed)
                 readAll(
                     lb,
                     QStringLiteral("select p.ID_Y, p.ID_MON, p.SUMMA, case when p.ID_Y <> :Y or p.ID_MON < :M "
                                    "then (select %1 from OPERATION o "
                                    "where o.ID_PRO = p.ID_PRO and o.KIND = 1 and o.ID_MON = p.ID_MON "
                                    "and o.ID_Y = p.ID_Y) end from PLAN_AMOUNT p where p.ID_PRO = :P and p.KIND = 1")
                         .arg(sumOf(QStringLiteral("o.SUMMA"))),
                     [&](tally::db::Query& q) {
                         q.setInt(QStringLiteral("P"), project);
                         q.setInt(QStringLiteral("Y"), yearId);
                         q.setInt(QStringLiteral("M"), month);
                     });
             if (planned && !sheetsIndexed) {
                 readAll(lb, QStringLiteral("select ID_Y, ID_MON, SUMMA from PLAN_AMOUNT where ID_PRO = :P"),
                         [&](tally::db::Query& q) { q.setInt(QStringLiteral("P"), project); });
                 readAll(lb,
                         QStringLiteral("select ID_Y, ID_MON, %1 from OPERATION where ID_PRO = :P "
                                        "and KIND = 1 group by ID_Y, ID_MON")
                             .arg(sumOf(QStringLiteral("SUMMA"))),
                         [&](tally::db::Query& q) { q.setInt(QStringLiteral("P"), project); });
             }
         }},
    };

    // The plan window filled for a year: every project's twelve months of
    // both kinds, against reading the lists and the plan raw.
    tally::plan::PlanWindow planWindow{ledger};
    cases.push_back({QStringLiteral("Plan window (%1 projects x 12 months)").arg(ledger.projects().size()),
                     [&] { planWindow.fillYears(); },
                     [&] {
                         readAll(lb, QStringLiteral("select ID, GOD from YEARS"), [](tally::db::Query&) {});
                         readAll(lb, projectNames, [](tally::db::Query&) {});
                         readAll(lb, QStringLiteral("select ID, NAME from NAMEMONTH"), [](tally::db::Query&) {});
                         planBound(QStringLiteral("ID_Y = :Y"), [&](tally::db::Query& q) {
                             q.setInt(QStringLiteral("Y"), planWindowYearId.value_or(yearId));
                         });
                         if (planned)
                             readAll(lb, QStringLiteral("select ID_PRO from PLAN_CARRY"), [](tally::db::Query&) {});
                     }});

    // Finding a name that occurs all over (one expense in ten), typed in
    // lower case: the ledger's statement, and the find window filling its
    // table (after the typing pause), against the same statement read raw.
    const QString word = QStringLiteral("аптека");
    tally::search::FindWindow finder{ledger};
    finder.findChild<QLineEdit*>(QStringLiteral("FindEdit"))->setText(word);
    finder.findChild<QTimer*>(QStringLiteral("TypingPause"))->stop();
    const auto findRaw = [&] {
        readAll(lb,
                QStringLiteral("select first (:ROWS) O.ID, O.ID_Y, Y.GOD, O.ID_MON, M.NAME as MONTH_NAME, O.ID_PRO, "
                               "P.NAME as PROJECT_NAME, O.KIND, O.NUM, O.CAPTION, O.SUMMA from OPERATION O "
                               "left join YEARS Y on Y.ID = O.ID_Y left join NAMEMONTH M on M.ID = O.ID_MON "
                               "left join PROJECTS P on P.ID = O.ID_PRO "
                               "where (O.KIND = 1 or O.KIND = 2) and (O.CAPTION containing :TEXT) "
                               "and Y.ID is not null and M.ID is not null and P.ID is not null "
                               "order by Y.GOD desc, O.ID_MON desc, O.NUM desc nulls last, O.ID desc"),
                [&](tally::db::Query& q) {
                    q.setInt(QStringLiteral("ROWS"), tally::ledger::Ledger::kFindLimit + 1);
                    q.setText(QStringLiteral("TEXT"), word);
                });
    };
    PlainCopy plain;
    plain.read(lb);
    const auto [plainIds, plainTotal] = plain.newest(word, tally::ledger::Ledger::kFindLimit);
    const tally::ledger::FindResult found = ledger.find(word);
    std::vector<qint32> foundIds;
    for (const tally::ledger::FoundEntry& f : found.entries)
        foundIds.push_back(f.id.value_or(std::numeric_limits<qint32>::min()));
    if (foundIds != plainIds || found.more != (plainTotal > qsizetype(plainIds.size()))) {
        std::fprintf(stderr, "message: the plain find gives %lld entries, the program %lld: no bound\n",
                     static_cast<long long>(plainTotal), static_cast<long long>(found.entries.size()));
        return 1;
    }
    const Way plainFind = [&, word] { (void)plain.newest(word, tally::ledger::Ledger::kFindLimit); };
    cases.push_back({QStringLiteral("Find \"%1\" (ledger, %2 newest)").arg(word).arg(tally::ledger::Ledger::kFindLimit),
                     [&] { (void)ledger.find(word); },
                     findRaw,
                     {plainFind}});
    cases.push_back(
        {QStringLiteral("Find \"%1\" (find window)").arg(word), [&] { finder.findNow(); }, findRaw, {plainFind}});
    // The first find of a session reads every entry into memory: the copy
    // the finds use, its read alone and then with the find.
    const auto everyEntry = [&] {
        readAll(lb,
                QStringLiteral("select ID, ID_Y, ID_MON, ID_PRO, KIND, NUM, CAPTION, SUMMA "
                               "from OPERATION where KIND in (1, 2)"),
                [](tally::db::Query&) {});
    };
    cases.push_back({QStringLiteral("Find copy read in the background, started to taken in (%1 entries, %2 MB held)")
                         .arg(ledger.entryCount())
                         .arg(QString::fromLatin1(fixed(ledger.findCopyBytes() / 1048576.0, 1))),
                     [&] {
                         tally::ledger::Ledger first{connection};
                         first.prepareFindInBackground();
                         if (!copyTakenIn(first))
                             std::fprintf(stderr, "message: the find's copy was not read in the background\n");
                     },
                     everyEntry});
    cases.push_back({QStringLiteral("Find copy read at once (a find before the start-up's read)"),
                     [&] {
                         tally::ledger::Ledger first{connection};
                         first.prepareFind();
                     },
                     everyEntry});
    cases.push_back({QStringLiteral("First find \"%1\" (every entry read)").arg(word),
                     [&] {
                         tally::ledger::Ledger first{connection};
                         (void)first.find(word);
                     },
                     everyEntry});

    // The save: a sheet of 100 expense rows (of another month, so the views
    // keep their data), written by the window, against one transaction with
    // the same delete and inserts prepared once.
    const int saveMonth = 12;
    auto fillSheet = [&] {
        frame.showSheet({yearId, saveMonth, project});
        auto* grid = frame.findChild<tally::widgets::StringGrid*>(QStringLiteral("RasGrid"));
        grid->setRowCount(102);
        for (int r = 1; r <= 100; ++r) {
            grid->setCell(1, r, QStringLiteral("%1.12.%2").arg(1 + r % 28, 2, 10, QLatin1Char('0')).arg(yearText));
            grid->setCell(2, r, QStringLiteral("Строка %1").arg(r));
            grid->setCell(3, r, QStringLiteral("%1,%2").arg(r * 7).arg(r % 100, 2, 10, QLatin1Char('0')));
        }
        // As the cell editor tells of its last keystroke: the sheet now has typing to save.
        Q_EMIT grid->editTextChanged(3, 100, grid->cell(3, 100));
    };
    tally::db::Query ins(connection.database(), connection.transaction());
    auto lowerBoundSave = [&] {
        connection.transaction().ensureStarted();
        lb.setSql(QStringLiteral("delete from OPERATION where ID_PRO = :P and KIND = 1 and ID_MON = :M and ID_Y = :Y"));
        lb.setInt(QStringLiteral("P"), project);
        lb.setInt(QStringLiteral("M"), saveMonth);
        lb.setInt(QStringLiteral("Y"), yearId);
        lb.exec();
        ins.setSql(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                  "values (1, :NUM, :CAPTION, :SUMMA, :P, :M, :Y)"));
        for (int r = 1; r <= 100; ++r) {
            ins.setDate(QStringLiteral("NUM"), QDate(yearText.toInt(), 12, 1 + r % 28));
            ins.setText(QStringLiteral("CAPTION"), QStringLiteral("Строка %1").arg(r));
            ins.setDouble(QStringLiteral("SUMMA"), r * 7 + (r % 100) / 100.0);
            ins.setInt(QStringLiteral("P"), project);
            ins.setInt(QStringLiteral("M"), saveMonth);
            ins.setInt(QStringLiteral("Y"), yearId);
            ins.exec();
        }
        connection.commitAndStart();
    };

    std::printf("| database | operation | program ms | lower bound ms | ratio | statements run | prepared |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|\n");
    for (const Case& c : cases) {
        if (!wanted(c.name))
            continue;
        std::vector<Way> ways{c.lowerBound};
        ways.insert(ways.end(), c.otherWays.begin(), c.otherWays.end());
        c.product(); // warm: statements prepared, pages cached
        for (const Way& way : ways)
            way();
        quint64 executed = 0;
        bool fromCopy = false;
        const quint64 preparedBefore = tally::db::Query::preparedCount();
        const Timing t = timeCase(
            runs,
            [&] {
                const quint64 before = tally::db::Query::executedCount();
                const quint64 copyBefore = ledger.viewsReadFromCopy();
                c.product();
                executed = tally::db::Query::executedCount() - before;
                fromCopy = ledger.viewsReadFromCopy() != copyBefore;
            },
            ways);
        // A view read from the find's copy is not the database's work: its
        // row shows the statements it replaces, without a ratio.
        std::printf("| %s | %s | %s | %s | %s | %llu | %llu |\n", qPrintable(label),
                    qPrintable(fromCopy ? c.name + QStringLiteral(" from the find's copy") : c.name),
                    fixed(t.program, 2).constData(), fixed(t.bound, 2).constData(),
                    fromCopy ? "statements replaced" : ratio(t).constData(), static_cast<unsigned long long>(executed),
                    static_cast<unsigned long long>(tally::db::Query::preparedCount() - preparedBefore));
    }
    if (wanted(QStringLiteral("SaveSheet (100 rows)"))) {
        fillSheet();
        frame.saveSheet({yearId, saveMonth, project});
        lowerBoundSave();
        std::vector<double> product;
        double bound = std::numeric_limits<double>::infinity();
        quint64 executed = 0;
        const quint64 preparedBefore = tally::db::Query::preparedCount();
        for (int i = 0; i < runs; ++i) {
            fillSheet();
            const quint64 before = tally::db::Query::executedCount();
            product.push_back(timeMs([&] { frame.saveSheet({yearId, saveMonth, project}); }));
            executed = tally::db::Query::executedCount() - before;
            bound = std::min(bound, timeMs(lowerBoundSave));
        }
        const Timing t{median(product), bound};
        std::printf("| %s | SaveSheet (100 rows) | %s | %s | %s | %llu | %llu |\n", qPrintable(label),
                    fixed(t.program, 2).constData(), fixed(t.bound, 2).constData(), ratio(t).constData(),
                    static_cast<unsigned long long>(executed),
                    static_cast<unsigned long long>(tally::db::Query::preparedCount() - preparedBefore));
    }
    return 0;
}
