/*
 * Shows the modal boxes, or passes the request to the answerer when one is set and opens nothing.
 * error() and confirm() just fill in a request, so show() is the one place that creates a box and
 * deals with the wait cursor.
 */
#include "platform/widgets/message_boxes.h"

#include <QApplication>
#include <QScopeGuard>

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
    // A question asked during a wait (a save under the wait cursor) is the user's turn.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    // Override cursors form a stack: the arrow pushed above has to be popped on every way out, an
    // exception included, for the wait cursor to come back.
    const auto restore = qScopeGuard([waiting] {
        if (waiting)
            QApplication::restoreOverrideCursor();
    });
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
    // Any answer other than Yes counts as a refusal.
    return show({QStringLiteral("Подтверждение"), text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No})
           == QMessageBox::Yes;
}

void MessageBoxes::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

} // namespace tally::widgets
