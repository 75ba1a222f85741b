/*
 * Shows and edits a table of text in grid coordinates, where row 0 is the title row and column 0
 * the number column, so data cell (1, 1) is item (0, 0) of the underlying QTableWidget. Text the
 * user types is stored with setCell at each keystroke and announced by editTextChanged; setCell
 * alone announces nothing. An edit therefore runs from editStarted through the changes to
 * closeEditor, which puts the old text back on Escape and ends with editEnded. Cells, titles and
 * the corner are all painted through paintCell, which hands them to the draw_ hook when one is
 * set.
 */
#include "platform/widgets/string_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace tally::widgets {

// Data cells: painted through the grid's hook, edited in a line editor that
// reports every change of its text.
class StringGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(StringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        CellState state;
        state.selected = option.state & QStyle::State_Selected;
        state.focused = option.state & QStyle::State_HasFocus;
        // False means no hook is set, and the item is then painted in the usual way. The hook gets
        // grid coordinates, hence the + 1 on both indexes.
        if (!grid_->paintCell(*painter, index.column() + 1, index.row() + 1, option.rect, state)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        if (state.focused) {
            // Drawn here, not by the style: some styles draw no focus
            // frame on an item, and then the user cannot see where keys go.
            painter->save();
            painter->setPen(QPen(grid_->palette().color(QPalette::Highlight), 2));
            painter->setBrush(Qt::NoBrush);
            // A pen 2 wide reaches 1 to each side of its line, so the inset keeps the frame inside
            // the cell: in a 100 by 20 cell the line runs around 98 by 18 and its outer edge
            // around 100 by 20.
            painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
            painter->restore();
        }
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        // Set before editStarted is emitted, so that a slot of that signal already finds the
        // editor through cellEditor(). The editor has no text yet at that point: the view calls
        // setEditorData only after this method returns.
        editor_ = editor;
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        // What Escape gives back: the text before the first keystroke.
        editCol_ = col;
        editRow_ = row;
        textBefore_ = index.data(Qt::EditRole).toString();
        editor->installEventFilter(grid_); // a pasted block fills several cells
        emit grid_->editStarted(col, row);
        // textEdited: the user's keystrokes and pastes only, never code.
        connect(editor, &QLineEdit::textEdited, grid_, [grid = grid_, col, row](const QString& text) {
            grid->setCell(col, row, text);
            emit grid->editTextChanged(col, row, text);
        });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Each keystroke comes back here: textEdited calls setCell, the changed item makes the
        // view refresh its open editor, and the text is then the same. Setting it anyway would
        // move the cursor to the end.
        if (edit->text() != text) // keeps the cursor where the user types
            edit->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // Typed text is already in the cell by now. This still matters for text that code put into
        // the editor, since textEdited does not report it. The store is silent: no editTextChanged
        // follows.
        grid_->setCell(index.column() + 1, index.row() + 1, static_cast<QLineEdit*>(editor)->text());
    }

    mutable QPointer<QLineEdit> editor_;
    // The cell of the editor opened last, in grid coordinates, and its text at that time. They
    // stay set after editor_ is cleared, because closeEditor reads them afterwards. Mutable, as
    // createEditor is const.
    mutable int editCol_ = -1;
    mutable int editRow_ = -1;
    mutable QString textBefore_;

private:
    StringGrid* grid_;
};

// The title row and the number column.
class StringGrid::Header : public QHeaderView {
public:
    Header(Qt::Orientation orientation, StringGrid* grid) : QHeaderView(orientation, grid), grid_(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        CellState state;
        state.fixed = true;
        // A section of the title row is a column and one of the number column is a row: section 2
        // of the horizontal header is cell (3, 0), section 2 of the vertical one is cell (0, 3).
        const int col = orientation() == Qt::Horizontal ? logicalIndex + 1 : 0;
        const int row = orientation() == Qt::Horizontal ? 0 : logicalIndex + 1;
        // The hook may leave its own pen, brush or clipping behind; restoring keeps them out of
        // the edge lines and of the sections painted next.
        painter->save();
        const bool drawn = grid_->paintCell(*painter, col, row, rect, state);
        painter->restore();
        if (!drawn) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        // The raised edge of fixed cells.
        painter->save();
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }

private:
    StringGrid* grid_;
};

