/*
 * Presents found entries as a flat, read-only table. setEntries() swaps the whole list within a
 * model reset, data() checks the index and takes the cell's words from text(), and headerData()
 * supplies titles and row numbers. The Column enum, kTitles and the switch in text() must agree on
 * the columns.
 */
#include "search/found_model.h"

#include "platform/text/number_text.h"

namespace tally::search {

using tally::ledger::FoundEntry;
using tally::ledger::Kind;

namespace {

// Indexed by Column: a column added or moved in the enum needs the same change here.
const char16_t* const kTitles[] = {u"Год", u"Месяц", u"Проект", u"Вид", u"День", u"Название операции", u"Сумма"};

} // namespace

void FoundModel::setEntries(QList<FoundEntry> entries)
{
    // The reset makes views forget their current row and selection; the caller has to choose a row
    // again.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int FoundModel::rowCount(const QModelIndex& parent) const
{
    // Entries have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(entries_.size());
}

int FoundModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FoundModel::text(const FoundEntry& found, int column)
{
    using namespace tally::text;
    switch (column) {
    case YearCol:
        return found.year;
    case MonthCol:
        return found.month;
    case ProjectCol:
        return found.project;
    case KindCol:
        return found.kind == Kind::Income ? QStringLiteral("Приход") : QStringLiteral("Расход");
    // The day as the sheet shows it: a time a bank wrote is no part of it.
    case DayCol:
        return found.entry.day ? dateToText(found.entry.day->date()) : QString();
    case NameCol:
        return found.entry.name;
    case AmountCol:
        return found.entry.amount ? floatToText(*found.entry.amount) : QString();
    default:
        return QString();
    }
}

QVariant FoundModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes that are invalid, out of range or of another model, so entries_ can be
    // indexed below without a further check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(entries_[index.row()], index.column());
    case Qt::TextAlignmentRole:
        return index.column() == AmountCol ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant FoundModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are counted from 1 for the user: section 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(kTitles[section]) : QVariant();
}

} // namespace tally::search
