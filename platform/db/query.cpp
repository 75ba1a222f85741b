#include "platform/db/query.h"

#include "platform/db/database.h"
#include "platform/db/fb_client.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"
#include "platform/text/number_text.h"

#include <cmath>
#include <cstring>
#include <ibase.h>

namespace tally::db {
namespace {

constexpr unsigned kWin1251 = 52; // Firebird's ids of the character sets we send
constexpr unsigned kOctets = 1;
// Marks a text parameter as raw bytes in a message's shape.
constexpr unsigned kOctetsFlag = 0x10000;

quint64 g_prepared = 0;
quint64 g_executed = 0;

template <class T>
T readAs(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void writeAs(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

double scaled(qint64 value, int scale)
{
    return scale == 0 ? double(value) : double(value) * std::pow(10.0, scale);
}

QDateTime decodeTimestamp(ISC_DATE date, ISC_TIME time)
{
    unsigned y, m, d, h, mi, s, frac;
    fb::util()->decodeDate(date, &y, &m, &d);
    fb::util()->decodeTime(time, &h, &mi, &s, &frac);
    return QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(frac / 10)));
}

} // namespace

struct Query::Column {
    QString name;
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

struct Query::Prepared {
    Firebird::IStatement* statement = nullptr;
    NamedParams params;
    bool hasCursor = false;
    // Output: the server's own description of the result.
    Firebird::IMessageMetadata* outMeta = nullptr;
    unsigned outLength = 0;
    std::vector<Column> columns;
    // Input: the longest text each parameter is described with, and the
    // message built for the types last bound.
    std::vector<unsigned> describedTextLength;
    Firebird::IMessageMetadata* inMeta = nullptr;
    unsigned inLength = 0;
    std::vector<std::pair<unsigned, unsigned>> inShape; // (type, length)
    std::vector<unsigned> inOffsets;
    std::vector<unsigned> inNullOffsets;

    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared()
    {
        fb::release(inMeta);
        fb::release(outMeta);
        if (statement) {
            fb::Status st;
            statement->free(&st);
            if (st.failed())
                statement->release();
        }
    }
};

// ---- Field --------------------------------------------------------------

const QString& Field::name() const
{
    return query_.current_->columns[column_].name;
}

const unsigned char* Field::data() const
{
    const unsigned char* row = query_.currentRow();
    if (!row)
        return nullptr;
    const Query::Column& c = query_.current_->columns[column_];
    if (readAs<ISC_SHORT>(row + c.nullOffset) != 0)
        return nullptr;
    return row + c.offset;
}

bool Field::isNull() const
{
    return data() == nullptr;
}

qint32 Field::asInteger() const
{
    const unsigned char* p = data();
    if (!p)
        return 0;
    const Query::Column& c = query_.current_->columns[column_];
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (c.scale == 0) {
            const qint64 v = c.type == SQL_SHORT ? readAs<ISC_SHORT>(p)
                : c.type == SQL_LONG ? readAs<ISC_LONG>(p) : readAs<ISC_INT64>(p);
            return static_cast<qint32>(v);
        }
        [[fallthrough]];
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return static_cast<qint32>(std::nearbyint(asDouble()));
    case SQL_BOOLEAN:
        return readAs<FB_BOOLEAN>(p) ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        return text::textToInteger(asText());
    default:
        throw DbError(QStringLiteral("Field '%1' cannot be read as an integer").arg(c.name));
    }
}

double Field::asDouble() const
{
    const unsigned char* p = data();
    if (!p)
        return 0;
    const Query::Column& c = query_.current_->columns[column_];
    switch (c.type) {
    case SQL_SHORT: return scaled(readAs<ISC_SHORT>(p), c.scale);
    case SQL_LONG: return scaled(readAs<ISC_LONG>(p), c.scale);
    case SQL_INT64: return scaled(readAs<ISC_INT64>(p), c.scale);
    case SQL_FLOAT: return readAs<float>(p);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return readAs<double>(p);
    case SQL_BOOLEAN: return readAs<FB_BOOLEAN>(p) ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: return text::textToFloat(asText());
    default:
        throw DbError(QStringLiteral("Field '%1' cannot be read as a number").arg(c.name));
    }
}

QDateTime Field::asDateTime() const
{
    const unsigned char* p = data();
    if (!p)
        return {};
    const Query::Column& c = query_.current_->columns[column_];
    switch (c.type) {
    case SQL_TIMESTAMP: {
        const auto ts = readAs<ISC_TIMESTAMP>(p);
        return decodeTimestamp(ts.timestamp_date, ts.timestamp_time);
    }
    case SQL_TYPE_DATE: return decodeTimestamp(readAs<ISC_DATE>(p), 0);
    default:
        throw DbError(QStringLiteral("Field '%1' cannot be read as a date").arg(c.name));
    }
}

QByteArray Field::asBytes() const
{
    const unsigned char* p = data();
    if (!p)
        return {};
    const Query::Column& c = query_.current_->columns[column_];
    if (c.type == SQL_VARYING)
        return QByteArray(reinterpret_cast<const char*>(p + 2), readAs<ISC_USHORT>(p));
    if (c.type == SQL_TEXT)
        return QByteArray(reinterpret_cast<const char*>(p), qsizetype(c.length));
    throw DbError(QStringLiteral("Field '%1' holds no bytes").arg(c.name));
}

QString Field::asText() const
{
    const unsigned char* p = data();
    if (!p)
        return {};
    const Query::Column& c = query_.current_->columns[column_];
    switch (c.type) {
    case SQL_VARYING: {
        const auto length = readAs<ISC_USHORT>(p);
        return text::decodeCp1251(QByteArrayView(p + 2, length));
    }
    case SQL_TEXT: {
        // CHAR columns come padded with blanks.
        qsizetype length = c.length;
        while (length > 0 && p[length - 1] == ' ')
            --length;
        return text::decodeCp1251(QByteArrayView(p, length));
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (c.scale == 0) {
            const qint64 v = c.type == SQL_SHORT ? readAs<ISC_SHORT>(p)
                : c.type == SQL_LONG ? readAs<ISC_LONG>(p) : readAs<ISC_INT64>(p);
            return QString::number(v);
        }
        return text::floatToText(asDouble());
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return text::floatToText(asDouble());
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        return text::dateTimeToText(asDateTime());
    case SQL_TYPE_TIME: {
        unsigned h, mi, s, frac;
        fb::util()->decodeTime(readAs<ISC_TIME>(p), &h, &mi, &s, &frac);
        return QTime(int(h), int(mi), int(s)).toString(text::FormatSettings::current().longTimeFormat);
    }
    case SQL_BOOLEAN:
        return readAs<FB_BOOLEAN>(p) ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_BLOB: {
        auto& query = const_cast<Query&>(query_);
        fb::Status st;
        auto quad = readAs<ISC_QUAD>(p);
        Firebird::IBlob* blob = query.database().handle()->openBlob(
            &st, query.transaction().handle(), &quad, 0, nullptr);
        st.check();
        QByteArray bytes;
        char chunk[8192];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
            if (st.failed()) {
                blob->release();
                st.check();
            }
            bytes.append(chunk, got);
            if (r != Firebird::IStatus::RESULT_OK && r != Firebird::IStatus::RESULT_SEGMENT)
                break;
        }
        blob->close(&st);
        if (st.failed())
            blob->release();
        return text::decodeCp1251(bytes);
    }
    default:
        throw DbError(QStringLiteral("Field '%1' has a type this program cannot read").arg(c.name));
    }
}

// ---- Query --------------------------------------------------------------

Query::Query(Database& database, Transaction& transaction) : Dataset(database, transaction) {}

Query::~Query()
{
    releaseStatements();
}

quint64 Query::preparedCount() { return g_prepared; }
quint64 Query::executedCount() { return g_executed; }

void Query::clearSql()
{
    close();
    sql_.clear();
    parsed_.reset();
    values_.clear();
}

void Query::addSql(const QString& line)
{
    close();
    sql_ << line;
    parsed_.reset();
    values_.clear();
}

const NamedParams& Query::parsed()
{
    if (!parsed_)
        parsed_ = std::make_unique<NamedParams>(NamedParams::parse(sqlText()));
    return *parsed_;
}

Query::Value& Query::valueFor(const QString& name)
{
    const QString key = name.toUpper();
    if (!parsed().names.contains(key))
        throw DbError(QStringLiteral("Parameter \"%1\" not found").arg(name));
    return values_[key];
}

void Query::setInt(const QString& name, qint32 value)
{
    Value& v = valueFor(name);
    v.type = Value::Type::Int32;
    v.integer = value;
}

void Query::setByte(const QString& name, quint8 value)
{
    Value& v = valueFor(name);
    v.type = Value::Type::Byte;
    v.integer = value;
}

void Query::setText(const QString& name, const QString& value)
{
    Value& v = valueFor(name);
    v.text = text::encodeCp1251(value);
    if (v.text.size() > 32765)
        throw DbError(QStringLiteral("Parameter \"%1\": the text is too long").arg(name));
    v.type = Value::Type::Text;
}

void Query::setBytes(const QString& name, const QByteArray& value)
{
    Value& v = valueFor(name);
    v.type = Value::Type::Bytes;
    v.text = value;
}

void Query::setNull(const QString& name)
{
    Value& v = valueFor(name);
    v.type = Value::Type::Null;
}

void Query::setDouble(const QString& name, double value)
{
    Value& v = valueFor(name);
    v.type = Value::Type::Double;
    v.number = value;
}

void Query::setSingle(const QString& name, float value)
{
    Value& v = valueFor(name);
    v.type = Value::Type::Single;
    v.number = value;
}

void Query::setDate(const QString& name, const QDate& value)
{
    setDateTime(name, QDateTime(value, QTime(0, 0)));
}

void Query::setDateTime(const QString& name, const QDateTime& value)
{
    if (!value.isValid())
        throw DbError(QStringLiteral("Parameter \"%1\": invalid date").arg(name));
    Value& v = valueFor(name);
    v.type = Value::Type::Date;
    v.moment = value;
}

Query::Prepared& Query::prepare()
{
    ensureConnected();
    const QString text = sqlText();
    if (const auto it = statements_.find(text); it != statements_.end())
        return *it->second;

    auto p = std::make_unique<Prepared>();
    p->params = parsed();
    const QByteArray sql = text::encodeCp1251(p->params.sql);
    fb::Status st;
    p->statement = database().handle()->prepare(&st, transaction().handle(), 0, sql.constData(),
                                               Database::kDialect,
                                               Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    if (st.failed()) {
        p->statement = nullptr;
        st.check();
    }
    ++g_prepared;
    p->hasCursor = (p->statement->getFlags(&st) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
    st.check();

    p->outMeta = p->statement->getOutputMetadata(&st);
    st.check();
    const unsigned count = p->outMeta->getCount(&st);
    p->outLength = p->outMeta->getMessageLength(&st);
    st.check();
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        c.name = text::decodeCp1251(p->outMeta->getAlias(&st, i));
        c.type = p->outMeta->getType(&st, i) & ~1u;
        c.subType = p->outMeta->getSubType(&st, i);
        c.length = p->outMeta->getLength(&st, i);
        c.scale = p->outMeta->getScale(&st, i);
        c.offset = p->outMeta->getOffset(&st, i);
        c.nullOffset = p->outMeta->getNullOffset(&st, i);
        st.check();
        p->columns.push_back(std::move(c));
    }

    Firebird::IMessageMetadata* described = p->statement->getInputMetadata(&st);
    st.check();
    const unsigned inCount = described->getCount(&st);
    for (unsigned i = 0; i < inCount; ++i) {
        const unsigned type = described->getType(&st, i) & ~1u;
        p->describedTextLength.push_back(type == SQL_VARYING || type == SQL_TEXT ? described->getLength(&st, i) : 0);
    }
    described->release();
    st.check();

    Prepared& ref = *p;
    statements_.emplace(text, std::move(p));
    return ref;
}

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
        values.push_back(&v);
        switch (v.type) {
        case Value::Type::Int32: shape.emplace_back(SQL_LONG, 4); break;
        case Value::Type::Byte: shape.emplace_back(SQL_SHORT, 2); break;
        case Value::Type::Double: shape.emplace_back(SQL_DOUBLE, 8); break;
        case Value::Type::Single: shape.emplace_back(SQL_FLOAT, 4); break;
        case Value::Type::Date: shape.emplace_back(SQL_TIMESTAMP, 8); break;
        case Value::Type::Text: {
            // The described width keeps the message shape stable between calls.
            const unsigned described = i < qsizetype(p.describedTextLength.size()) ? p.describedTextLength[i] : 0;
            shape.emplace_back(SQL_VARYING, std::max<unsigned>(described, unsigned(v.text.size())));
            break;
        }
        case Value::Type::Bytes: shape.emplace_back(SQL_VARYING | kOctetsFlag, unsigned(v.text.size())); break;
        case Value::Type::Null: shape.emplace_back(SQL_VARYING, 1); break;
        case Value::Type::Unset: break;
        }
    }

