/*
 * Sets up the years reference book by filling in a layout and handing it to ReferenceDialog. The
 * layout carries the texts and table name along with two callbacks, one finding the ID stored for
 * a year and one counting the entries of a year. Both receive the ledger as an argument and
 * capture nothing.
 */
#include "reference/years_dialog.h"

#include "ledger/ledger.h"
#include "platform/text/number_text.h"

namespace tally::reference {

namespace {

ReferenceDialog::Layout yearLayout()
{
    ReferenceDialog::Layout l;
    l.caption = QStringLiteral("Справочник года");
    l.table = QStringLiteral("YEARS");
    l.titles = {QStringLiteral(" №"), QStringLiteral("    Год")};
    l.client = QSize(304, 207);
    l.deleteQuestion = QStringLiteral("Удалить год %1 из справочника?");
    l.hints = {QStringLiteral("Первая запись"),           QStringLiteral("Предыдущая запись"),
               QStringLiteral("Следующая запись"),        QStringLiteral("Последняя запись"),
               QStringLiteral("Вставить запись"),         QStringLiteral("Удалить запись"),
               QStringLiteral("Редактировать запись"),    QStringLiteral("Записать редактирование"),
               QStringLiteral("Отменить редактирование"), QStringLiteral("Перезагрузить данные")};
    // Two rows of one calendar year would split its entries between them.
    l.uniqueColumn = QStringLiteral("GOD");
    l.uniqueMessage = QStringLiteral("Год %1 уже есть в справочнике. Один год заводится один раз");
    l.storedWith = [](tally::ledger::Ledger& ledger, const QString& value) -> std::optional<qint32> {
        // Text that is not a whole number matches no stored year, so the lookup answers with
        // nothing instead of failing.
        const std::optional<qint32> year = tally::text::parseWholeNumber(value);
        if (!year)
            return std::nullopt;
        // The map is requested at each call, not kept from when the layout was built. It goes from
        // calendar year to row ID: if it holds 2026 with ID 5, the text "2026" gives 5.
        const QHash<int, qint32> ids = ledger.yearIds();
        const auto found = ids.constFind(*year);
        return found == ids.constEnd() ? std::nullopt : std::optional<qint32>(*found);
    };
    l.entriesOf = [](tally::ledger::Ledger& ledger, qint32 id) { return ledger.yearEntryCount(id); };
    l.inUseMessage = QStringLiteral("Год %1 нельзя удалить: в нём %2");
    return l;
}

} // namespace

YearsDialog::YearsDialog(tally::ledger::Ledger& ledger, QWidget* parent) : ReferenceDialog(yearLayout(), ledger, parent)
{
    // The layout has already gone to the base constructor by now; the object name is the one thing
    // set on the finished dialog.
    setObjectName(QStringLiteral("YearForm"));
}

} // namespace tally::reference
