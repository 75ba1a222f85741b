/*
 * Builds the About window and the text describing the open database. read() gathers the facts from
 * the ledger and the database path, databaseText() turns them, or the reason there are none, into
 * Russian text, and the constructor lays that out with the version and licence. The constructor
 * does no database work itself, so the window can also be shown when no database is open.
 */
#include "app/about_dialog.h"

#include "ledger/ledger.h"
#include "platform/db/services.h"
#include "platform/text/number_text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tally::app {

namespace {

const char* const kLicence = "© 2026 Разработчики Таллимора. Свободная программа: её можно распространять "
                             "и изменять на условиях GNU GPL версии 3 или любой более поздней. "
                             "Поставляется без каких-либо гарантий.";

QString sizeText(qint64 bytes)
{
    using tally::text::moneyToText;
    // Below 1 MB the size is rounded up to whole kilobytes: 1 byte gives (1 + 1023) / 1024 = 1,
    // and 1025 bytes give 2. Only an empty size shows 0. From 1048576 bytes on, the fraction is
    // kept: 1572864 bytes become 1.5 before formatting.
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 КБ").arg(tally::text::countToText((bytes + 1023) / 1024));
    return QStringLiteral("%1 МБ").arg(moneyToText(double(bytes) / (1024 * 1024)));
}

} // namespace

QString AboutDialog::version()
{
    // QStringLiteral works at compile time, so the macro has to be a string literal.
    return QStringLiteral(TALLYMOR_VERSION);
}

DatabaseFacts AboutDialog::read(tally::ledger::Ledger& ledger, const QString& path)
{
    DatabaseFacts facts;
    facts.path = path;
    const tally::db::ServiceAddress address = tally::db::ServiceAddress::of(path);
    // A file part that differs from the whole path means the path also named a server. The manager
    // string is then the server plus a 12-character suffix: "pc1:service_mgr" is cut to "pc1".
    // Otherwise server stays empty, which databaseText() reports as the embedded engine.
    if (address.file != path) {
        facts.path = address.file;
        facts.server = address.manager.chopped(QStringLiteral(":service_mgr").size());
    }
    facts.sizeBytes = ledger.databaseSize();
    facts.entries = ledger.entryCount();
    return facts;
}

QString AboutDialog::databaseText(const std::optional<DatabaseFacts>& facts, const QString& whyNot)
{
    if (!facts)
        return whyNot.isEmpty() ? QStringLiteral("База данных не открыта.")
                                : QStringLiteral("База данных не открыта: %1").arg(whyNot);
    const QString where = facts->server.isEmpty()
                              ? QStringLiteral("на этом компьютере, без сервера (встроенный Firebird)")
                              : QStringLiteral("на сервере %1").arg(facts->server);
    // One arg() call with four values fills the placeholders in a single pass, so a "%2" in the
    // file path stays as it is.
    return QStringLiteral("База данных: %1\nРасположена %2.\nРазмер: %3; операций: %4.")
        .arg(facts->path, where, sizeText(facts->sizeBytes), tally::text::countToText(facts->entries));
}

AboutDialog::AboutDialog(const std::optional<DatabaseFacts>& facts, const QString& whyNot, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("О программе"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<b>Таллимор</b> — домашняя бухгалтерия"), this);
    title->setObjectName(QStringLiteral("TitleLabel"));
    auto* versionLabel = new QLabel(QStringLiteral("Версия %1").arg(version()), this);
    versionLabel->setObjectName(QStringLiteral("VersionLabel"));
    auto* databaseLabel = new QLabel(databaseText(facts, whyNot), this);
    databaseLabel->setObjectName(QStringLiteral("DatabaseLabel"));
    // Lets the user select and copy the database path.
    databaseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    databaseLabel->setWordWrap(true);
    auto* licenceLabel = new QLabel(QString::fromUtf8(kLicence), this);
    licenceLabel->setObjectName(QStringLiteral("LicenceLabel"));
    licenceLabel->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so the box emits rejected() for it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The casts give the braced list one element type, which the loop needs for deduction; its
    // order is the order from top to bottom.
    for (QWidget* w :
         {static_cast<QWidget*>(title), static_cast<QWidget*>(versionLabel), static_cast<QWidget*>(databaseLabel),
          static_cast<QWidget*>(licenceLabel), static_cast<QWidget*>(buttons)})
        layout->addWidget(w);
    setMinimumWidth(420);
}

} // namespace tally::app
