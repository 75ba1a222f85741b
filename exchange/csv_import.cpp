/*
 * Turns the records of a CSV table into ledger entries ready to be stored, and into reasons for
 * those it can't use. An ImportMapping says which column or fixed value supplies a part,
 * ImportTargets carries what the ledger already holds, and PartReader turns one text into one
 * value or a reason. CsvImport::plan() first checks the mapping as a whole and stops there if it
 * has problems; the loop over the records relies on that when it takes the project and amount
 * cells without testing them. The result is an ImportPlan, which report() puts into words for the
 * user.
 */
#include "exchange/csv_import.h"

#include <array>

#include "exchange/entry_export.h"
#include "ledger/amount_limit.h"
#include "platform/text/clock.h"
#include "platform/text/cp1251.h"
#include "platform/text/number_text.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tally::exchange {
namespace {

// Both ends are accepted: 1 and 9999 are years, 0 and 10000 are reported as unreadable.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// Both sides of a title comparison must go through here, so that « СУММА » in the file equals
// «Сумма» in the list. The guard comes off before the trimming, so it is recognised only as the
// very first character.
QString normalTitle(const QString& text)
{
    return CsvImport::withoutFormulaGuard(text).trimmed().toCaseFolded();
}

// The field's number is the index into the export's titles, so the order of ImportField and that
// of the titles must stay the same.
QString fieldName(ImportField f)
{
    return CsvImport::fieldTitles()[int(f)];
}

// Reads the parts of an entry from their texts; each gives nothing and
// says why when the text cannot be read.
class PartReader {
public:
    // Keeps a reference to `fs`, which must outlive the reader; the lengths are copied and the
    // months are put into lookups of its own.
    PartReader(const ImportTargets& targets, const text::FormatSettings& fs)
        : fs_(fs),
          nameLength_(targets.nameLength),
          projectLength_(targets.projectLength),
          // Today's year once for the file, not a clock reading a line.
          dateDefaults_{text::Clock::today().year(), 0}
    {
        // Names are trimmed and case-folded here, and month() must treat its text the same way or
        // no name would be found. If two months had the same name, the later one would stand.
        for (const ledger::Named& m : targets.months) {
            monthByName_.insert(m.name.trimmed().toCaseFolded(), m.id);
            monthIds_.insert(m.id);
        }
    }

    // `why` is written only on failure, and it quotes the cell as it came, with its guard and
    // blanks, so the user can find it in the file.
    std::optional<int> year(const QString& cell, QString& why) const
    {
        const QString text = CsvImport::withoutFormulaGuard(cell).trimmed();
        if (text.isEmpty()) {
            why = QStringLiteral("нет года");
            return std::nullopt;
        }
        const std::optional<qint32> year = text::parseWholeNumber(text);
        if (!year || *year < kFirstYear || *year > kLastYear) {
            why = QStringLiteral("год «%1» не читается").arg(cell);
            return std::nullopt;
        }
        return *year;
    }

    // By name (any case) or by number.
    std::optional<qint32> month(const QString& cell, QString& why) const
    {
        const QString text = CsvImport::withoutFormulaGuard(cell).trimmed();
        if (text.isEmpty()) {
            why = QStringLiteral("нет месяца");
            return std::nullopt;
        }
        // The name is tried before the number: were a month with id 5 named «3», the text «3»
        // would give 5.
        const auto byName = monthByName_.constFind(text.toCaseFolded());
        if (byName != monthByName_.constEnd())
            return *byName;
        const std::optional<qint32> number = text::parseWholeNumber(text);
        // A number counts only if the ledger has a month with that id, so «13» is refused where
        // the ids run from 1 to 12.
        if (number && monthIds_.contains(*number))
            return *number;
        why = QStringLiteral("нет месяца «%1»").arg(cell);
        return std::nullopt;
    }

    // Takes the calendar month as the month's id: a day in March gives 3 if the ledger has a month
    // with id 3, and nothing otherwise. The caller supplies the reason.
    std::optional<qint32> monthOfDay(const QDate& day) const
    {
        return monthIds_.contains(day.month()) ? std::optional<qint32>(day.month()) : std::nullopt;
    }

    // Accepts the two words in any case, or the codes 1 and 2: «РАСХОД» and «1» both give Expense.
    // The code is compared as text, so «01» is refused.
    std::optional<ledger::Kind> kind(const QString& cell, QString& why) const
    {
        static const QString expense = QStringLiteral("расход").toCaseFolded();
        static const QString income = QStringLiteral("приход").toCaseFolded();
        const QString text = cell.trimmed().toCaseFolded();
        if (text == expense || text == QLatin1String("1"))
            return ledger::Kind::Expense;
        if (text == income || text == QLatin1String("2"))
            return ledger::Kind::Income;
        why = text.isEmpty() ? QStringLiteral("нет вида (Расход или Приход)")
                             : QStringLiteral("вид «%1» — не «Расход» и не «Приход»").arg(cell);
        return std::nullopt;
    }

