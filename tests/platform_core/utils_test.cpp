/*
 * Pins down the behaviour of small platform utilities: GUID parsing, generation and hashing,
 * delegates, deferred construction, string splitting, path arithmetic and folder creation.
 * Expected results are mostly written out as literals, so a change in a text format, a hash or a
 * path rule fails here. The delegate checks come before the deferred construction ones, which
 * queue their callbacks as delegates. The folder test works on the real disk, under EVK_TEST_TMP
 * or /tmp, and clears its folder before and after.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/utils/delegate.h"
#include "platform/utils/guid.h"
#include "platform/utils/postconstructible.h"
#include "platform/utils/systemio.h"
#include "platform/utils/vtlutils_string.h"

namespace VtlPlatform {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// VtlStringT. A failed comparison then shows readable UTF-8 text.
inline void PrintTo(const VtlStringT<wchar_t>& s, std::ostream* os) {
    *os << '"' << ToUtf8(s.str()) << '"';
}
} // namespace VtlPlatform

namespace {

using VtlUtils::Guid;

TEST(Guid, TextRoundTrip) {
    Guid g;
    ASSERT_TRUE(Guid::FromString(L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6", g));
    // The first three groups are read as numbers and the last sixteen digits byte by byte, so
    // Data4 starts with 4c and ends with a6.
    EXPECT_EQ(g.Data1, 0x7f490edbu);
    EXPECT_EQ(g.Data2, 0x617d);
    EXPECT_EQ(g.Data3, 0xb2b8);
    EXPECT_EQ(g.Data4[0], 0x4c);
    EXPECT_EQ(g.Data4[7], 0xa6);
    EXPECT_EQ(g.ToString(), VtlStringT(L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6"));
    EXPECT_EQ(Guid().ToString(), VtlStringT(L"00000000-0000-0000-0000-000000000000"));

    // Braces and upper case are accepted on input, but ToString gives lower case without braces.
    EXPECT_EQ(Guid::FromString(L"{7F490EDB-617D-B2B8-4CF3-7E9A9E2D8AA6}"), g);
    EXPECT_EQ(Guid::FromString(L"7F490edb-617D-b2b8-4Cf3-7e9a9e2d8aA6"), g);

    const wchar_t* malformed[] = {
        L"",
        L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa",    // short
        L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa66",  // long
        L"7f490edb617d-b2b8-4cf3-7e9a9e2d8aa6-",   // dash misplaced
        L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8ag6",   // not hex
        L"{7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6",  // one brace
        L"(7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6)", // other brackets
        L" 7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6",  // blank
        L"7f490edb-617d-b2b8-4cf3-+e9a9e2d8aa6",   // sign
    };
    for (const wchar_t* text : malformed) {
        // Starting from a GUID that is not null shows that a failed parse clears the output
        // instead of leaving the old value.
        Guid out = g;
        EXPECT_FALSE(Guid::FromString(text, out)) << VtlPlatform::ToUtf8(text);
        EXPECT_TRUE(out.IsNull());
        EXPECT_TRUE(Guid::FromString(text).IsNull());
    }
}

TEST(Guid, GenerateGivesDistinctVersion4) {
    std::set<Guid> seen;
    for (int i = 0; i < 200; ++i) {
        Guid g = Guid::Generate();
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be
        // binary 10, the variant.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        std::wstring text = g.ToString().str();
        // Eight digits, a dash, four digits and a dash fill positions 0 to 13, so position 14 is
        // the version digit.
        EXPECT_EQ(text[14], L'4');
        EXPECT_EQ(Guid::FromString(text), g);
        seen.insert(g);
    }
    // The set drops duplicates, so a single repeated GUID would leave fewer than 200.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Guid, Hash) {
    std::hash<Guid> h;
    // The exact value is fixed, not just its quality: another hash algorithm fails even if it
    // spreads well. The constant needs a 64-bit size_t.
    EXPECT_EQ(h(Guid()), size_t(0x200dc19b4242c33cull));
    Guid counting;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    // Copying the raw bytes 0 to 15 fixes the memory layout, so Bytes()[5] is 5 whatever the byte
    // order of Data1 to Data3.
    std::memcpy(&counting, bytes, 16);
    EXPECT_EQ(counting.Bytes()[5], 5);
    EXPECT_EQ(h(counting), size_t(0x257ddd975f9d10cbull));
    EXPECT_NE(h(Guid::FromString(L"00000000-0000-0000-0000-000000000001")), h(Guid()));
}

// A adds 1 and B adds 10, so the total tells which of them ran and how often.
struct Target {
    int hits = 0;
    void A() { ++hits; }
    void B() { hits += 10; }
    int Get() const { return hits; }
};
int freeCalls = 0;
void FreeA() {
    ++freeCalls;
}
void FreeB() {
    freeCalls += 10;
}

TEST(Delegate, Equality) {
    using D = VtlUtils::Delegate<void()>;
    Target t1, t2;
    D a1(&t1, &Target::A);
    EXPECT_EQ(a1, D(&t1, &Target::A));
    EXPECT_EQ(a1, VtlUtils::MakeDelegate(&t1, &Target::A));
    EXPECT_NE(a1, D(&t2, &Target::A)); // other object
    EXPECT_NE(a1, D(&t1, &Target::B)); // other function
    EXPECT_EQ(D(&FreeA), D(&FreeA));
    EXPECT_NE(D(&FreeA), D(&FreeB));
    EXPECT_EQ(D(), D());
    EXPECT_NE(D(), a1);
    // A null object gives an empty delegate even though a method is named.
    EXPECT_TRUE(D(static_cast<Target*>(nullptr), &Target::A).IsEmpty());

    // One call of A and one of B on t1 make 1 + 10 = 11, and the const method below reads the same
    // 11 back.
    a1();
    D(&t1, &Target::B)();
    D{&FreeA}();
    EXPECT_EQ(t1.hits, 11);
    EXPECT_EQ(freeCalls, 1);
    EXPECT_EQ(VtlUtils::Delegate<int()>(&t1, &Target::Get)(), 11);

    int calls = 0;
    // A delegate made from a callable equals its copies, but not a second one made from an
    // identical lambda. Both copies count into the same variable, hence 2.
    D f = D::FromCallable([&calls] { ++calls; });
    D copy = f;
    EXPECT_EQ(copy, f);
    EXPECT_NE(f, D::FromCallable([&calls] { ++calls; }));
    copy();
    f();
    EXPECT_EQ(calls, 2);
    // The memento keeps equality.
    EXPECT_EQ(D(a1.GetMemento()), a1);
}

// Queues its own methods while it is being constructed; they run when PostConstruct is called. The
// empty delegate queued last must be passed over without harm.
class Constructed : public VtlUtils::PostConstructible {
public:
    Constructed() {
        CallOnPostConstruct(VtlUtils::Delegate<void()>(this, &Constructed::First));
        CallOnPostConstruct(VtlUtils::Delegate<void()>(this, &Constructed::Second));
        CallOnPostConstruct(VtlUtils::Delegate<void()>());
    }
    std::vector<int> order;

private:
    void First() { order.push_back(1); }
    void Second() { order.push_back(2); }
};

TEST(PostConstructible, RunsItsQueueOnce) {
    Constructed c;
    EXPECT_FALSE(c.IsPostConstructed());
    EXPECT_TRUE(c.order.empty());
    c.PostConstruct();
    EXPECT_TRUE(c.IsPostConstructed());
    EXPECT_EQ(c.order, (std::vector<int>{1, 2}));
    // A second call must not replay the queue, or order would read 1, 2, 1, 2.
    c.PostConstruct();
    EXPECT_EQ(c.order, (std::vector<int>{1, 2}));
}

TEST(Split, KeepsOrderDropsEmptyPiecesNoTrimming) {
    // Every character of the separator string splits on its own, so ",;" cuts at either. With no
    // separators the text stays in one piece, and blanks around a piece are kept.
    struct {
        const wchar_t* text;
        const wchar_t* separators;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"a,b,c", L",", {L"a", L"b", L"c"}},
        {L",,a,,b,", L",", {L"a", L"b"}},
        {L" a , b ", L",", {L" a ", L" b "}},
        {L"a;b,c", L",;", {L"a", L"b", L"c"}},
        {L"", L",", {}},
        {L",,,", L",", {}},
        {L"abc", L"", {L"abc"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> got;
        for (const auto& p : VtlUtils::String::Split(c.text, c.separators))
            got.push_back(p.str());
        EXPECT_EQ(got, c.pieces) << VtlPlatform::ToUtf8(c.text);
    }
}

TEST(Path, Operations) {
    using SystemIO::Path;
    // An absolute second part replaces the first, an empty part adds no separator, and an existing
    // slash or backslash at the end is not doubled.
    struct {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* combined;
    } combine[] = {
        {L"/home/u", L"effects.ini", L"/home/u/effects.ini"},
        {L"/home/u/", L"effects.ini", L"/home/u/effects.ini"},
        {L"C:\\cfg\\", L"x", L"C:\\cfg\\x"},
        {L"/home/u", L"/abs", L"/abs"},
        {L"", L"x", L"x"},
        {L"dir", L"", L"dir"},
        {L"dir", L"sub/file", L"dir/sub/file"},
    };
    for (const auto& c : combine)
        EXPECT_EQ(Path::Combine(c.a, c.b), VtlStringT(c.combined)) << VtlPlatform::ToUtf8(c.a);

    EXPECT_EQ(Path::GetFileName(L"/a/b/palette.xml"), VtlStringT(L"palette.xml"));
    EXPECT_EQ(Path::GetFileName(L"a\\b.xml"), VtlStringT(L"b.xml"));
    EXPECT_EQ(Path::GetFileName(L"name"), VtlStringT(L"name"));
    // A trailing separator means there is no file name, so the result is empty and not "a".
    EXPECT_EQ(Path::GetFileName(L"/a/"), VtlStringT(L""));

    EXPECT_EQ(Path::GetFolderName(L"/a/b/palette.xml"), VtlStringT(L"/a/b"));
    // Directly below the root the slash is kept, since an empty result stands for a path without a
    // folder.
    EXPECT_EQ(Path::GetFolderName(L"/palette.xml"), VtlStringT(L"/"));
    EXPECT_EQ(Path::GetFolderName(L"palette.xml"), VtlStringT(L""));
    EXPECT_EQ(Path::GetFolderName(L"a\\b"), VtlStringT(L"a"));

    EXPECT_EQ(Path::GetRoot(L"/a/b"), VtlStringT(L"/"));
    EXPECT_EQ(Path::GetRoot(L"a/b"), VtlStringT(L""));
    EXPECT_EQ(Path::GetRoot(L""), VtlStringT(L""));

    EXPECT_EQ(Path::AddBackslash(L"/a"), VtlStringT(L"/a/"));
    EXPECT_EQ(Path::AddBackslash(L"/a/"), VtlStringT(L"/a/"));
    // A backslash already at the end counts as a separator, so no slash is added after it.
    EXPECT_EQ(Path::AddBackslash(L"a\\"), VtlStringT(L"a\\"));
}

TEST(Folder, EnsureExists) {
    const char* env = std::getenv("EVK_TEST_TMP");
    std::filesystem::path base = std::filesystem::path(env ? env : "/tmp") / "platform_core_folder";
    // Leftovers of an earlier run would make the first Exists check fail.
    std::filesystem::remove_all(base);
    // The bytes c3 a4 are one non-ASCII letter in UTF-8, so the name has to survive the conversion
    // to wide text and back. Neither "a" nor the folder in it exists yet, so both levels must be
    // created.
    std::wstring nested = VtlPlatform::FromUtf8((base / "a" / "b\xc3\xa4").string());

    EXPECT_FALSE(SystemIO::Folder::Exists(nested));
    EXPECT_TRUE(SystemIO::Folder::EnsureExists(nested));
    EXPECT_TRUE(SystemIO::Folder::Exists(nested));
    EXPECT_TRUE(std::filesystem::is_directory(base / "a" / "b\xc3\xa4"));
    EXPECT_TRUE(SystemIO::Folder::EnsureExists(nested)); // already there

    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // checks. A file in the way, either as the target or as a parent, must give false.
    std::ofstream(base / "file") << "x";
    std::wstring file = VtlPlatform::FromUtf8((base / "file").string());
    EXPECT_FALSE(SystemIO::Folder::EnsureExists(file));
    EXPECT_FALSE(SystemIO::Folder::EnsureExists(file + L"/below"));
    EXPECT_FALSE(SystemIO::Folder::EnsureExists(L""));
    std::filesystem::remove_all(base);
}

} // namespace
