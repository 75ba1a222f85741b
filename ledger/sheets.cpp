/*
 * Reads the entries of one sheet and saves them by replacement: for each kind handed in, the
 * stored rows are deleted and the given list is inserted anew. A save first refuses sheets changed
 * since they were shown and amounts that are too large, then writes as one unit, and reports what
 * was written only once that unit has succeeded. Database errors with a known meaning are turned
 * into messages for the user. Reading a sheet and locating a row in it share one query, so row
 * numbers agree with the lists. The read statement also serves the project check, so its SQL is
 * set anew before each use.
 */
#include "ledger/sheets.h"

#include "ledger/after_write.h"
#include "ledger/entry_rows.h"

#include "data/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/db_error_text.h"
#include "platform/text/error.h"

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

} // namespace

Sheets::Sheets(data::Connection& connection, EntryWriter& writer, AfterWrite& afterWrite)
    : connection_(connection),
      writer_(writer),
      afterWrite_(afterWrite),
      read_(connection.database(), connection.transaction()),
      delete_(connection.database(), connection.transaction())
{
}

// `each` runs while the rows are still being fetched through read_, so it must not use that query
// or call back into this method.
void Sheets::read(const SheetKey& key, const std::function<void(Kind, std::optional<qint32>, Entry)>& each)
{
    struct Line {
        std::optional<qint32> id;
        qint32 kind = 0;
        std::optional<QDateTime> day;
        QString name;
        std::optional<double> amount;
        // These names must match the columns selected below: the day is stored in NUM, the name in
        // CAPTION and the amount in SUMMA.
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Line::id, "ID"), db::column(&Line::kind, "KIND"),
                              db::column(&Line::day, "NUM"), db::column(&Line::name, "CAPTION"),
                              db::column(&Line::amount, "SUMMA")};
        }
    };
    // Both kinds in one pass, each in the order written (see kWrittenOrder).
    static const QString sql = QStringLiteral("select ID, KIND, NUM, CAPTION, SUMMA from OPERATION "
                                              "where ID_PRO=:ID_PRO and ID_MON=:ID_MON and ID_Y=:ID_Y "
                                              "order by ")
                               + kWrittenOrder.arg(QString());
    read_.setSql(sql);
    read_.setInt(QStringLiteral("ID_PRO"), key.projectId);
    read_.setInt(QStringLiteral("ID_MON"), key.monthId);
    read_.setInt(QStringLiteral("ID_Y"), key.yearId);
    // A row whose KIND is neither of the known kinds is passed over, so it appears in no list and
    // takes no row number.
    for (const Line& line : db::Rows<Line>(read_))
        if (const std::optional<Kind> kind = kindOf(line.kind))
            each(*kind, line.id, Entry{line.day, line.name, line.amount});
}

Sheet Sheets::sheet(const SheetKey& key)
{
    Sheet sheet;
    read(key, [&](Kind kind, std::optional<qint32>, Entry e) {
        (kind == Kind::Expense ? sheet.expenses : sheet.income).append(std::move(e));
    });
    return sheet;
}

// Counts from 1 within the entry's own kind: in the order expense, income, expense, the second
// expense is row 2. Gives nothing when the entry is no longer in the sheet.
std::optional<int> Sheets::sheetRow(const FoundEntry& found)
{
    std::optional<int> row;
    int line = 0;
    read(found.sheet, [&](Kind kind, std::optional<qint32> id, const Entry& e) {
        // read() cannot be stopped early, so the lines after the match are ignored here.
        if (kind != found.kind || row)
            return;
        ++line;
        // An entry with an ID is found by that alone, even if its contents have changed since. One
        // without an ID is compared by contents, exactly and only with stored rows that have no ID
        // either; of several equal ones the first counts.
        const bool same =
            found.id ? id == found.id
                     : !id && e.day == found.entry.day && e.name == found.entry.name && e.amount == found.entry.amount;
        if (same)
            row = line;
    });
    return row;
}

