/*
 * Keeps the rows written by one import in a text file, so that they can be read back later. The
 * file has a fixed first line, four header lines (database, file name, time, row count) and then
 * one tab-separated line per row. keep() writes this order and kept() reads it back, so the two
 * change together, as do rowLine() with rowFrom() and escaped() with unescaped(). A row that does
 * not parse, or a row count that differs, makes kept() return nothing rather than part of an
 * import.
 */
#include "exchange/import_undo_file.h"

#include "platform/text/error.h"
#include "platform/text/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <bit>

namespace tally::exchange {
namespace {

// kept() returns nothing for a file that starts with another line, so a change to the layout of
// the lines needs a change here too, or older files would be read by the new layout.
const QByteArray kFirstLine = QByteArrayLiteral("Tallymor last import 1");
// Has to be a character that escaped() replaces, or a name holding it would split into two fields.
const QChar kGap = QLatin1Char('\t');
// A row's fields; the name last.
constexpr int kRowFields = 10;

// A text in one field of one line: no tabs nor line breaks inside.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is doubled so that it can't be mistaken for the start of an escape: C:\new
        // is kept as C:\\new, and without this it would come back with a line break in place of
        // \n.
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Goes once from left to right and takes the character after a backslash together with it, so \\t
// gives a backslash and a "t", not a tab. Replacing the escapes one kind after another would get
// this wrong. A backslash at the very end stays, and one before an unknown character is dropped.
QString unescaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        out += next == QLatin1Char('t')   ? QChar(QLatin1Char('\t'))
               : next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
               : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                          : next;
    }
    return out;
}

// Empty stands for no value, which keeps it apart from a stored 0.
QString optionalNumber(const auto& value)
{
    return value ? QString::number(*value) : QString();
}

// The order of the fields is the one rowFrom() reads by index. Only the name is free text, so only
// it is escaped.
QByteArray rowLine(const ledger::WrittenEntry& w)
{
    const ledger::IndexedEntry& e = w.entry;
    const QStringList fields{
        optionalNumber(e.id),
        QString::number(e.yearId),
        QString::number(e.monthId),
        QString::number(e.projectId),
        QString::number(int(e.kind)),
        e.day.isValid() ? QString::number(e.day.toJulianDay()) : QString(),
        e.time.isValid() ? QString::number(e.time.msecsSinceStartOfDay()) : QString(),
        // The bits, so the amount reads back exactly as stored.
        e.amount ? QString::number(std::bit_cast<quint64>(*e.amount), 16) : QString(),
        optionalNumber(e.rowNumber),
        escaped(w.name),
    };
    return fields.join(kGap).toUtf8() + '\n';
}

std::optional<ledger::WrittenEntry> rowFrom(const QString& line)
{
    // Empty parts are kept by split(), so an unset field still holds its place and the count stays
    // at kRowFields.
    const QStringList f = line.split(kGap);
    if (f.size() != kRowFields)
        return std::nullopt;
    // Any failed number clears this flag for good. Parsing goes on with 0 in its place, and the
    // last line then refuses the whole row.
    bool ok = true;
    const auto number = [&](const QString& t) {
        bool good = false;
        const qint64 n = t.toLongLong(&good);
        ok = ok && good;
        return n;
    };
    ledger::WrittenEntry w;
    ledger::IndexedEntry& e = w.entry;
    if (!f[0].isEmpty())
        e.id = qint32(number(f[0]));
    // The three ids and the kind may not be empty: an empty text is no number, so the row is
    // refused. The fields tested with isEmpty() just keep their defaults.
    e.yearId = qint32(number(f[1]));
    e.monthId = qint32(number(f[2]));
    e.projectId = qint32(number(f[3]));
    const qint64 kind = number(f[4]);
    ok = ok && (kind == int(ledger::Kind::Expense) || kind == int(ledger::Kind::Income));
    e.kind = ledger::Kind(kind);
    if (!f[5].isEmpty())
        e.day = QDate::fromJulianDay(number(f[5]));
    if (!f[6].isEmpty())
        e.time = QTime::fromMSecsSinceStartOfDay(int(number(f[6])));
    if (!f[7].isEmpty()) {
        bool good = false;
        // Read as unsigned, since the sign bit of a negative amount is the top one: 1.0 is
        // 3ff0000000000000, but -1.0 is bff0000000000000, beyond what a qint64 holds.
        e.amount = std::bit_cast<double>(quint64(f[7].toULongLong(&good, 16)));
        ok = ok && good;
    }
    if (!f[8].isEmpty())
        e.rowNumber = number(f[8]);
    w.name = unescaped(f[9]);
    return ok ? std::optional<ledger::WrittenEntry>(w) : std::nullopt;
}

} // namespace

ImportUndoFile ImportUndoFile::besideMemory(const ImportMemory& memory)
{
    return ImportUndoFile(QFileInfo(memory.path()).dir().filePath(QString::fromLatin1(kFileName)));
}

void ImportUndoFile::keep(const QString& database, const QString& fileName, const QDateTime& when,
                          const ledger::ImportedRows& rows) const
{
    // Nothing takes the place of an earlier file until commit(), so a write that throws leaves the
    // previous import readable.
    text::AtomicFile file(path_);
    file.open();
    file.write(kFirstLine + '\n');
    // The row count goes in ahead of the rows, so that kept() can tell when whole lines are
    // missing at the end.
    for (const QString& line : {database, fileName, when.toString(Qt::ISODateWithMs), QString::number(rows.size())})
        file.write(escaped(line).toUtf8() + '\n');
    for (qsizetype i = 0; i < rows.size(); ++i)
        file.write(rowLine(rows.at(i)));
    file.commit();
}

std::optional<ImportUndoFile::Import> ImportUndoFile::kept() const
{
    if (!QFileInfo::exists(path_))
        return std::nullopt;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || file.readLine().trimmed() != kFirstLine)
        return std::nullopt;
    const auto line = [&] { return unescaped(QString::fromUtf8(file.readLine()).chopped(1)); };
    Import import;
    import.database = line();
    import.fileName = line();
    import.when = QDateTime::fromString(line(), Qt::ISODateWithMs);
    bool counted = false;
    const qsizetype count = line().toLongLong(&counted);
    if (!counted || !import.when.isValid())
        return std::nullopt;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        if (!bytes.endsWith('\n'))
            return std::nullopt; // cut short
        // Only the line break is removed. Trimming would also eat the tab before an empty name or
        // after an empty id, and the row would have too few fields.
        bytes.chop(1);
        const std::optional<ledger::WrittenEntry> row = rowFrom(QString::fromUtf8(bytes));
        if (!row)
            return std::nullopt;
        import.rows.add(*row);
    }
    // Catches a file that ends neatly after a full line: a count of 3 with two good rows gives
    // nothing.
    if (import.rows.size() != count)
        return std::nullopt;
    return import;
}

// A file that is already gone counts as forgotten; only one that exists and can't be removed
// throws.
void ImportUndoFile::forget() const
{
    if (QFileInfo::exists(path_) && !QFile::remove(path_))
        throw Error(QStringLiteral("Не удалось удалить файл «%1»").arg(QDir::toNativeSeparators(path_)));
}

} // namespace tally::exchange
