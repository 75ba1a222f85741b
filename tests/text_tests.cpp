// Text rules: the settings file, number and date texts, code page 1251.

#include "platform/text/cp1251.h"
#include "platform/text/error.h"
#include "platform/text/format_settings.h"
#include "platform/text/ini_file.h"
#include "platform/text/number_text.h"
#include "platform/text/safe_file.h"
#include "support/full_disk.h"
#include "support/guards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <bit>
#include <cfloat>
#include <clocale>
#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tally::text;

namespace {

// Bytes of a literal, embedded NULs included.
template <size_t N>
QByteArray bin(const char (&bytes)[N])
{
    // N counts the NUL that ends the literal, so N - 1 drops it. Passing the length keeps the NULs
    // inside, where a constructor from a plain pointer would stop at the first one.
    return QByteArray(bytes, N - 1);
}

// The expected bytes come from the encoder itself, so tests built on this check what the settings
// file does with the bytes. The code table is checked against spelled-out bytes in
// RussianTextMapsToItsBytes.
QByteArray cp(const char16_t* text)
{
    return encodeCp1251(QString::fromUtf16(text));
}

// A settings file in a directory of its own, which goes with the object. path can be changed by a
// test: put and content look at it when called, so the same helpers serve a file of another name
// or in another folder.
struct IniDir {
    QTemporaryDir dir;
    // Must stay declared after dir: members are initialised in order of declaration, and this one
    // asks dir for its place.
    QString path = dir.filePath(QStringLiteral("Set.ini"));

    void put(const QByteArray& content) const
    {
        QFile f(path);
        // WriteOnly alone truncates, so put replaces the whole content. The file is closed when f
        // goes, which flushes it before a test reads it through IniFile.
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    QByteArray content() const
    {
        QFile f(path);
        // Opened without the Text flag, so CR LF line ends reach the comparison unchanged.
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// ---- reading ---------------------------------------------------------------

struct ReadCase {
    const char* title;
    // The test asks isNull, not isEmpty: a null array means that put is not called, while an empty
    // non-null one would make an empty file.
    QByteArray file; // empty: no file at all
    QString expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, PathValue)
{
    const ReadCase& c = GetParam();
    IniDir d;
    if (!c.file.isNull())
        d.put(c.file);
    // The default is "0" and not an empty text, so a key that is there with no value (empty
    // result) can be told from a key that was not found ("0").
    EXPECT_EQ(IniFile(d.path).readString(QStringLiteral("DataBase"), QStringLiteral("Path"), QStringLiteral("0")),
              c.expected)
        << c.title;
}

// Blanks around the key and the value go, then one matching pair of quotes, and blanks inside the
// quotes stay: `  Path =   "  /a b.fdb "  ` gives `  /a b.fdb `. A quote without its partner is
// part of the value. The row with binary bytes goes through bin because it holds a NUL, at which a
// plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"no file", QByteArray(), QStringLiteral("0")},
        ReadCase{"plain", "[DataBase]\nPath=/data/home.fdb\n", QStringLiteral("/data/home.fdb")},
        ReadCase{"names in lower case", "[database]\npath=/x.fdb\n", QStringLiteral("/x.fdb")},
        ReadCase{"blanks and double quotes", "[DataBase]\n  Path =   \"  /a b.fdb \"  \n",
                 QStringLiteral("  /a b.fdb ")},
        ReadCase{"single quotes", "[DataBase]\nPath='/q.fdb'\n", QStringLiteral("/q.fdb")},
        ReadCase{"unbalanced quote kept", "[DataBase]\nPath=\"/q.fdb\n", QStringLiteral("\"/q.fdb")},
        ReadCase{"empty value is not the default", "[DataBase]\nPath=\n", QString()},
        ReadCase{"second = belongs to the value", "[DataBase]\nPath=a=b\n", QStringLiteral("a=b")},
        ReadCase{"key outside any section", "Path=/x.fdb\n", QStringLiteral("0")},
        ReadCase{"key in another section", "[Other]\nPath=/x.fdb\n[DataBase]\nTek=1\n", QStringLiteral("0")},
        ReadCase{"CRLF lines", "[DataBase]\r\nPath=/crlf.fdb\r\n", QStringLiteral("/crlf.fdb")},
        ReadCase{"no line end at the end", "[DataBase]\nPath=/last.fdb", QStringLiteral("/last.fdb")},
        ReadCase{"garbage and binary bytes around",
                 bin("\x01\xff\x98garbage\n[[[\n=\n[DataBase]\nnonsense\n\x00\x02=\x03\nPath=/ok.fdb\n"),
                 QStringLiteral("/ok.fdb")},
        ReadCase{"code page 1251 value", "[DataBase]\nPath=" + cp(u"/дом/Учёт.fdb") + "\n",
                 QStringLiteral("/дом/Учёт.fdb")},
        ReadCase{"first of two keys wins", "[DataBase]\nPath=/one\nPATH=/two\n", QStringLiteral("/one")}));

TEST(IniReadLimits, LongValueIsCutTo2047Characters)
{
    IniDir d;
    // 5000 characters are well past the limit; a too long value is expected to come back
    // shortened, not replaced by the default.
    d.put("[DataBase]\nPath=" + QByteArray(5000, 'x') + "\n");
    const QString value = IniFile(d.path).readString(QStringLiteral("DataBase"), QStringLiteral("Path"), {});
    EXPECT_EQ(value.size(), IniFile::kMaxValueLength);
}

struct TekCase {
    // An empty text still adds a blank line to the file, so that case has the section but no Tek
    // key and expects the default.
    QByteArray line; // empty: no Tek line
    bool expected;
};

class IniTek : public ::testing::TestWithParam<TekCase> {};

TEST_P(IniTek, ReadsAsBoolean)
{
    IniDir d;
    d.put("[DataBase]\nPath=/x\n" + GetParam().line + "\n");
    // The default is true, the opposite of what a zero gives. A false result therefore shows that
    // the value was found and read as zero and did not come from the default.
    EXPECT_EQ(IniFile(d.path).readBool(QStringLiteral("DataBase"), QStringLiteral("Tek"), true), GetParam().expected)
        << GetParam().line.constData();
}

// Zero is false in its decimal and both hexadecimal spellings (0, 0x0, $0), also inside quotes,
// and other whole numbers are true, negative ones too. Texts that are no 32-bit whole number, such
// as "yes", "0x" and 99999999999, are expected to give the default, true.
INSTANTIATE_TEST_SUITE_P(Cases, IniTek,
                         ::testing::Values(TekCase{"Tek=0", false}, TekCase{"Tek=1", true}, TekCase{"Tek=2", true},
                                           TekCase{"Tek=-1", true}, TekCase{"Tek=0x0", false},
                                           TekCase{"Tek=0X10", true}, TekCase{"Tek=$0", false},
                                           TekCase{"Tek=yes", true}, TekCase{"Tek=", true}, TekCase{"Tek=0x", true},
                                           TekCase{"tek = \"0\"", false}, TekCase{"Tek=99999999999", true},
                                           TekCase{"", true}));

// ---- writing ---------------------------------------------------------------

struct WriteCase {
    const char* title;
    // Null and empty differ here as in ReadCase: with null, put is not called and the write has to
    // create the file.
    QByteArray before; // null: no file
    QByteArray after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, KeepsEveryOtherLine)
{
    const WriteCase& c = GetParam();
    IniDir d;
    if (!c.before.isNull())
        d.put(c.before);
    IniFile(d.path).writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), QStringLiteral("/new.fdb"));
    // The whole file is compared byte for byte, so a changed comment, line end or neighbouring key
    // fails the case as surely as a wrong Path.
    EXPECT_EQ(d.content(), c.after) << c.title;
}

