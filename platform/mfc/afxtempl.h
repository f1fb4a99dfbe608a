// The framework's growable array. An index outside the elements (negative,
// or at or beyond the size where an element must exist) raises the
// framework's invalid-argument exception; nothing changes then.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/mfc/afx.h"

template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject {
public:
    CArray() = default;

    ptrdiff_t GetSize() const { return static_cast<ptrdiff_t>(items_.size()); }
    ptrdiff_t GetCount() const { return GetSize(); }
    ptrdiff_t GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return items_.empty(); }
    ptrdiff_t GetGrowBy() const { return growBy_; }

    // Resizes to n elements (new ones value-initialised); growBy, when not
    // negative, becomes the step by which the storage grows.
    void SetSize(ptrdiff_t n, ptrdiff_t growBy = -1) {
        if (n < 0) AfxThrowInvalidArgException();
        if (growBy >= 0) growBy_ = growBy;
        Reserve(n);
        items_.resize(static_cast<size_t>(n));
    }
    void RemoveAll() {
        items_.clear();
        items_.shrink_to_fit();
    }
    void FreeExtra() { items_.shrink_to_fit(); }
    size_t GetCapacity() const { return items_.capacity(); }

    TYPE& ElementAt(ptrdiff_t i) {
        Check(i);
        return items_[static_cast<size_t>(i)];
    }
    const TYPE& GetAt(ptrdiff_t i) const {
        Check(i);
        return items_[static_cast<size_t>(i)];
    }
    void SetAt(ptrdiff_t i, ARG_TYPE v) { ElementAt(i) = v; }
    TYPE& operator[](ptrdiff_t i) { return ElementAt(i); }
    const TYPE& operator[](ptrdiff_t i) const { return GetAt(i); }
    TYPE* GetData() { return items_.data(); }

    ptrdiff_t Add(ARG_TYPE v) {
        Reserve(GetSize() + 1);
        items_.push_back(v);
        return GetSize() - 1;
    }
    // Inserts count copies at index; an index beyond the end first grows
    // the array to it.
    void InsertAt(ptrdiff_t index, ARG_TYPE v, ptrdiff_t count = 1) {
        if (index < 0 || count <= 0) AfxThrowInvalidArgException();
        const TYPE copy = v;
        if (index > GetSize()) SetSize(index);
        Reserve(GetSize() + count);
        items_.insert(items_.begin() + index, static_cast<size_t>(count), copy);
    }
    void RemoveAt(ptrdiff_t index, ptrdiff_t count = 1) {
        if (index < 0 || count < 0 || index + count > GetSize()) AfxThrowInvalidArgException();
        items_.erase(items_.begin() + index, items_.begin() + index + count);
    }

private:
    void Check(ptrdiff_t i) const {
        if (i < 0 || i >= GetSize()) AfxThrowInvalidArgException();
    }
    void Reserve(ptrdiff_t n) {
        if (static_cast<size_t>(n) <= items_.capacity()) return;
        const ptrdiff_t step = growBy_ > 0 ? growBy_ : std::max<ptrdiff_t>(4, GetSize() / 8);
        items_.reserve(static_cast<size_t>(std::max(n, GetSize() + step)));
    }

    std::vector<TYPE> items_;
    ptrdiff_t growBy_ = -1;
};
