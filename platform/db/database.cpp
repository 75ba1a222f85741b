/*
 * Holds one Firebird attachment and turns its failures into messages that tell the user what to do
 * next. Datasets and transactions are registered here so that close() and dropConnection() can
 * release them before detaching. For a local file open() notes the file's identity and creation
 * stamp, and checkFile() later drops the connection if either no longer matches. For a server a
 * watchdog thread times the outermost call between enterCall() and leaveCall(), and failed()
 * reports its abort as a lost connection. What was lost or replaced is remembered across a drop,
 * so the next open() can tell whether the same database is back.
 */
#include "platform/db/database.h"

#include "platform/db/dataset.h"
#include "platform/db/fb_client.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"
#include "platform/text/safe_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ibase.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace tally::db {
namespace {

// Owns its builder from the first line on, so a failure while it is filled
// leaks nothing; it cannot be copied.
class DpbBuilder {
public:
    // Collects the connection parameters for open() and create(). Each Firebird call is followed
    // by a status check that throws, so a half-filled block is never used.
    DpbBuilder(const Credentials& credentials, const WaitBounds& timeouts)
    {
        fb::Status st;
        builder_.reset(fb::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0));
        st.check();
        addString(isc_dpb_user_name, credentials.user.toUtf8());
        addString(isc_dpb_password, credentials.password.toUtf8());
        addString(isc_dpb_lc_ctype, Database::kCharset);
        addInt(isc_dpb_sql_dialect, Database::kDialect);
        // Accepted by both kinds of connection, used by the remote one only.
        addInt(isc_dpb_connect_timeout, std::max(1, timeouts.connectSeconds));
        // Tells Firebird that the database name and the strings in this block are UTF-8, as
        // encodedName() and toUtf8() produce them.
        builder_->insertTag(&st, isc_dpb_utf8_filename);
        st.check();
    }

