#include "ledger/sheets.h"

#include "ledger/after_write.h"
#include "ledger/entry_rows.h"
#include "ledger/sheet_merge.h"

#include "data/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/error.h"

#include <QElapsedTimer>
#include <algorithm>
#include <ibase.h>

namespace tally::ledger {
namespace {

// The kinds a save writes, each with its entries.
std::vector<std::pair<Kind, const QList<Entry>*>> kindsWritten(const std::optional<QList<Entry>>& expenses,
                                                               const std::optional<QList<Entry>>& income)
{
    // A missing list leaves its kind out, while an empty list keeps it in, which makes the save
    // delete all entries of that kind. The pointers refer to the caller's lists, which must
    // outlive the result.
    std::vector<std::pair<Kind, const QList<Entry>*>> kinds;
    if (expenses)
        kinds.emplace_back(Kind::Expense, &*expenses);
    if (income)
        kinds.emplace_back(Kind::Income, &*income);
    return kinds;
}

QString projectGoneText()
{
    return QStringLiteral("Проекта этого листа больше нет: его удалили в другом окне или другой программой. Лист не "
                          "сохранён, ваши строки остались на экране: перенесите их в лист другого проекта (выделите "
                          "ячейки, скопируйте и вставьте), затем закройте это окно без сохранения");
}

// Told by the foreign key, inside a snapshot that may still show the row.
QString sheetOwnerGoneText()
{
    return QStringLiteral("Проект, год или месяц этого листа удалён другой программой. Лист не сохранён, ваши "
                          "строки остались на экране: перенесите их в другой лист (выделите ячейки, скопируйте и "
                          "вставьте), затем закройте это окно без сохранения");
}

// What is left of the lock bound after `waitedMs`, in whole seconds.
int lockSecondsLeft(const db::WaitBounds& bounds, qint64 waitedMs)
{
    const qint64 boundMs = qint64(std::max(1, bounds.lockSeconds)) * 1000;
    return int(std::max<qint64>(0, boundMs - waitedMs) / 1000);
}

} // namespace

Sheets::Sheets(data::Connection& connection, EntryWriter& writer, AfterWrite& afterWrite)
    : connection_(connection),
      writer_(writer),
      afterWrite_(afterWrite),
      read_(connection.database(), connection.transaction()),
      delete_(connection.database(), connection.transaction())
{
}

void Sheets::read(const SheetKey& key, const std::function<void(StoredLine&&)>& each)
{
    struct Line {
        std::optional<qint32> id;
        QByteArray rowKey;
        qint32 kind = 0;
        std::optional<QDateTime> day;
        QString name;
        std::optional<double> amount;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Line::id, "ID"),        db::column(&Line::rowKey, "ROW_KEY"),
                              db::column(&Line::kind, "KIND"),    db::column(&Line::day, "NUM"),
                              db::column(&Line::name, "CAPTION"), db::column(&Line::amount, "SUMMA")};
        }
    };
    // Both kinds in one pass, each in the order written (see kWrittenOrder).
    static const QString sql =
        QStringLiteral("select ID, RDB$DB_KEY as ROW_KEY, KIND, NUM, CAPTION, SUMMA from OPERATION "
                       "where ID_PRO=:ID_PRO and ID_MON=:ID_MON and ID_Y=:ID_Y "
                       "order by ")
        + kWrittenOrder.arg(QString());
    read_.setSql(sql);
    read_.setInt(QStringLiteral("ID_PRO"), key.projectId);
    read_.setInt(QStringLiteral("ID_MON"), key.monthId);
    read_.setInt(QStringLiteral("ID_Y"), key.yearId);
    for (const Line& line : db::Rows<Line>(read_))
        if (const std::optional<Kind> kind = kindOf(line.kind))
            each(StoredLine{*kind, line.id, line.rowKey, Entry{line.day, line.name, line.amount}});
}

Sheet Sheets::sheet(const SheetKey& key)
{
    Sheet sheet;
    read(key, [&](StoredLine&& line) {
        (line.kind == Kind::Expense ? sheet.expenses : sheet.income).append(std::move(line.entry));
    });
    return sheet;
}

std::optional<int> Sheets::sheetRow(const FoundEntry& found)
{
    std::optional<int> row;
    int line = 0;
    read(found.sheet, [&](StoredLine&& stored) {
        if (stored.kind != found.kind || row)
            return;
        ++line;
        const Entry& e = stored.entry;
        const bool same = found.id ? stored.id == found.id
                                   : !stored.id && e.day == found.entry.day && e.name == found.entry.name
                                         && e.amount == found.entry.amount;
        if (same)
            row = line;
    });
    return row;
}