    if (!p.inMeta || shape != p.inShape) {
        fb::release(p.inMeta);
        p.inShape.clear();
        if (!shape.empty()) {
            fb::Status st;
            Firebird::IMessageMetadata* described = p.statement->getInputMetadata(&st);
            st.check();
            Firebird::IMetadataBuilder* builder = described->getBuilder(&st);
            described->release();
            st.check();
            for (unsigned i = 0; i < shape.size(); ++i) {
                const unsigned type = shape[i].first & ~kOctetsFlag;
                builder->setType(&st, i, type | 1u);
                builder->setSubType(&st, i, 0);
                builder->setLength(&st, i, shape[i].second);
                builder->setScale(&st, i, 0);
                if (type == SQL_VARYING)
                    builder->setCharSet(&st, i, (shape[i].first & kOctetsFlag) ? kOctets : kWin1251);
            }
            Firebird::IMessageMetadata* meta = st.failed() ? nullptr : builder->getMetadata(&st);
            builder->release();
            st.check();
            p.inMeta = meta;
            p.inLength = meta->getMessageLength(&st);
            p.inOffsets.resize(shape.size());
            p.inNullOffsets.resize(shape.size());
            for (unsigned i = 0; i < shape.size(); ++i) {
                p.inOffsets[i] = meta->getOffset(&st, i);
                p.inNullOffsets[i] = meta->getNullOffset(&st, i);
            }
            st.check();
            p.inShape = shape;
        }
    }

