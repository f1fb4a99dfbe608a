/*
 * Runs the private-profile calls against a real effects.ini in a scratch folder and checks both
 * the values they return and the exact bytes they leave. A typical test lays the file down with
 * Put or WriteBytes, goes through Get, GetInt, List or Write, and compares the result with Bytes.
 * Other tests fork writers and kill them or let them compete, then look at the file and at the
 * names left in the folder. The size limit, the injected write failure and the list of failures
 * are state of the process, so tests that use them set or empty them first. The last two tests
 * need no file: they cover wide-string helpers and module handles.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/strings/vtlstring.h"
#include "platform/win32/profile_status.h"
#include "platform/win32/profile_testing.h"
#include "platform/win32/winbase.h"
#include "platform/win32/wstr.h"
#include "platform_win32/scratch.h"

namespace {

// Puts the high byte of each UTF-16 code unit first, after the mark FE FF. The euro sign U+20AC
// becomes 20 AC; a character beyond U+FFFF is written as its two surrogates.
std::string Utf16BE(const std::wstring& text) {
    std::string out("\xFE\xFF", 2);
    for (char16_t c : VtlPlatform::ToUtf16(text)) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// Gives each test its own folder and one profile path in it. The file does not exist until a test
// writes it, so a test can also start from no file at all.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = VtlPlatform::FromUtf8((dir_ / "effects.ini").string());
        // One test lowers this limit to 64. It is reset before and after each test, so that a test
        // that stops early cannot leave the others reading cut files.
        Win32Testing::SetProfileFileSizeLimit(0);
    }
    void TearDown() override { Win32Testing::SetProfileFileSizeLimit(0); }

    // The pointer goes into path_ and stays valid as long as path_ is not changed; SetUp is the
    // one place that sets it.
    const wchar_t* file() const { return path_.c_str(); }
    std::filesystem::path fsPath() const { return dir_ / "effects.ini"; }
    void Put(const std::wstring& text) { WriteBytes(fsPath(), Utf16(text)); }
    std::string Bytes() const { return ReadBytes(fsPath()); }

    std::wstring Get(const wchar_t* app, const wchar_t* key, const wchar_t* def = L"<none>", DWORD size = 256,
                     DWORD* result = nullptr) {
        std::vector<wchar_t> buf(size + 1, L'#');
        DWORD r = GetPrivateProfileStringW(app, key, def, buf.data(), size, file());
        if (result) *result = r;
        return std::wstring(buf.data(), r);
    }
    // The call returns an unsigned number; the cast brings negative values back, so that -128
    // compares as -128.
    int GetInt(const wchar_t* app, const wchar_t* key, int def = -99) {
        return static_cast<int>(GetPrivateProfileIntW(app, key, def, file()));
    }
    BOOL Write(const wchar_t* app, const wchar_t* key, const wchar_t* value) {
        return WritePrivateProfileStringW(app, key, value, file());
    }
    // A double-zero list as its names.
    std::vector<std::wstring> List(const wchar_t* app, DWORD size, DWORD* result = nullptr) {
        // The default "dflt" is passed so that it would appear as a name if a list call ever fell
        // back to it. The two extra characters stay outside the size that the call is told.
        std::vector<wchar_t> buf(size + 2, L'#');
        DWORD r = GetPrivateProfileStringW(app, nullptr, L"dflt", buf.data(), size, file());
        if (result) *result = r;
        std::vector<std::wstring> names;
        // An empty name ends the list. For "One\0Two\0\0" the index goes 0, 4, 8 and stops there;
        // the size bound ends the loop if no zero was written.
        for (size_t i = 0; i < size && buf[i];) {
            std::wstring n(&buf[i]);
            i += n.size() + 1;
            names.push_back(n);
        }
        return names;
    }

    ScratchDir dir_;
    std::wstring path_;
};

TEST_F(Profile, RoundTripOfEveryValueKindInANewUtf16File) {
    // Room for the longest result of _itow: 32 binary digits and the zero.
    wchar_t num[40];
    EXPECT_TRUE(Write(L"EVK_Convert1Bit", L"ANGLE", _itow(45, num, 10)));
    EXPECT_TRUE(Write(L"EVK_Convert1Bit", L"THRESHOLD", _itow(-128, num, 10)));
    EXPECT_TRUE(Write(L"EVK_CropWithColor", L"Color", L"5,255,255,255"));
    // The last character lies beyond U+FFFF: one wchar_t here, but a surrogate pair in the file,
    // so both conversions are tested.
    EXPECT_TRUE(Write(L"EVK_CropWithColor", L"Name", L"Gr\u00fcn \u20ac \U0001F600"));
    EXPECT_TRUE(Write(L"EVK_CropWithColor", L"Empty", L""));

    EXPECT_EQ(GetInt(L"EVK_Convert1Bit", L"ANGLE"), 45);
    EXPECT_EQ(GetInt(L"EVK_Convert1Bit", L"THRESHOLD"), -128);
    EXPECT_EQ(Get(L"EVK_CropWithColor", L"Color"), L"5,255,255,255");
    EXPECT_EQ(Get(L"EVK_CropWithColor", L"Name"), L"Gr\u00fcn \u20ac \U0001F600");
    EXPECT_EQ(Get(L"EVK_CropWithColor", L"Empty"), L"");
    // An empty value reads as present for text and as missing for integers.
    EXPECT_EQ(GetInt(L"EVK_CropWithColor", L"Empty", 7), 7);

    // A new file starts with the byte order mark, uses CR LF, and holds sections and keys in the
    // order in which they were first written.
    EXPECT_EQ(Bytes(),
              Utf16(L"[EVK_Convert1Bit]\r\nANGLE=45\r\nTHRESHOLD=-128\r\n"
                    L"[EVK_CropWithColor]\r\nColor=5,255,255,255\r\nName=Gr\u00fcn \u20ac \U0001F600\r\n"
                    L"Empty=\r\n"));
    // Overwriting changes the value only.
    EXPECT_TRUE(Write(L"evk_convert1bit", L"angle", L"30"));
    EXPECT_EQ(GetInt(L"EVK_Convert1Bit", L"ANGLE"), 30);
    // The false leaves out the byte order mark, as the line is searched for in the middle of the
    // file.
    EXPECT_NE(Bytes().find(Utf16(L"ANGLE=30\r\n", false)), std::string::npos);
}

TEST_F(Profile, NamesWithoutCaseBlanksTrimmedOnePairOfQuotesRemoved) {
    // One line for each parsing rule. Blanks go from around names and values first, then one pair
    // of equal quotes is taken off, and the first equals sign ends the key.
    Put(L"; a comment\r\n"
        L"  [ Misc Section ]  \r\n"
        L"  Key One  =  some value  \r\n"
        L"dq=\"quoted value\"\r\n"
        L"sq='single'\r\n"
        L"twice=\"\"inner\"\"\r\n"
        L"mixed=\"mixed'\r\n"
        L"lone=\"\r\n"
        L"inner=a \"b\" c\r\n"
        L"eq=a=b\r\n"
        L"\u00c4rger=umlaut\r\n");
    // The arguments are trimmed and compared without case just like the names in the file, umlauts
    // included. One pair of quotes is removed: ""inner"" gives "inner" with its quotes, while a
    // mixed pair or a lone quote is no pair and stays. A comment line is no key, and "Misc" must
    // not match as a prefix of "Misc Section".
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
    } cases[] = {
        {L"Misc Section", L"Key One", L"some value"},
        {L"MISC SECTION", L"key one", L"some value"},
        {L"  misc section ", L" KEY ONE\t", L"some value"},
        {L"Misc Section", L"dq", L"quoted value"},
        {L"Misc Section", L"sq", L"single"},
        {L"Misc Section", L"twice", L"\"inner\""},
        {L"Misc Section", L"mixed", L"\"mixed'"},
        {L"Misc Section", L"lone", L"\""},
        {L"Misc Section", L"inner", L"a \"b\" c"},
        {L"Misc Section", L"eq", L"a=b"},
        {L"Misc Section", L"\u00e4rger", L"umlaut"},
        {L"Misc Section", L"; a comment", L"<none>"},
        {L"Misc", L"Key One", L"<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(Profile, MissingKeysGiveTheDefault) {
    EXPECT_EQ(Get(L"S", L"K", L"Failed"), L"Failed"); // no file at all
    Put(L"[S]\r\nK=v\r\n");
    EXPECT_EQ(Get(L"S", L"other", L"Failed"), L"Failed");
    EXPECT_EQ(Get(L"T", L"K", L"Failed"), L"Failed");
    // Trailing blanks and tabs are cut from the default, while leading ones stay; values from the
    // file lose both.
    EXPECT_EQ(Get(L"S", L"other", L"  keeps leading, not trailing  \t "), L"  keeps leading, not trailing");
    // A null default counts as an empty text.
    EXPECT_EQ(Get(L"S", L"other", nullptr), L"");
    EXPECT_EQ(GetInt(L"S", L"other", 3), 3);
    // For integers a null section or key gives the default. The text call treats null names
    // differently: it lists sections or keys.
    EXPECT_EQ(GetInt(nullptr, L"K", 4), 4);
    EXPECT_EQ(GetInt(L"S", nullptr, 5), 5);
    EXPECT_EQ(Get(L"S", L"K", L"x", 256), L"v");
}

TEST_F(Profile, ValuesAreCutToTheBuffer) {
    Put(L"[S]\r\nK=abcdef\r\n");
    // The size counts the closing zero, the result does not. With size 6, "abcdef" is cut to the
    // five letters "abcde" and the result is 5; size 7 is the smallest that holds it whole.
    struct Case {
        DWORD size;
        std::wstring text;
        DWORD result;
    } cases[] = {{256, L"abcdef", 6}, {7, L"abcdef", 6}, {6, L"abcde", 5}, {4, L"abc", 3}, {1, L"", 0}};
    for (const Case& c : cases) {
        DWORD r = 0;
        // One character more than the call is told of. It must still be the filler afterwards,
        // which proves that the write stayed inside.
        std::vector<wchar_t> buf(c.size + 1, L'#');
        r = GetPrivateProfileStringW(L"S", L"K", L"", buf.data(), c.size, file());
        EXPECT_EQ(r, c.result) << c.size;
        EXPECT_EQ(std::wstring(buf.data()), c.text) << c.size;
        EXPECT_EQ(buf[c.size], L'#') << "nothing written past the buffer, size " << c.size;
    }
    // The default is cut the same way; a zero size or a null buffer writes nothing.
    DWORD r = 0;
    // Size 5 leaves four characters and the zero.
    EXPECT_EQ(Get(L"S", L"missing", L"0123456789", 5, &r), L"0123");
    EXPECT_EQ(r, 4u);
    wchar_t one = L'#';
    // With size 0 there is no room even for the zero, so the character has to stay untouched.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"K", L"", &one, 0, file()), 0u);
    EXPECT_EQ(one, L'#');
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"K", L"", nullptr, 10, file()), 0u);
}

TEST_F(Profile, NullNamesListSectionsAndKeysDoubleZeroTerminated) {
    // The first section has two keys to list: the comment, the line without an equals sign, the
    // repeated A and the empty key name are passed over. The second [one] is the same name again:
    // it is not listed twice and its key "later" is not listed under it. The section with the
    // empty name is left out too.
    Put(L"[One]\r\na=1\r\nB=2\r\n; c=3\r\nnot a key\r\nA=dup\r\n=empty\r\n"
        L"[Two]\r\nx=1\r\n[one]\r\nlater=1\r\n[]\r\n[Three]\r\n");
    EXPECT_EQ(List(nullptr, 256), (std::vector<std::wstring>{L"One", L"Two", L"Three"}));
    EXPECT_EQ(List(L"ONE", 256), (std::vector<std::wstring>{L"a", L"B"}));
    EXPECT_EQ(List(L"Three", 256), std::vector<std::wstring>{});
    // A missing section gives an empty list, not the default that List passes.
    EXPECT_EQ(List(L"Missing", 256), std::vector<std::wstring>{});

    std::vector<wchar_t> buf(32, L'#');
    DWORD r = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf.data(), 32, file());
    // Each name counts with its zero: 4 + 4 + 6 = 14. The second zero that ends the list is not
    // counted.
    EXPECT_EQ(r, 14u); // "One\0Two\0Three\0"
    // The length is given because the text holds zeros; without it the comparison would end after
    // "One".
    EXPECT_EQ(std::wstring(buf.data(), 15), std::wstring(L"One\0Two\0Three\0\0", 15));

    // Too small: the last name is cut and followed by two zeros; result size - 2.
    struct Case {
        // With size 14, twelve characters fit before the two closing zeros, so "Three" becomes
        // "Thre" and the result is 12. With size 10 the room ends just before "Three", which
        // vanishes whole. Sizes 2 and 1 have no room for a name and give 0.
        DWORD size;
        std::wstring content;
        DWORD result;
    } cases[] = {
        {15, std::wstring(L"One\0Two\0Three\0\0", 15), 14},
        {14, std::wstring(L"One\0Two\0Thre\0\0", 14), 12},
        {10, std::wstring(L"One\0Two\0\0\0", 10), 8},
        {9, std::wstring(L"One\0Two\0\0", 9), 7},
        {5, std::wstring(L"One\0\0", 5), 3},
        {3, std::wstring(L"O\0\0", 3), 1},
        {2, std::wstring(L"\0\0", 2), 0},
        {1, std::wstring(L"\0", 1), 0},
    };
    for (const Case& c : cases) {
        std::vector<wchar_t> b(c.size + 1, L'#');
        DWORD res = GetPrivateProfileStringW(nullptr, nullptr, L"", b.data(), c.size, file());
        EXPECT_EQ(res, c.result) << c.size;
        EXPECT_EQ(std::wstring(b.data(), c.size), c.content) << c.size;
        EXPECT_EQ(b[c.size], L'#') << c.size;
    }
    // An empty list is two zeros.
    std::vector<wchar_t> e(4, L'#');
    // The section exists but has no keys, so the default "x" is not used.
    EXPECT_EQ(GetPrivateProfileStringW(L"Three", nullptr, L"x", e.data(), 4, file()), 0u);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[1], 0);
}

TEST_F(Profile, IntegersReadSignAndLeadingDigits) {
    // Covers signs, trailing text, blanks, quotes, leading zeros and numbers beyond the range of
    // an int.
    Put(L"[S]\r\n"
        L"a=42\r\nb=-7\r\nc=+5\r\nd=12abc\r\ne=abc\r\nf=\r\ng=  9  \r\nh=0x10\r\ni=99999999999\r\n"
        L"j=-99999999999\r\nk='8'\r\nl=-\r\nm=2147483647\r\nn=-2147483648\r\no=- 5\r\np=007\r\n");
    // Reading stops at the first character that is no digit: "12abc" gives 12, "0x10" gives 0, and
    // "- 5" gives 0 because a blank follows the sign. Numbers out of range stop at INT_MAX or
    // INT_MIN. A value without digits is 0, but an empty value counts as missing and gives the
    // default -99.
    struct Case {
        const wchar_t* key;
        int expected;
    } cases[] = {{L"a", 42},  {L"b", -7},       {L"c", 5},       {L"d", 12},      {L"e", 0},
                 {L"f", -99}, {L"g", 9},        {L"h", 0},       {L"i", INT_MAX}, {L"j", INT_MIN},
                 {L"k", 8},   {L"l", 0},        {L"m", INT_MAX}, {L"n", INT_MIN}, {L"o", 0},
                 {L"p", 7},   {L"missing", -99}};
    for (const Case& c : cases)
        EXPECT_EQ(GetInt(L"S", c.key), c.expected) << c.key;
}

TEST_F(Profile, WritesLeaveEverythingElseAsItWas) {
    // LF line ends, comments, odd lines, blanks and another section around.
    const std::wstring before = L"; settings\n[First]\nkeep = me \n\n[EVK_Misc]\n  Prefill = 1\n; note\n"
                                L"junk line\nOther=\"q\"\n\n[Last]\nz=26";
    Put(before);
    EXPECT_TRUE(Write(L"EVK_Misc", L"Prefill", L"0"));
    // The value alone is replaced; the indent and the blanks around the equals sign belong to the
    // line and stay.
    EXPECT_EQ(Bytes(), Utf16(L"; settings\n[First]\nkeep = me \n\n[EVK_Misc]\n  Prefill = 0\n; note\n"
                             L"junk line\nOther=\"q\"\n\n[Last]\nz=26"));
    // A new key goes after the section's last key, in the file's line ends.
    EXPECT_TRUE(Write(L"EVK_Misc", L"InitialPreviewMethod", L"2"));
    // The new key comes before the blank line that separates the sections, not after it.
    EXPECT_EQ(Bytes(), Utf16(L"; settings\n[First]\nkeep = me \n\n[EVK_Misc]\n  Prefill = 0\n; note\n"
                             L"junk line\nOther=\"q\"\nInitialPreviewMethod=2\n\n[Last]\nz=26"));
    // A key added to the last line (which has no line end) and a new section.
    EXPECT_TRUE(Write(L"Last", L"y", L"25"));
    EXPECT_TRUE(Write(L"New", L"k", L"v"));
    // "z=26" first gets the line end it lacked, or the new key would run on into its value. The
    // new section goes to the end of the file.
    EXPECT_EQ(Bytes(),
              Utf16(L"; settings\n[First]\nkeep = me \n\n[EVK_Misc]\n  Prefill = 0\n; note\n"
                    L"junk line\nOther=\"q\"\nInitialPreviewMethod=2\n\n[Last]\nz=26\ny=25\n[New]\nk=v\n"));
    // Writing the value a key already holds leaves the file alone.
    std::string now = Bytes();
    // The stored line is "keep = me " with a trailing blank. The comparison uses the trimmed
    // value, so nothing is written and the blank survives.
    EXPECT_TRUE(Write(L"First", L"keep", L"me"));
    EXPECT_EQ(Bytes(), now);
}

TEST_F(Profile, NullValueDeletesTheKeyNullKeyTheSection) {
    // Section A occurs twice, as [A] and [a], and the first has the key twice, as k and K, so one
    // deletion has several lines to find.
    Put(L"[A]\r\nk=1\r\nx=2\r\nK=3\r\n[B]\r\n; about b\r\nk=4\r\n[a]\r\nk=5\r\n[C]\r\nc=6\r\n");
    EXPECT_TRUE(Write(L"A", L"k", nullptr));
    // The values 1, 3 and 5 are gone: deleting a key takes its duplicates and reaches into later
    // sections of the same name. The k of section B stays.
    EXPECT_EQ(Bytes(), Utf16(L"[A]\r\nx=2\r\n[B]\r\n; about b\r\nk=4\r\n[a]\r\n[C]\r\nc=6\r\n"));
    EXPECT_EQ(Get(L"A", L"k"), L"<none>");
    EXPECT_TRUE(Write(L"b", nullptr, nullptr));
    // The comment inside the section goes with it.
    EXPECT_EQ(Bytes(), Utf16(L"[A]\r\nx=2\r\n[a]\r\n[C]\r\nc=6\r\n"));
    // A null key means the whole section even when a value is given; both [A] and [a] are removed.
    EXPECT_TRUE(Write(L"A", nullptr, L"ignored"));
    EXPECT_EQ(Bytes(), Utf16(L"[C]\r\nc=6\r\n"));
    // Deleting what is not there succeeds and changes nothing.
    EXPECT_TRUE(Write(L"C", L"none", nullptr));
    EXPECT_TRUE(Write(L"None", nullptr, nullptr));
    EXPECT_EQ(Bytes(), Utf16(L"[C]\r\nc=6\r\n"));
    std::filesystem::remove(fsPath());
    // With no file there is nothing to delete, which counts as success.
    EXPECT_TRUE(Write(L"C", L"c", nullptr));
    EXPECT_FALSE(std::filesystem::exists(fsPath())) << "a deletion creates no file";
}

TEST_F(Profile, NamesAndValuesThatWouldWriteOtherKeysAreRefused) {
    const std::wstring before = L"[S]\r\nk=1\r\n";
    Put(before);
    // Each text would change the structure when the file is read again: a line end anywhere, a
    // closing bracket in a section name, an equals sign in a key, or a key that would read as a
    // section or a comment. For example, the value "1\r\nj=2" would add a key j. A null section is
    // refused as well, with or without a key.
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"S\r\n[T", L"k", L"v"}, {L"S]x", L"k", L"v"},        {L"S\n", nullptr, nullptr},
        {L"S", L"k\nj", L"v"},    {L"S", L"k=j", L"v"},        {L"S", L"[T]", L"v"},
        {L"S", L" ;k", L"v"},     {L"S", L"k", L"1\r\nj=2"},   {L"S", L"k", L"\r"},
        {nullptr, L"k", L"v"},    {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Write(c.section, c.key, c.value));
        // Compared after each case, so that a refused write which still touched the file is found
        // at the case that did it.
        EXPECT_EQ(Bytes(), Utf16(before));
    }
    // A null or empty file name is refused; no default file takes its place.
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", nullptr));
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", L""));
}

TEST_F(Profile, ExistingFilesKeepTheirEncoding) {
    // The form comes from the byte order mark or, without one, from the bytes. The added line
    // takes over both the encoding and the line ends: LF in the UTF-8 cases, CR LF in the
    // big-endian one. A file with no text yet is treated as new and becomes little-endian UTF-16
    // with a mark and CR LF.
    struct Case {
        const char* what;
        std::string before;
        std::string after; // after writing k2 = "é€"
        const wchar_t* k1;
    } cases[] = {
        {"utf-16be", Utf16BE(L"[S]\r\nk1=\u00e9\r\n"), Utf16BE(L"[S]\r\nk1=\u00e9\r\nk2=\u00e9\u20ac\r\n"),
         L"\u00e9"},
        {"utf-8 with mark", "\xEF\xBB\xBF[S]\nk1=\xC3\xA9\n",
         "\xEF\xBB\xBF[S]\nk1=\xC3\xA9\nk2=\xC3\xA9\xE2\x82\xAC\n", L"\u00e9"},
        {"utf-8 without mark", "[S]\nk1=\xC3\xA9\n", "[S]\nk1=\xC3\xA9\nk2=\xC3\xA9\xE2\x82\xAC\n",
         L"\u00e9"},
        {"empty file", "", Utf16(L"[S]\r\nk2=\u00e9\u20ac\r\n"), L"<none>"},
        {"mark only", "\xFF\xFE", Utf16(L"[S]\r\nk2=\u00e9\u20ac\r\n"), L"<none>"},
    };
    for (const Case& c : cases) {
        WriteBytes(fsPath(), c.before);
        // Read before the write, to show that the encoding was recognised and not merely carried
        // along.
        EXPECT_EQ(Get(L"S", L"k1"), c.k1) << c.what;
        EXPECT_TRUE(Write(L"S", L"k2", L"\u00e9\u20ac")) << c.what;
        EXPECT_EQ(Bytes(), c.after) << c.what;
        EXPECT_EQ(Get(L"S", L"k2"), L"\u00e9\u20ac") << c.what;
    }
}

TEST_F(Profile, EightBitFilesThatAreNotUtf8ReadAsLatin1) {
    // E9 would open a three-byte sequence in UTF-8, but CR follows it, so the file is taken as
    // Latin-1.
    WriteBytes(fsPath(), "[S]\r\nname=Caf\xE9\r\n");
    EXPECT_EQ(Get(L"S", L"name"), L"Caf\u00e9");
    EXPECT_TRUE(Write(L"S", L"other", L"na\u00efve"));
    // The new value is stored in the file's own encoding: one byte EF for the i with two dots.
    EXPECT_EQ(Bytes(), "[S]\r\nname=Caf\xE9\r\nother=na\xEFve\r\n");
    // A character that Latin-1 cannot hold is refused rather than lost.
    EXPECT_FALSE(Write(L"S", L"euro", L"\u20ac"));
    EXPECT_EQ(Bytes(), "[S]\r\nname=Caf\xE9\r\nother=na\xEFve\r\n");
}

TEST_F(Profile, OddLengthAndInvalidUtf16ReadAsFarAsTheyCan) {
    // The file is put together in pieces, because its broken parts cannot come from converting a
    // text.
    std::string bytes = Utf16(L"[S]\r\nk=v\r\nbad=");
    // The bytes 00 D8 are the unit D800 in little-endian order. The length is given because the
    // first byte is zero.
    bytes += std::string("\x00\xD8", 2); // a lone high surrogate
    bytes += Utf16(L"\r\nlast=1", false);
    bytes += 'x'; // half a code unit
    WriteBytes(fsPath(), bytes);
    EXPECT_EQ(Get(L"S", L"k"), L"v");
    // The reader gets the replacement character, while the file keeps the original unit.
    EXPECT_EQ(Get(L"S", L"bad"), L"\uFFFD");
    EXPECT_EQ(GetInt(L"S", L"last"), 1);
    // A write keeps the other lines' bytes (the lone surrogate too) and drops the half unit.
    EXPECT_TRUE(Write(L"S", L"k", L"w"));
    // Built from the original bytes, not from what was read: writing the decoded text back would
    // turn the surrogate into U+FFFD for good.
    std::string expected = Utf16(L"[S]\r\nk=w\r\nbad=");
    expected += std::string("\x00\xD8", 2);
    expected += Utf16(L"\r\nlast=1", false);
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(Profile, FilesThatAreNotRegularOrTooLarge) {
    // A folder takes the file's place: reads give the default and writes fail.
    std::filesystem::create_directory(fsPath());
    EXPECT_EQ(Get(L"S", L"k", L"d"), L"d");
    EXPECT_FALSE(Write(L"S", L"k", L"v"));
    std::filesystem::remove(fsPath());

    Win32Testing::SetProfileFileSizeLimit(64);
    // "k=v" ends within the first 22 bytes, mark included. Five lines of 19 characters bring the
    // text from 10 to 105 characters, so "late=1" begins well past the limit of 64.
    std::wstring text = L"[S]\r\nk=v\r\n";
    while (text.size() < 100)
        text += L"; padding padding\r\n";
    text += L"late=1\r\n";
    Put(text);
    EXPECT_EQ(Get(L"S", L"k"), L"v");         // within the limit
    EXPECT_EQ(Get(L"S", L"late"), L"<none>"); // beyond it
    EXPECT_FALSE(Write(L"S", L"k", L"w"));    // never rewritten (it would lose the rest)
    EXPECT_EQ(Bytes(), Utf16(text));
}

TEST_F(Profile, WritesGoThroughLinksAndKeepTheMode) {
    Put(L"[S]\r\nk=1\r\n");
    ::chmod(fsPath().c_str(), 0640);
    // The link sits beside the file, so both are counted as entries at the end.
    std::filesystem::path link = dir_ / "link.ini";
    std::filesystem::create_symlink(fsPath(), link);
    std::wstring linkPath = VtlPlatform::FromUtf8(link.string());
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"2", linkPath.c_str()));
    // The file behind the link must change. Renaming a new file over the link itself would leave a
    // regular file here and the old value in the target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(GetInt(L"S", L"k"), 2);
    struct stat st;
    ASSERT_EQ(::stat(fsPath().c_str(), &st), 0);
    // The new content keeps the permission bits set above, rather than those a newly created file
    // would get.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A read-only file is not replaced.
    ::chmod(fsPath().c_str(), 0444);
    EXPECT_FALSE(Write(L"S", L"k", L"3"));
    EXPECT_EQ(GetInt(L"S", L"k"), 2);
    ::chmod(fsPath().c_str(), 0640);
    // No temporary files are left behind.
    size_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(dir_.path());
         it != std::filesystem::directory_iterator(); ++it)
        ++entries;
    // The profile and the link to it.
    EXPECT_EQ(entries, 2u);
}

TEST_F(Profile, AnInterruptedWriteLeavesTheOldFileWhole) {
    Put(L"[Keep]\r\nk=1\r\n[S]\r\nvalue=old\r\n");
    // Each failed write is compared with these bytes, so even a partial change is noticed.
    const std::string old = Bytes();
    // The fixed seed repeats the same cuts in each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    for (int i = 0; i < 40; ++i) {
        // The new value is 20 characters longer than the old, which makes the new file 40 bytes
        // longer. A cut at no more than 20 bytes past the old size therefore falls before the end,
        // and the write is bound to fail.
        size_t cut = std::uniform_int_distribution<size_t>(0, old.size() + 20)(rng);
        Win32Testing::FailNextProfileWriteAfter(cut);
        EXPECT_FALSE(Write(L"S", L"value", L"a much longer new value")) << cut;
        EXPECT_EQ(Bytes(), old) << cut;
    }
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_.path()))
        entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1u) << "the failed writes leave no temporary file";
    // The injected failure holds for one write: the next one succeeds without a reset.
    EXPECT_TRUE(Write(L"S", L"value", L"new"));
    EXPECT_EQ(Get(L"S", L"value"), L"new");
    EXPECT_EQ(GetInt(L"Keep", L"k"), 1);
}

TEST_F(Profile, AWriterKilledAtAnyPointLeavesTheOldOrTheNewFile) {
    // Different lengths and letters, so a mixture of the two files or a cut one equals neither.
    std::wstring longA(3000, L'a'), longB(5000, L'b');
    Put(L"[Keep]\r\nk=1\r\n[S]\r\nvalue=" + longA + L"\r\n");
    const std::string a = Bytes();
    // What the child's other write has to give, built here because the parent never writes it.
    const std::string b = Utf16(L"[Keep]\r\nk=1\r\n[S]\r\nvalue=" + longB + L"\r\n");
    std::mt19937 rng(777);
    for (int round = 0; round < 12; ++round) {
        // The child reports through this pipe, so the parent kills it after real writes and not
        // while it is still starting.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Alternates the value for ever and reports each finished write.
            ::close(done[0]);
            // The child never leaves this loop by itself; it must not return into the test runner,
            // which would go on with the tests a second time.
            for (int i = 0;; ++i) {
                WritePrivateProfileStringW(L"S", L"value", (i % 2 ? longA : longB).c_str(), file());
                if (::write(done[1], "w", 1) != 1) ::_exit(1);
            }
        }
        ::close(done[1]);
        char c;
        // Kill it in the middle of its writes: after a random number of them
        // and a random pause.
        int writes = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int i = 0; i < writes; ++i)
            ASSERT_EQ(::read(done[0], &c, 1), 1);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 1500)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(done[0]);
        // Read after waitpid, when the child is certainly gone and can no longer change the file.
        std::string now = Bytes();
        // Either version is right, since it depends on the moment of the kill. The size in the
        // message tells a cut file from a mixed one.
        EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

// Temporaries of writers that died are removed by the next write; one that a
// live writer holds is left alone, as are other files of the folder.
TEST_F(Profile, TheNextWriteRemovesTemporariesNoWriterHolds) {
    Put(L"[S]\r\nvalue=1\r\n");
    const auto dir = dir_.path();
    // Names with the mark and six letters or digits, on which nobody holds a lock.
    for (const char* name :
         {".effects.ini.evk-tmp-Ab12Cd", ".effects.ini.evk-tmp-zzzzzz", ".effects.ini.evk-tmp-000000"})
        WriteBytes(dir / name, "cut");
    // Not temporaries of this file (the user's own files among them): kept.
    const char* others[] = {".effects.ini.keep",         ".effects.ini.backup",
                            ".effects.ini.Ab12Cd",       "effects.ini.evk-tmp-Ab12Cd",
                            ".other.ini.evk-tmp-Ab12Cd", ".effects.ini.evk-tmp-Ab12C!"};
    for (const char* name : others)
        WriteBytes(dir / name, "other");
    // A live writer's temporary: held locked.
    WriteBytes(dir / ".effects.ini.evk-tmp-LiVe01", "busy");
    // The lock belongs to this open descriptor, so it stands in for another process: the write
    // below opens the file anew and meets the lock.
    int held = ::open((dir / ".effects.ini.evk-tmp-LiVe01").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_TRUE(Write(L"S", L"value", L"2"));
    std::set<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(dir))
        left.insert(e.path().filename().string());
    // The three unlocked temporaries are missing here; the locked one stays along with the other
    // files.
    std::set<std::string> expected = {"effects.ini", ".effects.ini.evk-tmp-LiVe01"};
    for (const char* name : others)
        expected.insert(name);
    EXPECT_EQ(left, expected);
    ::close(held);
    // Closing the descriptor released the lock, so this write may remove the temporary.
    EXPECT_TRUE(Write(L"S", L"value", L"3"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".effects.ini.evk-tmp-LiVe01")) << "released, it is stale";
    EXPECT_EQ(GetInt(L"S", L"value"), 3);
}

// Writers killed mid-write, many times: the temporaries never pile up.
TEST_F(Profile, KilledWritersLeaveNoPileOfTemporaries) {
    // 20000 characters are 40000 bytes in the file, which makes it likelier that a kill lands in
    // the middle of a write.
    std::wstring longA(20000, L'a');
    Put(L"[S]\r\nvalue=1\r\n");
    // The pause varies from 500 to 1199 microseconds, so the kills fall at different points: round
    // 8 gives 97 * 8 = 776, 776 % 700 = 76, and so 576.
    for (int round = 0; round < 40; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Runs until it is killed, so none of the child's own cleanup at exit takes place.
            for (;;)
                WritePrivateProfileStringW(L"S", L"value", longA.c_str(), file());
        }
        ::usleep(500 + 97 * round % 700);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // One undisturbed write has to clear whatever the killed ones left.
    EXPECT_TRUE(Write(L"S", L"value", L"done"));
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_.path()))
        entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(Get(L"S", L"value"), L"done");
}

// Processes writing different keys at once, also of sections nobody else
// writes: every key lands, and two writes of one key leave one of them.
TEST_F(Profile, ConcurrentWritersOfDifferentKeysKeepEachOthersKeys) {
    Put(L"[Shared]\r\nk=0\r\n");
    // Six processes make 25 changes each to their own section and as many to the shared one. A
    // write that started from an old copy of the file would drop another's keys.
    constexpr int kWriters = 6, kKeys = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::wstring own = L"Writer" + std::to_wstring(w);
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                const std::wstring key = L"k" + std::to_wstring(k);
                // The call stands before the && so that it is made even after an earlier failure;
                // with ok in front, the remaining keys would be skipped.
                ok = WritePrivateProfileStringW(own.c_str(), key.c_str(),
                                                std::to_wstring(w * 100 + k).c_str(), file()) &&
                     ok;
                ok = WritePrivateProfileStringW(L"Shared", L"k", std::to_wstring(w).c_str(), file()) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        // Started children are collected first and waited for later; waiting here would run them
        // one after another.
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        // Each child is waited for before the file is read, and its exit code tells whether all
        // its writes reported success.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k) {
            const std::wstring own = L"Writer" + std::to_wstring(w), key = L"k" + std::to_wstring(k);
            // The value names its writer and key: writer 3 with key 7 wrote 307. A lost key gives
            // -1, and a key in the wrong place gives another number.
            EXPECT_EQ(GetInt(own.c_str(), key.c_str(), -1), w * 100 + k) << "writer " << w << " key " << k;
        }
    // The last writer wins, and which one that is stays open. The result must be one of the
    // numbers 0 to 5, not a mixture.
    const int shared = GetInt(L"Shared", L"k", -1);
    EXPECT_TRUE(shared >= 0 && shared < kWriters) << shared;
}

// A kept parse is dropped when another writer replaces the file, even by one
// of the same size and times, and when the file is rewritten in place.
TEST_F(Profile, ReadsSeeTheFileThatAnotherWriterPutInPlace) {
    // Access and modification time for all versions of the file, so that neither can tell one from
    // another. The values have four digits each, which keeps the size equal too.
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    // Sets the times after the content is written, because writing would set them to now again.
    // The change time cannot be set this way.
    auto age = [&](const std::filesystem::path& p) {
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
    };
    Put(L"[S]\r\nk=1111\r\n");
    age(fsPath());
    ::usleep(120'000); // the file settles: its parse is kept
    EXPECT_EQ(GetInt(L"S", L"k"), 1111);
    // Asked twice so that the second answer can come from the kept parse; the steps below have to
    // make that one invalid.
    EXPECT_EQ(GetInt(L"S", L"k"), 1111);

    // Another file of the same size and times renamed over it.
    const std::filesystem::path other = dir_ / "other.ini";
    WriteBytes(other, Utf16(L"[S]\r\nk=2222\r\n"));
    age(other);
    // The rename puts a different file under the same name.
    std::filesystem::rename(other, fsPath());
    ::usleep(120'000);
    EXPECT_EQ(GetInt(L"S", L"k"), 2222);

    // The same file rewritten in place with the same size and times.
    WriteBytes(fsPath(), Utf16(L"[S]\r\nk=3333\r\n"));
    age(fsPath());
    // Read without a pause: the change must be seen at once, not after the file has settled.
    EXPECT_EQ(GetInt(L"S", L"k"), 3333);

    // This process's own write.
    ::usleep(120'000);
    EXPECT_EQ(GetInt(L"S", L"k"), 3333);
    EXPECT_TRUE(Write(L"S", L"k", L"4444"));
    // A write must also invalidate what this process itself has kept.
    EXPECT_EQ(GetInt(L"S", L"k"), 4444);
    wchar_t names[64];
    GetPrivateProfileStringW(L"S", nullptr, L"", names, 64, file());
    // The comparison ends at the first zero, so it checks the first name of the list.
    EXPECT_STREQ(names, L"k");
}

// A write that fails says which file and why.
TEST_F(Profile, FailedWritesAreReportedWithTheirReason) {
    // Empties the list of failures that earlier tests in this process have left.
    Win32Profile::TakeWriteFailures();
    Put(L"[S]\r\nvalue=1\r\n");
    ::chmod(fsPath().c_str(), 0444);
    // The first failure: refused because of the file's mode.
    EXPECT_FALSE(Write(L"S", L"value", L"2"));
    ::chmod(fsPath().c_str(), 0644);
    // The second failure: the write breaks off after three bytes and is reported as an
    // input/output error.
    Win32Testing::FailNextProfileWriteAfter(3);
    EXPECT_FALSE(Write(L"S", L"value", L"3"));
    EXPECT_TRUE(Write(L"S", L"value", L"4"));
    auto failures = Win32Profile::TakeWriteFailures();
    // The write that succeeded in between added no entry. The count is asserted because the
    // entries are indexed next.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, fsPath().string());
    EXPECT_EQ(failures[0].reason, "the file is read-only");
    EXPECT_EQ(failures[1].reason, std::strerror(EIO));
    // Taking the failures also empties the list.
    EXPECT_TRUE(Win32Profile::TakeWriteFailures().empty());
}

// A file without a mark keeps the form its bytes gave it: after a write every
// other line reads as before.
TEST_F(Profile, WritesKeepTheGuessedFormOfEightBitFiles) {
    // In the first two cases the file ends inside a UTF-8 character, and the write puts text after
    // the broken bytes. In the last two, E9 is what marks the file as Latin-1. Once it is gone, C3
    // A9 would pass for a UTF-8 é, yet k1 must still read as the two characters it was before.
    struct Case {
        const char* what;
        std::string before;
        const wchar_t* section; // written: section key "x" = "1"
        const wchar_t* key;
        const wchar_t* value;                                     // null: delete the key
        std::vector<std::pair<std::wstring, std::wstring>> reads; // key of [S] -> text
    } cases[] = {
        {"utf-8 cut in its last character, then a new section",
         "[S]\nk1=\xC3\xA9\nk2=ab\xE2\x82",
         L"T",
         L"x",
         L"1",
         {{L"k1", L"\u00e9"}, {L"k2", L"ab\uFFFD"}}},
        {"utf-8 cut, then a key after it",
         "[S]\nk1=\xC3\xA9\nk2=ab\xC3",
         L"S",
         L"x",
         L"1",
         {{L"k1", L"\u00e9"}, {L"k2", L"ab\uFFFD"}, {L"x", L"1"}}},
        {"latin-1 losing its only byte that is no utf-8",
         "[S]\nk1=\xC3\xA9\nk2=caf\xE9\n",
         L"S",
         L"k2",
         nullptr,
         {{L"k1", L"\u00c3\u00a9"}, {L"k2", L"<none>"}}},
        {"latin-1 whose byte that is no utf-8 is overwritten",
         "[S]\nk1=\xC3\xA9\nk2=\xE9\n",
         L"S",
         L"k2",
         L"plain",
         {{L"k1", L"\u00c3\u00a9"}, {L"k2", L"plain"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(fsPath(), c.before);
        EXPECT_TRUE(WritePrivateProfileStringW(c.section, c.key, c.value, file()));
        // Read from the file after the write, so its form is judged anew from what was written.
        for (const auto& [key, text] : c.reads)
            EXPECT_EQ(Get(L"S", key.c_str()), text) << VtlPlatform::ToUtf8(key);
        // The list above covers section S; a key written to the new section T is checked here.
        if (c.value && std::wstring(c.section) == L"T") {
            EXPECT_EQ(Get(L"T", L"x"), L"1");
        }
    }
}

// Random and cut files: every function returns without a crash and stays
// within its buffer; a successful write reads back.
TEST_F(Profile, RandomAndTruncatedFilesNeverBreakTheFunctions) {
    std::mt19937 rng(4242);
    // Fragments that matter to the parser: brackets, line ends, quotes, marks, halves of
    // surrogates and incomplete UTF-8. The zero byte needs the count, since a literal would end at
    // it and be empty.
    const std::string pieces[] = {
        "[",    "]",    "=",        "\r",       "\n",           "\r\n",
        ";",    "\"",   "'",        " ",        "\t",           "S",
        "k",    "v",    "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF", std::string(1, '\0'),
        "\xD8", "\xDC", "\xC3",     "\xA9",     "\xF0\x9F",     "x"};
    // Gives an index from 0 to n - 1, so n must be at least 1.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    int written = 0;
    for (int iter = 0; iter < 250; ++iter) {
        std::string bytes;
        // About a third of the files start as little-endian UTF-16; the others are mostly judged
        // by their bytes.
        if (pick(3) == 0) bytes = "\xFF\xFE";
        size_t parts = pick(60);
        for (size_t i = 0; i < parts; ++i) {
            if (pick(5) == 0)
                bytes += static_cast<char>(pick(256));
            else
                bytes += pieces[pick(std::size(pieces))];
        }
        // The first pass takes the whole file, the next two a random beginning of it, which may
        // split a character or a mark.
        for (int cut = 0; cut < 3; ++cut) {
            // The + 1 allows the full length, and keeps pick from being called with 0 when the
            // file is empty.
            std::string content = cut == 0 ? bytes : bytes.substr(0, pick(bytes.size() + 1));
            WriteBytes(fsPath(), content);
            // The smallest sizes leave little or no room beside the closing zeros, where an error
            // in the length would write past the end.
            for (DWORD size : {1u, 2u, 3u, 7u, 64u}) {
                std::vector<wchar_t> buf(size + 1, L'#');
                DWORD r = GetPrivateProfileStringW(nullptr, nullptr, L"", buf.data(), size, file());
                // The result does not count the last zero, so it stays below the size.
                EXPECT_LT(r, size);
                EXPECT_EQ(buf[size], L'#');
                r = GetPrivateProfileStringW(L"S", nullptr, L"", buf.data(), size, file());
                EXPECT_LT(r, size);
                r = GetPrivateProfileStringW(L"S", L"k", L"", buf.data(), size, file());
                EXPECT_LT(r, size);
                EXPECT_EQ(buf[size], L'#');
            }
            GetPrivateProfileIntW(L"S", L"k", 0, file());
            // A write may be refused, for example when the file is in a form that cannot be
            // rewritten; what matters is that a reported success reads back.
            if (Write(L"S", L"k", L"fuzz")) {
                ++written;
                EXPECT_EQ(Get(L"S", L"k"), L"fuzz") << iter;
            }
        }
    }
    // Out of 750 attempts. Without this check the test would pass even if each write were refused.
    EXPECT_GT(written, 100);
}

TEST(WideStrings, ItowAndCaseInsensitiveCompare) {
    // Base 10 writes a minus sign, while base 16 shows the 32 bits as an unsigned number, so -1
    // gives ffffffff. A base of 1 is not valid and gives an empty text.
    struct Case {
        int value;
        int radix;
        const wchar_t* text;
    } cases[] = {{0, 10, L"0"},
                 {45, 10, L"45"},
                 {-128, 10, L"-128"},
                 {INT_MIN, 10, L"-2147483648"},
                 {INT_MAX, 10, L"2147483647"},
                 {255, 16, L"ff"},
                 {-1, 16, L"ffffffff"},
                 {5, 2, L"101"},
                 {35, 36, L"z"},
                 {7, 1, L""}};
    for (const Case& c : cases) {
        wchar_t buf[40];
        EXPECT_STREQ(_itow(c.value, buf, c.radix), c.text);
    }
    EXPECT_EQ(_wcsicmp(L"Failed", L"FAILED"), 0);
    // Case is ignored for letters beyond ASCII too.
    EXPECT_EQ(_wcsicmp(L"\u00c4RGER", L"\u00e4rger"), 0);
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    EXPECT_GT(_wcsicmp(L"abcd", L"ABC"), 0);
    // A null text compares as an empty one.
    EXPECT_EQ(_wcsicmp(nullptr, L""), 0);
    // The texts differ from the fourth character on, which the count of 3 leaves out.
    EXPECT_EQ(_wcsnicmp(L"cpdX", L"CPDy", 3), 0);

    wchar_t dst[4] = {L'#', L'#', L'#', L'#'};
    // The count includes the zero, so 4 gives three letters.
    EXPECT_EQ(lstrcpynW(dst, L"abcdef", 4), dst);
    EXPECT_STREQ(dst, L"abc");
    // With no room for the zero, the call reports failure by returning null.
    EXPECT_EQ(lstrcpynW(dst, L"abc", 0), nullptr);
    EXPECT_EQ(lstrlenW(L"abc"), 3);
    EXPECT_EQ(lstrlenW(nullptr), 0);
}

// Does nothing; its address serves as one that lies in the test program.
void SomeFunction() {}

TEST(Modules, HandleOfAnAddress) {
    HMODULE self = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&SomeFunction));
    EXPECT_NE(self, nullptr);
    // A second function of the test program must lead to the same handle.
    EXPECT_EQ(self, GetModuleHandleFromAddress(reinterpret_cast<const void*>(&ReadBytes)));
    HMODULE lib = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&GetPrivateProfileIntW));
    EXPECT_NE(lib, nullptr);
    // Holds as long as the profile functions come from a shared library; linked into the test
    // program itself, they would have its handle.
    EXPECT_NE(lib, self);
    EXPECT_EQ(GetModuleHandleFromAddress(nullptr), nullptr);
}

} // namespace
