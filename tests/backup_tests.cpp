// Backups made with the engine's own backup through the services API,
// checked by restoring them; restoring a backup into a new database. Real
// embedded databases throughout; the copies are read back row by row.

#include "app/main_window.h"
#include "app/settings.h"
#include "backup/backup_commands.h"
#include "backup/database_backup.h"
#include "data/connection.h"
#include "ledger/database_figures.h"
#include "platform/db/services.h"
#include "platform/text/error.h"
#include "support/full_disk.h"
#include "support/guards.h"
#include "support/message_recorder.h"
#include "support/modal.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"
#include "support/window_parts.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tally;
using namespace tally::test; // the windows' parts, found as a user finds them
using tally::backup::DatabaseBackup;
using tally::backup::Outcome;
using tally::backup::Step;
using tally::ledger::DatabaseFigures;
using tally::test::MessageRecorder;
using tally::test::TempDatabase;

namespace {

// Runs the backup code against real embedded databases and judges it by what can be read back:
// table rows, folder listings, file bytes and permission bits. Both save and restore take a
// callback that gets each progress step and stops the work by returning false; an optional second
// callback gets the path of the restored database before it is checked, which lets a test damage
// it. The fixtures build on each other: BackupTest fills a small household and makes the folder
// for copies, StoppedBackup adds bulk rows, and RestoreTest adds a finished backup. The menu tests
// take the same operations through the main window, with queued answers for its file dialogs and
// recorded messages.
const db::Credentials kCredentials{};

// Every table of the program, each row as text, in a fixed order.
const QStringList kEveryRow = {
    QStringLiteral("select ID, GOD from YEARS order by ID"),
    QStringLiteral("select ID, NAME from NAMEMONTH order by ID"),
    QStringLiteral("select ID, NAME from PROJECTS order by ID"),
    QStringLiteral("select ID, KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y from OPERATION order by ID"),
    QStringLiteral("select KIND, NAME, SUMMA from CONSTOPER order by NAME"),
    QStringLiteral("select ID_Y, ID_MON, ID_PRO, KIND, SUMMA from PLAN_AMOUNT order by ID_Y, ID_MON, ID_PRO, KIND"),
    QStringLiteral("select ID_PRO from PLAN_CARRY order by ID_PRO"),
};

// Rows of all tables go into one list without separators between tables. Each query has its own
// ordering, so two databases compare equal whatever the physical order of their records.
QStringList everyRow(const QString& path)
{
    QStringList rows;
    for (const QString& sql : kEveryRow)
        rows << TempDatabase::rowsIn(path, sql);
    return rows;
}

// Hidden files are listed too, so a leftover part file with a dot name breaks the exact
// comparisons made with this list. Subfolders do not appear in it.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty bytes, so a missing copy fails a comparison with
// non-empty content instead of needing a check of its own.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. The assertion leaves this helper alone: the calling test is
// marked failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Further entries, by the engine alone: their amounts add up to n(n-1)/200.
void addEntries(const TempDatabase& file, int n)
{
    // The loop runs inside the engine as one statement, which keeps even 20000 rows to a single
    // call. The amounts are 0.00, 0.01, 0.02 and so on; with n = 300 they add up to 300 * 299 /
    // 200 = 448.50. The rows belong to project 1, so that project has to be inserted first.
    file.execute(QStringLiteral("execute block as declare i integer = 0; begin"
                                " while (i < %1) do begin"
                                " insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y)"
                                " values (1, '2025-05-01', 'Продукты № ' || :i, :i / 100.0, 1, 5, 2);"
                                " i = i + 1; end end")
                     .arg(n));
}

// Entries with Cyrillic names and amounts that do not survive a careless
// copy: a tenth, ten billion, a negative one, none at all.
void fillHousehold(const TempDatabase& file, int bulkRows = 0)
{
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (1, 'Семья')"));
    file.execute(QStringLiteral("insert into PROJECTS (ID, NAME) values (2, 'Дача «Ёлки»')"));
    // The four amounts add up to 10001234317.24. The entry with a null amount counts as a row but
    // adds nothing to that sum, which lets a test change the row count and leave the sum alone.
    const char* entries[] = {
        "(1, '2026-03-05', 'Хлеб ржаной', 0.1, 1, 3, 3)",
        "(2, '2026-03-06', 'Квартира', 1e10, 1, 3, 3)",
        "(1, null, 'Возврат долга соседу', -250.75, 2, 12, 1)",
        "(1, '2026-01-02', 'Без суммы', null, 2, 1, 3)",
        "(2, '2026-02-28', 'Зарплата; премия \"за год\"', 1234567.89, 1, 2, 3)",
    };
    for (const char* e : entries)
        file.execute(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) values ")
                     + QString::fromUtf8(e));
    // One row in each of the three smaller tables: deleting it takes the table's count from 1 to
    // 0, a difference no amount in OPERATION can reveal.
    file.execute(QStringLiteral("insert into CONSTOPER (KIND, NAME, SUMMA) values (1, 'Интернет', 650.5)"));
    file.execute(
        QStringLiteral("insert into PLAN_AMOUNT (ID_Y, ID_MON, ID_PRO, KIND, SUMMA) values (3, 3, 1, 1, 1500.25)"));
    file.execute(QStringLiteral("insert into PLAN_CARRY (ID_PRO) values (1)"));
    if (bulkRows > 0)
        addEntries(file, bulkRows);
}

