#include "platform/widgets/message_boxes.h"

#include <QApplication>

namespace tally::widgets {
namespace {

MessageBoxes::Answerer& answerer()
{
    static MessageBoxes::Answerer a;
    return a;
}

} // namespace

QMessageBox::StandardButton MessageBoxes::show(const BoxRequest& request)
{
    if (answerer())
        return answerer()(request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons, QApplication::activeWindow());
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBoxes::error(const QString& text)
{
    show({QStringLiteral("Ошибка"), text, QMessageBox::Critical, QMessageBox::Ok});
}

bool MessageBoxes::confirm(const QString& text)
{
    return show({QStringLiteral("Подтверждение"), text, QMessageBox::Question,
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No})
        == QMessageBox::Yes;
}

void MessageBoxes::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

} // namespace tally::widgets
