// One move-only owner for every kind of handle. The traits say what "no
// handle" is and how to close one, since Windows is not consistent about the
// first (OpenProcess gives null, CreateToolhelp32Snapshot -1).
#pragma once

#include <utility>

namespace quillon::platform {

template <typename Traits>
class unique_resource {
public:
    using value_type = typename Traits::value_type;

    unique_resource() noexcept = default;
    explicit unique_resource(value_type value) noexcept : value_(value) {}
    ~unique_resource() { reset(); }

    unique_resource(unique_resource&& other) noexcept : value_(other.release()) {}
    unique_resource& operator=(unique_resource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_resource(const unique_resource&) = delete;
    unique_resource& operator=(const unique_resource&) = delete;

    value_type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::invalid(); }

    value_type release() noexcept { return std::exchange(value_, Traits::invalid()); }

    void reset(value_type value = Traits::invalid()) noexcept {
        const value_type old = std::exchange(value_, value);
        if (old != Traits::invalid()) Traits::close(old);
    }

    // For an out-parameter: closes what is held, then hands out the slot.
    value_type* put() noexcept {
        reset();
        return &value_;
    }

private:
    value_type value_ = Traits::invalid();
};

}  // namespace quillon::platform
