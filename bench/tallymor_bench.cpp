// Times the program's own views and sheet save on a database, beside the
// lower bound the database gives for the same figures in the same run.
//
//   tallymor-bench --db FILE [--label TEXT] [--runs N]   views and save
//   tallymor-bench --db FILE --startup                   start to first window
//   tallymor-bench --db FILE --export OUT.csv            every entry to CSV
//   tallymor-bench --db FILE --import IN.csv             a CSV file's entries in
//   tallymor-bench --db FILE --backup OUT.fbk            a checked backup, then its restore
//   tallymor-bench --db FILE --only TEXT ...              the operations whose name contains TEXT

#include "app/main_window.h"
#include "app/settings.h"
#include "data/connection.h"
#include "backup/database_backup.h"
#include "exchange/csv_import.h"
#include "exchange/entry_export.h"
#include "ledger/operation_index.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/text/format_settings.h"
#include "platform/widgets/application.h"
#include "platform/widgets/message_boxes.h"
#include "plan/plan_window.h"
#include "platform/text/clock.h"
#include "search/find_window.h"
#include "sheet/sheet_frame.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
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

// Reads every row of a statement, every column as text.
void readAll(tally::db::Query& q, const QString& sql, const std::function<void(tally::db::Query&)>& bind)
{
    q.setSql(sql);
    bind(q);
    tally::db::Cursor rows(q);
    const QStringList names = rows.fieldNames();
    qsizetype chars = 0;
    for (; !rows.atEnd(); rows.next())
        for (const QString& n : names)
            chars += rows.field(n).asText().size();
    (void)chars;
}

struct Case {
    QString name;
    std::function<void()> product;
    std::function<void()> lowerBound;
};

int startup(const QString& db, const QString& label)
{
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
    std::printf("| %s | start-up tick to first window | %s | | | | |\n", qPrintable(label),
                fixed(total, 1).constData());
    std::printf("| %s | engine start and first attach, before the tick | %s | | | | |\n", qPrintable(label),
                fixed(engine, 1).constData());
    return 0;
}

