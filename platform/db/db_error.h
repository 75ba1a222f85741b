#pragma once

#include "platform/text/error.h"

namespace tally::db {

// A database error: the server's own message and its SQLCODE (0 for errors
// raised by this layer itself).
class DbError : public tally::Error {
public:
    explicit DbError(const QString& message, int sqlCode = 0)
        : tally::Error(message), sqlCode_(sqlCode) {}

    int sqlCode() const noexcept { return sqlCode_; }

private:
    int sqlCode_;
};

} // namespace tally::db
