/*
 * Polls for a modal dialog from the event loop, runs a test's steps on it once, then watches that
 * it closes in time. The returned ModalWait and the timer callbacks share one State, and each poll
 * arms the next until `over` is set. The owner's destructor sets `over` as well, so a timer that
 * fires later does nothing, and the State goes with its last holder.
 */
#include "support/modal.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace tally::test {

struct ModalWait::State {
    QString dialogClass;
    std::function<bool(QWidget*)> tryRun;
    QDeadlineTimer deadline;
    std::chrono::milliseconds allowed{};
    bool ran = false;
    bool over = false;        // ended: by its owner, or failed at the deadline
    // A QPointer turns null when the dialog is deleted, which poll() takes as closed.
    QPointer<QWidget> dialog; // the one the steps ran on
};

namespace {

constexpr int kPollMs = 10;

// Ends a modal window that keeps the test from going on.
void closeModal(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else if (window)
        window->close();
}

void poll(const std::shared_ptr<ModalWait::State>& s)
{
    if (s->over)
        return;
    QWidget* active = QApplication::activeModalWidget();
    if (!s->ran) {
        // False for a modal window of another type, so polling goes on. No timer is pending while
        // the steps run, so an event loop inside them cannot run them twice.
        if (active && s->tryRun(active)) {
            s->ran = true;
            s->dialog = active;
            // The time to close counts from the end of the steps, not from the start.
            s->deadline.setRemainingTime(s->allowed);
        } else if (s->deadline.hasExpired()) {
            s->over = true;
            ADD_FAILURE() << "no " << s->dialogClass.toStdString() << " dialog opened within " << s->allowed.count()
                          << " ms";
            closeModal(active);
            return;
        }
    } else if (!s->dialog || !s->dialog->isVisible()) {
        s->over = true; // done: the steps closed it
        return;
    } else if (s->deadline.hasExpired()) {
        s->over = true;
        ADD_FAILURE() << "the " << s->dialogClass.toStdString() << " dialog was still open " << s->allowed.count()
                      << " ms after the steps";
        closeModal(s->dialog);
        return;
    }
    QTimer::singleShot(kPollMs, qApp, [s] { poll(s); });
}

} // namespace

ModalWait ModalWait::start(const char* dialogClass, std::function<bool(QWidget*)> tryRun,
                           std::chrono::milliseconds deadline)
{
    auto s = std::make_shared<State>();
    s->dialogClass = QString::fromLatin1(dialogClass);
    s->tryRun = std::move(tryRun);
    s->allowed = deadline;
    s->deadline.setRemainingTime(deadline);
    QTimer::singleShot(0, qApp, [s] { poll(s); });
    return ModalWait(s);
}

bool ModalWait::done() const
{
    return state_ && state_->ran;
}

bool ModalWait::ended() const
{
    return state_ && state_->over;
}

ModalWait::~ModalWait()
{
    if (!state_)
        return; // moved from
    // The deadline has reported this case already; it must not fail the test twice.
    const bool failedAlready = state_->over && !state_->ran;
    state_->over = true;
    if (!state_->ran && !failedAlready)
        ADD_FAILURE() << "no " << state_->dialogClass.toStdString() << " dialog opened";
}

} // namespace tally::test
