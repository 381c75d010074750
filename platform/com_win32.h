// Owners for COM: the apartment, interface pointers, BSTRs and VARIANTs.
#pragma once

#include "platform/unique_resource.h"

#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace quillon::platform {

// Joins the calling thread to a single-threaded apartment for its life, and
// leaves it only if the joining succeeded.
class com_apartment {
public:
    com_apartment() noexcept : result_(::CoInitialize(nullptr)) {}
    ~com_apartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    com_apartment(const com_apartment&) = delete;
    com_apartment& operator=(const com_apartment&) = delete;

private:
    HRESULT result_;
};

template <typename Interface>
class com_ptr {
public:
    com_ptr() noexcept = default;
    ~com_ptr() { reset(); }
    com_ptr(com_ptr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    com_ptr& operator=(com_ptr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    com_ptr(const com_ptr&) = delete;
    com_ptr& operator=(const com_ptr&) = delete;

    Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    void reset() noexcept {
        if (pointer_) std::exchange(pointer_, nullptr)->Release();
    }
    Interface** put() noexcept {
        reset();
        return &pointer_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    Interface* pointer_ = nullptr;
};

struct bstr_traits {
    using value_type = BSTR;
    static BSTR invalid() noexcept { return nullptr; }
    static void close(BSTR text) noexcept { ::SysFreeString(text); }
};
using unique_bstr = unique_resource<bstr_traits>;

class unique_variant {
public:
    unique_variant() noexcept { ::VariantInit(&value_); }
    ~unique_variant() { ::VariantClear(&value_); }
    unique_variant(const unique_variant&) = delete;
    unique_variant& operator=(const unique_variant&) = delete;

    const VARIANT& get() const noexcept { return value_; }
    // For an out-parameter: clears what is held, then hands out the slot.
    VARIANT* put() noexcept {
        ::VariantClear(&value_);
        return &value_;
    }

private:
    VARIANT value_;
};

}  // namespace quillon::platform
