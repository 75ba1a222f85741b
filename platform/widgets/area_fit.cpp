/*
 * Watches the viewport of a window's MDI area and fits the window to it again on each resize or
 * show. The AreaFit object is a child of the window, so the watching ends when the window is
 * destroyed.
 */
#include "platform/widgets/area_fit.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>

namespace tally::widgets {

namespace {

class AreaFit : public QObject {
public:
    AreaFit(QMdiSubWindow* window, QWidget* viewport) : QObject(window), window_(window), viewport_(viewport)
    {
        viewport->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit();
        return false;
    }

private:
    void fit()
    {
        // A hidden area has no size of its own yet.
        if (!viewport_ || !viewport_->isVisible())
            return;
        const QSize room = viewport_->size();
        if (room.isEmpty())
            return;
        // Worked out again at each fit, so the minimum grows back to the size hint once the area
        // has room.
        window_->setMinimumSize(window_->sizeHint().boundedTo(room));
        if (window_->isMaximized() || window_->isMinimized())
            return;
        QRect place = window_->geometry();
        place.setSize(place.size().boundedTo(room));
        // place is no larger than room by now, which keeps the upper bound at 0 or more, as
        // std::clamp needs. In a room 800 wide, a window 300 wide at left 600 moves to 500.
        place.moveLeft(std::clamp(place.left(), 0, room.width() - place.width()));
        place.moveTop(std::clamp(place.top(), 0, room.height() - place.height()));
        if (place != window_->geometry())
            window_->setGeometry(place);
    }

    QMdiSubWindow* window_;
    QPointer<QWidget> viewport_;
};

} // namespace

void keepWithinArea(QMdiSubWindow* window)
{
    if (QMdiArea* area = window->mdiArea())
        new AreaFit(window, area->viewport());
}

} // namespace tally::widgets
