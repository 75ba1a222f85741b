#pragma once

#include <QWidget>
#include <array>

class QToolButton;

namespace tally::widgets {

// The bar of ten buttons under a data grid.
class Navigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit Navigator(QWidget* parent = nullptr);

    QToolButton* button(Button which) const { return buttons_[which]; }
    // Hints in button order; empty strings show none.
    void setHints(const QStringList& hints);

signals:
    void clicked(tally::widgets::Navigator::Button which);

private:
    std::array<QToolButton*, ButtonCount> buttons_{};
};

} // namespace tally::widgets
