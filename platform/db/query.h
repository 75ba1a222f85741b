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

    // The statement: clearing or adding a line closes the query and forgets
    // every bound value.
    void clearSql();
    void addSql(const QString& line);
    QString sqlText() const { return sql_.join(QLatin1Char('\n')); }

    // An unknown name throws; a name used several times binds every use.
    void setInt(const QString& name, qint32 value);
    void setByte(const QString& name, quint8 value);
    void setText(const QString& name, const QString& value);
    void setDouble(const QString& name, double value);
    void setSingle(const QString& name, float value);
    void setDate(const QString& name, const QDate& value); // at midnight
    void setDateTime(const QString& name, const QDateTime& value);
    // Raw bytes, such as a row's RDB$DB_KEY.
    void setBytes(const QString& name, const QByteArray& value);
    // For the reference dialogs' rows only; the program's own statements
    // write NULL as a literal.
    void setNull(const QString& name);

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
    struct Column;
    struct Prepared;
    struct Value {
        enum class Type { Unset, Int32, Byte, Text, Bytes, Null, Double, Single, Date } type = Type::Unset;
        qint64 integer = 0;
        double number = 0;
        QByteArray text;
        QDateTime moment;
    };

    const NamedParams& parsed();
    Value& valueFor(const QString& name);
    Prepared& prepare();
    void bindInput(Prepared& p);
    // Executes with the bound values; keepRows leaves the result open.
    void run(Prepared& p, bool keepRows);
    bool fetchRow();
    void firstRow();
    QByteArray readBlobNow(const unsigned char* blobId);
    const unsigned char* currentRow() const;
    QByteArray readBlob(const unsigned char* blobId);

    QStringList sql_;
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

} // namespace tally::db
