#pragma once

#include <QWidget>

// The accounting window: a child of the main window's document area in
// which a year, a month and a project are chosen.
class TBuhForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 826;
    static constexpr int kClientHeight = 612;

    explicit TBuhForm(QWidget* parent = nullptr);
};
