#pragma once

#include "ledger/ledger.h"

#include <QAbstractTableModel>
#include <QList>

namespace tally::search {

// The entries a find gave, one row each, in the order given: year, month,
// project, kind, day, name and amount, as the sheets write them.
class FoundModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { YearCol, MonthCol, ProjectCol, KindCol, DayCol, NameCol, AmountCol, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(QList<tally::ledger::FoundEntry> entries);
    const QList<tally::ledger::FoundEntry>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // What a cell shows.
    static QString text(const tally::ledger::FoundEntry& found, int column);

private:
    QList<tally::ledger::FoundEntry> entries_;
};

} // namespace tally::search
