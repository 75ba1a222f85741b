#include "platform/db/fb_client.h"

#include "platform/text/cp1251.h"

#include <ibase.h>

namespace tally::db::fb {

Firebird::IMaster* master()
{
    static Firebird::IMaster* const m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* const u = master()->getUtilInterface();
    return u;
}

Status::Status() : status_(master()->getStatus()), wrapper_(status_) {}

Status::~Status()
{
    status_->dispose();
}

bool Status::failed() const
{
    return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

DbError Status::error()
{
    char buffer[4096];
    util()->formatStatus(buffer, sizeof buffer, &wrapper_);
    const QByteArray raw(buffer);
    // Server texts are UTF-8 for file names and the like; values quoted
    // from the database arrive in the connection's code page.
    const QString utf8 = QString::fromUtf8(raw);
    QString message = utf8.contains(QChar::ReplacementCharacter) ? text::decodeCp1251(raw) : utf8;
    message = message.trimmed();
    const int sqlCode = isc_sqlcode(wrapper_.getErrors());
    return DbError(message, sqlCode);
}

void Status::check()
{
    if (failed()) {
        DbError e = error();
        wrapper_.init();
        throw e;
    }
}

} // namespace tally::db::fb
