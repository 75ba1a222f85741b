#include "platform/widgets/tab_strip.h"

#include "platform/widgets/wheel_focus.h"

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
