#pragma once

#include "platform/widgets/string_grid.h"
#include "platform/widgets/tab_strip.h"
#include "sheet/sheet_frame.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tally::test {

// A window's part as a user, a screen reader or a test finds it: by its
// object name. None by that name fails the test where it was looked for.
template <class T = QWidget>
T* child(const QObject& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    if (!found)
        throw std::runtime_error(QStringLiteral("%1 has no %2").arg(parent.objectName(), name).toStdString());
    return found;
}

inline QAction* action(const QObject& window, const QString& name)
{
    return child<QAction>(window, name);
}

// A menu command as the user gives it: only an enabled one can be chosen.
inline void triggerAction(const QObject& window, const QString& name)
{
    QAction* command = action(window, name);
    ASSERT_TRUE(command->isEnabled()) << name.toStdString() << " is disabled";
    command->trigger();
}

inline QTimer* startUpTimer(const QObject& mainWindow)
{
    return child<QTimer>(mainWindow, QStringLiteral("Timer1"));
}

// The sheet of an accounting window, or the sheet itself.
inline sheet::SheetFrame* sheetFrame(const QObject& window)
{
    if (auto* frame = qobject_cast<sheet::SheetFrame*>(const_cast<QObject*>(&window)))
        return frame;
    return child<sheet::SheetFrame>(window, QStringLiteral("ProjectFrame1"));
}

// The sheet's parts, found within the sheet (an accounting window has
// parts of the same names elsewhere).
template <class T>
T* sheetPart(const QObject& window, const char* name)
{
    return child<T>(*sheetFrame(window), QString::fromLatin1(name));
}
inline widgets::StringGrid* expenseGrid(const QObject& w)
{
    return sheetPart<widgets::StringGrid>(w, "RasGrid");
}
inline widgets::StringGrid* incomeGrid(const QObject& w)
{
    return sheetPart<widgets::StringGrid>(w, "PriGrid");
}
inline QDateEdit* expenseDateEdit(const QObject& w)
{
    return sheetPart<QDateEdit>(w, "DateEdit1");
}
inline QDateEdit* incomeDateEdit(const QObject& w)
{
    return sheetPart<QDateEdit>(w, "DateEdit2");
}
inline QLineEdit* expenseTotal(const QObject& w)
{
    return sheetPart<QLineEdit>(w, "Edit1");
}
inline QLineEdit* incomeTotal(const QObject& w)
{
    return sheetPart<QLineEdit>(w, "Edit2");
}
inline QLineEdit* balanceTotal(const QObject& w)
{
    return sheetPart<QLineEdit>(w, "Edit3");
}
inline QGroupBox* expenseGroup(const QObject& w)
{
    return sheetPart<QGroupBox>(w, "GroupBox1");
}
inline QGroupBox* incomeGroup(const QObject& w)
{
    return sheetPart<QGroupBox>(w, "GroupBox2");
}
inline QMenu* entryMenu(const QObject& w)
{
    return sheetPart<QMenu>(w, "PopupMenu1");
}
inline QAction* standingAction(const QObject& w)
{
    return sheetPart<QAction>(w, "N1");
}

// The accounting window's parts.
inline widgets::TabStrip* monthTabs(const QObject& w)
{
    return child<widgets::TabStrip>(w, QStringLiteral("MonthTabControl"));
}
inline widgets::TabStrip* projectTabs(const QObject& w)
{
    return child<widgets::TabStrip>(w, QStringLiteral("ProjectTabControl"));
}
inline QComboBox* yearBox(const QObject& w)
{
    return child<QComboBox>(w, QStringLiteral("ComboBox1"));
}
inline QLabel* shownCaption(const QObject& w)
{
    return child<QLabel>(w, QStringLiteral("ShownCaption"));
}
inline QToolButton* swapButton(const QObject& w)
{
    return child<QToolButton>(w, QStringLiteral("BitBtn1"));
}
inline QWidget* projectButtons(const QObject& w)
{
    return child<QWidget>(w, QStringLiteral("Panel3"));
}
inline QPushButton* addProjectButton(const QObject& w)
{
    return child<QPushButton>(w, QStringLiteral("AddProBtn"));
}
inline QPushButton* renameProjectButton(const QObject& w)
{
    return child<QPushButton>(w, QStringLiteral("UpdProBtn"));
}
inline QPushButton* deleteProjectButton(const QObject& w)
{
    return child<QPushButton>(w, QStringLiteral("DelProBtn"));
}

// Cells a test wrote by code, told as the cell editor tells of a
// keystroke: the sheet counts its grid as typed into.
inline void markTyped(widgets::StringGrid* grid)
{
    Q_EMIT grid->editTextChanged(2, 1, grid->cell(2, 1));
}

// An amount a test wrote by code, told as a keystroke in the first
// line's amount cell tells: the totals follow.
inline void amountTyped(widgets::StringGrid* grid)
{
    Q_EMIT grid->editTextChanged(3, 1, grid->cell(3, 1));
}

} // namespace tally::test