// Runs one statement on a database file in a connection of its own, and
// commits: a restored copy changed behind the program's back.
void executeIn(const QString& path, const QString& sql)
{
    // A connection separate from any the backup code holds, opened and closed within this call, so
    // nothing stays attached to the file when the check goes on.
    db::Database database;
    database.setCredentials(kCredentials);
    database.setName(path);
    db::Transaction transaction(database);
    database.executeImmediate(transaction, sql);
    // The check reads through another connection, and that one sees committed changes alone.
    // Without the commit the damage would go unnoticed and the expected refusal would not come.
    transaction.commit();
    database.close();
}

// How a restored copy is made to differ from what it must hold.
struct Tampering {
    const char* title;
    const char* sql;
    const char* difference; // named in the refusal
};

// The changed amount leaves every row count as it was, so the sum of the entries has to give it
// away: 0.1 becomes 0.2 in a total of about ten billion. The last two cases touch tables that have
// no sum and must be found by their row counts, one too low and one too high.
const Tampering kTamperings[] = {
    {"an entry fewer", "delete from OPERATION where CAPTION = 'Квартира'", "OPERATION"},
    {"an amount changed", "update OPERATION set SUMMA = 0.2 where CAPTION = 'Хлеб ржаной'", "сумма операций"},
    {"a standing operation fewer", "delete from CONSTOPER", "CONSTOPER"},
    {"a project more", "insert into PROJECTS (ID, NAME) values (9, 'Лишний')", "PROJECTS"},
};

// Attachments to the database other than the one asking (and the engine's
// own): what is left of a backup once it has ended.
int otherAttachments(const QString& path)
{
    return TempDatabase::rowsIn(path, QStringLiteral("select count(*) from MON$ATTACHMENTS"
                                                     " where MON$SYSTEM_FLAG = 0"
                                                     " and MON$ATTACHMENT_ID <> CURRENT_CONNECTION"))
        .value(0)
        .toInt();
}

// The database path holds a space and Cyrillic letters, so every test built on this fixture also
// passes such names through to the engine.
class BackupTest : public ::testing::Test {
protected:
    TempDatabase file{QStringLiteral("папка с пробелом/база.fdb")};
    // Built from the database's folder, so it has to stay declared after it: members are
    // initialised in the order of their declaration.
    QString target = file.filePath(QStringLiteral("копии/копия от 5 марта.fbk"));

    void SetUp() override
    {
        fillHousehold(file);
        // The copies get a folder of their own, apart from the database file, so a test can
        // compare the folder's whole content with an exact list. If this fails, the test body is
        // not run.
        ASSERT_TRUE(QDir(file.dir()).mkpath(QStringLiteral("копии")));
    }
    QString copies() const { return file.filePath(QStringLiteral("копии")); }
};

// ---- a backup, checked, and restored ------------------------------------------

