/*
 * Draws one year's ledger summaries as month bars with a dashed plan line and as a pie of
 * projects. The constructor builds the widgets, series and axes once and reads no summaries;
 * fillYears() loads the year list and makes the first drawing. After that a new choice in the year
 * box or a storedChanged event leads to showYear(), which fetches both summaries and hands them to
 * showMonths() and showProjects(). These replace the values inside the lasting series, so nothing
 * of the previous year may stay behind. The painted amounts and barLabels() share one formatting
 * helper.
 */
#include "charts/chart_window.h"

#include "ledger/kopeck_sum.h"

#include "platform/text/clock.h"
#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/wheel_focus.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace tally::charts {

using tally::text::floatToText;
using tally::text::moneyToText;
using tally::widgets::guarded;

namespace {

const QString kMonthTitle = QStringLiteral("Расход и приход по месяцам");
const QString kProjectTitle = QStringLiteral("Расход по проектам");
// Slices smaller than this share carry their label only while hovered.
constexpr double kLabelledShare = 0.03;

// An exact zero gives an empty text, which drawForeground() takes as "draw nothing here".
QString barLabel(double value)
{
    return value == 0 ? QString() : moneyToText(value);
}

// Three letters name a month on a chart axis ("Янв", "Фев", "Май");
// names that would then clash stay whole.
QStringList axisNames(const QStringList& names)
{
    QStringList shortNames;
    for (const QString& n : names)
        shortNames << n.left(3);
    // The set drops duplicates, so a smaller size means a clash: "Месяц 1" and "Месяц 2" both
    // shorten to "Мес", the set holds 1 entry for 2 names, and the whole names are used.
    // QBarCategoryAxis keeps its categories unique, so clashing names would lose a month.
    return QSet<QString>(shortNames.begin(), shortNames.end()).size() == names.size() ? shortNames : names;
}

// 1, 2, 2.5 or 5 times a power of ten, at least `rough`.
double niceStep(double rough)
{
    // The largest power of ten not above `rough`, which must be positive for the logarithm. For
    // 2400 it is 1000; 1000 and 2000 are too small, so the step becomes 2500.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 2.5, 5.0})
        if (m * power >= rough)
            return m * power;
    // Reached when `rough` lies above 5 times the power: 7300 gives 10000.
    return 10 * power;
}

// Bars whose amounts stand over them (below them when negative), turned
// upright so that twelve months of two bars keep them apart.
class LabelledBarView : public QChartView {
public:
    LabelledBarView(QChart* chart, QBarSeries* series, QWidget* parent) : QChartView(chart, parent), series_(series) {}

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override
    {
        QChartView::drawForeground(painter, rect);
        const QList<QBarSet*> sets = series_->barSets();
        if (sets.isEmpty())
            return;
        painter->save();
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter->setFont(small);
        painter->setPen(palette().color(QPalette::WindowText));
        const QFontMetricsF metrics(small);
        const qreal width = series_->barWidth();
        const qreal n = sets.size();
        for (qsizetype s = 0; s < sets.size(); ++s) {
            for (int i = 0; i < sets[s]->count(); ++i) {
                const double value = sets[s]->at(i);
                const QString text = barLabel(value);
                if (text.isEmpty())
                    continue;
                // barWidth() is the share of a month's slot that the whole group takes, split
                // evenly among the sets. With two sets and a width of 0.5 the bar centres of month
                // i lie at i - 0.125 and i + 0.125.
                const qreal x = i - width / 2 + (s + 0.5) / n * width;
                // mapToPosition() answers in the chart's own coordinates, while the foreground is
                // painted in scene coordinates, hence the second mapping.
                const QPointF end = chart()->mapToScene(chart()->mapToPosition(QPointF(x, value), series_));
                // Distance between bar end and text. A negative amount starts at minus its own
                // length so that it ends below the bar: a text 40 long runs from -43 to -3.
                const qreal gap = 3;
                painter->save();
                // After the turn the ascent reaches left of the baseline and the descent right, so
                // the baseline moves right by half their difference to centre the text. With
                // ascent 12 and descent 4 it moves by 4, and the text spans 8 to either side of
                // the bar's middle.
                painter->translate(end.x() + metrics.ascent() / 2 - metrics.descent() / 2, end.y());
                painter->rotate(-90);
                // Along the turned axis "up" the chart is +x.
                painter->drawText(QPointF(value > 0 ? gap : -gap - metrics.horizontalAdvance(text), 0), text);
                painter->restore();
            }
        }
        painter->restore();
    }

private:
    // Not owned: the chart shown by this view owns the series.
    QBarSeries* series_;
};

} // namespace

