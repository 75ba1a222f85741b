#include "platform/db/services.h"

#include "platform/db/fb_client.h"
#include "platform/db/transaction.h"

#include <QRegularExpression>
#include <algorithm>
#include <ibase.h>
#include <vector>

namespace tally::db {
namespace {

// How long one query waits for the service before it returns with nothing,
// so the caller is asked (to stop, or to show progress) at least this often.
constexpr int kPollSeconds = 1;
// The most one query returns; lengths inside the reply are 16-bit.
constexpr int kReplyBytes = 65000;
// The most sent as backup data in one query (16-bit length, a few bytes of
// other items beside it).
constexpr qsizetype kMaxInputBlock = 65000;

fb::Ref<Firebird::IXpbBuilder> builder(unsigned kind)
{
    fb::Status st;
    fb::Ref<Firebird::IXpbBuilder> b(fb::util()->getXpbBuilder(&st, kind, nullptr, 0));
    st.check();
    return b;
}

void addString(Firebird::IXpbBuilder* b, unsigned char tag, const QByteArray& value)
{
    fb::Status st;
    b->insertString(&st, tag, value.constData());
    st.check();
}

void addTag(Firebird::IXpbBuilder* b, unsigned char tag)
{
    fb::Status st;
    b->insertTag(&st, tag);
    st.check();
}

void addInt(Firebird::IXpbBuilder* b, unsigned char tag, int value)
{
    fb::Status st;
    b->insertInt(&st, tag, value);
    st.check();
}

QByteArray bytesOf(Firebird::IXpbBuilder* b)
{
    fb::Status st;
    const unsigned n = b->getBufferLength(&st);
    st.check();
    const unsigned char* p = b->getBuffer(&st);
    st.check();
    return QByteArray(reinterpret_cast<const char*>(p), n);
}

quint32 readUInt(const unsigned char* p, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// What one query brought back.
struct Reply {
    QByteArray data;         // isc_info_svc_to_eof
    QList<QByteArray> lines; // isc_info_svc_line, non-empty ones
    quint32 inputWanted = 0; // isc_info_svc_stdin
    bool more = false;       // the service has not ended
};

Reply parse(const unsigned char* p, const unsigned char* end)
{
    Reply r;
    while (p < end && *p != isc_info_end) {
        const unsigned char tag = *p++;
        switch (tag) {
        case isc_info_svc_line:
        case isc_info_svc_to_eof: {
            if (end - p < 2)
                throw DbError(QStringLiteral("Malformed service reply"));
            const quint32 n = readUInt(p, 2);
            p += 2;
            if (quint32(end - p) < n)
                throw DbError(QStringLiteral("Malformed service reply"));
            if (n > 0) {
                r.more = true;
                const QByteArray bytes(reinterpret_cast<const char*>(p), qsizetype(n));
                if (tag == isc_info_svc_line)
                    r.lines << bytes;
                else
                    r.data += bytes;
            }
            p += n;
            break;
        }
        case isc_info_svc_stdin:
            if (end - p < 4)
                throw DbError(QStringLiteral("Malformed service reply"));
            r.inputWanted = readUInt(p, 4);
            p += 4;
            if (r.inputWanted > 0)
                r.more = true;
            break;
        case isc_info_svc_timeout:
        case isc_info_data_not_ready:
            r.more = true;
            break;
        case isc_info_truncated:
            r.more = true;
            return r;
        default:
            throw DbError(QStringLiteral("Unexpected service reply item %1").arg(tag));
        }
    }
    return r;
}

// One attachment to a service manager, detached when it goes.
class ServiceConnection {
public:
    ServiceConnection(const QString& manager, const Credentials& credentials)
    {
        auto spb = builder(Firebird::IXpbBuilder::SPB_ATTACH);
        addString(spb.get(), isc_spb_user_name, credentials.user.toUtf8());
        addString(spb.get(), isc_spb_password, credentials.password.toUtf8());
        addTag(spb.get(), isc_spb_utf8_filename); // file names below are UTF-8
        const QByteArray bytes = bytesOf(spb.get());
        fb::Status st;
        const fb::Ref<Firebird::IProvider> provider(fb::master()->getDispatcher());
        Firebird::IService* attached =
            provider->attachServiceManager(&st, manager.toUtf8().constData(), unsigned(bytes.size()),
                                           reinterpret_cast<const unsigned char*>(bytes.constData()));
        st.check();
        service_.reset(attached);
    }

    ~ServiceConnection()
    {
        fb::Status st;
        service_->detach(&st);
        service_.ended(st.failed());
    }

    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    void start(const QByteArray& spb)
    {
        fb::Status st;
        service_->start(&st, unsigned(spb.size()), reinterpret_cast<const unsigned char*>(spb.constData()));
        st.check();
    }

    // One query, waiting at most kPollSeconds; `input` is sent as backup
    // data when the service asked for some (empty: the end of it).
    Reply query(const QByteArray& items, const std::optional<QByteArray>& input)
    {
        QByteArray send;
        send += char(isc_info_svc_timeout);
        send += char(4);
        send += char(0);
        for (int i = 0; i < 4; ++i)
            send += char((kPollSeconds >> (8 * i)) & 0xFF);
        if (input) {
            send += char(isc_info_svc_line);
            send += char(input->size() & 0xFF);
            send += char((input->size() >> 8) & 0xFF);
            send += *input;
        }
        send += char(isc_info_end);
        fb::Status st;
        service_->query(&st, unsigned(send.size()), reinterpret_cast<const unsigned char*>(send.constData()),
                        unsigned(items.size()), reinterpret_cast<const unsigned char*>(items.constData()),
                        unsigned(reply_.size()), reply_.data());
        st.check();
        return parse(reply_.data(), reply_.data() + reply_.size());
    }

private:
    fb::Ref<Firebird::IService> service_;
    std::vector<unsigned char> reply_ = std::vector<unsigned char>(kReplyBytes);
};

// Ends the engine's own attachment that a backup runs in. Opened before the
// backup starts, so that attachment is a later one: the only later, local
// (no network protocol), non-system attachment of the same user.
class BackupStopper {
public:
    BackupStopper(const QString& databaseName, const Credentials& credentials)
    {
        database_.setCredentials(credentials);
        database_.setName(databaseName);
        database_.open();
    }

    void stopBackup()
    {
        Transaction tr(database_);
        database_.executeImmediate(tr, QStringLiteral("delete from MON$ATTACHMENTS"
                                                      " where MON$ATTACHMENT_ID > CURRENT_CONNECTION"
                                                      " and MON$SYSTEM_FLAG = 0 and MON$REMOTE_PROTOCOL is null"
                                                      " and MON$USER = CURRENT_USER"));
        tr.commit();
    }

private:
    Database database_;
};

} // namespace

ServiceAddress ServiceAddress::of(const QString& databaseName)
{
    // "host:path" or "host/port:path" (a host of one letter is a Windows
    // drive); "[v6 address]" may stand for the host.
    static const QRegularExpression remote(QStringLiteral(R"(^(\[[^\]]+\]|[^/\\:\[\]]{2,})(/[^/\\:]+)?:(.+)$)"));
    const QRegularExpressionMatch m = remote.match(databaseName);
    if (!m.hasMatch())
        return {QStringLiteral("service_mgr"), databaseName};
    return {m.captured(1) + m.captured(2) + QStringLiteral(":service_mgr"), m.captured(3)};
}

Services::End Services::backup(const QString& databaseName, const Credentials& credentials, const Output& output)
{
    const ServiceAddress address = ServiceAddress::of(databaseName);
    BackupStopper stopper(databaseName, credentials);
    ServiceConnection service(address.manager, credentials);

    auto spb = builder(Firebird::IXpbBuilder::SPB_START);
    addTag(spb.get(), isc_action_svc_backup);
    addString(spb.get(), isc_spb_dbname, address.file.toUtf8());
    addString(spb.get(), isc_spb_bkp_file, "stdout"); // the backup comes through the queries
    service.start(bytesOf(spb.get()));

    const QByteArray items(1, char(isc_info_svc_to_eof));
    bool stopping = false;
    for (;;) {
        Reply reply;
        try {
            reply = service.query(items, std::nullopt);
        } catch (const DbError&) {
            if (stopping)
                return End::Stopped; // the backup failed as it was made to
            throw;
        }
        if (!stopping && !output(reply.data.constData(), reply.data.size())) {
            stopping = true;
            stopper.stopBackup();
        }
        if (!reply.more)
            break;
    }
    return stopping ? End::Stopped : End::Finished;
}

Services::End Services::restore(const Input& input, const QString& databaseName, const Credentials& credentials,
                                const Lines& lines)
{
    const ServiceAddress address = ServiceAddress::of(databaseName);
    ServiceConnection service(address.manager, credentials);

    auto spb = builder(Firebird::IXpbBuilder::SPB_START);
    addTag(spb.get(), isc_action_svc_restore);
    addString(spb.get(), isc_spb_bkp_file, "stdin"); // the backup goes through the queries
    addString(spb.get(), isc_spb_dbname, address.file.toUtf8());
    addInt(spb.get(), isc_spb_options, isc_spb_res_create); // never over an existing file
    addTag(spb.get(), isc_spb_verbose);
    service.start(bytesOf(spb.get()));

    const QByteArray items = QByteArray(1, char(isc_info_svc_stdin)) + char(isc_info_svc_line);
    bool stopping = false;
    std::optional<QByteArray> block;
    QByteArray buffer;
    for (;;) {
        Reply reply;
        try {
            reply = service.query(items, block);
        } catch (const DbError&) {
            if (stopping)
                return End::Stopped; // the restore failed as it was made to
            throw;
        }
        block.reset();
        for (const QByteArray& line : reply.lines)
            if (!stopping && !lines(QString::fromUtf8(line).trimmed()))
                stopping = true;
        if (!stopping && reply.lines.isEmpty() && !lines(QString()))
            stopping = true;
        if (reply.inputWanted > 0) {
            // Asked for more of the backup: its next piece, or its end.
            qsizetype n = 0;
            if (!stopping) {
                buffer.resize(std::min<qsizetype>(reply.inputWanted, kMaxInputBlock));
                n = input(buffer.data(), buffer.size());
                if (n < 0) {
                    stopping = true;
                    n = 0;
                }
            }
            block = buffer.left(n);
        }
        if (!reply.more)
            break;
    }
    return stopping ? End::Stopped : End::Finished;
}

} // namespace tally::db