// A found key's line is written anew in the caller's spelling (`path = /old.fdb` becomes
// `Path=/new.fdb`), while the section header keeps its own (`[database]`). A new key goes after
// the section's last filled line: with `Tek=1`, a blank line and `[Other]`, Path lands above the
// blank line, which still parts the sections.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"creates the file", QByteArray(), "[DataBase]\nPath=/new.fdb\n"},
        WriteCase{"replaces the value, whatever the case", "; note\n[database]\nTek=0\npath = /old.fdb\n[Other]\nX=1\n",
                  "; note\n[database]\nTek=0\nPath=/new.fdb\n[Other]\nX=1\n"},
        WriteCase{"adds the key to its section", "[DataBase]\nTek=1\n\n[Other]\nX=1\n",
                  "[DataBase]\nTek=1\nPath=/new.fdb\n\n[Other]\nX=1\n"},
        WriteCase{"adds the section at the end", "[Other]\nX=1\n", "[Other]\nX=1\n[DataBase]\nPath=/new.fdb\n"},
        WriteCase{"keeps CRLF line ends", "[DataBase]\r\nPath=/old\r\nTek=0\r\n",
                  "[DataBase]\r\nPath=/new.fdb\r\nTek=0\r\n"},
        WriteCase{"keeps binary lines byte for byte", bin("\x01\xff\x98\n[DataBase]\n"),
                  bin("\x01\xff\x98\n[DataBase]\nPath=/new.fdb\n")}));

TEST(IniWriteRoundTrip, BooleanAndCyrillicTextsComeBack)
{
    IniDir d;
    // One object serves the writes and the reads between them, so each read has to see what the
    // write before it left in the file.
    const IniFile ini(d.path);
    ini.writeBool(QStringLiteral("DataBase"), QStringLiteral("Tek"), false);
    EXPECT_EQ(ini.readString(QStringLiteral("DataBase"), QStringLiteral("Tek"), {}), QStringLiteral("0"));
    // Asked with the default opposite to the stored value, so falling back to the default would
    // fail here.
    EXPECT_FALSE(ini.readBool(QStringLiteral("DataBase"), QStringLiteral("Tek"), true));
    ini.writeBool(QStringLiteral("DataBase"), QStringLiteral("Tek"), true);
    EXPECT_EQ(ini.readString(QStringLiteral("DataBase"), QStringLiteral("Tek"), {}), QStringLiteral("1"));

    ini.writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), QStringLiteral("/дом/Учёт.fdb"));
    // Path was added below the Tek line that the earlier writes made, and the Cyrillic text stands
    // in the file in code page 1251, not in UTF-8.
    EXPECT_EQ(d.content(), "[DataBase]\nTek=1\nPath=" + cp(u"/дом/Учёт.fdb") + "\n");
}

TEST(IniWriteFailure, ReadOnlyFileInReadOnlyFolderReportsTheFullPathAndKeepsTheFile)
{
    IniDir d;
    d.put("[DataBase]\nPath=/old\n");
    // Both ways of writing are closed: 0444 forbids rewriting the file in place, and 0555 on the
    // folder forbids making a new file beside it.
    chmod(QFile::encodeName(d.path).constData(), 0444);
    chmod(QFile::encodeName(d.dir.path()).constData(), 0555);
    {
        // Mode bits do not hold root back, so without this guard a run as root could write in
        // spite of them. Its scope ends before the modes are put back below.
        const tally::test::AsUnprivilegedUser user({d.dir.path(), d.path});
        ASSERT_TRUE(user.ok());
        try {
            IniFile(d.path).writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), QStringLiteral("/new"));
            // Reached only when writeString returned without an error. ADD_FAILURE does not leave
            // the test, so the modes are still restored afterwards.
            ADD_FAILURE() << "no error";
        } catch (const tally::Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Не удалось записать файл «%1»: нет прав доступа.\n"
                                                  "Прежний файл оставлен без изменений")
                                       .arg(d.path));
        }
    }
    // The folder must be writable again before the test ends, or QTemporaryDir could not remove
    // the file in it.
    chmod(QFile::encodeName(d.dir.path()).constData(), 0755);
    chmod(QFile::encodeName(d.path).constData(), 0644);
    EXPECT_EQ(d.content(), "[DataBase]\nPath=/old\n");
}

// Where no new file can be made beside Set.ini, the file itself is rewritten.
struct InPlaceCase {
    const char* title;
    // When set, the folder gets mode 0555; otherwise the length of the name alone has to prevent a
    // neighbour.
    bool readOnlyFolder;
    int nameLength; // of the settings file; long enough leaves no room for a neighbour's suffix
};

class IniInPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(IniInPlace, WritesAWritableFileWhereNoNeighbourCanBeMade)
{
    const InPlaceCase& c = GetParam();
    IniDir d;
    // nameLength counts the ".ini" too: 7 gives SSS.ini, and 252 gives 248 letters S and the
    // suffix.
    d.path = d.dir.filePath(QString(c.nameLength - 4, QLatin1Char('S')) + QStringLiteral(".ini"));
    d.put("; note\n[DataBase]\nPath=/old\nTek=0\n");
    const QByteArray folder = QFile::encodeName(d.dir.path());
    if (c.readOnlyFolder)
        chmod(folder.constData(), 0555);
    {
        const tally::test::AsUnprivilegedUser user({d.dir.path(), d.path});
        ASSERT_TRUE(user.ok());
        // Checks the case's own precondition: a name seven characters longer must be impossible
        // here. If this file could be made, the write below might replace Set.ini by way of a
        // neighbour and the in-place path would go untested.
        QFile neighbour(d.path + QStringLiteral(".AbCdEf"));
        EXPECT_FALSE(neighbour.open(QIODevice::WriteOnly)) << c.title << ": the folder takes new files";

        // No try block: an Error thrown here fails the test, because in both cases the file itself
        // can be written.
        IniFile(d.path).writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), QStringLiteral("/new"));
    }
    chmod(folder.constData(), 0755);
    EXPECT_EQ(d.content(), "; note\n[DataBase]\nPath=/new\nTek=0\n") << c.title;
    // One file in the folder means that the attempt to make a neighbour left nothing behind.
    // Hidden files are listed too, since a temporary name may begin with a dot.
    EXPECT_EQ(QDir(d.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << c.title;
}

// With the usual limit of 255 bytes for a file name, 252 characters leave room for three more,
// while a suffix such as .AbCdEf needs seven (252 + 7 = 259). The first case uses a short name, so
// there only the folder's mode stands in the way.
INSTANTIATE_TEST_SUITE_P(Cases, IniInPlace,
                         ::testing::Values(InPlaceCase{"read-only folder", true, 7},
                                           InPlaceCase{"name with no room for a suffix", false, 252}));

// Writes that would damage the file are refused with the reason, the file
// left as it is.
struct RefusalCase {
    const char* title;
    QString value;
    // When set, the file gets mode 0200: it can be written but not read.
    bool unreadable;
    QString message; // %1: the file's full path
};

class IniRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(IniRefusal, SaysWhyAndLeavesTheFileAsItIs)
{
    const RefusalCase& c = GetParam();
    IniDir d;
    const QByteArray before = "; note\n[DataBase]\nPath=/old\nTek=0\n";
    d.put(before);
    const QByteArray file = QFile::encodeName(d.path);
    // Rewriting a file that cannot be read would lose its other lines, as their text is not known.
    // The write permission is left in place so that the refusal has to come from the failed read.
    if (c.unreadable)
        chmod(file.constData(), 0200);
    {
        const tally::test::AsUnprivilegedUser user({d.dir.path(), d.path});
        ASSERT_TRUE(user.ok());
        try {
            IniFile(d.path).writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), c.value);
            ADD_FAILURE() << c.title << ": no error";
        } catch (const tally::Error& e) {
            // The placeholder is filled only here because the temporary directory's name is not
            // known when the cases are listed.
            EXPECT_EQ(e.message(), c.message.arg(d.path)) << c.title;
        }
    }
    // Needed before content() can read the file again; with mode 0200 the comparison below would
    // see nothing.
    chmod(file.constData(), 0644);
    EXPECT_EQ(d.content(), before) << c.title;
}