    std::optional<QString> project(const QString& cell, QString& why) const
    {
        // A project name is always brought to one line, even when the plan keeps the line breaks
        // in entry names. Blanks at the ends stay in the result; plan() drops them when it matches
        // the project or adds a new one.
        const QString name = CsvImport::withLineBreaksAsBlanks(CsvImport::withoutFormulaGuard(cell));
        if (name.trimmed().isEmpty()) {
            why = QStringLiteral("нет проекта");
            return std::nullopt;
        }
        // The code page is checked before the length, because the length check counts characters
        // and that equals bytes only for text that fits code page 1251. The first failure ends the
        // check, so one reason is given.
        if (!fitsDatabase(name, QStringLiteral("проекта"), why)
            || !fitsColumn(name, projectLength_, QStringLiteral("название проекта"), why))
            return std::nullopt;
        return name;
    }

    // An empty day is an entry without a day, as on the sheet.
    bool day(const QString& cell, std::optional<QDateTime>& out, QString& why) const
    {
        // Clears `out` and succeeds, so callers must look at the value as well as at the result:
        // true with no day means the cell was empty.
        if (cell.trimmed().isEmpty()) {
            out.reset();
            return true;
        }
        // Lines of one day repeat its text: each text is read once, as
        // reading makes a local time, which asks the system's time zone.
        if (const auto known = daysRead_.constFind(cell); known != daysRead_.constEnd()) {
            // Unreadable texts are remembered too, as an empty value, so a bad text repeated on
            // many lines is tried once and still reported on each of them.
            out = *known;
        } else {
            out = readDay(cell);
            // Once the cache is full, new texts are still read, just not remembered.
            if (daysRead_.size() < kDaysKept)
                daysRead_.insert(cell, out);
        }
        if (!out)
            why = QStringLiteral("дата «%1» не читается").arg(cell);
        return out.has_value();
    }

    // Tries the whole text first, then the part before the first blank as a date and the rest as
    // hours and minutes. With settings that read day.month.year, «05.03.2024 14:07» splits at
    // position 10 into «05.03.2024» and «14:07».
    std::optional<QDateTime> readDay(const QString& cell) const
    {
        std::optional<QDateTime> out = text::parseDateTime(cell, dateDefaults_, fs_);
        if (!out) // banks write the time without seconds too
            if (const auto blank = cell.trimmed().indexOf(QLatin1Char(' ')); blank > 0) {
                const std::optional<QDateTime> date =
                    text::parseDateTime(cell.trimmed().left(blank), dateDefaults_, fs_);
                // One digit is enough for the hour, so «9:05» is read as well as «09:05». If
                // either half is unreadable the result stays empty; a date with a broken time is
                // not taken as a date alone.
                const QTime time = QTime::fromString(cell.trimmed().mid(blank + 1).trimmed(), QStringLiteral("H:mm"));
                if (date && time.isValid())
                    out = QDateTime(date->date(), time);
            }
        return out;
    }

    // The name as it will be stored: without the formula guard.
    std::optional<QString> name(const QString& name, QString& why) const
    {
        // There is no test for an empty name, unlike in project(): an entry may go without one.
        if (!fitsDatabase(name, QStringLiteral("названия"), why)
            || !fitsColumn(name, nameLength_, QStringLiteral("название операции"), why))
            return std::nullopt;
        return name;
    }

    // Returns the number with its sign. Whether the sign is kept or decides the kind is settled by
    // kindAndAmount().
    std::optional<double> amount(const QString& cell, QString& why) const
    {
        if (cell.trimmed().isEmpty()) {
            why = QStringLiteral("нет суммы");
            return std::nullopt;
        }
        const std::optional<double> amount = text::parseFloat(cell, fs_);
        if (!amount) {
            why = QStringLiteral("сумма «%1» — не число").arg(cell);
            return std::nullopt;
        }
        // The limit is checked while the line is being read, so an amount that is too large
        // becomes this line's problem and not a failure at storing time.
        if (!ledger::withinAmountLimit(*amount)) {
            why = ledger::amountOverLimitText(cell.trimmed());
            return std::nullopt;
        }
        return amount;
    }

private:
    // The database keeps its texts in code page 1251.
    static bool fitsDatabase(const QString& text, const QString& whose, QString& why)
    {
        if (text::fitsCp1251(text))
            return true;
        // The text is gone through character by character only after it failed as a whole, to name
        // the first character that doesn't fit.
        for (const QChar c : text)
            if (!text::fitsCp1251(QString(c))) {
                why = QStringLiteral("знак «%1» %2 нельзя сохранить в базе (кодировка 1251)").arg(QString(c), whose);
                break;
            }
        return false;
    }

