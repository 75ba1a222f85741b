#include "platform/db/query.h"

#include "platform/db/database.h"
#include "platform/db/message_bytes.h"
#include "platform/db/query_statement.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"

#include <atomic>
#include <ibase.h>

namespace tally::db {
namespace {

// Statements run on more than one thread.
std::atomic<quint64> g_prepared = 0;
// Counted in run() once the server has accepted the execution, so a statement that fails is left
// out.
std::atomic<quint64> g_executed = 0;

} // namespace

// ---- Field ---------------------------------------------------------------

const QString& Field::name() const
{
    // A Field holds a reference to its query and a column index, no data of its own. It follows
    // the query from row to row, but the query must outlive it and the statement it was looked up
    // in must still be the current one.
    return query_.current_->columns[column_].name;
}

// Gives nullptr both for NULL and for no current row, so the readers below treat the two alike.
// The pointer leads into rows_ and goes stale with the next fetch, which may reallocate or swap
// that buffer.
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

codec::BlobReader Field::blobReader() const
{
    // The reader captures this Field, so it must not be kept longer than the Field itself. The
    // cast is needed because readBlob() is not const while reading a field is.
    return [this](const unsigned char* blobId) { return const_cast<Query&>(query_).readBlob(blobId); };
}

qint32 Field::asInteger() const
{
    const unsigned char* p = data();
    return p ? codec::asInteger(query_.current_->columns[column_], p, blobReader()) : 0;
}

double Field::asDouble() const
{
    const unsigned char* p = data();
    return p ? codec::asDouble(query_.current_->columns[column_], p, blobReader()) : 0;
}

QDateTime Field::asDateTime() const
{
    const unsigned char* p = data();
    return p ? codec::asDateTime(query_.current_->columns[column_], p) : QDateTime();
}

codec::DayAndTime Field::asDayAndTime() const
{
    const unsigned char* p = data();
    return p ? codec::asDayAndTime(query_.current_->columns[column_], p) : codec::DayAndTime{};
}

QByteArray Field::asBytes() const
{
    const unsigned char* p = data();
    return p ? codec::asBytes(query_.current_->columns[column_], p) : QByteArray();
}

QString Field::asText() const
{
    const unsigned char* p = data();
    return p ? codec::asText(query_.current_->columns[column_], p, blobReader()) : QString();
}

std::optional<qint32> Field::optionalInteger() const
{
    return as<std::optional<qint32>>();
}

std::optional<double> Field::optionalDouble() const
{
    return as<std::optional<double>>();
}

std::optional<QDateTime> Field::optionalDateTime() const
{
    return as<std::optional<QDateTime>>();
}

// ---- Query ---------------------------------------------------------------

QByteArray Query::readBlob(const unsigned char* blobId)
{
    return database().call([&] { return readBlobNow(blobId); });
}

QByteArray Query::readBlobNow(const unsigned char* blobId)
{
    fb::Status st;
    // The id is copied out because the message bytes may be unaligned and openBlob() takes a
    // pointer to a non-const quad.
    auto quad = readAs<ISC_QUAD>(blobId);
    fb::Ref<Firebird::IBlob> blob(database().handle()->openBlob(&st, transaction().handle(), &quad, 0, nullptr));
    st.check();
    QByteArray bytes;
    char chunk[8192];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
        st.check();
        bytes.append(chunk, got);
        // RESULT_SEGMENT means that the segment was longer than the buffer and more of it follows.
        // One segment of 20000 bytes arrives as 8192, 8192 and 3616; the pieces are simply joined,
        // so segment borders are lost.
        if (r != Firebird::IStatus::RESULT_OK && r != Firebird::IStatus::RESULT_SEGMENT)
            break;
    }
    blob->close(&st);
    blob.ended(st.failed());
    return bytes;
}

Query::Query(Database& database, Transaction& transaction) : Dataset(database, transaction) {}

Query::~Query()
{
    releaseStatements();
}

quint64 Query::preparedCount()
{
    return g_prepared;
}
quint64 Query::executedCount()
{
    return g_executed;
}

// Statements already prepared stay in statements_ under their own texts, so returning to an
// earlier text does not prepare it again.
void Query::setSql(const QString& text)
{
    close();
    values_.clear();
    if (text == sql_)
        return;
    sql_ = text;
    parsed_.reset();
}

