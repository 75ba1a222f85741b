#pragma once

#include "exchange/csv_source.h"
#include "ledger/ledger.h"
#include "platform/text/format_settings.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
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

    bool headerRow = false; // the first record names the columns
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

// What the database holds that an import is matched against.
struct ImportTargets {
    QList<ledger::Named> months;
    QHash<int, qint32> years; // calendar year -> id
    QStringList projects;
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
    QList<ledger::NewEntry> entries;
    QStringList newProjects; // in the order they first appear
    QList<int> newYears;     // ascending
    QList<LineProblem> problems;

    // In Russian, for the user to read before confirming; problems beyond
    // maxProblems (when not negative) are only counted.
    QString report(int maxProblems = -1) const;
};

// Turns the records of a CSV file into entries, with the rules of typed
// amounts and dates.
class CsvImport {
public:
    static const QStringList& fieldTitles(); // Год, Месяц, … as the export writes them

    static ImportPlan plan(const CsvTable& table, const ImportMapping& mapping, const ImportTargets& targets,
                           const text::FormatSettings& fs = text::FormatSettings::current());

    // The text without the apostrophe the export puts before a name a
    // spreadsheet would take for a formula; any other text as it is.
    static QString withoutFormulaGuard(const QString& value);
};

} // namespace tally::exchange
