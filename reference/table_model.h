#pragma once

#include "platform/db/table_editor.h"

#include <QAbstractTableModel>
#include <functional>
#include <optional>

namespace tally::reference {

// The rows of a table editor for a grid, with one row at a time being
// edited: it is written when posted and stays as typed when the database
// rejects it. An inserted row left empty is dropped instead of written.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(tally::db::TableEditor& editor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

    // The row being edited, -1 when none.
    int editingRow() const { return editRow_; }
    bool inserting() const { return inserting_; }

    // Reads the table anew; titles go back to the column names.
    void reload();
    // Reload that follows the record shown at `row`: returns where it is
    // now, or `row` itself when it is gone. Nothing may be in editing.
    int reloadFollowing(int row);
    // Writes the row being edited, or drops an inserted row nobody typed
    // into; false (error shown) when rejected.
    bool post();
    void cancel();
    // A column whose value no two rows may share (blanks around it ignored,
    // whole numbers compared by value): posting a row that repeats one is
    // refused with `message`, its %1 the value. `storedWith`, where given,
    // tells the ID of a row the database holds with the value now.
    using StoredWith = std::function<std::optional<qint32>(const QString& value)>;
    void setUniqueColumn(const QString& column, const QString& message, StoredWith storedWith = {});
    // How many characters the database keeps of each text column (0: no
    // bound), and the names the user knows the columns by: a longer value
    // is refused before it is written.
    void setTextLengths(const QList<int>& lengths, const QStringList& names);

    // A new empty row at `row`, being edited.
    bool insertAt(int row);
    // Deletes at once; false (error shown) when refused.
    bool removeAt(int row);

private:
    QString stored(int row, int col) const;
    // Another program changed or deleted the row being written: the table
    // is read anew and the user told what it holds now and what was typed.
    void showChangedElsewhere(const tally::db::RowChangedElsewhere& e, const QStringList& typed);
    bool untouchedInsert() const;
    // Throws when the row being edited repeats a unique value.
    void checkUnique() const;
    void checkLengths() const;

    tally::db::TableEditor& editor_;
    QStringList titles_;
    int editRow_ = -1;
    bool inserting_ = false;
    bool droppingInsert_ = false;
    QStringList values_;
    QString uniqueColumn_;
    QString uniqueMessage_;
    StoredWith storedWith_;
    QList<int> lengths_;
    QStringList lengthNames_;
};

} // namespace tally::reference
