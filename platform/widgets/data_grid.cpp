#include "platform/widgets/data_grid.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace tally::widgets {

// The usual editors, remembering which one is open.
class DataGrid::Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        return editor;
    }

    mutable QPointer<QWidget> editor_;
};

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), delegate_(new Delegate(this))
{
    setItemDelegate(delegate_);
    // Typing onto a cell starts editing it, as in the usual data grids.
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
}

QWidget* DataGrid::cellEditor() const
{
    return delegate_->editor_;
}

void DataGrid::endEditor(EditorEnd how)
{
    QWidget* editor = delegate_->editor_;
    if (!editor)
        return;
    if (how == EditorEnd::Keep) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else {
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The editor is deleted later; it is no longer the open one now.
    if (editor == delegate_->editor_)
        delegate_->editor_ = nullptr;
    QTableView::closeEditor(editor, hint);
}

} // namespace tally::widgets
