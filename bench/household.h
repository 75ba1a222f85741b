#pragma once

#include <QDate>
#include <QString>

namespace tally::bench {

struct HouseholdSize {
    QString name;
    int projects;
    int years;
    int expenses; // per project and month
    int income;   // per project and month

    qint64 entries() const { return qint64(projects) * years * 12 * (expenses + income); }
    // tiny, household, large, huge; an unknown name gives projects == 0.
    static HouseholdSize named(const QString& name);
};

// A new database filled with a household of the given size: names from a
// small list, amounts with cents, about one date in ten NULL, a few
// standing operations. The same seed gives the same data.
enum class Schema { Index, NoIndex, Foreign }; // as tallymor-newdb makes it, bare, made by other means
void generateHousehold(const QString& path, const HouseholdSize& size, quint32 seed, Schema schema, const QDate& today);

} // namespace tally::bench
