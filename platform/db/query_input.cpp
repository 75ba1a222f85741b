// Building a statement's input message from the values bound by name.

#include "platform/db/message_bytes.h"
#include "platform/db/query_statement.h"
#include "platform/text/cp1251.h"

#include <algorithm>
#include <ibase.h>

namespace tally::db {
namespace {

// Turns values bound by name into the flat input message that Firebird reads for a statement. The
// setters check a value and keep it under its upper-cased name with a type and a null flag; no
// message is touched until bindInput. That step describes the parameters as a shape of types and
// lengths, rebuilds the metadata cached in Prepared only when the shape has changed, then writes
// the values into input_ at the cached offsets.
constexpr unsigned kWin1251 = 52; // Firebird's ids of the character sets we send
constexpr unsigned kOctets = 1;
// Marks a text parameter as raw bytes in a message's shape.
constexpr unsigned kOctetsFlag = 0x10000;

} // namespace

// The name is upper-cased before the lookup, so "id" and "ID" reach the same value. It must occur
// in the parsed SQL, which therefore has to be set before anything is bound.
Query::Value& Query::valueFor(const QString& name)
{
    const QString key = name.toUpper();
    if (!parsed().names.contains(key))
        throw DbError(QStringLiteral("Parameter \"%1\" not found").arg(name));
    return values_[key];
}

// Sets only the type and null flag; the setter then fills the one payload field that belongs to
// the type. Other fields may keep old contents, since bindInput picks the field by type.
Query::Value& Query::bound(const QString& name, Value::Type type, bool present)
{
    Value& v = valueFor(name);
    v.type = type;
    v.null = !present;
    return v;
}

void Query::setInt(const QString& name, std::optional<qint32> value)
{
    // A missing value still records Int32, so null and a number give the message the same shape.
    bound(name, Value::Type::Int32, value.has_value()).integer = value.value_or(0);
}

void Query::setByte(const QString& name, quint8 value)
{
    bound(name, Value::Type::Byte, true).integer = value;
}

void Query::setText(const QString& name, const std::optional<QString>& value)
{
    QByteArray bytes = value ? text::encodeCp1251(*value) : QByteArray();
    // The limit is Firebird's longest VARCHAR in bytes, so it is checked after encoding. Throwing
    // before bound() leaves the earlier value as it was.
    if (bytes.size() > 32765)
        throw DbError(QStringLiteral("Parameter \"%1\": the text is too long").arg(name));
    bound(name, Value::Type::Text, value.has_value()).text = std::move(bytes);
}

void Query::setBytes(const QString& name, const QByteArray& value)
{
    bound(name, Value::Type::Bytes, true).text = value;
}

void Query::setDouble(const QString& name, std::optional<double> value)
{
    bound(name, Value::Type::Double, value.has_value()).number = value.value_or(0);
}

void Query::setSingle(const QString& name, float value)
{
    // Held widened to double; narrowing it back in bindInput restores the same float.
    bound(name, Value::Type::Single, true).number = value;
}

void Query::setDate(const QString& name, const std::optional<QDate>& value)
{
    // A date becomes midnight of that day. An invalid date gives an invalid QDateTime, which
    // setDateTime rejects.
    setDateTime(name, value ? std::optional<QDateTime>(QDateTime(*value, QTime(0, 0))) : std::nullopt);
}

void Query::setDateTime(const QString& name, const std::optional<QDateTime>& value)
{
    if (value && !value->isValid())
        throw DbError(QStringLiteral("Parameter \"%1\": invalid date").arg(name));
    bound(name, Value::Type::Date, value.has_value()).moment = value.value_or(QDateTime());
}

// Works in two passes: the first collects the shape and finds missing values, the second writes
// bytes. Index i means the same parameter in names, shape, values and the offset vectors.
void Query::bindInput(Prepared& p)
{
    const QStringList& names = p.params.names;
    std::vector<std::pair<unsigned, unsigned>> shape;
    shape.reserve(names.size());
    std::vector<const Value*> values;
    values.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto it = values_.find(names[i]);
        if (it == values_.end() || it->second.type == Value::Type::Unset)
            throw DbError(QStringLiteral("No value for parameter \"%1\"").arg(names[i]));
        const Value& v = it->second;
        // The pointers stay good because values_ is only looked up from here on, not added to.
        values.push_back(&v);
        switch (v.type) {
        case Value::Type::Int32:
            shape.emplace_back(SQL_LONG, 4);
            break;
        case Value::Type::Byte:
            shape.emplace_back(SQL_SHORT, 2);
            break;
        case Value::Type::Double:
            shape.emplace_back(SQL_DOUBLE, 8);
            break;
        case Value::Type::Single:
            shape.emplace_back(SQL_FLOAT, 4);
            break;
        case Value::Type::Date:
            shape.emplace_back(SQL_TIMESTAMP, 8);
            break;
        case Value::Type::Text: {
            // The described width keeps the message shape stable between calls.
            const unsigned described = i < qsizetype(p.describedTextLength.size()) ? p.describedTextLength[i] : 0;
            // With a described width of 20, texts of 5 and 12 bytes both give 20 and share a
            // message; one of 30 gives 30 and forces a rebuild.
            shape.emplace_back(SQL_VARYING, std::max<unsigned>(described, unsigned(v.text.size())));
            break;
        }
        case Value::Type::Bytes:
            // Raw bytes use their own length, so a value of another length changes the shape.
            shape.emplace_back(SQL_VARYING | kOctetsFlag, unsigned(v.text.size()));
            break;
        case Value::Type::Unset:
            break;
        }
    }

