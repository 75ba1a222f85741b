#pragma once

#include <QString>
#include <stdexcept>

namespace tally {

// The one exception type the program raises for anything a user may meet.
// Its message is what the general error display shows, unchanged.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

} // namespace tally