void Query::clearSql()
{
    setSql(QString());
}

// Goes through setSql(), which forgets bound values: bind only after the last line is added.
void Query::addSql(const QString& line)
{
    setSql(sql_.isEmpty() ? line : sql_ + QLatin1Char('\n') + line);
}

const NamedParams& Query::parsed()
{
    if (!parsed_)
        parsed_ = std::make_unique<NamedParams>(NamedParams::parse(sqlText()));
    return *parsed_;
}

// Gives the statement kept under the current text, or prepares it and reads its column layout. The
// map owns each Prepared through a pointer, so references to it and current_ stay valid while the
// map grows.
Query::Prepared& Query::prepare()
{
    ensureConnected();
    const QString& text = sql_;
    if (const auto it = statements_.find(text); it != statements_.end())
        return *it->second;

    auto p = std::make_unique<Prepared>();
    p->params = parsed();
    const QByteArray sql = text::encodeCp1251(p->params.sql);
    fb::Status st;
    Firebird::IStatement* statement =
        database().handle()->prepare(&st, transaction().handle(), 0, sql.constData(), Database::kDialect,
                                     Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    p->statement.reset(statement);
    ++g_prepared;
    p->hasCursor = (p->statement->getFlags(&st) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
    st.check();

    p->outMeta.reset(p->statement->getOutputMetadata(&st));
    st.check();
    const unsigned count = p->outMeta->getCount(&st);
    p->outLength = p->outMeta->getMessageLength(&st);
    st.check();
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        c.name = text::decodeCp1251(p->outMeta->getAlias(&st, i));
        // The lowest bit of the type only says that NULL is allowed; without it 497 becomes 496,
        // SQL_LONG, which the codec's switches can match.
        c.type = p->outMeta->getType(&st, i) & ~1u;
        c.subType = p->outMeta->getSubType(&st, i);
        c.length = p->outMeta->getLength(&st, i);
        c.scale = p->outMeta->getScale(&st, i);
        c.offset = p->outMeta->getOffset(&st, i);
        c.nullOffset = p->outMeta->getNullOffset(&st, i);
        st.check();
        p->columns.push_back(std::move(c));
    }

    const fb::Ref<Firebird::IMessageMetadata> described(p->statement->getInputMetadata(&st));
    st.check();
    const unsigned inCount = described->getCount(&st);
    for (unsigned i = 0; i < inCount; ++i) {
        const unsigned type = described->getType(&st, i) & ~1u;
        // One entry for each "?" in order: the described length for text parameters, 0 for other
        // types.
        p->describedTextLength.push_back(type == SQL_VARYING || type == SQL_TEXT ? described->getLength(&st, i) : 0);
    }
    st.check();

    Prepared& ref = *p;
    // Stored only now, so an error thrown above leaves no half-described statement in the cache.
    statements_.emplace(text, std::move(p));
    return ref;
}

// Expects close() to have been called and the input to be bound for this same statement.
void Query::run(Prepared& p, bool keepRows, bool streaming)
{
    fb::Status st;
    rowCount_ = 0;
    row_ = -1;
    firstKept_ = 0;
    streaming_ = streaming;
    if (p.hasCursor) {
        // Passing outMeta makes the rows arrive in the layout from which prepare() took the column
        // offsets.
        Firebird::IResultSet* cursor = p.statement->openCursor(&st, transaction().handle(), p.inMeta.get(),
                                                               p.inMeta ? input_.data() : nullptr, p.outMeta.get(), 0);
        st.check();
        cursor_.reset(cursor);
        fetchedAll_ = false;
    } else {
        // A statement with RETURNING gives its one row without a cursor.
        rows_.assign(p.outLength, 0);
        p.statement->execute(&st, transaction().handle(), p.inMeta.get(), p.inMeta ? input_.data() : nullptr,
                             p.columns.empty() ? nullptr : p.outMeta.get(), p.columns.empty() ? nullptr : rows_.data());
        st.check();
        rowCount_ = p.columns.empty() ? 0 : 1;
        // There is no cursor on this path; the flag keeps fetchRow() from using one.
        fetchedAll_ = true;
    }
    ++g_executed;
    current_ = &p;
    if (keepRows) {
        // Must be set before firstRow(), which throws on a dataset that is not open.
        open_ = true;
        firstRow();
    } else {
        close();
    }
}

void Query::open()
{
    openRows(forwardOnly_);
}

void Query::openRows(bool streaming)
{
    // The old cursor has to go before run() resets the row state. Inside the call, prepare() comes
    // first because bindInput() works on the statement it returns.
    close();
    database().call([&] {
        Prepared& p = prepare();
        bindInput(p);
        run(p, true, streaming);
    });
}

void Query::exec()
{
    close();
    database().call([&] {
        Prepared& p = prepare();
        bindInput(p);
        run(p, false, forwardOnly_);
    });
}

// Bound values, prepared statements and current_ survive, so the query can be opened again and
// fieldNames() still answers.
void Query::close()
{
    if (cursor_) {
        // Bounded like any call; a failure here shows at the next one.
        database().call([&] {
            fb::Status st;
            cursor_->close(&st);
            cursor_.ended(st.failed());
        });
    }
    open_ = false;
    eof_ = true;
    rowCount_ = 0;
    row_ = -1;
    firstKept_ = 0;
    fetchedAll_ = true;
}

// The cursor is closed before its statement is let go, and current_ is cleared because it points
// into the map.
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
    // With two rows read, the third sets firstKept_ to 2 and rowCount_ to 3: rows keep their
    // numbers in the result although only one is in memory.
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
        // Row k starts at k * length. Room for one more row is added before the fetch and taken
        // back below if there was none.
        rows_.resize(size_t(rowCount_ + 1) * length);
        const int r = cursor_->fetchNext(&st, rows_.data() + size_t(rowCount_) * length);
        st.check();
        if (r == Firebird::IStatus::RESULT_OK) {
            ++rowCount_;
            return true;
        }
        rows_.resize(size_t(rowCount_) * length);
    }
    // The cursor is closed as soon as the rows run out, without waiting for close(). A failure of
    // that closing is not raised here.
    fetchedAll_ = true;
    cursor_->close(&st);
    cursor_.ended(st.failed());
    return false;
}

