#include "ledger/entry_rows.h"

#include "ledger/amount_limit.h"

#include "data/connection.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"

namespace tally::ledger {

const QString kWrittenOrder = QStringLiteral("%1ID, %1RDB$DB_KEY");

std::optional<Kind> kindOf(qint32 storedKind)
{
    if (storedKind == int(Kind::Expense) || storedKind == int(Kind::Income))
        return Kind(storedKind);
    return std::nullopt;
}

void refuseOversized(const Entry& entry)
{
    if (entry.amount && !withinAmountLimit(*entry.amount))
        throw Error(amountOverLimitText(text::floatToText(*entry.amount)));
}

QString StoredRow::columnList()
{
    return QStringLiteral("ID, ID_Y, ID_MON, ID_PRO, KIND, NUM, CAPTION, SUMMA, RDB$DB_KEY as ROW_KEY");
}

IndexedEntry StoredRow::indexed() const
{
    // The key is the table's id in two bytes, the record number's high
    // byte, a byte more of the table's id, then the record number's low
    // four bytes, least significant first.
    std::optional<quint64> rowNumber;
    if (rowKey.size() == 8) {
        const auto byte = [&](int i) { return quint64(quint8(rowKey[i])); };
        rowNumber = byte(2) << 32 | byte(7) << 24 | byte(6) << 16 | byte(5) << 8 | byte(4);
    }
    return IndexedEntry{
        id,     yearId.value_or(0), monthId.value_or(0), projectId.value_or(0), Kind(kind), day.day, day.time,
        amount, rowNumber};
}

Entry WrittenEntry::asEntry() const
{
    std::optional<QDateTime> day;
    if (entry.day.isValid())
        day = QDateTime(entry.day, entry.time);
    return Entry{day, name, entry.amount};
}

EntryWriter::EntryWriter(data::Connection& connection) : insert_(connection.database(), connection.transaction())
{
    // Set once: every insert binds all its values again, and an import
    // of many rows spends nothing on setting the same text each time.
    // What the database stored (its ID, a single-precision amount) comes
    // back for the find copy.
    insert_.setSql(QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                  "values (:KIND, :NUM, :CAPTION, :SUMMA, :ID_PRO, :ID_MON, :ID_Y) returning ")
                   + StoredRow::columnList());
}

WrittenEntry EntryWriter::insert(const SheetKey& sheet, Kind kind, const Entry& entry)
{
    insert_.setInt(QStringLiteral("KIND"), int(kind));
    insert_.setDateTime(QStringLiteral("NUM"), entry.day);
    insert_.setText(QStringLiteral("CAPTION"), entry.name);
    insert_.setDouble(QStringLiteral("SUMMA"), entry.amount);
    insert_.setInt(QStringLiteral("ID_PRO"), sheet.projectId);
    insert_.setInt(QStringLiteral("ID_MON"), sheet.monthId);
    insert_.setInt(QStringLiteral("ID_Y"), sheet.yearId);
    const StoredRow stored = db::firstRow<StoredRow>(insert_).value_or(StoredRow{});
    return {stored.indexed(), stored.name};
}

} // namespace tally::ledger
