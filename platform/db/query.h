#pragma once

#include "platform/db/dataset.h"
#include "platform/db/fb_ref.h"
#include "platform/db/field_codec.h"
#include "platform/db/named_params.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Firebird {
class IResultSet;
}

namespace tally::db {

class Query;

// One column of a query's current row.
class Field {
public:
    const QString& name() const;
    bool isNull() const;
    // NULL reads as 0 and ""; a text that is no number throws.
    qint32 asInteger() const;
    double asDouble() const;
    // Dates at midnight as the short date, other times as date and time,
    // numbers in general form, NULL as "".
    QString asText() const;
    QDateTime asDateTime() const;
    codec::DayAndTime asDayAndTime() const; // NULL: null day and time
    // The stored bytes of a text column, untouched.
    QByteArray asBytes() const;
    // NULL as nothing.
    std::optional<qint32> optionalInteger() const;
    std::optional<double> optionalDouble() const;
    std::optional<QDateTime> optionalDateTime() const;

    // The value as T: one of the types above, std::optional of one where
    // NULL is possible.
    template <class T>
    T as() const;

private:
    friend class Query;
    Field(const Query& query, int column) : query_(query), column_(column) {}
    const unsigned char* data() const; // nullptr when NULL or no row
    codec::BlobReader blobReader() const;

    const Query& query_;
    int column_;
};

// A statement made of lines of SQL with ":name" parameters, bound by name
// without regard to case and with an explicit type. Result rows are read
// by column name without regard to case. Each statement text is prepared
// once and kept for the life of the connection.
class Query : public Dataset {
public:
    Query(Database& database, Transaction& transaction);
    ~Query() override;

    // The statement, set whole: closes the query and forgets every bound
    // value (setting the same text again keeps only its parsing).
    void setSql(const QString& text);
    // The same built line by line; each change closes and forgets too.
    void clearSql();
    void addSql(const QString& line);
    const QString& sqlText() const { return sql_; }

    // An unknown name throws; a name used several times binds every use.
    // Where a value may be missing, std::nullopt binds NULL (typed, so the
    // statement keeps one input shape whether a value is there or not).
    void setInt(const QString& name, std::optional<qint32> value);
    void setByte(const QString& name, quint8 value);
    void setText(const QString& name, const std::optional<QString>& value);
    void setDouble(const QString& name, std::optional<double> value);
    void setSingle(const QString& name, float value);
    void setDate(const QString& name, const std::optional<QDate>& value); // at midnight
    void setDateTime(const QString& name, const std::optional<QDateTime>& value);
    // Raw bytes, such as a row's RDB$DB_KEY.
    void setBytes(const QString& name, const QByteArray& value);

    // Opens the connection and starts the transaction on demand.
    void open();
    void exec();
    bool isOpen() const override { return open_; }
    void close() override;
    void releaseStatements() override;

    // Forward only: each row read replaces the one before, so a statement
    // of any size holds one row in memory, and first() cannot go back.
    // Applies from the next open.
    void setForwardOnly(bool on) { forwardOnly_ = on; }

    bool eof() const { return eof_; }
    void first();
    void next();

    Field field(const QString& name) const;
    QStringList fieldNames() const;

    // Statements prepared and executed since creation, for the benchmark.
    static quint64 preparedCount();
    static quint64 executedCount();

private:
    friend class Field;
    friend class Cursor;
    struct Column;
    struct Prepared;
    struct Value {
        enum class Type { Unset, Int32, Byte, Text, Bytes, Double, Single, Date } type = Type::Unset;
        bool null = false;
        qint64 integer = 0;
        double number = 0;
        QByteArray text;
        QDateTime moment;
    };

    const NamedParams& parsed();
    Value& valueFor(const QString& name);
    // The value to fill, typed; NULL when `present` is false.
    Value& bound(const QString& name, Value::Type type, bool present);
    void openRows(bool streaming);
    Prepared& prepare();
    void bindInput(Prepared& p);
    // Executes with the bound values; keepRows leaves the result open.
    void run(Prepared& p, bool keepRows, bool streaming);
    bool fetchRow();
    void firstRow();
    QByteArray readBlobNow(const unsigned char* blobId);
    const unsigned char* currentRow() const;
    QByteArray readBlob(const unsigned char* blobId);

