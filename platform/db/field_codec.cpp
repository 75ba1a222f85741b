/*
 * Turns the raw bytes of one result column into Qt values, choosing the reading by the column's
 * SQL type. The converters lean on each other: numbers held as text are read through asText(),
 * while asText() prints scaled and floating numbers through asDouble(). This cannot loop, because
 * asDouble() asks for text only on text and blob types, and asText() asks for a double only on
 * numeric ones. Date reading meets in asDayAndTime(), on which asDateTime() puts a cache for each
 * thread.
 */
#include "platform/db/field_codec.h"

#include "platform/db/db_error.h"
#include "platform/db/fb_client.h"
#include "platform/db/message_bytes.h"
#include "platform/text/cp1251.h"
#include "platform/text/number_text.h"

#include <QHash>
#include <cmath>
#include <ibase.h>

namespace tally::db::codec {
namespace {

// Firebird keeps NUMERIC and DECIMAL values as integers with a power-of-ten scale, negative for
// decimals: 12345 with scale -2 is 12345 * 10^-2 = 123.45.
double scaled(qint64 value, int scale)
{
    return scale == 0 ? double(value) : double(value) * std::pow(10.0, scale);
}

DayAndTime decodeTimestamp(ISC_DATE date, ISC_TIME time)
{
    unsigned y, m, d, h, mi, s, frac;
    fb::util()->decodeDate(date, &y, &m, &d);
    fb::util()->decodeTime(time, &h, &mi, &s, &frac);
    // The client counts fractions in ten-thousandths of a second and QTime takes milliseconds:
    // 1234 becomes 123 ms, the last digit being dropped.
    return {QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(frac / 10))};
}

} // namespace

qint32 asInteger(const ColumnShape& c, const unsigned char* p, const BlobReader& blob)
{
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (c.scale == 0) {
            const qint64 v = c.type == SQL_SHORT  ? readAs<ISC_SHORT>(p)
                             : c.type == SQL_LONG ? readAs<ISC_LONG>(p)
                                                  : readAs<ISC_INT64>(p);
            return static_cast<qint32>(v);
        }
        // A scaled integer may have decimals, so it is rounded below together with the floating
        // types.
        [[fallthrough]];
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        // nearbyint() follows the current rounding mode, by default halves to even: 2.5 gives 2
        // and 3.5 gives 4.
        return static_cast<qint32>(std::nearbyint(asDouble(c, p, blob)));
    case SQL_BOOLEAN:
        return readAs<FB_BOOLEAN>(p) ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        return text::textToInteger(asText(c, p, blob));
    default:
        throw DbError(QStringLiteral("Field '%1' cannot be read as an integer").arg(c.name));
    }
}

double asDouble(const ColumnShape& c, const unsigned char* p, const BlobReader& blob)
{
    switch (c.type) {
    case SQL_SHORT:
        return scaled(readAs<ISC_SHORT>(p), c.scale);
    case SQL_LONG:
        return scaled(readAs<ISC_LONG>(p), c.scale);
    case SQL_INT64:
        return scaled(readAs<ISC_INT64>(p), c.scale);
    case SQL_FLOAT:
        return readAs<float>(p);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return readAs<double>(p);
    case SQL_BOOLEAN:
        return readAs<FB_BOOLEAN>(p) ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        return text::textToFloat(asText(c, p, blob));
    default:
        throw DbError(QStringLiteral("Field '%1' cannot be read as a number").arg(c.name));
    }
}

