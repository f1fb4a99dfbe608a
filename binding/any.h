// Type-erased property values (marker lists, selected-marker sets, handler
// delegates, colours, preference values).
//
// An Any holds its value in a holder. Small values (bool, int, VtlStringT)
// live in a holder inside the Any itself; every other value lives in a heap
// holder. Holders carry two flags: with the equality flag the holder compares
// values, with the ordering flag it orders them; without them it answers
// false. Every Any made here holds the flagged form of its type ((1, 1), or
// (1, 0) for sets, which have no order).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include "platform/strings/vtlstring.h"

namespace VtlUtils {

class Any;

// Which holder flags a value type gets.
template <class T> struct AnyHolderFlags {
    static constexpr bool equality = true;
    static constexpr bool ordering = true;
};
template <class K, class H, class E, class A> struct AnyHolderFlags<std::unordered_set<K, H, E, A>> {
    static constexpr bool equality = true;
    static constexpr bool ordering = false;
};

// Which value types live inside the Any.
template <class T>
struct AnyIsInline
    : std::bool_constant<std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, VtlStringT>> {
};

class Any {
public:
    struct null_holder_type {};

    class HolderInterface {
    public:
        virtual ~HolderInterface() = default;
        virtual void CopyInto(Any& target) const = 0;
        virtual void MoveInto(Any& target) = 0;
        virtual void AssignFrom(const HolderInterface& other) = 0;
        virtual bool Equals(const HolderInterface& other) const = 0;
        virtual const std::type_info& Type() const = 0;
        virtual bool Less(const HolderInterface& other) const = 0;
        virtual bool Reserved8() const { return false; }
        virtual void* Reserved9() const { return nullptr; }
    };

    template <class T, bool Eq, bool Ord> class Holder;

    Any() = default;
    Any(const Any& other) {
        if (other.holder()) other.holder()->CopyInto(*this);
    }
    // Moves never allocate: a heap holder changes hands, an inline value is
    // moved into this Any's own storage.
    Any(Any&& other) noexcept { TakeFrom(other); }
    template <class T, class D = std::decay_t<T>,
              class = std::enable_if_t<!std::is_same_v<D, Any> && !std::is_same_v<D, bool>>>
    Any(T&& value) {
        Emplace<D>(std::forward<T>(value));
    }
    explicit Any(bool value) { Emplace<bool>(value); }
    ~Any() { Reset(); }

    Any& operator=(const Any& other);
    Any& operator=(Any&& other) noexcept {
        if (this != &other) {
            Any tmp(std::move(other));
            Swap(tmp);
        }
        return *this;
    }
    Any& operator=(bool value);

    void Swap(Any& other) noexcept;
    bool IsEmpty() const { return holder() == nullptr; }
    bool IsOnHeap() const { return onHeap_; }
    const std::type_info& Type() const { return holder() ? holder()->Type() : typeid(null_holder_type); }
    int operator==(const Any& other) const;
    int operator!=(const Any& other) const { return !(*this == other); }
    // Ordering of two values of the same type (false for different types).
    bool operator<(const Any& other) const {
        return holder() && other.holder() && Type() == other.Type() && holder()->Less(*other.holder());
    }

    template <class T> T* TryGet() {
        if (!holder() || holder()->Type() != typeid(T)) return nullptr;
        return &static_cast<HolderValue<T>*>(holder())->value;
    }
    template <class T> const T* TryGet() const { return const_cast<Any*>(this)->TryGet<T>(); }

    void Reset() noexcept {
        if (onHeap_) {
            delete heap_;
            heap_ = nullptr;
        } else {
            reinterpret_cast<HolderInterface*>(storage_)->~HolderInterface();
            onHeap_ = true;
            heap_ = nullptr;
        }
    }

    // Constructs a value of type T in place, in its flagged holder.
    template <class T, class... Args> void Emplace(Args&&... args);

private:
    // Takes the other's holder into this empty Any; the other is left empty.
    void TakeFrom(Any& other) noexcept {
        if (other.onHeap_) {
            heap_ = other.heap_;
            onHeap_ = true;
            other.heap_ = nullptr;
        } else {
            other.holder()->MoveInto(*this); // inline values move without throwing
            other.Reset();
        }
    }

