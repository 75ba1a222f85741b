#include "platform/widgets/tab_strip.h"

#include "platform/widgets/wheel_focus.h"

#include <QApplication>
#include <QEvent>
#include <QProxyStyle>
#include <QStyleFactory>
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
    textsWidth_.reset(); // before: the insertion lays the tabs out
    return QTabBar::addTab(text);
}

void TabStrip::removeTab(int index)
{
    Silence s(silent_);
    textsWidth_.reset();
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
    while (count() > 0) {
        textsWidth_.reset();
        QTabBar::removeTab(count() - 1);
    }
    last_ = -1;
}

// The application's style, but a fitting strip's tab padding.
class TabStrip::FitStyle : public QProxyStyle {
public:
    explicit FitStyle(TabStrip* strip) : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
        setParent(strip);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int own = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric != PM_TabBarTabHSpace)
            return own;
        const auto* strip = qobject_cast<const TabStrip*>(widget);
        return strip ? strip->tabPadding(own) : own;
    }
};

void TabStrip::setTabText(int index, const QString& text)
{
    textsWidth_.reset();
    QTabBar::setTabText(index, text);
}

void TabStrip::tabInserted(int index)
{
    textsWidth_.reset();
    QTabBar::tabInserted(index);
}

void TabStrip::tabRemoved(int index)
{
    textsWidth_.reset();
    QTabBar::tabRemoved(index);
}

void TabStrip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        textsWidth_.reset();
    QTabBar::changeEvent(event);
}

int TabStrip::textsWidth() const
{
    if (!textsWidth_) {
        int texts = 0;
        for (int i = 0; i < count(); ++i)
            texts += fontMetrics().horizontalAdvance(tabText(i));
        textsWidth_ = texts;
    }
    return *textsWidth_;
}

void TabStrip::setFitsTabs(bool fits)
{
    fits_ = fits;
    if (fits && !dynamic_cast<FitStyle*>(style()))
        setStyle(new FitStyle(this));
    updateGeometry();
    update();
}

int TabStrip::tabPadding(int stylePadding) const
{
    const bool horizontal =
        shape() == RoundedNorth || shape() == RoundedSouth || shape() == TriangularNorth || shape() == TriangularSouth;
    if (!fits_ || !horizontal || count() == 0)
        return stylePadding;
    const int texts = textsWidth();
    // What the frame of the selected tab takes beside the tabs.
    constexpr int kFrame = 4;
    constexpr int kLeast = 8; // a text never touches its tab's edges
    const int shared = (width() - kFrame - texts) / count();
    return std::clamp(shared, std::min(kLeast, stylePadding), stylePadding);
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
