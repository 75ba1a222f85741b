/*
 * Keeps entries as parallel columns indexed by position, with sheets and names replaced by numbers
 * into tables of distinct values, and answers finds, sheet listings and sums from them. Adding
 * appends to the columns; removing sets a flag, and the index is rebuilt once flagged entries
 * prevail. Finds scan a folded copy of the names that shares its offsets with the unfolded one.
 * Sums are made for the whole index at once, kept for the last rule asked and dropped when an
 * entry comes or goes. Positions handed out hold until a removal triggers the rebuild.
 */
#include "ledger/entry_index.h"

#include "ledger/kopeck_sum.h"

#include "platform/text/cp1251.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <tuple>

namespace tally::ledger {
namespace {

// Code page 1251 a byte at a time, and the upper case of each byte where
// the code page holds it ("µ" stays itself). "ё" and "Ё" fold to "Е":
// Russian writes the dots or leaves them out, and a find must not care.
struct Cp1251Table {
    std::array<char16_t, 256> character{};
    std::array<char, 256> upper{};

    Cp1251Table()
    {
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = text::decodeCp1251(all);
        for (int b = 0; b < 256; ++b) {
            character[size_t(b)] = decoded[b].unicode();
            const QString up = QString(decoded[b]).toUpper();
            // An upper case that is longer than one character or has no byte is refused and the
            // byte kept, so folding stays one byte for one byte.
            upper[size_t(b)] = up.size() == 1 && text::fitsCp1251(up) ? text::encodeCp1251(up)[0] : char(b);
        }
        const char yo = text::encodeCp1251(QStringLiteral("Ё"))[0];
        const char ye = text::encodeCp1251(QStringLiteral("Е"))[0];
        // Runs over the finished table because both cases of the letter have "Ё" as their upper
        // case by now; one pass over the results catches the two.
        for (char& u : upper)
            if (u == yo)
                u = ye;
    }
};

const Cp1251Table& table()
{
    static const Cp1251Table t;
    return t;
}

// Nothing when a character has no byte.
std::optional<QByteArray> encode(const QString& text)
{
    return text::fitsCp1251(text) ? std::optional<QByteArray>(text::encodeCp1251(text)) : std::nullopt;
}

// The result is as long as the input, which lets nameStarts_ serve both names_ and folded_.
QByteArray folded(QByteArrayView bytes)
{
    const Cp1251Table& t = table();
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = t.upper[quint8(bytes[i])];
    return out;
}

} // namespace

// The kind sits in the two bits below the month, so the two kinds of one sheet give different
// values to hash.
size_t EntryIndex::GroupHash::operator()(const Group& g) const
{
    return std::hash<quint64>()((quint64(quint32(g.yearId)) << 32 | quint32(g.projectId)) * 31
                                + (quint64(quint32(g.monthId)) << 2 | quint32(g.kind)));
}

void EntryIndex::add(const IndexedEntry& entry, const QString& name)
{
    // Every stored name came through code page 1251; a character it lacks
    // could never be typed into a find either.
    const std::optional<QByteArray> bytes = encode(name);
    // A name that cannot be encoded is stored empty and flagged, so the entry still counts in sums
    // and amount finds, while sheetEntries() declines its sheet.
    add(entry, bytes ? QByteArrayView(*bytes) : QByteArrayView(), !bytes);
}

void EntryIndex::add(const IndexedEntry& entry, QByteArrayView name, bool nameLost)
{
    // The size of flags_ is the entry count, so it is the new position. Each column must get one
    // value below, absent ones included, or later positions would read another entry's data.
    const auto position = quint32(flags_.size());
    quint8 flags = nameLost ? NameLost : 0;
    if (entry.id)
        flags |= HasId;
    if (entry.amount)
        flags |= HasAmount;
    ids_.push_back(entry.id.value_or(0));
    entryGroup_.push_back(internGroup(entry));
    amounts_.push_back(entry.amount.value_or(0));
    const bool hasDay = entry.day.isValid();
    julianDays_.push_back(hasDay ? qint32(entry.day.toJulianDay()) : kNoDay);
    // Midnight is not stored, as entry() gives midnight to a dated entry missing from times_.
    // Positions only grow, which keeps times_ sorted for the binary search there.
    if (hasDay && entry.time.isValid() && entry.time.msecsSinceStartOfDay() != 0)
        times_.emplace_back(position, entry.time.msecsSinceStartOfDay());
    entryName_.push_back(internName(name));
    flags_.push_back(flags);
    // The largest 32-bit value marks an unknown place, so a row number that reaches it counts as
    // unplaced too, and placesKnown() turns false.
    const bool placed = entry.rowNumber && *entry.rowNumber < kNoRowNumber;
    rowNumbers_.push_back(placed ? quint32(*entry.rowNumber) : kNoRowNumber);
    if (!placed)
        ++unplaced_;
    totals_.reset();
}

quint32 EntryIndex::internGroup(const IndexedEntry& entry)
{
    const Group group{entry.yearId, entry.monthId, entry.projectId, entry.kind};
    // The size before insertion is the number a new group gets. Groups stay in the table when
    // their entries are removed, so numbers held in entryGroup_ remain right until compact().
    const auto [at, made] = groupLookup_.try_emplace(group, quint32(groups_.size()));
    if (made)
        groups_.push_back(group);
    return at->second;
}

QByteArrayView EntryIndex::storedName(quint32 nameIndex) const
{
    // nameStarts_ has one element more than there are names, so the end of the last name can be
    // read like that of the others. The view is valid until names_ grows.
    return QByteArrayView(names_).sliced(nameStarts_[nameIndex], nameStarts_[nameIndex + 1] - nameStarts_[nameIndex]);
}

quint32 EntryIndex::internName(QByteArrayView name)
{
    const auto stored = quint32(nameStarts_.size() - 1);
    // Half full at most, so a free place is near; squeezed (no table), every name is stored.
    const bool looking = flags_.empty() || !nameLookup_.empty();
    // The first name makes 1024 places, which serve 512 names; the next call doubles them. The
    // size must stay a power of two, because the masks below stand in for a remainder. Rehashing
    // compares no names, as those in the table are distinct.
    if (looking && (stored + 1) * 2 > nameLookup_.size()) {
        std::vector<quint32> larger(std::max<size_t>(1024, nameLookup_.size() * 2), kNoName);
        for (quint32 n = 0; n < stored; ++n) {
            size_t at = qHash(storedName(n)) & (larger.size() - 1);
            while (larger[at] != kNoName)
                at = (at + 1) & (larger.size() - 1);
            larger[at] = n;
        }
        nameLookup_ = std::move(larger);
    }
    size_t at = 0;
    if (looking) {
        at = qHash(name) & (nameLookup_.size() - 1);
        for (; nameLookup_[at] != kNoName; at = (at + 1) & (nameLookup_.size() - 1))
            if (storedName(nameLookup_[at]) == name)
                return nameLookup_[at];
        // The place is claimed before the name is stored; the number becomes readable once its end
        // is appended to nameStarts_ below.
        nameLookup_[at] = stored;
    }
    names_.append(name);
    folded_.append(folded(name));
    nameStarts_.push_back(quint32(names_.size()));
    return stored;
}

void EntryIndex::squeeze()
{
    for (auto* column : {&ids_, &julianDays_})
        column->shrink_to_fit();
    for (auto* column : {&entryGroup_, &entryName_, &nameStarts_, &rowNumbers_})
        column->shrink_to_fit();
    amounts_.shrink_to_fit();
    flags_.shrink_to_fit();
    times_.shrink_to_fit();
    names_.squeeze();
    folded_.squeeze();
    // An empty table beside existing entries is the sign by which internName() stops looking for
    // equal names.
    nameLookup_ = {};
}

// Counts capacity rather than size, since reserved space is held too. The part for the group
// lookup is an estimate of how a hash map lays out its nodes.
qsizetype EntryIndex::bytesHeld() const
{
    const auto bytes = [](const auto& column) {
        return qsizetype(column.capacity() * sizeof(typename std::decay_t<decltype(column)>::value_type));
    };
    qsizetype held = qsizetype(sizeof(*this)) + bytes(ids_) + bytes(entryGroup_) + bytes(amounts_) + bytes(julianDays_)
                     + bytes(entryName_) + bytes(flags_) + bytes(rowNumbers_) + bytes(times_) + bytes(groups_)
                     + bytes(nameStarts_) + bytes(nameLookup_) + names_.capacity() + folded_.capacity();
    // The lookup of groups: a node and a bucket each.
    held += qsizetype(groupLookup_.size() * (sizeof(Group) + sizeof(quint32) + 2 * sizeof(void*))
                      + groupLookup_.bucket_count() * sizeof(void*));
    if (totals_)
        held += qsizetype((totals_->byYear.capacity() + totals_->acrossYears.capacity()) * sizeof(GroupTotal));
    return held;
}

std::optional<EntryIndex::SheetEntries> EntryIndex::sheetEntries(const SheetKey& sheet) const
{
    // Expense first, then income. A kind without a group stays empty, and an empty optional
    // differs from any number, so the comparison in the scan needs no extra check. With neither
    // found the answer is two empty lists, not a refusal.
    std::array<std::optional<quint32>, 2> groupOf;
    for (const Kind kind : {Kind::Expense, Kind::Income}) {
        const auto at = groupLookup_.find(Group{sheet.yearId, sheet.monthId, sheet.projectId, kind});
        if (at != groupLookup_.end())
            groupOf[kind == Kind::Expense ? 0 : 1] = at->second;
    }
    struct Line {
        qint32 id;
        size_t position;
        bool expense;
    };
    std::vector<Line> lines;
    if (groupOf[0] || groupOf[1])
        for (size_t p = 0; p < flags_.size(); ++p) {
            const quint32 group = entryGroup_[p];
            if ((group != groupOf[0] && group != groupOf[1]) || removed(p))
                continue;
            if (!(flags_[p] & HasId) || (flags_[p] & NameLost))
                return std::nullopt;
            lines.push_back({ids_[p], p, group == groupOf[0]});
        }
    // Both kinds are sorted together, so an ID shared between an expense and an income entry is
    // noticed as well: 7, 3, 7 becomes 3, 7, 7, and the equal neighbours make the result empty.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.id < b.id; });
    SheetEntries out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && lines[i].id == lines[i - 1].id)
            return std::nullopt;
        (lines[i].expense ? out.expenses : out.income).push_back(int(lines[i].position));
    }
    return out;
}