// colCount includes the number column: 5 makes four data columns. The grid starts with no data
// rows.
StringGrid::StringGrid(int colCount, QWidget* parent) : QTableWidget(0, colCount - 1, parent)
{
    setHorizontalHeader(new Header(Qt::Horizontal, this));
    setVerticalHeader(new Header(Qt::Vertical, this));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets setColWidth make a column narrower than the style's usual minimum.
    horizontalHeader()->setMinimumSectionSize(1);
    const int rowHeight = fontMetrics().height() + 6;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setFixedHeight(rowHeight);
    // setCell writes to a column title's item without testing for null, so each column must have
    // one from the start; setColCount keeps this up for columns added later.
    for (int c = 0; c < columnCount(); ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem);
    delegate_ = new Delegate(this);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setEditable(true);
    // The current cell becomes -1, -1 when there is none, for example after the rows are removed;
    // that is not reported as a selection.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        if (row >= 0 && col >= 0)
            emit cellSelected(col + 1, row + 1);
    });
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &StringGrid::viewMoved);
    clickEdit_.setSingleShot(true);
    // Runs one double-click interval after a click on the current cell. Conditions are tested
    // again, since editing may have begun or been switched off in the meantime.
    connect(&clickEdit_, &QTimer::timeout, this, [this] {
        if (editable_ && state() != EditingState && currentIndex().isValid())
            edit(currentIndex());
    });
    // The pending click belongs to the cell that was current; without this the timer would open an
    // editor in the cell moved to.
    connect(this, &QTableWidget::currentCellChanged, &clickEdit_, &QTimer::stop);
    // The corner cell (title of the number column) is a button of the view.
    corner_ = findChild<QAbstractButton*>();
    if (corner_)
        corner_->installEventFilter(this);
}

// rows includes the title row, so 0 and 1 both leave no data rows. Only added rows get a new blank
// title item; rows that stay keep theirs.
void StringGrid::setRowCount(int rows)
{
    const int before = QTableWidget::rowCount();
    QTableWidget::setRowCount(std::max(0, rows - 1));
    for (int r = before; r < QTableWidget::rowCount(); ++r)
        setVerticalHeaderItem(r, new QTableWidgetItem); // no default numbering
}

void StringGrid::setColCount(int cols)
{
    const int before = columnCount();
    setColumnCount(std::max(0, cols - 1));
    for (int c = before; c < columnCount(); ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem);
}

QString StringGrid::cell(int col, int row) const
{
    if (col == 0 && row == 0)
        return cornerText_;
    const QTableWidgetItem* item = row == 0   ? horizontalHeaderItem(col - 1)
                                   : col == 0 ? verticalHeaderItem(row - 1)
                                              : QTableWidget::item(row - 1, col - 1);
    // A data cell or a title that has no item reads as empty, the same as one whose item holds no
    // text.
    return item ? item->text() : QString();
}

void StringGrid::setCell(int col, int row, const QString& text)
{
    // Coordinates outside the grid are ignored, so callers need not check them, and the header and
    // item lookups below stay within range.
    if (col < 0 || row < 0 || col >= colCount() || row >= rowCount())
        return;
    if (col == 0 && row == 0) {
        if (cornerText_ == text)
            return;
        cornerText_ = text;
        // The corner text belongs to no item, so nothing repaints it unless asked to.
        if (corner_)
            corner_->update();
        return;
    }
    if (row == 0) {
        horizontalHeaderItem(col - 1)->setText(text);
    } else if (col == 0) {
        QTableWidgetItem* item = verticalHeaderItem(row - 1);
        if (!item)
            setVerticalHeaderItem(row - 1, item = new QTableWidgetItem);
        item->setText(text);
    } else {
        QTableWidgetItem* item = QTableWidget::item(row - 1, col - 1);
        if (!item && text.isEmpty())
            return; // an empty cell needs no item
        if (!item)
            setItem(row - 1, col - 1, item = new QTableWidgetItem);
        item->setText(text);
    }
}

