#pragma once

class QWidget;

namespace tally::widgets {

// The wheel over `widget` changes it only while it has the keyboard focus
// (the wheel itself never gives it); otherwise the wheel goes on to what
// is under it, so scrolling past a list or a tab strip changes nothing.
void wheelOnlyWithFocus(QWidget* widget);

} // namespace tally::widgets
