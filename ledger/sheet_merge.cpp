/*
 * Merges three versions of one list of entries: the rows shown, the rows to be saved here and the
 * rows stored now. Rows of the shown list that survive on both sides serve as fixed points, and
 * each stretch between two of them is merged separately. A stretch changed on one side takes that
 * side's version; one changed on both is split further where possible, and otherwise becomes a
 * conflict holding both versions. The pieces stay in list order, because conflicts are later
 * resolved by position. All comparisons go through one tolerant equality test, so padding and
 * rounding do not count as changes.
 */
#include "ledger/sheet_merge.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tally::ledger {
namespace {

// Strips spaces only, and only at the end, so a name of nothing but blanks equals an empty one.
// The view points into `s`, which must outlive it.
QStringView withoutTrailingBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return QStringView(s).left(n);
}

bool sameAmount(const std::optional<double>& a, const std::optional<double>& b)
{
    // Two missing amounts match, but a missing amount and 0 do not.
    if (!a || !b)
        return a.has_value() == b.has_value();
    // A grid shows 15 digits: the amount read back from it may differ there.
    return *a == *b || std::fabs(*a - *b) <= 1e-12 * std::max({1.0, std::fabs(*a), std::fabs(*b)});
}

// For each element of `a`, the element of `b` it is paired with in a
// longest common subsequence, or -1.
std::vector<int> commonRows(const QList<Entry>& a, const QList<Entry>& b)
{
    // len[i][j] is the length of the longest common subsequence of a from row i on and b from row
    // j on. The extra last row and column stay 0 and stand for an exhausted list. Time and memory
    // grow with the product of both lengths.
    const size_t n = size_t(a.size());
    const size_t m = size_t(b.size());
    std::vector<std::vector<int>> len(n + 1, std::vector<int>(m + 1, 0));
    // Filled from the end, since each cell needs its neighbours at i + 1 and j + 1.
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            len[i][j] = sameEntry(a[qsizetype(i)], b[qsizetype(j)]) ? len[i + 1][j + 1] + 1
                                                                    : std::max(len[i + 1][j], len[i][j + 1]);
    std::vector<int> pair(n, -1);
    size_t i = 0;
    size_t j = 0;
    // Walking forward keeps the paired indexes ascending, which mergeRows needs for its stretches
    // never to run backwards. On a tie the row of `a` is given up: for a = [x, y] and b = [y, x]
    // the result is [-1, 0].
    while (i < n && j < m) {
        if (sameEntry(a[qsizetype(i)], b[qsizetype(j)])) {
            pair[i] = int(j);
            ++i;
            ++j;
        } else if (len[i + 1][j] >= len[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pair;
}

QList<MergedRow> tagged(const QList<Entry>& entries, RowOrigin origin)
{
    QList<MergedRow> rows;
    for (const Entry& e : entries)
        rows.append({e, origin});
    return rows;
}

// One stretch between rows that stayed on both sides.
MergePiece mergeStretch(const QList<Entry>& shown, const QList<Entry>& here, const QList<Entry>& stored)
{
    MergePiece piece;
    // The order of the tests matters. Equal rows added on both sides are caught by the third test,
    // so they are kept once; the test for an empty `shown` would list them twice. A side that
    // deleted the stretch leaves a piece without rows, not a conflict.
    if (sameEntries(here, shown))
        piece.rows = tagged(stored, RowOrigin::Elsewhere);
    else if (sameEntries(stored, shown))
        piece.rows = tagged(here, RowOrigin::Here);
    else if (sameEntries(here, stored))
        piece.rows = tagged(here, RowOrigin::Both);
    else if (shown.isEmpty())
        piece.rows = tagged(stored, RowOrigin::Elsewhere) + tagged(here, RowOrigin::Here);
    else {
        piece.conflict = true;
        piece.here = here;
        piece.elsewhere = stored;
    }
    return piece;
}

// The rows of `shown` that `side` replaced, as [first, end) of shown, and
// what it put there: what is left when their common start and end go.
struct Change {
    qsizetype first = 0;
    qsizetype end = 0;
    QList<Entry> rows;
};

// For shown [a, b, c] and side [a, x, c] this gives first 1, end 2 and rows [x]. A pure insertion
// gives an empty range, where first equals end.
Change changeOf(const QList<Entry>& shown, const QList<Entry>& side)
{
    const qsizetype most = std::min(shown.size(), side.size());
    qsizetype head = 0;
    while (head < most && sameEntry(shown[head], side[head]))
        ++head;
    // The common end may not reach into the common start, or repeated rows would be counted twice:
    // for shown [a, a] and side [a, a, a] the head is 2, the tail stays 0, and the change is one
    // row inserted at 2.
    qsizetype tail = 0;
    while (tail < most - head && sameEntry(shown[shown.size() - 1 - tail], side[side.size() - 1 - tail]))
        ++tail;
    return {head, shown.size() - tail, side.mid(head, side.size() - tail - head)};
}

// Both sides changed a stretch: where they touched different rows, both
// changes apply; where only rows were changed in place, each row merges on
// its own; otherwise the user chooses.
QList<MergePiece> mergeBothChanged(const QList<Entry>& shown, const QList<Entry>& here, const QList<Entry>& stored)
{
    const Change mine = changeOf(shown, here);
    const Change theirs = changeOf(shown, stored);
    // The ranges are half-open, so changes to neighbouring rows do not overlap: for shown [a, b],
    // here [x, b] and stored [a, y] they are [0, 1) and [1, 2), and the result is x, y.
    if (mine.end <= theirs.first || theirs.end <= mine.first) {
        // The stored change first where both begin at one place.
        const bool theirsFirst = theirs.first < mine.first || (theirs.first == mine.first && theirs.end <= mine.end);
        const Change& first = theirsFirst ? theirs : mine;
        const Change& second = theirsFirst ? mine : theirs;
        // Taking the earlier change first keeps second.first - first.end from going negative;
        // mid() would read a negative length as everything to the end.
        MergePiece piece;
        piece.rows = tagged(shown.mid(0, first.first), RowOrigin::Both)
                     + tagged(first.rows, theirsFirst ? RowOrigin::Elsewhere : RowOrigin::Here)
                     + tagged(shown.mid(first.end, second.first - first.end), RowOrigin::Both)
                     + tagged(second.rows, theirsFirst ? RowOrigin::Here : RowOrigin::Elsewhere)
                     + tagged(shown.mid(second.end), RowOrigin::Both);
        return {piece};
    }
    // With equal lengths, row i is taken to be the same row in all three lists. For shown [a, b],
    // here [x, b] and stored [y, c], row 0 is a conflict, while row 1 takes c from the stored
    // side. A single row is not split, as that would only give the same conflict again.
    if (here.size() == shown.size() && stored.size() == shown.size() && shown.size() > 1) {
        QList<MergePiece> pieces;
        for (qsizetype i = 0; i < shown.size(); ++i)
            pieces.append(mergeStretch({shown[i]}, {here[i]}, {stored[i]}));
        return pieces;
    }
    MergePiece conflict;
    conflict.conflict = true;
    conflict.here = here;
    conflict.elsewhere = stored;
    return {conflict};
}

// A stretch merged as one piece where one side left it alone, as pieces
// otherwise.
QList<MergePiece> mergeStretchByRow(const QList<Entry>& shown, const QList<Entry>& here, const QList<Entry>& stored)
{
    // The finer merge is tried only after the stretch failed as a whole, so it can count on
    // `shown` having rows and on both sides having changed them differently.
    MergePiece piece = mergeStretch(shown, here, stored);
    if (!piece.conflict)
        return {piece};
    return mergeBothChanged(shown, here, stored);
}

} // namespace

bool sameEntry(const Entry& a, const Entry& b)
{
    return a.day == b.day && withoutTrailingBlanks(a.name) == withoutTrailingBlanks(b.name)
           && sameAmount(a.amount, b.amount);
}

bool sameEntries(const QList<Entry>& a, const QList<Entry>& b)
{
    // With both ends given, std::equal returns false for lists of different lengths instead of
    // reading past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameEntry);
}

bool KindMerge::hasConflict() const
{
    return conflictCount() > 0;
}

int KindMerge::conflictCount() const
{
    return int(std::count_if(pieces.begin(), pieces.end(), [](const MergePiece& p) { return p.conflict; }));
}

QList<MergedRow> KindMerge::rows(const QList<bool>& keepHere) const
{
    QList<MergedRow> rows;
    // Counts conflicts, not pieces, as keepHere has one answer per conflict. Conflicts beyond its
    // end keep this window's version: with two conflicts and keepHere = {false}, the first takes
    // the stored rows and the second the rows from here.
    qsizetype conflict = 0;
    for (const MergePiece& piece : pieces) {
        if (!piece.conflict) {
            rows += piece.rows;
            continue;
        }
        const bool here = conflict < keepHere.size() ? keepHere[conflict] : true;
        ++conflict;
        rows += here ? tagged(piece.here, RowOrigin::Here) : tagged(piece.elsewhere, RowOrigin::Elsewhere);
    }
    return rows;
}

// For shown [a, b, c], here [a, x, c] and stored [a, b, c, d], the fixed points are a and c. The
// stretch between them takes x from here, the one after c takes d from the stored side, and the
// result is a, x, c, d.
KindMerge mergeRows(const QList<Entry>& shown, const QList<Entry>& here, const QList<Entry>& stored)
{
    const std::vector<int> toHere = commonRows(shown, here);
    const std::vector<int> toStored = commonRows(shown, stored);
    KindMerge merge;
    qsizetype s = 0; // next row of each list not yet merged
    qsizetype h = 0;
    qsizetype t = 0;
    const auto addStretch = [&](qsizetype sEnd, qsizetype hEnd, qsizetype tEnd) {
        if (sEnd == s && hEnd == h && tEnd == t)
            return;
        // A stretch deleted by one side and untouched by the other yields no rows and is dropped
        // here. A conflict is kept even where one version is empty, since the user must still
        // choose.
        for (MergePiece& piece :
             mergeStretchByRow(shown.mid(s, sEnd - s), here.mid(h, hEnd - h), stored.mid(t, tEnd - t)))
            if (piece.conflict || !piece.rows.isEmpty())
                merge.pieces.append(std::move(piece));
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const int hi = toHere[size_t(i)];
        const int ti = toStored[size_t(i)];
        if (hi < 0 || ti < 0)
            continue; // a row one side changed or deleted
        // The rows before the fixed point go in first, then the point itself, and only then do the
        // three positions move past it.
        addStretch(i, hi, ti);
        merge.pieces.append(MergePiece{{MergedRow{shown[i], RowOrigin::Both}}, false, {}, {}});
        s = i + 1;
        h = hi + 1;
        t = ti + 1;
    }
    // The rows after the last fixed point, or the whole lists where there is none; without this,
    // rows added at the end would be lost.
    addStretch(shown.size(), here.size(), stored.size());
    return merge;
}

// The text tells the user that the merged sheet is already on the screen with the stored rows
// coloured, so whoever shows it must also put the carried merge there.
SheetChangedElsewhere::SheetChangedElsewhere(const SheetKey& sheet, Sheet stored, std::optional<KindMerge> expenses,
                                             std::optional<KindMerge> income)
    : tally::Error(QStringLiteral("Пока лист был открыт здесь, его сохранили в другом окне или другой программой. "
                                  "Чтобы не затереть те записи, лист не сохранён. На экране теперь сохранённый лист "
                                  "с вашими изменениями поверх, строки оттуда выделены цветом. Проверьте лист и "
                                  "сохраните его снова")),
      sheet(sheet),
      stored(std::move(stored)),
      expenses(std::move(expenses)),
      income(std::move(income))
{
}

} // namespace tally::ledger