ChartWindow::ChartWindow(tally::ledger::Ledger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger)
{
    setObjectName(QStringLiteral("ChartForm"));
    setWindowTitle(QStringLiteral("Диаграмма"));
    setWindowIcon(icon());
    setMinimumSize(640, 400); // below this the month labels no longer fit

    yearLabel_ = new QLabel(QStringLiteral("Год:"), this);
    yearLabel_->setObjectName(QStringLiteral("YearLabel"));
    yearBox_ = new QComboBox(this);
    yearBox_->setObjectName(QStringLiteral("YearBox"));
    yearBox_->setAccessibleName(QStringLiteral("Год:"));
    yearBox_->setMinimumWidth(105);
    tally::widgets::wheelOnlyWithFocus(yearBox_);
    yearLabel_->setBuddy(yearBox_);

    expenseBars_ = new QBarSet(QStringLiteral("Расход"));
    expenseBars_->setColor(QColor(0xd0, 0x4a, 0x3c));
    incomeBars_ = new QBarSet(QStringLiteral("Приход"));
    incomeBars_->setColor(QColor(0x3c, 0x9a, 0x4e));
    monthSeries_ = new QBarSeries;
    // The order of appending is the order from left to right. The plan points in showMonths() are
    // shifted left to meet the expense bar, so swapping the sets would put the line over income.
    monthSeries_->append(expenseBars_);
    monthSeries_->append(incomeBars_);
    auto* months = new QChart;
    months->setTitle(kMonthTitle);
    // A series and an axis must both belong to the chart before attachAxis() can join them. The
    // chart also takes ownership of them, as the series does of its bar sets and the view of the
    // chart.
    months->addSeries(monthSeries_);
    monthAxis_ = new QBarCategoryAxis;
    months->addAxis(monthAxis_, Qt::AlignBottom);
    monthSeries_->attachAxis(monthAxis_);
    // A category axis serves as the amount scale because its labels are free text: showMonths()
    // places each one on its value, formatted by floatToText().
    amountAxis_ = new QCategoryAxis;
    amountAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    months->addAxis(amountAxis_, Qt::AlignLeft);
    monthSeries_->attachAxis(amountAxis_);
    // The year's expense plan as a line over the expense bars.
    expensePlanLine_ = new QLineSeries;
    expensePlanLine_->setName(QStringLiteral("План расхода"));
    expensePlanLine_->setPointsVisible(true);
    expensePlanLine_->setPen(QPen(QColor(0x80, 0x20, 0x18), 2, Qt::DashLine));
    months->addSeries(expensePlanLine_);
    expensePlanLine_->attachAxis(monthAxis_);
    expensePlanLine_->attachAxis(amountAxis_);
    months->legend()->setAlignment(Qt::AlignBottom);
    monthChart_ = new LabelledBarView(months, monthSeries_, this);
    monthChart_->setObjectName(QStringLiteral("MonthChart"));
    monthChart_->setAccessibleName(kMonthTitle);
    monthChart_->setRenderHint(QPainter::Antialiasing);
    // The index is checked against monthNames_, which showMonths() replaces together with the
    // bars; the tooltip shows the whole name even where the axis shows three letters.
    connect(monthSeries_, &QBarSeries::hovered, this, [this](bool on, int index, QBarSet* set) {
        if (!on || index < 0 || index >= monthNames_.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(
            QCursor::pos(),
            QStringLiteral("%1, %2: %3").arg(monthNames_[index], set->label().toLower(), moneyToText(set->at(index))),
            monthChart_);
    });

    projectSeries_ = new QPieSeries;
    projectSeries_->setPieSize(0.42); // room for the labels beside it
    auto* projects = new QChart;
    projects->setTitle(kProjectTitle);
    projects->addSeries(projectSeries_);
    projects->legend()->setAlignment(Qt::AlignBottom);
    projectChart_ = new QChartView(projects, this);
    projectChart_->setObjectName(QStringLiteral("ProjectChart"));
    projectChart_->setAccessibleName(kProjectTitle);
    projectChart_->setRenderHint(QPainter::Antialiasing);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("ChartSplitter"));
    splitter->addWidget(monthChart_);
    splitter->addWidget(projectChart_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({760, 420});
    splitter->setChildrenCollapsible(false);

    auto* top = new QHBoxLayout;
    top->addWidget(yearLabel_);
    top->addWidget(yearBox_);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);

    connect(yearBox_, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { showYear(); }); });
    // Redraws the chosen year only; the list of years is refilled by fillYears() alone.
    connect(&ledger_.events(), &tally::ledger::LedgerEvents::storedChanged, this,
            [this] { guarded([this] { showYear(); }); });
}