// Shared by the three cases with a line break; %1 stays open until the test knows the path.
const QString kLineBreak = QStringLiteral("Значение Path содержит перевод строки и не может быть записано в %1");

// Written as it stands, the first value would become three lines: a cut Path, a second [DataBase]
// header and a Tek key that nobody set. A lone carriage return is refused like a line feed or CR
// LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRefusal,
    ::testing::Values(RefusalCase{"pasted path with a line feed and a key after it",
                                  QStringLiteral("/data/дом.fdb\n[DataBase]\nTek=1"), false, kLineBreak},
                      RefusalCase{"path ending in CR LF", QStringLiteral("C:/data/дом.fdb\r\n"), false, kLineBreak},
                      RefusalCase{"a lone carriage return", QStringLiteral("/a\rTek=1"), false, kLineBreak},
                      RefusalCase{"a file that cannot be read", QStringLiteral("/new.fdb"), true,
                                  QStringLiteral("Не могу прочитать %1; файл оставлен как есть")}));

TEST(IniWriteFailure, MissingDirectoryReportsTheFullPath)
{
    IniDir d;
    // The missing parent folders are not made by the write; the error names the whole path that
    // was asked for.
    const QString path = d.dir.filePath(QStringLiteral("no/such/dir/Set.ini"));
    try {
        IniFile(path).writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), QStringLiteral("/new"));
        ADD_FAILURE() << "no error";
    } catch (const tally::Error& e) {
        // The message ends with "the file was not created" here, where the failures above with a
        // file in place say that the previous file was kept.
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Не удалось записать файл «%1»: нет такого файла или папки.\nФайл не создан").arg(path));
    }
}

TEST(IniWriteFailure, TextOutsideCodePage1251IsRefusedAndTheFileKept)
{
    IniDir d;
    d.put("[DataBase]\nPath=/old\n");
    // The encoding has no place for these characters. The value is refused whole instead of being
    // stored with substitutes that would point to another file.
    EXPECT_THROW(
        IniFile(d.path).writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), QStringLiteral("/日本.fdb")),
        tally::Error);
    EXPECT_EQ(d.content(), "[DataBase]\nPath=/old\n");
}

// ---- files replaced whole or not at all -------------------------------------------

using tally::test::SmallDisk;
using tally::test::WriteFault;

QStringList filesIn(const QString& folder)
{
    // Hidden files are included so that a temporary file with a dot name shows up, and the order
    // by name makes the list fit for comparing.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// 38 bytes, with a comment line above and a key below Path, so a damaged neighbour on either side
// is noticed.
const QByteArray kOldSettings = "; note\n[DataBase]\nPath=/old.fdb\nTek=1\n";
// Its 47 characters take one byte each in code page 1251, so the new settings file has 77 bytes,
// longer than each of the limits used for SettingsWriteFault.
const QString kNewPath = QStringLiteral("/home/user/Документы/Домашний учёт/tallymor.fdb");

// A write that fails at any byte leaves the old file byte for byte and no
// temporary file behind; the message says why in Russian.
class SettingsWriteFault : public ::testing::TestWithParam<qint64> {};

TEST_P(SettingsWriteFault, LeavesTheOldFileAndSaysWhy)
{
    IniDir d;
    d.put(kOldSettings);
    {
        // Lives only in this block, so the checks below run with writing back to normal.
        const WriteFault fault(GetParam());
        try {
            IniFile(d.path).writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), kNewPath);
            ADD_FAILURE() << "no error after " << GetParam() << " bytes";
        } catch (const tally::Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Не удалось записать файл «%1»: на диске нет свободного места.\n"
                                                  "Прежний файл оставлен без изменений")
                                       .arg(d.path));
        }
    }
    // Read as raw bytes and not through IniFile: a half-written file could still give a plausible
    // Path.
    EXPECT_EQ(d.content(), kOldSettings);
    EXPECT_EQ(filesIn(d.dir.path()), QStringList{"Set.ini"});
}

// The new content is 77 bytes long, so each limit falls inside it: 0 before the first byte, 1 in
// the comment line, 20 within the key `Path=` (bytes 18 to 22) and 60 within the new value.
INSTANTIATE_TEST_SUITE_P(AtByte, SettingsWriteFault, ::testing::Values(0, 1, 20, 60));

TEST(AtomicFileTest, AStreamThatFailsHalfWayLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    // Used for put and content alone: its path is turned to export.csv in dir, and its own
    // directory stays empty.
    IniDir old;
    old.path = path;
    old.put("old export\r\n");
    // Thirty pieces make 300000 bytes, so a fault at 150000 comes half way through the stream.
    const QByteArray piece(10000, 'a');
    {
        const WriteFault fault(150000); // beyond the buffer: fails inside a write, not at the end
        // Declared after the fault and so destroyed before it: the unfinished file is cleaned up
        // while the fault is still in force, and the folder is listed after both are gone.
        AtomicFile file(path);
        file.open();
        // The writes and the commit stand in one block, since a buffered stream may report a
        // failed write later than the call that caused it.
        EXPECT_THROW(
            {
                for (int i = 0; i < 30; ++i)
                    file.write(piece);
                file.commit();
            },
            tally::Error);
    }
    EXPECT_EQ(old.content(), "old export\r\n");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"export.csv"});

    // Without the fault the same stream replaces it whole.
    AtomicFile file(path);
    file.open();
    for (int i = 0; i < 30; ++i)
        file.write(piece);
    file.commit();
    // Comparing with all 300000 bytes shows that no piece was lost or doubled and that nothing of
    // the old export remains.
    EXPECT_EQ(old.content(), piece.repeated(30));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"export.csv"});
}

TEST(AtomicFileTest, AnUnfinishedFileLeavesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Set.ini"));
    {
        // The inner block ends the object without a commit. Its destructor has to remove the
        // temporary file, and the folder is looked at only after that.
        AtomicFile file(path);
        file.open();
        file.write("never committed");
    }
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    // A failed stat gives 07777, which differs from each mode expected in these tests, so a file
    // that is not there fails the comparison instead of passing for one with no permissions.
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777;
    // Drops the bits for the file type and keeps the permissions with setuid, setgid and sticky.
    return st.st_mode & 07777;
}

