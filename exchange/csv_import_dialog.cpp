/*
 * Shows how the records of a CSV file become ledger entries, lets the user correct that, and
 * writes the entries once confirmed. Recognising the layout fills the boxes; from then on the
 * boxes themselves hold the mapping, and a change in them leads to a new plan, which is compared
 * with the database and redraws the grid, the report and the import button. A flag keeps the
 * handlers still while code fills the boxes. The import goes through the file a second time, so it
 * must use the same choices as the last plan for the presence flags to fit its entries.
 */
#include "exchange/csv_import_dialog.h"

#include "exchange/bank_presets.h"
#include "exchange/entry_pipe.h"
#include "exchange/import_rule_dialogs.h"
#include "exchange/import_undo_file.h"
#include "ledger/ledger.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSet>
#include <QSignalBlocker>
#include <QPushButton>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tally::exchange {
namespace {

// These share the item data with column numbers, so they must stay clear of 0 and above (columns)
// and of -1, which is ImportMapping::kNoColumn.
constexpr int kFixed = -2; // the source item "one value for the whole file"
// The kind's source items that read it from the amount's sign.
constexpr int kMinusIsExpense = -3;
constexpr int kMinusIsIncome = -4;
constexpr int kPlusIsIncome = -5;
// Problems listed in the confirmation; the window lists them all.
constexpr int kProblemsInConfirmation = 10;
// Columns offered are those of the first lines.
constexpr int kColumnSample = 200;

// Indexed by the value of ImportField, so the order must follow that enum. Object names are built
// from these: Year gives YearSource and YearValue.
const char* const kFieldNames[kImportFieldCount] = {"Year", "Month", "Project", "Kind", "Day", "Name", "Amount"};

const QString kTitle = QStringLiteral("Импорт из CSV");

using widgets::BusyCursor;

} // namespace

