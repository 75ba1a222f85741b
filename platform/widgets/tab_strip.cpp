#include "platform/widgets/tab_strip.h"

#include "platform/widgets/wheel_focus.h"

#include <algorithm>

namespace tally::widgets {

namespace {

// Sets a flag for a scope; restores the old value after.
class Silence {
public:
    explicit Silence(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~Silence() { flag_ = old_; }

private:
    bool& flag_;
    bool old_;
};

} // namespace

TabStrip::TabStrip(QWidget* parent) : QTabBar(parent)
{
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    wheelOnlyWithFocus(this); // scrolling past the strip never switches the view
    connect(this, &QTabBar::currentChanged, this, &TabStrip::onCurrentChanged);
}

int TabStrip::addTab(const QString& text)
{
    Silence s(silent_);
    return QTabBar::addTab(text);
}

void TabStrip::removeTab(int index)
{
    Silence s(silent_);
    QTabBar::removeTab(index);
    last_ = currentIndex();
}

void TabStrip::setTabIndex(int index)
{
    Silence s(silent_);
    setCurrentIndex(index);
    last_ = currentIndex();
}

void TabStrip::clearTabs()
{
    Silence s(silent_);
    while (count() > 0)
        QTabBar::removeTab(count() - 1);
    last_ = -1;
}

void TabStrip::setFitsTabs(bool fits)
{
    fits_ = fits;
    updateGeometry();
    update();
}

QSize TabStrip::tabSizeHint(int index) const
{
    const QSize natural = QTabBar::tabSizeHint(index);
    const bool horizontal = shape() == RoundedNorth || shape() == RoundedSouth || shape() == TriangularNorth
        || shape() == TriangularSouth;
    if (!fits_ || !horizontal || count() == 0)
        return natural;
    int wanted = 0;
    int texts = 0;
    for (int i = 0; i < count(); ++i) {
        wanted += QTabBar::tabSizeHint(i).width();
        texts += fontMetrics().horizontalAdvance(tabText(i));
    }
    if (wanted <= width())
        return natural;
    // The room beyond the texts, shared out in proportion to each tab's
    // own padding; texts that do not fit keep the scroll arrows.
    const int padding = wanted - texts;
    const int room = std::max(0, width() - texts - 2); // the frame of the selected tab
    const int text = fontMetrics().horizontalAdvance(tabText(index));
    const int own = natural.width() - text;
    return {text + int(qint64(own) * room / std::max(1, padding)), natural.height()};
}

void TabStrip::onCurrentChanged(int index)
{
    if (silent_) {
        last_ = index;
        return;
    }
    // The user moved the selection. Put the old tab back for the "changing"
    // handlers, which read the tab being left, then move on.
    const int target = index;
    {
        Silence s(silent_);
        setCurrentIndex(last_);
    }
    bool allow = true;
    emit changing(allow);
    if (!allow)
        return;
    {
        Silence s(silent_);
        setCurrentIndex(target);
    }
    last_ = target;
    emit changed();
}

} // namespace tally::widgets
