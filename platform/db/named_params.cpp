/*
 * Replaces ":name" parameters with "?" in one pass from left to right and collects the names in
 * the same order. Quoted text and comments are copied whole, so a colon inside them is never taken
 * for a parameter. For example, "A = :id OR B = :Id" gives "A = ? OR B = ?" with the names ID and
 * ID.
 */
#include "platform/db/named_params.h"

namespace tally::db {
namespace {

bool startsName(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// Digits and "$" may follow but not start a name: ":A$1" is a parameter, ":1" is copied as it
// stands.
bool continuesName(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

NamedParams NamedParams::parse(const QString& text)
{
    NamedParams out;
    out.sql.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        out.sql += QStringView(text).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted string or identifier; a doubled quote stays inside.
            qsizetype j = i + 1;
            // In 'it''s' the doubled quote is stepped over as a pair. An unclosed quote runs to
            // the end of the text.
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            copyUntil(j);
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            copyUntil(end < 0 ? n : end);
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            copyUntil(end < 0 ? n : end + 2);
        } else if (c == QLatin1Char(':') && i + 1 < n && startsName(text[i + 1])) {
            qsizetype j = i + 2;
            while (j < n && continuesName(text[j]))
                ++j;
            out.names << text.mid(i + 1, j - i - 1).toUpper();
            out.sql += QLatin1Char('?');
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace tally::db