Sheet Sheets::save(const SheetKey& key, const std::optional<QList<Entry>>& expenses,
                   const std::optional<QList<Entry>>& income, const std::optional<ShownSheet>& shown)
{
    if (!expenses && !income)
        return {};
    for (const auto& [kind, entries] : kindsWritten(expenses, income))
        for (const Entry& e : *entries)
            refuseOversized(e);
    const std::optional<Sheet> shownRows = shown && shown->sheet == key ? std::optional(shown->rows) : std::nullopt;
    // A save that waited for rows another program held gets its conflict
    // once that commits, as it gets one when its wait runs out; the engine
    // tells the two apart only by whether the rows are still held. So the
    // save is tried once more with what is left of the lock bound, none
    // once it ran out: the user waits one bound at most.
    QElapsedTimer waited;
    waited.start();
    std::optional<int> retryWait;
    for (;;) {
        Written written;
        Sheet stored;
        try {
            write(key, expenses, income, shownRows, retryWait, written, stored);
        } catch (const db::DbError& e) {
            if (e.hasCode(isc_foreign_key))
                // The year or month went meanwhile (the project's lock
                // catches a deleted project before).
                throw db::DbError(sheetOwnerGoneText(), e.sqlCode(), e.cause(), e.codes(), e.serverText());
            if (e.cause() == db::DbError::Cause::LockConflict && !e.hasCode(isc_lock_timeout) && !retryWait) {
                retryWait = lockSecondsLeft(connection_.database().waitBounds(), waited.elapsed());
                continue;
            }
            throw;
        }
        afterWrite_.committed(written);
        return stored;
    }
}

void Sheets::write(const SheetKey& key, const std::optional<QList<Entry>>& expenses,
                   const std::optional<QList<Entry>>& income, const std::optional<Sheet>& shown,
                   std::optional<int> lockSeconds, Written& written, Sheet& stored)
{
    const std::function<void()> unit = [&] {
        // Every save of this project holds its row until it commits: the
        // check below stays true until then. No row: the project is gone.
        read_.setSql(QStringLiteral("select ID from PROJECTS where ID=:ID with lock"));
        read_.setInt(QStringLiteral("ID"), key.projectId);
        if (db::Cursor(read_).atEnd())
            throw Error(projectGoneText());
        stored = Sheet{};
        // The rows this check reads are the rows the save replaces: deleted
        // by their keys, so a save is one pass over OPERATION, not two,
        // where no index finds a sheet. The keys hold within this unit.
        QList<QByteArray> expenseKeys, incomeKeys;
        read(key, [&](StoredLine&& line) {
            const bool expense = line.kind == Kind::Expense;
            (expense ? expenseKeys : incomeKeys).append(std::move(line.rowKey));
            (expense ? stored.expenses : stored.income).append(std::move(line.entry));
        });
        if (shown)
            refuseChangedElsewhere(key, *shown, stored, expenses, income);
        delete_.setSql(QStringLiteral("delete from OPERATION where RDB$DB_KEY = :ROW_KEY"));
        for (const auto& [kind, entries] : kindsWritten(expenses, income)) {
            for (const QByteArray& rowKey : kind == Kind::Expense ? expenseKeys : incomeKeys) {
                delete_.setBytes(QStringLiteral("ROW_KEY"), rowKey);
                delete_.exec();
            }
            QList<Entry>& now = kind == Kind::Expense ? stored.expenses : stored.income;
            now.clear();
            for (const Entry& e : *entries) {
                written.entries.push_back(writer_.insert(key, kind, e));
                now.append(written.entries.back().asEntry());
            }
            written.replaced.emplace_back(key, kind);
        }
    };
    if (lockSeconds)
        connection_.commitAsUnitWaitingAtMost(*lockSeconds, unit);
    else
        connection_.commitAsUnit(unit);
}

void Sheets::refuseChangedElsewhere(const SheetKey& key, const Sheet& shown, const Sheet& stored,
                                    const std::optional<QList<Entry>>& expenses,
                                    const std::optional<QList<Entry>>& income)
{
    const auto mergeOf = [](const std::optional<QList<Entry>>& here, const QList<Entry>& shownRows,
                            const QList<Entry>& storedRows) -> std::optional<KindMerge> {
        if (!here || sameEntries(shownRows, storedRows))
            return std::nullopt;
        return mergeRows(shownRows, *here, storedRows);
    };
    std::optional<KindMerge> expenseMerge = mergeOf(expenses, shown.expenses, stored.expenses);
    std::optional<KindMerge> incomeMerge = mergeOf(income, shown.income, stored.income);
    if (expenseMerge || incomeMerge)
        throw SheetChangedElsewhere(key, stored, std::move(expenseMerge), std::move(incomeMerge));
}

} // namespace tally::ledger