// Column 0 is the vertical header itself, so its width is that of a widget. setFixedWidth sets the
// minimum width too, which is why minimumWidth() tells the width set last.
void StringGrid::setColWidth(int col, int width)
{
    // A width set again to what it is would still lay the grid out.
    if (col == 0 && verticalHeader()->minimumWidth() != width)
        verticalHeader()->setFixedWidth(width);
    else if (col > 0 && columnWidth(col - 1) != width)
        setColumnWidth(col - 1, width);
}

// Measures each row of the column, the title included, and takes the widest: with least 40 and a
// longest text of 62 the column becomes 72 wide. The cost grows with the number of rows.
void StringGrid::fitColWidth(int col, int least)
{
    constexpr int kMargins = 10; // the item's margins and the grid line
    int width = least;
    for (int r = 0; r < rowCount(); ++r)
        width = std::max(width, fontMetrics().horizontalAdvance(cell(col, r)) + kMargins);
    setColWidth(col, width);
}

void StringGrid::setStretchCol(int col)
{
    // 0 stands for no stretched column; the number column and columns beyond the grid count as
    // that.
    const int stretch = col >= 1 && col < colCount() ? col : 0;
    if (stretch == stretchCol_)
        return;
    // The column stretched before may have been removed by setColCount, and a resize mode can only
    // be set on a section that exists.
    if (stretchCol_ >= 1 && stretchCol_ < colCount())
        horizontalHeader()->setSectionResizeMode(stretchCol_ - 1, QHeaderView::Interactive);
    stretchCol_ = stretch;
    if (stretch)
        horizontalHeader()->setSectionResizeMode(stretch - 1, QHeaderView::Stretch);
}

void StringGrid::setEditable(bool editable)
{
    editable_ = editable;
    clickEdit_.stop();
    // An editor still open is closed with its text kept, so none outlives the switch to read-only.
    if (!editable)
        finishEditing();
    // No SelectedClicked: the view's own delay for it swallows the keys
    // typed while it runs (see clickEdit_).
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

void StringGrid::setBlockSelection(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);
    // A click on a row's or a column's title then selects it.
    horizontalHeader()->setSectionsClickable(on);
    verticalHeader()->setSectionsClickable(on);
}

// The current cell comes first, and the loop skips it so that it is not listed twice. With columns
// 1 to 2 and rows 1 to 2 selected and (2, 1) current, the result is (2, 1), (1, 1), (1, 2), (2,
// 2).
std::vector<std::pair<int, int>> StringGrid::selectedCells() const
{
    std::vector<std::pair<int, int>> cells;
    const int col = selectedCol();
    const int row = selectedRow();
    if (col >= 1 && row >= 1)
        cells.emplace_back(col, row);
    for (const QTableWidgetSelectionRange& range : selectedRanges())
        for (int r = range.topRow() + 1; r <= range.bottomRow() + 1; ++r)
            for (int c = range.leftColumn() + 1; c <= range.rightColumn() + 1; ++c)
                if (c != col || r != row)
                    cells.emplace_back(c, r);
    return cells;
}

// -1 when there is no current cell; 0 would mean the number column, so callers test for at least
// 1.
int StringGrid::selectedCol() const
{
    return currentColumn() < 0 ? -1 : currentColumn() + 1;
}

int StringGrid::selectedRow() const
{
    return currentRow() < 0 ? -1 : currentRow() + 1;
}

void StringGrid::selectCell(int col, int row)
{
    if (col >= 1 && row >= 1)
        setCurrentCell(row - 1, col - 1);
}

