// 128-bit identifiers with their text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/strings/vtlstring.h"

namespace VtlUtils {

struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    // A fresh random (version 4) identifier from the system's random source.
    static Guid Generate();
    // Parses the 8-4-4-4-12 hex form, with or without braces, in either case.
    // Returns false (and leaves out as the null GUID) on malformed text.
    static bool FromString(std::wstring_view text, Guid& out);
    static Guid FromString(std::wstring_view text); // null GUID on malformed text
    // Lower-case 8-4-4-4-12 form without braces.
    VtlStringT ToString() const;

    bool IsNull() const;
    std::array<uint8_t, 16> Bytes() const; // the 16 bytes in memory order
    friend bool operator==(const Guid& a, const Guid& b);
    friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
    friend bool operator<(const Guid& a, const Guid& b);
};

} // namespace VtlUtils

// Hash over the 16 bytes in memory order: four 4-byte FNV-1a groups folded
// into a seed with the usual hash_combine step.
template <> struct std::hash<VtlUtils::Guid> { size_t operator()(const VtlUtils::Guid& g) const noexcept; };