void Query::first()
{
    database().call([&] { firstRow(); });
}

// run() uses this directly, being already inside a database call; first() is the same wrapped in
// one. A streaming query may still call it while its first row is the one held.
void Query::firstRow()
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
    // Rows already held are stepped through before the server is asked, which matters after
    // first(). At the end row_ stays on the last row, whose fields remain readable, so loops must
    // test eof(). With three rows row_ goes 0, 1, 2, and the next step only sets eof_.
    if (row_ + 1 < rowCount_ || database().call([&] { return fetchRow(); }))
        ++row_;
    else
        eof_ = true;
}

const unsigned char* Query::currentRow() const
{
    if (!open_ || row_ < firstKept_ || row_ < 0 || !current_)
        return nullptr;
    // Row numbers count from the start of the result, the buffer from firstKept_; when streaming
    // the difference is 0.
    return rows_.data() + size_t(row_ - firstKept_) * current_->outLength;
}

Field Query::field(const QString& name) const
{
    if (current_) {
        // Names are written as the engine gives them, upper case: the
        // exact match first, cheap for a statement run for every row.
        for (size_t i = 0; i < current_->columns.size(); ++i)
            if (current_->columns[i].name == name)
                return Field(*this, int(i));
        for (size_t i = 0; i < current_->columns.size(); ++i)
            if (current_->columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return Field(*this, int(i));
    }
    throw DbError(QStringLiteral("Field '%1' not found").arg(name));
}

// Names come in result order from the statement last run, even after setSql() has changed the
// text, and the list is empty before any has run.
QStringList Query::fieldNames() const
{
    QStringList names;
    if (current_)
        for (const Column& c : current_->columns)
            names << c.name;
    return names;
}

// ---- Cursor --------------------------------------------------------------

Cursor::Cursor(Query& query) : query_(query)
{
    // Streams whatever setForwardOnly() says, so first() on the query throws once a second row has
    // been read.
    query_.openRows(true);
}

Cursor::~Cursor()
{
    // An exception leaving a destructor would end the program, and this one also runs while
    // another error unwinds the scope.
    try {
        query_.close();
    } catch (...) {
        // A failed close shows at the connection's next call.
    }
}

} // namespace tally::db
