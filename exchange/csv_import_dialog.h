#pragma once

#include "exchange/csv_import.h"
#include "exchange/csv_source.h"
#include "exchange/import_memory.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <array>
#include <vector>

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
// which can be changed; a bank's layout is recognised by its titles), a
// preview of its first lines, where each part of an entry comes from, the
// entries it makes with those already in the database marked, and the
// report of what the import will do. "Импорт" asks for confirmation and
// writes the chosen entries as one unit. A line's project or name changed
// by hand may become a rule for the next files.
class CsvImportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewRows = 12;
    // Entries listed one by one; the report counts all.
    static constexpr int kEntryRows = 2000;
    // Columns of the entries list.
    enum EntryColumn { LineColumn, PresentColumn, DayColumn, KindColumn, ProjectColumn, NameColumn, AmountColumn };

    CsvImportDialog(ledger::Ledger& ledger, const QString& path, CsvTable table, const ImportMemory& memory,
                    QWidget* parent = nullptr);

    const ImportPlan& plan() const { return plan_; }
    // Which of the plan's entries (all of them, also those not listed) are
    // in the database already.
    const std::vector<bool>& present() const { return present_; }
    // Entries written by the last import, 0 before one.
    qsizetype written() const { return written_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    // Asks first where the user mapped columns by hand.
    void reject() override;

private:
    struct FieldRow {
        QComboBox* source = nullptr;
        QLineEdit* value = nullptr; // for the parts that can be fixed
    };

    void readFile(); // with the encoding and separator chosen
    // The size wanted, or the screen's where that is smaller.
    void fitScreen();
    // A bank's layout, or one remembered, or the export's.
    void recogniseLayout();
    void showMapping(const ImportMapping& mapping);
    ImportMapping mapping() const;
    PlanOptions planOptions(qsizetype keptEntries) const;
    void updatePlan();
    void fillPreview();
    void fillEntries();
    qsizetype entriesToWrite() const;
    // What the import will do; problems beyond maxProblems (when not negative) only counted.
    QString reportText(int maxProblems = -1) const;
    void entryEdited(int row, int column);
    void offerRule(int line, const LineChoice& choice, const QString& description);
    void editRules();
    void importEntries();
    // The import just written, kept to be taken back after a restart; a
    // failure is added to the `done` message.
    void keepForUndo(QString& done) const;
    QStringList titleLine() const;

    ledger::Ledger& ledger_;
    const ImportMemory& memory_;
    QString path_;
    ImportTargets targets_;
    CsvTable table_;
    ImportPlan plan_; // its first kEntryRows entries kept
    std::vector<bool> present_;
    qsizetype presentCount_ = 0;
    QList<ImportRule> rules_;
    QHash<int, LineChoice> handChoices_; // by the file's line
    QString offeredMapping_;             // as the window first showed it, in ImportMemory's text
    QSet<QLineEdit*> suggested_;         // fixed values filled in and not typed over yet
    QHash<int, QString> descriptions_;   // the name each line had in the file
    qsizetype written_ = 0;
    bool updating_ = false;
    // A large file takes a moment to plan: typing a fixed value plans
    // once the typing pauses.
    QTimer typingPause_;

    QLabel* fileLabel_ = nullptr;
    QLabel* layoutLabel_ = nullptr;
    QComboBox* creditSource_ = nullptr;
    QComboBox* statusSource_ = nullptr;
    QLineEdit* statusValue_ = nullptr;
    QCheckBox* keepTimeBox_ = nullptr;
    QCheckBox* keepLineBreaksBox_ = nullptr;
    QTableWidget* entriesGrid_ = nullptr;
    QCheckBox* onlyNewBox_ = nullptr;
    QComboBox* encodingBox_ = nullptr;
    QLabel* encodingDoubtLabel_ = nullptr; // both readings, where the bytes fit both
    QComboBox* separatorBox_ = nullptr;
    QCheckBox* headerBox_ = nullptr;
    QTableWidget* preview_ = nullptr;
    std::array<FieldRow, kImportFieldCount> fields_;
    QPlainTextEdit* report_ = nullptr;
    QPushButton* importButton_ = nullptr;
};

} // namespace tally::exchange
