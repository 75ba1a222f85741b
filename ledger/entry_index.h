#pragma once

#include "ledger/sheet_key.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <limits>
#include <optional>
#include <vector>

namespace tally::ledger {

// What the index holds of one stored entry besides its name.
struct IndexedEntry {
    std::optional<qint32> id; // NULL where no trigger assigned one
    qint32 yearId = 0;
    qint32 monthId = 0;
    qint32 projectId = 0;
    Kind kind = Kind::Expense;
    QDate day; // null: no day
    QTime time;
    std::optional<double> amount;
};

// Every expense and income entry's name, amount and place, in memory. No
// index of the database serves "the name contains", so a find there reads
// the whole table, too slow to follow typing on a large ledger; here it is
// one pass over a buffer of names folded to upper case. Names are held in
// code page 1251, as the database holds them: a byte a character. The
// ledger keeps the index current with what it writes itself.
class EntryIndex {
public:
    void add(const IndexedEntry& entry, const QString& name);
    // Gives back what loading reserved beyond its need.
    void squeeze();
    // Forget the entries of one kind of one sheet, or of one project.
    void removeSheet(const SheetKey& sheet, Kind kind);
    void removeProject(qint32 projectId);

    // The entries whose name contains `text` in any case (Cyrillic too,
    // as the database's WIN1251 folds it; "ё" as "е") or, with an amount, whose amount
    // is that amount in double or single precision; as positions for
    // entry() and name(), in the order added. An empty text matches no
    // name, nor does one with a character code page 1251 lacks.
    std::vector<int> matching(const QString& text, std::optional<double> amount) const;
    IndexedEntry entry(int position) const { return unpack(slots_[size_t(position)]); }
    QString name(int position) const;
    qsizetype size() const { return qsizetype(slots_.size()) - removed_; }
    // The memory the index holds (its buffers' capacity, removed entries
    // included until compacted), for the figures of its cost.
    qsizetype bytesHeld() const;

private:
    // One entry in as few bytes as it takes: a ledger of a million entries
    // is held whole.
    struct Slot {
        qint32 id;
        qint32 yearId;
        qint32 monthId;
        qint32 projectId;
        qint32 julianDay; // no day: kNoDay
        qint32 msecs;
        double amount;
        qint32 nameStart; // in both buffers
        qint32 nameLength;
        qint8 kind;
        bool hasId;
        bool hasAmount;
        bool removed;
    };
    static constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();
    template <typename Pred>
    void removeWhere(Pred pred);
    void add(const IndexedEntry& entry, QByteArrayView name);
    void compact();
    static IndexedEntry unpack(const Slot& s);

    std::vector<Slot> slots_; // ascending nameStart
    QByteArray names_;        // code page 1251
    QByteArray folded_;       // the same, upper case
    qsizetype removed_ = 0;
};

} // namespace tally::ledger
