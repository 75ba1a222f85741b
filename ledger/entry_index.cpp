#include "ledger/entry_index.h"

#include "platform/text/cp1251.h"

#include <array>
#include <cstring>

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
            upper[size_t(b)] = up.size() == 1 && text::fitsCp1251(up) ? text::encodeCp1251(up)[0] : char(b);
        }
        const char yo = text::encodeCp1251(QStringLiteral("Ё"))[0];
        const char ye = text::encodeCp1251(QStringLiteral("Е"))[0];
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

QByteArray folded(QByteArrayView bytes)
{
    const Cp1251Table& t = table();
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = t.upper[quint8(bytes[i])];
    return out;
}

} // namespace

void EntryIndex::add(const IndexedEntry& entry, const QString& name)
{
    // Every stored name came through code page 1251; a character it lacks
    // could never be typed into a find either.
    const std::optional<QByteArray> bytes = encode(name);
    add(entry, bytes ? QByteArrayView(*bytes) : QByteArrayView());
}

void EntryIndex::add(const IndexedEntry& entry, QByteArrayView name)
{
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
    names_.append(name);
    folded_.append(folded(name));
    slots_.push_back(s);
}

void EntryIndex::squeeze()
{
    names_.squeeze();
    folded_.squeeze();
    slots_.shrink_to_fit();
}

qsizetype EntryIndex::bytesHeld() const
{
    return qsizetype(sizeof(*this)) + qsizetype(slots_.capacity() * sizeof(Slot)) + names_.capacity()
           + folded_.capacity();
}

IndexedEntry EntryIndex::unpack(const Slot& s)
{
    IndexedEntry e;
    if (s.hasId)
        e.id = s.id;
    e.yearId = s.yearId;
    e.monthId = s.monthId;
    e.projectId = s.projectId;
    e.kind = Kind(s.kind);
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
    const Cp1251Table& t = table();
    QString out(s.nameLength, Qt::Uninitialized);
    for (qint32 i = 0; i < s.nameLength; ++i)
        out[i] = QChar(t.character[quint8(names_[s.nameStart + i])]);
    return out;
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

void EntryIndex::removeSheet(const SheetKey& sheet, Kind kind)
{
    removeWhere([&](const Slot& s) {
        return s.projectId == sheet.projectId && s.monthId == sheet.monthId && s.yearId == sheet.yearId
               && s.kind == qint8(kind);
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
            kept.add(unpack(s), QByteArrayView(names_).sliced(s.nameStart, s.nameLength));
    kept.squeeze();
    *this = std::move(kept);
}

std::vector<int> EntryIndex::matching(const QString& text, std::optional<double> amount) const
{
    std::vector<char> hit(slots_.size(), 0);
    if (amount) {
        const double single = double(float(*amount));
        for (size_t i = 0; i < slots_.size(); ++i) {
            const Slot& s = slots_[i];
            hit[i] = s.hasAmount && (s.amount == *amount || s.amount == single);
        }
    }
    const std::optional<QByteArray> bytes = text.isEmpty() ? std::nullopt : encode(text);
    if (bytes) {
        const QByteArray wanted = folded(*bytes);
        const char* const begin = folded_.constData();
        const char* const end = begin + folded_.size();
        const char* from = begin;
        size_t i = 0; // the entry whose name a match starts in: matches come in order
        while (const void* found = memmem(from, size_t(end - from), wanted.constData(), size_t(wanted.size()))) {
            const qsizetype at = static_cast<const char*>(found) - begin;
            while (i + 1 < slots_.size() && slots_[i + 1].nameStart <= at)
                ++i;
            const Slot& s = slots_[i];
            const qsizetype nameEnd = qsizetype(s.nameStart) + s.nameLength;
            if (at + wanted.size() <= nameEnd) {
                hit[i] = 1;
                from = begin + nameEnd; // one match is enough
            } else {
                from = begin + at + 1; // it runs into the next name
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