TEST_F(BackupTest, TheRestoredDatabaseHoldsTheSameRows)
{
    QList<Step::Stage> stages;
    const Outcome saved = DatabaseBackup::save(file.path(), kCredentials, target, [&](const Step& s) {
        // Repeated steps of one stage collapse into one item, so the expected list does not depend
        // on how many pieces the engine delivers.
        if (stages.isEmpty() || stages.back() != s.stage)
            stages << s.stage;
        return true;
    });
    ASSERT_FALSE(saved.stopped);
    // Saving is reported again after the check. Code that shows progress must therefore not take
    // the first step of Checking as the end of Saving.
    EXPECT_EQ(stages, (QList<Step::Stage>{Step::Stage::Saving, Step::Stage::Checking, Step::Stage::Saving}));
    // One file in the folder means that neither a part file nor the database restored for the
    // check was left beside the copy.
    EXPECT_EQ(filesIn(copies()), QStringList{QStringLiteral("копия от 5 марта.fbk")});
    // The checked copy's figures: 5 years, 12 months, 2 projects, 5 entries, 1 standing operation,
    // a plan and its carry-over switch.
    EXPECT_EQ(saved.figures.totalRows(), 27);
    EXPECT_EQ(saved.figures.rowsOf(QStringLiteral("PLAN_AMOUNT")), 1);
    EXPECT_EQ(saved.figures.rowsOf(QStringLiteral("OPERATION")), 5);
    ASSERT_TRUE(saved.figures.operationSum.has_value());
    // The comparison allows four units in the last place, since the engine may add the rows in
    // another order. Near ten billion such a unit is about 0.000002, far below a kopeck.
    EXPECT_DOUBLE_EQ(*saved.figures.operationSum, 0.1 + 1e10 - 250.75 + 1234567.89);

    const QString restored = file.filePath(QStringLiteral("копии/восстановленная.fdb"));
    const Outcome back = DatabaseBackup::restore(target, restored, kCredentials, [](const Step&) { return true; });
    ASSERT_FALSE(back.stopped);
    EXPECT_EQ(back.figures.totalRows(), 27);
    EXPECT_EQ(everyRow(restored), everyRow(file.path()));
    // The helper joins columns with a semicolon and writes a decimal comma. The semicolon inside
    // the second caption is part of the name and comes back unescaped.
    EXPECT_EQ(TempDatabase::rowsIn(restored,
                                   QStringLiteral("select CAPTION, SUMMA from OPERATION where KIND = 2 order by ID")),
              (QStringList{QStringLiteral("Квартира;10000000000"),
                           QStringLiteral("Зарплата; премия \"за год\";1234567,89")}));
    // The very same doubles, not nearly the same.
    EXPECT_EQ(TempDatabase::rowsIn(
                  restored, QStringLiteral("select count(*) from OPERATION where SUMMA in (0.1, 1e10, -250.75)")),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(filesIn(copies()),
              (QStringList{QStringLiteral("восстановленная.fdb"), QStringLiteral("копия от 5 марта.fbk")}));
    // A service still working on the source, or a connection left open by the check, would be
    // counted here.
    EXPECT_EQ(otherAttachments(file.path()), 0);
}

// Set-id and sticky bits are kept and the file type is dropped. A path that cannot be examined
// gives 07777, which equals neither 0600 nor 0700, so a missing file fails the expectation.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Under the usual umask: the copy, the database restored from it and the
// check's folder are the user's alone, and the check's folder goes.
TEST_F(BackupTest, TheCopyTheRestoredDatabaseAndTheCheckAreTheUsersAlone)
{
    // With this mask a plainly created file gets 0644 and a folder 0755. The stricter modes
    // expected below must therefore come from the program and not from the environment of the test
    // run. The mask belongs to the whole process, hence the saved value.
    const mode_t previous = ::umask(022);
    EXPECT_EQ(modeOf(file.path()), 0600u); // made by the program's own tool
    QString checked;
    const Outcome saved = DatabaseBackup::save(
        file.path(), kCredentials, target, [](const Step&) { return true; },
        [&](const QString& restored) {
            checked = restored;
            // Has to be looked at from inside the callback: the folder exists during the check and
            // is gone once save returns.
            EXPECT_EQ(modeOf(QFileInfo(restored).path()), 0700u);
        });
    ASSERT_FALSE(saved.stopped);
    EXPECT_EQ(modeOf(target), 0600u);
    // Shows that the callback ran at all. Were the path empty, the folder's mode would not have
    // been tested and the next two lines would examine nothing of use.
    ASSERT_FALSE(checked.isEmpty());
    EXPECT_TRUE(QFileInfo(QFileInfo(checked).path()).fileName().startsWith(QStringLiteral("tallymor-check-")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(checked).path()));

    const QString restored = file.filePath(QStringLiteral("копии/восстановленная.fdb"));
    ASSERT_FALSE(DatabaseBackup::restore(target, restored, kCredentials, [](const Step&) { return true; }).stopped);
    EXPECT_EQ(modeOf(restored), 0600u);
    ::umask(previous);
}

TEST_F(BackupTest, AnEarlierCopyIsReplacedOnlyByACheckedOne)
{
    writeFile(target, "прошлая копия");
    // No confirmation is asked for at this level: save replaces an existing target, while restore
    // refuses one.
    ASSERT_FALSE(DatabaseBackup::save(file.path(), kCredentials, target, [](const Step&) { return true; }).stopped);
    EXPECT_NE(readAll(target), QByteArray("прошлая копия"));
    EXPECT_EQ(filesIn(copies()), QStringList{QStringLiteral("копия от 5 марта.fbk")});
}

// A copy whose restored check differs from the database is refused: no
// file under the chosen name, an earlier copy there byte for byte.
class CheckedBackup : public BackupTest, public ::testing::WithParamInterface<Tampering> {};

TEST_P(CheckedBackup, ThatFailsItsCheckIsRefusedAndTheEarlierCopyKept)
{
    const Tampering& t = GetParam();
    // The pass without an earlier copy must come first. It leaves the folder empty, which the
    // second pass relies on; in the other order the old copy would still lie there when an empty
    // folder is expected.
    for (const bool earlier : {false, true}) {
        if (earlier)
            writeFile(target, "прошлая копия");
        QString message;
        try {
            // The damage is done to the database restored from the new backup, not to the source,
            // so the two differ exactly as they would after a faulty backup.
            DatabaseBackup::save(
                file.path(), kCredentials, target, [](const Step&) { return true; },
                [&](const QString& restored) { executeIn(restored, QString::fromUtf8(t.sql)); });
            ADD_FAILURE() << t.title << ": no refusal";
        } catch (const Error& e) {
            // If nothing is thrown the message stays empty, and the checks of its beginning and
            // content fail along with the recorded failure.
            message = e.message();
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Копия не прошла проверку: ")))
            << t.title << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(t.difference))) << t.title << ": " << message.toStdString();
        if (earlier) {
            EXPECT_EQ(readAll(target), QByteArray("прошлая копия")) << t.title;
            EXPECT_EQ(filesIn(copies()), QStringList{QStringLiteral("копия от 5 марта.fbk")}) << t.title;
        } else {
            EXPECT_TRUE(filesIn(copies()).isEmpty()) << t.title;
        }
    }
}

// No name function is given, so the instances are numbered 0 to 3 in the order of the array; the
// titles appear in the failure messages instead.
INSTANTIATE_TEST_SUITE_P(Tamperings, CheckedBackup, ::testing::ValuesIn(kTamperings));

