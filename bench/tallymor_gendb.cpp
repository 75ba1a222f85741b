// Fills a new database with a generated household, for the benchmark.

#include "bench/household.h"
#include "platform/text/error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

// Exit code 2 means a bad command line, 1 a tally::Error during generation, 0 a finished run.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    using tally::bench::Schema;
    // removeAll both tests for a flag and strips it, so the positional arguments can be counted
    // below. The chain stops at the first match: with both flags given, the second stays in the
    // list.
    const Schema schema = args.removeAll(QStringLiteral("--no-index")) > 0       ? Schema::NoIndex
                          : args.removeAll(QStringLiteral("--other-schema")) > 0 ? Schema::Foreign
                                                                                 : Schema::Index;
    quint32 seed = 1;
    if (const qsizetype i = args.indexOf(QStringLiteral("--seed")); i >= 0 && i + 1 < args.size()) {
        seed = args[i + 1].toUInt();
        args.remove(i, 2);
    }
    // The count is tested first, so args[0] exists when it is looked up; a size with zero projects
    // stands for an unknown name.
    if (args.size() != 2 || tally::bench::HouseholdSize::named(args[0]).projects == 0) {
        std::fprintf(
            stderr,
            "usage: tallymor-gendb [--no-index|--other-schema] [--seed N] tiny|household|large|huge FILE.fdb\n");
        return 2;
    }
    const auto size = tally::bench::HouseholdSize::named(args[0]);
    QElapsedTimer timer;
    timer.start();
    try {
        // The fixed date keeps the day of the run out of the generator's input.
        tally::bench::generateHousehold(args[1], size, seed, schema, QDate(2026, 12, 16));
    } catch (const tally::Error& e) {
        std::fprintf(stderr, "tallymor-gendb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    // QString::number ignores the process locale, unlike printf's "%f".
    std::printf("%s: %lld entries in %s s\n", qPrintable(args[1]), size.entries(),
                qPrintable(QString::number(timer.elapsed() / 1000.0, 'f', 1)));
    return 0;
}
