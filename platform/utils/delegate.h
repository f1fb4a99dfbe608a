// Bound callables: an object and one of its member functions, a free function,
// or an owned functor. Two delegates are equal when they call the same
// function on the same object.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace VtlUtils {

// Type-erased form of a delegate, as kept by a property store.
struct DelegateMemento {
    static constexpr size_t kFnSize = 16;
    void* object = nullptr;
    unsigned char function[kFnSize] = {};
    void (*thunk)() = nullptr;
    std::shared_ptr<void> keep; // owns a bound functor, when there is one

    bool IsEmpty() const { return thunk == nullptr; }
    bool operator==(const DelegateMemento& o) const {
        return object == o.object && std::memcmp(function, o.function, kFnSize) == 0 &&
               (thunk == nullptr) == (o.thunk == nullptr);
    }
    bool operator<(const DelegateMemento& o) const {
        auto a = reinterpret_cast<uintptr_t>(object), b = reinterpret_cast<uintptr_t>(o.object);
        if (a != b) return a < b;
        return std::memcmp(function, o.function, kFnSize) < 0;
    }
};

template <class Sig> class Delegate;

template <class R, class... A> class Delegate<R(A...)> {
    using Thunk = R (*)(void*, const unsigned char*, A...);

public:
    Delegate() = default;

    template <class T> Delegate(T* obj, R (T::*mf)(A...)) {
        static_assert(sizeof(mf) <= DelegateMemento::kFnSize);
        if (!obj || !mf) return;
        m_.object = obj;
        std::memcpy(m_.function, &mf, sizeof(mf));
        m_.thunk = reinterpret_cast<void (*)()>(&InvokeMember<T, R (T::*)(A...)>);
    }
    template <class T> Delegate(const T* obj, R (T::*mf)(A...) const) {
        static_assert(sizeof(mf) <= DelegateMemento::kFnSize);
        if (!obj || !mf) return;
        m_.object = const_cast<T*>(obj);
        std::memcpy(m_.function, &mf, sizeof(mf));
        m_.thunk = reinterpret_cast<void (*)()>(&InvokeMember<const T, R (T::*)(A...) const>);
    }
    Delegate(R (*fn)(A...)) {
        if (!fn) return;
        std::memcpy(m_.function, &fn, sizeof(fn));
        m_.thunk = reinterpret_cast<void (*)()>(&InvokeFree);
    }
    // Wraps any callable; the delegate owns a copy. Copies of the delegate
    // share it and compare equal to each other.
    template <class F> static Delegate FromCallable(F f) {
        Delegate d;
        auto holder = std::make_shared<F>(std::move(f));
        d.m_.object = holder.get();
        d.m_.keep = holder;
        d.m_.thunk = reinterpret_cast<void (*)()>(&InvokeFunctor<F>);
        return d;
    }

    explicit Delegate(const DelegateMemento& m) : m_(m) {}
    const DelegateMemento& GetMemento() const { return m_; }

    bool IsEmpty() const { return m_.IsEmpty(); }
    explicit operator bool() const { return !IsEmpty(); }
    void* GetObject() const { return m_.object; }

    R operator()(A... a) const {
        return reinterpret_cast<Thunk>(m_.thunk)(m_.object, m_.function, std::forward<A>(a)...);
    }

    bool operator==(const Delegate& o) const { return m_ == o.m_; }
    bool operator!=(const Delegate& o) const { return !(m_ == o.m_); }
    bool operator<(const Delegate& o) const { return m_ < o.m_; }

private:
    // GCC cannot tell that a member pointer copied out of the memento may be
    // non-virtual and, on objects smaller than a vtable pointer, warns about
    // the virtual-call path reading past the object.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
    template <class T, class MF> static R InvokeMember(void* o, const unsigned char* fn, A... a) {
        MF mf;
        std::memcpy(&mf, fn, sizeof(mf));
        return (static_cast<T*>(o)->*mf)(std::forward<A>(a)...);
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    static R InvokeFree(void*, const unsigned char* fn, A... a) {
        R (*f)(A...);
        std::memcpy(&f, fn, sizeof(f));
        return f(std::forward<A>(a)...);
    }
    template <class F> static R InvokeFunctor(void* o, const unsigned char*, A... a) {
        return (*static_cast<F*>(o))(std::forward<A>(a)...);
    }

    DelegateMemento m_;
};

template <class T, class R, class... A> Delegate<R(A...)> MakeDelegate(T* obj, R (T::*mf)(A...)) {
    return Delegate<R(A...)>(obj, mf);
}
template <class T, class R, class... A> Delegate<R(A...)> MakeDelegate(const T* obj, R (T::*mf)(A...) const) {
    return Delegate<R(A...)>(obj, mf);
}

} // namespace VtlUtils