    // insertString() reads up to the terminating zero, so a value must not contain a zero byte
    // itself.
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
    // The bytes belong to the builder: the pointer is good only while this object lives and
    // nothing more is added.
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

// A name the client library sends to a server: "host:/path", "host/port:/path",
// "inet://host/path" and the like. A local file name never has a ":".
bool isRemoteName(const QString& name)
{
    // The second test matches a name that begins with two backslashes, a Windows network path.
    return name.contains(QLatin1Char(':')) || name.startsWith(QLatin1String("\\\\"));
}

// Device and inode together identify a file whatever its name. Empty for a missing name or
// anything but a regular file, so in checkFile() a deleted file differs from the one remembered.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& name)
{
    struct stat st {};
    if (::stat(QFile::encodeName(name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::pair<quint64, quint64>(quint64(st.st_dev), quint64(st.st_ino));
}

// The engine's creation time of a database, kept in its header page: it
// tells one database from another where the file's device and inode do not
// (a copy over the file in place keeps both). Page header (16 bytes), page
// size, ODS version, five counters, sequence and flags come before it.
constexpr qsizetype kCreationOffset = 44;
constexpr qsizetype kCreationSize = 8;

// Opens the file anew by name, so it sees what lies there now and not what the engine has open. A
// file shorter than 52 bytes gives nothing.
std::optional<QByteArray> creationInHeader(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const QByteArray head = file.read(kCreationOffset + kCreationSize);
    if (head.size() != kCreationOffset + kCreationSize)
        return std::nullopt;
    return head.mid(kCreationOffset);
}

std::optional<QByteArray> creationOfAttached(Firebird::IAttachment* attachment)
{
    const unsigned char items[] = {isc_info_creation_date, isc_info_end};
    unsigned char answer[32] = {};
    fb::Status st;
    attachment->getInfo(&st, sizeof items, items, sizeof answer, answer);
    // When the engine cannot answer, the first byte is some other code and not the item asked for.
    if (st.failed() || answer[0] != isc_info_creation_date)
        return std::nullopt;
    // The length follows the item code in two bytes, low byte first: 8 and 0 make 8. The value
    // starts after these three bytes.
    const int length = answer[1] | (answer[2] << 8);
    if (length != kCreationSize)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(answer + 3), kCreationSize);
}

// Falls back to the error's own message when the server sent no text, and joins lines so the
// result fits inside a quoted sentence.
QString serverSaid(const DbError& error)
{
    QString text = error.serverText().isEmpty() ? error.message() : error.serverText();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

} // namespace

// Ends a call on a server connection that runs past the bound: from a thread
// of its own it closes the connection's socket (fb_cancel_abort), so the
// waiting call returns with a network error. A frozen server cannot be asked
// to cancel anything.
class Database::Watchdog {
public:
    Watchdog(Firebird::IAttachment* attachment, std::chrono::seconds bound)
        : attachment_(attachment),
          bound_(bound),
          thread_([this] { run(); })
    {
    }
    // stop_ is set under the lock so the thread cannot miss it between its check and its wait.
    // After join() the thread no longer uses the attachment, so the watchdog has to go before the
    // attachment is detached.
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Cheap: every statement and fetch passes here, the thread is not woken.
    void begin()
    {
        const std::lock_guard lock(mutex_);
        ++call_;
        running_ = true;
        // Cleared when a call begins and not when it ends, so failed() can still ask about the
        // call that just finished.
        fired_ = false;
        started_ = std::chrono::steady_clock::now();
    }
    void end()
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
    }
    bool fired()
    {
        const std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    // Looks a few times a second; the bound is seconds, so that is precise enough.
    void run()
    {
        static constexpr std::chrono::milliseconds kTick(100);
        std::unique_lock lock(mutex_);
        quint64 ended = 0; // the call already ended here
        // The mutex is free while waiting, so begin() and end() get in between ticks; the loop
        // ends once stop_ is set.
        while (!wake_.wait_for(lock, kTick, [this] { return stop_; })) {
            // The call's number makes the abort happen at most once per call. With a bound of 5 s
            // it comes at the first tick after 5 s, about a tenth of a second late at worst in
            // normal running.
            if (!running_ || call_ == ended || std::chrono::steady_clock::now() - started_ < bound_)
                continue;
            ended = call_;
            fired_ = true;
            fb::Status st;
            // The lock is held during the abort, so end() and the next begin() wait for it and it
            // cannot hit a later call.
            attachment_->cancelOperation(&st, fb_cancel_abort);
        }
    }

    Firebird::IAttachment* const attachment_;
    const std::chrono::seconds bound_;
    std::mutex mutex_;
    std::condition_variable wake_;
    quint64 call_ = 0;
    bool running_ = false;
    bool fired_ = false;
    bool stop_ = false;
    std::chrono::steady_clock::time_point started_;
    std::thread thread_; // last: it starts on the members above
};

// A variable that is set but empty still replaces the default; one that is not set leaves it.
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

// Destroying an open database commits its active transactions, since it goes through close().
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

// Setting the same name again does nothing, even while open; any other name needs the database
// closed first.
void Database::setName(const QString& name)
{
    if (name == name_)
        return;
    if (isOpen())
        throw DbError(QStringLiteral("Открыта другая база данных («%1»): сначала её нужно закрыть. Сохраните "
                                     "листы, закройте окна бухгалтерии и повторите")
                          .arg(name_));
    name_ = name;
}

QString Database::lostConnectionText()
{
    return QStringLiteral("Несохранённые изменения остались на экране. Проверьте, что сервер работает и сеть "
                          "доступна, и повторите действие: программа подключится заново");
}

// Does nothing when already attached, so it can be called before any work. On failure lost_ keeps
// its value, and a retry is reported in the same terms.
void Database::open()
{
    if (attachment_)
        return;
    if (name_.isEmpty())
        throw DbError(QStringLiteral("Не указан путь к базе данных. Укажите его: меню «Сервис», «База данных»"));
    const bool local = !isRemoteName(name_);
    // Checked before attaching so the user is told that the file is still missing, not given the
    // engine's own error.
    if (lost_ == Lost::File && local && !fileIdentity(name_))
        throw DbError(QStringLiteral("Файла базы данных «%1» по-прежнему нет. Несохранённые изменения остались "
                                     "на экране: верните файл на место и повторите действие")
                          .arg(name_),
                      0, DbError::Cause::FileGone);
    DpbBuilder dpb(credentials_, bounds_);
    fb::Status st;
    const fb::Ref<Firebird::IProvider> provider(fb::master()->getDispatcher());
    Firebird::IAttachment* attached =
        provider->attachDatabase(&st, encodedName(name_).constData(), dpb.length(), dpb.buffer());
    if (st.failed()) {
        const DbError e = st.error();
        // Whatever stops it (no answer within the connect bound: "connection
        // rejected"), the connection the user had is still not back.
        if (lost_ == Lost::Connection)
            throw DbError(
                QStringLiteral("Связь с сервером не восстановлена (сервер сообщил: «%1»). ").arg(serverSaid(e))
                    + lostConnectionText(),
                e.sqlCode(), DbError::Cause::ConnectionLost, e.codes(), e.serverText());
        throw e;
    }
    attachment_.reset(attached);
    lost_ = Lost::No;
    // Stays empty for a server database, which makes checkFile() skip it.
    file_ = local ? fileIdentity(name_) : std::nullopt;
    creation_.reset();
    if (file_) {
        // Compared with the header as the engine read it, so a header laid
        // out otherwise only goes unchecked, never refuses a good file.
        const std::optional<QByteArray> stamp = creationOfAttached(attachment_.get());
        if (stamp && stamp == creationInHeader(name_))
            creation_ = stamp;
    }
    if (replaced_) {
        // The file counts as the old database only if its stamp is known and equal; an unreadable
        // stamp counts as another one, and refuseWritesFromAnotherDatabase() then throws.
        showsOther_ = !(creation_ && creation_ == replaced_);
        if (!showsOther_)
            replaced_.reset(); // the old database is back in its file
    }
    // A local database gets no watchdog. The bound is at least 1 s, as 0 would abort a call at the
    // first tick.
    if (!local) {
        watchdog_ =
            std::make_unique<Watchdog>(attachment_.get(), std::chrono::seconds(std::max(1, bounds_.callSeconds)));
        if (callDepth_ > 0)
            watchdog_->begin(); // opened on demand inside a call: the rest of it is watched
    }
}

// Commits what is still active, then detaches. A commit error is kept and thrown at the very end,
// so the database is closed even when this throws; of several errors the last one is reported.
void Database::close()
{
    if (!attachment_) {
        lost_ = Lost::No;
        return;
    }
    std::optional<DbError> commitError;
    for (Transaction* t : transactions_) {
        if (!t->active())
            continue;
        try {
            t->commit();
        } catch (const DbError& e) {
            commitError = e;
            t->abandon(); // rolled back instead
        }
    }
    // Tested again because a commit that loses the connection may already have let the attachment
    // go through dropConnection().
    if (attachment_) {
        // The order matters: first the thread that holds a bare pointer to the attachment, then
        // statements and transactions, which live inside it, and the attachment last.
        watchdog_.reset();
        for (Dataset* d : datasets_)
            d->releaseStatements();
        for (Transaction* t : transactions_)
            t->forget();
        fb::Status st;
        attachment_->detach(&st);
        // A successful detach releases the interface by itself, so the holder is told the outcome
        // and does not release it a second time.
        attachment_.ended(st.failed());
    }
    lost_ = Lost::No;
    file_.reset();
    creation_.reset();
    replaced_.reset();
    showsOther_ = false;
    if (commitError)
        throw *commitError;
}

void Database::refuseWritesFromAnotherDatabase() const
{
    if (showsOther_)
        throw DbError(QStringLiteral("В файле базы данных «%1» теперь другая база данных, а окна программы "
                                     "показывают прежнюю. В неё ничего не записано. Чтобы работать с ней, закройте "
                                     "окна базы данных и откройте «Бухгалтерию» снова; несохранённые изменения "
                                     "этих окон в неё не сохранятся")
                          .arg(name_),
                      0, DbError::Cause::FileGone);
}

// Accepts whatever database is under the name now, so writes are no longer refused. Returns true
// if a replaced database was still on record.
bool Database::takeFileAsItIsNow()
{
    const bool replaced = replaced_.has_value();
    replaced_.reset();
    showsOther_ = false;
    return replaced;
}

// Throws if the open local file is no longer the one that was attached. Server databases have no
// file_ and pass straight through.
void Database::checkFile()
{
    if (!attachment_ || !file_)
        return;
    const bool sameFile = fileIdentity(name_) == file_;
    // The same device and inode are not enough, because a copy written over the file keeps both;
    // the stamp in the header then differs. Without a known stamp the identity alone decides.
    if (sameFile && (!creation_ || creationInHeader(name_) == creation_))
        return;
    // The first stamp is kept: if database A is replaced by B and then by C, the windows still
    // show A, and only A's return lifts the refusal.
    if (!replaced_ && creation_)
        replaced_ = creation_; // the database the windows show: what is under the name now may be another
    // Clears file_ and creation_, which is why sameFile was worked out beforehand.
    dropConnection(Lost::File);
    throw DbError((sameFile ? QStringLiteral("В файл базы данных «%1» записана другая база данных, пока программа "
                                             "работала. В неё ничего не записано, несохранённые изменения остались "
                                             "на экране. Чтобы работать с ней, закройте окна базы данных и откройте "
                                             "«Бухгалтерию» снова; чтобы сохранить изменения, верните прежний файл и "
                                             "повторите действие")
                            : QStringLiteral("Файл базы данных «%1» удалён, перемещён или заменён другим, пока "
                                             "программа работала. В него ничего не записано, несохранённые изменения "
                                             "остались на экране. Верните файл на место и повторите действие: "
                                             "программа откроет файл, который носит это имя"))
                      .arg(name_),
                  0, DbError::Cause::FileGone);
}

// Calls nest, and only the step from 0 to 1 starts the clock. Inner calls do not restart it, so
// the bound covers the whole outer call.
void Database::enterCall()
{
    if (callDepth_++ == 0 && watchdog_)
        watchdog_->begin();
}

void Database::leaveCall() noexcept
{
    // The watchdog may be gone by now if the connection was dropped during the call.
    if (--callDepth_ == 0 && watchdog_)
        watchdog_->end();
}

// Throws a clearer error for a lost connection or a lock conflict; for other errors it simply
// returns, leaving the original to the caller.
void Database::failed(const DbError& error)
{
    if (callDepth_ > 1)
        return; // the outermost call reports it
    // Asked before dropConnection() destroys the watchdog. After an abort the call reports just a
    // network error, so this flag is what tells a timeout from a broken line.
    const bool timedOut = watchdog_ && watchdog_->fired();
    if ((timedOut || error.cause() == DbError::Cause::ConnectionLost) && attachment_) {
        dropConnection(Lost::Connection);
        QString what =
            timedOut ? QStringLiteral("Связь с сервером потеряна: сервер не ответил за %1 с. ").arg(bounds_.callSeconds)
                     : QStringLiteral("Связь с сервером потеряна (сервер сообщил: «%1»). ").arg(serverSaid(error));
        // If the line breaks during a commit, nobody here knows whether the server finished it, so
        // the user is told to check.
        if (committing_)
            what += QStringLiteral("Это случилось во время сохранения: сервер мог успеть его закончить, "
                                   "после подключения проверьте данные. ");
        throw DbError(what + lostConnectionText(), error.sqlCode(), DbError::Cause::ConnectionLost, error.codes(),
                      error.serverText());
    }
    // The connection is still good here, so it stays open and the action can be repeated.
    if (error.cause() == DbError::Cause::LockConflict)
        throw DbError(QStringLiteral("Эти записи изменяет другая программа, работающая с базой данных, и она не "
                                     "освободила их за %1 с. Ничего не записано, несохранённые изменения остались "
                                     "на экране: повторите действие позже")
                          .arg(bounds_.lockSeconds),
                      error.sqlCode(), DbError::Cause::LockConflict, error.codes(), error.serverText());
}

// Unlike close(), commits nothing: transactions are abandoned. A failing detach is not reported,
// as the line may be dead already. replaced_ and showsOther_ are left alone, and the reason is
// kept for the next open().
void Database::dropConnection(Lost why) noexcept
{
    watchdog_.reset();
    for (Dataset* d : datasets_)
        d->releaseStatements();
    for (Transaction* t : transactions_)
        t->abandon();
    if (attachment_) {
        fb::Status st;
        attachment_->detach(&st);
        attachment_.ended(st.failed());
    }
    file_.reset();
    creation_.reset();
    lost_ = why;
}

// Makes a new database and detaches at once; it touches no member state, so opening the result is
// a separate step. An existing file is refused, not overwritten.
void Database::create(const QString& name, const Credentials& credentials)
{
    if (QFileInfo::exists(name))
        throw DbError(QStringLiteral("Файл \"%1\" уже существует; он не будет перезаписан").arg(name));
    DpbBuilder dpb(credentials, WaitBounds{});
    dpb.addString(isc_dpb_set_db_charset, kCharset);
    dpb.addInt(isc_dpb_page_size, 8192);
    fb::Status st;
    const fb::Ref<Firebird::IProvider> provider(fb::master()->getDispatcher());
    fb::Ref<Firebird::IAttachment> att(
        provider->createDatabase(&st, encodedName(name).constData(), dpb.length(), dpb.buffer()));
    st.check();
    att->detach(&st);
    att.ended(st.failed());
    // File permissions can be set only on a file of this machine.
    if (!isRemoteName(name))
        text::makePrivate(name);
}

// Runs one statement that takes no parameters and returns no rows, hence the four null pointers
// below.
void Database::executeImmediate(Transaction& transaction, const QString& sql)
{
    transaction.ensureStarted();
    // Held in a local so the bytes stay valid during the call. The length 0 passed to execute()
    // means the text ends at its terminating zero.
    const QByteArray text = text::encodeCp1251(sql);
    call([&] {
        fb::Status st;
        handle()->execute(&st, transaction.handle(), 0, text.constData(), kDialect, nullptr, nullptr, nullptr, nullptr);
        st.check();
    });
}

// Throws instead of returning null, so callers can use the result directly; it never opens the
// database itself.
Firebird::IAttachment* Database::handle()
{
    if (!attachment_)
        throw DbError(QStringLiteral("База данных не открыта"));
    return attachment_.get();
}

// The lists hold plain pointers and own nothing. An object must be unregistered before it is
// destroyed, because close() and dropConnection() walk these lists.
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

// Closes the datasets but leaves the attachment and transactions as they are. A dataset's close()
// must not register or unregister anything, as that would change the list during the walk.
void Database::closeDatasets()
{
    for (Dataset* d : datasets_)
        d->close();
}

} // namespace tally::db
