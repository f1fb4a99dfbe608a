// Static type descriptors of property values, getters, setters and commands.
#pragma once

#include <type_traits>
#include <typeinfo>

#include "platform/databinding/runtime_type_base.h"

template <class T> class runtime_type final : public runtime_type_base {
public:
    // The one descriptor of T.
    static const runtime_type& Instance() {
        static const runtime_type instance;
        return instance;
    }
    bool IsNot(const runtime_type_base& other) const override { return !IsSame(other); }
    // True exactly when the other descriptor describes the very same T
    // (T and T const are different here).
    bool IsSame(const runtime_type_base& other) const override {
        return dynamic_cast<const runtime_type<T>*>(&other) != nullptr;
    }
    bool IsConst() const override { return std::is_const_v<T>; }
    bool IsFunction() const override {
        return std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;
    }
    const runtime_type_base& PlainType() const override {
        return runtime_type<std::remove_const_t<T>>::Instance();
    }
    const std::type_info& ValueType() const override { return typeid(std::remove_const_t<T>); }

private:
    runtime_type() = default;
};