QDateTime asDateTime(const ColumnShape& c, const unsigned char* p)
{
    // Building a local QDateTime looks up the zone rules (with TZ unset,
    // the C library checks the zone file each time); a ledger holds few
    // distinct days, so each is built once and then copied.
    quint64 key = 0;
    switch (c.type) {
    case SQL_TIMESTAMP: {
        const auto ts = readAs<ISC_TIMESTAMP>(p);
        // The day fills the upper 32 bits and the time the lower, so two moments never share a
        // key. A DATE column has the key of a TIMESTAMP at midnight of that day and shares its
        // entry.
        key = (quint64(quint32(ts.timestamp_date)) << 32) | quint32(ts.timestamp_time);
        break;
    }
    case SQL_TYPE_DATE:
        key = quint64(quint32(readAs<ISC_DATE>(p))) << 32;
        break;
    default:
        break; // asDayAndTime names the fault
    }
    // One cache for each thread, so no lock is needed.
    thread_local QHash<quint64, QDateTime> built;
    if (const auto found = built.constFind(key); found != built.cend())
        return *found;
    const DayAndTime parts = asDayAndTime(c, p);
    // At 65536 entries the cache is emptied whole. This comes before the insert, as clearing
    // afterwards would invalidate the iterator being returned.
    if (built.size() >= 1 << 16)
        built.clear();
    return *built.insert(key, QDateTime(parts.day, parts.time));
}

DayAndTime asDayAndTime(const ColumnShape& c, const unsigned char* p)
{
    switch (c.type) {
    case SQL_TIMESTAMP: {
        const auto ts = readAs<ISC_TIMESTAMP>(p);
        return decodeTimestamp(ts.timestamp_date, ts.timestamp_time);
    }
    case SQL_TYPE_DATE:
        return decodeTimestamp(readAs<ISC_DATE>(p), 0);
    default:
        throw DbError(QStringLiteral("Field '%1' cannot be read as a date").arg(c.name));
    }
}

// Unlike asText() this keeps the padding of a CHAR column, because a binary value may really end
// in the byte 0x20.
QByteArray asBytes(const ColumnShape& c, const unsigned char* p)
{
    if (c.type == SQL_VARYING)
        return QByteArray(reinterpret_cast<const char*>(p + 2), readAs<ISC_USHORT>(p));
    if (c.type == SQL_TEXT)
        return QByteArray(reinterpret_cast<const char*>(p), qsizetype(c.length));
    throw DbError(QStringLiteral("Field '%1' holds no bytes").arg(c.name));
}

QString asText(const ColumnShape& c, const unsigned char* p, const BlobReader& blob)
{
    switch (c.type) {
    case SQL_VARYING: {
        // A two-byte count stands before the characters, hence p + 2; bytes of the field beyond
        // that count are not part of the value.
        const auto length = readAs<ISC_USHORT>(p);
        return text::decodeCp1251(QByteArrayView(p + 2, length));
    }
    case SQL_TEXT: {
        // CHAR columns come padded with blanks.
        qsizetype length = c.length;
        // "AB" in a five-byte column arrives as "AB" and three blanks and reads as "AB"; a value
        // of blanks alone reads as empty.
        while (length > 0 && p[length - 1] == ' ')
            --length;
        return text::decodeCp1251(QByteArrayView(p, length));
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Whole numbers are printed from 64 bits and not through a double, which holds them all
        // exactly only up to 2^53.
        if (c.scale == 0) {
            const qint64 v = c.type == SQL_SHORT  ? readAs<ISC_SHORT>(p)
                             : c.type == SQL_LONG ? readAs<ISC_LONG>(p)
                                                  : readAs<ISC_INT64>(p);
            return QString::number(v);
        }
        return text::floatToText(asDouble(c, p, blob));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return text::floatToText(asDouble(c, p, blob));
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        return text::dateTimeToText(asDateTime(c, p));
    case SQL_TYPE_TIME: {
        unsigned h, mi, s, frac;
        fb::util()->decodeTime(readAs<ISC_TIME>(p), &h, &mi, &s, &frac);
        // The fraction is left out of the QTime, so the text stops at whole seconds.
        return QTime(int(h), int(mi), int(s)).toString(text::FormatSettings::current().longTimeFormat);
    }
    case SQL_BOOLEAN:
        return readAs<FB_BOOLEAN>(p) ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_BLOB:
        // Here p holds the blob's id, not its contents, so the reader passed in must be callable.
        return text::decodeCp1251(blob(p));
    default:
        throw DbError(QStringLiteral("Field '%1' has a type this program cannot read").arg(c.name));
    }
}

} // namespace tally::db::codec