TEST_F(BackupTest, AFolderThatCannotBeWrittenFailsWithTheReason)
{
    // The owner loses the right to write, while others may still read and enter the folder. The
    // save can thus reach the place and fails at creating the file there.
    QFile::setPermissions(copies(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QString message;
    {
        // Permission bits do not hold back root, so a test run as root would write the file after
        // all without this change of user. The inner block ends the guard before the permissions
        // are set back.
        const test::AsUnprivilegedUser user;
        ASSERT_TRUE(user.ok());
        try {
            DatabaseBackup::save(file.path(), kCredentials, target, [](const Step&) { return true; });
        } catch (const Error& e) {
            message = e.message();
        }
    }
    // Without the right to write, an ordinary user could not remove anything from this folder
    // either, so it is given back before the test ends.
    QFile::setPermissions(copies(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString start = QStringLiteral("Не удалось записать файл «%1»: ").arg(target);
    EXPECT_TRUE(message.startsWith(start)) << message.toStdString();
    EXPECT_GT(message.size(), start.size()); // and why
    EXPECT_TRUE(filesIn(copies()).isEmpty());
}

// A disk that fills while the copy is written: the earlier copy stays byte
// for byte, no part of the new one is left, and the reason is said.
class BackupWriteFault : public BackupTest, public ::testing::WithParamInterface<qint64> {};

TEST_P(BackupWriteFault, KeepsTheEarlierCopy)
{
    writeFile(target, "прошлая копия");
    try {
        // Declared inside the try block: unwinding destroys the guard before the handler runs, so
        // reading the message and the files afterwards is outside its reach.
        const test::WriteFault fault(GetParam());
        DatabaseBackup::save(file.path(), kCredentials, target, [](const Step&) { return true; });
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The whole text is compared, including the second line, which tells the user that the
        // earlier file is unchanged. The two expectations after the handler hold the program to
        // that promise.
        EXPECT_EQ(e.message(), QStringLiteral("Не удалось записать файл «%1»: на диске нет свободного места.\n"
                                              "Прежний файл оставлен без изменений")
                                   .arg(target));
    }
    EXPECT_EQ(readAll(target), QByteArray("прошлая копия"));
    EXPECT_EQ(filesIn(copies()), QStringList{QStringLiteral("копия от 5 марта.fbk")});
    EXPECT_EQ(otherAttachments(file.path()), 0);
}

// The same message and the same untouched copy are expected for all three values, so the outcome
// must not depend on how far the writing got.
INSTANTIATE_TEST_SUITE_P(AtByte, BackupWriteFault, ::testing::Values(0, 100, 8000));

TEST_F(BackupTest, AReallyFullDiskKeepsTheEarlierCopyAndRoomAgainSavesIt)
{
    test::SmallDisk disk(4 * 1024 * 1024);
    // Where the small disk cannot be mounted the test is skipped with the reason, not failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString onDisk = disk.filePath(QStringLiteral("копия.fbk"));
    // Written before the disk is filled, as there would be no room for it afterwards.
    writeFile(onDisk, "прошлая копия");
    disk.fill();
    try {
        DatabaseBackup::save(file.path(), kCredentials, onDisk, [](const Step&) { return true; });
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("на диске нет свободного места"))) << e.message().toStdString();
    }
    EXPECT_EQ(readAll(onDisk), QByteArray("прошлая копия"));
    // The filler is the test's own file and the copy is the earlier one, so the failed save has
    // left nothing of its own taking up space.
    EXPECT_EQ(filesIn(disk.filePath(QStringLiteral("."))),
              (QStringList{QStringLiteral("filler"), QStringLiteral("копия.fbk")}));

    disk.freeUp();
    // Saves again to the same name: the failure must leave nothing behind that hinders a second
    // attempt once there is room.
    ASSERT_FALSE(DatabaseBackup::save(file.path(), kCredentials, onDisk, [](const Step&) { return true; }).stopped);
    EXPECT_EQ(filesIn(disk.filePath(QStringLiteral("."))), QStringList{QStringLiteral("копия.fbk")});
}

// Amounts another program wrote that are too large to add up (two of
// 1e308 overflow a double): the backup is still made and checked, and the
// check still notices a copy that lost one of them.
TEST_F(BackupTest, AmountsTooLargeToAddUpAreBackedUpAndChecked)
{
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'a', 1e308, 1, 3, 3)"));
    // The largest finite double. Together with 1e308 it makes about 2.798e308, beyond the range of
    // a double, while each amount alone can still be stored.
    file.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'b', 1.7976931348623157e308, 1, 3, 3)"));
    const Outcome saved = DatabaseBackup::save(file.path(), kCredentials, target, [](const Step&) { return true; });
    ASSERT_FALSE(saved.stopped);
    EXPECT_EQ(saved.figures.rowsOf(QStringLiteral("OPERATION")), 7);
    // The scale is above zero here because the plain sum would overflow. Code that uses the sum
    // has to take the scale into account.
    EXPECT_GT(saved.figures.operationScale, 0);
    const QString restored = file.filePath(QStringLiteral("копии/восстановленная.fdb"));
    ASSERT_FALSE(DatabaseBackup::restore(target, restored, kCredentials, [](const Step&) { return true; }).stopped);
    EXPECT_EQ(everyRow(restored), everyRow(file.path()));

    TempDatabase lost;
    fillHousehold(lost);
    lost.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'a', 1e308, 1, 3, 3)"));
    // Differs from the source in this amount alone, 1e307 in place of the largest double. Both
    // sides have seven entries, so the row counts agree and the sum must tell them apart.
    lost.execute(QStringLiteral("insert into OPERATION (KIND, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                "values (1, 'b', 1e307, 1, 3, 3)"));
    const QStringList diff = DatabaseFigures::differences(DatabaseFigures::read(file.path(), kCredentials),
                                                          DatabaseFigures::read(lost.path(), kCredentials));
    ASSERT_EQ(diff.size(), 1);
    // The leading digits are those of 1 + 1.7976931348623157, so the message shows the true total
    // although no double can hold it. An overflow to infinity on both sides would have compared as
    // equal.
    EXPECT_TRUE(diff[0].startsWith(QStringLiteral("сумма операций: в базе 2,7976931348623"))) << diff[0].toStdString();
}

TEST_F(BackupTest, AMissingDatabaseFailsWithTheEngineReasonAndLeavesNoFile)
{
    const QString missing = file.filePath(QStringLiteral("нет такой.fdb"));
    try {
        DatabaseBackup::save(missing, kCredentials, target, [](const Step&) { return true; });
        FAIL() << "no error";
    } catch (const Error& e) {
        // The engine's wording is left open; the path must be in it, so the user can see which
        // file was not found.
        EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
    }
    EXPECT_TRUE(filesIn(copies()).isEmpty());
}

// ---- stopping -----------------------------------------------------------------

struct StopCase {
    const char* title;
    Step::Stage stage; // the first step of this stage says stop
    int nth;           // ... or the nth step of it
};

// GoogleTest finds this by argument type and uses it to describe a parameter. Without it the
// structure would be printed as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.title;
}