    QString sql_;
    std::unique_ptr<NamedParams> parsed_;
    std::map<QString, Value> values_; // by upper-case name
    std::unordered_map<QString, std::unique_ptr<Prepared>> statements_;
    Prepared* current_ = nullptr;
    std::vector<unsigned char> input_;

    fb::Ref<Firebird::IResultSet> cursor_;
    std::vector<unsigned char> rows_; // the rows from firstKept_ on
    std::vector<unsigned char> spare_;
    qsizetype firstKept_ = 0;
    bool forwardOnly_ = false;
    bool streaming_ = false; // forwardOnly_ as it was at the open
    qsizetype rowCount_ = 0;
    qsizetype row_ = -1;
    bool open_ = false;
    bool eof_ = true;
    bool fetchedAll_ = true;
};

// A query's result, open while the cursor lives: leaving its scope closes
// it on every path. Rows are fetched forward only, one held at a time, so
// a result of any size takes the memory of one row.
class Cursor {
public:
    // Opens the query with the values bound to it.
    explicit Cursor(Query& query);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool atEnd() const { return query_.eof(); }
    void next() { query_.next(); }
    Field field(const QString& name) const { return query_.field(name); }
    QStringList fieldNames() const { return query_.fieldNames(); }

private:
    Query& query_;
};

// One column of a row struct: the member it fills and the result column
// (by name, without regard to case) it is read from.
template <class Row, class T>
struct Column {
    T Row::*member;
    const char* name;
};

template <class Row, class T>
constexpr Column<Row, T> column(T Row::*member, const char* name)
{
    return {member, name};
}

// The rows of a query read into a small struct that names its columns once:
//
//     struct Line {
//         qint32 id = 0;
//         std::optional<double> amount;
//         static constexpr auto columns() {
//             return std::tuple{db::column(&Line::id, "ID"), db::column(&Line::amount, "SUMMA")};
//         }
//     };
//     for (const Line& line : db::Rows<Line>(query)) ...
//
// The columns are looked up once, when the rows are opened; each step
// fills the one row held. The query closes when the Rows go.
template <class Row>
class Rows {
public:
    explicit Rows(Query& query) : cursor_(query)
    {
        std::apply([&](const auto&... c) { (fields_.push_back(cursor_.field(QString::fromLatin1(c.name))), ...); },
                   Row::columns());
        load();
    }

    struct End {};
    class Iterator {
    public:
        const Row& operator*() const { return rows_->row_; }
        const Row* operator->() const { return &rows_->row_; }
        Iterator& operator++()
        {
            rows_->advance();
            return *this;
        }
        bool operator==(End) const { return rows_->cursor_.atEnd(); }

    private:
        friend class Rows;
        explicit Iterator(Rows* rows) : rows_(rows) {}
        Rows* rows_;
    };
    Iterator begin() { return Iterator(this); }
    End end() const { return {}; }

    // The first row, or nothing for an empty result.
    std::optional<Row> first() const { return cursor_.atEnd() ? std::nullopt : std::optional<Row>(row_); }

private:
    void load()
    {
        if (cursor_.atEnd())
            return;
        std::size_t i = 0;
        std::apply(
            [&](const auto&... c) {
                ((row_.*(c.member) = fields_[i++].template as<std::remove_cvref_t<decltype(row_.*(c.member))>>()), ...);
            },
            Row::columns());
    }
    void advance()
    {
        cursor_.next();
        load();
    }

    Cursor cursor_;
    std::vector<Field> fields_;
    Row row_{};
};

// The first row of a query's result, or nothing; the query is closed after.
template <class Row>
std::optional<Row> firstRow(Query& query)
{
    return Rows<Row>(query).first();
}

namespace detail {
template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
};
template <class>
inline constexpr bool kUnreadable = false;
} // namespace detail

template <class T>
T Field::as() const
{
    if constexpr (detail::IsOptional<T>::value) {
        if (isNull())
            return std::nullopt;
        return as<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, qint32>) {
        return asInteger();
    } else if constexpr (std::is_same_v<T, double>) {
        return asDouble();
    } else if constexpr (std::is_same_v<T, QString>) {
        return asText();
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return asDateTime();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return asBytes();
    } else if constexpr (std::is_same_v<T, codec::DayAndTime>) {
        return asDayAndTime();
    } else {
        static_assert(detail::kUnreadable<T>, "no reading of a column as this type");
    }
}

} // namespace tally::db
