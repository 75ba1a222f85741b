#pragma once

#include "platform/db/table_editor.h"
#include "platform/widgets/data_grid.h"
#include "platform/widgets/navigator.h"

#include <QDialog>
#include <memory>

class TableModel;
namespace tally::ledger {
class Ledger;
}

// A modal dialog over one reference table: a data grid with a navigator
// bar. Writes go into the shared transaction and are never committed here.
// Every navigator action first ends the open cell editor (Cancel drops its
// text, every other button keeps it); closing writes a changed row.
class ReferenceDialog : public QDialog {
    Q_OBJECT
public:
    struct Layout {
        QString caption;
        QString table;
        QStringList titles; // of the first two columns
        QSize client; // the size it opens at, and its least
        QStringList hints; // empty: none
        // The question before a row is deleted; %1 is the row's value.
        QString deleteQuestion;
        // A column no two rows may share, and what a repeat is told
        // (its %1 the value); none when empty.
        QString uniqueColumn;
        QString uniqueMessage;
    };

    ReferenceDialog(const Layout& layout, tally::ledger::Ledger& ledger, QWidget* parent);
    ~ReferenceDialog() override;

    // Opens the table; an error is shown and the grid stays empty.
    void FormCreate();
    // After the navigator did its work: the reload renews titles and widths.
    void DBNavigator1Click(tally::widgets::Navigator::Button button);

    tally::widgets::DataGrid* DBGrid1 = nullptr;
    tally::widgets::Navigator* DBNavigator1 = nullptr;
    TableModel* model() const { return model_.get(); }

protected:
    void done(int result) override;

private:
    void applyTitlesAndWidths();
    int currentRow() const;
    void perform(tally::widgets::Navigator::Button button);
    // Writes what is being edited; false (error shown, the row made current)
    // when the database refuses it.
    bool postBeforeClosing();
    void currentRowChanged(const QModelIndex& current, const QModelIndex& previous);

    Layout layout_;
    std::unique_ptr<tally::db::TableEditor> editor_;
    std::unique_ptr<TableModel> model_;
    bool restoring_ = false;
};