class StoppedBackup : public BackupTest, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override
    {
        // The base fixture goes first: it inserts project 1, which the bulk entries refer to.
        BackupTest::SetUp();
        addEntries(file, 20000); // a backup of many pieces
    }
};

TEST_P(StoppedBackup, LeavesNoFileKeepsAnEarlierCopyAndEndsTheEngineWork)
{
    const StopCase& c = GetParam();
    // A neighbour under another name, next to the earlier copy at the target itself: a stop must
    // clear away its own part file and touch neither of these.
    const QString earlier = file.filePath(QStringLiteral("копии/прошлая.fbk"));
    writeFile(earlier, "прошлая копия");
    writeFile(target, "копия, что была");
    int seen = 0;
    qint64 savedBytes = 0;
    const Outcome o = DatabaseBackup::save(file.path(), kCredentials, target, [&](const Step& s) {
        if (s.stage == Step::Stage::Saving)
            savedBytes = s.done;
        // The counter moves for steps of the chosen stage alone, because the comparison before it
        // cuts the expression short. For the third piece the answers are go on, go on, stop. The
        // counter still equals the wanted number afterwards, which shows that no further step of
        // that stage was reported.
        return !(s.stage == c.stage && ++seen == c.nth);
    });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(seen, c.nth);
    EXPECT_EQ(filesIn(copies()), (QStringList{QStringLiteral("копия от 5 марта.fbk"), QStringLiteral("прошлая.fbk")}));
    EXPECT_EQ(readAll(target), QByteArray("копия, что была"));
    EXPECT_EQ(readAll(earlier), QByteArray("прошлая копия"));
    // The engine's backup ended with the call, it did not run on unseen.
    EXPECT_EQ(otherAttachments(file.path()), 0);
    if (c.stage == Step::Stage::Saving) {
        // The bound means something as long as the whole backup is larger than a million bytes.
        // Anyone lowering the number of bulk entries has to lower it as well.
        EXPECT_LT(savedBytes, 1'000'000) << "stopped only after the whole backup";
    }
}

// Titles become part of the test names, where GoogleTest accepts letters, digits and underscores,
// so a title with a space would not do. The last case stops at the second step of the check, when
// the backup has been made but not yet put under its final name.
INSTANTIATE_TEST_SUITE_P(Steps, StoppedBackup,
                         ::testing::Values(StopCase{"first_piece_saved", Step::Stage::Saving, 1},
                                           StopCase{"third_piece_saved", Step::Stage::Saving, 3},
                                           StopCase{"checking", Step::Stage::Checking, 2}),
                         [](const auto& info) { return std::string(info.param.title); });

// ---- the check ------------------------------------------------------------------

struct Mismatch {
    const char* title;
    const char* change; // made to the copy only; empty: none
    // The full text of the one difference expected; empty when the two databases must count as
    // equal.
    QString difference;
};

void PrintTo(const Mismatch& m, std::ostream* os)
{
    *os << m.title;
}

class FiguresTest : public ::testing::TestWithParam<Mismatch> {};

TEST_P(FiguresTest, TellEveryDifferenceOfACopy)
{
    const Mismatch& m = GetParam();
    TempDatabase original;
    TempDatabase copy;
    // Both databases are filled separately by the same statements, so they agree in content
    // without being copies of one file. Each has 5 + 300 = 305 entries.
    fillHousehold(original, 300);
    fillHousehold(copy, 300);
    // Looks at the first character: an empty string begins with the terminating zero, and then the
    // copy stays as it is.
    if (*m.change)
        copy.execute(QString::fromUtf8(m.change));
    const QStringList diff = DatabaseFigures::differences(DatabaseFigures::read(original.path(), kCredentials),
                                                          DatabaseFigures::read(copy.path(), kCredentials));
    // The whole list is compared, so a change must produce its own difference and no second one
    // that follows from it.
    EXPECT_EQ(diff, m.difference.isEmpty() ? QStringList{} : QStringList{m.difference});
}