void Sheets::save(const SheetKey& key, const std::optional<QList<Entry>>& expenses,
                  const std::optional<QList<Entry>>& income, const std::optional<ShownSheet>& shown)
{
    // Two missing lists mean there is nothing to do; a list that is present but empty still goes
    // on to delete.
    if (!expenses && !income)
        return;
    // The comparison needs a shown state of this very sheet. Without one, or with that of another
    // sheet, the save goes ahead as if nothing had changed. Only the kinds to be written are asked
    // about.
    const SheetChange change = shown && shown->sheet == key
                                   ? afterWrite_.changeSince(*shown, expenses.has_value(), income.has_value())
                                   : SheetChange::None;
    if (change == SheetChange::Saved)
        throw Error(QStringLiteral("Этот лист изменён в другом окне или другой программой после того, как был "
                                   "открыт здесь. Чтобы не затереть те изменения, лист не сохранён: закройте окно "
                                   "без сохранения и откройте лист снова"));
    // Every entry is checked before the unit begins, so an amount too large in the last row is
    // refused before any row is deleted.
    for (const auto& [kind, entries] : kindsWritten(expenses, income))
        for (const Entry& e : *entries)
            refuseOversized(e);
    if (change == SheetChange::Imported)
        throw Error(QStringLiteral("В этот лист после того, как он был открыт здесь, импортированы записи. "
                                   "Чтобы не затереть их, лист не сохранён"));
    // Filled while the unit runs and passed on only after it succeeds; if write() throws, the
    // partly filled record is dropped with the exception.
    Written written;
    try {
        write(key, expenses, income, written);
    } catch (const db::DbError& e) {
        // The new error keeps the codes, cause and server text of the old one, so callers can
        // still tell the errors apart by them.
        if (e.hasCode(isc_foreign_key))
            // Deleted after this unit's snapshot began: by another program.
            throw db::DbError(db::withServerText(sheetOwnerGoneText(), e.serverText()), e.sqlCode(), e.cause(),
                              e.codes(), e.serverText());
        if (e.cause() != db::DbError::Cause::LockConflict)
            throw;
        // Another program changed or holds these rows. The next save runs
        // in a fresh snapshot that would no longer see the conflict, so the
        // sheet as shown here counts as stale: saving it again would delete
        // the other program's entries.
        for (const auto& [kind, entries] : kindsWritten(expenses, income))
            afterWrite_.markStale(key, kind);
        throw db::DbError(QStringLiteral("Этот лист изменила другая программа, работающая с базой данных, или она "
                                         "ещё держит его записи. Чтобы не затереть её записи, лист не сохранён; "
                                         "ваши изменения остались на экране. Перепишите их, закройте окно без "
                                         "сохранения и откройте лист снова: он покажет то, что сохранено сейчас"),
                          e.sqlCode(), e.cause(), e.codes());
    }
    afterWrite_.committed(written);
}

void Sheets::write(const SheetKey& key, const std::optional<QList<Entry>>& expenses,
                   const std::optional<QList<Entry>>& income, Written& written)
{
    // The deletes and inserts belong together: if they were committed separately, a failing insert
    // would leave the sheet without its old rows.
    connection_.commitAsUnit([&] {
        // Also where no foreign key would stop entries of a deleted project.
        read_.setSql(QStringLiteral("select count(*) as N from PROJECTS where ID=:ID"));
        read_.setInt(QStringLiteral("ID"), key.projectId);
        // count(*) without grouping returns exactly one row, so the field can be read without
        // first testing for one.
        if (db::Cursor(read_).field(QStringLiteral("N")).asDouble() == 0)
            throw Error(projectGoneText());
        for (const auto& [kind, entries] : kindsWritten(expenses, income)) {
            // The delete must come before the inserts, since its condition also matches the new
            // rows and would remove them. It covers the whole kind of this sheet, whatever was
            // shown, which is why save() looks for changes first.
            delete_.setSql(QStringLiteral("delete from OPERATION "
                                          "where ID_PRO=:ID_PRO and KIND=:KIND and ID_MON=:ID_MON and ID_Y=:ID_Y"));
            delete_.setInt(QStringLiteral("ID_PRO"), key.projectId);
            delete_.setInt(QStringLiteral("KIND"), int(kind));
            delete_.setInt(QStringLiteral("ID_MON"), key.monthId);
            delete_.setInt(QStringLiteral("ID_Y"), key.yearId);
            delete_.exec();
            for (const Entry& e : *entries)
                written.entries.push_back(writer_.insert(key, kind, e));
            // Recorded for an empty list too: saving two expenses and an empty income list gives
            // two written entries but two replaced kinds, so the emptied income is reported as
            // well.
            written.replaced.emplace_back(key, kind);
        }
    });
}

} // namespace tally::ledger
