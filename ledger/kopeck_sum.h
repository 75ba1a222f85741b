#pragma once

#include <QString>
#include <optional>

namespace tally::ledger {

// Amounts in double precision added up as whole kopecks, apart from what
// is left of each beyond them. Whole kopecks are integers, which doubles
// add exactly in any order below 2^53; so a sum of amounts of whole kopecks
// is their exact sum rounded once, the same to the last bit however it is
// added up: by the engine's sort, by its walk of an index or here.
class KopeckSum {
public:
    // The aggregate of `column` in a statement that gives the same sum;
    // a plain sum unless `inKopecks` (SUMMA is not double precision).
    static QString of(const QString& column, bool inKopecks = true);

    void add(double amount);
    // Another sum's amounts added to these.
    void merge(const KopeckSum& other);
    // Whether the sum is the statement's to the last bit whatever order
    // the engine takes: every amount was whole kopecks, and their sum
    // stayed exact.
    bool known() const { return whole_ && magnitude_ < 0x1p53; }
    // As the statement gives it: nothing where no amount was added.
    std::optional<double> value() const;

private:
    double kopecks_ = 0;
    double rest_ = 0; // what the amounts hold beyond whole kopecks
    double magnitude_ = 0; // of every amount in kopecks
    bool whole_ = true;
    bool any_ = false;
};

} // namespace tally::ledger