    // The column holds at most `length` characters (a byte each in code page 1251).
    static bool fitsColumn(const QString& text, int length, const QString& what, QString& why)
    {
        // A length of 0 means the column's size is not known (see ImportTargets::of), and then
        // nothing is refused for its length.
        if (length <= 0 || text.size() <= length)
            return true;
        why = QStringLiteral("%1 длиннее %2 знаков (в нём %3)")
                  .arg(what, QString::number(length), QString::number(text.size()));
        return false;
    }

    // Not owned: the settings must live as long as the reader.
    const text::FormatSettings& fs_;
    int nameLength_ = 0;
    int projectLength_ = 0;
    text::DateDefaults dateDefaults_;
    // 16384 different texts, which is over 44 years of plain days; it limits memory when the texts
    // also hold times and hardly repeat.
    static constexpr qsizetype kDaysKept = 1 << 14;
    // Changed by the const day(), so one reader must not be used by several threads at once. The
    // kept values stay right because the settings and date defaults are set once, in the
    // constructor.
    mutable QHash<QString, std::optional<QDateTime>> daysRead_;
    QHash<QString, qint32> monthByName_;
    QSet<qint32> monthIds_;
};

// True when no kind part is needed. A credit column decides the kind whatever the rule says, and
// kindAndAmount() tests it first for the same reason; the two must agree.
bool kindFromAmount(const ImportMapping& m)
{
    return m.kindRule != ImportMapping::KindRule::KindField || m.creditColumn != ImportMapping::kNoColumn;
}

// Whole-file problems: parts that come from nowhere, fixed values that
// cannot be read.
QList<LineProblem> mappingProblems(const ImportMapping& m, const PartReader& read)
{
    QList<LineProblem> out;
    const bool hasDay = m.columnOf(ImportField::Day) != ImportMapping::kNoColumn;
    // These are the parts an entry can't do without and that may be fixed for the file. Day and
    // name may be absent, and the amount, which can come only from a column, is checked after the
    // loop.
    for (const ImportField f : {ImportField::Year, ImportField::Month, ImportField::Project, ImportField::Kind}) {
        if (f == ImportField::Kind && kindFromAmount(m))
            continue;
        // A fixed value hides the column, just as it does in plan(). It is read by the same reader
        // as the cells, so a bad one is reported once instead of on every line. An empty fixed
        // project, as fromHeader() sets it, fails here until the user gives a name.
        const std::optional<QString>& fixed = m.fixedOf(f);
        if (fixed) {
            QString why;
            const bool ok = f == ImportField::Year      ? read.year(*fixed, why).has_value()
                            : f == ImportField::Month   ? read.month(*fixed, why).has_value()
                            : f == ImportField::Project ? read.project(*fixed, why).has_value()
                                                        : read.kind(*fixed, why).has_value();
            if (!ok)
                out.append({0, QStringLiteral("«%1» для всего файла: %2").arg(fieldName(f), why)});
            continue;
        }
        if (m.columnOf(f) != ImportMapping::kNoColumn)
            continue;
        // Year and month may be left out if there is a day column, since plan() then takes them
        // from the day.
        if (f == ImportField::Year || f == ImportField::Month) {
            if (!hasDay)
                out.append({0, QStringLiteral("«%1» из даты: не выбран столбец «%2»")
                                   .arg(fieldName(f), fieldName(ImportField::Day))});
            continue;
        }
        out.append({0, QStringLiteral("не задано, откуда брать «%1»").arg(fieldName(f))});
    }
    if (m.columnOf(ImportField::Amount) == ImportMapping::kNoColumn)
        out.append({0, QStringLiteral("не выбран столбец «%1»").arg(fieldName(ImportField::Amount))});
    return out;
}

// A line's kind and amount from its amount texts: a debit and credit
// pair, or one signed amount, or one amount and the kind part.
struct KindAndAmount {
    ledger::Kind kind = ledger::Kind::Expense;
    // Not negative when the sign or the debit and credit pair decided the kind; with a kind part
    // it keeps the sign written in the file.
    double amount = 0;
};

std::optional<KindAndAmount> kindAndAmount(const ImportMapping& m, const PartReader& read, const QString& amountCell,
                                           const std::optional<QString>& creditCell,
                                           const std::optional<QString>& kindCell, QString& why)
{
    if (m.creditColumn != ImportMapping::kNoColumn) {
        const bool debit = !amountCell.trimmed().isEmpty();
        const bool credit = creditCell && !creditCell->trimmed().isEmpty();
        // Exactly one of the two must be filled. Filled means that there is text, not that the
        // value differs from zero: «0,00» beside «150,00» counts as both.
        if (debit == credit) {
            why = debit ? QStringLiteral("сумма и в расходе, и в приходе") : QStringLiteral("нет суммы");
            return std::nullopt;
        }
        // Past the check above, no debit means there is a credit, so `creditCell` holds a value
        // here.
        const std::optional<double> amount = read.amount(debit ? amountCell : *creditCell, why);
        if (!amount)
            return std::nullopt;
        // A bank may write the debit with its minus.
        return KindAndAmount{debit ? ledger::Kind::Expense : ledger::Kind::Income, std::abs(*amount)};
    }
    if (m.kindRule == ImportMapping::KindRule::KindField) {
        QString kindWhy;
        // Both parts are read before either is judged, so that a line wrong in both shows both
        // reasons.
        const std::optional<ledger::Kind> kind = read.kind(kindCell.value_or(QString()), kindWhy);
        const std::optional<double> amount = read.amount(amountCell, why);
        if (kind && amount)
            return KindAndAmount{*kind, *amount};
        // The amount's reason is already in `why`: it stays when only the amount failed, gives way
        // to the kind's when only the kind failed, and follows it after «; » when both did.
        why = kind ? why : amount ? kindWhy : kindWhy + QStringLiteral("; ") + why;
        return std::nullopt;
    }
    const std::optional<double> amount = read.amount(amountCell, why);
    if (!amount)
        return std::nullopt;
    // PlusIsIncome looks at the text, as the plus is lost in the number: «+500» is income, «500»
    // and «-500» are expenses. With MinusIsExpense, -500 is an expense and 500 is income; the
    // remaining rule turns that round, so 500 is an expense. A plain zero goes with the positive
    // amounts.
    const bool expense = m.kindRule == ImportMapping::KindRule::PlusIsIncome
                             ? !amountCell.trimmed().startsWith(QLatin1Char('+'))
                             : std::signbit(*amount) == (m.kindRule == ImportMapping::KindRule::MinusIsExpense);
    return KindAndAmount{expense ? ledger::Kind::Expense : ledger::Kind::Income, std::abs(*amount)};
}

// The one measure of whether two project names are the same. knownProject() and plan() both use
// it, so a project the user typed and one from the file are matched alike.
QString projectKey(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

// A line feed starts a line of the file; a carriage return alone does not,
// and stays (a name may begin with one, which the export guards).
bool hasLineBreak(QStringView text)
{
    return text.contains(QLatin1Char('\n'));
}

// What of a record over several lines spans them.
QString multiLineReason(bool name, bool project)
{
    // The last case is a record whose break lies in some other column, or in a project column
    // hidden by a fixed project.
    return name && project ? QStringLiteral("название и проект в нескольких строках")
           : name          ? QStringLiteral("название в нескольких строках")
           : project       ? QStringLiteral("проект в нескольких строках")
                           : QStringLiteral("запись в нескольких строках");
}

QString lineText(const LineProblem& p)
{
    return p.line <= 0           ? QStringLiteral("  весь файл: %1").arg(p.reason)
           : p.lastLine > p.line ? QStringLiteral("  строки %1–%2: %3")
                                       .arg(QString::number(p.line), QString::number(p.lastLine), p.reason)
                                 : QStringLiteral("  строка %1: %2").arg(QString::number(p.line), p.reason);
}

// The lines of a list, those beyond `maxShown` (when not negative) only counted.
void appendLines(QStringList& lines, const QList<LineProblem>& list, int maxShown)
{
    // With 50 problems and a limit of 20, twenty are written out and the last line says «… и ещё
    // 30».
    const qsizetype shown = maxShown < 0 ? list.size() : std::min<qsizetype>(maxShown, list.size());
    for (const LineProblem& p : list.first(shown))
        lines << lineText(p);
    if (shown < list.size())
        lines << QStringLiteral("  … и ещё %1").arg(list.size() - shown);
}

} // namespace

bool ImportRule::matches(const QString& description) const
{
    // The test for blank text is needed because an empty string is contained in any text: without
    // it, a rule not yet filled in would match all entries.
    return !contains.trimmed().isEmpty() && description.contains(contains.trimmed(), Qt::CaseInsensitive);
}

// Gives back the ledger's own spelling: «семья » typed by the user finds the stored «Семья».
std::optional<QString> ImportTargets::knownProject(const QString& typed) const
{
    const QString key = projectKey(typed);
    for (const QString& p : projects)
        if (projectKey(p) == key)
            return p;
    return std::nullopt;
}

// The same four parts are listed in mappingProblems(); a part added here must be checked there
// too.
bool ImportMapping::canBeFixed(ImportField f)
{
    return f == ImportField::Year || f == ImportField::Month || f == ImportField::Project || f == ImportField::Kind;
}

ImportMapping ImportMapping::fromHeader(const CsvTable& table)
{
    // Our own export's titles, and those banks and spreadsheets use most.
    static const std::array<QStringList, kImportFieldCount> otherTitles = {
        QStringList{},
        QStringList{},
        QStringList{},
        QStringList{},
        QStringList{QStringLiteral("Дата"), QStringLiteral("Дата операции")},
        QStringList{QStringLiteral("Название"), QStringLiteral("Описание"), QStringLiteral("Описание операции"),
                    QStringLiteral("Назначение платежа"), QStringLiteral("Наименование")},
        QStringList{QStringLiteral("Сумма операции")}};
    ImportMapping m;
    if (!table.isEmpty()) {
        // Only the first record can hold the titles. One recognised title is enough to make it a
        // title line, which plan() then skips; with none, it is read as an entry.
        const QStringList first = table.record(0).fields;
        for (int f = 0; f < kImportFieldCount; ++f) {
            // The program's own title is tried first, then the others in their order.
            // `otherTitles` is indexed by the field's number, so its rows must follow the order of
            // ImportField.
            const QStringList titles = QStringList{CsvImport::fieldTitles()[f]} + otherTitles[size_t(f)];
            // The order of the titles outranks that of the columns: a file with «Описание» before
            // «Название» gives the name from «Название». Among columns with the same title, the
            // leftmost is taken.
            for (qsizetype t = 0; t < titles.size() && m.column[size_t(f)] == kNoColumn; ++t)
                for (int c = 0; c < first.size(); ++c)
                    if (normalTitle(first[c]) == normalTitle(titles[t])) {
                        m.column[size_t(f)] = c;
                        m.headerRow = true;
                        break;
                    }
        }
    }
    // Without a kind column the entries are expenses until the user chooses otherwise, so the
    // mapping has no gap for the kind.
    if (m.columnOf(ImportField::Kind) == kNoColumn)
        m.fixedOf(ImportField::Kind) = QStringLiteral("Расход");
    // A list of one's own without a project: the user names it for the file.
    if (m.headerRow && m.columnOf(ImportField::Project) == kNoColumn)
        m.fixedOf(ImportField::Project) = QString();
    // Our own file holds the days as they were stored.
    m.keepTime = true;
    return m;
}

// A copy taken at one moment: projects or years added to the ledger later are not seen by a plan
// made with it.
ImportTargets ImportTargets::of(ledger::Ledger& ledger)
{
    ImportTargets t;
    t.months = ledger.allMonths();
    t.years = ledger.yearIds();
    for (const ledger::Named& p : ledger.projects())
        t.projects << p.name;
    // A length the ledger can't tell becomes 0, which the reader takes as no limit.
    t.nameLength = ledger.textColumnLength(QStringLiteral("OPERATION"), QStringLiteral("CAPTION")).value_or(0);
    t.projectLength = ledger.textColumnLength(QStringLiteral("PROJECTS"), QStringLiteral("NAME")).value_or(0);
    return t;
}

// Import and export share one list of titles, so an exported file is recognised when read back. It
// must have a title for each ImportField.
const QStringList& CsvImport::fieldTitles()
{
    return EntryExport::header();
}

QString CsvImport::withoutFormulaGuard(const QString& value)
{
    // Exactly what CsvText::textField guards.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The apostrophe goes only when a guarded character follows: «'=1+2» becomes «=1+2», while
    // «'abc» and a lone apostrophe stay. One apostrophe is removed, never two.
    if (value.size() >= 2 && value[0] == QLatin1Char('\'') && formulaStarts.contains(value[1]))
        return value.mid(1);
    return value;
}

// Joins the lines with one blank, dropping the blanks around each break: «Кафе », a break and «
// Уют» give «Кафе Уют». Breaks at the start or end leave nothing behind, and double blanks away
// from a break are kept.
QString CsvImport::withLineBreaksAsBlanks(const QString& value)
{
    // Text without a break comes back untouched, including blanks at its ends and a carriage
    // return standing alone.
    if (!hasLineBreak(value))
        return value;
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // A break is a line feed, with the carriage return before it if any.
    const auto breakAt = [&](qsizetype i) {
        return value[i] == QLatin1Char('\n')
               || (value[i] == QLatin1Char('\r') && i + 1 < value.size() && value[i + 1] == QLatin1Char('\n'));
    };
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        if (!breakAt(i)) {
            out += value[i++];
            continue;
        }
        while (!out.isEmpty() && isBlank(out.back()))
            out.chop(1);
        // Takes a whole run of breaks and blanks, so several empty lines also become one blank.
        // `i` stands on a break here, so the loop moves on by at least one character.
        while (i < value.size() && (breakAt(i) || isBlank(value[i])))
            ++i;
        if (!out.isEmpty() && i < value.size())
            out += QLatin1Char(' ');
    }
    return out;
}

