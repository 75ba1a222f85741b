#include "platform/db/database.h"

#include "platform/db/dataset.h"
#include "platform/db/fb_client.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"

#include <QFileInfo>
#include <algorithm>
#include <ibase.h>
#include <optional>

namespace tally::db {
namespace {

// Owns its builder from the first line on, so a failure while it is filled
// leaks nothing; it cannot be copied.
class DpbBuilder {
public:
    explicit DpbBuilder(const Credentials& credentials)
    {
        fb::Status st;
        builder_.reset(fb::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0));
        st.check();
        addString(isc_dpb_user_name, credentials.user.toUtf8());
        addString(isc_dpb_password, credentials.password.toUtf8());
        addString(isc_dpb_lc_ctype, Database::kCharset);
        addInt(isc_dpb_sql_dialect, Database::kDialect);
        builder_->insertTag(&st, isc_dpb_utf8_filename);
        st.check();
    }

    void addString(unsigned char tag, const QByteArray& value)
    {
        fb::Status st;
        builder_->insertString(&st, tag, value.constData());
        st.check();
    }
    void addInt(unsigned char tag, int value)
    {
        fb::Status st;
        builder_->insertInt(&st, tag, value);
        st.check();
    }
    unsigned length()
    {
        fb::Status st;
        const unsigned n = builder_->getBufferLength(&st);
        st.check();
        return n;
    }
    const unsigned char* buffer()
    {
        fb::Status st;
        const unsigned char* b = builder_->getBuffer(&st);
        st.check();
        return b;
    }

private:
    fb::Ref<Firebird::IXpbBuilder> builder_;
};

} // namespace

Credentials Credentials::fromEnvironment()
{
    Credentials c;
    if (qEnvironmentVariableIsSet("ISC_USER"))
        c.user = qEnvironmentVariable("ISC_USER");
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        c.password = qEnvironmentVariable("ISC_PASSWORD");
    return c;
}

Database::Database() = default;

Database::~Database()
{
    try {
        close();
    } catch (...) {
        // A destructor never throws; close() has detached already.
    }
}

QByteArray Database::encodedName(const QString& name)
{
    return name.toUtf8();
}

void Database::setName(const QString& name)
{
    if (name == name_)
        return;
    if (isOpen())
        throw DbError(QStringLiteral("Cannot perform operation -- DB is currently open"));
    name_ = name;
}

void Database::open()
{
    if (isOpen())
        return;
    if (name_.isEmpty())
        throw DbError(QStringLiteral("Database name is missing"));
    DpbBuilder dpb(credentials_);
    fb::Status st;
    const fb::Ref<Firebird::IProvider> provider(fb::master()->getDispatcher());
    Firebird::IAttachment* attached
        = provider->attachDatabase(&st, encodedName(name_).constData(), dpb.length(), dpb.buffer());
    st.check();
    attachment_.reset(attached);
}

void Database::close()
{
    if (!isOpen())
        return;
    std::optional<DbError> commitError;
    for (Transaction* t : transactions_) {
        if (!t->active())
            continue;
        try {
            t->commit();
        } catch (const DbError& e) {
            commitError = e;
            try {
                t->rollback();
            } catch (const DbError&) {
                t->forget();
            }
        }
    }
    for (Dataset* d : datasets_)
        d->releaseStatements();
    for (Transaction* t : transactions_)
        t->forget();
    fb::Status st;
    attachment_->detach(&st);
    attachment_.ended(st.failed());
    if (commitError)
        throw *commitError;
}

void Database::create(const QString& name, const Credentials& credentials)
{
    if (QFileInfo::exists(name))
        throw DbError(QStringLiteral("Файл \"%1\" уже существует; он не будет перезаписан").arg(name));
    DpbBuilder dpb(credentials);
    dpb.addString(isc_dpb_set_db_charset, kCharset);
    dpb.addInt(isc_dpb_page_size, 8192);
    fb::Status st;
    const fb::Ref<Firebird::IProvider> provider(fb::master()->getDispatcher());
    fb::Ref<Firebird::IAttachment> att(
        provider->createDatabase(&st, encodedName(name).constData(), dpb.length(), dpb.buffer()));
    st.check();
    att->detach(&st);
    att.ended(st.failed());
}

void Database::executeImmediate(Transaction& transaction, const QString& sql)
{
    transaction.ensureStarted();
    const QByteArray text = text::encodeCp1251(sql);
    fb::Status st;
    handle()->execute(&st, transaction.handle(), 0, text.constData(), kDialect,
                      nullptr, nullptr, nullptr, nullptr);
    st.check();
}

Firebird::IAttachment* Database::handle()
{
    if (!attachment_)
        throw DbError(QStringLiteral("Database not open"));
    return attachment_.get();
}

void Database::registerDataset(Dataset* dataset)
{
    datasets_.push_back(dataset);
}

void Database::unregisterDataset(Dataset* dataset)
{
    std::erase(datasets_, dataset);
}

void Database::registerTransaction(Transaction* transaction)
{
    transactions_.push_back(transaction);
}

void Database::unregisterTransaction(Transaction* transaction)
{
    std::erase(transactions_, transaction);
}

void Database::closeDatasets()
{
    for (Dataset* d : datasets_)
        d->close();
}

} // namespace tally::db