// Whatever the umask, a new file is the user's alone and a replaced one is
// no more open than it was.
TEST(AtomicFileTest, FilesArePrivateAndAReplacedOneKeepsAStricterMode)
{
    struct Case {
        // Without a value there is no file beforehand and writeAll creates it.
        std::optional<mode_t> old;
        mode_t now;
    };
    // The mask 0 is the telling one: it takes nothing away, so a file made with the usual 0666
    // would stay open to others. With 077 even a careless creation would look private.
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(077)}) {
        // The mask belongs to the whole process, so it is put back at the end of each round for
        // the tests that follow.
        const mode_t previous = umask(mask);
        for (const Case& c :
             {Case{std::nullopt, 0600}, Case{0644, 0600}, Case{0666, 0600}, Case{0640, 0600}, Case{0400, 0400}}) {
            // A new directory for each case, so no file or mode carries over from the case before.
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Import.ini"));
            if (c.old) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.close();
                // Set by chmod and not when creating the file, because the umask would cut bits
                // from the creation mode: 0666 under 077 would give 0600.
                ASSERT_EQ(chmod(QFile::encodeName(path).constData(), *c.old), 0);
            }
            AtomicFile::writeAll(path, "new");
            // In the replaced cases the result equals the old mode masked with 0600: 0666, 0644
            // and 0640 lose the bits for group and others and give 0600, while 0400 stays 0400 and
            // does not gain the right to write.
            EXPECT_EQ(modeOf(path), c.now) << "umask " << std::oct << mask << ", old " << (c.old ? *c.old : 0);
        }
        umask(previous);
    }
}

// ---- what a killed program left half written -----------------------------------

constexpr const char* kKilledWriterFolder = "TALLYMOR_KILLED_WRITER_FOLDER";

// The part of a program that is killed in the middle of its writes, run by
// the test below in a process of its own: a backup streamed to its
// temporary file, a restore's database and the check's folder.
TEST(UnfinishedWrites, KilledInTheMiddle)
{
    // The variable both marks the process as the child and tells it where to work. In an ordinary
    // run it is not set and the test is skipped, so the SIGKILL below cannot end the whole test
    // run.
    const QString folder = qEnvironmentVariable(kKilledWriterFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "the child process of WhatAKilledProgramLeftGoesAtTheNextStartAndNothingElse";
    // Set before the first write, because what is to be cleaned up later must be noted in the
    // folder that the parent test reads.
    UnfinishedWrites::setFolder(QDir(folder).filePath(QStringLiteral("notes")));
    AtomicFile backup(QDir(folder).filePath(QStringLiteral("Дом.fbk")));
    backup.open();
    // Written but not committed, so what stays behind is the temporary file, and Дом.fbk itself
    // does not appear.
    backup.write(QByteArray(200000, 'x'));
    const QString restored = QDir(folder).filePath(QStringLiteral("Новый.fdb.0a1b2c3d.part"));
    QFile part(restored);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("half a database");
    part.close();
    // The note has to be alive when the process is killed: ended earlier, it would no longer mark
    // the file as unfinished.
    const UnfinishedWrites::Note restoring(restored);
    // QTemporaryDir replaces the six X with a random part, so the folder can be known by its
    // prefix but not by a fixed name.
    QTemporaryDir check(QDir(folder).filePath(QLatin1String(UnfinishedWrites::kCheckFolderPrefix) + "XXXXXX"));
    ASSERT_TRUE(check.isValid());
    const UnfinishedWrites::Note checking(check.path());
    // Puts a file into the check folder, so the clean-up has to remove a folder that is not empty.
    QFile copy(check.filePath(QStringLiteral("check.fdb")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("restored copy");
    copy.close();
    // SIGKILL cannot be caught: no destructor runs, so the files, the folder and their notes stay
    // as they are. This is also what the parent test sees as a crash exit.
    std::raise(SIGKILL);
}

// Killed from a shell, a program stays a zombie until its parent reaps it:
// a start in that moment still removes what it left.
TEST(UnfinishedWrites, AKilledProgramNotYetReapedCountsAsGone)
{
    if (qEnvironmentVariableIsSet(kKilledWriterFolder))
        GTEST_SKIP();
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes"));
    const QString leftover = dir.filePath(QStringLiteral(".Дом.fbk-a1b2c3.part"));
    // A bare fork, so that this test decides when the child is reaped; QProcess would do it by
    // itself and the zombie would be gone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not go on into the rest of the test: it leaves its half file and note and
    // ends by the signal.
    if (child == 0) {
        // Takes effect in the child's copy of the memory; the parent sets the same folder for
        // itself before the clean-up.
        UnfinishedWrites::setFolder(notes);
        QFile part(leftover);
        if (part.open(QIODevice::WriteOnly))
            part.write("half a backup");
        part.close();
        [[maybe_unused]] const auto* note = new UnfinishedWrites::Note(leftover); // never ended
        std::raise(SIGKILL);
    }
    // In /proc/PID/stat the state letter follows the program's name in parentheses, so ") Z "
    // means a zombie.
    const auto zombie = [&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    };
    // Looks up to 500 times with 10 ms between, about 5 seconds, because the child needs a moment
    // to write its file and die.
    for (int i = 0; i < 500 && !zombie(); ++i)
        ::usleep(10000);
    ASSERT_TRUE(zombie());
    UnfinishedWrites::setFolder(notes);
    // The child's process number is still taken, so a mere test whether such a process exists
    // would say that it is running and would spare its file. One leftover was noted and one must
    // be counted.
    EXPECT_EQ(UnfinishedWrites::removeLeftovers(), 1);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    // Reaped only after the checks: earlier, the process would be gone altogether and the case of
    // a zombie would not be met.
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(UnfinishedWrites, WhatAKilledProgramLeftGoesAtTheNextStartAndNothingElse)
{
    if (qEnvironmentVariableIsSet(kKilledWriterFolder))
        GTEST_SKIP();
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes"));
    // The user's own file of a like name, which nothing of the program noted.
    AtomicFile::writeAll(dir.filePath(QStringLiteral("мой.part")), "mine");

    QProcess killed;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the environment, so the child keeps the locale and other settings of this
    // run and only it takes the role of the killed program.
    environment.insert(QString::fromLatin1(kKilledWriterFolder), dir.path());
    killed.setProcessEnvironment(environment);
    killed.setProcessChannelMode(QProcess::MergedChannels);
    // /proc/self/exe leads to the running test program itself; the filter makes the new process
    // run the one test that writes and gets killed.
    killed.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                 {QStringLiteral("--gtest_filter=UnfinishedWrites.KilledInTheMiddle")});
    ASSERT_TRUE(killed.waitForFinished(60000));
    // An end by a signal shows that the child came as far as its raise. A normal exit would mean
    // that it was skipped or failed on the way, and the merged output is then printed.
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit) << killed.readAll().toStdString();
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 5) << left.join(' ').toStdString(); // the three, the notes and the user's file
    // The folder with the notes is open to its owner alone.
    EXPECT_EQ(modeOf(notes), 0700u);

    // The next start, while another program writes a file of its own.
    UnfinishedWrites::setFolder(notes);
    // Opened after setFolder, so its note lies in the same folder as those of the killed process,
    // and the clean-up has to tell the two apart.
    AtomicFile running(dir.filePath(QStringLiteral("Set.ini")));
    running.open();
    // The backup's temporary file, the restore's .part file and the check folder, which counts as
    // one with the file in it.
    EXPECT_EQ(UnfinishedWrites::removeLeftovers(), 3);
    // The user's file stays though its name ends in .part like the restore's: what is removed goes
    // by the notes and not by the look of a name.
    QStringList expected{QStringLiteral("notes"), QStringLiteral("мой.part"),
                         QFileInfo(running.temporaryPath()).fileName()};
    // Both lists are put in order by the same sort, since the order in which QDir returns names
    // may differ from it.
    expected.sort();
    QStringList now = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    now.sort();
    EXPECT_EQ(now, expected);
    EXPECT_EQ(QDir(notes).entryList(QDir::Files | QDir::Hidden).size(), 1); // the running write's own
    // A commit ends the note as well, so the notes folder is empty afterwards and a later start
    // would find nothing to remove.
    running.commit();
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The folder set here is kept outside this test while dir is about to be deleted, so the
    // setting is replaced before that.
    UnfinishedWrites::setFolder({});
}

// A real full disk: a small tmpfs filled up.
TEST(FullDisk, SettingsAreKeptAndWrittenOnceThereIsRoom)
{
    SmallDisk disk;
    // Mounting may not be possible where the tests run; the test is then skipped with the reason
    // and does not count as failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("Set.ini"));
    AtomicFile::writeAll(path, kOldSettings);
    disk.fill();
    const IniFile ini(path);
    // Tek=0 is no longer than Tek=1, yet the write is refused: in a writable folder the new
    // content is put into a file of its own first, and there is no room for one.
    EXPECT_THROW(ini.writeBool(QStringLiteral("DataBase"), QStringLiteral("Tek"), false), tally::Error);
    try {
        ini.writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), kNewPath);
        ADD_FAILURE() << "no error on a full disk";
    } catch (const tally::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("на диске нет свободного места"))) << e.message().toStdString();
    }
    EXPECT_EQ(readWholeFile(path), kOldSettings);
    // Reading has to go on working on a full disk. In the next line the default is false, so true
    // can only be the stored Tek=1.
    EXPECT_EQ(ini.readString(QStringLiteral("DataBase"), QStringLiteral("Path"), {}), QStringLiteral("/old.fdb"));
    EXPECT_TRUE(ini.readBool(QStringLiteral("DataBase"), QStringLiteral("Tek"), false));

    disk.freeUp();
    // The same object and the same call as the one that failed above: the failure left nothing
    // that hinders a second try.
    ini.writeBool(QStringLiteral("DataBase"), QStringLiteral("Tek"), false);
    EXPECT_FALSE(ini.readBool(QStringLiteral("DataBase"), QStringLiteral("Tek"), true));
    // Besides a forgotten temporary file, this would also show whatever fill had left on the disk
    // after freeUp.
    EXPECT_EQ(filesIn(disk.filePath(QStringLiteral("."))), QStringList{"Set.ini"});
}