// The common total is 10001234317.24 from the household plus 448.50 from the bulk rows,
// 10001234765.74. A kopeck more gives 765.75 and the loss of 0.1 gives 765.64 at the end. Deleting
// the entry without an amount leaves the total alone, so its row count is the single difference; a
// missing table is reported as missing, not as one with no rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FiguresTest,
    ::testing::Values(
        Mismatch{"same", "", {}},
        Mismatch{"entry_missing", "delete from OPERATION where CAPTION = 'Без суммы'",
                 QStringLiteral("таблица OPERATION: в базе записей 305, в копии 304")},
        Mismatch{"amount_off_by_a_cent", "update OPERATION set SUMMA = SUMMA + 0.01 where CAPTION = 'Квартира'",
                 QStringLiteral("сумма операций: в базе 10001234765,74, в копии 10001234765,75")},
        Mismatch{"amount_lost", "update OPERATION set SUMMA = null where CAPTION = 'Хлеб ржаной'",
                 QStringLiteral("сумма операций: в базе 10001234765,74, в копии 10001234765,64")},
        Mismatch{"standing_operation_missing", "delete from CONSTOPER",
                 QStringLiteral("таблица CONSTOPER: в базе записей 1, в копии 0")},
        Mismatch{"plan_missing", "delete from PLAN_AMOUNT",
                 QStringLiteral("таблица PLAN_AMOUNT: в базе записей 1, в копии 0")},
        Mismatch{"table_missing", "drop table CONSTOPER", QStringLiteral("таблицы CONSTOPER в копии нет")},
        Mismatch{"table_extra", "create table NOTES (ID integer)", QStringLiteral("в копии лишняя таблица NOTES")}),
    [](const auto& info) { return std::string(info.param.title); });

// ---- restoring ------------------------------------------------------------------

class RestoreTest : public BackupTest {
protected:
    // The name is free when a test begins, which restore demands of its destination.
    QString restored = file.filePath(QStringLiteral("копии/новая база.fdb"));

    void SetUp() override
    {
        BackupTest::SetUp();
        // Starts every test with one checked backup in the folder, so that file appears in each
        // listing below.
        ASSERT_FALSE(DatabaseBackup::save(file.path(), kCredentials, target, [](const Step&) { return true; }).stopped);
    }
};

TEST_F(RestoreTest, NeverOverAnExistingFile)
{
    writeFile(restored, "чужой файл");
    // The refusal must come before anything is written, as the bytes compared next show.
    EXPECT_THROW(DatabaseBackup::restore(target, restored, kCredentials, [](const Step&) { return true; }), Error);
    EXPECT_EQ(readAll(restored), QByteArray("чужой файл"));
    EXPECT_EQ(filesIn(copies()),
              (QStringList{QStringLiteral("копия от 5 марта.fbk"), QStringLiteral("новая база.fdb")}));
}

TEST_F(RestoreTest, ABrokenBackupFailsWithTheEngineReasonAndLeavesNoDatabase)
{
    const QByteArray whole = readAll(target);
    // Makes sure that cutting the file in two leaves a substantial beginning. The restore then
    // starts on real data and breaks off in the middle instead of meeting an empty file.
    ASSERT_GT(whole.size(), 1000);
    const QString half = file.filePath(QStringLiteral("копии/половина.fbk"));
    writeFile(half, whole.left(whole.size() / 2));
    try {
        DatabaseBackup::restore(half, restored, kCredentials, [](const Step&) { return true; });
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // What the engine had built of the new database before the data ran out must be gone as well.
    EXPECT_EQ(filesIn(copies()), (QStringList{QStringLiteral("копия от 5 марта.fbk"), QStringLiteral("половина.fbk")}));
}

// A restored database that lacks rows the copy holds is refused and
// removed, whichever table it is.
TEST_F(RestoreTest, ADatabaseLackingRowsOfTheCopyIsRefusedAndLeavesNone)
{
    // Year 5 is used by no entry or plan of the household, so the row can go without touching the
    // others. The check thus has to count the tables of fixed data as well as those the user
    // fills.
    const char* lost[][2] = {{"OPERATION", "delete from OPERATION where CAPTION = 'Квартира'"},
                             {"CONSTOPER", "delete from CONSTOPER"},
                             {"YEARS", "delete from YEARS where ID = 5"}};
    for (const auto& [table, sql] : lost) {
        QString message;
        try {
            // The three passes use the same destination. Each one can start because the refusal
            // before it removed the database; a file left there would be refused as already
            // existing.
            DatabaseBackup::restore(
                target, restored, kCredentials, [](const Step&) { return true; },
                [&](const QString& part) { executeIn(part, QString::fromUtf8(sql)); });
            ADD_FAILURE() << table << ": no refusal";
        } catch (const Error& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Восстановленная база не прошла проверку: таблица ")
                                       + QString::fromUtf8(table)))
            << message.toStdString();
        EXPECT_EQ(filesIn(copies()), QStringList{QStringLiteral("копия от 5 марта.fbk")}) << table;
    }
}

TEST_F(RestoreTest, AStopLeavesNoDatabase)
{
    int steps = 0;
    const Outcome o = DatabaseBackup::restore(target, restored, kCredentials, [&](const Step& s) {
        EXPECT_EQ(s.stage, Step::Stage::Restoring);
        // Lets the first step pass and stops at the second, when the restore is already under way
        // and there may be something to clear away.
        return ++steps < 2;
    });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(filesIn(copies()), QStringList{QStringLiteral("копия от 5 марта.fbk")});
}

// ---- where the engine's services are reached --------------------------------------

struct AddressCase {
    const char* name;
    const char* manager;
    const char* file;
};

class ServiceAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServiceAddressTest, FollowsTheClientNameForms)
{
    const AddressCase& c = GetParam();
    // Splits a database name into the service manager to attach to and the file name as that
    // server sees it. Without a host the manager has no prefix and the file name is the whole
    // input.
    const db::ServiceAddress a = db::ServiceAddress::of(QString::fromUtf8(c.name));
    EXPECT_EQ(a.manager, QString::fromUtf8(c.manager));
    EXPECT_EQ(a.file, QString::fromUtf8(c.file));
}