    input_.assign(p.inMeta ? p.inLength : 0, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        unsigned char* at = input_.data() + p.inOffsets[i];
        writeAs<ISC_SHORT>(input_.data() + p.inNullOffsets[i], 0);
        const Value& v = *values[i];
        switch (v.type) {
        case Value::Type::Int32: writeAs<ISC_LONG>(at, ISC_LONG(v.integer)); break;
        case Value::Type::Byte: writeAs<ISC_SHORT>(at, ISC_SHORT(v.integer)); break;
        case Value::Type::Double: writeAs<double>(at, v.number); break;
        case Value::Type::Single: writeAs<float>(at, float(v.number)); break;
        case Value::Type::Date: {
            ISC_TIMESTAMP ts;
            const QDate date = v.moment.date();
            const QTime time = v.moment.time();
            ts.timestamp_date = fb::util()->encodeDate(unsigned(date.year()), unsigned(date.month()),
                                                       unsigned(date.day()));
            ts.timestamp_time = fb::util()->encodeTime(unsigned(time.hour()), unsigned(time.minute()),
                                                       unsigned(time.second()), unsigned(time.msec() * 10));
            writeAs(at, ts);
            break;
        }
        case Value::Type::Text:
        case Value::Type::Bytes:
            writeAs<ISC_USHORT>(at, ISC_USHORT(v.text.size()));
            std::memcpy(at + 2, v.text.constData(), size_t(v.text.size()));
            break;
        case Value::Type::Null:
            writeAs<ISC_SHORT>(input_.data() + p.inNullOffsets[i], -1);
            break;
        case Value::Type::Unset: break;
        }
    }
}

