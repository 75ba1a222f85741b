#pragma once

#include <QRect>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

class QMenu;
class QPainter;

namespace tally::widgets {

// A grid of text cells addressed as (column, row). Row 0 is the fixed title
// row and column 0 the fixed number column; both count in rowCount() and
// colCount(), and both stay in view while the grid scrolls (they are the
// table's headers).
class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    struct CellState {
        bool selected = false;
        bool focused = false;
        bool fixed = false;
    };
    // Paints one cell; rect is in the grid's own coordinates.
    using DrawCell = std::function<void(QPainter&, int col, int row, const QRect& rect, CellState state)>;

    explicit StringGrid(int colCount, QWidget* parent = nullptr);

    int colCount() const { return columnCount() + 1; }
    // Columns added get their (empty) titles; the number column counts.
    void setColCount(int cols);
    int rowCount() const { return QTableWidget::rowCount() + 1; }
    void setRowCount(int rows);

    // The rectangle passed to DrawCell is in the painter's coordinates.
    // Writing from code raises no edit-text event.
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    void setColWidth(int col, int width);
    // A column at least `least` wide and as wide as its longest text, so
    // that no figure in it is cut.
    void fitColWidth(int col, int least);
    // The data column that takes the width the others leave (its width
    // from setColWidth is then ignored); 0 for none.
    void setStretchCol(int col);

    void setEditable(bool editable);
    bool isEditable() const { return editable_; }

    // The menu shown on a right click; nullptr detaches it.
    void setPopupMenu(QMenu* menu) { popup_ = menu; }
    QMenu* popupMenu() const { return popup_; }

    void setDrawCell(DrawCell draw) { draw_ = std::move(draw); }
    // Offered a double click or F4 on a data cell before the cell editor:
    // returns true when it opened an editor of its own (a date picker).
    using OpenOwnEditor = std::function<bool(int col, int row)>;
    void setOpenOwnEditor(OpenOwnEditor open) { openOwn_ = std::move(open); }

    // Whether the user may select a block of cells (Shift with the arrows
    // or a click, dragging, a row's or a column's title) rather than one;
    // off by default.
    void setBlockSelection(bool on);
    // The data cells of the selection as (col, row), the current one first.
    std::vector<std::pair<int, int>> selectedCells() const;
    // The current data cell, (-1, -1) when none.
    int selectedCol() const;
    int selectedRow() const;
    void selectCell(int col, int row);
    // The cell's rectangle in the grid's own coordinates (empty when hidden).
    QRect cellRect(int col, int row) const;
    // Opens the cell editor on a data cell, as a keystroke would.
    void editCell(int col, int row);
    // The open cell editor, if any (for tests and for finishing an edit).
    QWidget* cellEditor() const;
    // Closes an open cell editor, keeping its text in the cell.
    void finishEditing();
    // Writes a block of lines, its cells split by tabs (as spreadsheets
    // copy them), from the selected cell right and down, as if typed into
    // each cell; rows are added where the block reaches past the last one,
    // columns past the last are left out.
    void pasteBlock(const QString& text);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

signals:
    // The cell's text changed by the user: each keystroke or paste in the
    // cell editor, Delete or Backspace on a selected cell, a pasted block,
    // Escape giving back the text from before the edit. The cell already
    // holds the new text.
    void editTextChanged(int col, int row, const QString& text);
    // The cell editor opened on a cell.
    void editStarted(int col, int row);
    // Escape ended an edit; the cell holds its text from before it again
    // (told after the editTextChanged that gives it back, if any).
    void editCancelled(int col, int row);
    // The cell editor closed, however the edit ended (told last).
    void editEnded(int col, int row);
    // The cells moved on the screen: the grid scrolled or was resized.
    void viewMoved();
    // The user moved the selection to another cell.
    void cellSelected(int col, int row);
    // Right mouse button pressed over the grid (cell coordinates; -1 outside cells).
    void rightMouseDown(int col, int row);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Delegate;
    class Header;
    friend class Delegate;
    friend class Header;

    // Paints through the hook; false when there is none.
    bool paintCell(QPainter& painter, int col, int row, const QRect& rect, CellState state) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A text the user put into a cell: written, then told.
    void userSets(int col, int row, const QString& text);
    // A clipboard text that spans more than one cell.
    static bool isBlock(const QString& text);

    bool editable_ = true;
    QMenu* popup_ = nullptr;
    DrawCell draw_;
    OpenOwnEditor openOwn_;
    // A click on the cell already selected opens its editor once no second
    // click can follow; a key typed before that opens it at once instead.
    QTimer clickEdit_;
    bool pressOnCurrent_ = false;
    QString cornerText_;
    QWidget* corner_ = nullptr; // the title cell of the number column
    Delegate* delegate_ = nullptr;
    int tag_ = 0;
    int stretchCol_ = 0;
};

} // namespace tally::widgets
