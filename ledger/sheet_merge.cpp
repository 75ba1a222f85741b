#include "ledger/sheet_merge.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tally::ledger {
namespace {

QStringView withoutTrailingBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return QStringView(s).left(n);
}

bool sameAmount(const std::optional<double>& a, const std::optional<double>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    // A grid shows 15 digits: the amount read back from it may differ there.
    return *a == *b || std::fabs(*a - *b) <= 1e-12 * std::max({1.0, std::fabs(*a), std::fabs(*b)});
}

// For each element of `a`, the element of `b` it is paired with in a
// longest common subsequence, or -1.
std::vector<int> commonRows(const QList<Entry>& a, const QList<Entry>& b)
{
    const size_t n = size_t(a.size());
    const size_t m = size_t(b.size());
    std::vector<std::vector<int>> len(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            len[i][j] = sameEntry(a[qsizetype(i)], b[qsizetype(j)]) ? len[i + 1][j + 1] + 1
                                                                     : std::max(len[i + 1][j], len[i][j + 1]);
    std::vector<int> pair(n, -1);
    size_t i = 0;
    size_t j = 0;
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

// Where both sides only changed rows in place (no row added or deleted),
// each row merges on its own: two different rows changed are no conflict.
QList<MergePiece> mergeStretchByRow(const QList<Entry>& shown, const QList<Entry>& here, const QList<Entry>& stored)
{
    if (here.size() != shown.size() || stored.size() != shown.size())
        return {mergeStretch(shown, here, stored)};
    QList<MergePiece> pieces;
    for (qsizetype i = 0; i < shown.size(); ++i)
        pieces.append(mergeStretch({shown[i]}, {here[i]}, {stored[i]}));
    return pieces;
}

} // namespace

bool sameEntry(const Entry& a, const Entry& b)
{
    return a.day == b.day && withoutTrailingBlanks(a.name) == withoutTrailingBlanks(b.name)
        && sameAmount(a.amount, b.amount);
}

bool sameEntries(const QList<Entry>& a, const QList<Entry>& b)
{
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
        addStretch(i, hi, ti);
        merge.pieces.append(MergePiece{{MergedRow{shown[i], RowOrigin::Both}}, false, {}, {}});
        s = i + 1;
        h = hi + 1;
        t = ti + 1;
    }
    addStretch(shown.size(), here.size(), stored.size());
    return merge;
}

SheetChangedElsewhere::SheetChangedElsewhere(const SheetKey& sheet, Sheet stored, std::optional<KindMerge> expenses,
                                             std::optional<KindMerge> income)
    : tally::Error(QStringLiteral("Пока лист был открыт здесь, его сохранили в другом окне или другой программой. "
                                  "Чтобы не затереть те записи, лист не сохранён. На экране теперь сохранённый лист "
                                  "с вашими изменениями поверх, строки оттуда выделены цветом. Проверьте лист и "
                                  "сохраните его снова")),
      sheet(sheet), stored(std::move(stored)), expenses(std::move(expenses)), income(std::move(income))
{
}

} // namespace tally::ledger
