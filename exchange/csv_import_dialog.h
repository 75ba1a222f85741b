#pragma once

#include "exchange/csv_import.h"
#include "exchange/csv_source.h"

#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tally::ledger {
class Ledger;
}

namespace tally::exchange {

// The import window of one file: how it was read (encoding, separator,
// which can be changed), a preview of its first lines, where each part of
// an entry comes from, and the report of what the import will do. "Импорт"
// asks for confirmation (and warns first when the entries look imported
// already) and writes everything as one unit.
class CsvImportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewRows = 12;

    CsvImportDialog(ledger::Ledger& ledger, const QString& path, QByteArray bytes, QWidget* parent = nullptr);

    const ImportPlan& plan() const { return plan_; }
    // Entries written by the last import, 0 before one.
    qsizetype written() const { return written_; }

private:
    struct FieldRow {
        QComboBox* source = nullptr;
        QLineEdit* value = nullptr; // for the parts that can be fixed
    };

    void readFile();           // with the encoding and separator chosen
    void showMapping(const ImportMapping& mapping);
    ImportMapping mapping() const;
    void updatePlan();
    void fillPreview();
    void importEntries();

    ledger::Ledger& ledger_;
    QByteArray bytes_;
    ImportTargets targets_;
    CsvTable table_;
    ImportPlan plan_;
    qsizetype written_ = 0;
    bool updating_ = false;
    // A large file takes a moment to plan: typing a fixed value plans
    // once the typing pauses.
    QTimer typingPause_;

    QLabel* fileLabel_ = nullptr;
    QComboBox* encodingBox_ = nullptr;
    QComboBox* separatorBox_ = nullptr;
    QCheckBox* headerBox_ = nullptr;
    QTableWidget* preview_ = nullptr;
    std::array<FieldRow, kImportFieldCount> fields_;
    QPlainTextEdit* report_ = nullptr;
    QPushButton* importButton_ = nullptr;
};

} // namespace tally::exchange