QRect StringGrid::cellRect(int col, int row) const
{
    if (col < 1 || row < 1)
        return {};
    const QRect r = visualRect(model()->index(row - 1, col - 1));
    // visualRect counts from the viewport's corner, while the result counts from the grid's own,
    // past the headers and the frame.
    return r.translated(viewport()->geometry().topLeft());
}

void StringGrid::editCell(int col, int row)
{
    selectCell(col, row);
    edit(model()->index(row - 1, col - 1));
}

QWidget* StringGrid::cellEditor() const
{
    return delegate_->editor_;
}

// commitData stores the text through setModelData. NoHint then makes closeEditor neither restore
// the old text nor move down, but editEnded is still emitted.
void StringGrid::finishEditing()
{
    if (QLineEdit* editor = delegate_->editor_) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void StringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The editor is deleted later; it is no longer the open one now.
    const bool open = editor == delegate_->editor_;
    // Cleared before the base call, so that code run by it already sees no open editor. A second
    // close of the same editor then finds open false and emits no signals again.
    if (open)
        delegate_->editor_ = nullptr;
    QTableWidget::closeEditor(editor, hint);
    if (!open)
        return;
    const int col = delegate_->editCol_;
    const int row = delegate_->editRow_;
    if (hint == QAbstractItemDelegate::RevertModelCache) { // Escape
        // Keystrokes are already in the cell, so Escape has to write back: a cell with "12" typed
        // on to "125" holds "125" here and gets "12" again. Going through userSets tells listeners
        // of it before editCancelled.
        if (cell(col, row) != delegate_->textBefore_)
            userSets(col, row, delegate_->textBefore_);
        emit editCancelled(col, row);
    } else if (hint == QAbstractItemDelegate::SubmitModelCache && row + 1 < rowCount()) { // Enter
        // On the last row the cell stays current: rowCount() includes the title row, so with 4
        // rows Enter moves from row 2 to 3 but not on from 3.
        selectCell(col, row + 1);
    }
    // Carries the cell that was edited, even when Enter has already moved the current cell and
    // cellSelected has been emitted for the next one.
    emit editEnded(col, row);
}

// For changes the user makes other than by typing in the editor: a pasted block, clearing, Escape.
// The signal comes after the store, so a slot reads the new text from cell().
void StringGrid::userSets(int col, int row, const QString& text)
{
    setCell(col, row, text);
    emit editTextChanged(col, row, text);
}

// Line breaks at the end do not count: "abc" with a break after it is plain text for the editor,
// while "a", a tab and "b" make a block.
bool StringGrid::isBlock(const QString& text)
{
    QString t = text;
    while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1); // a copied spreadsheet row ends with a line break
    return t.contains(QLatin1Char('\t')) || t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'));
}

// Fills cells to the right of and down from the current one. Rows are added as needed, but columns
// are not: values past the last column are dropped. An empty value in the block empties its cell.
void StringGrid::pasteBlock(const QString& text)
{
    const int startCol = selectedCol();
    const int startRow = selectedRow();
    if (!editable_ || startCol < 1 || startRow < 1)
        return;
    // Ends the open edit first, so its text and editEnded come before the pasted values. The start
    // cell was read above, as a slot of that signal could move the current cell.
    finishEditing();
    QString block = text;
    // The pair must be replaced before the single sign, or each "\r\n" would become two line
    // breaks and put an empty row between the pasted ones.
    block.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (block.endsWith(QLatin1Char('\n')))
        block.chop(1);
    const QStringList lines = block.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int row = startRow + int(i);
        if (row >= rowCount())
            setRowCount(row + 1);
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        for (qsizetype j = 0; j < cells.size() && startCol + j < colCount(); ++j)
            userSets(startCol + int(j), row, cells[j]);
    }
}

