/*
 * Checks the wide string class and the conversions between wide text, UTF-8 and UTF-16. Most tests
 * are tables of inputs with exact results, including malformed input, which is replaced by U+FFFD
 * and does not stop the conversion. The buffer test is one sequence on a single string, where each
 * step starts from the text left by the step before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/strings/vtlstring.h"

namespace VtlPlatform {
// googletest finds this printer by argument-dependent lookup, so it has to stay in namespace
// VtlPlatform. It makes failures show readable text.
inline void PrintTo(const VtlStringT<wchar_t>& s, std::ostream* os) {
    *os << '"' << ToUtf8(s.str()) << '"';
}
} // namespace VtlPlatform

namespace {

using VtlPlatform::FromUtf16;
using VtlPlatform::FromUtf8;
using VtlPlatform::ToUtf16;
using VtlPlatform::ToUtf8;

TEST(VtlString, CompareAndCompareNoCase) {
    // Results are exactly -1, 0 or 1, not just a sign. For "a" and "B" the two orders disagree: 97
    // is above 66 by code, but a sorts before b once case is ignored.
    struct {
        const wchar_t* a;
        const wchar_t* b;
        int compare;
        int noCase;
    } cases[] = {
        {L"abc", L"abc", 0, 0},   {L"abc", L"ABC", 1, 0},
        {L"ABC", L"abd", -1, -1}, {L"ab", L"abc", -1, -1},
        {L"abc", L"AB", 1, 1},    {L"", L"", 0, 0},
        {L"", L"a", -1, -1},      {L"Failed", L"FAILED", 1, 0},
        {L"a", L"B", 1, -1}, // case-sensitive order is by code: 'a' > 'B'
    };
    for (const auto& c : cases) {
        VtlStringT a(c.a);
        SCOPED_TRACE(ToUtf8(std::wstring(c.a) + L" / " + c.b));
        EXPECT_EQ(a.Compare(c.b), c.compare);
        EXPECT_EQ(a.CompareNoCase(c.b), c.noCase);
        EXPECT_EQ(a.CompareCase(c.b, true), c.compare);
        EXPECT_EQ(a.CompareCase(c.b, false), c.noCase);
    }
    EXPECT_TRUE(VtlStringT(L"x") == L"x");
    // A null pointer counts as empty text, both in comparison and in construction.
    EXPECT_TRUE(VtlStringT() == nullptr);
    EXPECT_TRUE(VtlStringT(static_cast<const wchar_t*>(nullptr)).IsEmpty());
}

TEST(VtlString, Format) {
    // 2.25 is exact in binary, so rounding to one decimal is a tie that goes to the even digit,
    // 2.2; zeros then pad it to width 5.
    EXPECT_EQ(VtlStringT::Formatted(L"%d-%05.1f-%x", -3, 2.25, 255), VtlStringT(L"-3-002.2-ff"));
    // %s and %c take wide arguments, %hs / %S narrow ones.
    EXPECT_EQ(VtlStringT::Formatted(L"[%s] [%c]", L"Gray \u00e4 \U0001F600", L'\u00fc'),
              VtlStringT(L"[Gray \u00e4 \U0001F600] [\u00fc]"));
    EXPECT_EQ(VtlStringT::Formatted(L"%ls|%hs|%S|%-4s|%.2s|%%s", L"w", "n1", "n2", L"ab", L"xyz"),
              VtlStringT(L"w|n1|n2|ab  |xy|%s"));
    EXPECT_EQ(VtlStringT::Formatted(L"%hc%C%lc", 'a', 'b', L'c'), VtlStringT(L"abc"));

    // 5000 characters plus the two brackets make 5002, which shows that long output is not cut
    // off.
    std::wstring longText(5000, L'q');
    VtlStringT s;
    s.Format(L"<%s>", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5002u);
    EXPECT_TRUE(VtlStringT::Formatted(nullptr).IsEmpty());
    // A narrow argument that is not text in this locale gives an empty result, at once.
    EXPECT_TRUE(VtlStringT::Formatted(L"%hs", "\xff\xfe").IsEmpty());
}

TEST(VtlString, GetBufferAndReleaseBuffer) {
    VtlStringT s(L"abc");
    // The buffer has room for 10 characters. ReleaseBuffer without a length then measures up to
    // the terminator, so "hello" gives 5.
    wchar_t* p = s.GetBuffer(10);
    std::wcscpy(p, L"hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s, VtlStringT(L"hello"));

    p = s.GetBuffer(3); // shorter than the text: the text stays
    EXPECT_EQ(std::wstring(p), L"hello");
    p[2] = L'\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, VtlStringT(L"he"));

    p = s.GetBuffer(4);
    // The four characters fill the requested size and leave no terminator inside it, so
    // ReleaseBuffer must stop at the end of the buffer.
    std::wmemcpy(p, L"wxyz", 4); // filled completely, no terminator of its own
    s.ReleaseBuffer();
    EXPECT_EQ(s, VtlStringT(L"wxyz"));

    s.GetBuffer(8);
    // An explicit length replaces the search for a terminator and cuts "wxyz" to its first two
    // characters.
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, VtlStringT(L"wx"));
}

TEST(VtlString, Utf8RoundTrips) {
    const std::wstring texts[] = {L"", L"plain", L"\u00e4\u00f6\u00fc \u20ac", L"\U0001F600 \U0010FFFF",
                                  L"a\0b"};
    for (const auto& t : texts)
        EXPECT_EQ(FromUtf8(ToUtf8(t)), t);
    EXPECT_EQ(ToUtf8(L"\u00e4\U0001F600"), "\xc3\xa4\xf0\x9f\x98\x80");

    // Unpaired surrogates and values past U+10FFFF are written as U+FFFD.
    EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
    // The cast relies on a wchar_t wider than 16 bits.
    EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xef\xbf\xbd");

    // Each malformed sequence gives a single U+FFFD, even when it is three or four bytes long.
    // Only bytes belonging to the sequence are consumed: in "\xc3(" the bracket is not a
    // continuation byte and survives as text.
    struct {
        const char* bytes;
        std::wstring text;
    } bad[] = {
        {"a\xff"
         "b",
         L"a\uFFFDb"},                   // not a lead byte
        {"a\xc3", L"a\uFFFD"},           // cut short
        {"\xc3(", L"\uFFFD("},           // bad continuation
        {"\xc0\xaf", L"\uFFFD"},         // overlong '/'
        {"\xe0\x80\xaf", L"\uFFFD"},     // overlong '/'
        {"\xed\xa0\x80", L"\uFFFD"},     // an encoded surrogate
        {"\xf4\x90\x80\x80", L"\uFFFD"}, // past U+10FFFF
    };
    for (const auto& b : bad)
        EXPECT_EQ(FromUtf8(b.bytes), b.text) << b.bytes;
}

TEST(VtlString, Utf16RoundTrips) {
    // The values sit on the edges: U+FFFF is the last one that fits a single unit, U+10000 the
    // first that needs a pair, U+10FFFF the last of all.
    const std::wstring texts[] = {L"", L"plain", L"\u00e4\uFFFF", L"\U0001F600x\U00010000\U0010FFFF"};
    for (const auto& t : texts)
        EXPECT_EQ(FromUtf16(ToUtf16(t)), t);
    // 0x1F600 - 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(ToUtf16(L"\U0001F600"), (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));

    EXPECT_EQ(ToUtf16(std::wstring{L'a', static_cast<wchar_t>(0xDC00)}),
              (std::u16string{u'a', char16_t(0xFFFD)}));
    // Each surrogate without a partner is replaced by itself, so the x after a lone high one is
    // kept. A low one followed by a high one is not a pair and gives two replacements.
    struct {
        std::u16string in;
        std::wstring out;
    } unpaired[] = {
        {{char16_t(0xD83D)}, L"\uFFFD"},
        {{char16_t(0xD83D), u'x'}, L"\uFFFDx"},
        {{char16_t(0xDE00), char16_t(0xD83D)}, L"\uFFFD\uFFFD"},
        {{u'a', char16_t(0xDE00)}, L"a\uFFFD"},
    };
    for (const auto& u : unpaired)
        EXPECT_EQ(FromUtf16(u.in), u.out);
}

} // namespace
