#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <deque>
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
    int kind = 0;
    QDate day; // null: no day
    QTime time;
    std::optional<double> amount;
};

// Every expense and income entry's name, amount and place, in memory. No
// index of the database serves "the name contains", so a find there reads
// the whole table, too slow to follow typing on a large ledger; here it is
// one pass over a buffer of names folded to one case. The ledger keeps it
// current with what it writes itself.
class EntryIndex {
public:
    // The form names are compared in: upper case, by Unicode's rules, which
    // fold Cyrillic (Ё too) as the database's WIN1251 character set does.
    static QString fold(QStringView text);

    void add(const IndexedEntry& entry, QStringView name);
    // Gives back what loading reserved beyond its need.
    void squeeze();
    // Forget the entries of one kind of one sheet, or of one project.
    void removeSheet(qint32 projectId, qint32 monthId, qint32 yearId, int kind);
    void removeProject(qint32 projectId);

    // The entries whose name contains `foldedText` (already folded) or,
    // with an amount, whose amount is that amount in double or single
    // precision; as positions for entry() and name(), in the order added.
    std::vector<int> matching(const QString& foldedText, std::optional<double> amount) const;
    IndexedEntry entry(int position) const { return unpack(slots_[size_t(position)]); }
    QString name(int position) const;
    qsizetype size() const { return qsizetype(slots_.size()) - removed_; }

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
        qint32 nameStart;
        qint32 foldStart;
        qint32 nameLength;
        qint32 foldLength;
        qint8 kind;
        bool hasId;
        bool hasAmount;
        bool removed;
    };
    static constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();
    template <typename Pred>
    void removeWhere(Pred pred);
    void compact();
    static IndexedEntry unpack(const Slot& s);

    std::deque<Slot> slots_; // ascending foldStart; a deque grows without copying
    QString names_;
    QString folded_;
    qsizetype removed_ = 0;
};

} // namespace tally::ledger
