#pragma once

#include "platform/widgets/string_grid.h"
#include "platform/widgets/tab_strip.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace tally::test {

// The window in front, so that keys go where its focus is, as a user's do.
inline void activate(QWidget* window)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Keys typed as a user types them: into whatever has the keyboard focus,
// each after the event loop has run what the one before posted (as it does
// between two real key presses, however quick).
inline void typeToFocus(const QString& text);

// A user's click on a tab.
inline void clickTab(widgets::TabStrip* strip, int index)
{
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
}

// A user's click on a data cell (with Shift, say, to extend a block).
inline void clickCell(widgets::StringGrid* grid, int col, int row, Qt::KeyboardModifiers modifiers = {})
{
    const QRect cell = grid->cellRect(col, row);
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                      cell.translated(-grid->viewport()->geometry().topLeft()).center());
}

// A user's double click on a data cell.
inline void doubleClickCell(widgets::StringGrid* grid, int col, int row)
{
    const QRect cell = grid->cellRect(col, row);
    ASSERT_FALSE(cell.isEmpty());
    const QPoint at = cell.translated(-grid->viewport()->geometry().topLeft()).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// Key presses carrying each character, Cyrillic ones too.
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void typeToFocus(const QString& text)
{
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget(); // the first key may open an editor
        ASSERT_NE(focus, nullptr);
        typeText(focus, QString(c));
        QCoreApplication::processEvents();
    }
}

// A key pressed where the keyboard focus is.
inline void keyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
    QCoreApplication::processEvents();
}

// Opens the cell editor on a cell and types, one key at a time.
inline void typeInto(widgets::StringGrid* grid, int col, int row, const QString& text)
{
    grid->editCell(col, row);
    QWidget* editor = grid->cellEditor();
    ASSERT_NE(editor, nullptr);
    typeText(editor, text);
}

} // namespace tally::test
