/*
 * Stores import mappings, picker folders and naming rules as single lines of text in three
 * sections of an INI file, and reads them back. A mapping is found by a hash of its file's title
 * line, a folder by its picker's name, a rule by its number from 1 up to the stored count. Writing
 * flattens texts so that tabs can separate the parts; reading checks the number of parts and skips
 * what does not fit.
 */
#include "exchange/import_memory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace tally::exchange {
namespace {

const QString kMappings = QStringLiteral("Mappings");
const QString kFolders = QStringLiteral("Folders");
const QString kRules = QStringLiteral("Rules");
// Separates the parts of a mapping and of a rule; flat() keeps it out of the texts written
// between.
const QChar kGap = QLatin1Char('\t');
// Marks a fixed value in a mapping's text; a column is a number.
const QChar kFixedMark = QLatin1Char('=');
// Ends a rule's line, so that the file's reading (which trims blanks and
// quotes around a value) leaves an empty name or a quote at the end alone.
const QString kEnd = QStringLiteral("|");

// Texts go into one line of the file: no tabs nor line breaks inside.
QString flat(const QString& text)
{
    QString t = text;
    for (const QChar c : {QLatin1Char('\t'), QLatin1Char('\r'), QLatin1Char('\n')})
        t.replace(c, QLatin1Char(' '));
    return t;
}

} // namespace

ImportMemory ImportMemory::besideSettings(const QString& settingsPath)
{
    return ImportMemory(QFileInfo(settingsPath).dir().filePath(QString::fromLatin1(kFileName)));
}

// Titles that differ only in case or in blanks around them give the same key, while another order
// of columns gives another one. The 20 hex digits kept are 80 bits of the hash.
QString ImportMemory::titleKey(const QStringList& titles)
{
    QStringList normal;
    for (const QString& t : titles)
        normal << t.trimmed().toCaseFolded();
    // A key of fixed length whatever the titles hold.
    return QString::fromLatin1(
        QCryptographicHash::hash(normal.join(kGap).toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

QString ImportMemory::mappingText(const ImportMapping& m)
{
    // mappingFromText reads these parts by position and expects the leading "1", so a change to
    // their order or number has to be made in both functions.
    QStringList parts{QStringLiteral("1"),
                      QString::number(int(m.headerRow)),
                      QString::number(int(m.kindRule)),
                      QString::number(m.creditColumn),
                      QString::number(m.statusColumn),
                      flat(m.goodStatuses.join(QLatin1Char('|'))),
                      QString::number(int(m.keepTime))};
    // A field is written either as its fixed value or as its column; when both are set, the fixed
    // value is the one kept.
    for (int f = 0; f < kImportFieldCount; ++f)
        parts << (m.fixed[size_t(f)] ? kFixedMark + flat(*m.fixed[size_t(f)]) : QString::number(m.column[size_t(f)]));
    return parts.join(kGap);
}

std::optional<ImportMapping> ImportMemory::mappingFromText(const QString& text)
{
    const QStringList parts = text.split(kGap);
    if (parts.size() != 7 + kImportFieldCount || parts[0] != QLatin1String("1"))
        return std::nullopt;
    bool ok = true;
    // One bad number spoils the whole mapping: ok stays false from then on, and the half-filled
    // result is dropped at the end.
    const auto number = [&](const QString& t) {
        bool good = false;
        const int n = t.toInt(&good);
        ok = ok && good && n >= ImportMapping::kNoColumn && n <= CsvSource::kMaxFields;
        return n;
    };
    ImportMapping m;
    m.headerRow = number(parts[1]) != 0;
    const int rule = number(parts[2]);
    // A number above PlusIsIncome refuses the mapping; the max below keeps a negative one out of
    // the cast to the enumeration.
    ok = ok && rule <= int(ImportMapping::KindRule::PlusIsIncome);
    m.kindRule = ImportMapping::KindRule(std::max(rule, 0));
    m.creditColumn = number(parts[3]);
    m.statusColumn = number(parts[4]);
    // Splitting an empty text would give a list of one empty status instead of no statuses.
    if (!parts[5].isEmpty())
        m.goodStatuses = parts[5].split(QLatin1Char('|'));
    m.keepTime = number(parts[6]) != 0;
    for (int f = 0; f < kImportFieldCount; ++f) {
        const QString& p = parts[7 + f];
        if (p.startsWith(kFixedMark))
            m.fixed[size_t(f)] = p.mid(1);
        else
            m.column[size_t(f)] = number(p);
    }
    return ok ? std::optional<ImportMapping>(m) : std::nullopt;
}

std::optional<ImportMapping> ImportMemory::mappingFor(const QStringList& titles) const
{
    const QString text = file_.readString(kMappings, titleKey(titles), QString());
    return text.isEmpty() ? std::nullopt : mappingFromText(text);
}

void ImportMemory::rememberMapping(const QStringList& titles, const ImportMapping& mapping) const
{
    file_.writeString(kMappings, titleKey(titles), mappingText(mapping));
}

QString ImportMemory::folder(const QString& picker) const
{
    const QString folder = file_.readString(kFolders, picker, QString());
    // A remembered folder that has since been deleted or is out of reach counts as none.
    return QFileInfo(folder).isDir() ? folder : QString();
}

void ImportMemory::rememberFolder(const QString& picker, const QString& folder) const
{
    if (folder != file_.readString(kFolders, picker, QString()))
        file_.writeString(kFolders, picker, flat(folder));
}

QList<ImportRule> ImportMemory::rules() const
{
    QList<ImportRule> out;
    // A count that is missing or not a number reads as 0, hence no rules.
    const int count = file_.readString(kRules, QStringLiteral("Count"), QStringLiteral("0")).toInt();
    for (int i = 1; i <= count; ++i) {
        const QStringList parts = file_.readString(kRules, QStringLiteral("Rule%1").arg(i), QString()).split(kGap);
        // A line that lacks its end mark or has a blank text to look for is skipped; the rules
        // after it are still read.
        if (parts.size() == 4 && parts[3] == kEnd && !parts[0].trimmed().isEmpty())
            out.append({parts[0], parts[1], parts[2]});
    }
    return out;
}

void ImportMemory::setRules(const QList<ImportRule>& rules) const
{
    // The count last: a failure half way leaves the old count, which reads
    // only rules written whole.
    for (qsizetype i = 0; i < rules.size(); ++i)
        file_.writeString(
            kRules, QStringLiteral("Rule%1").arg(i + 1),
            QStringList{flat(rules[i].contains), flat(rules[i].project), flat(rules[i].name), kEnd}.join(kGap));
    // Lines beyond the count may remain from a longer list: when three rules replace five, Rule4
    // and Rule5 stay in the file, but rules() stops at 3.
    file_.writeString(kRules, QStringLiteral("Count"), QString::number(rules.size()));
}

} // namespace tally::exchange
