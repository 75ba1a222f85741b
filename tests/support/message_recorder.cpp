/*
 * Answers message boxes in place of a user and records each request; the answerer captures this,
 * so the recorder must stay at one address until its destructor clears it.
 */
#include "support/message_recorder.h"

namespace tally::test {

MessageRecorder::MessageRecorder(QMessageBox::StandardButton answer) : answer_(answer)
{
    widgets::MessageBoxes::setAnswerer([this](const widgets::BoxRequest& request) {
        shown_ << request;
        return answer_;
    });
}

MessageRecorder::~MessageRecorder()
{
    widgets::MessageBoxes::setAnswerer({});
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto& r : shown_)
        out << r.text;
    return out;
}

} // namespace tally::test
