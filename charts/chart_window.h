#pragma once

#include "ledger/ledger.h"

#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>

class QBarSeries;
class QBarSet;
class QCategoryAxis;
class QBarCategoryAxis;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPieSeries;

namespace tally::charts {

// The chart window: for the year chosen in its own list, expenses and
// income of every month (all projects) as bars and the year's expenses by
// project as a pie, amounts in the program's money form. It reads the
// ledger's summaries whenever it opens or the year changes.
class ChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartWindow(tally::ledger::Ledger& ledger, QWidget* parent = nullptr);

    // Fills the year list, choosing this calendar year when it is there
    // (else the first), and draws it.
    void fillYears();
    // Reads the chosen year's summaries and redraws both charts.
    void showYear();
    int selectedYearId() const;

    // The month axis names each month by its first three letters unless
    // two would clash. The texts written over the bars: per month the expenses, then the
    // income; empty where the sum is 0.
    QStringList barLabels() const;

    // The year's expense plan as drawn: a point per planned month (x the
    // month's place on the axis, y the plan of every project together).
    QList<QPointF> expensePlanPoints() const;

    static QIcon icon();
    QSize sizeHint() const override { return {1180, 600}; }

private:
    void showMonths(const QList<tally::ledger::SummaryLine>& months);
    void showProjects(const QList<tally::ledger::SummaryLine>& projects);

    tally::ledger::Ledger& ledger_;
    QLabel* yearLabel_ = nullptr;
    QComboBox* yearBox_ = nullptr;
    QChartView* monthChart_ = nullptr;
    QChartView* projectChart_ = nullptr;
    QBarSeries* monthSeries_ = nullptr;
    QBarSet* expenseBars_ = nullptr;
    QBarSet* incomeBars_ = nullptr;
    QBarCategoryAxis* monthAxis_ = nullptr;
    QCategoryAxis* amountAxis_ = nullptr;
    QPieSeries* projectSeries_ = nullptr;
    QLineSeries* expensePlanLine_ = nullptr;

    QList<tally::ledger::Named> years_;
    QStringList monthNames_; // whole, for the tooltips
};

} // namespace tally::charts