// The whole export as the menu command writes it, without the dialogs.
int exportTime(const QString& db, const QString& out, const QString& label)
{
    tally::data::Connection connection;
    connection.database().setName(db);
    tally::ledger::Ledger ledger{connection};
    connection.database().open();
    qint64 entries = 0;
    QElapsedTimer t;
    t.start();
    const auto result =
        tally::exchange::EntryExport::writeFile(ledger, out, tally::text::FormatSettings::current(), [&](qint64 n) {
            entries = n;
            return true;
        });
    const double ms = t.nsecsElapsed() / 1e6;
    if (result != tally::exchange::EntryExport::Result::Written)
        return 1;
    std::printf("| %s | export to CSV (%lld entries) | %s | | | | | %s MB |\n", qPrintable(label),
                static_cast<long long>(entries), fixed(ms, 1).constData(), fixed(peakMegabytes(), 0).constData());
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
        std::fprintf(stderr, "usage: tallymor-bench --db FILE [--label TEXT] [--runs N] [--only TEXT] [--startup | "
                             "--export OUT.csv | --import IN.csv | --backup OUT.fbk]\n");
        return 2;
    }
    if (args.contains(QStringLiteral("--startup")))
        return startup(db, option("--label", db));
    if (args.contains(QStringLiteral("--export")))
        return exportTime(db, option("--export", QString()), option("--label", db));
    if (args.contains(QStringLiteral("--import")))
        return importTime(db, option("--import", QString()), option("--label", db));
    if (args.contains(QStringLiteral("--backup")))
        return backupTime(db, option("--backup", QString()), option("--label", db));
    const QString label = option("--label", db);
    const int runs = std::max(1, option("--runs", QStringLiteral("5")).toInt());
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
    const int project = 1;
    const int month = 6;

    tally::db::Query lb(connection.database(), connection.transaction());
    auto grouped = [&](const QString& where, const QString& by, const std::function<void(tally::db::Query&)>& bind,
                       const QString& names) {
        readAll(lb,
                QStringLiteral("select %1, KIND, sum(SUMMA) from OPERATION where %2 group by %1, KIND").arg(by, where),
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
    std::optional<qint32> todayYearId;
    for (const tally::ledger::Named& y : ledger.years())
        if (y.name.trimmed() == QString::number(tally::text::Clock::today().year()))
            todayYearId = y.id;
    if (planned) {
        tally::ledger::YearPlan plan;
        for (const tally::ledger::Named& p : ledger.projects())
            for (int m = 1; m <= 12; ++m) {
                plan.amounts.append({p.id, m, tally::ledger::Kind::Expense, 1000.0 + m});
                plan.amounts.append({p.id, m, tally::ledger::Kind::Income, 5000.0});
            }
        plan.carryOver = {project};
        ledger.savePlan(yearId, plan);
        if (todayYearId && *todayYearId != yearId)
            ledger.savePlan(*todayYearId, plan);
    }
    const auto planBound = [&](const QString& where, const std::function<void(tally::db::Query&)>& bind) {
        if (planned)
            readAll(lb, QStringLiteral("select ID_PRO, ID_MON, KIND, SUMMA from PLAN_AMOUNT where %1").arg(where),
                    bind);
    };
    const auto ofYear = [&](tally::db::Query& q) { q.setInt(QStringLiteral("Y"), yearId); };
    const bool sheetsIndexed = tally::ledger::operationIndexFindsSheets(lb);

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
         }},
        {QStringLiteral("ShowAllSummary(by project)"), [&] { frame.showAllSummary(false); },
         [&] {
             grouped(
                 QStringLiteral("ID_Y = :Y and ID_MON <= :TEK"), QStringLiteral("ID_PRO"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("Y"), yearId);
                     q.setInt(QStringLiteral("TEK"), ledger.shownMonths().lastMonth);
                 },
                 projectNames);
         }},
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
         }},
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
         }},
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
         }},
        {QStringLiteral("ShowMonthSummary(every year)"), [&] { everyYear([&] { frame.showMonthSummary(month); }); },
         [&] {
             grouped(
                 QStringLiteral("ID_MON = :M"), QStringLiteral("ID_PRO"),
                 [&](tally::db::Query& q) { q.setInt(QStringLiteral("M"), month); }, projectNames);
         }},
        {QStringLiteral("ShowYearsSummary"), [&] { everyYear([&] { frame.showYearsSummary(month, project); }); },
         [&] {
             grouped(
                 QStringLiteral("ID_PRO = :P and ID_MON = :M"), QStringLiteral("ID_Y"),
                 [&](tally::db::Query& q) {
                     q.setInt(QStringLiteral("P"), project);
                     q.setInt(QStringLiteral("M"), month);
                 },
                 QStringLiteral("select ID, GOD from YEARS"));
         }},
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
             // by month where an index serves that, else one grouped pass.
             if (planned && sheetsIndexed)
                 readAll(lb,
                         QStringLiteral("select p.ID_Y, p.ID_MON, p.SUMMA, (select sum(o.SUMMA) from OPERATION o "
                                        "where o.ID_PRO = p.ID_PRO and o.KIND = 1 and o.ID_MON = p.ID_MON "
                                        "and o.ID_Y = p.ID_Y) from PLAN_AMOUNT p where p.ID_PRO = :P and p.KIND = 1"),
                         [&](tally::db::Query& q) { q.setInt(QStringLiteral("P"), project); });
             if (planned && !sheetsIndexed) {
                 readAll(lb, QStringLiteral("select ID_Y, ID_MON, SUMMA from PLAN_AMOUNT where ID_PRO = :P"),
                         [&](tally::db::Query& q) { q.setInt(QStringLiteral("P"), project); });
                 readAll(lb,
                         QStringLiteral("select ID_Y, ID_MON, sum(SUMMA) from OPERATION where ID_PRO = :P "
                                        "and KIND = 1 group by ID_Y, ID_MON"),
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
                             q.setInt(QStringLiteral("Y"), todayYearId.value_or(yearId));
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
    cases.push_back({QStringLiteral("Find \"%1\" (ledger, %2 newest)").arg(word).arg(tally::ledger::Ledger::kFindLimit),
                     [&] { (void)ledger.find(word); }, findRaw});
    cases.push_back({QStringLiteral("Find \"%1\" (find window)").arg(word), [&] { finder.findNow(); }, findRaw});
    // The first find of a session reads every entry's name into memory.
    cases.push_back({QStringLiteral("First find \"%1\" (every entry read)").arg(word),
                     [&] {
                         tally::ledger::Ledger first{connection};
                         (void)first.find(word);
                     },
                     [&] {
                         readAll(lb,
                                 QStringLiteral("select ID, ID_Y, ID_MON, ID_PRO, KIND, NUM, CAPTION, SUMMA "
                                                "from OPERATION where KIND in (1, 2)"),
                                 [](tally::db::Query&) {});
                     }});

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
        c.product(); // warm: statements prepared, pages cached
        c.lowerBound();
        std::vector<double> product, bound;
        quint64 executed = 0;
        const quint64 preparedBefore = tally::db::Query::preparedCount();
        for (int i = 0; i < runs; ++i) {
            const quint64 before = tally::db::Query::executedCount();
            product.push_back(timeMs(c.product));
            executed = tally::db::Query::executedCount() - before;
            bound.push_back(timeMs(c.lowerBound));
        }
        const double p = median(product), b = median(bound);
        std::printf("| %s | %s | %s | %s | %s | %llu | %llu |\n", qPrintable(label), qPrintable(c.name),
                    fixed(p, 2).constData(), fixed(b, 2).constData(), fixed(b > 0 ? p / b : 0.0, 1).constData(),
                    static_cast<unsigned long long>(executed),
                    static_cast<unsigned long long>(tally::db::Query::preparedCount() - preparedBefore));
    }
    if (wanted(QStringLiteral("SaveSheet (100 rows)"))) {
        fillSheet();
        frame.saveSheet({yearId, saveMonth, project});
        lowerBoundSave();
        std::vector<double> product, bound;
        quint64 executed = 0;
        const quint64 preparedBefore = tally::db::Query::preparedCount();
        for (int i = 0; i < runs; ++i) {
            fillSheet();
            const quint64 before = tally::db::Query::executedCount();
            product.push_back(timeMs([&] { frame.saveSheet({yearId, saveMonth, project}); }));
            executed = tally::db::Query::executedCount() - before;
            bound.push_back(timeMs(lowerBoundSave));
        }
        const double p = median(product), b = median(bound);
        std::printf("| %s | SaveSheet (100 rows) | %s | %s | %s | %llu | %llu |\n", qPrintable(label),
                    fixed(p, 2).constData(), fixed(b, 2).constData(), fixed(b > 0 ? p / b : 0.0, 1).constData(),
                    static_cast<unsigned long long>(executed),
                    static_cast<unsigned long long>(tally::db::Query::preparedCount() - preparedBefore));
    }
    std::printf("| %s | peak memory | %s MB | | | | |\n", qPrintable(label), fixed(peakMegabytes(), 0).constData());
    return 0;
}
