#include "exchange/csv_import_dialog.h"

#include "ledger/ledger.h"
#include "platform/text/error.h"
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
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tally::exchange {
namespace {

constexpr int kFixed = -2; // the source item "one value for the whole file"
// Problems listed in the confirmation; the window lists them all.
constexpr int kProblemsInConfirmation = 10;
// Columns offered are those of the first lines.
constexpr int kColumnSample = 200;

const char* const kFieldNames[kImportFieldCount] = {"Year", "Month", "Project", "Kind", "Day", "Name", "Amount"};

const QString kTitle = QStringLiteral("Импорт из CSV");

using widgets::BusyCursor;

} // namespace

CsvImportDialog::CsvImportDialog(ledger::Ledger& ledger, const QString& path, QByteArray bytes, QWidget* parent)
    : QDialog(parent), ledger_(ledger), bytes_(std::move(bytes))
{
    setObjectName(QStringLiteral("CsvImportForm"));
    setWindowTitle(kTitle);
    resize(900, 680);
    typingPause_.setSingleShot(true);
    typingPause_.setInterval(300);
    connect(&typingPause_, &QTimer::timeout, this, [this] { updatePlan(); });

    targets_ = ImportTargets::of(ledger_);

    auto* layout = new QVBoxLayout(this);
    fileLabel_ = new QLabel(QStringLiteral("Файл: %1").arg(QDir::toNativeSeparators(path)), this);
    fileLabel_->setObjectName(QStringLiteral("FileLabel"));
    layout->addWidget(fileLabel_);

    auto* reading = new QHBoxLayout;
    encodingBox_ = new QComboBox(this);
    encodingBox_->setObjectName(QStringLiteral("EncodingBox"));
    encodingBox_->setAccessibleName(QStringLiteral("Кодировка"));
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

    preview_ = new QTableWidget(this);
    preview_->setObjectName(QStringLiteral("PreviewGrid"));
    preview_->setAccessibleName(QStringLiteral("Первые строки файла"));
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(preview_, 2);

    auto* form = new QFormLayout;
    for (int f = 0; f < kImportFieldCount; ++f) {
        const QString title = CsvImport::fieldTitles()[f];
        FieldRow& row = fields_[size_t(f)];
        row.source = new QComboBox(this);
        row.source->setObjectName(QString::fromLatin1(kFieldNames[f]) + QStringLiteral("Source"));
        row.source->setAccessibleName(QStringLiteral("Откуда брать «%1»").arg(title));
        auto* line = new QHBoxLayout;
        line->addWidget(row.source, 1);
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
    layout->addLayout(form);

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
    layout->addWidget(buttons);
    connect(importButton_, &QPushButton::clicked, this, [this] { widgets::guarded([this] { importEntries(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Detected first; a choice of the user reads the file again.
    table_ = CsvSource::read(bytes_);
    updating_ = true;
    encodingBox_->setCurrentIndex(encodingBox_->findData(int(table_.encoding)));
    separatorBox_->setCurrentIndex(separatorBox_->findData(QVariant::fromValue(table_.separator)));
    updating_ = false;
    showMapping(ImportMapping::fromHeader(table_));
    connect(encodingBox_, &QComboBox::currentIndexChanged, this, [this] { readFile(); });
    connect(separatorBox_, &QComboBox::currentIndexChanged, this, [this] { readFile(); });
    connect(headerBox_, &QCheckBox::toggled, this, [this] { updatePlan(); });
}

void CsvImportDialog::readFile()
{
    if (updating_)
        return;
    table_ = CsvSource::read(bytes_, CsvEncoding(encodingBox_->currentData().toInt()),
                             separatorBox_->currentData().value<QChar>());
    showMapping(ImportMapping::fromHeader(table_));
}

void CsvImportDialog::showMapping(const ImportMapping& mapping)
{
    updating_ = true;
    fillPreview();
    headerBox_->setChecked(mapping.headerRow);
    int columns = 0;
    const QList<CsvRecord> sample = table_.first(kColumnSample);
    for (const CsvRecord& r : sample)
        columns = std::max(columns, int(r.fields.size()));
    const QStringList first = sample.isEmpty() ? QStringList() : sample.front().fields;
    for (int f = 0; f < kImportFieldCount; ++f) {
        const ImportField field = ImportField(f);
        FieldRow& row = fields_[size_t(f)];
        row.source->clear();
        row.source->addItem(field == ImportField::Year || field == ImportField::Month ? QStringLiteral("из даты")
                                                                                      : QStringLiteral("нет"),
                            ImportMapping::kNoColumn);
        for (int c = 0; c < columns; ++c) {
            const QString title = mapping.headerRow && c < first.size() ? QStringLiteral(" «%1»").arg(first[c]) : QString();
            row.source->addItem(QStringLiteral("столбец %1%2").arg(QString::number(c + 1), title), c);
        }
        if (row.value)
            row.source->addItem(QStringLiteral("для всего файла:"), kFixed);
        const std::optional<QString>& fixed = mapping.fixedOf(field);
        row.source->setCurrentIndex(row.source->findData(fixed ? kFixed : mapping.columnOf(field)));
        if (row.value)
            row.value->setText(fixed.value_or(QString()));
    }
    updating_ = false;
    updatePlan();
}

ImportMapping CsvImportDialog::mapping() const
{
    ImportMapping m;
    m.headerRow = headerBox_->isChecked();
    for (int f = 0; f < kImportFieldCount; ++f) {
        const FieldRow& row = fields_[size_t(f)];
        const int source = row.source->currentData().toInt();
        if (source == kFixed)
            m.fixed[size_t(f)] = row.value->text();
        else
            m.column[size_t(f)] = source;
    }
    return m;
}

void CsvImportDialog::updatePlan()
{
    typingPause_.stop();
    if (updating_)
        return;
    for (const FieldRow& row : fields_)
        if (row.value)
            row.value->setEnabled(row.source->currentData().toInt() == kFixed);
    plan_ = CsvImport::plan(table_, mapping(), targets_);
    report_->setPlainText(plan_.report());
    importButton_->setEnabled(!plan_.entries.isEmpty());
}

void CsvImportDialog::fillPreview()
{
    const QList<CsvRecord> records = table_.first(kPreviewRows);
    const qsizetype rows = records.size();
    int columns = 0;
    for (const CsvRecord& r : records)
        columns = std::max(columns, int(r.fields.size()));
    preview_->clear();
    preview_->setRowCount(int(rows));
    preview_->setColumnCount(columns);
    QStringList lineNumbers;
    for (qsizetype r = 0; r < rows; ++r) {
        const CsvRecord& record = records[r];
        lineNumbers << QString::number(record.line);
        for (int c = 0; c < record.fields.size(); ++c)
            preview_->setItem(int(r), c, new QTableWidgetItem(record.fields[c]));
    }
    preview_->setVerticalHeaderLabels(lineNumbers);
    preview_->resizeColumnsToContents();
}

void CsvImportDialog::importEntries()
{
    if (typingPause_.isActive()) { // what was typed last counts
        typingPause_.stop();
        updatePlan();
    }
    if (plan_.entries.isEmpty())
        return;
    const qsizetype count = plan_.entries.size();
    qint64 present = 0;
    {
        const BusyCursor busy;
        present = ledger_.countPresent(plan_.entries);
    }
    // Most of the file already there: most likely this file, imported before.
    if (present > 0 && present * 2 >= count) {
        const auto answer = widgets::MessageBoxes::show(
            {kTitle,
             QStringLiteral("Похоже, этот файл уже импортирован: %1 из %2 операций уже есть в тех же листах "
                            "(тот же год, месяц, проект, вид, день, название и сумма).\n"
                            "Записать их ещё раз?")
                 .arg(QString::number(present), QString::number(count)),
             QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
        if (answer != QMessageBox::Yes)
            return;
    }
    QString question = QStringLiteral("Записать в базу?\n\n") + plan_.report(kProblemsInConfirmation);
    if (present > 0)
        question += QStringLiteral("\nУже есть в базе с тем же днём, названием и суммой: %1").arg(present);
    if (widgets::MessageBoxes::show({kTitle, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No})
        != QMessageBox::Yes)
        return;
    QProgressDialog progress(QStringLiteral("Запись операций…"), QStringLiteral("Отмена"), 0, int(count), this);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowTitle(kTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    try {
        const BusyCursor busy;
        const bool written = ledger_.addEntries(plan_.entries, [&](qsizetype n) {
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
    written_ = count;
    widgets::MessageBoxes::show({kTitle, QStringLiteral("Записано операций: %1.").arg(count),
                                 QMessageBox::Information, QMessageBox::Ok});
    accept();
}

} // namespace tally::exchange
