#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace tally::widgets {

// The application's general error display: the error's text (with a full
// stop added after a letter, digit or any sign that sorts after "."), the
// executable's name as title, the error icon and OK.
class ErrorDisplay {
public:
    static QString title();
    static QString withFullStop(const QString& text);
    static void show(const QString& text);
    static void show(const std::exception& error);
    static void showCurrentException(); // inside a catch block
};

// Runs a handler the user triggered; an error is shown and the program goes
// on. No exception ever reaches Qt's event loop.
template <class F>
void guarded(F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        ErrorDisplay::showCurrentException();
    }
}

// A slot for connect(): the member handler, run guarded.
template <class Obj>
auto guardedSlot(Obj* object, void (Obj::*handler)())
{
    return [object, handler] { guarded([&] { (object->*handler)(); }); };
}

} // namespace tally::widgets