    template <class T> struct HolderValue : HolderInterface {
        template <class... A> explicit HolderValue(A&&... a) : value(std::forward<A>(a)...) {}
        T value;
    };

    HolderInterface* holder() const {
        return onHeap_ ? heap_ : reinterpret_cast<HolderInterface*>(const_cast<unsigned char*>(storage_));
    }

    static constexpr size_t kInlineSize = 48;
    union {
        HolderInterface* heap_ = nullptr;
        alignas(std::max_align_t) unsigned char storage_[kInlineSize];
    };
    bool onHeap_ = true;
};

template <class T, bool Eq, bool Ord> class Any::Holder : public Any::HolderValue<T> {
public:
    using Any::HolderValue<T>::HolderValue;
    void CopyInto(Any& target) const override { target.Emplace<T>(this->value); }
    void MoveInto(Any& target) override { target.Emplace<T>(std::move(this->value)); }
    void AssignFrom(const HolderInterface& other) override {
        if (&other != this) this->value = static_cast<const HolderValue<T>&>(other).value;
    }
    bool Equals(const HolderInterface& other) const override {
        if constexpr (Eq)
            return this->value == static_cast<const HolderValue<T>&>(other).value;
        else
            return false;
    }
    const std::type_info& Type() const override { return typeid(T); }
    bool Less(const HolderInterface& other) const override {
        if constexpr (Ord)
            return this->value < static_cast<const HolderValue<T>&>(other).value;
        else
            return false;
    }
};

template <class T, class... Args> void Any::Emplace(Args&&... args) {
    using H = Holder<T, AnyHolderFlags<T>::equality, AnyHolderFlags<T>::ordering>;
    Reset();
    if constexpr (AnyIsInline<T>::value && sizeof(H) <= kInlineSize) {
        static_assert(std::is_nothrow_move_constructible_v<T>, "inline values must move without throwing");
        // The inline holder overlaps the heap pointer: a construction that
        // throws may have written over it, so the Any is made empty again.
        try {
            new (storage_) H(std::forward<Args>(args)...);
        } catch (...) {
            heap_ = nullptr;
            onHeap_ = true;
            throw;
        }
        onHeap_ = false;
    } else {
        heap_ = new H(std::forward<Args>(args)...);
        onHeap_ = true;
    }
}

inline Any& Any::operator=(const Any& other) {
    if (this == &other) return *this;
    if (!IsEmpty()) {
        if (Type() == other.Type()) {
            holder()->AssignFrom(*other.holder()); // in place: no holder made or freed
        } else {
            Any tmp(other);
            Swap(tmp);
        }
    } else if (!other.IsEmpty()) {
        other.holder()->CopyInto(*this);
    }
    return *this;
}

inline Any& Any::operator=(bool value) {
    if (IsEmpty()) {
        Emplace<bool>(value);
    } else if (auto* b = TryGet<bool>()) {
        *b = value;
    } else {
        Any tmp(value);
        Swap(tmp);
    }
    return *this;
}

inline void Any::Swap(Any& other) noexcept {
    if (this == &other) return;
    if (onHeap_ && other.onHeap_) {
        std::swap(heap_, other.heap_);
        return;
    }
    // At least one inline holder: move the values through a temporary; heap
    // holders change hands and inline values are moved, so nothing allocates.
    Any tmp;
    tmp.TakeFrom(*this);
    TakeFrom(other);
    other.TakeFrom(tmp);
}

inline int Any::operator==(const Any& other) const {
    if (Type() != other.Type()) return 0;
    if (IsEmpty()) return 1;
    return holder()->Equals(*other.holder()) ? 1 : 0;
}

// Typed access: a reference to the held value; std::bad_cast when the Any
// holds another type or nothing.
template <class T> T& AnyCast(Any& a) {
    if (T* p = a.TryGet<T>()) return *p;
    throw std::bad_cast();
}
template <class T> const T& AnyCast(const Any& a) {
    if (const T* p = a.TryGet<T>()) return *p;
    throw std::bad_cast();
}

} // namespace VtlUtils