// A colon does not by itself mean a host. One letter before it is a drive, and a name that starts
// with a slash is a local path even with a colon further on. A host may carry a port after a
// slash, and colons inside square brackets belong to the address. So server:C:\Данные\дом.fdb is
// cut at its first colon and keeps the second.
INSTANTIATE_TEST_SUITE_P(
    Names, ServiceAddressTest,
    ::testing::Values(AddressCase{"/home/анна/дом.fdb", "service_mgr", "/home/анна/дом.fdb"},
                      AddressCase{"дом.fdb", "service_mgr", "дом.fdb"},
                      AddressCase{"C:\\Данные\\дом.fdb", "service_mgr", "C:\\Данные\\дом.fdb"},
                      AddressCase{"localhost:/srv/дом.fdb", "localhost:service_mgr", "/srv/дом.fdb"},
                      AddressCase{"localhost/3051:/srv/дом.fdb", "localhost/3051:service_mgr", "/srv/дом.fdb"},
                      AddressCase{"server:C:\\Данные\\дом.fdb", "server:service_mgr", "C:\\Данные\\дом.fdb"},
                      AddressCase{"[::1]/3051:/srv/дом.fdb", "[::1]/3051:service_mgr", "/srv/дом.fdb"},
                      AddressCase{"/srv/a:b.fdb", "service_mgr", "/srv/a:b.fdb"}));

// ---- through the main window -------------------------------------------------------

class BackupMenuTest : public ::testing::Test {
protected:
    test::FixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(9, 0))};
    TempDatabase file{true};
    MessageRecorder messages;
    tally::data::Connection connection;
    // Holds a reference to the connection, so it is declared after it and is destroyed before it.
    tally::app::MainWindow main{connection};
    // Answers for the file dialogs in the order they open. An empty item, or a list that has run
    // out, acts as a dialog the user cancelled.
    QList<std::optional<QString>> picks;
    QStringList filters;
    std::optional<test::FilePicks> picker;
    QString iniPath = file.filePath(QStringLiteral("Set.ini"));

    void SetUp() override
    {
        connection.database().setName(file.path());
        // Keeps the window from starting up on its own once events are processed. The database
        // name is set but the connection stays closed until a test or a command opens it.
        startUpTimer(main)->stop();
        // Settings are read from and written to a file in the temporary folder, where a test can
        // inspect them.
        main.setSettingsPath(iniPath);
        picker.emplace([this](const QString& filter) {
            // The filter of each dialog is kept, so a test can tell how many dialogs opened, which
            // ones and in what order.
            filters << filter;
            return picks.isEmpty() ? std::nullopt : picks.takeFirst();
        });
    }

    void trigger(const char* name, const char* caption)
    {
        QAction* action = main.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        const QMenu* service = main.menuBar()->findChild<QMenu*>(QStringLiteral("N1"));
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(service->actions().contains(action));
        EXPECT_EQ(action->text(), QString::fromUtf8(caption));
        // The command runs to its end, modal windows included, before this returns. Callers can
        // look at messages and files straight away, but must queue picks and answers beforehand.
        action->trigger();
    }
    // What the tables hold, counted apart from the program.
    QString storedRecords() const
    {
        // The plan tables are not in this sum, though the figures count them: they are two of the
        // 27 rows in the household. A demo database given plan rows would need them here too.
        qint64 n = 0;
        for (const char* table : {"YEARS", "NAMEMONTH", "PROJECTS", "OPERATION", "CONSTOPER"})
            n += file.scalar(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table))).toLongLong();
        return QString::number(n);
    }
    // Reads the settings file afresh each time, so it sees what was written to it and not a value
    // remembered by the window.
    QString storedPath() const { return app::Settings(iniPath).databasePath(); }
};

TEST_F(BackupMenuTest, SavesAndChecksTheDemoDatabaseAndSaysHowManyRecords)
{
    const QString target = file.filePath(QStringLiteral("демо.fbk"));
    picks << target;
    ASSERT_NE(main.findChild<QToolButton*>(QStringLiteral("BackupToolBtn")), nullptr);
    trigger("BackupBtn", "Резервная копия…");
    EXPECT_EQ(filters, QStringList{QString::fromUtf8(backup::BackupCommand::kFilter)});
    ASSERT_EQ(messages.shown().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.shown()[0].title, QStringLiteral("Резервная копия"));
    EXPECT_EQ(
        messages.shown()[0].text,
        QStringLiteral("Резервная копия сохранена и проверена: %1 записей\nФайл «%2».").arg(storedRecords(), target));
    // Guards against an empty demo database, for which the comparison of counts would prove
    // little.
    EXPECT_GT(storedRecords().toInt(), 200);
    EXPECT_EQ(filesIn(file.dir()), (QStringList{QStringLiteral("test.fdb"), QStringLiteral("демо.fbk")}));

    // And it restores into the same rows.
    const QString restored = file.filePath(QStringLiteral("из копии.fdb"));
    ASSERT_FALSE(DatabaseBackup::restore(target, restored, kCredentials, [](const Step&) { return true; }).stopped);
    EXPECT_EQ(everyRow(restored), everyRow(file.path()));
}

