#include "platform/db/fb_client.h"

#include "platform/db/db_error_text.h"
#include "platform/text/cp1251.h"

#include <ibase.h>

namespace tally::db::fb {
namespace {

// The isc_* codes of a status vector, outermost first.
std::vector<long> errorCodes(const ISC_STATUS* v)
{
    std::vector<long> codes;
    for (int i = 0; v && v[i] != isc_arg_end && i < 256;) {
        const ISC_STATUS arg = v[i];
        if (arg == isc_arg_gds)
            codes.push_back(long(v[i + 1]));
        i += arg == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

DbError::Cause causeOf(const std::vector<long>& codes)
{
    for (long c : codes) {
        switch (c) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_shutdown:
        case isc_att_shutdown:
            return DbError::Cause::ConnectionLost;
        case isc_lock_timeout:
        case isc_lock_conflict:
        case isc_deadlock:
        case isc_update_conflict:
            return DbError::Cause::LockConflict;
        default:
            break;
        }
    }
    return DbError::Cause::Other;
}

} // namespace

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
    QString serverText = utf8.contains(QChar::ReplacementCharacter) ? text::decodeCp1251(raw) : utf8;
    serverText = serverText.trimmed();
    const int sqlCode = isc_sqlcode(wrapper_.getErrors());
    std::vector<long> codes = errorCodes(wrapper_.getErrors());
    const DbError::Cause cause = causeOf(codes);
    // A conflict with another program is told in the program's words only:
    // the server's text about transaction numbers helps nobody there.
    const QString message = cause == DbError::Cause::LockConflict ? userTextForCodes(codes)
                                                                  : withServerText(userTextForCodes(codes), serverText);
    return DbError(message, sqlCode, cause, std::move(codes), serverText);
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
