#pragma once

// The owner of one fbclient interface object. It needs only a declaration
// of the interface, so headers of this layer can hold one without the
// client's own header; it is completed where the object is used.

#include <utility>

namespace tally::db::fb {

// Move-only; releases the object when it goes (dispose() for the objects
// that have no reference count, such as parameter-block builders). Calls
// that end an object themselves on success (free, close, detach, commit,
// rollback) are followed by ended(): then it forgets the object, on
// failure it releases it.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) noexcept : object_(object) {}
    ~Ref() { reset(); }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    void reset(T* object = nullptr) noexcept
    {
        if (object_) {
            if constexpr (requires(T * p) { p->release(); })
                object_->release();
            else
                object_->dispose();
        }
        object_ = object;
    }
    // After a call that ends the object when it succeeds.
    void ended(bool failed) noexcept
    {
        if (failed)
            reset();
        else
            object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

} // namespace tally::db::fb
