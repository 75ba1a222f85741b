/*
 * Lays out a small fixed-size window with a path field and four buttons, and leaves a result for
 * the caller to read once the dialog closes. Picking a file or creating a database just fills the
 * field; saving is what accepts the path, setting the saved mark and closing. Leaving closes
 * without the mark, so a caller asks saved() before it uses path(). The button handlers are
 * connected through guardedSlot, and the keyboard handler keeps Enter and Escape from ending the
 * dialog.
 */
#include "app/database_path_dialog.h"

#include "app/documents_folder.h"
#include "ledger/new_database.h"
#include "platform/text/clock.h"
#include "platform/text/error.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/message_boxes.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tally::app {

using tally::widgets::guardedSlot;

DatabasePathDialog::DatabasePathDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NameData"));
    setWindowTitle(QStringLiteral("Путь к базе данных"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The children sit at fixed pixel positions inside 348 by 86, so the font below is set in
    // pixels too; a larger one could overrun them.
    setFixedSize(348, 86);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("LabeledEdit1"));
    pathEdit_->setGeometry(8, 24, 297, 21);
    pathEdit_->setAccessibleName(QStringLiteral("Путь к базе данных"));
    caption_ = new QLabel(QStringLiteral("Путь к базе данных"), this);
    caption_->setObjectName(QStringLiteral("PathCaption"));
    // The label is 14 high and ends 3 above the field: 24 - 3 - 14 = 7, so it spans 7 to 21.
    caption_->setGeometry(8, 24 - 3 - 14, 297, 14);
    caption_->setBuddy(pathEdit_);
    auto button = [this](const char* name, const QString& caption, QRect geometry) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        b->setAutoDefault(false); // Enter in the edit does nothing
        return b;
    };
    browseButton_ = button("Button1", QStringLiteral("..."), QRect(312, 21, 25, 25));
    saveButton_ = button("Button3", QStringLiteral("Сохранить"), QRect(136, 56, 97, 25));
    leaveButton_ = button("Button2", QStringLiteral("Выход"), QRect(240, 56, 97, 25));
    createButton_ = button("Button4", QStringLiteral("Создать…"), QRect(32, 56, 97, 25));
    // Tab goes field, browse, create, leave, save, which differs from the left-to-right order of
    // the bottom row.
    setTabOrder(pathEdit_, browseButton_);
    setTabOrder(browseButton_, createButton_);
    setTabOrder(createButton_, leaveButton_);
    setTabOrder(leaveButton_, saveButton_);
    pathEdit_->setFocus();

    connect(browseButton_, &QPushButton::clicked, this, guardedSlot(this, &DatabasePathDialog::browse));
    connect(saveButton_, &QPushButton::clicked, this, guardedSlot(this, &DatabasePathDialog::savePath));
    connect(leaveButton_, &QPushButton::clicked, this, guardedSlot(this, &DatabasePathDialog::leave));
    connect(createButton_, &QPushButton::clicked, this, guardedSlot(this, &DatabasePathDialog::createDatabase));
}

void DatabasePathDialog::setCaption(const QString& text)
{
    caption_->setText(text);
}

QString DatabasePathDialog::path() const
{
    return pathEdit_->text();
}

void DatabasePathDialog::browse()
{
    // A cancelled picker gives no file, and the typed text stays.
    if (const auto file = tally::widgets::FileDialogs::openFile(this, QString::fromUtf8(kFilter)))
        pathEdit_->setText(*file);
}

void DatabasePathDialog::createDatabase()
{
    // This command never replaces a file, so the dialog need not ask.
    const auto file = tally::widgets::FileDialogs::saveFile(
        this, QString::fromUtf8(kFilter), QDir(tally::app::documentsFolder()).filePath(QStringLiteral("Таллимор.fdb")),
        false);
    if (!file)
        return;
    tally::ledger::NewDatabaseOptions options;
    options.today = tally::text::Clock::today();
    // Only tally::Error becomes this message, and the field keeps its old text; other exceptions
    // leave the slot for its guardedSlot wrapper.
    try {
        tally::ledger::createNewDatabase(*file, tally::db::Credentials::fromEnvironment(), options);
    } catch (const tally::Error& e) {
        tally::widgets::MessageBoxes::error(QStringLiteral("База данных не создана.\n%1").arg(e.message()));
        return;
    }
    pathEdit_->setText(*file);
}

void DatabasePathDialog::savePath()
{
    // An empty field keeps the dialog open; the file itself is not checked here.
    if (pathEdit_->text().isEmpty()) {
        tally::widgets::MessageBoxes::error(QStringLiteral("Вы не ввели путь"));
        return;
    }
    // Set here and nowhere else, so leaving by the other button or the title bar keeps it false.
    saved_ = true;
    close();
}

void DatabasePathDialog::leave()
{
    close();
}

void DatabasePathDialog::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape closes this dialog; Enter presses a focused button.
    if (event->key() == Qt::Key_Escape)
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With the field focused the cast gives null, and the key is swallowed.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()))
            b->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tally::app
