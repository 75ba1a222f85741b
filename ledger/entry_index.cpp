#include "ledger/entry_index.h"

#include <QStringMatcher>
#include <algorithm>

namespace tally::ledger {

QString EntryIndex::fold(QStringView text)
{
    return text.toString().toUpper();
}

void EntryIndex::add(const IndexedEntry& entry, QStringView name)
{
    const QString folded = fold(name);
    Slot s{};
    s.hasId = entry.id.has_value();
    s.id = entry.id.value_or(0);
    s.yearId = entry.yearId;
    s.monthId = entry.monthId;
    s.projectId = entry.projectId;
    s.kind = qint8(entry.kind);
    s.julianDay = entry.day.isValid() ? qint32(entry.day.toJulianDay()) : kNoDay;
    s.msecs = entry.time.isValid() ? entry.time.msecsSinceStartOfDay() : 0;
    s.hasAmount = entry.amount.has_value();
    s.amount = entry.amount.value_or(0);
    s.nameStart = qint32(names_.size());
    s.nameLength = qint32(name.size());
    s.foldStart = qint32(folded_.size());
    s.foldLength = qint32(folded.size());
    names_.append(name);
    folded_.append(folded);
    slots_.push_back(s);
}

void EntryIndex::squeeze()
{
    names_.squeeze();
    folded_.squeeze();
    slots_.shrink_to_fit();
}

IndexedEntry EntryIndex::unpack(const Slot& s)
{
    IndexedEntry e;
    if (s.hasId)
        e.id = s.id;
    e.yearId = s.yearId;
    e.monthId = s.monthId;
    e.projectId = s.projectId;
    e.kind = s.kind;
    if (s.julianDay != kNoDay) {
        e.day = QDate::fromJulianDay(s.julianDay);
        e.time = QTime::fromMSecsSinceStartOfDay(s.msecs);
    }
    if (s.hasAmount)
        e.amount = s.amount;
    return e;
}

QString EntryIndex::name(int position) const
{
    const Slot& s = slots_[size_t(position)];
    return names_.mid(s.nameStart, s.nameLength);
}

template <typename Pred>
void EntryIndex::removeWhere(Pred pred)
{
    for (Slot& s : slots_) {
        if (!s.removed && pred(s)) {
            s.removed = true;
            ++removed_;
        }
    }
    // The names of removed entries stay in the buffers until they are
    // the larger part.
    if (removed_ > 4096 && removed_ * 2 > qsizetype(slots_.size()))
        compact();
}

void EntryIndex::removeSheet(qint32 projectId, qint32 monthId, qint32 yearId, int kind)
{
    removeWhere([&](const Slot& s) {
        return s.projectId == projectId && s.monthId == monthId && s.yearId == yearId && s.kind == kind;
    });
}

void EntryIndex::removeProject(qint32 projectId)
{
    removeWhere([&](const Slot& s) { return s.projectId == projectId; });
}

void EntryIndex::compact()
{
    EntryIndex kept;
    for (const Slot& s : slots_)
        if (!s.removed)
            kept.add(unpack(s), QStringView(names_).mid(s.nameStart, s.nameLength));
    kept.squeeze();
    *this = std::move(kept);
}

std::vector<int> EntryIndex::matching(const QString& foldedText, std::optional<double> amount) const
{
    std::vector<char> hit(slots_.size(), 0);
    if (amount) {
        const double single = double(float(*amount));
        for (size_t i = 0; i < slots_.size(); ++i) {
            const Slot& s = slots_[i];
            hit[i] = s.hasAmount && (s.amount == *amount || s.amount == single);
        }
    }
    if (!foldedText.isEmpty()) {
        const QStringMatcher matcher(foldedText);
        const qsizetype length = foldedText.size();
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = matcher.indexIn(folded_, from);
            if (at < 0)
                break;
            // The entry whose folded name the match starts in.
            const auto it = std::upper_bound(slots_.begin(), slots_.end(), at,
                                             [](qsizetype pos, const Slot& s) { return pos < qsizetype(s.foldStart); });
            const size_t i = size_t(it - slots_.begin()) - 1;
            const Slot& s = slots_[i];
            if (at + length <= s.foldStart + s.foldLength) {
                hit[i] = 1;
                from = s.foldStart + s.foldLength; // one match is enough
            } else {
                from = at + 1; // it runs into the next name
            }
        }
    }
    std::vector<int> out;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (hit[i] && !slots_[i].removed)
            out.push_back(int(i));
    return out;
}

} // namespace tally::ledger
