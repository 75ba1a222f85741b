/*
 * Turns the conflicts of a merge into yes-or-no questions. askWhichToKeep() goes through the
 * pieces, shows both versions through version() and entryLine(), and collects the answers in the
 * order of the conflicts.
 */
#include "sheet/merge_questions.h"

#include "platform/text/number_text.h"
#include "platform/widgets/message_boxes.h"

#include <QStringList>

namespace tally::sheet {
namespace {

QString version(const QList<ledger::Entry>& entries)
{
    // An empty side means that its rows were deleted, which is said in words so the question has
    // no blank half.
    if (entries.isEmpty())
        return QStringLiteral("    (строки удалены)");
    QStringList lines;
    for (const ledger::Entry& e : entries)
        lines << QStringLiteral("    ") + entryLine(e);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString entryLine(const ledger::Entry& entry)
{
    QStringList parts;
    // A missing day is left out, while a missing name or amount gets a placeholder.
    if (entry.day)
        parts << text::dateToText(entry.day->date());
    parts << (entry.name.trimmed().isEmpty() ? QStringLiteral("(без названия)") : entry.name.trimmed());
    parts << (entry.amount ? text::floatToText(*entry.amount) : QStringLiteral("(без суммы)"));
    return parts.join(QLatin1Char(' '));
}

QList<bool> askWhichToKeep(const ledger::KindMerge& merge, const QString& listName)
{
    QList<bool> keepHere;
    const int count = merge.conflictCount();
    for (const ledger::MergePiece& piece : merge.pieces) {
        // Pieces without a conflict add no answer: the second bool belongs to the second conflict,
        // not to the second piece.
        if (!piece.conflict)
            continue;
        // Both versions go into one arg() call, so a %5 inside an entry's name is not taken for a
        // marker.
        const QString text =
            QStringLiteral("%1: эти строки изменены и здесь, и в другом окне или другой программе (%2 из %3).\n\n"
                           "Здесь:\n%4\n\nСохранено там:\n%5\n\n"
                           "Оставить ваш вариант? «Да» — ваш, «Нет» — сохранённый там.")
                .arg(listName)
                .arg(keepHere.size() + 1)
                .arg(count)
                .arg(version(piece.here), version(piece.elsewhere));
        const auto answer =
            widgets::MessageBoxes::show({QStringLiteral("Лист изменён в двух местах"), text, QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes});
        // Only an explicit No gives up this window's rows.
        keepHere.append(answer != QMessageBox::No);
    }
    return keepHere;
}

} // namespace tally::sheet
