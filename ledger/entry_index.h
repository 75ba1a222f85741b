#pragma once

#include "ledger/ledger_types.h"
#include "ledger/sheet_key.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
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
    // Where the row lies in the table (the record number of its
    // RDB$DB_KEY), which orders rows of the same key in an index.
    std::optional<quint64> rowNumber;
};

// Which entries a sum adds up: those of the year, project and month given;
// with none given, every entry.
struct EntryScope {
    std::optional<qint32> yearId;
    std::optional<qint32> projectId;
    std::optional<qint32> monthId;
};

// The amounts of one group of entries added up; NULL where none has one.
struct GroupTotal {
    qint32 yearId = 0; // 0 where not grouped by year
    qint32 projectId = 0;
    qint32 monthId = 0;
    Kind kind = Kind::Expense;
    std::optional<double> total;
    // Whether `total` is the statement's to the last bit (see
    // EntryIndex::totals).
    bool known = true;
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
    // How the engine adds up a group's amounts: in the order its sort
    // leaves them, which is by the stored value's bits a 32-bit word at a
    // time, the low word first; or, walking the sheet index, by year and
    // then where the rows lie.
    enum class AddOrder { Sorted, IndexWalk };
    struct SumRule {
        // Amounts in double precision added up in kopecks (KopeckSum), in
        // no order of the engine's; the rest of the rule is then unused.
        bool kopecks = false;
        AddOrder order = AddOrder::Sorted;
        // SUMMA holds single precision, one word (as the sort compares it).
        bool single = false;
        // ... and so does its sum, rounded once at the end, unless the
        // statement takes it into a double column.
        bool singleSum = true;
    };
    // The sums of the scope's entries by project, month and kind (and year,
    // with `byYear`): groups in ascending order, each group's amounts added
    // as doubles in the rule's order. A walk of the index needs every
    // entry's place (see placesKnown). The sort's order holds where the
    // engine sorts in memory; a larger sort leaves another one, so only in
    // single precision, whose rounding leaves no trace of the order, are
    // sorted sums the engine's to the last bit on any ledger. In kopecks a
    // group is known where its amounts are whole kopecks.
    std::vector<GroupTotal> totals(const EntryScope& scope, bool byYear, const SumRule& rule) const;
    // Whether every entry's place in the table is known.
    bool placesKnown() const { return unplaced_ == 0; }
    // The positions of one sheet's entries of each kind in the order its
    // statement reads them, which is by ID; nothing where this copy does
    // not know that order or what the sheet shows: an entry without an ID
    // or sharing its ID (the database then orders by where the rows lie),
    // or a name code page 1251 could not hold.
    struct SheetEntries {
        std::vector<int> expenses;
        std::vector<int> income;
    };
    std::optional<SheetEntries> sheetEntries(const SheetKey& sheet) const;
    IndexedEntry entry(int position) const;
    QString name(int position) const;
    qsizetype size() const { return qsizetype(flags_.size()) - removed_; }
    // The memory the index holds (its buffers' capacity, removed entries
    // included until compacted), for the figures of its cost.
    qsizetype bytesHeld() const;

private:
    // The columns hold an entry each, in the order added; the year, month,
    // project and kind of an entry as one index into the table of distinct
    // sheets (a ledger has a few thousand), its name as one into the table
    // of distinct names (a household writes the same names again and
    // again), its time only where it has one. A ledger of a million
    // entries is held whole in about 25 bytes an entry.
    struct Group {
        qint32 yearId;
        qint32 monthId;
        qint32 projectId;
        Kind kind;
        bool operator==(const Group&) const = default;
    };
    struct GroupHash {
        size_t operator()(const Group& g) const;
    };
    enum Flag : quint8 { HasId = 1, HasAmount = 2, Removed = 4, NameLost = 8 };
    static constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();

    template <typename Pred>
    void removeWhere(Pred pred);
    void add(const IndexedEntry& entry, QByteArrayView name, bool nameLost);
    quint32 internGroup(const IndexedEntry& entry);
    quint32 internName(QByteArrayView name);
    QByteArrayView storedName(quint32 nameIndex) const;
    bool removed(size_t position) const { return flags_[position] & Removed; }
    void compact();

    // Every group's sum, by year and across the years, made on the first
    // sum after a change.
    struct Totals {
        bool kopecks = false;
        AddOrder order = AddOrder::Sorted;
        bool single = false;
        std::vector<GroupTotal> byYear;      // ascending year, project, month, kind
        std::vector<GroupTotal> acrossYears; // ascending project, month, kind; year 0
    };
    const Totals& totalsOf(const SumRule& rule) const;
    Totals inEngineOrder(AddOrder order, bool single) const;
    Totals inKopecks() const;

    std::vector<qint32> ids_;
    std::vector<quint32> entryGroup_;
    std::vector<double> amounts_;
    std::vector<qint32> julianDays_; // no day: kNoDay
    std::vector<quint32> entryName_;
    std::vector<quint8> flags_;
    std::vector<quint32> rowNumbers_; // kNoRowNumber where not known
    static constexpr quint32 kNoRowNumber = std::numeric_limits<quint32>::max();
    qsizetype unplaced_ = 0;                        // entries kept without a row number
    std::vector<std::pair<quint32, qint32>> times_; // (position, msecs) of the entries with a time, ascending
    std::vector<Group> groups_;
    std::unordered_map<Group, quint32, GroupHash> groupLookup_;
    QByteArray names_;                   // code page 1251, every distinct name once
    QByteArray folded_;                  // the same, upper case
    std::vector<quint32> nameStarts_{0}; // in both buffers, ascending; the end of the last name last
    // Distinct names while loading (open addressing over name indexes,
    // kNoName free); given back by squeeze, after which a name added is
    // stored again (a save writes few).
    static constexpr quint32 kNoName = std::numeric_limits<quint32>::max();
    std::vector<quint32> nameLookup_;
    qsizetype removed_ = 0;
    mutable std::optional<Totals> totals_;
};

} // namespace tally::ledger
