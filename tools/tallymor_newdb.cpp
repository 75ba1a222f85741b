// Creates a new, empty Tallymor database file (optionally with demo data).

#include "platform/text/error.h"
#include "ledger/new_database.h"
#include "platform/db/lock_folder.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    tally::db::chooseEmbeddedLockFolder();
    QStringList args = app.arguments().mid(1);
    const QByteArray usage = QStringLiteral("Использование: tallymor-newdb [--demo] [--no-plan] ФАЙЛ.fdb\n"
                                            "Создаёт новую пустую базу данных Таллимора; существующий файл "
                                            "никогда не перезаписывается.\n"
                                            "  --demo     с примером: два проекта и операции за несколько лет\n"
                                            "  --no-plan  без таблиц плана, как в базах прежних версий\n")
                                 .toLocal8Bit();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(usage.constData(), stdout);
        return 0;
    }
    tally::ledger::NewDatabaseOptions options;
    options.today = QDate::currentDate();
    options.demo = args.removeAll(QStringLiteral("--demo")) > 0;
    options.plan = args.removeAll(QStringLiteral("--no-plan")) == 0;
    if (args.size() != 1 || args.front().startsWith(QLatin1Char('-'))) {
        std::fputs(usage.constData(), stderr);
        return 2;
    }
    try {
        tally::ledger::createNewDatabase(args.front(), tally::db::Credentials::fromEnvironment(), options);
    } catch (const tally::Error& e) {
        std::fprintf(stderr, "tallymor-newdb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", QStringLiteral("Создана база данных %1").arg(args.front()).toLocal8Bit().constData());
    return 0;
}