// In a read-only folder the file is rewritten in place: on a full disk a
// longer content is refused before a byte changes, a shorter one fits.
TEST(FullDisk, InPlaceRewriteReservesTheRoomFirst)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("Set.ini"));
    const QString folder = disk.filePath(QStringLiteral("."));
    AtomicFile::writeAll(path, kOldSettings);
    disk.fill();
    // Takes away the way through a new file beside Set.ini, so the write has to go into the file
    // itself. The disk is filled first, while the folder still takes files.
    chmod(QFile::encodeName(folder).constData(), 0555);
    {
        const tally::test::AsUnprivilegedUser user({path});
        ASSERT_TRUE(user.ok());
        // Filled to the last byte of its page: the longer text needs a new one.
        const IniFile ini(path);
        try {
            // 5000 characters go beyond one page of 4096 bytes, so the file cannot grow without a
            // new page, which the full disk does not have.
            ini.writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), QString(5000, QLatin1Char('x')));
            ADD_FAILURE() << "no error on a full disk";
        } catch (const tally::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("на диске нет свободного места")))
                << e.message().toStdString();
        }
        // The content has to be intact right after the refusal: once the first bytes were
        // overwritten in place, there would be no other copy to go back to.
        EXPECT_EQ(readWholeFile(path), kOldSettings);
        // Two characters shorter than /old.fdb, so the file shrinks from 38 to 36 bytes and needs
        // no room.
        ini.writeString(QStringLiteral("DataBase"), QStringLiteral("Path"), QStringLiteral("/n.fdb"));
    }
    chmod(QFile::encodeName(folder).constData(), 0777);
    // The exact comparison also proves that the file was cut to its new length; otherwise the last
    // two old bytes would still follow.
    EXPECT_EQ(readWholeFile(path), "; note\n[DataBase]\nPath=/n.fdb\nTek=1\n");
}

TEST(SystemErrors, AreSaidInRussian)
{
    EXPECT_EQ(systemErrorText(ENOSPC), QStringLiteral("на диске нет свободного места"));
    EXPECT_EQ(systemErrorText(EROFS), QStringLiteral("диск доступен только для чтения"));
    EXPECT_EQ(systemErrorText(EACCES), QStringLiteral("нет прав доступа"));
    try {
        // Reading a file that is not there is an error and not an empty content, and the message
        // joins the path with the system's reason.
        readWholeFile(QStringLiteral("/no/such/file.csv"));
        ADD_FAILURE() << "no error";
    } catch (const tally::Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Не удалось прочитать файл «/no/such/file.csv»: нет такого файла или папки"));
    }
}

// ---- numbers and dates ------------------------------------------------------
//
// This suite runs under several process locales (see CMakeLists.txt). The
// texts below are written in the Russian form; under another locale only
// the decimal separator of the process's FormatSettings may differ.

// The locale the test runner asked for is the one the process really has:
// Qt set the C library's locale from the environment, as it does for users.
TEST(ProcessLocale, IsTheOneTheRunnerAskedFor)
{
    const QByteArray wanted = qgetenv("TALLYMOR_TEST_LOCALE");
    if (wanted.isEmpty())
        GTEST_SKIP() << "not started by CTest";
    // Drops the encoding, which Qt's locale names do not carry: ru_RU.UTF-8 becomes ru_RU.
    const QString name = QString::fromLatin1(wanted).section(QLatin1Char('.'), 0, 0);
    EXPECT_EQ(QLocale::system().name(), name);
    // Qt and the C library hold their locales apart, so Qt may know the name while the C library
    // has stayed with its own default; their decimal separators must agree.
    EXPECT_EQ(QString::fromLatin1(localeconv()->decimal_point), QString(QLocale::system().decimalPoint()))
        << "the locale is not installed, so the C library still reads and writes with \".\"";
}

QString inCurrentForm(const char* russian)
{
    QString text = QString::fromUtf8(russian);
    // The expected texts have at most one comma, the decimal one: -2,5E20 becomes -2.5E20 where
    // the separator is a point. Texts without a comma, such as the words for amounts past the
    // limit, stay as they are.
    text.replace(QLatin1Char(','), FormatSettings::current().decimalSeparator);
    return text;
}

struct FloatCase {
    double value;
    const char* text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, GeneralFormWith15Digits)
{
    EXPECT_EQ(floatToText(GetParam().value), inCurrentForm(GetParam().text));
}

