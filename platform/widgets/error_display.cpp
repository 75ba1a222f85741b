#include "platform/widgets/error_display.h"

#include "platform/text/error.h"
#include "platform/widgets/message_boxes.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tally::widgets {

QString ErrorDisplay::title()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty())
        return base;
    return base.front() + base.mid(1).toLower();
}

QString ErrorDisplay::withFullStop(const QString& text)
{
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
    else
        show(QString::fromLocal8Bit(error.what()));
}

void ErrorDisplay::showCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        show(e);
    } catch (...) {
        show(QString());
    }
}

} // namespace tally::widgets