void StringGrid::keyPressEvent(QKeyEvent* event)
{
    clickEdit_.stop(); // the key opens the editor itself, or moves away
    const int col = selectedCol();
    const int row = selectedRow();
    // openOwn_ stands last, so it is called only for a plain F4 on a data cell with no editor
    // open. If it returns false, the key goes on to the handling below.
    if (editable_ && state() != EditingState && col >= 1 && row >= 1 && openOwn_ && event->key() == Qt::Key_F4
        && event->modifiers() == Qt::NoModifier && openOwn_(col, row)) {
        event->accept();
        return;
    }
    if (editable_ && state() != EditingState && col >= 1 && row >= 1) {
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            // Every selected cell that takes typing.
            for (const auto& [c, r] : selectedCells()) {
                const QTableWidgetItem* it = item(r - 1, c - 1);
                // A cell without an item counts as one that takes typing. Cells already empty are
                // skipped, so no change is announced for them.
                if ((!it || (it->flags() & Qt::ItemIsEditable)) && !cell(c, r).isEmpty())
                    userSets(c, r, QString());
            }
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            if (const QString text = QGuiApplication::clipboard()->text(); !text.isEmpty())
                pasteBlock(text);
            event->accept();
            return;
        }
    }
    // Works in a read-only grid too. On the last row the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState
        && event->modifiers() == Qt::NoModifier && row >= 1 && row + 1 < rowCount()) {
        selectCell(col, row + 1);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool StringGrid::paintCell(QPainter& painter, int col, int row, const QRect& rect, CellState state) const
{
    if (!draw_)
        return false;
    draw_(painter, col, row, rect, state);
    return true;
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == delegate_->editor_
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        const QString text = QGuiApplication::clipboard()->text();
        if (isBlock(text)) {
            // Closes this editor and fills from the current cell. Returning true keeps the line
            // editor from pasting the same text as well; plain text is left to it and arrives
            // through textEdited.
            pasteBlock(text);
            return true;
        }
        return false;
    }
    // The corner only: the cell editor is watched too, and paints itself.
    if (event->type() == QEvent::Paint && draw_ && watched == corner_) {
        auto* corner = static_cast<QWidget*>(watched);
        QPainter painter(corner);
        CellState state;
        state.fixed = true;
        paintCell(painter, 0, 0, corner->rect(), state);
        return true;
    }
    return QTableWidget::eventFilter(watched, event);
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint()); // viewport coordinates
    // Sent before the base class handles the press, so the current cell is still the old one. A
    // press outside the cells gives -1, -1.
    if (event->button() == Qt::RightButton)
        emit rightMouseDown(index.isValid() ? index.column() + 1 : -1, index.isValid() ? index.row() + 1 : -1);
    clickEdit_.stop();
    // Must be worked out before the base call, which makes the pressed cell current: afterwards a
    // first click on a cell would look like a click on the current one.
    pressOnCurrent_ = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && index.isValid()
                      && index == currentIndex() && state() != EditingState;
    QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableWidget::mouseReleaseEvent(event);
    // Waits out the double-click interval, so that a second click can still stop the timer and be
    // handled as a double click.
    if (pressOnCurrent_ && editable_ && event->button() == Qt::LeftButton && index == currentIndex()
        && state() != EditingState)
        clickEdit_.start(QApplication::doubleClickInterval());
    pressOnCurrent_ = false;
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    clickEdit_.stop();
    const QModelIndex index = indexAt(event->position().toPoint());
    // openOwn_ has the first say; when it returns false, the base class opens the usual editor.
    if (editable_ && openOwn_ && event->button() == Qt::LeftButton && index.isValid() && state() != EditingState
        && openOwn_(index.column() + 1, index.row() + 1)) {
        event->accept();
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

void StringGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (popup_)
        popup_->exec(event->globalPos());
}

void StringGrid::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    // After the base call, so that cellRect() gives the new places to whoever listens. Scrolling
    // emits the same signal through the scroll bars.
    emit viewMoved();
}

} // namespace tally::widgets
