#pragma once

#include <QTableView>

namespace tally::widgets {

// The grid of a data-aware table: a table view whose open cell editor can be
// ended from outside, as the navigator bar does before it acts on a row.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    enum class EditorEnd { Keep, Discard };

    explicit DataGrid(QWidget* parent = nullptr);

    // The open cell editor, if any.
    QWidget* cellEditor() const;
    // Closes an open cell editor; Keep hands its text to the model first,
    // Discard drops it.
    void endEditor(EditorEnd how);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class Delegate;
    Delegate* delegate_;
};

} // namespace tally::widgets