void Query::run(Prepared& p, bool keepRows)
{
    fb::Status st;
    rowCount_ = 0;
    row_ = -1;
    firstKept_ = 0;
    streaming_ = forwardOnly_;
    if (p.hasCursor) {
        cursor_ = p.statement->openCursor(&st, transaction().handle(), p.inMeta,
                                          p.inMeta ? input_.data() : nullptr, p.outMeta, 0);
        if (st.failed()) {
            cursor_ = nullptr;
            st.check();
        }
        fetchedAll_ = false;
    } else {
        // A statement with RETURNING gives its one row without a cursor.
        rows_.assign(p.outLength, 0);
        p.statement->execute(&st, transaction().handle(), p.inMeta, p.inMeta ? input_.data() : nullptr,
                             p.columns.empty() ? nullptr : p.outMeta,
                             p.columns.empty() ? nullptr : rows_.data());
        st.check();
        rowCount_ = p.columns.empty() ? 0 : 1;
        fetchedAll_ = true;
    }
    ++g_executed;
    current_ = &p;
    if (keepRows) {
        open_ = true;
        first();
    } else {
        close();
    }
}

void Query::open()
{
    close();
    Prepared& p = prepare();
    bindInput(p);
    run(p, true);
}

void Query::exec()
{
    close();
    Prepared& p = prepare();
    bindInput(p);
    run(p, false);
}

