/*
 * Turns texts and exceptions into a critical message box. The other routes all end in show(text),
 * which adds the title and the full stop; showCurrentException() rethrows to learn the type and
 * hands a std::exception to the overload that picks the text.
 */
#include "platform/widgets/error_display.h"

#include "platform/text/error.h"
#include "platform/widgets/message_boxes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <new>

namespace tally::widgets {

QString ErrorDisplay::title()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // front() below must not be called on an empty string.
    if (base.isEmpty())
        return base;
    // TALLY.exe gives "Tally": the first letter keeps its case, the rest is lowered.
    return base.front() + base.mid(1).toLower();
}

QString ErrorDisplay::withFullStop(const QString& text)
{
    // "Готово!" stays as it is, since '!' sorts before '.'.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void ErrorDisplay::show(const QString& text)
{
    MessageBoxes::show({title(), withFullStop(text), QMessageBox::Critical, QMessageBox::Ok});
}

void ErrorDisplay::show(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const tally::Error*>(&error))
        show(own->message());
    else if (dynamic_cast<const std::bad_alloc*>(&error))
        show(QStringLiteral("Не хватает памяти: действие не выполнено. Закройте другие программы и повторите"));
    else
        // Not one of the program's own errors: still said in Russian first.
        show(QStringLiteral("Действие не выполнено из-за ошибки в программе.\n")
             + QString::fromLocal8Bit(error.what()));
}

void ErrorDisplay::showCurrentException()
{
    try {
        // Needs an exception in handling: with none, this statement ends in std::terminate().
        throw;
    } catch (const std::exception& e) {
        show(e);
    } catch (...) {
        show(QStringLiteral("Действие не выполнено из-за ошибки в программе"));
    }
}

} // namespace tally::widgets