// Fifteen significant digits hide what binary storage adds: 2.675 is held as 2.67499999999999982
// and still shows as 2,675. Whole numbers stay plain up to 15 digits (123456789012345), and 1e15
// turns to 1E15. On the small side 0.00001 is plain and 0.000001 becomes 1E-6. Minus zero loses
// its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatText,
    ::testing::Values(FloatCase{0, "0"}, FloatCase{-0.0, "0"}, FloatCase{12.5, "12,5"}, FloatCase{100, "100"},
                      FloatCase{-1234.5, "-1234,5"}, FloatCase{0.1, "0,1"}, FloatCase{2.675, "2,675"},
                      FloatCase{250.5, "250,5"}, FloatCase{10000000000.0, "10000000000"},
                      FloatCase{1.0 / 3, "0,333333333333333"}, FloatCase{double(0.1f), "0,100000001490116"},
                      FloatCase{123456789012345.0, "123456789012345"}, FloatCase{1e15, "1E15"},
                      FloatCase{-2.5e20, "-2,5E20"}, FloatCase{0.00001, "0,00001"}, FloatCase{0.000001, "1E-6"},
                      FloatCase{1.5e-7, "1,5E-7"}, FloatCase{1e300, "1E300"}));

// Every double reads back bit for bit from its exact text, under the
// process's settings; ordinary amounts keep the general form.
class ExactFloatText : public ::testing::TestWithParam<double> {};

TEST_P(ExactFloatText, ReadsBackBitForBit)
{
    const double value = GetParam();
    const QString text = floatToExactText(value);
    const std::optional<double> back = parseFloat(text);
    // ASSERT and not EXPECT, because the next line reads *back, which must not be done on an empty
    // optional.
    ASSERT_TRUE(back.has_value()) << text.toStdString();
    // Compares the bits because == takes 0.0 and -0.0 for equal, and a lost sign of zero would go
    // unnoticed.
    EXPECT_EQ(std::bit_cast<quint64>(*back), std::bit_cast<quint64>(value)) << text.toStdString();
}

// Covers the ends of the range, values below DBL_MIN where precision shrinks, both zeros, and sums
// such as 0.1 + 0.2 that need 17 digits.
INSTANTIATE_TEST_SUITE_P(Extremes, ExactFloatText,
                         ::testing::Values(DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN,
                                           std::numeric_limits<double>::denorm_min(),
                                           -std::numeric_limits<double>::denorm_min(), 1e-310, 2.2250738585072009e-308,
                                           0.0, -0.0, 0.1, -0.1, 1.0 / 3, 0.1 + 0.2, 4220.05, 999999999999999.9,
                                           123456789012345.67, 1e15, 1e300, double(0.1f), 5e-324 * 3,
                                           1.7976931348623157e308));

TEST(ExactFloatTextForm, OrdinaryAmountsKeepTheirForm)
{
    const FormatSettings ru = FormatSettings::russian();
    // Fifteen digits already read back exactly for these, so the exact form must add none: 4220.05
    // stays 4220,05.
    for (const double v : {0.1, 12.5, -1234.5, 1500.5, 4220.05, 1e10, 0.00001, 1.5e-7, 1e300})
        EXPECT_EQ(floatToExactText(v, ru), floatToText(v, ru)) << v;
    EXPECT_EQ(floatToExactText(1.7976931348623157e308, ru), QStringLiteral("1,7976931348623157E308"));
    // With 15 digits this would be 0,3, which reads back as another double, so the longer text is
    // needed.
    EXPECT_EQ(floatToExactText(0.1 + 0.2, ru), QStringLiteral("0,30000000000000004"));
    // Here the exact form parts from floatToText, which gives 0: the sign is one of the bits to be
    // kept.
    EXPECT_EQ(floatToExactText(-0.0, ru), QStringLiteral("-0"));
    EXPECT_EQ(floatToExactText(std::numeric_limits<double>::denorm_min(), ru), QStringLiteral("4,94065645841247E-324"));
}

TEST(FloatTextSeparator, FollowsTheSettingsNotTheProcess)
{
    // The same value is written with two sets of settings within one process, so a formatter that
    // took its separator from the locale would fail one of each pair. 12.25 is exact in binary,
    // which leaves rounding out of it.
    FormatSettings dot = FormatSettings::russian();
    dot.decimalSeparator = QLatin1Char('.');
    EXPECT_EQ(floatToText(12.25, dot), QStringLiteral("12.25"));
    EXPECT_EQ(floatToText(12.25, FormatSettings::russian()), QStringLiteral("12,25"));
    EXPECT_EQ(moneyToText(12.25, dot), QStringLiteral("12.25"));
    EXPECT_EQ(moneyToText(12.25, FormatSettings::russian()), QStringLiteral("12,25"));
}

TEST(CountText, GroupsOfThreeWithTheSettingsSeparator)
{
    FormatSettings fs = FormatSettings::russian();
    // An underscore is no locale's usual separator, so it can only have come from these settings.
    fs.groupSeparator = QLatin1Char('_');
    // Groups are counted from the right, and the minus sign takes no part: -1234 gives -1_234 and
    // 999 gets no separator. The smallest qint64 is included because its positive counterpart does
    // not fit into the type, so a simple change of sign would overflow.
    const struct {
        qint64 value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {999, "999"},
                 {1000, "1_000"},
                 {1234567, "1_234_567"},
                 {-1234, "-1_234"},
                 {std::numeric_limits<qint64>::min(), "-9_223_372_036_854_775_808"}};
    for (const auto& c : cases)
        EXPECT_EQ(countToText(c.value, fs), QString::fromUtf8(c.text)) << c.value;
}

struct MoneyCase {
    double value;
    const char* text;
};

class MoneyText : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyText, EveryDigitUpToTheLimitTwoDecimalsHalfAwayFromZeroAndBeyondItNamed)
{
    EXPECT_EQ(moneyToText(GetParam().value), inCurrentForm(GetParam().text)) << GetParam().value;
}

// Halves are judged by the decimal value and not by the stored bits: 1.005 is held as slightly
// less than that, yet gives 1,01, and 0.205 + 0.41 gives 0,62. Negative halves go away from zero
// (-0.005 to -0,01), but an amount that rounds to zero has no minus sign. 999999999999999 is still
// written out; from 1e15 on, words replace the digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoneyText,
    ::testing::Values(
        MoneyCase{0, "0,00"}, MoneyCase{-0.0, "0,00"}, MoneyCase{-0.001, "0,00"}, MoneyCase{-0.004999, "0,00"},
        MoneyCase{1234.5, "1234,50"}, MoneyCase{-1234.5, "-1234,50"}, MoneyCase{1234567.891, "1234567,89"},
        MoneyCase{0.005, "0,01"}, MoneyCase{-0.005, "-0,01"}, MoneyCase{1.005, "1,01"}, MoneyCase{2.675, "2,68"},
        MoneyCase{-2.675, "-2,68"}, MoneyCase{0.125, "0,13"}, MoneyCase{123456789.126, "123456789,13"},
        MoneyCase{350.5, "350,50"}, MoneyCase{3500, "3500,00"}, MoneyCase{9999999999.0, "9999999999,00"},
        MoneyCase{9999999999.5, "9999999999,50"}, MoneyCase{12345678901.25, "12345678901,25"},
        MoneyCase{-98765432109.0, "-98765432109,00"}, MoneyCase{0.1 + 0.2, "0,30"},
        MoneyCase{100.0 + 250.5 - 300.0, "50,50"},
        // What a sum carries beyond a double's digits is not a kopeck.
        MoneyCase{0.205 + 0.41, "0,62"}, MoneyCase{1.1 + 2.2, "3,30"},
        MoneyCase{12345678901234.56, "12345678901234,56"}, MoneyCase{999999999999999.0, "999999999999999,00"},
        MoneyCase{-999999999999999.0, "-999999999999999,00"},
        MoneyCase{999999999999999.0 + 999999999999999.0, "1 000 000 000 000 000 и больше"},
        MoneyCase{1e15, "1 000 000 000 000 000 и больше"}, MoneyCase{-1e300, "-1 000 000 000 000 000 и меньше"}));

