/*
 * Makes, parses, prints, compares and hashes 128-bit identifiers. Parsing and printing work on the
 * numeric fields, while equality, order and hash all work on the array from Bytes(), so equal
 * values always hash alike. A change to Bytes() therefore changes all three together.
 */
#include "platform/utils/guid.h"

#include <cstring>
#include <random>

namespace VtlUtils {

Guid Guid::Generate() {
    std::random_device rd; // /dev/urandom on this platform
    uint8_t b[16];
    for (int i = 0; i < 16; i += 4) {
        uint32_t r = rd();
        std::memcpy(b + i, &r, 4);
    }
    Guid g;
    // This relies on the struct having no padding: 4 + 2 + 2 + 8 bytes make exactly 16.
    std::memcpy(&g, b, 16);
    // The top four bits become the version, 4, and the rest stay random: 0xABCD becomes 0x4BCD.
    g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);
    // The top two bits become the variant, binary 10: 0xFF becomes 0xBF.
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

static int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

bool Guid::FromString(std::wstring_view t, Guid& out) {
    // Clearing out first lets every failing return below leave the null value behind.
    out = Guid();
    // Braces are taken off only as a pair; a single one leaves a wrong length, which the next test
    // rejects.
    if (t.size() == 38 && t.front() == L'{' && t.back() == L'}') t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != L'-' || t[13] != L'-' || t[18] != L'-' || t[23] != L'-') return false;
    uint8_t digits[32];
    int n = 0;
    // Leaving out the four hyphens of 36 characters gives exactly 32 digits, the size of the
    // array.
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        int v = HexValue(t[i]);
        if (v < 0) return false;
        digits[n++] = static_cast<uint8_t>(v);
    }
    // Joins digits with the most significant first: 1 and 10 give 0x1a.
    auto take = [&](int from, int count) {
        uint64_t v = 0;
        for (int i = 0; i < count; ++i)
            v = (v << 4) | digits[from + i];
        return v;
    };
    Guid g;
    g.Data1 = static_cast<uint32_t>(take(0, 8));
    g.Data2 = static_cast<uint16_t>(take(8, 4));
    g.Data3 = static_cast<uint16_t>(take(12, 4));
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<uint8_t>(take(16 + 2 * i, 2));
    out = g;
    return true;
}

// Malformed text and the all-zero identifier give the same result here; use the other overload to
// tell them apart.
Guid Guid::FromString(std::wstring_view text) {
    Guid g;
    FromString(text, g);
    return g;
}

VtlStringT Guid::ToString() const {
    return VtlStringT::Formatted(L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", Data1, Data2, Data3,
                                 Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6],
                                 Data4[7]);
}

bool Guid::IsNull() const {
    return *this == Guid();
}

// The integer fields keep the machine's byte order. On a little-endian machine Data1 = 1 gives 01
// 00 00 00, so operator< need not follow the order of the texts.
std::array<uint8_t, 16> Guid::Bytes() const {
    std::array<uint8_t, 16> b;
    std::memcpy(b.data(), &Data1, 4);
    std::memcpy(b.data() + 4, &Data2, 2);
    std::memcpy(b.data() + 6, &Data3, 2);
    std::memcpy(b.data() + 8, Data4, 8);
    return b;
}

bool operator==(const Guid& a, const Guid& b) {
    return a.Bytes() == b.Bytes();
}
bool operator<(const Guid& a, const Guid& b) {
    return a.Bytes() < b.Bytes();
}

} // namespace VtlUtils

size_t std::hash<VtlUtils::Guid>::operator()(const VtlUtils::Guid& g) const noexcept {
    auto bytes = g.Bytes();
    uint64_t seed = 0x42c52834b230ef45ull;
    for (int group = 0; group < 4; ++group) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (int i = 0; i < 4; ++i) {
            h ^= bytes[group * 4 + i];
            h *= 0x100000001b3ull;
        }
        // The old seed takes part in each step, so the order of the groups matters. Unsigned
        // overflow wraps by definition.
        seed ^= h + 0xfd258f8f3210c68ull + (seed << 6) + (seed >> 2);
    }
    return static_cast<size_t>(seed);
}
