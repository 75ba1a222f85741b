#include "platform/text/ini_file.h"

#include "platform/text/cp1251.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/text/safe_file.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace tally::text {
namespace {

struct Lines {
    QStringList lines; // without their line ends
    QString lineEnd = QStringLiteral("\n");
    bool endsWithLineEnd = true;
};

Lines linesOf(const QByteArray& bytes)
{
    Lines result;
    const QString text = decodeCp1251(bytes);
    if (text.isEmpty())
        return result;
    if (text.contains(QStringLiteral("\r\n")))
        result.lineEnd = QStringLiteral("\r\n");
    result.endsWithLineEnd = text.endsWith(QLatin1Char('\n'));
    result.lines = text.split(QLatin1Char('\n'));
    if (result.endsWithLineEnd)
        result.lines.removeLast();
    for (QString& line : result.lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return result;
}

// A missing file has no lines; nullopt when the file is there but cannot be read.
std::optional<Lines> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path) ? std::nullopt : std::optional<Lines>(Lines{});
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return linesOf(bytes);
}

std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key sits: the line of the key, and the range of its section.
struct Position {
    qsizetype sectionHeader = -1; // line index of the section header
    qsizetype lastInSection = -1; // last non-blank line of the section
    qsizetype keyLine = -1;
};

Position locate(const QStringList& lines, const QString& section, const QString& key)
{
    Position pos;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (inSection)
                break; // the first matching section is the one that counts
            inSection = sameName(*name, section);
            if (inSection)
                pos.sectionHeader = pos.lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            pos.lastInSection = i;
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && pos.keyLine < 0 && sameName(lines[i].left(eq).trimmed(), key))
            pos.keyLine = i;
    }
    return pos;
}

QString valueOf(const QString& line)
{
    QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q)
            value = value.mid(1, value.size() - 2);
    }
    return value.left(IniFile::kMaxValueLength);
}

} // namespace

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    // An unreadable file reads as an empty one.
    const Lines file = readLines(path_).value_or(Lines{});
    const Position pos = locate(file.lines, section, key);
    return pos.keyLine < 0 ? defaultValue : valueOf(file.lines[pos.keyLine]);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    const auto number = parseWholeNumber(readString(section, key, QString()));
    return number ? *number != 0 : defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) const
{
    const QString fullPath = QFileInfo(path_).absoluteFilePath();
    // A line break would end the line early and start a line of its own.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw Error(
            QStringLiteral("Значение %1 содержит перевод строки и не может быть записано в %2").arg(key, fullPath));
    const std::optional<Lines> read = readLines(path_);
    // Written back as empty plus one key, it would lose every other line.
    if (!read)
        throw Error(QStringLiteral("Не могу прочитать %1; файл оставлен как есть").arg(fullPath));
    Lines file = *read;
    const QString entry = key + QLatin1Char('=') + value;
    const Position pos = locate(file.lines, section, key);
    if (pos.keyLine >= 0) {
        file.lines[pos.keyLine] = entry;
    } else if (pos.sectionHeader >= 0) {
        file.lines.insert(pos.lastInSection + 1, entry);
    } else {
        file.lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }
    const QByteArray bytes = encodeCp1251(file.lines.join(file.lineEnd) + file.lineEnd);

    AtomicFile::writeAll(path_, bytes);
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) const
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace tally::text
