#pragma once

// The thin seam to libfbclient's object interface. Only platform/db sees it.

#include "platform/db/db_error.h"
#include "platform/db/fb_ref.h"

#include <firebird/Interface.h>

namespace tally::db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();

// A status vector for one call site. check() turns an error in it into a
// DbError with the server's message and SQLCODE.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    bool failed() const;
    void check();    // throws on error, then clears
    DbError error(); // the current error as an exception object

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

} // namespace tally::db::fb
