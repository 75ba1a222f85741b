#pragma once

#include <QTabBar>
#include <optional>

namespace tally::widgets {

// A tab strip that tells "changing" before the selection moves and
// "changed" after, for user choices only; selecting from code tells nothing.
// The first tab added to an empty strip becomes the selected one.
class TabStrip : public QTabBar {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    // Code changes: no events.
    int addTab(const QString& text);
    void removeTab(int index);
    void setTabIndex(int index);
    int tabIndex() const { return currentIndex(); }
    void clearTabs();
    void setTabText(int index, const QString& text);

    // Tabs that would not fit side by side give up some of their padding
    // first, so every tab stays in view without the scroll arrows as long
    // as the texts with a little padding fit.
    void setFitsTabs(bool fits);
    // The padding a tab gets beside its text: the style's own, or less
    // where the tabs would not fit otherwise.
    int tabPadding(int stylePadding) const;

signals:
    // The old tab is still the selected one. A handler that sets allow to
    // false keeps it selected (for work that could not be saved).
    void changing(bool& allow);
    void changed();

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void changeEvent(QEvent* event) override;

private:
    void onCurrentChanged(int index);
    // The tabs' texts side by side: asked for every tab of every layout,
    // so kept until a text or the font changes.
    int textsWidth() const;

    class FitStyle;
    bool fits_ = false;
    bool silent_ = false;
    int last_ = -1;
    mutable std::optional<int> textsWidth_;
};

} // namespace tally::widgets
