// Where the program keeps its settings and suggests new databases when it is
// installed: the folder beside the executable only when it can be written,
// the user's configuration and documents folders otherwise; and the lock
// folder of the embedded engine when the system one is closed to the user.

#include "app/documents_folder.h"
#include "app/database_path_dialog.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "data/connection.h"
#include "platform/db/lock_folder.h"
#include "platform/text/cp1251.h"
#include "support/guards.h"
#include "support/message_recorder.h"
#include "support/modal.h"
#include "support/temp_database.h"
#include "support/window_parts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;
using tally::test::EnvironmentGuard;
using tally::test::MessageRecorder;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A home of its own for each test: HOME, XDG_CONFIG_HOME (unset unless
// given) and the documents folder follow it.
class FreshHome {
public:
    QTemporaryDir dir;
    EnvironmentGuard home{"HOME", QFile::encodeName(dir.path())};
    EnvironmentGuard config{"XDG_CONFIG_HOME", QByteArray()};

    QString path(const QString& relative) const { return dir.filePath(relative); }
    void write(const QString& relative, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

// --- where Set.ini is -------------------------------------------------------

struct LocationCase {
    const char* title;
    const char* folder; // the program's folder within the test's directory, or an absolute one
    mode_t mode;        // given to the folder when it is the test's own
    bool beside;        // Set.ini beside the program, else in the configuration folder
};

class SettingsLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocation, BesideTheProgramOnlyWhereItCanWrite)
{
    const LocationCase c = GetParam();
    QTemporaryDir dir;
    QString folder = QString::fromUtf8(c.folder);
    if (!QDir::isAbsolutePath(folder)) {
        folder = dir.filePath(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), c.mode), 0);
    }
    const QString config = dir.filePath(QStringLiteral("конфиг"));
    QString located;
    {
        // Root writes anywhere; the rule is about what this user may write.
        const test::AsUnprivilegedUser user({dir.path()});
        ASSERT_TRUE(user.ok());
        located = app::Settings::locate(folder, config);
    }
    EXPECT_EQ(located, c.beside ? folder + QStringLiteral("//Set.ini") : config + QStringLiteral("/tallymor/Set.ini"));
}

INSTANTIATE_TEST_SUITE_P(Folders, SettingsLocation,
                         ::testing::Values(LocationCase{"a build or portable copy", "Таллимор", 0777, true},
                                           LocationCase{"a folder this user may not write", "Таллимор", 0555, false},
                                           LocationCase{"no such folder", "/no/such/folder", 0, false},
                                           LocationCase{"the folder the package installs into", TALLYMOR_INSTALL_BINDIR,
                                                        0, false}),
                         [](const ::testing::TestParamInfo<LocationCase>& info) { return std::to_string(info.index); });

TEST(SettingsLocation, TheInstalledFolderIsNeverWrittenEvenByRoot)
{
    // Root may write /usr/bin, yet a Set.ini there would outlive the package.
    EXPECT_EQ(app::Settings::locate(app::Settings::installedProgramFolder(), QStringLiteral("/c")),
              QStringLiteral("/c/tallymor/Set.ini"));
}

TEST(SettingsLocation, ConfigurationFolderFollowsXdgConfigHome)
{
    const FreshHome home;
    EXPECT_EQ(app::Settings::userConfigHome(), home.path(QStringLiteral(".config")));
    const EnvironmentGuard xdg("XDG_CONFIG_HOME", QFile::encodeName(home.path(QStringLiteral("настройки"))));
    EXPECT_EQ(app::Settings::userConfigHome(), home.path(QStringLiteral("настройки")));
    const EnvironmentGuard relative("XDG_CONFIG_HOME", "relative/dir"); // ignored, as XDG says
    EXPECT_EQ(app::Settings::userConfigHome(), home.path(QStringLiteral(".config")));
}

TEST(UserSettings, FirstWriteMakesTheFolderAndKeepsTheFormat)
{
    const FreshHome home;
    const app::Settings settings(
        app::Settings::locate(QStringLiteral("/no/such/folder"), app::Settings::userConfigHome()));
    ASSERT_EQ(settings.path(), home.path(QStringLiteral(".config/tallymor/Set.ini")));
    EXPECT_TRUE(settings.isFirstInUserFolder());
    EXPECT_EQ(settings.databasePath(), app::Settings::kNoDatabasePath);

    const QString database = home.path(QStringLiteral("Документы/Дом.fdb"));
    const mode_t previous = ::umask(022);
    settings.setDatabasePath(database);
    ::umask(previous);
    // The user's alone whatever the umask: the path of the database is in it.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(settings.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(home.path(QStringLiteral(".config/tallymor"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_FALSE(settings.isFirstInUserFolder());
    EXPECT_EQ(settings.databasePath(), database);
    const QByteArray bytes = fileBytes(settings.path());
    EXPECT_TRUE(bytes.contains("[DataBase]")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Path=" + text::encodeCp1251(database))) << bytes.toStdString();

    // Any other file is not the user's own: its folder is never made.
    const app::Settings elsewhere(home.path(QStringLiteral("нет/Set.ini")));
    EXPECT_FALSE(elsewhere.isFirstInUserFolder());
    EXPECT_ANY_THROW(elsewhere.setCurrentMonthOnly(false));
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("нет"))));
}

// --- the first start of an installed program --------------------------------

