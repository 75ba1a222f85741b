/*
 * Asks for the path of the database, typed, picked from a file dialog, or taken from a new
 * database created on the spot. Picking and creating only fill the edit; nothing counts as chosen
 * until Button3Click() sets Accepted and closes. Closing in another way leaves Accepted unset,
 * which is how the two endings differ.
 */
#include "app/name_data.h"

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

using tally::widgets::guardedSlot;

TNameData::TNameData(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NameData"));
    setWindowTitle(QStringLiteral("Путь к базе данных"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(348, 86);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit1->setGeometry(8, 24, 297, 21);
    LabeledEdit1->setAccessibleName(QStringLiteral("Путь к базе данных"));
    Label = new QLabel(QStringLiteral("Путь к базе данных"), this);
    // The label is 14 high and ends 3 above the edit: 24 - 3 - 14 = 7, so it covers 7 to 21.
    Label->setGeometry(8, 24 - 3 - 14, 297, 14);
    Label->setBuddy(LabeledEdit1);
    auto button = [this](const char* name, const QString& caption, QRect geometry) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        b->setAutoDefault(false); // Enter in the edit does nothing
        return b;
    };
    // Positions are fixed, like the dialog's size: this button ends at 312 + 25 = 337, in line
    // with Button2 at 240 + 97 below it.
    Button1 = button("Button1", QStringLiteral("..."), QRect(312, 21, 25, 25));
    Button3 = button("Button3", QStringLiteral("Сохранить"), QRect(136, 56, 97, 25));
    Button2 = button("Button2", QStringLiteral("Выход"), QRect(240, 56, 97, 25));
    Button4 = button("Button4", QStringLiteral("Создать…"), QRect(32, 56, 97, 25));
    setTabOrder(LabeledEdit1, Button1);
    setTabOrder(Button1, Button4);
    setTabOrder(Button4, Button2);
    setTabOrder(Button2, Button3);
    LabeledEdit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, guardedSlot(this, &TNameData::Button1Click));
    connect(Button3, &QPushButton::clicked, this, guardedSlot(this, &TNameData::Button3Click));
    connect(Button2, &QPushButton::clicked, this, guardedSlot(this, &TNameData::Button2Click));
    connect(Button4, &QPushButton::clicked, this, guardedSlot(this, &TNameData::Button4Click));
}

void TNameData::Button1Click()
{
    // A cancelled dialog gives no file and leaves the typed text alone.
    if (const auto file = tally::widgets::FileDialogs::openFile(this, QString::fromUtf8(kFilter)))
        LabeledEdit1->setText(*file);
}

void TNameData::Button4Click()
{
    // This command never replaces a file, so the dialog need not ask.
    const auto file = tally::widgets::FileDialogs::saveFile(
        this, QString::fromUtf8(kFilter), QDir(tally::app::documentsFolder()).filePath(QStringLiteral("Таллимор.fdb")), false);
    if (!file)
        return;
    tally::ledger::NewDatabaseOptions options;
    options.today = tally::text::Clock::today();
    // Only tally::Error is reported here; other exceptions go on to the guard around the slot.
    // Either way the edit keeps its old path.
    try {
        tally::ledger::createNewDatabase(*file, tally::db::Credentials::fromEnvironment(), options);
    } catch (const tally::Error& e) {
        tally::widgets::MessageBoxes::error(QStringLiteral("База данных не создана.\n%1").arg(e.message()));
        return;
    }
    // Reached only once the database exists. The user still has to press the save button to take
    // it.
    LabeledEdit1->setText(*file);
}

void TNameData::Button3Click()
{
    if (LabeledEdit1->text().isEmpty()) {
        tally::widgets::MessageBoxes::error(QStringLiteral("Вы не ввели путь"));
        return;
    }
    // Set before close(), so it already holds when the dialog goes away.
    Accepted = true;
    close();
}

void TNameData::Button2Click()
{
    close();
}

// QDialog would reject on Escape and press a default button on Enter, so both keys are handled
// before it sees them.
void TNameData::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape closes this dialog; Enter presses a focused button.
    if (event->key() == Qt::Key_Escape)
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With the focus in the edit the cast gives null, and Enter does nothing.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()))
            b->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