QIcon ChartWindow::icon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Top plus height is 15 for each bar (8 + 7, 3 + 12, 6 + 9), which is where the ground line
    // runs.
    p.fillRect(2, 8, 3, 7, QColor(0xd0, 0x4a, 0x3c));
    p.fillRect(6, 3, 3, 12, QColor(0x3c, 0x9a, 0x4e));
    p.fillRect(10, 6, 3, 9, QColor(0xd0, 0x4a, 0x3c));
    p.setPen(Qt::darkGray);
    p.drawLine(1, 15, 15, 15);
    return QIcon(pixmap);
}

void ChartWindow::fillYears()
{
    years_ = ledger_.years();
    const QString thisYear = QString::number(tally::text::Clock::today().year());
    int chosen = years_.isEmpty() ? -1 : 0;
    {
        // Clearing, the first addItem() and setCurrentIndex() can each emit currentIndexChanged
        // and redraw a half-filled list. With the signals blocked, the explicit showYear() below
        // does the drawing once.
        const QSignalBlocker quiet(yearBox_);
        yearBox_->clear();
        // Items go in the order of years_, so a box index is also an index into years_;
        // selectedYearId() relies on that.
        for (qsizetype i = 0; i < years_.size(); ++i) {
            yearBox_->addItem(years_[i].name);
            if (years_[i].name == thisYear)
                chosen = int(i);
        }
        yearBox_->setCurrentIndex(chosen);
    }
    showYear();
}

int ChartWindow::selectedYearId() const
{
    // Without a valid choice the id is 0.
    const int index = yearBox_->currentIndex();
    return index >= 0 && index < years_.size() ? years_[index].id : 0;
}

void ChartWindow::showYear()
{
    // With no year chosen the ledger is not asked; empty lists take the usual path and clear both
    // charts.
    if (yearBox_->currentIndex() < 0) {
        showMonths({});
        showProjects({});
        return;
    }
    const qint32 yearId = selectedYearId();
    showMonths(ledger_.yearByMonth(yearId));
    showProjects(ledger_.yearByProject(yearId));
}

