#pragma once

class QMdiSubWindow;

namespace tally::widgets {

// Keeps a document window within reach in its area: the size it asks for
// (its size hint) is its minimum while the area has room for it; in a
// smaller area it takes the area's size (its content then scrolls) and is
// moved back inside, now and whenever the area shrinks.
void keepWithinArea(QMdiSubWindow* window);

} // namespace tally::widgets