    if (!p.inMeta || shape != p.inShape) {
        // The old metadata goes first: if building throws, the next call finds none and builds
        // again. A statement without parameters keeps it empty.
        p.inMeta.reset();
        p.inShape.clear();
        if (!shape.empty()) {
            fb::Status st;
            const fb::Ref<Firebird::IMessageMetadata> described(p.statement->getInputMetadata(&st));
            st.check();
            const fb::Ref<Firebird::IMetadataBuilder> builder(described->getBuilder(&st));
            st.check();
            for (unsigned i = 0; i < shape.size(); ++i) {
                const unsigned type = shape[i].first & ~kOctetsFlag;
                // The low bit marks a field as nullable, so SQL_LONG, 496, is sent as 497. Setting
                // it for each parameter lets a value turn null without new metadata.
                builder->setType(&st, i, type | 1u);
                builder->setSubType(&st, i, 0);
                builder->setLength(&st, i, shape[i].second);
                builder->setScale(&st, i, 0);
                if (type == SQL_VARYING)
                    builder->setCharSet(&st, i, (shape[i].first & kOctetsFlag) ? kOctets : kWin1251);
            }
            fb::Ref<Firebird::IMessageMetadata> meta(st.failed() ? nullptr : builder->getMetadata(&st));
            st.check();
            p.inLength = meta->getMessageLength(&st);
            p.inOffsets.resize(shape.size());
            p.inNullOffsets.resize(shape.size());
            for (unsigned i = 0; i < shape.size(); ++i) {
                p.inOffsets[i] = meta->getOffset(&st, i);
                p.inNullOffsets[i] = meta->getNullOffset(&st, i);
            }
            st.check();
            // Stored only after the last check, so metadata is not kept beside offsets that failed
            // to load.
            p.inMeta = std::move(meta);
            p.inShape = shape;
        }
    }

    // Zeroing the whole buffer clears the previous call's values, including the tail of a text
    // shorter than its field.
    input_.assign(p.inMeta ? p.inLength : 0, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        unsigned char* at = input_.data() + p.inOffsets[i];
        const Value& v = *values[i];
        // Firebird reads -1 here as null; the value's own bytes then stay zero.
        writeAs<ISC_SHORT>(input_.data() + p.inNullOffsets[i], v.null ? -1 : 0);
        if (v.null)
            continue;
        switch (v.type) {
        case Value::Type::Int32:
            writeAs<ISC_LONG>(at, ISC_LONG(v.integer));
            break;
        case Value::Type::Byte:
            writeAs<ISC_SHORT>(at, ISC_SHORT(v.integer));
            break;
        case Value::Type::Double:
            writeAs<double>(at, v.number);
            break;
        case Value::Type::Single:
            writeAs<float>(at, float(v.number));
            break;
        case Value::Type::Date: {
            ISC_TIMESTAMP ts;
            const QDate date = v.moment.date();
            const QTime time = v.moment.time();
            ts.timestamp_date =
                fb::util()->encodeDate(unsigned(date.year()), unsigned(date.month()), unsigned(date.day()));
            // Firebird counts time in ten-thousandths of a second, so 250 ms is passed as 2500.
            ts.timestamp_time = fb::util()->encodeTime(unsigned(time.hour()), unsigned(time.minute()),
                                                       unsigned(time.second()), unsigned(time.msec() * 10));
            writeAs(at, ts);
            break;
        }
        case Value::Type::Text:
        case Value::Type::Bytes:
            // A VARYING field starts with a two-byte length, and its characters follow at offset
            // 2.
            writeAs<ISC_USHORT>(at, ISC_USHORT(v.text.size()));
            std::memcpy(at + 2, v.text.constData(), size_t(v.text.size()));
            break;
        case Value::Type::Unset:
            break;
        }
    }
}

} // namespace tally::db
