#include "ledger/ledger.h"

#include "ledger/amount_limit.h"

#include "data/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/clock.h"
#include "platform/text/cp1251.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <tuple>

namespace tally::ledger {
namespace {

const QString kId = QStringLiteral("ID");
const QString kName = QStringLiteral("NAME");

std::optional<double> amountOf(const db::Field& field)
{
    return field.isNull() ? std::nullopt : std::optional<double>(field.asDouble());
}

// The sheets know two kinds; rows of any other are no entry of theirs.
std::optional<Kind> kindOf(const db::Field& field)
{
    const int kind = field.asInteger();
    if (kind == int(Kind::Expense) || kind == int(Kind::Income))
        return Kind(kind);
    return std::nullopt;
}

// A sheet's rows in the order they were written. Storage order is not
// that: a rewrite puts rows wherever deleted ones left room, and the
// engine's garbage collector frees that room at times of its own. The id
// the database assigns rises with every insert; rows without one (a
// database without an id trigger) keep their storage order. %1: the
// table's alias with its dot, or nothing.
const QString kWrittenOrder = QStringLiteral("%1ID, %1RDB$DB_KEY");

// A stored entry's columns as a statement gives them (the index's load,
// an insert's RETURNING).
struct Stored {
    explicit Stored(const db::Query& q)
        : id(q.field(kId)), yearId(q.field(QStringLiteral("ID_Y"))), monthId(q.field(QStringLiteral("ID_MON"))),
          projectId(q.field(QStringLiteral("ID_PRO"))), kind(q.field(QStringLiteral("KIND"))),
          day(q.field(QStringLiteral("NUM"))), name(q.field(QStringLiteral("CAPTION"))),
          amount(q.field(QStringLiteral("SUMMA")))
    {
    }
    IndexedEntry entry() const
    {
        const db::codec::DayAndTime when = day.asDayAndTime();
        return IndexedEntry{id.isNull() ? std::nullopt : std::optional<qint32>(id.asInteger()),
                            yearId.asInteger(), monthId.asInteger(), projectId.asInteger(), kind.asInteger(),
                            when.day, when.time, amountOf(amount)};
    }
    db::Field id, yearId, monthId, projectId, kind, day, name, amount;
};
// The years in calendar order, each with its rank (the same year twice
// ranks the same): GOD as a number where it is one, as text otherwise,
// after the numbers.
QHash<qint32, int> newestYearRanks(const QHash<qint32, QString>& yearNames)
{
    QList<Named> byYear;
    for (auto it = yearNames.cbegin(); it != yearNames.cend(); ++it)
        byYear.append({it.key(), it.value()});
    const auto yearKey = [](const QString& god) {
        bool number = false;
        const qint64 year = god.toLongLong(&number);
        return std::pair{number ? year : std::numeric_limits<qint64>::min(), god};
    };
    std::sort(byYear.begin(), byYear.end(),
              [&](const Named& a, const Named& b) { return yearKey(a.name) < yearKey(b.name); });
    QHash<qint32, int> rank;
    int next = 0;
    for (qsizetype i = 0; i < byYear.size(); ++i) {
        if (i > 0 && yearKey(byYear[i].name) != yearKey(byYear[i - 1].name))
            ++next;
        rank.insert(byYear[i].id, next);
    }
    return rank;
}

const QString kStoredColumns = QStringLiteral("ID, ID_Y, ID_MON, ID_PRO, KIND, NUM, CAPTION, SUMMA");
// The server's SQLCODE for a NULL in a column declared NOT NULL.
constexpr int kNotNullViolation = -625;

// What the database stored (its ID, a single-precision amount) comes back
// for the index of names.
const QString kInsertEntry = QStringLiteral("insert into OPERATION (KIND, NUM, CAPTION, SUMMA, ID_PRO, ID_MON, ID_Y) "
                                            "values (:KIND, :NUM, :CAPTION, :SUMMA, :ID_PRO, :ID_MON, :ID_Y) "
                                            "returning ")
    + kStoredColumns;

// What makes two entries of one sheet the same for countPresent. Amounts
// are compared as their general-form texts (15 digits), which an export
// writes and an import reads back.
QString presenceKey(qint32 monthId, qint32 projectId, Kind kind, const std::optional<QDateTime>& day,
                    const QString& name, std::optional<double> amount)
{
    static const text::FormatSettings fixed = text::FormatSettings::russian();
    const QChar gap(0x1F);
    return QString::number(monthId) + gap + QString::number(projectId) + gap + QString::number(int(kind)) + gap
        + (day ? day->toString(Qt::ISODate) : QString()) + gap + name + gap
        + (amount ? text::floatToText(*amount, fixed) : QStringLiteral("-"));
}

// The last guard of the amount limit: the windows name the line first.
void refuseOversized(const Entry& e)
{
    if (e.amount && !withinAmountLimit(*e.amount))
        throw Error(amountOverLimitText(text::floatToText(*e.amount)));
}

} // namespace

Ledger::Ledger(data::Connection& connection)
    : connection_(connection), shownMonths_(ShownMonths::asOfToday(true)),
      lists_(connection.database(), connection.transaction()), read_(connection.database(), connection.transaction()),
      write_(connection.database(), connection.transaction()),
      entries_(connection.database(), connection.transaction())
{
}

void Ledger::databaseChanged()
{
    index_.reset();
    writes_.clear();
    imports_.clear();
}

void Ledger::setStatement(db::Query& q, const QString& sql)
{
    q.close();
    q.clearSql();
    q.addSql(sql);
}

// ---- lists ------------------------------------------------------------------

QList<Named> Ledger::namedList(const QString& sql, std::optional<int> monthLimit)
{
    setStatement(lists_, sql);
    if (monthLimit)
        lists_.setInt(QStringLiteral("Tek"), *monthLimit);
    lists_.open();
    QList<Named> out;
    for (; !lists_.eof(); lists_.next())
        out.append({lists_.field(kId).asInteger(), lists_.field(kName).asText()});
    lists_.close();
    return out;
}

int ShownMonths::lastMonthIn(const QString& calendarYear) const
{
    return lastMonth < kAllMonths && text::parseWholeNumber(calendarYear.trimmed()) == limitedYear ? lastMonth
                                                                                                  : kAllMonths;
}

ShownMonths ShownMonths::asOfToday(bool currentMonthOnly)
{
    const QDate today = text::Clock::today();
    return {currentMonthOnly ? today.month() : kAllMonths, today.year()};
}

int Ledger::lastMonthShown(std::optional<qint32> yearId, const ShownMonths& shown)
{
    // Only the current-month mode needs to know which year this is.
    return yearId && shown.lastMonth < ShownMonths::kAllMonths ? shown.lastMonthIn(calendarYear(*yearId))
                                                               : ShownMonths::kAllMonths;
}

QList<Named> Ledger::months(std::optional<qint32> yearId, const ShownMonths& shown)
{
    return namedList(QStringLiteral("select * from namemonth where id<=:Tek"), lastMonthShown(yearId, shown));
}

QString Ledger::calendarYear(qint32 yearId)
{
    setStatement(lists_, QStringLiteral("select GOD from YEARS where ID=:ID"));
    lists_.setInt(kId, yearId);
    lists_.open();
    const QString god = lists_.eof() ? QString() : lists_.field(QStringLiteral("GOD")).asText();
    lists_.close();
    return god;
}

QSet<qint32> Ledger::yearIdsOf(int calendarYear)
{
    setStatement(lists_, QStringLiteral("select ID, GOD from YEARS"));
    lists_.open();
    QSet<qint32> out;
    for (; !lists_.eof(); lists_.next())
        if (text::parseWholeNumber(lists_.field(QStringLiteral("GOD")).asText().trimmed()) == calendarYear)
            out.insert(lists_.field(kId).asInteger());
    lists_.close();
    return out;
}

QList<Named> Ledger::projects()
{
    return namedList(QStringLiteral("select * from projects"), std::nullopt);
}

QList<Named> Ledger::years()
{
    setStatement(lists_, QStringLiteral("select ID, GOD from YEARS order by ID"));
    lists_.open();
    QList<Named> out;
    for (; !lists_.eof(); lists_.next())
        out.append({lists_.field(kId).asInteger(), lists_.field(QStringLiteral("GOD")).asText()});
    lists_.close();
    return out;
}

// ---- a sheet ----------------------------------------------------------------

void Ledger::readSheet(qint32 projectId, qint32 monthId, qint32 yearId,
                       const std::function<void(Kind, std::optional<qint32>, Entry)>& each)
{
    // Both kinds in one pass, each in the order written (see kWrittenOrder).
    setStatement(read_, QStringLiteral("select ID, KIND, NUM, CAPTION, SUMMA from OPERATION "
                                       "where ID_PRO=:ID_PRO and ID_MON=:ID_MON and ID_Y=:ID_Y "
                                       "order by ")
                            + kWrittenOrder.arg(QString()));
    read_.setInt(QStringLiteral("ID_PRO"), projectId);
    read_.setInt(QStringLiteral("ID_MON"), monthId);
    read_.setInt(QStringLiteral("ID_Y"), yearId);
    read_.open();
    for (; !read_.eof(); read_.next()) {
        const std::optional<Kind> kind = kindOf(read_.field(QStringLiteral("KIND")));
        if (!kind)
            continue;
        const db::Field id = read_.field(kId);
        const db::Field day = read_.field(QStringLiteral("NUM"));
        each(*kind, id.isNull() ? std::nullopt : std::optional<qint32>(id.asInteger()),
             Entry{day.isNull() ? std::nullopt : std::optional<QDateTime>(day.asDateTime()),
                   read_.field(QStringLiteral("CAPTION")).asText(), amountOf(read_.field(QStringLiteral("SUMMA")))});
    }
    read_.close();
}

Sheet Ledger::sheet(qint32 projectId, qint32 monthId, qint32 yearId)
{
    Sheet sheet;
    readSheet(projectId, monthId, yearId, [&](Kind kind, std::optional<qint32>, Entry e) {
        (kind == Kind::Expense ? sheet.expenses : sheet.income).append(std::move(e));
    });
    return sheet;
}

std::optional<int> Ledger::sheetRow(const FoundEntry& found)
{
    std::optional<int> row;
    int line = 0;
    readSheet(found.projectId, found.monthId, found.yearId, [&](Kind kind, std::optional<qint32> id, const Entry& e) {
        if (kind != found.kind || row)
            return;
        ++line;
        const bool same = found.id ? id == found.id
                                   : !id && e.day == found.entry.day && e.name == found.entry.name
                                         && e.amount == found.entry.amount;
        if (same)
            row = line;
    });
    return row;
}

// ---- finding ------------------------------------------------------------------

double FindResult::sum(Kind kind) const
{
    double total = 0;
    for (const FoundEntry& found : entries)
        if (found.kind == kind)
            total += found.entry.amount.value_or(0);
    return total;
}

FindResult Ledger::find(const QString& text, int limit)
{
    const QString wanted = text.trimmed();
    // A character code page 1251 cannot hold is in no stored name.
    if (wanted.isEmpty() || !text::fitsCp1251(wanted) || limit <= 0)
        return {};
    const std::optional<double> amount = text::parseFloat(wanted);
    const EntryIndex& index = entryIndex();

    // The names as they are now; entries without their year, month or
    // project are left out, as no window can show them.
    QHash<qint32, QString> yearNames, monthNames, projectNames;
    for (const Named& y : years())
        yearNames.insert(y.id, y.name);
    for (const Named& m : namedList(QStringLiteral("select ID, NAME from NAMEMONTH"), std::nullopt))
        monthNames.insert(m.id, m.name);
    for (const Named& p : projects())
        projectNames.insert(p.id, p.name);
    const QHash<qint32, int> yearRank = newestYearRanks(yearNames);

    struct Found {
        int position;
        int yearRank;
        IndexedEntry entry;
    };
    std::vector<Found> found;
    for (int position : index.matching(wanted, amount)) {
        IndexedEntry e = index.entry(position);
        const auto rank = yearRank.constFind(e.yearId);
        if (rank != yearRank.cend() && monthNames.contains(e.monthId) && projectNames.contains(e.projectId))
            found.push_back({position, *rank, std::move(e)});
    }
    // Year, month, day (none last), ID (none last), each descending.
    const auto newer = [](const Found& a, const Found& b) {
        const IndexedEntry& x = a.entry;
        const IndexedEntry& y = b.entry;
        if (a.yearRank != b.yearRank)
            return a.yearRank > b.yearRank;
        if (x.monthId != y.monthId)
            return x.monthId > y.monthId;
        if (x.day.isValid() != y.day.isValid())
            return x.day.isValid();
        if (x.day != y.day)
            return x.day > y.day;
        if (x.time != y.time)
            return x.time > y.time;
        if (x.id.has_value() != y.id.has_value())
            return x.id.has_value();
        return x.id > y.id;
    };
    const size_t shown = std::min(found.size(), size_t(limit));
    std::partial_sort(found.begin(), found.begin() + qsizetype(shown), found.end(), newer);

    FindResult result;
    result.more = found.size() > shown;
    result.entries.reserve(qsizetype(shown));
    for (size_t n = 0; n < shown; ++n) {
        const IndexedEntry& e = found[n].entry;
        FoundEntry f;
        f.id = e.id;
        f.yearId = e.yearId;
        f.year = yearNames.value(e.yearId);
        f.monthId = e.monthId;
        f.month = monthNames.value(e.monthId);
        f.projectId = e.projectId;
        f.project = projectNames.value(e.projectId);
        f.kind = Kind(e.kind);
        f.entry = Entry{e.day.isValid() ? std::optional<QDateTime>(QDateTime(e.day, e.time)) : std::nullopt,
                        index.name(found[n].position), e.amount};
        result.entries.append(std::move(f));
    }
    return result;
}

const EntryIndex& Ledger::entryIndex()
{
    if (index_)
        return *index_;
    auto index = std::make_unique<EntryIndex>();
    setStatement(entries_, QStringLiteral("select %1 from OPERATION where KIND in (1, 2)").arg(kStoredColumns));
    entries_.setForwardOnly(true);
    entries_.open();
    struct Closer {
        db::Query& q;
        ~Closer() { q.close(); }
    } closer{entries_};
    const Stored stored(entries_);
    for (; !entries_.eof(); entries_.next()) {
        // An entry outside every sheet can never be shown.
        if (stored.yearId.isNull() || stored.monthId.isNull() || stored.projectId.isNull())
            continue;
        index->add(stored.entry(), stored.name.asText());
    }
    index->squeeze();
    index_ = std::move(index);
    return *index_;
}

// ---- summaries ----------------------------------------------------------------

QString Ledger::scopeCondition(const SumScope& scope, const QString& alias)
{
    // Each bound column stands alone, so the engine can use its index.
    QStringList conditions;
    if (scope.yearId)
        conditions << QStringLiteral("%1ID_Y=:ID_Y").arg(alias);
    if (scope.projectId)
        conditions << QStringLiteral("%1ID_PRO=:ID_PRO").arg(alias);
    if (scope.monthId)
        conditions << QStringLiteral("%1ID_MON=:ID_MON").arg(alias);
    return conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
}

void Ledger::bindScope(db::Query& q, const SumScope& scope)
{
    if (scope.yearId)
        q.setInt(QStringLiteral("ID_Y"), *scope.yearId);
    if (scope.projectId)
        q.setInt(QStringLiteral("ID_PRO"), *scope.projectId);
    if (scope.monthId)
        q.setInt(QStringLiteral("ID_MON"), *scope.monthId);
}

QList<Ledger::GroupSums> Ledger::sums(const SumScope& scope, bool byYear, const ShownMonths& shown)
{
    // Sums over every year leave out the months the limited year does not
    // show; a year's own sums keep to the months listed for it.
    QSet<qint32> limitedYears;
    if (!scope.yearId && shown.lastMonth < ShownMonths::kAllMonths)
        limitedYears = yearIdsOf(shown.limitedYear);
    byYear = byYear || !limitedYears.isEmpty();
    const QString year = byYear ? QStringLiteral("ID_Y, ") : QString();
    setStatement(read_, QStringLiteral("select %1ID_PRO, ID_MON, KIND, sum(SUMMA) as TOTAL from OPERATION%2 "
                                       "group by %1ID_PRO, ID_MON, KIND")
                            .arg(year, scopeCondition(scope, QString())));
    bindScope(read_, scope);
    // The engine gives the kinds of one group one after the other.
    QList<GroupSums> out;
    try {
        read_.open();
        for (; !read_.eof(); read_.next()) {
            const db::Field& project = read_.field(QStringLiteral("ID_PRO"));
            const db::Field& month = read_.field(QStringLiteral("ID_MON"));
            if (project.isNull() || month.isNull() || (byYear && read_.field(QStringLiteral("ID_Y")).isNull()))
                continue;
            const qint32 yearId = byYear ? read_.field(QStringLiteral("ID_Y")).asInteger() : 0;
            if (limitedYears.contains(yearId) && month.asInteger() > shown.lastMonth)
                continue;
            const std::optional<Kind> kind = kindOf(read_.field(QStringLiteral("KIND")));
            if (!kind)
                continue;
            GroupSums group{yearId, project.asInteger(), month.asInteger(), {}};
            if (out.isEmpty() || out.last().yearId != group.yearId || out.last().projectId != group.projectId
                || out.last().monthId != group.monthId)
                out.append(group);
            Sums& s = out.last().sums;
            (*kind == Kind::Expense ? s.expenses : s.income) += read_.field(QStringLiteral("TOTAL")).asDouble();
        }
    } catch (const db::DbError&) {
        // The engine's own "Floating-point overflow" when amounts written
        // by other means are too large to add up: said with the entries.
        read_.close();
        throwIfOversized(scope);
        throw;
    }
    read_.close();
    return out;
}

void Ledger::throwIfOversized(const SumScope& scope)
{
    const QString where = scopeCondition(scope, QStringLiteral("o."));
    setStatement(read_, QStringLiteral("select first 5 y.GOD, m.NAME as MONTH_NAME, p.NAME as PROJECT_NAME, o.KIND, o.SUMMA "
                                       "from OPERATION o left join YEARS y on y.ID = o.ID_Y "
                                       "left join NAMEMONTH m on m.ID = o.ID_MON left join PROJECTS p on p.ID = o.ID_PRO"
                                       "%1 %2 abs(o.SUMMA) >= :LIMIT order by abs(o.SUMMA) desc")
                            .arg(where, where.isEmpty() ? QStringLiteral("where") : QStringLiteral("and")));
    bindScope(read_, scope);
    read_.setDouble(QStringLiteral("LIMIT"), kAmountLimit);
    read_.open();
    QStringList found;
    for (; !read_.eof(); read_.next())
        found << QStringLiteral("%1, %2, %3, %4: %5")
                     .arg(read_.field(QStringLiteral("GOD")).asText(), read_.field(QStringLiteral("MONTH_NAME")).asText(),
                          read_.field(QStringLiteral("PROJECT_NAME")).asText(),
                          read_.field(QStringLiteral("KIND")).asInteger() == int(Kind::Income) ? QStringLiteral("приход")
                                                                                                : QStringLiteral("расход"),
                          text::floatToText(read_.field(QStringLiteral("SUMMA")).asDouble()));
    read_.close();
    if (found.isEmpty())
        return;
    throw Error(QStringLiteral("Суммы не удаётся сложить: в базе есть операции с суммами по модулю "
                               "1 000 000 000 000 000 и больше (записаны не этой программой):\n%1\n"
                               "Исправьте или удалите эти операции на их листах.")
                    .arg(found.join(QLatin1Char('\n'))));
}

QList<SummaryLine> Ledger::lines(const QList<Named>& lineList, LineBy by, const QList<GroupSums>& sums,
                                 const QList<Named>& monthList, const QList<Named>& projectList)
{
    // Only the months shown and the projects that exist count; so does a
    // line only for a year that exists.
    QSet<qint32> months, projects;
    for (const Named& m : monthList)
        months.insert(m.id);
    for (const Named& p : projectList)
        projects.insert(p.id);
    QHash<qint32, Sums> byLine;
    for (const GroupSums& g : sums) {
        if (!months.contains(g.monthId) || !projects.contains(g.projectId))
            continue;
        Sums& s = byLine[by == LineBy::Year ? g.yearId : by == LineBy::Project ? g.projectId : g.monthId];
        s.expenses += g.sums.expenses;
        s.income += g.sums.income;
    }
    QList<SummaryLine> out;
    out.reserve(lineList.size());
    for (const Named& l : lineList) {
        const Sums s = byLine.value(l.id);
        out.append({l.name, s.expenses, s.income});
    }
    return out;
}

QList<SummaryLine> Ledger::summary(const QList<Named>& lineList, LineBy by, const SumScope& scope,
                                   const QList<Named>& monthList, const QList<Named>& projectList,
                                   const ShownMonths& shown)
{
    QList<SummaryLine> out = lines(lineList, by, sums(scope, by == LineBy::Year, shown), monthList, projectList);
    // Sums the engine could add may still overflow once added up here,
    // or in the totals of the view.
    double expenses = 0;
    double income = 0;
    for (const SummaryLine& l : out) {
        expenses += l.expenses;
        income += l.income;
    }
    if (!std::isfinite(expenses) || !std::isfinite(income) || !std::isfinite(income - expenses)) {
        throwIfOversized(scope);
        throw Error(QStringLiteral("Суммы не удаётся сложить: итог выходит за пределы чисел программы"));
    }
    return out;
}

QList<SummaryLine> Ledger::yearByMonth(std::optional<qint32> yearId, std::optional<ShownMonths> shown)
{
    const ShownMonths limit = shown.value_or(shownMonths());
    const QList<Named> monthList = months(yearId, limit);
    return summary(monthList, LineBy::Month, {yearId, {}, {}}, monthList, projects(), limit);
}

QList<SummaryLine> Ledger::yearByProject(std::optional<qint32> yearId, std::optional<ShownMonths> shown)
{
    const ShownMonths limit = shown.value_or(shownMonths());
    const QList<Named> projectList = projects();
    return summary(projectList, LineBy::Project, {yearId, {}, {}}, months(yearId, limit), projectList, limit);
}

QList<SummaryLine> Ledger::projectByMonth(qint32 projectId, std::optional<qint32> yearId,
                                          std::optional<ShownMonths> shown)
{
    const ShownMonths limit = shown.value_or(shownMonths());
    const QList<Named> monthList = months(yearId, limit);
    return summary(monthList, LineBy::Month, {yearId, projectId, {}}, monthList, {{projectId, QString()}}, limit);
}

QList<SummaryLine> Ledger::monthByProject(qint32 monthId, std::optional<qint32> yearId,
                                          std::optional<ShownMonths> shown)
{
    const ShownMonths limit = shown.value_or(shownMonths());
    const QList<Named> projectList = projects();
    // A month the year does not show counts nothing there.
    const bool monthShown = monthId <= lastMonthShown(yearId, limit);
    return summary(projectList, LineBy::Project, {yearId, {}, monthId},
                   monthShown ? QList<Named>{{monthId, QString()}} : QList<Named>{}, projectList, limit);
}

QList<SummaryLine> Ledger::sheetByYear(qint32 monthId, qint32 projectId, std::optional<ShownMonths> shown)
{
    const ShownMonths limit = shown.value_or(shownMonths());
    const QList<Named> yearList = namedList(QStringLiteral("select ID, GOD as NAME from YEARS order by ID"), std::nullopt);
    return summary(yearList, LineBy::Year, {{}, projectId, monthId}, {{monthId, QString()}}, {{projectId, QString()}},
                   limit);
}

// ---- every entry ----------------------------------------------------------------

qint64 Ledger::entryCount()
{
    setStatement(read_, QStringLiteral("select count(*) as N from OPERATION where KIND in (1, 2)"));
    read_.open();
    const qint64 n = read_.field(QStringLiteral("N")).asDouble();
    read_.close();
    return n;
}

qint64 Ledger::databaseSize()
{
    // Read apart and multiplied here: dialect 1 has no 64-bit product.
    setStatement(read_, QStringLiteral("select MON$PAGE_SIZE as PAGE_SIZE, MON$PAGES as PAGES from MON$DATABASE"));
    read_.open();
    const qint64 size = qint64(read_.field(QStringLiteral("PAGE_SIZE")).asDouble())
        * qint64(read_.field(QStringLiteral("PAGES")).asDouble());
    read_.close();
    return size;
}

void Ledger::forEachEntry(const std::function<bool(const LedgerEntry&)>& visit)
{
    // Month and project names from their small tables rather than joined
    // into every row: a third of the statement's time on a large database.
    QHash<qint32, QString> monthNames;
    for (const Named& m : namedList(QStringLiteral("select ID, NAME from NAMEMONTH"), std::nullopt))
        monthNames.insert(m.id, m.name);
    QHash<qint32, QString> projectNames;
    for (const Named& p : projects())
        projectNames.insert(p.id, p.name);

    // Within a sheet, the order the sheet shows.
    setStatement(entries_, QStringLiteral("select y.GOD, o.ID_MON, o.ID_PRO, o.KIND, o.NUM, o.CAPTION, o.SUMMA "
                                          "from OPERATION o left join YEARS y on y.ID = o.ID_Y "
                                          "where o.KIND in (1, 2) "
                                          "order by y.GOD, o.ID_Y, o.ID_MON, o.ID_PRO, o.KIND, ")
                               + kWrittenOrder.arg(QStringLiteral("o.")));
    entries_.setForwardOnly(true); // a database's worth of rows, each read once
    entries_.open();
    struct Closer {
        db::Query& q;
        ~Closer() { q.close(); }
    } closer{entries_};
    const db::Field god = entries_.field(QStringLiteral("GOD"));
    const db::Field month = entries_.field(QStringLiteral("ID_MON"));
    const db::Field project = entries_.field(QStringLiteral("ID_PRO"));
    const db::Field kind = entries_.field(QStringLiteral("KIND"));
    const db::Field day = entries_.field(QStringLiteral("NUM"));
    const db::Field caption = entries_.field(QStringLiteral("CAPTION"));
    const db::Field amount = entries_.field(QStringLiteral("SUMMA"));
    LedgerEntry row;
    for (; !entries_.eof(); entries_.next()) {
        row.year = god.asText();
        row.month = month.isNull() ? QString() : monthNames.value(month.asInteger());
        row.project = project.isNull() ? QString() : projectNames.value(project.asInteger());
        row.kind = kind.asInteger() == int(Kind::Income) ? Kind::Income : Kind::Expense;
        row.entry.day = day.isNull() ? std::nullopt : std::optional<QDateTime>(day.asDateTime());
        row.entry.name = caption.asText();
        row.entry.amount = amountOf(amount);
        if (!visit(row))
            return;
    }
}

// ---- writing ------------------------------------------------------------------

void Ledger::bindEntry(db::Query& q, Kind kind, const Entry& entry, qint32 projectId, qint32 monthId, qint32 yearId)
{
    q.setInt(QStringLiteral("KIND"), int(kind));
    if (entry.day)
        q.setDateTime(QStringLiteral("NUM"), *entry.day);
    else
        q.setNull(QStringLiteral("NUM"));
    q.setText(QStringLiteral("CAPTION"), entry.name);
    if (entry.amount)
        q.setDouble(QStringLiteral("SUMMA"), *entry.amount);
    else
        q.setNull(QStringLiteral("SUMMA"));
    q.setInt(QStringLiteral("ID_PRO"), projectId);
    q.setInt(QStringLiteral("ID_MON"), monthId);
    q.setInt(QStringLiteral("ID_Y"), yearId);
}

void Ledger::insertEntry(Kind kind, const Entry& entry, qint32 projectId, qint32 monthId, qint32 yearId,
                         std::vector<WrittenEntry>& written)
{
    setStatement(write_, kInsertEntry); // prepared once per connection
    bindEntry(write_, kind, entry, projectId, monthId, yearId);
    write_.open();
    const Stored stored(write_);
    written.push_back({stored.entry(), stored.name.asText()});
    write_.close();
}

void Ledger::indexWritten(const std::vector<WrittenEntry>& written)
{
    if (index_)
        for (const WrittenEntry& w : written)
            index_->add(w.entry, w.name);
}

quint64 Ledger::writes(qint32 projectId, qint32 monthId, qint32 yearId, Kind kind) const
{
    const auto it = writes_.find({projectId, monthId, yearId, int(kind)});
    return it == writes_.end() ? 0 : it->second;
}

quint64 Ledger::imports(qint32 projectId, qint32 monthId, qint32 yearId, Kind kind) const
{
    const auto it = imports_.find({projectId, monthId, yearId, int(kind)});
    return it == imports_.end() ? 0 : it->second;
}

ShownSheet Ledger::shownSheet(qint32 projectId, qint32 monthId, qint32 yearId) const
{
    return {projectId,
            monthId,
            yearId,
            writes(projectId, monthId, yearId, Kind::Expense),
            writes(projectId, monthId, yearId, Kind::Income),
            imports(projectId, monthId, yearId, Kind::Expense),
            imports(projectId, monthId, yearId, Kind::Income)};
}

SheetChange Ledger::changeSince(const ShownSheet& shown, bool expenses, bool income) const
{
    const ShownSheet now = shownSheet(shown.projectId, shown.monthId, shown.yearId);
    bool imported = false;
    for (const auto& [asked, before, beforeImports, after, afterImports] :
         {std::tuple{expenses, shown.expenseWrites, shown.expenseImports, now.expenseWrites, now.expenseImports},
          std::tuple{income, shown.incomeWrites, shown.incomeImports, now.incomeWrites, now.incomeImports}}) {
        if (!asked || before == after)
            continue;
        if (after - afterImports != before - beforeImports)
            return SheetChange::Saved;
        imported = true;
    }
    return imported ? SheetChange::Imported : SheetChange::None;
}

void Ledger::saveSheet(qint32 projectId, qint32 monthId, qint32 yearId, const std::optional<QList<Entry>>& expenses,
                       const std::optional<QList<Entry>>& income, const std::optional<ShownSheet>& shown)
{
    if (!expenses && !income)
        return;
    const SheetChange change = shown && shown->projectId == projectId && shown->monthId == monthId
            && shown->yearId == yearId
        ? changeSince(*shown, expenses.has_value(), income.has_value())
        : SheetChange::None;
    if (change == SheetChange::Saved)
        throw Error(QStringLiteral("Этот лист изменён в другом окне или другой программой после того, как был "
                                   "открыт здесь. Чтобы не затереть те изменения, лист не сохранён: закройте окно "
                                   "без сохранения и откройте лист снова"));
    for (const auto* entries : {&expenses, &income})
        if (*entries)
            for (const Entry& e : **entries)
                refuseOversized(e);
    if (change == SheetChange::Imported)
        throw Error(QStringLiteral("В этот лист после того, как он был открыт здесь, импортированы записи. "
                                   "Чтобы не затереть их, лист не сохранён"));
    std::vector<WrittenEntry> written;
    try {
        writeSheet(projectId, monthId, yearId, expenses, income, written);
    } catch (const db::DbError& e) {
        if (e.cause() != db::DbError::Cause::LockConflict)
            throw;
        // Another program changed or holds these rows. The next save runs
        // in a fresh snapshot that would no longer see the conflict, so the
        // sheet as shown here counts as stale: saving it again would delete
        // the other program's entries.
        for (const auto& [kind, entries] : {std::pair{Kind::Expense, &expenses}, std::pair{Kind::Income, &income}})
            if (*entries)
                ++writes_[{projectId, monthId, yearId, int(kind)}];
        throw db::DbError(QStringLiteral("Этот лист изменила другая программа, работающая с базой данных, или она "
                                         "ещё держит его записи. Чтобы не затереть её записи, лист не сохранён; "
                                         "ваши изменения остались на экране. Перепишите их, закройте окно без "
                                         "сохранения и откройте лист снова: он покажет то, что сохранено сейчас"),
                          e.sqlCode(), e.cause(), e.codes());
    }
    for (const auto& [kind, entries] : {std::pair{Kind::Expense, &expenses}, std::pair{Kind::Income, &income}}) {
        if (!*entries)
            continue;
        ++writes_[{projectId, monthId, yearId, int(kind)}];
        if (index_)
            index_->removeSheet(projectId, monthId, yearId, int(kind));
    }
    indexWritten(written);
    emit events_.sheetSaved(projectId, monthId, yearId);
}

void Ledger::writeSheet(qint32 projectId, qint32 monthId, qint32 yearId, const std::optional<QList<Entry>>& expenses,
                        const std::optional<QList<Entry>>& income, std::vector<WrittenEntry>& written)
{
    connection_.commitAsUnit([&] {
        for (const auto& [kind, entries] : {std::pair{Kind::Expense, &expenses}, std::pair{Kind::Income, &income}}) {
            if (!*entries)
                continue;
            setStatement(write_, QStringLiteral("delete from OPERATION "
                                                "where ID_PRO=:ID_PRO and KIND=:KIND and ID_MON=:ID_MON and ID_Y=:ID_Y"));
            write_.setInt(QStringLiteral("ID_PRO"), projectId);
            write_.setInt(QStringLiteral("KIND"), int(kind));
            write_.setInt(QStringLiteral("ID_MON"), monthId);
            write_.setInt(QStringLiteral("ID_Y"), yearId);
            write_.exec();
            for (const Entry& e : **entries)
                insertEntry(kind, e, projectId, monthId, yearId, written);
        }
    });
}

void Ledger::sheetsWritten(const std::set<std::array<qint32, 4>>& sheets)
{
    for (const auto& key : sheets) {
        ++writes_[key];
        ++imports_[key];
    }
    for (auto it = sheets.begin(); it != sheets.end(); ++it)
        if (it == sheets.begin() || (*it)[0] != (*std::prev(it))[0] || (*it)[1] != (*std::prev(it))[1]
            || (*it)[2] != (*std::prev(it))[2])
            emit events_.sheetSaved((*it)[0], (*it)[1], (*it)[2]);
}

// ---- adding entries from outside ------------------------------------------------

std::optional<int> Ledger::textColumnLength(const QString& table, const QString& column)
{
    // Types 14 (CHAR) and 37 (VARCHAR); the length in characters where the
    // database keeps it, else in bytes (a byte a character in WIN1251).
    setStatement(lists_, QStringLiteral("select f.RDB$FIELD_TYPE as T, f.RDB$CHARACTER_LENGTH as CHARS, "
                                        "f.RDB$FIELD_LENGTH as BYTES from RDB$RELATION_FIELDS r "
                                        "join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                                        "where r.RDB$RELATION_NAME = :TABLE_NAME and r.RDB$FIELD_NAME = :COLUMN_NAME"));
    lists_.setText(QStringLiteral("TABLE_NAME"), table);
    lists_.setText(QStringLiteral("COLUMN_NAME"), column);
    lists_.open();
    std::optional<int> length;
    if (!lists_.eof()) {
        const int type = lists_.field(QStringLiteral("T")).asInteger();
        if (type == 14 || type == 37)
            length = lists_.field(QStringLiteral("CHARS")).isNull() ? lists_.field(QStringLiteral("BYTES")).asInteger()
                                                                    : lists_.field(QStringLiteral("CHARS")).asInteger();
    }
    lists_.close();
    return length;
}

QList<Named> Ledger::allMonths()
{
    return namedList(QStringLiteral("select ID, NAME from NAMEMONTH"), std::nullopt);
}

QHash<int, qint32> Ledger::yearIds()
{
    setStatement(lists_, QStringLiteral("select ID, GOD from YEARS"));
    lists_.open();
    QHash<int, qint32> out;
    for (; !lists_.eof(); lists_.next()) {
        // GOD may be text on a database made by other means.
        const std::optional<qint32> year = text::parseWholeNumber(lists_.field(QStringLiteral("GOD")).asText().trimmed());
        if (year && !out.contains(*year))
            out.insert(*year, lists_.field(kId).asInteger());
    }
    lists_.close();
    return out;
}

QHash<QString, qint32> Ledger::projectIds()
{
    QHash<QString, qint32> out;
    for (const Named& p : projects())
        if (!out.contains(p.name))
            out.insert(p.name, p.id);
    return out;
}

qint64 Ledger::countPresent(const QList<NewEntry>& entries)
{
    const QHash<int, qint32> years = yearIds();
    const QHash<QString, qint32> projectsByName = projectIds();
    // Only entries whose year and project exist can be stored already.
    QHash<qint32, QList<const NewEntry*>> byYear;
    for (const NewEntry& e : entries) {
        const auto year = years.constFind(e.year);
        if (year != years.constEnd() && projectsByName.contains(e.project))
            byYear[*year].append(&e);
    }
    qint64 present = 0;
    for (auto it = byYear.constBegin(); it != byYear.constEnd(); ++it) {
        QHash<QString, int> stored;
        setStatement(entries_, QStringLiteral("select ID_MON, ID_PRO, KIND, NUM, CAPTION, SUMMA from OPERATION "
                                              "where ID_Y=:ID_Y and KIND in (1, 2)"));
        entries_.setForwardOnly(true);
        entries_.setInt(QStringLiteral("ID_Y"), it.key());
        entries_.open();
        for (; !entries_.eof(); entries_.next()) {
            const db::Field day = entries_.field(QStringLiteral("NUM"));
            ++stored[presenceKey(entries_.field(QStringLiteral("ID_MON")).asInteger(),
                                 entries_.field(QStringLiteral("ID_PRO")).asInteger(),
                                 Kind(entries_.field(QStringLiteral("KIND")).asInteger()),
                                 day.isNull() ? std::nullopt : std::optional<QDateTime>(day.asDateTime()),
                                 entries_.field(QStringLiteral("CAPTION")).asText(),
                                 amountOf(entries_.field(QStringLiteral("SUMMA"))))];
        }
        entries_.close();
        for (const NewEntry* e : *it) {
            const qint32 projectId = projectsByName.value(e->project);
            // A single-precision SUMMA holds the amount rounded to single precision.
            const std::optional<double> single = e->entry.amount ? std::optional<double>(double(float(*e->entry.amount)))
                                                                 : std::nullopt;
            for (const std::optional<double>& amount : {e->entry.amount, single}) {
                const auto match = stored.find(presenceKey(e->monthId, projectId, e->kind, e->entry.day, e->entry.name, amount));
                if (match != stored.end() && *match > 0) {
                    --*match;
                    ++present;
                    break;
                }
            }
        }
    }
    return present;
}

qint32 Ledger::insertNamed(const QString& table, const QString& column, const std::function<void(db::Query&)>& bind)
{
    // table and column are the program's own names; the value is bound.
    setStatement(write_, QStringLiteral("insert into %1 (%2) values (:VALUE) returning ID").arg(table, column));
    bind(write_);
    try {
        write_.open();
        const db::Field id = write_.field(kId);
        if (!id.isNull()) {
            const qint32 assigned = id.asInteger();
            write_.close();
            return assigned;
        }
        throw db::DbError(QStringLiteral("В таблице %1 нет номера у новой строки").arg(table));
    } catch (const db::DbError& e) {
        // No trigger assigns the id: the failed statement left nothing behind.
        if (e.sqlCode() != kNotNullViolation)
            throw;
    }
    setStatement(write_, QStringLiteral("insert into %1 (ID, %2) values ((select coalesce(max(ID), 0) + 1 from %1), :VALUE) "
                                        "returning ID")
                             .arg(table, column));
    bind(write_);
    write_.open();
    const qint32 assigned = write_.field(kId).asInteger();
    write_.close();
    return assigned;
}

bool Ledger::addEntries(const QList<NewEntry>& entries, const Progress& progress)
{
    if (entries.isEmpty())
        return true;
    for (const NewEntry& e : entries)
        refuseOversized(e.entry);
    // Thrown to leave the unit, which then writes nothing.
    struct Stopped {};
    // The names written are kept only for a loaded find index: a large
    // import would hold a second copy of every name for nothing.
    const bool keepNames = index_ != nullptr;
    std::vector<WrittenEntry> written;
    std::set<std::array<qint32, 4>> sheets;
    qsizetype count = 0;
    try {
        connection_.commitAsUnit([&] {
            QHash<int, qint32> years = yearIds();
            QHash<QString, qint32> projectsByName = projectIds();
            for (const NewEntry& e : entries) {
                if (!years.contains(e.year))
                    years.insert(e.year, insertNamed(QStringLiteral("YEARS"), QStringLiteral("GOD"),
                                                     [&](db::Query& q) { q.setInt(QStringLiteral("VALUE"), e.year); }));
                if (!projectsByName.contains(e.project))
                    projectsByName.insert(e.project,
                                          insertNamed(QStringLiteral("PROJECTS"), QStringLiteral("NAME"),
                                                      [&](db::Query& q) { q.setText(QStringLiteral("VALUE"), e.project); }));
            }
            for (const NewEntry& e : entries) {
                insertEntry(e.kind, e.entry, projectsByName.value(e.project), e.monthId, years.value(e.year), written);
                const IndexedEntry& w = written.back().entry;
                sheets.insert({w.projectId, w.monthId, w.yearId, w.kind});
                if (!keepNames)
                    written.pop_back();
                ++count;
                if (progress && count % 500 == 0 && !progress(count))
                    throw Stopped{};
            }
        });
    } catch (const Stopped&) {
        return false;
    }
    indexWritten(written);
    sheetsWritten(sheets);
    return true;
}

QList<StandingOperation> Ledger::standingOperations()
{
    setStatement(read_, QStringLiteral("select * from constoper"));
    read_.open();
    QList<StandingOperation> list;
    for (; !read_.eof(); read_.next()) {
        const int kind = read_.field(QStringLiteral("KIND")).asInteger();
        list.append({kind == int(Kind::Income) ? Kind::Income : Kind::Expense, read_.field(kName).asText(),
                     read_.field(QStringLiteral("SUMMA")).asDouble()});
    }
    read_.close();
    return list;
}

qint32 Ledger::createProject(const QString& name, std::optional<qint32> monthId, qint32 yearId)
{
    qint32 id = 0;
    std::vector<WrittenEntry> written;
    connection_.commitAsUnit([&] {
        setStatement(write_, QStringLiteral("insert into projects(name) values (:name) returning ID"));
        write_.setText(QStringLiteral("name"), name);
        write_.open(); // the row just inserted, whatever its name
        id = write_.field(kId).asInteger();
        write_.close();
        const QList<StandingOperation> standing = standingOperations();
        if (!monthId)
            return;
        for (const StandingOperation& op : standing)
            insertEntry(op.kind, Entry{std::nullopt, op.name, op.amount}, id, *monthId, yearId, written);
    });
    indexWritten(written);
    return id;
}

void Ledger::renameProject(qint32 projectId, const QString& name)
{
    connection_.commitAsUnit([&] {
        setStatement(write_, QStringLiteral("update projects SET name=:name where id=:id"));
        write_.setInt(QStringLiteral("id"), projectId);
        write_.setText(QStringLiteral("name"), name);
        write_.exec();
    });
}

void Ledger::deleteProject(qint32 projectId)
{
    connection_.commitAsUnit([&] {
        setStatement(write_, QStringLiteral("delete from operation where id_pro=:id_pro"));
        write_.setInt(QStringLiteral("id_pro"), projectId);
        write_.exec();
        setStatement(write_, QStringLiteral("delete from projects where id=:id"));
        write_.setInt(QStringLiteral("id"), projectId);
        write_.exec();
    });
    if (index_)
        index_->removeProject(projectId);
}

qint64 Ledger::projectEntryCount(qint32 projectId)
{
    setStatement(read_, QStringLiteral("select count(*) as N from OPERATION where ID_PRO=:ID_PRO"));
    read_.setInt(QStringLiteral("ID_PRO"), projectId);
    read_.open();
    const qint64 n = read_.field(QStringLiteral("N")).asDouble();
    read_.close();
    return n;
}

std::unique_ptr<db::TableEditor> Ledger::referenceTable(const QString& table)
{
    auto editor = std::make_unique<db::TableEditor>(connection_.database(), connection_.transaction());
    editor->setTableName(table);
    return editor;
}

namespace {

// The amount typed, brought to CONSTOPER.SUMMA's own type before it is
// compared, so a mark is found and removed again by the amount an insert
// of the same text stored there, whatever precision the column has.
const QString kStandingMatch =
    QStringLiteral("KIND=:KIND and NAME=:NAME and SUMMA=cast(:SUMMA as type of column CONSTOPER.SUMMA)");

void bindStanding(db::Query& q, const StandingOperation& op)
{
    q.setByte(QStringLiteral("KIND"), quint8(op.kind));
    q.setText(QStringLiteral("NAME"), op.name);
    q.setDouble(QStringLiteral("SUMMA"), op.amount);
}

} // namespace

bool Ledger::isStanding(const StandingOperation& op)
{
    setStatement(read_, QStringLiteral("select * from constoper where ") + kStandingMatch);
    bindStanding(read_, op);
    read_.open();
    const bool found = !read_.eof();
    read_.close();
    return found;
}

void Ledger::setStanding(const StandingOperation& op, bool standing)
{
    connection_.commitAsUnit([&] {
        setStatement(write_, standing ? QStringLiteral("insert into constoper (KIND, NAME, SUMMA) "
                                                       "values (:KIND, :NAME, :SUMMA)")
                                      : QStringLiteral("delete from constoper where ") + kStandingMatch);
        bindStanding(write_, op);
        write_.exec();
    });
}

} // namespace tally::ledger