TEST_F(BackupMenuTest, CancelInTheProgressWindowLeavesNoFileAndSaysNothing)
{
    picks << file.filePath(QStringLiteral("демо.fbk"));
    bool cancelled = false;
    // Must be set up before the command is triggered, because that call does not return until the
    // progress window has closed.
    const auto wait = test::whenModalOpens<QProgressDialog>([&](QProgressDialog& d) {
        EXPECT_EQ(d.objectName(), QString::fromLatin1(backup::BackupCommand::kProgressName));
        auto* button = d.findChild<QAbstractButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Отмена"));
        button->click();
        // An assertion that fails inside the lambda leaves the lambda alone. This flag then stays
        // false and fails the test outside.
        cancelled = true;
    });
    trigger("BackupBtn", "Резервная копия…");
    EXPECT_TRUE(cancelled);
    // Cancelling is the user's own choice, so it ends without a message, unlike a failure.
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(filesIn(file.dir()), QStringList{QStringLiteral("test.fdb")});
}

TEST_F(BackupMenuTest, AFolderThatCannotBeWrittenIsReported)
{
    // The folder does not exist, so the target cannot be created. The command must show the reason
    // given by the backup code after a first line of its own.
    const QString target = file.filePath(QStringLiteral("нет такой папки/демо.fbk"));
    picks << target;
    trigger("BackupBtn", "Резервная копия…");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(
        QStringLiteral("Резервная копия не сохранена.\nНе удалось записать файл «%1»: ").arg(target)))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(filesIn(file.dir()), QStringList{QStringLiteral("test.fdb")});
}

class RestoreMenuTest : public BackupMenuTest, public ::testing::WithParamInterface<QMessageBox::StandardButton> {};

TEST_P(RestoreMenuTest, RestoresChecksAndOnYesSwitchesToTheNewDatabaseAtOnce)
{
    const QString backupFile = file.filePath(QStringLiteral("демо.fbk"));
    ASSERT_FALSE(DatabaseBackup::save(file.path(), kCredentials, backupFile, [](const Step&) { return true; }).stopped);
    // Stores the current database first, so that after "Нет" the setting can be seen to keep its
    // value.
    app::Settings(iniPath).setDatabasePath(file.path());
    const QString restored = file.filePath(QStringLiteral("восстановленная.fdb"));
    // Two dialogs follow each other: the backup to read, then the new database to create. The
    // filters recorded below confirm that order.
    picks << backupFile << restored;
    messages.setAnswer(GetParam());
    trigger("RestoreBtn", "Восстановить из копии…");
    EXPECT_EQ(filters, (QStringList{QString::fromUtf8(backup::BackupCommand::kFilter),
                                    QStringLiteral("Файлы firebird(*.fdb)|*.fdb")}));
    ASSERT_EQ(messages.shown().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("База данных восстановлена из копии и проверена: %1 записей\nФайл «%2».\n\n"
                             "Работать с этой базой? Программа перейдёт на неё сразу, сохранив открытые листы.")
                  .arg(storedRecords(), restored));
    EXPECT_EQ(everyRow(restored), everyRow(file.path()));
    const bool yes = GetParam() == QMessageBox::Yes;
    // The answer decides every expectation from here on. After "Нет" the restored file remains on
    // disk, but the setting, the connection and the window stay as they were.
    EXPECT_EQ(storedPath(), yes ? restored : file.path());
    // "Да" works on the restored database from now on, no restart needed.
    EXPECT_EQ(connection.database().name(), yes ? restored : file.path());
    // The fixture never opened the connection, so after "Нет" it is still closed; an open one
    // shows that the switch itself connected.
    EXPECT_EQ(connection.database().isOpen(), yes);
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), yes ? 1 : 0);
    EXPECT_EQ(main.windowTitle().endsWith(QStringLiteral("восстановленная.fdb")), yes);
}

INSTANTIATE_TEST_SUITE_P(Answers, RestoreMenuTest, ::testing::Values(QMessageBox::Yes, QMessageBox::No),
                         [](const auto& info) { return std::string(info.param == QMessageBox::Yes ? "Yes" : "No"); });

TEST_F(BackupMenuTest, RestoreNeverOverAnExistingFile)
{
    const QString backupFile = file.filePath(QStringLiteral("демо.fbk"));
    ASSERT_FALSE(DatabaseBackup::save(file.path(), kCredentials, backupFile, [](const Step&) { return true; }).stopped);
    // The second pick is the very database the window is set to, the most harmful file to
    // overwrite.
    picks << backupFile << file.path();
    trigger("RestoreBtn", "Восстановить из копии…");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(messages.shown()[0].text.contains(QStringLiteral("уже существует; он не будет перезаписан")));
    // Reads the file after the refusal: the entries are still there, so it was neither replaced
    // nor emptied.
    EXPECT_GT(file.scalar(QStringLiteral("select count(*) from OPERATION")).toInt(), 200);
}

TEST_F(BackupMenuTest, BackupIsDisabledAfterAFailedStartRestoreIsNot)
{
    app::Settings(iniPath).setDatabasePath(file.filePath(QStringLiteral("нет.fdb")));
    // Called by hand since the timer was stopped. It takes the path from the settings, which now
    // name a file that does not exist, and so the start fails.
    main.startUp();
    EXPECT_FALSE(action(main, QStringLiteral("BackupBtn"))->isEnabled());
    // Restoring needs no open database, so it stays within reach just when the usual one cannot be
    // opened.
    EXPECT_TRUE(action(main, QStringLiteral("RestoreBtn"))->isEnabled());
}

} // namespace
