/*
 * Feeds a grid from a TableEditor while holding at most one row in a buffer, values_, that belongs
 * to model row editRow_. The first setData on a row copies the stored texts into the buffer, later
 * ones change it, and post checks the buffer and hands it to the editor, or cancel throws it away.
 * An inserted row lives in the buffer alone until it is posted, so model rows and editor rows
 * differ by one below it. Failed writes and deletes are shown to the user and reported as false,
 * while reload lets its exceptions through to the caller.
 */
#include "reference/table_model.h"

#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace tally::reference {

TableModel::TableModel(tally::db::TableEditor& editor, QObject* parent) : QAbstractTableModel(parent), editor_(editor)
{
    // The editor is not opened here; reload does that and takes the titles again.
    titles_ = editor_.columns();
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    // With 5 stored rows and an unposted insert the views see 6. A valid parent gets 0 because the
    // cells of a table have no children.
    return parent.isValid() ? 0 : editor_.rowCount() + (inserting_ ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(editor_.columns().size());
}

QString TableModel::stored(int row, int col) const
{
    // Rows after an inserted one sit one place further down.
    const int source = inserting_ && row > editRow_ ? row - 1 : row;
    // With an insert at row 2, model row 3 reads editor row 2 and model row 1 reads editor row 1.
    // Row 2 itself has no editor row and is served from values_ by data().
    return editor_.text(source, col);
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (index.row() == editRow_)
        return values_.value(index.column());
    return stored(index.row(), index.column());
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    if (editRow_ != index.row()) {
        // There is one buffer, so moving to another row first posts the old one. If that is
        // refused, the new value is refused too.
        if (editRow_ >= 0 && !post())
            return false;
        editRow_ = index.row();
        values_.clear();
        // The whole row is copied, not just the edited cell, because data() shows this row from
        // values_ and updateRow receives the full list.
        for (int c = 0; c < columnCount(); ++c)
            values_ << stored(editRow_, c);
    }
    values_[index.column()] = value.toString();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return titles_.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles_.size())
        return false;
    // Changes the heading alone: checkUnique looks its column up in editor_.columns(), so a
    // renamed title does not affect it.
    titles_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void TableModel::reload()
{
    beginResetModel();
    editRow_ = -1;
    inserting_ = false;
    values_.clear();
    try {
        editor_.open();
    } catch (...) {
        // The reset has to be closed on failure as well, or the views would be left in the middle
        // of it. The exception then goes on to the caller.
        titles_ = editor_.columns();
        endResetModel();
        throw;
    }
    titles_ = editor_.columns();
    endResetModel();
}

int TableModel::reloadFollowing(int row)
{
    // The key is taken before reloading, because afterwards the same row number may belong to
    // another record. If the record is gone, the returned row is not checked against the new row
    // count.
    const QByteArray key = editRow_ < 0 ? editor_.key(row) : QByteArray();
    reload();
    const int found = editor_.rowOfKey(key);
    return found >= 0 ? found : row;
}

bool TableModel::untouchedInsert() const
{
    // A single space counts as typed. A stored row whose cells were all blanked is not covered,
    // since inserting_ is false for it, and is written as an update.
    return inserting_ && std::all_of(values_.begin(), values_.end(), [](const QString& v) { return v.isEmpty(); });
}

bool TableModel::post()
{
    // While cancel() removes an inserted row, a view that changes its current row may call back
    // here; answering true lets the removal finish without a write.
    if (editRow_ < 0 || droppingInsert_)
        return true;
    if (untouchedInsert()) {
        // Nothing typed means nothing to write, not a row of NULLs.
        cancel();
        return true;
    }
    try {
        // Both checks throw inside this try, so a refusal reaches the catch-all below, which shows
        // it and leaves the buffer as typed for correction.
        checkLengths();
        checkUnique();
        if (inserting_)
            editor_.insertRow(editRow_, values_);
        else
            editor_.updateRow(editRow_, values_);
    } catch (const tally::db::RowChangedElsewhere& e) {
        showChangedElsewhere(e, values_);
        return false;
    } catch (...) {
        tally::widgets::ErrorDisplay::showCurrentException();
        return false;
    }
    editRow_ = -1;
    inserting_ = false;
    values_.clear();
    return true;
}

void TableModel::showChangedElsewhere(const tally::db::RowChangedElsewhere& e, const QStringList& typed)
{
    // The text is built before reload() because post() passes values_ itself as `typed`, and
    // reload() clears that list.
    QString message = e.message() + QStringLiteral(" Ваше изменение не записано; данные перечитаны.");
    if (!typed.isEmpty())
        message += QStringLiteral(" Вы ввели: «%1».").arg(typed.join(QStringLiteral(", ")));
    // What was typed is in the message; the grid shows the row as stored.
    try {
        reload();
    } catch (...) {
        tally::widgets::ErrorDisplay::showCurrentException();
    }
    tally::widgets::MessageBoxes::error(message);
}

void TableModel::setUniqueColumn(const QString& column, const QString& message, StoredWith storedWith)
{
    uniqueColumn_ = column;
    uniqueMessage_ = message;
    storedWith_ = std::move(storedWith);
}

void TableModel::setTextLengths(const QList<int>& lengths, const QStringList& names)
{
    lengths_ = lengths;
    lengthNames_ = names;
}

void TableModel::checkLengths() const
{
    // Lengths match columns by position, and columns past the end of the shorter list go
    // unchecked. With a limit of 10, ten characters pass and eleven are refused; the message
    // counts rows from 1, so editRow_ 0 is reported as row 1.
    for (qsizetype c = 0; c < lengths_.size() && c < values_.size(); ++c) {
        const int length = lengths_[c];
        if (length > 0 && values_[c].size() > length)
            throw tally::Error(QStringLiteral("%1 длиннее %2 %3 (в нём %4): строка %5. Сократите текст")
                                   .arg(lengthNames_.value(c))
                                   .arg(length)
                                   .arg(tally::text::nounAfterCount(length, QStringLiteral("знака"),
                                                                    QStringLiteral("знаков"), QStringLiteral("знаков")))
                                   .arg(values_[c].size())
                                   .arg(editRow_ + 1));
    }
}

void TableModel::checkUnique() const
{
    if (uniqueColumn_.isEmpty())
        return;
    const QStringList& columns = editor_.columns();
    const auto at = std::find_if(columns.begin(), columns.end(),
                                 [&](const QString& c) { return c.compare(uniqueColumn_, Qt::CaseInsensitive) == 0; });
    if (at == columns.end())
        return;
    const int col = int(at - columns.begin());
    const QString typed = values_.value(col).trimmed();
    // Blank values are not compared, so several rows may leave the unique column empty.
    if (typed.isEmpty())
        return;
    // "007" and "7" are the same because both parse as numbers. If either side does not parse, the
    // texts must match exactly, including case.
    const auto same = [](const QString& a, const QString& b) {
        bool aNumber = false;
        bool bNumber = false;
        const qint64 x = a.toLongLong(&aNumber);
        const qint64 y = b.toLongLong(&bNumber);
        return aNumber && bNumber ? x == y : a == b;
    };
    // The stored rows, but for the one being edited.
    for (int r = 0; r < editor_.rowCount(); ++r) {
        // During an insert, editRow_ is a place in the model, and the editor row with that number
        // is a different record, so it must be compared too.
        if (!inserting_ && r == editRow_)
            continue;
        if (same(typed, editor_.text(r, col).trimmed()))
            throw tally::Error(uniqueMessage_.arg(typed));
    }
    // Another program may have stored the value since the book was read.
    if (!storedWith_)
        return;
    const std::optional<qint32> storedId = storedWith_(typed);
    if (!storedId)
        return;
    const auto idAt = std::find_if(columns.begin(), columns.end(), [](const QString& c) {
        return c.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
    });
    // The database may report the very row being edited, for instance when its value was left
    // unchanged. Its ID cell tells: an ID of 12 found and "12" in the edited row is no clash. For
    // an insert, or a table without an ID column, whatever row was found counts as a clash.
    const bool itself = !inserting_ && idAt != columns.end()
                        && editor_.text(editRow_, int(idAt - columns.begin())).trimmed() == QString::number(*storedId);
    if (!itself)
        throw tally::Error(uniqueMessage_.arg(typed));
}

void TableModel::cancel()
{
    if (editRow_ < 0)
        return;
    const int row = editRow_;
    if (inserting_) {
        // Views move their current row off it while it goes; that must not post it.
        const QScopedValueRollback dropping(droppingInsert_, true);
        // Qt expects the row count to drop between the begin and end calls, so the flags that
        // rowCount() reads are cleared in between.
        beginRemoveRows({}, row, row);
        editRow_ = -1;
        inserting_ = false;
        values_.clear();
        endRemoveRows();
        return;
    }
    editRow_ = -1;
    values_.clear();
    // The buffer is gone, so the views must redraw the whole row from the stored texts.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool TableModel::insertAt(int row)
{
    if (!post())
        return false;
    // Clamped after post(), which can itself change the row count by dropping an untouched insert.
    // With 5 rows, a request for row 9 becomes 5, the place after the last.
    row = qBound(0, row, rowCount());
    beginInsertRows({}, row, row);
    inserting_ = true;
    editRow_ = row;
    values_ = QStringList();
    // One empty text per column, because setData writes to values_ by index and needs the slot to
    // exist.
    for (int c = 0; c < columnCount(); ++c)
        values_ << QString();
    endInsertRows();
    return true;
}

bool TableModel::removeAt(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    // An unposted insert has nothing stored to delete, so dropping the buffer is enough.
    if (row == editRow_ && inserting_) {
        cancel();
        return true;
    }
    if (editRow_ >= 0)
        cancel(); // the row being deleted, or another one left unposted
    try {
        editor_.deleteRow(row);
    } catch (const tally::db::RowChangedElsewhere& e) {
        showChangedElsewhere(e, {});
        return false;
    } catch (...) {
        tally::widgets::ErrorDisplay::showCurrentException();
        return false;
    }
    // The editor dropped the row already; the views start over.
    beginResetModel();
    endResetModel();
    return true;
}

} // namespace tally::reference
