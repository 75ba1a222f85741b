/*
 * Builds CSV fields as UTF-8 bytes at the end of a caller's array. Each append function notes the
 * array's length, writes the plain field after it, then has that tail quoted in place, so fields
 * already there stay untouched. The functions returning a string run the same steps on an empty
 * array and decode the result. Separators and line ends come from the caller or from line().
 */
#include "exchange/csv_text.h"

#include "platform/text/number_text.h"

#include <algorithm>
#include <string>

namespace tally::exchange {

QByteArray CsvText::byteOrderMark()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

namespace {

bool startsLikeAFormula(QStringView value)
{
    static constexpr char16_t kFormulaStarts[] = u"=+-@\t\r";
    // The length 6 leaves out the literal's closing zero, so a value starting with U+0000 does not
    // match.
    return !value.isEmpty() && std::char_traits<char16_t>::find(kFormulaStarts, 6, value.front().unicode());
}

// The bytes from `from` on put in quotes, quotes inside doubled, when they
// hold the separator, a quote or a line break. Each of these is one byte
// in UTF-8 and never part of another character's bytes.
void quoteFrom(QByteArray& utf8, qsizetype from)
{
    const auto special = [](char c) {
        return c == char(CsvText::kSeparator.unicode()) || c == '"' || c == '\n' || c == '\r';
    };
    if (std::none_of(utf8.cbegin() + from, utf8.cend(), special))
        return;
    // The copy is needed because the tail is rewritten over itself: a"b becomes "a""b".
    const QByteArray field = utf8.sliced(from);
    utf8.truncate(from);
    utf8 += '"';
    for (const char c : field) {
        if (c == '"')
            utf8 += '"';
        utf8 += c;
    }
    utf8 += '"';
}

// As QString::toUtf8 appends, without a temporary array for the usual text.
void appendUtf8(QByteArray& utf8, QStringView text)
{
    const qsizetype at = utf8.size();
    // Three bytes per UTF-16 unit is the upper bound, as a surrogate pair takes four for its two
    // units; the unused rest is cut off at the end.
    utf8.resize(at + text.size() * 3);
    char* p = utf8.data() + at;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else {
            // Pairs and strays as Qt writes them.
            utf8.truncate(at);
            utf8 += text.toUtf8();
            return;
        }
    }
    utf8.truncate(p - utf8.constData());
}

} // namespace

void CsvText::appendTextField(QByteArray& utf8, QStringView value)
{
    const qsizetype from = utf8.size();
    // Added before quoting, so the apostrophe lands inside the quotes: =1;2 becomes "'=1;2".
    if (startsLikeAFormula(value))
        utf8 += '\'';
    appendUtf8(utf8, value);
    quoteFrom(utf8, from);
}

void CsvText::appendNumberField(QByteArray& utf8, std::optional<double> value, const text::FormatSettings& fs)
{
    if (!value)
        return;
    const qsizetype from = utf8.size();
    // No apostrophe here: -5 must stay a number although it starts with a minus.
    text::appendFloatExactText(utf8, *value, fs);
    quoteFrom(utf8, from);
}

void CsvText::appendQuoted(QByteArray& utf8, QByteArrayView field)
{
    const qsizetype from = utf8.size();
    utf8 += field;
    quoteFrom(utf8, from);
}

QString CsvText::textField(const QString& value)
{
    QByteArray utf8;
    appendTextField(utf8, value);
    return QString::fromUtf8(utf8);
}

QString CsvText::numberField(std::optional<double> value, const text::FormatSettings& fs)
{
    QByteArray utf8;
    appendNumberField(utf8, value, fs);
    return QString::fromUtf8(utf8);
}

QString CsvText::quoted(const QString& value)
{
    QByteArray utf8;
    appendQuoted(utf8, value.toUtf8());
    return QString::fromUtf8(utf8);
}

QString CsvText::line(const QStringList& fields)
{
    return fields.join(kSeparator) + kLineEnd;
}

} // namespace tally::exchange
