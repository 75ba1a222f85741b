#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace tally::test {

// Runs `steps` on the modal dialog of type T as soon as it is open; the
// dialog's own event loop carries the call.
template <class T>
void whenModalOpens(std::function<void(T&)> steps)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [steps, poll] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget()))
            steps(*dialog);
        else
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace tally::test