class InstalledStart : public ::testing::Test {
protected:
    test::FixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(9, 0))};
    FreshHome home;
    MessageRecorder messages;
    QString userIni = app::Settings::locate(QStringLiteral("/no/such/folder"), app::Settings::userConfigHome());

    struct Start {
        data::Connection connection;
        app::MainWindow form{connection};
        explicit Start(const QString& ini)
        {
            form.setSettingsPath(ini);
            form.show();
        }
        int windows() const { return form.mdiArea()->subWindowList().size(); }
    };
};

TEST_F(InstalledStart, SaysWhereSettingsGoAndMakesTheDatabaseInDocuments)
{
    const QString documents = home.path(QStringLiteral("Документы"));
    const QString made = documents + QStringLiteral("/Таллимор.fdb");
    const test::FilePicks picks([&](const QString&) -> std::optional<QString> { return made; });
    {
        Start first(userIni);
        QString caption;
        {
            const auto dialog = test::whenModalOpens<app::DatabasePathDialog>([&](app::DatabasePathDialog& d) {
                caption = test::child<QLabel>(d, QStringLiteral("PathCaption"))->text();
                test::child<QPushButton>(d, QStringLiteral("Button4"))->click(); // "Создать…"
                test::child<QPushButton>(d, QStringLiteral("Button3"))->click(); // "Сохранить"
            });
            first.form.startUp();
        }
        ASSERT_EQ(messages.shown().size(), 1) << messages.texts().join(u'\n').toStdString();
        EXPECT_TRUE(messages.shown()[0].text.contains(userIni)) << messages.texts().join(u'\n').toStdString();
        EXPECT_EQ(caption, QStringLiteral("Путь к базе данных не указан — укажите его"));
        EXPECT_TRUE(QFileInfo(documents).isDir()); // made for the suggestion, in a home without it
        EXPECT_TRUE(first.connection.database().isOpen());
        EXPECT_EQ(first.connection.database().name(), made);
        EXPECT_EQ(first.windows(), 1);
        EXPECT_EQ(app::Settings(userIni).databasePath(), made);
    }
    messages.clear();

    // The next start opens it at once, and says nothing.
    Start next(userIni);
    next.form.startUp();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(u'\n').toStdString();
    EXPECT_TRUE(next.connection.database().isOpen());
    EXPECT_EQ(next.connection.database().name(), made);
    EXPECT_EQ(next.windows(), 1);
}

// --- the documents folder ----------------------------------------------------

struct DocumentsCase {
    const char* title;
    const char* userDirs; // ~/.config/user-dirs.dirs, or null
    const char* existing; // a folder already in the home, or null
    const char* expected; // relative to the home
};

class DocumentsFolder : public ::testing::TestWithParam<DocumentsCase> {};

TEST_P(DocumentsFolder, AsTheDesktopNamesItMadeWhenMissing)
{
    const DocumentsCase c = GetParam();
    const FreshHome home;
    if (c.userDirs)
        home.write(QStringLiteral(".config/user-dirs.dirs"), c.userDirs);
    if (c.existing) {
        ASSERT_TRUE(QDir().mkpath(home.path(QString::fromUtf8(c.existing))));
    }
    const QString expected = home.path(QString::fromUtf8(c.expected));
    EXPECT_EQ(app::documentsFolder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
}

INSTANTIATE_TEST_SUITE_P(
    Homes, DocumentsFolder,
    ::testing::Values(DocumentsCase{"named by the desktop", "XDG_DOCUMENTS_DIR=\"$HOME/Мои документы\"\n", nullptr,
                                    "Мои документы"},
                      DocumentsCase{"an English home", nullptr, "Documents", "Documents"},
                      DocumentsCase{"an empty home", nullptr, nullptr, "Документы"},
                      DocumentsCase{"a Russian home", nullptr, "Документы", "Документы"}),
    [](const ::testing::TestParamInfo<DocumentsCase>& info) { return std::to_string(info.index); });

// --- the embedded engine's lock folder ---------------------------------------

TEST(EmbeddedLockFolder, OwnFolderWhenTheSystemOneIsClosed)
{
    QTemporaryDir dir;
    const QString system = dir.filePath(QStringLiteral("firebird"));
    ASSERT_TRUE(QDir().mkpath(system));
    ASSERT_EQ(chmod(QFile::encodeName(system).constData(), 0770), 0); // root's, as Debian's is firebird's
    const QString runtime = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // Only a root run can make a folder closed to the user who runs.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder the test's user cannot enter";
    const EnvironmentGuard lock("FIREBIRD_LOCK", QByteArray());
    const EnvironmentGuard xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    {
        const test::AsUnprivilegedUser user({dir.path(), runtime});
        ASSERT_TRUE(user.ok());
        // Open to this user (a missing one the engine makes): left alone.
        EXPECT_EQ(db::chooseEmbeddedLockFolder(dir.filePath(QStringLiteral("missing"))),
                  dir.filePath(QStringLiteral("missing")));
        EXPECT_FALSE(qEnvironmentVariableIsSet("FIREBIRD_LOCK"));
        const QString own = runtime + QStringLiteral("/tallymor-firebird");
        EXPECT_EQ(db::chooseEmbeddedLockFolder(system), own);
        EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), own);
        EXPECT_TRUE(QFileInfo(own).isDir());
        EXPECT_EQ(QFileInfo(own).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
    // Set by the user: never changed.
    const EnvironmentGuard given("FIREBIRD_LOCK", "/srv/lock");
    EXPECT_EQ(db::chooseEmbeddedLockFolder(system), QStringLiteral("/srv/lock"));
}

} // namespace
