#pragma once

#include "exchange/csv_source.h"
#include "ledger/ledger.h"
#include "platform/text/format_settings.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace tally::exchange {

// What an imported entry is made of, in the order of the export's columns.
enum class ImportField { Year, Month, Project, Kind, Day, Name, Amount };
constexpr int kImportFieldCount = 7;

// Where each part of an entry comes from: a column of the file, or (year,
// month, project, kind) one value for the whole file. A year or month from
// neither is taken from the day.
struct ImportMapping {
    static constexpr int kNoColumn = -1;

    // Where the kind comes from: the kind part (a column or one value), or
    // the amount's sign, stored then without it. Banks mostly write
    // expenses negative; some write them the other way, some mark only
    // what came in with a "+".
    enum class KindRule { KindField, MinusIsExpense, MinusIsIncome, PlusIsIncome };

    bool headerRow = false; // the first record names the columns
    KindRule kindRule = KindRule::KindField;
    // A bank's pair of amount columns: with a credit column the amount
    // column holds what went out (expenses) and this one what came in.
    int creditColumn = kNoColumn;
    // Only lines whose status is one of these (any case) are entries; the
    // others (failed, declined) are counted and left out.
    int statusColumn = kNoColumn;
    QStringList goodStatuses;
    // A bank's day comes with a time of day, which the sheets do not show.
    bool keepTime = false;
    std::array<int, kImportFieldCount> column{kNoColumn, kNoColumn, kNoColumn, kNoColumn,
                                              kNoColumn, kNoColumn, kNoColumn};
    std::array<std::optional<QString>, kImportFieldCount> fixed;

    int& columnOf(ImportField f) { return column[size_t(f)]; }
    int columnOf(ImportField f) const { return column[size_t(f)]; }
    std::optional<QString>& fixedOf(ImportField f) { return fixed[size_t(f)]; }
    const std::optional<QString>& fixedOf(ImportField f) const { return fixed[size_t(f)]; }

    static bool canBeFixed(ImportField f);
    // The columns whose title is one of the export's (any case, blanks and
    // a formula guard ignored); the first record is a header when any is.
    // Without a kind column every entry is an expense.
    static ImportMapping fromHeader(const CsvTable& table);
};

// «описание содержит … → проект …, название …»: a line whose name holds
// the text (any case) goes to the project and gets the name, where given.
struct ImportRule {
    QString contains;
    QString project;
    QString name;

    bool operator==(const ImportRule&) const = default;
    bool matches(const QString& description) const;
};

// What the database holds that an import is matched against.
struct ImportTargets {
    QList<ledger::Named> months;
    QHash<int, qint32> years; // calendar year -> id
    QStringList projects;
    // The stored name of a project typed with other case or blanks at the
    // ends; nothing for a new one.
    std::optional<QString> knownProject(const QString& typed) const;
    // The longest texts the columns take (OPERATION.CAPTION, PROJECTS.NAME);
    // 0: no limit known.
    int nameLength = 0;
    int projectLength = 0;

    static ImportTargets of(ledger::Ledger& ledger);
};

// A line of the file that is left out, and why. Line 0 stands for the
// whole file (a part of the entries comes from nowhere, a fixed value that
// cannot be read).
struct LineProblem {
    int line = 0;
    QString reason;
    int lastLine = 0; // where a record over several lines ends; 0: on `line`

    bool operator==(const LineProblem&) const = default;
};

// What an import will do.
struct ImportPlan {
    // Every entry the file makes, also those beyond `entries`.
    qsizetype entryCount = 0;
    // The first entries (all of them unless PlanOptions say fewer).
    QList<ledger::NewEntry> entries;
    // For each of those: the file's line, its name there (on one line
    // unless the breaks are kept), and the rule that named it (-1: none).
    QList<int> lines;
    QStringList descriptions;
    QList<int> rules;
    // Lines left out for their status (a failed payment); not problems.
    int declined = 0;
    QStringList newProjects; // in the order they first appear
    QList<int> newYears;     // ascending
    QList<LineProblem> problems;
    // Records over several lines that make entries, and what in them
    // spans the lines; and whether their line breaks were kept.
    QList<LineProblem> multiLineRecords;
    bool lineBreaksKept = false;

    // In Russian, for the user to read before confirming; problems and
    // records over several lines beyond maxProblems (when not negative)
    // are only counted.
    QString report(int maxProblems = -1) const;
};

// A line's project and name as the user set them by hand.
struct LineChoice {
    QString project;
    QString name;
};

struct PlanOptions {
    // Entries the plan keeps, from the first; the others are only counted
    // (and given to the plan's sink). Negative: all.
    qsizetype keptEntries = -1;
    QHash<int, LineChoice> lineChoices; // by the file's line
    // A name over several lines is shown on one line of a sheet: its line
    // breaks become blanks unless the user keeps them. A project's always
    // do, as it names a tab.
    bool keepLineBreaks = false;
};

// One entry of a plan as it is made, and where it comes from.
struct PlannedEntry {
    const ledger::NewEntry& entry;
    qsizetype index; // among the plan's entries
    int line;
    const QString& description; // its name in the file, line breaks and all
    int rule;                   // -1: none
};

// Turns the records of a CSV file into entries, with the rules of typed
// amounts and dates.
class CsvImport {
public:
    static const QStringList& fieldTitles(); // Год, Месяц, … as the export writes them

    // The records are gone through once, in order; `sink`, when given,
    // sees every entry as it is made, so a caller can check or write
    // entries without keeping them.
    static ImportPlan plan(const CsvTable& table, const ImportMapping& mapping, const ImportTargets& targets,
                           const text::FormatSettings& fs = text::FormatSettings::current(),
                           const QList<ImportRule>& rules = {}, const PlanOptions& options = {},
                           const std::function<void(const PlannedEntry&)>& sink = {});

    // The text without the apostrophe the export puts before a name a
    // spreadsheet would take for a formula; any other text as it is.
    static QString withoutFormulaGuard(const QString& value);
    // Each line break, with the blanks and tabs around it, as one blank;
    // none at the ends.
    static QString withLineBreaksAsBlanks(const QString& value);
};

} // namespace tally::exchange