void Query::close()
{
    if (cursor_) {
        fb::Status st;
        cursor_->close(&st);
        if (st.failed())
            cursor_->release();
        cursor_ = nullptr;
    }
    open_ = false;
    eof_ = true;
    rowCount_ = 0;
    row_ = -1;
    firstKept_ = 0;
    fetchedAll_ = true;
}

void Query::releaseStatements()
{
    close();
    current_ = nullptr;
    statements_.clear();
}

bool Query::fetchRow()
{
    if (fetchedAll_)
        return false;
    const unsigned length = current_->outLength;
    fb::Status st;
    if (streaming_) {
        // The row read replaces the one kept, only once there is one.
        spare_.resize(length);
        const int r = cursor_->fetchNext(&st, spare_.data());
        st.check();
        if (r == Firebird::IStatus::RESULT_OK) {
            rows_.swap(spare_);
            firstKept_ = rowCount_++;
            return true;
        }
    } else {
        rows_.resize(size_t(rowCount_ + 1) * length);
        const int r = cursor_->fetchNext(&st, rows_.data() + size_t(rowCount_) * length);
        st.check();
        if (r == Firebird::IStatus::RESULT_OK) {
            ++rowCount_;
            return true;
        }
        rows_.resize(size_t(rowCount_) * length);
    }
    fetchedAll_ = true;
    cursor_->close(&st);
    if (st.failed())
        cursor_->release();
    cursor_ = nullptr;
    return false;
}

void Query::first()
{
    if (!open_)
        throw DbError(QStringLiteral("Dataset is not open"));
    if (firstKept_ > 0)
        throw DbError(QStringLiteral("A forward-only dataset cannot go back to its first row"));
    if (rowCount_ == 0)
        fetchRow();
    row_ = rowCount_ > 0 ? 0 : -1;
    eof_ = rowCount_ == 0;
}

void Query::next()
{
    if (!open_)
        throw DbError(QStringLiteral("Dataset is not open"));
    if (eof_)
        return;
    if (row_ + 1 < rowCount_ || fetchRow())
        ++row_;
    else
        eof_ = true;
}

void Query::last()
{
    if (!open_)
        throw DbError(QStringLiteral("Dataset is not open"));
    while (fetchRow()) {
    }
    row_ = rowCount_ - 1;
    eof_ = rowCount_ == 0;
}

const unsigned char* Query::currentRow() const
{
    if (!open_ || row_ < firstKept_ || row_ < 0 || !current_)
        return nullptr;
    return rows_.data() + size_t(row_ - firstKept_) * current_->outLength;
}

Field Query::field(const QString& name) const
{
    if (current_) {
        for (size_t i = 0; i < current_->columns.size(); ++i)
            if (current_->columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return Field(*this, int(i));
    }
    throw DbError(QStringLiteral("Field '%1' not found").arg(name));
}

QStringList Query::fieldNames() const
{
    QStringList names;
    if (current_)
        for (const Column& c : current_->columns)
            names << c.name;
    return names;
}

// ---- Dataset --------------------------------------------------------------

Dataset::Dataset(Database& database, Transaction& transaction)
    : database_(database), transaction_(transaction)
{
    database_.registerDataset(this);
}

Dataset::~Dataset()
{
    database_.unregisterDataset(this);
}

void Dataset::ensureConnected()
{
    if (!database_.isOpen())
        database_.open();
    transaction_.ensureStarted();
}

} // namespace tally::db