// The order of the steps matters: the targets, the rules and all the widgets must be there before
// recogniseLayout runs, because it fills the boxes and ends in updatePlan, which reads them. The
// table is moved into table_, so the parameter must not be used in the body.
CsvImportDialog::CsvImportDialog(ledger::Ledger& ledger, const QString& path, CsvTable table,
                                 const ImportMemory& memory, QWidget* parent)
    : QDialog(parent),
      ledger_(ledger),
      memory_(memory),
      path_(path),
      table_(std::move(table))
{
    setObjectName(QStringLiteral("CsvImportForm"));
    setWindowTitle(kTitle);
    // A plan goes through the whole file, so typing does not start one per letter: each change of
    // a text starts the 300 ms again, and the plan is made once they pass without another. Choices
    // in boxes are planned at once.
    typingPause_.setSingleShot(true);
    typingPause_.setInterval(300);
    connect(&typingPause_, &QTimer::timeout, this, [this] { updatePlan(); });

    // Read once for the life of the window: each plan made here and the import itself match
    // projects, months and years against this same picture of the database.
    targets_ = ImportTargets::of(ledger_);
    rules_ = memory_.rules();

    // Everything but the buttons scrolls, so that on a small screen the
    // buttons stay in sight.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ImportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    fileLabel_ = new QLabel(QStringLiteral("Файл: %1").arg(QDir::toNativeSeparators(path)), this);
    fileLabel_->setObjectName(QStringLiteral("FileLabel"));
    layout->addWidget(fileLabel_);
    layoutLabel_ = new QLabel(this);
    layoutLabel_->setObjectName(QStringLiteral("LayoutLabel"));
    layout->addWidget(layoutLabel_);

    auto* reading = new QHBoxLayout;
    encodingBox_ = new QComboBox(this);
    encodingBox_->setObjectName(QStringLiteral("EncodingBox"));
    encodingBox_->setAccessibleName(QStringLiteral("Кодировка"));
    // The item data is the enum's number, which readFile casts back and recogniseLayout looks up
    // with findData.
    for (const CsvEncoding e : {CsvEncoding::Utf8WithMark, CsvEncoding::Utf8, CsvEncoding::Cp1251})
        encodingBox_->addItem(CsvSource::encodingName(e), int(e));
    separatorBox_ = new QComboBox(this);
    separatorBox_->setObjectName(QStringLiteral("SeparatorBox"));
    separatorBox_->setAccessibleName(QStringLiteral("Разделитель"));
    for (const QChar s : CsvSource::separators())
        separatorBox_->addItem(CsvSource::separatorName(s), QVariant::fromValue(s));
    headerBox_ = new QCheckBox(QStringLiteral("Первая строка — названия столбцов"), this);
    headerBox_->setObjectName(QStringLiteral("HeaderRowBox"));
    auto* encodingLabel = new QLabel(QStringLiteral("&Кодировка:"), this);
    encodingLabel->setBuddy(encodingBox_);
    auto* separatorLabel = new QLabel(QStringLiteral("&Разделитель:"), this);
    separatorLabel->setBuddy(separatorBox_);
    reading->addWidget(encodingLabel);
    reading->addWidget(encodingBox_);
    reading->addWidget(separatorLabel);
    reading->addWidget(separatorBox_);
    reading->addWidget(headerBox_);
    reading->addStretch();
    layout->addLayout(reading);
    encodingDoubtLabel_ = new QLabel(this);
    encodingDoubtLabel_->setObjectName(QStringLiteral("EncodingDoubtLabel"));
    encodingDoubtLabel_->setWordWrap(true);
    if (const std::optional<CsvSource::EncodingDoubt> doubt = CsvSource::encodingDoubt(table_)) {
        // A line of 100 characters is shown as its first 80 and an ellipsis; one of exactly 80
        // stays whole.
        const auto cut = [](const QString& line) { return line.size() > 80 ? line.left(80) + QChar(0x2026) : line; };
        encodingDoubtLabel_->setText(QStringLiteral("Кодировка файла определена неуверенно. В UTF-8: «%1»; "
                                                    "в Windows-1251: «%2». Выберите ту, в которой текст читается.")
                                         .arg(cut(doubt->asUtf8), cut(doubt->asCp1251)));
    } else {
        encodingDoubtLabel_->hide();
    }
    layout->addWidget(encodingDoubtLabel_);

    preview_ = new QTableWidget(this);
    preview_->setObjectName(QStringLiteral("PreviewGrid"));
    preview_->setAccessibleName(QStringLiteral("Первые строки файла"));
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setMinimumHeight(120);
    layout->addWidget(preview_, 1);

    auto* form = new QFormLayout;
    for (int f = 0; f < kImportFieldCount; ++f) {
        const QString title = CsvImport::fieldTitles()[f];
        FieldRow& row = fields_[size_t(f)];
        row.source = new QComboBox(this);
        row.source->setObjectName(QString::fromLatin1(kFieldNames[f]) + QStringLiteral("Source"));
        row.source->setAccessibleName(QStringLiteral("Откуда брать «%1»").arg(title));
        auto* line = new QHBoxLayout;
        line->addWidget(row.source, 1);
        // A field that must differ from line to line gets no value box, so row.value is null for
        // it and has to be tested before use. showMapping offers kFixed only where the box exists,
        // which is why mapping() can read the text without a test.
        if (ImportMapping::canBeFixed(ImportField(f))) {
            row.value = new QLineEdit(this);
            row.value->setObjectName(QString::fromLatin1(kFieldNames[f]) + QStringLiteral("Value"));
            row.value->setAccessibleName(QStringLiteral("«%1» для всего файла").arg(title));
            line->addWidget(row.value, 1);
            connect(row.value, &QLineEdit::textChanged, this, [this] { typingPause_.start(); });
        }
        form->addRow(title + QLatin1Char(':'), line);
        connect(row.source, &QComboBox::currentIndexChanged, this, [this] { updatePlan(); });
    }
    creditSource_ = new QComboBox(this);
    creditSource_->setObjectName(QStringLiteral("CreditSource"));
    creditSource_->setAccessibleName(QStringLiteral("Откуда брать сумму прихода"));
    form->addRow(QStringLiteral("Сумма прихода (если отдельно):"), creditSource_);
    connect(creditSource_, &QComboBox::currentIndexChanged, this, [this] { updatePlan(); });
    auto* statusLine = new QHBoxLayout;
    statusSource_ = new QComboBox(this);
    statusSource_->setObjectName(QStringLiteral("StatusSource"));
    statusSource_->setAccessibleName(QStringLiteral("Откуда брать статус операции"));
    statusValue_ = new QLineEdit(this);
    statusValue_->setObjectName(QStringLiteral("StatusValue"));
    statusValue_->setAccessibleName(QStringLiteral("Статусы прошедших операций через запятую"));
    statusLine->addWidget(statusSource_, 1);
    statusLine->addWidget(new QLabel(QStringLiteral("прошли:"), this));
    statusLine->addWidget(statusValue_, 1);
    form->addRow(QStringLiteral("Статус:"), statusLine);
    connect(statusSource_, &QComboBox::currentIndexChanged, this, [this] { updatePlan(); });
    connect(statusValue_, &QLineEdit::textChanged, this, [this] { typingPause_.start(); });
    keepTimeBox_ = new QCheckBox(QStringLiteral("Сохранять время операции (иначе только день)"), this);
    keepTimeBox_->setObjectName(QStringLiteral("KeepTimeBox"));
    form->addRow(QString(), keepTimeBox_);
    connect(keepTimeBox_, &QCheckBox::toggled, this, [this] { updatePlan(); });
    keepLineBreaksBox_ = new QCheckBox(QStringLiteral("Сохранять переносы строк в названиях"), this);
    keepLineBreaksBox_->setObjectName(QStringLiteral("KeepLineBreaksBox"));
    keepLineBreaksBox_->setAccessibleName(QStringLiteral("Сохранять переносы строк в названиях операций"));
    keepLineBreaksBox_->setToolTip(QStringLiteral("Иначе название, записанное в файле в нескольких строках, "
                                                  "собирается в одну: переносы заменяются пробелами"));
    form->addRow(QString(), keepLineBreaksBox_);
    connect(keepLineBreaksBox_, &QCheckBox::toggled, this, [this] { updatePlan(); });
    layout->addLayout(form);

    entriesGrid_ = new QTableWidget(this);
    entriesGrid_->setObjectName(QStringLiteral("EntriesGrid"));
    entriesGrid_->setAccessibleName(QStringLiteral("Операции из файла"));
    entriesGrid_->setColumnCount(7);
    // The titles must stand in the order of the column constants that fillEntries and entryEdited
    // use.
    entriesGrid_->setHorizontalHeaderLabels({QStringLiteral("Строка"), QStringLiteral("В базе"), QStringLiteral("День"),
                                             QStringLiteral("Вид"), QStringLiteral("Проект"),
                                             QStringLiteral("Название"), QStringLiteral("Сумма")});
    entriesGrid_->verticalHeader()->hide();
    entriesGrid_->setToolTip(QStringLiteral("Проект и название строки можно исправить: программа предложит "
                                            "запомнить правило для следующих файлов"));
    layout->addWidget(entriesGrid_, 2);
    connect(entriesGrid_, &QTableWidget::cellChanged, this,
            [this](int row, int column) { widgets::guarded([&] { entryEdited(row, column); }); });

    auto* choices = new QHBoxLayout;
    onlyNewBox_ = new QCheckBox(QStringLiteral("Только новые (пропустить те, что уже есть в базе)"), this);
    onlyNewBox_->setObjectName(QStringLiteral("OnlyNewBox"));
    // Checked before the connection below is made: its handler uses report_ and importButton_,
    // which are created further down.
    onlyNewBox_->setChecked(true);
    // No new plan is needed here, as the presence of each entry is known from the last one and
    // only the counts change. With 50 entries of which 20 are present, the switch goes between 30
    // and 50 to write.
    connect(onlyNewBox_, &QCheckBox::toggled, this, [this] {
        report_->setPlainText(reportText());
        importButton_->setEnabled(entriesToWrite() > 0);
    });
    auto* rulesButton = new QPushButton(QStringLiteral("Правила…"), this);
    rulesButton->setObjectName(QStringLiteral("RulesBtn"));
    connect(rulesButton, &QPushButton::clicked, this, [this] { widgets::guarded([this] { editRules(); }); });
    choices->addWidget(onlyNewBox_);
    choices->addStretch();
    choices->addWidget(rulesButton);
    layout->addLayout(choices);

    report_ = new QPlainTextEdit(this);
    report_->setObjectName(QStringLiteral("ReportText"));
    report_->setAccessibleName(QStringLiteral("Что будет сделано"));
    report_->setReadOnly(true);
    layout->addWidget(report_, 1);

    auto* buttons = new QDialogButtonBox(this);
    importButton_ = buttons->addButton(QStringLiteral("Импортировать"), QDialogButtonBox::AcceptRole);
    importButton_->setObjectName(QStringLiteral("ImportBtn"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    outer->addWidget(buttons);
    // Enter ends an edit in a grid; only a click imports.
    importButton_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(importButton_, &QPushButton::clicked, this, [this] { widgets::guarded([this] { importEntries(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Detected first; a choice of the user reads the file again.
    recogniseLayout();
    // recogniseLayout has already filled these boxes once, before the connections. Its later calls
    // change them again, and then updating_ keeps the handlers from acting.
    connect(encodingBox_, &QComboBox::currentIndexChanged, this, [this] { readFile(); });
    connect(separatorBox_, &QComboBox::currentIndexChanged, this, [this] { readFile(); });
    connect(headerBox_, &QCheckBox::toggled, this, [this] { updatePlan(); });
    for (const FieldRow& row : fields_)
        if (row.value) {
            // The filter selects a filled-in value when its field is entered. textEdited comes
            // only from the user's own editing, not from setText, so a value stops counting as
            // suggested with the first change made by hand.
            row.value->installEventFilter(this);
            connect(row.value, &QLineEdit::textEdited, this, [this, value = row.value] { suggested_.remove(value); });
        }
    fitScreen();
}

void CsvImportDialog::fitScreen()
{
    const QSize wanted(980, 820);
    // The window itself is not shown yet, so the parent's screen tells better where it will
    // appear; without a parent its own screen has to do.
    const QScreen* shown = parentWidget() ? parentWidget()->screen() : screen();
    if (!shown) {
        resize(wanted);
        return;
    }
    // Room for the frame and the title bar the window manager adds.
    const QRect room = shown->availableGeometry().adjusted(0, 0, -16, -48);
    // With 1366 by 768 available, the room is 1350 by 720 and the window becomes 980 by 720: the
    // wanted width fits, the height is cut.
    resize(std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height()));
}

bool CsvImportDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A value the window filled in is selected on entering its field, so
    // that typing replaces it; on a click, once the click has placed the
    // cursor.
    auto* value = qobject_cast<QLineEdit*>(watched);
    // Once the user has edited a field it is no longer in suggested_, and entering it leaves the
    // cursor and the selection alone.
    if (!value || !suggested_.contains(value))
        return QDialog::eventFilter(watched, event);
    if ((event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
        || event->type() == QEvent::MouseButtonRelease)
        value->selectAll();
    // The event is passed on rather than swallowed, so the field still does its own work on focus
    // and clicks.
    return QDialog::eventFilter(watched, event);
}

void CsvImportDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would turn Enter into a press of its default button. An Enter that belongs to the
    // entries grid is accepted here and goes no further.
    if (enterWithin(event, entriesGrid_)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Cancel, Escape and the window's close button all end up here, as QDialog sends the last two to
// reject. An import that has succeeded leaves through accept and so closes without this question.
void CsvImportDialog::reject()
{
    // A mapping made by hand is not thrown away unasked.
    if (ImportMemory::mappingText(mapping()) != offeredMapping_ || !handChoices_.isEmpty()) {
        if (widgets::MessageBoxes::show({kTitle,
                                         QStringLiteral("Закрыть окно импорта? Столбцы, сопоставленные вручную, "
                                                        "не будут запомнены, в базу ничего не будет записано."),
                                         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No})
            != QMessageBox::Yes)
            return;
    }
    QDialog::reject();
}

void CsvImportDialog::readFile()
{
    if (updating_)
        return;
    // Another encoding or separator can change the titles and the number of columns, so the layout
    // is recognised afresh. Mapping and hand choices made for the earlier reading are replaced on
    // the way, in showMapping.
    table_ =
        table_.readAs(CsvEncoding(encodingBox_->currentData().toInt()), separatorBox_->currentData().value<QChar>());
    recogniseLayout();
}

// Serves as the key for remembered mappings: recogniseLayout looks one up by it and importEntries
// stores one under it. An empty table has no first record to ask for, hence the empty list.
QStringList CsvImportDialog::titleLine() const
{
    return table_.isEmpty() ? QStringList() : table_.record(0).fields;
}

void CsvImportDialog::recogniseLayout()
{
    // Three sources follow each other, and a later one replaces the whole mapping of an earlier
    // one: the titles, then a recognised bank, then what was remembered for these titles. Nothing
    // is merged between them.
    ImportMapping mapping = ImportMapping::fromHeader(table_);
    QString shown = QStringLiteral("Вид файла: не распознан, укажите столбцы");
    // The title line as read in the file's own encoding tells the layout;
    // a bank's usual encoding never overrides what the bytes say.
    if (const std::optional<RecognisedBank> bank = BankPresets::recognise(table_)) {
        mapping = bank->mapping;
        shown = QStringLiteral("Вид файла: выписка банка «%1»").arg(bank->name);
    } else if (mapping.headerRow) {
        shown = QStringLiteral("Вид файла: список операций, столбцы по заголовкам");
    }
    if (const std::optional<ImportMapping> remembered = memory_.mappingFor(titleLine())) {
        mapping = *remembered;
        shown += QStringLiteral("; столбцы — как в прошлый раз для этих заголовков");
    }
    layoutLabel_->setText(shown);
    // Setting the boxes to what was read fires their change signals. Without the flag readFile
    // would run again and come back to this method from within itself.
    updating_ = true;
    encodingBox_->setCurrentIndex(encodingBox_->findData(int(table_.encoding)));
    separatorBox_->setCurrentIndex(separatorBox_->findData(QVariant::fromValue(table_.separator)));
    updating_ = false;
    showMapping(mapping);
}

// Puts a mapping into the boxes, which hold it from then on; mapping() reads it back. updating_
// stays set until the last box is filled, since each clear, addItem and setCurrentIndex may fire a
// signal and would otherwise plan the file with half-filled boxes.
void CsvImportDialog::showMapping(const ImportMapping& mapping)
{
    updating_ = true;
    fillPreview();
    headerBox_->setChecked(mapping.headerRow);
    // Records may differ in length, so the widest of the sample counts. With 7 titles and a later
    // record of 9 fields, 9 columns are offered and the last two carry a number but no title.
    int columns = 0;
    const QList<CsvRecord> sample = table_.first(kColumnSample);
    for (const CsvRecord& r : sample)
        columns = std::max(columns, int(r.fields.size()));
    const QStringList first = sample.isEmpty() ? QStringList() : sample.front().fields;
    for (int f = 0; f < kImportFieldCount; ++f) {
        const ImportField field = ImportField(f);
        FieldRow& row = fields_[size_t(f)];
        row.source->clear();
        // The entry for "no column" must come first, because index 0 is the fallback below when a
        // source is not found.
        row.source->addItem(field == ImportField::Year || field == ImportField::Month ? QStringLiteral("из даты")
                                                                                      : QStringLiteral("нет"),
                            ImportMapping::kNoColumn);
        for (int c = 0; c < columns; ++c) {
            const QString title =
                mapping.headerRow && c < first.size() ? QStringLiteral(" «%1»").arg(first[c]) : QString();
            row.source->addItem(QStringLiteral("столбец %1%2").arg(QString::number(c + 1), title), c);
        }
        if (row.value)
            row.source->addItem(QStringLiteral("для всего файла:"), kFixed);
        if (field == ImportField::Kind) {
            row.source->addItem(QStringLiteral("по знаку суммы: минус — расход"), kMinusIsExpense);
            row.source->addItem(QStringLiteral("по знаку суммы: минус — приход"), kMinusIsIncome);
            row.source->addItem(QStringLiteral("по знаку суммы: «+» — приход"), kPlusIsIncome);
        }
        const std::optional<QString>& fixed = mapping.fixedOf(field);
        // One value for the whole file goes before a column, and for the kind a rule on the
        // amount's sign goes before both.
        int source = fixed ? kFixed : mapping.columnOf(field);
        if (field == ImportField::Kind && mapping.kindRule != ImportMapping::KindRule::KindField)
            source = mapping.kindRule == ImportMapping::KindRule::MinusIsExpense  ? kMinusIsExpense
                     : mapping.kindRule == ImportMapping::KindRule::MinusIsIncome ? kMinusIsIncome
                                                                                  : kPlusIsIncome;
        // findData gives -1 for a column this file does not have, for example column index 8 of a
        // remembered mapping when only 6 are offered. The maximum turns that into index 0, no
        // column.
        row.source->setCurrentIndex(std::max(0, row.source->findData(source)));
        if (row.value) {
            // Text set from code does not fire textEdited, so the mark in suggested_ is kept up to
            // date here: a filled field is marked, an empty one has nothing to select.
            row.value->setText(fixed.value_or(QString()));
            if (row.value->text().isEmpty())
                suggested_.remove(row.value);
            else
                suggested_.insert(row.value);
        }
    }
    for (QComboBox* box : {creditSource_, statusSource_}) {
        box->clear();
        box->addItem(QStringLiteral("нет"), ImportMapping::kNoColumn);
        for (int c = 0; c < columns; ++c) {
            const QString title =
                mapping.headerRow && c < first.size() ? QStringLiteral(" «%1»").arg(first[c]) : QString();
            box->addItem(QStringLiteral("столбец %1%2").arg(QString::number(c + 1), title), c);
        }
    }
    creditSource_->setCurrentIndex(std::max(0, creditSource_->findData(mapping.creditColumn)));
    statusSource_->setCurrentIndex(std::max(0, statusSource_->findData(mapping.statusColumn)));
    statusValue_->setText(mapping.goodStatuses.join(QStringLiteral(", ")));
    keepTimeBox_->setChecked(mapping.keepTime);
    // Hand choices are stored by line and were made for the mapping shown before, so a newly shown
    // mapping starts without them.
    handChoices_.clear();
    updating_ = false;
    // Taken from the boxes and not from the parameter, because a value may change on its way
    // through them (a missing column becomes none). Comparing with the parameter would make reject
    // ask about changes the user did not make.
    offeredMapping_ = ImportMemory::mappingText(this->mapping());
    updatePlan();
}

// Turns the boxes back into a mapping. Parts that are not set keep their defaults, so a field with
// one value for the file has no column, and a kind read from the sign has neither a column nor a
// value.
ImportMapping CsvImportDialog::mapping() const
{
    ImportMapping m;
    m.headerRow = headerBox_->isChecked();
    for (int f = 0; f < kImportFieldCount; ++f) {
        const FieldRow& row = fields_[size_t(f)];
        const int source = row.source->currentData().toInt();
        // The special numbers must be tested before the last branch, which stores what is left as
        // a column: 4 becomes column 4, and -1 stays "no column".
        if (source == kFixed)
            m.fixed[size_t(f)] = row.value->text();
        else if (source == kMinusIsExpense)
            m.kindRule = ImportMapping::KindRule::MinusIsExpense;
        else if (source == kMinusIsIncome)
            m.kindRule = ImportMapping::KindRule::MinusIsIncome;
        else if (source == kPlusIsIncome)
            m.kindRule = ImportMapping::KindRule::PlusIsIncome;
        else
            m.column[size_t(f)] = source;
    }
    m.creditColumn = creditSource_->currentData().toInt();
    m.statusColumn = statusSource_->currentData().toInt();
    // Statuses count only together with a column, so text left in the disabled field has no
    // effect. The text is split at commas, trimmed and freed of empty parts: "OK, , done" gives
    // the two statuses OK and done.
    if (m.statusColumn != ImportMapping::kNoColumn)
        for (const QString& s : statusValue_->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!s.trimmed().isEmpty())
                m.goodStatuses << s.trimmed();
    m.keepTime = keepTimeBox_->isChecked();
    return m;
}

// Every change of the choices ends here: the file is planned anew, then the grid, the report and
// the button are set from the result. Both the plan and the presence flags are replaced, so
// nothing may rely on their old contents after a call.
void CsvImportDialog::updatePlan()
{
    // Stopped before the check of updating_, since this plan covers what was typed so far. The
    // texts that showMapping sets start the timer too, and its closing call stops it here.
    typingPause_.stop();
    if (updating_)
        return;
    for (const FieldRow& row : fields_)
        if (row.value)
            row.value->setEnabled(row.source->currentData().toInt() == kFixed);
    statusValue_->setEnabled(statusSource_->currentData().toInt() != ImportMapping::kNoColumn);
    // Each entry is checked against the database as the file is gone
    // through; only the first ones are kept for the list.
    present_.clear();
    QString presenceProblem;
    QString readProblem;
    try {
        const BusyCursor busy;
        // Left empty when the database cannot be asked. The plan is made all the same, and the
        // report then says that the comparison failed.
        std::optional<ledger::PresenceCheck> presence;
        try {
            presence.emplace(ledger_.presenceCheck());
        } catch (const Error& e) {
            presenceProblem = e.message();
        }
        plan_ = CsvImport::plan(table_, mapping(), targets_, text::FormatSettings::current(), rules_,
                                planOptions(kEntryRows), [&](const PlannedEntry& planned) {
                                    bool present = false;
                                    // After the first failure no further entry is looked up, so
                                    // the message shown is that of the first one.
                                    if (presence && presenceProblem.isEmpty()) {
                                        try {
                                            present = presence->take(planned.entry, &planned.description);
                                        } catch (const Error& e) {
                                            presenceProblem = e.message();
                                        }
                                    }
                                    // Pushed for each entry, even when it could not be checked:
                                    // the position in present_ must equal PlannedEntry::index, by
                                    // which importEntries looks it up. The vector therefore covers
                                    // the whole file, not only the rows in the grid.
                                    present_.push_back(present);
                                });
    } catch (const Error& e) {
        readProblem = e.message();
        // When plan() throws, the assignment above does not take place, and plan_ would go on
        // describing the earlier choices.
        plan_ = ImportPlan{};
    }
    // Answers gathered before a failure are dropped, so the counts do not mix checked and
    // unchecked entries: if entry 30 of 100 fails, all 100 count as not present. After a reading
    // error entryCount is 0 and the flags end up empty.
    if (!presenceProblem.isEmpty() || !readProblem.isEmpty())
        present_.assign(size_t(plan_.entryCount), false);
    presentCount_ = qsizetype(std::count(present_.begin(), present_.end(), true));
    fillEntries();
    if (!readProblem.isEmpty()) {
        report_->setPlainText(readProblem);
        importButton_->setEnabled(false);
        return;
    }
    report_->setPlainText(
        reportText()
        + (presenceProblem.isEmpty() ? QString() : QStringLiteral("\nНе удалось сверить с базой: ") + presenceProblem));
    importButton_->setEnabled(entriesToWrite() > 0);
}

// Window and import differ only in how many entries are kept: kEntryRows for the grid, 0 for
// writing, where they go through the sink alone. The other options must be the same in both, or
// the entries would not match what was shown.
PlanOptions CsvImportDialog::planOptions(qsizetype keptEntries) const
{
    return PlanOptions{keptEntries, handChoices_, keepLineBreaksBox_->isChecked()};
}

// With 120 entries of which 45 are present this is 75 when only new ones are wanted, otherwise
// 120. The button, the report, the progress range and the closing message all rest on it.
qsizetype CsvImportDialog::entriesToWrite() const
{
    return plan_.entryCount - (onlyNewBox_->isChecked() ? presentCount_ : 0);
}

QString CsvImportDialog::reportText(int maxProblems) const
{
    const qsizetype present = presentCount_;
    QStringList lines{QStringLiteral("Операций к записи: %1").arg(entriesToWrite())};
    if (present > 0)
        lines << (onlyNewBox_->isChecked()
                      ? QStringLiteral("Уже есть в базе (пропускаются): %1").arg(present)
                      : QStringLiteral("Уже есть в базе (будут записаны ещё раз): %1").arg(present));
    // The plan's report after its own count.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + plan_.report(maxProblems).section(QLatin1Char('\n'), 1);
}

void CsvImportDialog::fillEntries()
{
    // setItem fires cellChanged just as typing does. Without the blocker, filling the grid would
    // reach entryEdited and record each row as a choice made by hand.
    const QSignalBlocker quiet(entriesGrid_);
    const qsizetype rows = std::min<qsizetype>(plan_.entries.size(), kEntryRows);
    entriesGrid_->clearContents();
    entriesGrid_->setRowCount(int(rows));
    // Cells made by this helper cannot be edited. Project and name are plain items, which are
    // editable by default, and they are the two columns entryEdited accepts.
    const auto fixedItem = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        return item;
    };
    for (qsizetype r = 0; r < rows; ++r) {
        const ledger::NewEntry& e = plan_.entries[r];
        const int row = int(r);
        entriesGrid_->setItem(row, LineColumn, fixedItem(QString::number(plan_.lines[r])));
        entriesGrid_->setItem(row, PresentColumn, fixedItem(present_[size_t(r)] ? QStringLiteral("есть") : QString()));
        entriesGrid_->setItem(row, DayColumn, fixedItem(e.entry.day ? text::dateTimeToText(*e.entry.day) : QString()));
        entriesGrid_->setItem(
            row, KindColumn,
            fixedItem(e.kind == ledger::Kind::Expense ? QStringLiteral("Расход") : QStringLiteral("Приход")));
        entriesGrid_->setItem(row, ProjectColumn, new QTableWidgetItem(e.project));
        entriesGrid_->setItem(row, NameColumn, new QTableWidgetItem(e.entry.name));
        entriesGrid_->setItem(row, AmountColumn,
                              fixedItem(e.entry.amount ? text::floatToText(*e.entry.amount) : QString()));
        // Works only after the cells above are set, as item() gives null for a cell without one.
        if (present_[size_t(r)])
            for (int c = 0; c < entriesGrid_->columnCount(); ++c)
                entriesGrid_->item(row, c)->setForeground(QColor(Qt::gray));
        // The number is a position in the list the plan was made with. Whoever changes rules_ must
        // therefore call updatePlan before the grid is filled again, or the tip would name another
        // rule.
        if (plan_.rules[r] >= 0)
            entriesGrid_->item(row, ProjectColumn)
                ->setToolTip(QStringLiteral("По правилу: описание содержит «%1»").arg(rules_[plan_.rules[r]].contains));
    }
    entriesGrid_->resizeColumnsToContents();
}

void CsvImportDialog::entryEdited(int row, int column)
{
    if (row < 0 || row >= plan_.entries.size() || (column != ProjectColumn && column != NameColumn))
        return;
    const int line = plan_.lines[row];
    // Both texts are taken although only one was edited, because a choice stands for project and
    // name together.
    const LineChoice choice{entriesGrid_->item(row, ProjectColumn)->text(),
                            entriesGrid_->item(row, NameColumn)->text()};
    // Stored by the file's line and not by the grid's row, as rows can shift with the next plan
    // while lines stay. A second edit of the same line replaces the first.
    handChoices_.insert(line, choice);
    // Copied now, since updatePlan replaces plan_ before the rule is offered. The delayed call
    // below is bound to this window and is dropped if the window no longer exists by then.
    const QString description = plan_.descriptions[row];
    // Replanned after the event: the grid is rebuilt and must not be under the edit.
    QTimer::singleShot(0, this, [this, line, choice, description] {
        widgets::guarded([&] {
            updatePlan();
            if (!choice.project.trimmed().isEmpty())
                offerRule(line, choice, description);
        });
    });
}

void CsvImportDialog::fillPreview()
{
    const QList<CsvRecord> records = table_.first(kPreviewRows);
    const qsizetype rows = records.size();
    int columns = 0;
    for (const CsvRecord& r : records)
        columns = std::max(columns, int(r.fields.size()));
    // Removes the old cells as well as the headers. A record shorter than the others sets no items
    // in its last columns, and cells of the previous reading would show through there.
    preview_->clear();
    preview_->setRowCount(int(rows));
    preview_->setColumnCount(columns);
    QStringList lineNumbers;
    for (qsizetype r = 0; r < rows; ++r) {
        const CsvRecord& record = records[r];
        lineNumbers << (record.lastLine > record.line ? QStringLiteral("%1–%2").arg(QString::number(record.line),
                                                                                    QString::number(record.lastLine))
                                                      : QString::number(record.line));
        for (int c = 0; c < record.fields.size(); ++c)
            preview_->setItem(int(r), c, new QTableWidgetItem(record.fields[c]));
    }
    preview_->setVerticalHeaderLabels(lineNumbers);
    preview_->resizeColumnsToContents();
}

void CsvImportDialog::offerRule(int line, const LineChoice& choice, const QString& description)
{
    // A rule that names the line so already is not offered again.
    for (const ImportRule& r : rules_)
        if (r.matches(description) && r.project.trimmed().toCaseFolded() == choice.project.trimmed().toCaseFolded()
            && (r.name.isEmpty() || r.name == choice.name))
            return;
    // A name equal to the file's own description means that only the project was changed. The rule
    // is then offered without a name, so that it does not give this one description to each line
    // it matches.
    ImportRuleDialog dialog(
        {description.trimmed(), choice.project.trimmed(), choice.name == description ? QString() : choice.name}, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<ImportRule> rules = rules_;
    // The newest rule first: it says what the user wants now.
    rules.prepend(dialog.rule());
    // Stored before it is used: if storing throws, rules_ is unchanged and the hand choice still
    // names the line, so the window goes on showing what it showed.
    memory_.setRules(rules);
    rules_ = rules;
    // The rule names the line now, as the user has just said.
    handChoices_.remove(line);
    updatePlan();
}

void CsvImportDialog::editRules()
{
    ImportRulesDialog dialog(rules_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QList<ImportRule> rules = dialog.rules();
    // The same order as in offerRule: a failure to store leaves rules_ and the plan on screen in
    // agreement. Choices made by hand are not touched and go into the new plan too.
    memory_.setRules(rules);
    rules_ = rules;
    updatePlan();
}

// Runs after the entries have been written, so whatever fails here must not look like a failed
// import: the reason is added to the closing message. Within this run CsvImportCommand::undoLast
// can still fall back on the ledger's own record.
void CsvImportDialog::keepForUndo(QString& done) const
{
    const ImportUndoFile undo = ImportUndoFile::besideMemory(memory_);
    const std::optional<ledger::LastImport> last = ledger_.lastImport();
    try {
        // Thrown only to be caught just below, so that a missing record takes the same path as a
        // failed write: the note to the user and the removal of the older import.
        if (!last)
            throw Error(QStringLiteral("импорт не запомнен"));
        undo.keep(ledger_.databaseName(), QFileInfo(path_).fileName(), last->when, ledger_.lastImported());
    } catch (const Error& e) {
        done += QStringLiteral("\nОтменить этот импорт после перезапуска программы не получится: ") + e.message();
        try {
            undo.forget(); // an older import must not pass for this one
        } catch (const Error&) {
        }
    }
}

void CsvImportDialog::importEntries()
{
    if (typingPause_.isActive()) { // what was typed last counts
        typingPause_.stop();
        updatePlan();
    }
    // Counted after the possible new plan above, which may have changed the number or left nothing
    // to write.
    const qsizetype count = entriesToWrite();
    if (count == 0)
        return;
    const QString question = QStringLiteral("Записать в базу?\n\n") + reportText(kProblemsInConfirmation);
    if (widgets::MessageBoxes::show({kTitle, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No})
        != QMessageBox::Yes)
        return;
    QProgressDialog progress(QStringLiteral("Запись операций…"), QStringLiteral("Отмена"), 0, int(count), this);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowTitle(kTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // By default the dialog resets and hides itself when the value reaches the maximum, which
    // would be before addEntries has returned. It stays up instead and is closed explicitly on
    // success and on error.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    try {
        const BusyCursor busy;
        // The file is gone through again with the same choices, on a second
        // thread, and each entry written as it comes; a file changed since
        // stops the unit. The second thread reads only these copies.
        const CsvTable table = table_;
        const ImportMapping m = mapping();
        const ImportTargets targets = targets_;
        const QList<ImportRule> rules = rules_;
        const PlanOptions options = planOptions(0);
        // An empty vector means that nothing is skipped, since each index then lies beyond its
        // end.
        const std::vector<bool> skipped = onlyNewBox_->isChecked() ? present_ : std::vector<bool>();
        const text::FormatSettings fs = text::FormatSettings::current();
        const auto feed = [&](const EntryPipe::Give& write) {
            EntryPipe::run(
                [&](const EntryPipe::Give& give) {
                    CsvImport::plan(table, m, targets, fs, rules, options, [&](const PlannedEntry& planned) {
                        // The index counts all entries of the plan, the skipped ones too, just as
                        // present_ was filled. With the flags {true, false}, entry 0 is left out
                        // and entry 1 is written.
                        const size_t i = size_t(planned.index);
                        if (i >= skipped.size() || !skipped[i])
                            give(planned.entry);
                    });
                },
                write);
        };
        const bool written = ledger_.addEntries(feed, [&](qsizetype n) {
            // For a modal progress dialog setValue also handles waiting events. That is how a
            // click on the cancel button gets through during the write and is seen by the next
            // line.
            progress.setValue(int(n));
            return !progress.wasCanceled();
        });
        progress.close();
        if (!written) {
            widgets::MessageBoxes::show({kTitle, QStringLiteral("Импорт остановлен, в базе ничего не изменилось."),
                                         QMessageBox::Information, QMessageBox::Ok});
            return;
        }
    } catch (const Error& e) {
        progress.close();
        widgets::ErrorDisplay::show(QStringLiteral("Импорт не выполнен, в базе ничего не изменилось.\n") + e.message());
        return;
    }
    // Set only once addEntries has reported success; a stopped or failed import returns earlier
    // and leaves the window open for another try.
    written_ = count;
    QString done = QStringLiteral("Записано операций: %1.").arg(count);
    keepForUndo(done);
    // The mapping made for these titles is offered next time.
    if (mapping().headerRow) {
        try {
            memory_.rememberMapping(titleLine(), mapping());
        } catch (const Error& e) {
            done += QStringLiteral("\nСопоставление столбцов не запомнено: ") + e.message();
        }
    }
    widgets::MessageBoxes::show({kTitle, done, QMessageBox::Information, QMessageBox::Ok});
    accept();
}

} // namespace tally::exchange
