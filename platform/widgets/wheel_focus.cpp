/*
 * Keeps the wheel from changing a widget that lacks the keyboard focus, through one event filter
 * that the widgets passed in share.
 */
#include "platform/widgets/wheel_focus.h"

#include <QEvent>
#include <QWidget>

namespace tally::widgets {
namespace {

class WheelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel && watched->isWidgetType() && !static_cast<QWidget*>(watched)->hasFocus()) {
            // Ignored and taken: the application hands it on to the parent.
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

void wheelOnlyWithFocus(QWidget* widget)
{
    // Created on the first call and never deleted; it holds no state, so one object can serve
    // every widget.
    static auto* filter = new WheelFilter;
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(filter);
}

} // namespace tally::widgets
