// Wide string class of the platform layer. Text is kept as wchar_t in memory;
// it becomes UTF-16LE only where a file is written or read (see utf16.h).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>

namespace VtlPlatform {

template <class C> class VtlStringViewT {
public:
    using view_type = std::basic_string_view<C>;
    constexpr VtlStringViewT() = default;
    constexpr VtlStringViewT(const C* s) : v_(s ? view_type(s) : view_type()) {}
    constexpr VtlStringViewT(const C* s, size_t n) : v_(s, n) {}
    constexpr VtlStringViewT(view_type v) : v_(v) {}
    VtlStringViewT(const std::basic_string<C>& s) : v_(s) {}

    const C* data() const { return v_.data(); }
    size_t GetLength() const { return v_.size(); }
    size_t size() const { return v_.size(); }
    bool IsEmpty() const { return v_.empty(); }
    view_type view() const { return v_; }
    C operator[](size_t i) const { return v_[i]; }

private:
    view_type v_;
};

int CompareOrdinal(std::wstring_view a, std::wstring_view b);       // <0, 0, >0
int CompareOrdinalNoCase(std::wstring_view a, std::wstring_view b); // simple case folding
std::wstring VFormat(const wchar_t* fmt, va_list ap);               // vswprintf into a string
std::wstring TrimmedCopy(std::wstring_view s);                      // without blanks at both ends

template <class C> class VtlStringT {
public:
    using string_type = std::basic_string<C>;

    VtlStringT() = default;
    VtlStringT(const C* s) : s_(s ? s : empty()) {}
    VtlStringT(const C* s, size_t n) : s_(s, n) {}
    VtlStringT(string_type s) : s_(std::move(s)) {}
    VtlStringT(VtlStringViewT<C> v) : s_(v.view()) {}
    VtlStringT(std::basic_string_view<C> v) : s_(v) {}

    // Access
    const C* c_str() const { return s_.c_str(); }
    operator const C*() const { return s_.c_str(); }
    const string_type& str() const { return s_; }
    string_type& str() { return s_; }
    VtlStringViewT<C> View() const { return VtlStringViewT<C>(s_); }
    size_t GetLength() const { return s_.size(); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    C GetAt(size_t i) const { return s_.at(i); }

    // Comparison: Compare is case-sensitive; CompareNoCase folds case.
    // CompareCase(other, caseSensitive) picks one of the two.
    int Compare(VtlStringViewT<C> o) const { return CompareOrdinal(s_, o.view()); }
    int CompareNoCase(VtlStringViewT<C> o) const { return CompareOrdinalNoCase(s_, o.view()); }
    int CompareCase(VtlStringViewT<C> o, bool caseSensitive = true) const {
        return caseSensitive ? Compare(o) : CompareNoCase(o);
    }
    bool operator==(const VtlStringT& o) const { return s_ == o.s_; }
    bool operator!=(const VtlStringT& o) const { return s_ != o.s_; }
    bool operator<(const VtlStringT& o) const { return s_ < o.s_; }
    bool operator==(const C* o) const { return s_ == (o ? o : empty()); }

    // Building
    VtlStringT& operator+=(const VtlStringT& o) {
        s_ += o.s_;
        return *this;
    }
    VtlStringT& operator+=(const C* o) {
        if (o) s_ += o;
        return *this;
    }
    VtlStringT& operator+=(C c) {
        s_ += c;
        return *this;
    }
    friend VtlStringT operator+(VtlStringT a, const VtlStringT& b) {
        a += b;
        return a;
    }
    friend VtlStringT operator+(VtlStringT a, const C* b) {
        a += b;
        return a;
    }
    friend VtlStringT operator+(const C* a, const VtlStringT& b) {
        VtlStringT r(a);
        r += b;
        return r;
    }

    // printf-style formatting (wide format text, %s takes wchar_t const*).
    void FormatV(const C* fmt, va_list ap) { s_ = VFormat(fmt, ap); }
    void Format(const C* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        s_ = VFormat(fmt, ap);
        va_end(ap);
    }
    static VtlStringT Formatted(const C* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        VtlStringT r(VFormat(fmt, ap));
        va_end(ap);
        return r;
    }

    // Buffer access: GetBuffer(n) gives room for n characters and a terminator;
    // ReleaseBuffer() cuts the string at the first terminator (or at len).
    C* GetBuffer(size_t minLength) {
        if (s_.size() < minLength) s_.resize(minLength);
        return s_.data();
    }
    void ReleaseBuffer(long len = -1) {
        if (len < 0)
            s_.resize(std::char_traits<C>::length(s_.c_str()));
        else
            s_.resize(static_cast<size_t>(len));
    }

    // Searching and pieces
    long Find(C c, size_t start = 0) const {
        auto p = s_.find(c, start);
        return p == string_type::npos ? -1 : static_cast<long>(p);
    }
    long Find(const C* sub, size_t start = 0) const {
        auto p = s_.find(sub, start);
        return p == string_type::npos ? -1 : static_cast<long>(p);
    }
    VtlStringT Mid(size_t first, size_t count = string_type::npos) const {
        return first >= s_.size() ? VtlStringT() : VtlStringT(s_.substr(first, count));
    }
    VtlStringT Left(size_t count) const { return VtlStringT(s_.substr(0, count)); }
    void Trim() { s_ = TrimmedCopy(s_); }

private:
    static const C* empty() {
        static const C e[1] = {0};
        return e;
    }
    string_type s_;
};

} // namespace VtlPlatform

using VtlStringT = VtlPlatform::VtlStringT<wchar_t>;
using VtlStringViewT = VtlPlatform::VtlStringViewT<wchar_t>;

template <> struct std::hash<VtlStringT> {
    size_t operator()(const VtlStringT& s) const noexcept { return std::hash<std::wstring>()(s.str()); }
};

namespace VtlPlatform {
// UTF-8 <-> wide conversions for file names and diagnostics.
std::string ToUtf8(std::wstring_view w);
std::wstring FromUtf8(std::string_view s);
// UTF-16LE <-> wide conversions for files. Unpaired surrogates become U+FFFD.
std::u16string ToUtf16(std::wstring_view w);
std::wstring FromUtf16(std::u16string_view s);
} // namespace VtlPlatform
