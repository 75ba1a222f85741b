#pragma once

#include "platform/widgets/message_boxes.h"

#include <QList>

namespace tally::test {

// Answers every message box while it lives and remembers what was shown.
class MessageRecorder {
public:
    explicit MessageRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~MessageRecorder();

    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    const QList<widgets::BoxRequest>& shown() const { return shown_; }
    QStringList texts() const;
    void clear() { shown_.clear(); }

private:
    QMessageBox::StandardButton answer_;
    QList<widgets::BoxRequest> shown_;
};

} // namespace tally::test
