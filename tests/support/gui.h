#pragma once

#include "platform/widgets/string_grid.h"
#include "platform/widgets/tab_strip.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tally::test {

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

// Opens the cell editor on a cell and types, one key at a time.
inline void typeInto(widgets::StringGrid* grid, int col, int row, const QString& text)
{
    grid->editCell(col, row);
    QWidget* editor = grid->cellEditor();
    ASSERT_NE(editor, nullptr);
    typeText(editor, text);
}

} // namespace tally::test