// Goes through the table once. A record ends up in one of three places: among the planned entries,
// among the problems with all its reasons, or in the count of those declined by status. Nothing is
// stored here.
ImportPlan CsvImport::plan(const CsvTable& table, const ImportMapping& m, const ImportTargets& targets,
                           const text::FormatSettings& fs, const QList<ImportRule>& rules, const PlanOptions& options,
                           const std::function<void(const PlannedEntry&)>& sink)
{
    const PartReader read(targets, fs);
    ImportPlan plan;
    plan.lineBreaksKept = options.keepLineBreaks;
    plan.problems = mappingProblems(m, read);
    // A title line is not an entry, so a file with titles needs at least two records.
    if (!table.hasMoreThan(m.headerRow ? 1 : 0))
        plan.problems.append({0, QStringLiteral("в файле нет строк с операциями")});
    // The loop below must not run with a faulty mapping: it takes the project and amount cells
    // without testing them.
    if (!plan.problems.isEmpty())
        return plan;

    // The number of fields up to the furthest column used: with the amount in column 3 and the
    // status in column 6, counted from 0, a record needs 7. It relies on kNoColumn being lower
    // than a real index.
    const int needed =
        std::max({*std::max_element(m.column.begin(), m.column.end()), m.creditColumn, m.statusColumn}) + 1;
    // Projects by their name without case and blanks at the ends, so that
    // «семья » is the stored «Семья», not a new one.
    QHash<QString, QString> knownProjects;
    for (const QString& p : targets.projects)
        knownProjects.insert(projectKey(p), p);
    // Folded here and again for each record's status, so case and blanks at the ends don't matter.
    QSet<QString> goodStatuses;
    for (const QString& s : m.goodStatuses)
        goodStatuses.insert(s.trimmed().toCaseFolded());
    // A set, so a year is announced once however many entries fall in it.
    QSet<int> newYears;
    // Households write the same names again and again: entries of one name
    // share one copy. Past this many names each keeps its own, so a file
    // of all different names costs no more than its size.
    constexpr qsizetype kSharedNames = 1 << 16;
    QSet<QString> sharedNames;
    bool titles = m.headerRow;
    table.forEach([&](const CsvRecord& record) {
        // Drops the first record if it holds the titles; the flag is false from then on.
        if (std::exchange(titles, false))
            return;
        const int lastLine = record.lastLine > record.line ? record.lastLine : 0;
        // A record that was not read whole is left out, whatever its fields say.
        QStringList unread;
        // The reasons are gathered rather than stopping at the first, so the user sees all that is
        // wrong with the record at once.
        if (record.unclosedQuote)
            unread << QStringLiteral("кавычка не закрыта; строка пропущена, следующие прочитаны отдельно "
                                     "(иначе поле захватило бы строк: %1)")
                          .arg(record.swallowedLines);
        if (record.fieldTooLong)
            unread << QStringLiteral("поле длиннее %1 байт").arg(CsvSource::kMaxFieldBytes);
        if (record.tooManyFields)
            unread << QStringLiteral("полей больше %1").arg(CsvSource::kMaxFields);
        if (!unread.isEmpty()) {
            plan.problems.append({record.line, unread.join(QStringLiteral("; ")), lastLine});
            return;
        }
        // From here on the mapped columns can be indexed directly. Extra fields at the end are no
        // problem.
        if (record.fields.size() < needed) {
            plan.problems.append({record.line,
                                  QStringLiteral("полей %1, а нужно не меньше %2")
                                      .arg(QString::number(record.fields.size()), QString::number(needed)),
                                  lastLine});
            return;
        }
        // Comes before the parts are read, so a declined payment with an empty date or amount is
        // counted as declined and not reported as unreadable.
        if (m.statusColumn != ImportMapping::kNoColumn
            && !goodStatuses.contains(record.fields[m.statusColumn].trimmed().toCaseFolded())) {
            ++plan.declined;
            return;
        }
        // Nothing means that the mapping has no source for the part, which differs from an empty
        // cell: without a day column the year may still be given, while an empty year cell is an
        // error.
        const auto cell = [&](ImportField f) -> std::optional<QString> {
            if (m.fixedOf(f))
                return m.fixedOf(f);
            const int c = m.columnOf(f);
            return c == ImportMapping::kNoColumn ? std::nullopt : std::optional<QString>(record.fields[c]);
        };
        QStringList why;
        QString reason;
        // Copies the reason left by the last reader. `reason` must therefore be set before each
        // call that may fail, and the checks that use no reader set it by hand.
        const auto note = [&](bool ok) {
            if (!ok)
                why << reason;
            return ok;
        };

        ledger::NewEntry e;
        const std::optional<QString> dayCell = cell(ImportField::Day);
        // When the day can't be read, the year and month that would come from it are not reported
        // as well; one bad date gives one reason.
        const bool dayOk = note(!dayCell || read.day(*dayCell, e.entry.day, reason));

        const std::optional<QString> yearCell = cell(ImportField::Year);
        if (yearCell) {
            const auto year = read.year(*yearCell, reason);
            if (note(year.has_value()))
                e.year = *year;
        } else if (dayOk) {
            // Reached when the day is absent or was read. Set in advance, because has_value()
            // leaves no reason; it is used only if there is no day.
            reason = QStringLiteral("нет ни года, ни даты");
            if (note(e.entry.day.has_value()))
                e.year = e.entry.day->date().year();
        }

        const std::optional<QString> monthCell = cell(ImportField::Month);
        if (monthCell) {
            const auto month = read.month(*monthCell, reason);
            if (note(month.has_value()))
                e.monthId = *month;
        } else if (dayOk) {
            // Two different failures: a day whose month the ledger doesn't have, and no day at
            // all.
            reason = e.entry.day ? QStringLiteral("нет месяца %1").arg(e.entry.day->date().month())
                                 : QStringLiteral("нет ни месяца, ни даты");
            const auto month = e.entry.day ? read.monthOfDay(e.entry.day->date()) : std::nullopt;
            if (note(month.has_value()))
                e.monthId = *month;
        }

        // Without `keepTime` the day is moved to midnight, so entries of one date have the same
        // value whatever time the bank wrote.
        if (e.entry.day && !m.keepTime)
            e.entry.day = QDateTime(e.entry.day->date(), QTime(0, 0));
        const std::optional<QString> nameCell = cell(ImportField::Name);
        // The name in the file, and as it is read: on one line unless the
        // breaks are kept. Rules see what the user sees.
        const QString description = nameCell ? CsvImport::withoutFormulaGuard(*nameCell) : QString();
        const QString readName = options.keepLineBreaks ? description : CsvImport::withLineBreaksAsBlanks(description);
        // The first rule that matches wins, so the order of the rules matters when several fit one
        // name.
        const auto rule =
            std::find_if(rules.begin(), rules.end(), [&](const ImportRule& r) { return r.matches(readName); });
        const bool ruled = rule != rules.end();
        // A rule may set only the name, only the project, or both; what it leaves empty comes from
        // the file.
        const QString projectCell =
            ruled && !rule->project.trimmed().isEmpty() ? rule->project : *cell(ImportField::Project);
        const auto project = read.project(projectCell, reason);
        if (note(project.has_value()))
            e.project = *project;
        const QString nameText = ruled && !rule->name.isEmpty() ? CsvImport::withoutFormulaGuard(rule->name) : readName;
        const auto name = read.name(nameText, reason);
        if (note(name.has_value()))
            e.entry.name = *name;
        const std::optional<QString> creditCell = m.creditColumn == ImportMapping::kNoColumn
                                                      ? std::nullopt
                                                      : std::optional<QString>(record.fields[m.creditColumn]);
        const auto amount =
            kindAndAmount(m, read, *cell(ImportField::Amount), creditCell, cell(ImportField::Kind), reason);
        if (note(amount.has_value())) {
            e.kind = amount->kind;
            e.entry.amount = amount->amount;
        }

        // One failed part drops the whole record, so a half-filled entry never gets into the plan.
        if (!why.isEmpty()) {
            plan.problems.append({record.line, why.join(QStringLiteral("; ")), lastLine});
            return;
        }
        // What the user set by hand stands over the file and the rules.
        if (const auto choice = options.lineChoices.constFind(record.line); choice != options.lineChoices.constEnd()) {
            // Replaces just the project and the name; year, month, day, kind and amount stay as
            // read. A record refused above never gets here, so a choice can't bring it back.
            e.project = choice->project;
            e.entry.name = choice->name;
        }
        if (lastLine > 0) {
            // A project fixed for the file has no break of the record's own, so it is not named as
            // a cause.
            const bool projectFromFile =
                m.columnOf(ImportField::Project) != ImportMapping::kNoColumn && !m.fixedOf(ImportField::Project);
            plan.multiLineRecords.append({record.line,
                                          multiLineReason(nameCell && hasLineBreak(*nameCell),
                                                          projectFromFile && hasLineBreak(*cell(ImportField::Project))),
                                          lastLine});
        }
        if (!targets.years.contains(e.year))
            newYears.insert(e.year);
        // Every entry of a project shares one copy of its name.
        const QString key = projectKey(e.project);
        // Looked up after the user's choice, so a project typed by hand is also matched to the
        // known ones or announced as new.
        const auto known = knownProjects.constFind(key);
        if (known == knownProjects.constEnd()) {
            // The first spelling met becomes the project's name for the rest of the file: «Дача»
            // and a later «дача » make one new project, «Дача».
            e.project = e.project.trimmed();
            knownProjects.insert(key, e.project);
            plan.newProjects << e.project;
        } else {
            e.project = *known;
        }
        // Counts from 0 over all planned entries, including those that are not kept below.
        const qsizetype index = plan.entryCount++;
        // -1 marks an entry that no rule matched.
        const int ruleIndex = ruled ? int(rule - rules.begin()) : -1;
        // Called before the limit below, so the sink also gets the entries the plan doesn't keep.
        // It receives the description with its line breaks, while the plan keeps it as it was
        // read.
        if (sink)
            sink(PlannedEntry{e, index, record.line, description, ruleIndex});
        // With a limit of 100, entries 0 to 99 are kept; the later ones still count towards the
        // total, the new projects and years, and the problems. A negative limit keeps everything.
        if (options.keptEntries >= 0 && index >= options.keptEntries)
            return;
        // `lines`, `rules`, `descriptions` and `entries` run in parallel: index i in each is the
        // same entry. They must be appended together, with no return in between.
        plan.lines.append(record.line);
        plan.rules.append(ruleIndex);
        if (const auto shared = sharedNames.constFind(e.entry.name); shared != sharedNames.constEnd()) {
            e.entry.name = *shared;
        } else {
            // Spare room is given back before the name goes into the set, as later entries will
            // share this very copy.
            e.entry.name.squeeze();
            if (sharedNames.size() < kSharedNames)
                sharedNames.insert(e.entry.name);
        }
        // Mostly the same text: then it shares the name's copy.
        plan.descriptions.append(readName == e.entry.name ? e.entry.name : readName);
        // The move comes last, because the line above still needs the entry's name.
        plan.entries.append(std::move(e));
    });
    // The set has no order of its own, so the years are sorted for showing.
    plan.newYears = QList<int>(newYears.begin(), newYears.end());
    std::sort(plan.newYears.begin(), plan.newYears.end());
    return plan;
}

