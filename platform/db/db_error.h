#pragma once

#include "platform/text/error.h"

#include <vector>

namespace tally::db {

// A database error: what the user reads (for an engine error, the program's
// words for its codes, then the server's own text on the next line), its
// SQLCODE (0 for errors raised by this layer itself), the engine's error
// codes, and what the program can do about it.
class DbError : public tally::Error {
public:
    enum class Cause {
        Other,
        // The connection is gone (server stopped or restarted, network down,
        // no answer within the bound); the next use connects again.
        ConnectionLost,
        // The database file was deleted, moved or replaced under the program.
        FileGone,
        // Another transaction holds the rows and did not let go in time.
        LockConflict,
    };

    explicit DbError(const QString& message, int sqlCode = 0, Cause cause = Cause::Other, std::vector<long> codes = {},
                     QString serverText = {})
        : tally::Error(message),
          sqlCode_(sqlCode),
          cause_(cause),
          codes_(std::move(codes)),
          serverText_(std::move(serverText))
    {
    }

    int sqlCode() const noexcept { return sqlCode_; }
    Cause cause() const noexcept { return cause_; }
    // The engine's error codes (isc_*), outermost first; empty for errors of
    // this layer.
    const std::vector<long>& codes() const noexcept { return codes_; }
    // The server's own text, one paragraph; empty for errors of this layer.
    const QString& serverText() const noexcept { return serverText_; }
    bool hasCode(long code) const noexcept
    {
        for (long c : codes_)
            if (c == code)
                return true;
        return false;
    }

private:
    int sqlCode_;
    Cause cause_;
    std::vector<long> codes_;
    QString serverText_;
};

} // namespace tally::db