IndexedEntry EntryIndex::entry(int position) const
{
    const auto p = size_t(position);
    IndexedEntry e;
    if (flags_[p] & HasId)
        e.id = ids_[p];
    const Group& g = groups_[entryGroup_[p]];
    e.yearId = g.yearId;
    e.monthId = g.monthId;
    e.projectId = g.projectId;
    e.kind = g.kind;
    if (julianDays_[p] != kNoDay) {
        e.day = QDate::fromJulianDay(julianDays_[p]);
        // Finds the first pair at or after this position; it must be compared again, since for an
        // entry without a stored time it belongs to a later one. An entry without a day keeps a
        // null time.
        const auto time = std::lower_bound(times_.begin(), times_.end(), std::pair{quint32(p), qint32(0)},
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
        e.time = QTime::fromMSecsSinceStartOfDay(time != times_.end() && time->first == p ? time->second : 0);
    }
    if (flags_[p] & HasAmount)
        e.amount = amounts_[p];
    if (rowNumbers_[p] != kNoRowNumber)
        e.rowNumber = rowNumbers_[p];
    return e;
}

QString EntryIndex::name(int position) const
{
    const QByteArrayView bytes = storedName(entryName_[size_t(position)]);
    const Cp1251Table& t = table();
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(t.character[quint8(bytes[i])]);
    return out;
}

template <typename Pred>
void EntryIndex::removeWhere(Pred pred)
{
    // The condition is asked once per distinct sheet, and entries then need a lookup by group
    // number. A group may match although its entries are gone already, hence the check for removed
    // ones, which keeps both counters right.
    std::vector<bool> goes(groups_.size());
    bool any = false;
    for (size_t g = 0; g < groups_.size(); ++g) {
        goes[g] = pred(groups_[g]);
        any = any || goes[g];
    }
    if (!any)
        return;
    for (size_t p = 0; p < flags_.size(); ++p) {
        if (!removed(p) && goes[entryGroup_[p]]) {
            flags_[p] |= Removed;
            ++removed_;
            if (rowNumbers_[p] == kNoRowNumber)
                --unplaced_;
            totals_.reset();
        }
    }
    // Removed entries (and names no entry uses any more) stay until they
    // are the larger part.
    if (removed_ > 4096 && removed_ * 2 > qsizetype(flags_.size()))
        compact();
}

void EntryIndex::removeSheet(const SheetKey& sheet, Kind kind)
{
    removeWhere([&](const Group& g) {
        return g.projectId == sheet.projectId && g.monthId == sheet.monthId && g.yearId == sheet.yearId
               && g.kind == kind;
    });
}

void EntryIndex::removeProject(qint32 projectId)
{
    removeWhere([&](const Group& g) { return g.projectId == projectId; });
}

void EntryIndex::compact()
{
    // Adding in the old order keeps the order of finds and the ascending times_. The fresh index
    // starts with a lookup table, so names stored twice after a squeeze are merged again, and
    // groups and names without entries drop out. Names are passed as bytes, with their flag, since
    // a lost one could not be told from an empty one.
    EntryIndex kept;
    for (size_t p = 0; p < flags_.size(); ++p)
        if (!removed(p))
            kept.add(entry(int(p)), storedName(entryName_[p]), flags_[p] & NameLost);
    kept.squeeze();
    *this = std::move(kept);
}

std::vector<int> EntryIndex::matching(const QString& text, std::optional<double> amount) const
{
    std::vector<char> hit(flags_.size(), 0);
    if (amount) {
        // A single precision column holds 0.1 as about 0.100000001, which differs from the double
        // typed; comparing with both forms finds it in either kind of column.
        const double single = double(float(*amount));
        for (size_t p = 0; p < flags_.size(); ++p)
            hit[p] = (flags_[p] & HasAmount) && (amounts_[p] == *amount || amounts_[p] == single);
    }
    // A text that is empty or cannot be encoded skips the name search but leaves the hits by
    // amount standing.
    const std::optional<QByteArray> bytes = text.isEmpty() ? std::nullopt : encode(text);
    if (bytes) {
        // Each distinct name is looked through once.
        std::vector<char> nameHit(nameStarts_.size() - 1, 0);
        const QByteArray wanted = folded(*bytes);
        const char* const begin = folded_.constData();
        const char* const end = begin + folded_.size();
        const char* from = begin;
        size_t n = 0; // the name a match starts in: matches come in order
        // The names lie end to end without separators, so a match may span two of them. With "AB"
        // and "CA" stored as "ABCA", "BC" is found at 1 but would end at 3, past the first name's
        // end at 2, and is passed over; "CA" at 2 ends at 4 and counts for the second name.
        while (const void* found = memmem(from, size_t(end - from), wanted.constData(), size_t(wanted.size()))) {
            const qsizetype at = static_cast<const char*>(found) - begin;
            // Also steps over empty names, whose end equals their start.
            while (n + 2 < nameStarts_.size() && qsizetype(nameStarts_[n + 1]) <= at)
                ++n;
            const auto nameEnd = qsizetype(nameStarts_[n + 1]);
            if (at + wanted.size() <= nameEnd) {
                nameHit[n] = 1;
                from = begin + nameEnd; // one match is enough
            } else {
                from = begin + at + 1; // it runs into the next name
            }
        }
        // Adds to the hits by amount, so an entry that matches either way is returned, and once.
        for (size_t p = 0; p < flags_.size(); ++p)
            hit[p] |= nameHit[entryName_[p]];
    }
    std::vector<int> out;
    for (size_t p = 0; p < flags_.size(); ++p)
        if (hit[p] && !removed(p))
            out.push_back(int(p));
    return out;
}

const EntryIndex::Totals& EntryIndex::totalsOf(const SumRule& rule) const
{
    // One set of sums is kept, so a different rule replaces it. Order and precision do not matter
    // in kopecks, and singleSum is not compared because totals() applies it to its own copies.
    if (totals_ && totals_->kopecks == rule.kopecks
        && (rule.kopecks || (totals_->order == rule.order && totals_->single == rule.single)))
        return *totals_;
    totals_ = rule.kopecks ? inKopecks() : inEngineOrder(rule.order, rule.single);
    return *totals_;
}

EntryIndex::Totals EntryIndex::inKopecks() const
{
    // No order to keep: each group of the table is one year's group, and
    // the groups across the years gather them.
    std::vector<KopeckSum> ofGroup(groups_.size());
    std::vector<bool> used(groups_.size());
    for (size_t p = 0; p < flags_.size(); ++p) {
        if (removed(p))
            continue;
        // Marked before the amount is looked at, so a group whose entries have no amounts still
        // appears, as a group of the statement would.
        used[entryGroup_[p]] = true;
        if (flags_[p] & HasAmount)
            ofGroup[entryGroup_[p]].add(amounts_[p]);
    }
    std::map<std::tuple<qint32, qint32, qint32>, KopeckSum> acrossYears; // project, month, kind
    Totals t;
    t.kopecks = true;
    const auto total = [](qint32 yearId, qint32 projectId, qint32 monthId, Kind kind, const KopeckSum& sum) {
        return GroupTotal{yearId, projectId, monthId, kind, sum.value(), sum.known()};
    };
    for (size_t g = 0; g < groups_.size(); ++g) {
        if (!used[g])
            continue;
        const Group& group = groups_[g];
        t.byYear.push_back(total(group.yearId, group.projectId, group.monthId, group.kind, ofGroup[g]));
        // Merging the sums by year saves a second pass over the entries. The map's key order is
        // the ascending order acrossYears must have.
        acrossYears[{group.projectId, group.monthId, qint32(group.kind)}].merge(ofGroup[g]);
    }
    for (const auto& [key, sum] : acrossYears)
        t.acrossYears.push_back(total(0, std::get<0>(key), std::get<1>(key), Kind(std::get<2>(key)), sum));
    // groups_ is in the order sheets were first met, so the sums by year need sorting.
    std::sort(t.byYear.begin(), t.byYear.end(), [](const GroupTotal& a, const GroupTotal& b) {
        return std::tie(a.yearId, a.projectId, a.monthId, a.kind) < std::tie(b.yearId, b.projectId, b.monthId, b.kind);
    });
    return t;
}

EntryIndex::Totals EntryIndex::inEngineOrder(AddOrder addOrder, bool single) const
{
    struct Item {
        qint32 projectId, monthId, kind, yearId;
        quint64 order; // the engine's order within a group
        size_t position;
    };
    std::vector<Item> items;
    items.reserve(flags_.size() - size_t(removed_));
    for (size_t p = 0; p < flags_.size(); ++p) {
        if (removed(p))
            continue;
        quint64 order = 0;
        const Group& g = groups_[entryGroup_[p]];
        if (addOrder == AddOrder::IndexWalk) {
            // Flipping the sign bit makes unsigned comparison follow the signed year: -1 becomes
            // 0x7FFFFFFF and 1 becomes 0x80000001. The row number fills the low half and decides
            // within a year.
            order = quint64(quint32(g.yearId) ^ 0x80000000U) << 32 | rowNumbers_[p];
        } else if (single) {
            order = std::bit_cast<quint32>(float(amounts_[p]));
        } else {
            const auto bits = std::bit_cast<quint64>(amounts_[p]);
            // Swaps the two words so the low one is compared first. 1.5 is 0x3FF8000000000000 and
            // becomes 0x000000003FF80000; 0.1 is 0x3FB999999999999A and becomes
            // 0x9999999A3FB99999, so 0.1 is added after 1.5.
            order = bits << 32 | bits >> 32;
        }
        items.push_back({g.projectId, g.monthId, qint32(g.kind), g.yearId, order, p});
    }
    // The order of the additions decides the last bits of a double sum, which is why it is
    // reproduced here.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.projectId, a.monthId, a.kind, a.order) < std::tie(b.projectId, b.monthId, b.kind, b.order);
    });
    const auto add = [this](GroupTotal& group, size_t p) {
        // The total stays empty until the first amount arrives, so a group without amounts gives
        // NULL and not 0.
        if (flags_[p] & HasAmount)
            group.total = group.total.value_or(0) + amounts_[p];
    };
    Totals t;
    t.order = addOrder;
    t.single = single;
    // Each group of the table is one year's group.
    std::vector<GroupTotal> byGroup(groups_.size());
    std::vector<bool> used(groups_.size());
    for (const Item& i : items) {
        const Kind kind = Kind(i.kind);
        GroupTotal* across = t.acrossYears.empty() ? nullptr : &t.acrossYears.back();
        // Sorting has put the entries of one project, month and kind side by side, so a change in
        // any of them starts a new group across the years.
        if (!across || across->projectId != i.projectId || across->monthId != i.monthId || across->kind != kind)
            across = &t.acrossYears.emplace_back(GroupTotal{0, i.projectId, i.monthId, kind, {}});
        add(*across, i.position);
        // In the sorted order the years of a run are mixed, so sums by year are reached through
        // the group number. Each year's entries still arrive in the rule's relative order.
        const quint32 group = entryGroup_[i.position];
        if (!used[group]) {
            used[group] = true;
            byGroup[group] = GroupTotal{i.yearId, i.projectId, i.monthId, kind, {}};
        }
        add(byGroup[group], i.position);
    }
    for (size_t g = 0; g < groups_.size(); ++g)
        if (used[g])
            t.byYear.push_back(byGroup[g]);
    std::sort(t.byYear.begin(), t.byYear.end(), [](const GroupTotal& a, const GroupTotal& b) {
        return std::tie(a.yearId, a.projectId, a.monthId, a.kind) < std::tie(b.yearId, b.projectId, b.monthId, b.kind);
    });
    return t;
}

std::vector<GroupTotal> EntryIndex::totals(const EntryScope& scope, bool byYear, const SumRule& rule) const
{
    const Totals& t = totalsOf(rule);
    // With the year given, each group of the statement is one of that year.
    const bool ofYears = byYear || scope.yearId;
    std::vector<GroupTotal> out;
    for (const GroupTotal& g : ofYears ? t.byYear : t.acrossYears) {
        if ((scope.yearId && g.yearId != *scope.yearId) || (scope.projectId && g.projectId != *scope.projectId)
            || (scope.monthId && g.monthId != *scope.monthId))
            continue;
        out.push_back(g);
        if (!byYear)
            out.back().yearId = 0;
        // The sum of a single precision column is one too.
        if (!rule.kopecks && rule.single && rule.singleSum && g.total)
            out.back().total = double(float(*g.total));
    }
    return out;
}

} // namespace tally::ledger
