#pragma once

#include "platform/db/table_editor.h"
#include "platform/widgets/data_grid.h"
#include "platform/widgets/navigator.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <memory>

namespace tally::ledger {
class Ledger;
}

namespace tally::reference {

class TableModel;

// A modal dialog over one reference table: a data grid with a navigator
// bar. Each posted row is committed at once, on its own.
// Every navigator action first ends the open cell editor (Cancel drops its
// text, every other button keeps it); closing writes a changed row.
class ReferenceDialog : public QDialog {
    Q_OBJECT
public:
    struct Layout {
        QString caption;
        QString table;
        QStringList titles; // of the first two columns
        QSize client;       // the size it opens at, and its least
        QStringList hints;  // empty: none
        // The question before a row is deleted; %1 is the row's value.
        QString deleteQuestion;
        // A column no two rows may share, and what a repeat is told
        // (its %1 the value); none when empty.
        QString uniqueColumn;
        QString uniqueMessage;
        // The ID of a stored row holding the value now, as the database has
        // it (another program may have stored it since the book was read).
        std::function<std::optional<qint32>(tally::ledger::Ledger&, const QString& value)> storedWith;
        // Entries referring to a row keep it: how many refer to its ID, and
        // what the user is told instead of the question (%1 the row's
        // value, %2 the count with its noun); nothing asked when empty.
        std::function<qint64(tally::ledger::Ledger&, qint32 id)> entriesOf;
        QString inUseMessage;
    };

    ReferenceDialog(const Layout& layout, tally::ledger::Ledger& ledger, QWidget* parent);
    ~ReferenceDialog() override;

    TableModel* model() const { return model_.get(); }

protected:
    void done(int result) override;

private:
    // Opens the table; an error is shown and the grid stays empty.
    void openTable();
    // After the navigator did its work: the reload renews titles and widths.
    void navigatorClicked(tally::widgets::Navigator::Button button);
    void applyTitlesAndWidths();
    int currentRow() const;
    void perform(tally::widgets::Navigator::Button button);
    // Writes what is being edited; false (error shown, the row made current)
    // when the database refuses it.
    bool postBeforeClosing();
    void currentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    // True, with the user told why, when entries still refer to the row.
    bool refusesDelete(int row);

    tally::widgets::DataGrid* grid_ = nullptr;
    tally::widgets::Navigator* navigator_ = nullptr;
    Layout layout_;
    tally::ledger::Ledger& ledger_;
    std::unique_ptr<tally::db::TableEditor> editor_;
    std::unique_ptr<TableModel> model_;
    bool restoring_ = false;
};

} // namespace tally::reference