TEST(ParseDate, ShortFormAndLooserForms)
{
    const FormatSettings ru = FormatSettings::russian();
    EXPECT_EQ(parseDate(QStringLiteral("05.03.2010"), ru), QDate(2010, 3, 5));
    // Two-digit years get a century: 10 is read as 2010, and 75 further down as 1975.
    EXPECT_EQ(parseDate(QStringLiteral("5.3.10"), ru), QDate(2010, 3, 5));
    EXPECT_EQ(parseDate(QStringLiteral(" 1.4.2010 "), ru), QDate(2010, 4, 1));
    EXPECT_EQ(parseDate(QStringLiteral("31.12.75"), ru), QDate(1975, 12, 31));
    // A full time after the date is accepted and left out of the result. It has to be complete and
    // possible: 10:00 without seconds and 25:00:00 are among the refused texts below.
    EXPECT_EQ(parseDate(QStringLiteral("01.03.2010 13:45:00"), ru), QDate(2010, 3, 1));
    for (const char* bad :
         {"31.02.2010", "", "abc", "05/03/2010", "05.03.2010 10:00", "05.03.2010 25:00:00", "1.2.3.4", "05..2010"})
        EXPECT_EQ(parseDate(QString::fromUtf8(bad), ru), std::nullopt) << bad;
    // The format gives the order of the parts as well as the separator: with M/d/yyyy, 3/5/2010 is
    // the fifth of March and not the third of May.
    FormatSettings us = ru;
    us.shortDateFormat = QStringLiteral("M/d/yyyy");
    EXPECT_EQ(parseDate(QStringLiteral("3/5/2010"), us), QDate(2010, 3, 5));
}

TEST(ParseDate, LeftOutPartsComeFromTheDefaultsAndADayAloneNeedsAMonth)
{
    const FormatSettings ru = FormatSettings::russian();
    const auto read = [&](const char* text, DateDefaults defaults) {
        // Keeps the day alone and passes a refusal on as an empty optional, so the checks below
        // can compare with plain dates.
        const auto moment = parseDateTime(QString::fromUtf8(text), defaults, ru);
        return moment ? std::optional<QDate>(moment->date()) : std::nullopt;
    };
    // The year and the month that fill in for parts left out of the text: 5 becomes 5 October
    // 2026, and 5.11 takes only the year.
    const DateDefaults october2026{2026, 10};
    EXPECT_EQ(read("5", october2026), QDate(2026, 10, 5));
    EXPECT_EQ(read("05", october2026), QDate(2026, 10, 5));
    EXPECT_EQ(read("5.11", october2026), QDate(2026, 11, 5));
    EXPECT_EQ(read("5.3", DateDefaults{2025, 3}), QDate(2025, 3, 5));
    EXPECT_EQ(read("5.3.2024", october2026), QDate(2024, 3, 5));
    EXPECT_EQ(read("5", DateDefaults{2026, 0}), std::nullopt); // no month to take
    // A trailing separator, a foreign one or a month in words makes the whole text invalid; the
    // readable part is not completed from the defaults.
    for (const char* bad : {"32", "0", "5 октября", "2026-10-05", "5/10/2026", "", "05.", "12345"})
        EXPECT_EQ(read(bad, october2026), std::nullopt) << bad;
    const FormatSettings us = [&] {
        FormatSettings fs = ru;
        fs.shortDateFormat = QStringLiteral("M/d/yyyy");
        return fs;
    }();
    // A lone number is the day even where the format puts the month first: 7 is 7 October, not
    // July.
    EXPECT_EQ(parseDateTime(QStringLiteral("7"), october2026, us)->date(), QDate(2026, 10, 7));
}

// Whatever the program writes as a day reads back as the same moment, under
// the process's own settings.
TEST(DateText, EveryDayTextTheProgramWritesReadsBack)
{
    // Midnight is written without a time, so one second past it must still bring the time into the
    // text. The years 1931 and 2049 check that the century is not lost on the way.
    for (const QDateTime& moment :
         {QDateTime(QDate(2010, 3, 1), QTime(0, 0)), QDateTime(QDate(2010, 3, 1), QTime(13, 45)),
          QDateTime(QDate(1931, 12, 31), QTime(9, 5, 7)), QDateTime(QDate(2049, 1, 9), QTime(0, 0, 1))}) {
        const QString text = dateTimeToText(moment);
        EXPECT_EQ(parseDateTime(text), moment) << qPrintable(text);
    }
}

// Expected values under a locale whose decimal separator is "," and whose
// group separator is a blank (Russian), and under one with "." and ","
// (English, United States).
struct ParseFloatCase {
    const char* text;
    std::optional<double> commaPoint;
    std::optional<double> dotPoint;
};

class ParseFloat : public ::testing::TestWithParam<ParseFloatCase> {};

TEST_P(ParseFloat, DecimalAndGroupSeparatorsOfTheLocale)
{
    // The decimal separator alone picks the column, so a run under one locale checks one set of
    // expectations, and both are covered by running the suite under several.
    const bool dot = FormatSettings::current().decimalSeparator == QLatin1Char('.');
    const auto expected = dot ? GetParam().dotPoint : GetParam().commaPoint;
    EXPECT_EQ(parseFloat(QString::fromUtf8(GetParam().text)), expected) << GetParam().text;
}

constexpr auto none = std::nullopt;