void ChartWindow::showMonths(const QList<tally::ledger::SummaryLine>& months)
{
    QStringList names;
    QList<qreal> expenses;
    QList<qreal> income;
    // Both bounds start at 0, so the scale includes the zero line the bars grow from, even if all
    // amounts have one sign.
    double low = 0;
    double high = 0;
    double expenseTotal = 0;
    double incomeTotal = 0;
    QList<QPointF> plan;
    for (const tally::ledger::SummaryLine& m : months) {
        // The name is appended further down, so names.size() is still this month's index: a plan
        // in the third month gets x = 2 - 0.2 = 1.8. A month without a plan adds no point, and the
        // line runs straight between its neighbours.
        if (m.expensePlan) {
            // The expense bar stands left of the middle of its month.
            plan << QPointF(qreal(names.size()) - 0.2, *m.expensePlan);
            low = std::min(low, *m.expensePlan);
            high = std::max(high, *m.expensePlan);
        }
        names << m.name;
        expenses << m.expenses;
        income << m.income;
        low = std::min({low, m.expenses, m.income});
        high = std::max({high, m.expenses, m.income});
        expenseTotal += m.expenses;
        incomeTotal += m.income;
    }
    expenseBars_->remove(0, expenseBars_->count());
    incomeBars_->remove(0, incomeBars_->count());
    expenseBars_->append(expenses);
    expensePlanLine_->replace(plan);
    expensePlanLine_->setVisible(!plan.isEmpty());
    for (QLegendMarker* marker : monthChart_->chart()->legend()->markers(expensePlanLine_))
        marker->setVisible(!plan.isEmpty());
    incomeBars_->append(income);
    monthNames_ = names;
    monthAxis_->clear();
    monthAxis_->append(axisNames(names));

    // Ticks at round amounts, written as the program writes numbers, with
    // room above the highest bar for its upright label.
    if (high == low)
        high = low + 1;
    // Aims at about five steps over the data. For 0 to 12000 the rough step 2400 becomes 2500, and
    // a quarter of the span on top gives 15000 as the upper end. The widening above keeps the span
    // positive for a year without amounts, as niceStep() needs.
    const double step = niceStep((high - low) / 5);
    const double top = std::ceil((high + (high - low) * 0.25) / step) * step;
    const double bottom = std::floor(low / step) * step;
    // Old labels go first, because a category axis takes new ones only with unique texts and
    // rising values.
    for (const QString& label : amountAxis_->categoriesLabels())
        amountAxis_->remove(label);
    // Starting a thousandth of a step lower gives the first category some width, so that `bottom`
    // itself can carry a label.
    amountAxis_->setStartValue(bottom - step / 1000);
    // Repeated addition gathers rounding errors: the tolerance keeps the top tick from being
    // missed, and a tiny remainder near zero is written as 0.
    for (double tick = bottom; tick <= top + step / 1000; tick += step)
        amountAxis_->append(floatToText(std::fabs(tick) < step / 1000 ? 0 : tick), tick);
    amountAxis_->setRange(bottom, top);

    QString description =
        QStringLiteral("Расход за год: %1, приход за год: %2").arg(moneyToText(expenseTotal), moneyToText(incomeTotal));
    if (!plan.isEmpty()) { // what the line over the bars shows
        tally::ledger::KopeckSum planned;
        for (const QPointF& p : plan)
            planned.add(p.y());
        description += QStringLiteral(", план расхода за год: %1").arg(moneyToText(planned.value().value_or(0)));
    }
    monthChart_->setAccessibleDescription(description);
    // The amounts are painted in drawForeground() and are no items of the scene, so the whole
    // viewport is asked to repaint.
    monthChart_->viewport()->update();
}

void ChartWindow::showProjects(const QList<tally::ledger::SummaryLine>& projects)
{
    projectSeries_->clear();
    // The total is needed before the first slice, for its share. Both loops use the same
    // condition, so a slice is divided only by a total above 0.
    double total = 0;
    for (const tally::ledger::SummaryLine& p : projects)
        if (p.expenses > 0)
            total += p.expenses;
    for (const tally::ledger::SummaryLine& p : projects) {
        if (p.expenses <= 0)
            continue; // a pie has no room for nothing or less
        QPieSlice* slice =
            projectSeries_->append(QStringLiteral("%1: %2").arg(p.name, moneyToText(p.expenses)), p.expenses);
        // 500 of 10000 is 0.05 and stays labelled; 200 is 0.02 and shows its label only under the
        // pointer.
        const bool large = p.expenses / total >= kLabelledShare;
        slice->setLabelVisible(large);
        // The slice is also the connection's context, so the connection ends when clear() deletes
        // the slice and the captured pointer is not used afterwards.
        connect(slice, &QPieSlice::hovered, slice, [slice, large](bool on) {
            slice->setExploded(on);
            slice->setLabelVisible(on || large);
        });
    }
    projectChart_->chart()->setTitle(total > 0 ? kProjectTitle : kProjectTitle + QStringLiteral(": расхода нет"));
    // The sum covers the drawn slices only; projects at or below zero are left out of it.
    projectChart_->setAccessibleDescription(QStringLiteral("Расход за год: %1").arg(moneyToText(total)));
}

QList<QPointF> ChartWindow::expensePlanPoints() const
{
    return expensePlanLine_->points();
}

QStringList ChartWindow::barLabels() const
{
    QStringList out;
    // One index serves both sets because showMonths() fills them from the same list. A month with
    // expenses but no income yields its amount followed by an empty text.
    for (int i = 0; i < expenseBars_->count(); ++i)
        out << barLabel(expenseBars_->at(i)) << barLabel(incomeBars_->at(i));
    return out;
}

} // namespace tally::charts
