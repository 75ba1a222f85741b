#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace tally::widgets {

// One modal message box request: the program's fixed texts and titles.
struct BoxRequest {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // The button Enter presses; Qt's choice when none.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Every message box of the program goes through here, so a test can answer
// it instead of a user (and never blocks on a modal box).
class MessageBoxes {
public:
    using Answerer = std::function<QMessageBox::StandardButton(const BoxRequest&)>;

    static QMessageBox::StandardButton show(const BoxRequest& request);

    // Title "Ошибка", error icon, OK.
    static void error(const QString& text);
    // Title "Подтверждение", question icon, Yes and No; true on Yes.
    // "Нет" is the default: these questions delete, discard or store what
    // the user may not mean, so Enter never does it.
    static bool confirm(const QString& text);

    // Replaces the real box until reset; pass {} to restore it.
    static void setAnswerer(Answerer answerer);
};

} // namespace tally::widgets