// `maxProblems` limits the multi-line records and the problems separately, so with 20 up to 40
// lines may be written out; a negative value shows them all.
QString ImportPlan::report(int maxProblems) const
{
    QStringList lines;
    // Uses the count and not the size of `entries`, which may hold only the first few.
    lines << QStringLiteral("Операций к записи: %1").arg(entryCount);
    lines << (newProjects.isEmpty()
                  ? QStringLiteral("Новых проектов: нет")
                  : QStringLiteral("Новых проектов: %1 (%2)")
                        .arg(QString::number(newProjects.size()), newProjects.join(QStringLiteral(", "))));
    QStringList years;
    for (const int y : newYears)
        years << QString::number(y);
    lines << (years.isEmpty() ? QStringLiteral("Новых годов: нет")
                              : QStringLiteral("Новых годов: %1 (%2)")
                                    .arg(QString::number(years.size()), years.join(QStringLiteral(", "))));
    if (declined > 0)
        lines << QStringLiteral("Не прошли по статусу банка (пропущены): %1").arg(declined);
    if (!multiLineRecords.isEmpty()) {
        lines << (lineBreaksKept ? QStringLiteral("Записей в нескольких строках (переносы строк в названиях "
                                                  "сохраняются): %1")
                                 : QStringLiteral("Записей в нескольких строках (переносы строк заменяются "
                                                  "пробелами): %1"))
                     .arg(multiLineRecords.size());
        appendLines(lines, multiLineRecords, maxProblems);
    }
    if (problems.isEmpty()) {
        lines << QStringLiteral("Непрочитанных строк нет.");
    } else {
        lines << QStringLiteral("Не удалось прочитать (не будут записаны): %1").arg(problems.size());
        appendLines(lines, problems, maxProblems);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tally::exchange