// The same text may differ by locale: 1,500 is 1.5 with a decimal comma and 1500 where the comma
// parts groups. A point is taken as decimal in both, so 12.50 is 12.5. Groups need three digits
// after each separator and one to three in front, hence 1 50 and 1500 000 are refused. A number
// too large for a double, like 1e400, is refused and not read as infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFloat,
    ::testing::Values(
        ParseFloatCase{"12,50", 12.5, none}, ParseFloatCase{"12.50", 12.5, 12.5}, ParseFloatCase{" 7 ", 7.0, 7.0},
        ParseFloatCase{"-3,5", -3.5, none}, ParseFloatCase{"+2", 2.0, 2.0}, ParseFloatCase{",5", 0.5, none},
        ParseFloatCase{".5", 0.5, 0.5}, ParseFloatCase{"5,", 5.0, none}, ParseFloatCase{"1e3", 1000.0, 1000.0},
        ParseFloatCase{"1,5E-2", 0.015, none}, ParseFloatCase{"250.5", 250.5, 250.5},
        // groups of three digits
        ParseFloatCase{"1 500", 1500.0, 1500.0}, ParseFloatCase{"1\u00a0500", 1500.0, 1500.0},
        ParseFloatCase{"1\u202f500,25", 1500.25, none}, ParseFloatCase{"12 345 678", 12345678.0, 12345678.0},
        ParseFloatCase{"-1 500", -1500.0, -1500.0}, ParseFloatCase{"1,500", 1.5, 1500.0},
        ParseFloatCase{"1,500.25", none, 1500.25}, ParseFloatCase{"1,000.5", none, 1000.5},
        ParseFloatCase{"1 50", none, none}, ParseFloatCase{"1 5000", none, none},
        ParseFloatCase{"1500 000", none, none}, ParseFloatCase{"1  500", none, none},
        ParseFloatCase{"1 500 ,5", none, none}, ParseFloatCase{"1,5", 1.5, none}, ParseFloatCase{"0,1 5", none, none},
        // not numbers
        ParseFloatCase{"", none, none}, ParseFloatCase{",", none, none}, ParseFloatCase{"12р", none, none},
        ParseFloatCase{"100р", none, none}, ParseFloatCase{"abc", none, none}, ParseFloatCase{"1e", none, none},
        ParseFloatCase{"1e400", none, none}, ParseFloatCase{"1e999", none, none}, ParseFloatCase{"inf", none, none},
        ParseFloatCase{"1.2.3", none, none}, ParseFloatCase{"--1", none, none}));

struct WholeCase {
    const char* text;
    std::optional<qint32> value;
};

class WholeNumber : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumber, ClassicRules)
{
    EXPECT_EQ(parseWholeNumber(QString::fromUtf8(GetParam().text)), GetParam().value) << GetParam().text;
}

// The signs $ and 0x both start a hexadecimal number, and a minus goes before them: $1F is 16 + 15
// = 31 and -$10 is -16. One above the largest qint32 is refused and does not wrap round. Blanks
// are not trimmed here, unlike in parseFloat, which takes " 7 ".
INSTANTIATE_TEST_SUITE_P(Cases, WholeNumber,
                         ::testing::Values(WholeCase{"0", 0}, WholeCase{"42", 42}, WholeCase{"-7", -7},
                                           WholeCase{"+3", 3}, WholeCase{"$1F", 31}, WholeCase{"-$10", -16},
                                           WholeCase{"0x1f", 31}, WholeCase{"0X0", 0},
                                           WholeCase{"2147483647", 2147483647}, WholeCase{"2147483648", std::nullopt},
                                           WholeCase{"0x", std::nullopt}, WholeCase{"", std::nullopt},
                                           WholeCase{" 1", std::nullopt}, WholeCase{"1.0", std::nullopt},
                                           WholeCase{"yes", std::nullopt}));

TEST(TextToInteger, ErrorNamesTheText)
{
    try {
        // The return value is dropped on purpose: the call is expected to throw, and the message
        // must quote the text so that the user can find it.
        textToInteger(QStringLiteral("05/03"));
        ADD_FAILURE() << "no error";
    } catch (const tally::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'05/03' is not a valid integer value"));
    }
}

TEST(DateText, MidnightIsTheDateAloneOtherTimesAddTheTime)
{
    const FormatSettings ru = FormatSettings::russian();
    // Midnight counts as a day without a time, so a moment that really is at 00:00:00 cannot be
    // told from a plain date in the text.
    EXPECT_EQ(dateTimeToText(QDateTime(QDate(2010, 3, 5), QTime(0, 0)), ru), QStringLiteral("05.03.2010"));
    EXPECT_EQ(dateTimeToText(QDateTime(QDate(2010, 3, 5), QTime(14, 30, 5)), ru),
              QStringLiteral("05.03.2010 14:30:05"));
}

TEST(FormatSettingsFromLocale, CLocaleGetsRussianConventions)
{
    const FormatSettings c = FormatSettings::fromLocale(QLocale::c());
    // Qt's C locale has a point as its decimal separator, so the comma shows that this locale is
    // replaced by the Russian form and not taken as it is.
    EXPECT_EQ(c.decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(c.shortDateFormat, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)).decimalSeparator,
              QLatin1Char('.'));
    EXPECT_EQ(FormatSettings::fromLocale(QLocale(QLocale::Russian, QLocale::Russia)).decimalSeparator,
              QLatin1Char(','));
}

// ---- code page 1251 ----------------------------------------------------------

TEST(Cp1251, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    // An int counter, as a one-byte type could not reach 256 and the loop would not end. The run
    // includes 0x98, which has no character in code page 1251 and must still come back as the same
    // byte.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(encodeCp1251(decodeCp1251(all)), all);
}

TEST(Cp1251, RussianTextMapsToItsBytes)
{
    // The digit 1 is written as \x31 because a plain 1 after \xb9 would be read as a further digit
    // of that escape.
    EXPECT_EQ(encodeCp1251(QStringLiteral("Ёж №1")), QByteArray("\xa8\xe6 \xb9\x31"));
    EXPECT_EQ(decodeCp1251("\xcf\xf0\xe8\xe2\xe5\xf2"), QStringLiteral("Привет"));
}

TEST(Cp1251, CharacterOutsideTheCodePageIsAClearError)
{
    try {
        encodeCp1251(QStringLiteral("Кофе ☕"));
        ADD_FAILURE() << "no error";
    } catch (const tally::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("U+2615"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("1251")));
    }
    // This character lies beyond U+FFFF and takes two units in a QString, so the encoder must
    // refuse a surrogate pair as well as a single unit.
    EXPECT_THROW(encodeCp1251(QStringLiteral("😀")), tally::Error);
    // The euro sign is part of code page 1251, so not being Cyrillic or ASCII is no reason for
    // refusal.
    EXPECT_EQ(decodeCp1251(encodeCp1251(QStringLiteral("Сумма € 5"))), QStringLiteral("Сумма € 5"));
    EXPECT_FALSE(fitsCp1251(QStringLiteral("😀")));
    EXPECT_TRUE(fitsCp1251(QStringLiteral("Сумма € 5")));
}

} // namespace

// The day text of every short date form a system gives, as Qt writes it,
// including forms the prepared writer leaves to Qt.
TEST(DayText, EveryFormAsQtWritesIt)
{
    const QStringList formats{"dd.MM.yyyy", "d.M.yy",     "yyyy-MM-dd",        "MM/dd/yyyy",     "d/M/yyyy",
                              "dd.MM.yy",   "d MMM yyyy", "dddd, d MMMM yyyy", "'день' d.M.yyyy"};
    // Years that need padding (5), are negative (-44) or fill four digits (9999) go beyond
    // ordinary dates. The last entry is an invalid date, for which Qt gives an empty text, and
    // dateToText must do the same.
    const QList<QDate> days{QDate(2026, 3, 5),
                            QDate(1999, 12, 31),
                            QDate(2000, 1, 1),
                            QDate(5, 7, 9),
                            QDate(9999, 12, 31),
                            QDate(-44, 3, 15),
                            QDate()};
    for (const QString& format : formats) {
        FormatSettings fs = FormatSettings::russian();
        fs.shortDateFormat = format;
        // The expected text is computed by Qt for each pair instead of being spelled out, so a
        // format added above is covered for all the days at once.
        for (const QDate& day : days)
            EXPECT_EQ(dateToText(day, fs), day.toString(format))
                << format.toStdString() << ' ' << day.toString(Qt::ISODate).toStdString();
    }
}
