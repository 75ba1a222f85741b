#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

namespace tally::test {

// A wait for a modal dialog, started by whenModalOpens. It ends when the
// object goes: a dialog that never opened fails the test then, and a
// dialog opened later (by another step or test) is never acted on.
class ModalWait {
public:
    struct State;
    explicit ModalWait(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ModalWait(ModalWait&&) = default;
    ModalWait& operator=(ModalWait&&) = default;
    ~ModalWait();

    // True once the steps ran on the dialog.
    bool done() const;
    // True once the wait is over: the steps closed the dialog, or the
    // deadline failed the test.
    bool ended() const;

    static ModalWait start(const char* dialogClass, std::function<bool(QWidget*)> tryRun,
                           std::chrono::milliseconds deadline);

private:
    std::shared_ptr<State> state_;
};

// Runs `steps` on the modal dialog of type T as soon as it is open; the
// dialog's own event loop carries the call. If no such dialog opens within
// the deadline, the test fails and whatever modal window holds the test is
// closed, so the test goes on to its end instead of waiting for ever; the
// same happens when the steps leave the dialog open past the deadline.
template <class T>
[[nodiscard]] ModalWait whenModalOpens(std::function<void(T&)> steps,
                                       std::chrono::milliseconds deadline = std::chrono::seconds(5))
{
    return ModalWait::start(
        T::staticMetaObject.className(),
        [steps = std::move(steps)](QWidget* active) {
            auto* dialog = qobject_cast<T*>(active);
            if (!dialog)
                return false;
            steps(*dialog);
            return true;
        },
        deadline);
}

} // namespace tally::test
