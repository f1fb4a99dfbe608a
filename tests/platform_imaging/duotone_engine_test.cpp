// The duotone engine: the palette model, overprint colours, ink handles,
// colour names and the duotone and ink files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/imaging/imaging.h"

namespace {

namespace fs = std::filesystem;

// DUODeleteDuotone wants the address of the pointer, so it gets that of the deleter's own
// parameter and the unique_ptr's copy stays out of its reach.
struct RecordDeleter {
    void operator()(DUOTONEEVK* r) const { DUODeleteDuotone(&r); }
};
using Record = std::unique_ptr<DUOTONEEVK, RecordDeleter>;
struct PaletteDeleter {
    void operator()(__RPALETTE* p) const { RIPDestroyPalette(p); }
};
using Palette = std::unique_ptr<__RPALETTE, PaletteDeleter>;

// The tests rely on the starting state: one black ink with a straight curve, and inks whose handle
// lists hold just the end points at 0 and 255.
Record NewRecord() {
    return Record(DUOCreateDuotone(nullptr));
}

// The process id keeps test programs running side by side apart. Whatever stood there is removed
// first, because some tests count the files in the folder. An empty variable is treated like an
// unset one.
fs::path Scratch(const std::string& name) {
    const char* root = std::getenv("EVK_TEST_TMP");
    fs::path p = fs::path(root && *root ? root : "/tmp") / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Everything a file holds, as text, to compare records.
std::string Describe(const DUOTONEEVK& r) {
    // All the inks are written, even those beyond inkCount, so a load that strays into an unused
    // slot is noticed too. The casts to int keep byte-sized counts from being printed as
    // characters.
    std::ostringstream out;
    out << int(r.inkCount) << ' ' << r.useOverprint << ' ' << r.overprintSetUp << '|';
    for (const auto& ink : r.inks) {
        out << ink.colour.GetType() << ':' << ink.colour.GetRGB() << ' ' << int(ink.handleCount) << ':';
        for (const LINEHANDLE* h = ink.handles; h; h = h->next)
            out << h->x << ',' << h->y << ' ';
        for (int v : ink.table)
            out << v << ' ';
        out << '|';
    }
    for (const auto& op : r.overprints)
        if (op.userSet) out << op.colour.GetRGB() << ' ';
    return out.str();
}

// Replaces an ink's handles with the points given.
void SetHandles(LINEINFODUO& ink, std::initializer_list<std::pair<int, int>> points) {
    // Shrinks the list to its two end points, then grows it to the number wanted with placeholders
    // at x = 1. At least two points are needed.
    while (ink.handleCount > 2)
        ASSERT_EQ(DUODeleteHandle(&ink, ink.handles->next), 1);
    for (size_t k = 2; k < points.size(); ++k)
        ASSERT_EQ(DUOAddHandle(&ink, HANDLEPOINT{1, 0}), 1);
    LINEHANDLE* h = ink.handles;
    // The coordinates are written straight into the nodes, past any ordering by DUOAddHandle, so a
    // test can build a list that breaks the rules.
    for (auto [x, y] : points) {
        h->x = int16_t(x);
        h->y = int16_t(y);
        h = h->next;
    }
}

// Uses EXPECT because an ASSERT macro can only be used in a function returning void.
std::array<uint8_t, 3> Entry(const __RPALETTE* p, int i) {
    BYTE r = 0, g = 0, b = 0;
    EXPECT_EQ(RIPGetPaletteEntry(p, i, &r, &g, &b), 1);
    return {r, g, b};
}

TEST(DuotoneTable, OneBlackInkWithAStraightCurveIsTheGrayRamp) {
    Record r = NewRecord();
    Palette p(RIPCreatePalette(4, 256));
    ASSERT_EQ(DUOCreateDuotoneTable(r.get(), p.get(), nullptr), 1);
    for (int g : {0, 1, 77, 128, 254, 255})
        EXPECT_EQ(Entry(p.get(), g), (std::array<uint8_t, 3>{uint8_t(g), uint8_t(g), uint8_t(g)})) << g;
}

// Two inks with their own curves: every entry is the product of the inks'
// filters, and with the default overprints the overprint mix is the same.
TEST(DuotoneTable, InksMixMultiplicativelyAndDefaultOverprintsAgree) {
    // The three tables differ in shape (halved, falling, and wrapping at 256), so a mix-up of inks
    // or of the index direction shows.
    Record r = NewRecord();
    r->inkCount = 3;
    r->inks[1].colour.MakeRGB(200, 40, 90);
    r->inks[2].colour.MakeCMYK(0, 0, 100, 0);
    for (int i = 0; i < 256; ++i) {
        r->inks[0].table[i] = i / 2;
        r->inks[1].table[i] = 255 - i;
        r->inks[2].table[i] = (i * 3) % 256;
    }
    // The same ink colours as fractions of full light: black, the RGB ink and yellow, which lets
    // red and green through and stops blue.
    const double inks[3][3] = {{0, 0, 0}, {200 / 255.0, 40 / 255.0, 90 / 255.0}, {1, 1, 0}};
    Palette mix(RIPCreatePalette(4, 256));
    ASSERT_EQ(DUOCreateDuotoneTable(r.get(), mix.get(), nullptr), 1);
    for (int g = 0; g < 256; ++g) {
        for (int k = 0; k < 3; ++k) {
            // Palette entry g reads the tables at 255 - g, so entry 0 is the darkest. There the
            // tables give 127, 0 and 253: red is (1 - 127/255) * 255 = 128, and blue is that times
            // 2/255, rounded to 1.
            double v = 1;
            for (int i = 0; i < 3; ++i)
                v *= 1 - r->inks[i].table[255 - g] / 255.0 * (1 - inks[i][k]);
            EXPECT_EQ(Entry(mix.get(), g)[k], int(std::floor(v * 255 + 0.5))) << g << " channel " << k;
        }
    }
    // No overprint colour has been set by a user yet, so turning overprints on must give the same
    // palette.
    r->useOverprint = 1;
    Palette over(RIPCreatePalette(4, 256));
    ASSERT_EQ(DUOCreateDuotoneTable(r.get(), over.get(), nullptr), 1);
    for (int g = 0; g < 256; ++g)
        EXPECT_EQ(Entry(over.get(), g), Entry(mix.get(), g)) << g;

    // A user's colour for inks 2 and 3 changes only the levels where both print.
    CLR_COLORSPEC red;
    red.MakeRGB(255, 0, 0);
    // With three inks, entry 2 is the pair of inks 2 and 3, which are inks[1] and inks[2] here.
    ASSERT_EQ(DUOSetOverPrintColor(r.get(), 2, &red, nullptr), 1);
    ASSERT_EQ(DUOCreateDuotoneTable(r.get(), over.get(), nullptr), 1);
    int changed = 0;
    for (int g = 0; g < 256; ++g) {
        // The second table is 0 only at g = 0 and the third only at g = 255, so both inks print on
        // the 254 levels between and the two ends must stay as they were.
        const bool both = r->inks[1].table[255 - g] > 0 && r->inks[2].table[255 - g] > 0;
        if (!both) {
            EXPECT_EQ(Entry(over.get(), g), Entry(mix.get(), g)) << g;
        }
        changed += Entry(over.get(), g) != Entry(mix.get(), g);
    }
    EXPECT_GT(changed, 100);
}

TEST(DuotoneTable, RefusesWhatItCannotFill) {
    Record r = NewRecord();
    Palette p(RIPCreatePalette(4, 256));
    EXPECT_EQ(DUOCreateDuotoneTable(nullptr, p.get(), nullptr), 0);
    EXPECT_EQ(DUOCreateDuotoneTable(r.get(), nullptr, nullptr), 0);
    // A record has one to four inks; these counts lie just outside that range and at the top of
    // the byte.
    for (int count : {0, 5, 255}) {
        r->inkCount = uint8_t(count);
        EXPECT_EQ(DUOCreateDuotoneTable(r.get(), p.get(), nullptr), 0) << count;
    }
    // A short palette gets its first entries.
    r->inkCount = 1;
    Palette small(RIPCreatePalette(4, 16));
    EXPECT_EQ(DUOCreateDuotoneTable(r.get(), small.get(), nullptr), 1);
    // Entry 15 is gray 15, not white: a short palette is cut off, not rescaled to the full range.
    EXPECT_EQ(Entry(small.get(), 15), (std::array<uint8_t, 3>{15, 15, 15}));
}

TEST(Overprints, EntriesFollowTheInkCountAndResetByInk) {
    Record r = NewRecord();
    r->inks[1].colour.MakeRGB(255, 255, 0);
    r->inks[2].colour.MakeRGB(0, 255, 255);
    r->inks[3].colour.MakeRGB(255, 0, 255);
    // What an entry number means depends on the ink count: entry 3 is all three inks of three, but
    // inks 2 and 3 of four. Colours multiply per channel, so yellow (255, 255, 0) and cyan (0,
    // 255, 255) leave (0, 255, 0).
    struct Case {
        int inks, entry;
        uint32_t rgb; // the product of the combination's inks
    } cases[] = {
        {2, 0, 0x000000}, // black and yellow
        {3, 2, 0x00FF00}, // inks 2 and 3: yellow and cyan
        {3, 3, 0x000000}, // all three
        {4, 5, 0xFF0000}, // inks 3 and 4: cyan and magenta -> blue (COLORREF red in the high byte)
        {4, 4, 0x0000FF}, // inks 2 and 4: yellow and magenta -> red
    };
    for (const Case& c : cases) {
        r->inkCount = uint8_t(c.inks);
        CLR_COLORSPEC colour;
        ASSERT_EQ(DUOGetOverPrintColor(r.get(), c.entry, &colour), 1);
        EXPECT_EQ(colour.GetRGB(), c.rgb) << c.inks << " inks, entry " << c.entry;
    }
    CLR_COLORSPEC out;
    // Four inks have six pairs, four triples and one full set, so the entries run from 0 to 10.
    EXPECT_EQ(DUOGetOverPrintColor(r.get(), 11, &out), 0);
    EXPECT_EQ(DUOGetOverPrintColor(r.get(), -1, &out), 0);

    // Resetting ink 3 of four resets the entries holding ink 3 and no other.
    r->inkCount = 4;
    CLR_COLORSPEC gray;
    // Every entry first gets a user's colour, so that a reset is visible as userSet going back to
    // 0.
    gray.MakeGRAY(99);
    for (int e = 0; e < kDuotoneOverprints; ++e)
        ASSERT_EQ(DUOSetOverPrintColor(r.get(), e, &gray, nullptr), 1);
    // The ink is counted from zero, so 2 is ink 3, and -1 as the entry means that the ink selects
    // what is reset.
    ASSERT_EQ(DUOSetupOverPrint(r.get(), 2, -1, nullptr), 1);
    const bool holdsInk3[kDuotoneOverprints] = {false, true,  false, true, false, true,
                                                true,  false, true,  true, true};
    for (int e = 0; e < kDuotoneOverprints; ++e)
        EXPECT_EQ(r->overprints[e].userSet == 0, holdsInk3[e]) << e;
    EXPECT_EQ(r->overprintSetUp, 1);
    // With -1 for the ink, the entry number selects a single entry. Entry 2, the pair of inks 1
    // and 4, has survived both resets.
    ASSERT_EQ(DUOSetupOverPrint(r.get(), -1, 0, nullptr), 1);
    EXPECT_EQ(r->overprints[0].userSet, 0);
    EXPECT_EQ(r->overprints[2].userSet, 1);
    EXPECT_EQ(DUOSetupOverPrint(r.get(), -1, 11, nullptr), 0);
    EXPECT_EQ(DUOSetupOverPrint(r.get(), 5, -1, nullptr), 0);
    // An ink of 4, one past the last index, resets everything, whereas 5 is refused.
    ASSERT_EQ(DUOSetupOverPrint(r.get(), 4, -1, nullptr), 1);
    for (const auto& op : r->overprints)
        EXPECT_EQ(op.userSet, 0);
}

// A user colour belongs to its combination of inks, under every ink count
// and whatever counts lie between.
TEST(Overprints, UserColoursStayWithTheirInksWhenTheInkCountChanges) {
    Record r = NewRecord();
    // Combinations by four-ink entry; the entries each count lists.
    const std::vector<int> listed[kDuotoneInks + 1] = {
        {}, {}, {0}, {0, 1, 3, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    ASSERT_EQ(DUOSetInkCount(r.get(), 4), 1);
    for (int e = 0; e < kDuotoneOverprints; ++e) {
        CLR_COLORSPEC c;
        c.MakeRGB(BYTE(20 * e + 10), BYTE(200 - 10 * e), BYTE(e));
        ASSERT_EQ(DUOSetOverPrintColor(r.get(), e, &c, nullptr), 1);
    }
    auto colourOf = [](int combination) {
        CLR_COLORSPEC c;
        c.MakeRGB(BYTE(20 * combination + 10), BYTE(200 - 10 * combination), BYTE(combination));
        return c.GetRGB();
    };
    for (int count : {3, 2, 1, 3, 4, 2, 4}) {
        ASSERT_EQ(DUOSetInkCount(r.get(), count), 1);
        EXPECT_EQ(r->inkCount, count);
        for (size_t i = 0; i < listed[count].size(); ++i) {
            CLR_COLORSPEC got;
            ASSERT_EQ(DUOGetOverPrintColor(r.get(), int(i), &got), 1);
            EXPECT_EQ(got.GetRGB(), colourOf(listed[count][i])) << count << " inks, entry " << i;
            EXPECT_EQ(r->overprints[i].userSet, 1) << count << " inks, entry " << i;
        }
    }
    const std::string before = [&] {
        std::ostringstream out;
        for (const auto& op : r->overprints)
            out << op.colour.GetRGB() << ' ' << op.userSet << ' ';
        return out.str() + std::to_string(r->inkCount);
    }();
    EXPECT_EQ(DUOSetInkCount(r.get(), 0), 0);
    EXPECT_EQ(DUOSetInkCount(r.get(), 5), 0);
    EXPECT_EQ(DUOSetInkCount(nullptr, 2), 0);
    std::ostringstream after;
    for (const auto& op : r->overprints)
        after << op.colour.GetRGB() << ' ' << op.userSet << ' ';
    EXPECT_EQ(after.str() + std::to_string(r->inkCount), before);
}

// Where only inks 2 and 3 print (gray 0, inks 1 and 4 printing nothing), the
// palette shows their overprint colour with three inks and with four.
TEST(Overprints, ThePaletteKeepsACombinationsColourAcrossInkCounts) {
    Record r = NewRecord();
    for (int ink : {0, 3})
        for (auto& v : r->inks[ink].table)
            v = 0;
    r->useOverprint = 1;
    ASSERT_EQ(DUOSetInkCount(r.get(), 3), 1);
    CLR_COLORSPEC red;
    red.MakeRGB(255, 0, 0);
    ASSERT_EQ(DUOSetOverPrintColor(r.get(), 2, &red, nullptr), 1); // inks 2+3
    Palette p(RIPCreatePalette(4, 256));
    for (int count : {3, 4, 2, 3}) {
        ASSERT_EQ(DUOSetInkCount(r.get(), count), 1);
        ASSERT_EQ(DUOCreateDuotoneTable(r.get(), p.get(), nullptr), 1);
        // Two inks: 1 prints nothing, 2 is cyan.
        const std::array<uint8_t, 3> want = count == 2 ? std::array<uint8_t, 3>{0, 255, 255}
                                                       : std::array<uint8_t, 3>{255, 0, 0};
        EXPECT_EQ(Entry(p.get(), 0), want) << count << " inks";
    }
    CLR_COLORSPEC got;
    DUOGetOverPrintColor(r.get(), 1, &got); // inks 1+3: computed, black and magenta
    EXPECT_EQ(got.GetRGB(), 0u);
}

TEST(Handles, AddAndDeleteKeepTheEndPoints) {
    Record r = NewRecord();
    // The handles go in out of order, 100 before 50, and the list must still put 50 first. The end
    // points at 0 and 255 stay at the ends even when a new x is larger than 255.
    LINEINFODUO& ink = r->inks[0];
    ASSERT_EQ(DUOAddHandle(&ink, HANDLEPOINT{100, 7}), 1);
    ASSERT_EQ(DUOAddHandle(&ink, HANDLEPOINT{50, 8}), 1);
    ASSERT_EQ(DUOAddHandle(&ink, HANDLEPOINT{300, 9}), 1); // beyond the end: just before the last
    std::vector<int> xs;
    for (const LINEHANDLE* h = ink.handles; h; h = h->next)
        xs.push_back(h->x);
    EXPECT_EQ(xs, (std::vector<int>{0, 50, 100, 300, 255}));
    EXPECT_EQ(ink.handleCount, 5);

    LINEHANDLE* last = ink.handles;
    while (last->next)
        last = last->next;
    EXPECT_EQ(DUODeleteHandle(&ink, ink.handles), 0);
    EXPECT_EQ(DUODeleteHandle(&ink, last), 0);
    // A handle that isn't in the ink's list is refused, even though it is a valid object.
    LINEHANDLE stranger{};
    EXPECT_EQ(DUODeleteHandle(&ink, &stranger), 0);
    // Taking out the second handle each time removes the inner ones and leaves the end points.
    while (ink.handleCount > 2)
        ASSERT_EQ(DUODeleteHandle(&ink, ink.handles->next), 1);
    EXPECT_EQ(DUODeleteHandle(&ink, ink.handles->next), 0); // the last one, and only two left

    // An ink takes at most 255 handles; one more is refused and the count stays.
    while (ink.handleCount < 255)
        ASSERT_EQ(DUOAddHandle(&ink, HANDLEPOINT{1, 0}), 1);
    EXPECT_EQ(DUOAddHandle(&ink, HANDLEPOINT{1, 0}), 0);
    EXPECT_EQ(ink.handleCount, 255);
}

TEST(Handles, LinePointsBringAnInkToItsInvariants) {
    Record r = NewRecord();
    LINEINFODUO& ink = r->inks[0];
    SetHandles(ink, {{5, -4}, {90, 300}, {40, 10}, {250, 20}});
    ink.table[3] = -2;
    ink.table[4] = 999;
    ASSERT_EQ(DUOCreateLinePoints(&ink), 1);
    std::vector<std::pair<int, int>> got;
    for (const LINEHANDLE* h = ink.handles; h; h = h->next)
        got.emplace_back(h->x, h->y);
    // Inner handles keep one level apart: the one that went back moves on.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 0}, {90, 255}, {91, 10}, {255, 20}}));
    EXPECT_EQ(ink.table[3], 0);
    EXPECT_EQ(ink.table[4], 255);
    EXPECT_EQ(DUOCreateLinePoints(nullptr), 0);

    // A list longer than an ink holds keeps its first 254 handles and its last.
    LINEHANDLE* tail = ink.handles;
    while (tail->next->next)
        tail = tail->next;
    for (int k = 0; k < 300; ++k) {
        auto* h = static_cast<LINEHANDLE*>(std::calloc(1, sizeof(LINEHANDLE)));
        h->x = 200;
        h->next = tail->next;
        tail->next = h;
    }
    ASSERT_EQ(DUOCreateLinePoints(&ink), 1);
    EXPECT_EQ(ink.handleCount, 255);
    int count = 0, lastX = -1;
    for (const LINEHANDLE* h = ink.handles; h; h = h->next, ++count) {
        EXPECT_GT(h->x, lastX) << count;
        lastX = h->x;
    }
    EXPECT_EQ(count, 255);
    EXPECT_EQ(lastX, 255);
}

TEST(ColorNames, NameInksAndModels) {
    struct Case {
        CLR_COLORSPEC colour;
        const wchar_t* name;
    };
    CLR_COLORSPEC c;
    // The four pure process inks have names of their own, and other colours are spelled out in the
    // components of their model. Each row works on a copy of c, so no row affects the next.
    const Case cases[] = {
        {CLR_COLORSPEC(c).MakeCMYK(0, 0, 0, 100), L"Black"},
        {CLR_COLORSPEC(c).MakeCMYK(100, 0, 0, 0), L"Cyan"},
        {CLR_COLORSPEC(c).MakeCMYK(0, 100, 0, 0), L"Magenta"},
        {CLR_COLORSPEC(c).MakeCMYK(0, 0, 100, 0), L"Yellow"},
        {CLR_COLORSPEC(c).MakeCMYK(20, 40, 0, 10), L"C 20 M 40 Y 0 K 10"},
        {CLR_COLORSPEC(c).MakeRGB(255, 0, 7), L"R 255 G 0 B 7"},
        {CLR_COLORSPEC(c).MakeHSB(120, 50, 80), L"H 120 S 50 B 80"},
        {CLR_COLORSPEC(c).MakeHLS(10, 20, 30), L"H 10 L 20 S 30"},
        {CLR_COLORSPEC(c).MakeGRAY(128), L"Gray 128"},
        {CLR_COLORSPEC(), L"None"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DUOGetColorName(k.colour), VtlStringT(k.name)) << VtlPlatform::ToUtf8(k.name);
}

// ---- files ----------------------------------------------------------------

class DuotoneFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = Scratch("duotone-files");
        record = NewRecord();
        record->inkCount = 3;
        record->useOverprint = 1;
        record->overprintSetUp = 1;
        record->inks[1].colour.MakeHSB(200, 60, 70);
        record->inks[2].colour.MakeGRAY(40);
        SetHandles(record->inks[1], {{0, 10}, {60, 200}, {61, 90}, {255, 240}});
        for (int i = 0; i < 256; ++i)
            record->inks[1].table[i] = (i * 7) % 256;
        CLR_COLORSPEC green;
        green.MakeRGB(0, 200, 0);
        DUOSetOverPrintColor(record.get(), 3, &green, nullptr);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::wstring Path(const std::string& name) const { return (dir / name).wstring(); }
    static std::string Read(const std::wstring& path) {
        // Binary mode keeps line ends as they are, so comparisons and edits see the exact bytes.
        std::ifstream in(fs::path(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::wstring& path, const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the loader that
        // follows sees the whole text.
        std::ofstream(fs::path(path), std::ios::binary) << text;
    }

    fs::path dir;
    Record record;
};

TEST_F(DuotoneFiles, ADuotoneAndAnInkRoundTrip) {
    const std::wstring cpd = Path("a.cpd");
    ASSERT_EQ(DUOSaveDuotoneFile(record.get(), cpd.c_str(), nullptr), 1);
    Record loaded = NewRecord();
    ASSERT_EQ(DUOLoadDuotoneFile(loaded.get(), cpd.c_str()), 1);
    EXPECT_EQ(Describe(*loaded), Describe(*record));

    const std::wstring cik = Path("b.cik");
    ASSERT_EQ(DUOSaveInkFile(&record->inks[1], cik.c_str(), nullptr), 1);
    // The ink goes from slot 1 into slot 3 of another record, which shows that an ink file isn't
    // tied to a position.
    Record other = NewRecord();
    ASSERT_EQ(DUOLoadInkFile(&other->inks[3], cik.c_str()), 1);
    EXPECT_EQ(other->inks[3].handleCount, 4);
    EXPECT_EQ(other->inks[3].colour, record->inks[1].colour);
    EXPECT_EQ(std::memcmp(other->inks[3].table, record->inks[1].table, sizeof(record->inks[1].table)), 0);

    // The folder holds only the two files: no temporary is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(DuotoneFiles, HostileFilesAreRefusedAndChangeNothing) {
    const std::wstring cpd = Path("good.cpd");
    ASSERT_EQ(DUOSaveDuotoneFile(record.get(), cpd.c_str(), nullptr), 1);
    const std::string good = Read(cpd);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    const std::string cases[] = {
        "",
        "EVK-DUOTONE 2" + good.substr(good.find('\n')),
        replaced("inkcount 3", "inkcount 0"),
        replaced("inkcount 3", "inkcount 5"),
        replaced("inkcount 3", "inkcount 99999999999999999999"),
        replaced("handles 4", "handles 1"),
        replaced("handles 4", "handles 256"),
        replaced("handles 4\n0 10", "handles 4\n1 10"),
        replaced("255 240", "254 240"),
        replaced("61 90", "50 90"),               // x goes back
        replaced("60 200", "60 256"),             // level off the graph
        replaced("60 200", "60 -1"),              // an inactive handle is no curve point
        replaced("colour 6 200", "colour 3 200"), // no such model
        replaced("colour 6 200", "colour 6 360"),
        replaced("table\n0 7", "table\n-1 7"),
        replaced("table\n0 7", "table\n0x0 7"),
        replaced("overprint 3", "overprint 4"),
        good.substr(0, good.size() / 2),
        good + "more\n",
        good + std::string(2u << 20, ' '),
    };
    const std::string before = Describe(*record);
    Record target = NewRecord();
    target->inkCount = 2;
    const std::string untouched = Describe(*target);
    const std::wstring bad = Path("bad.cpd");
    int n = 0;
    for (const std::string& text : cases) {
        Write(bad, text);
        EXPECT_EQ(DUOLoadDuotoneFile(target.get(), bad.c_str()), 0) << "case " << n;
        EXPECT_EQ(DUOLoadInkFile(&target->inks[0], bad.c_str()), 0) << "case " << n;
        EXPECT_EQ(Describe(*target), untouched) << "case " << n;
        ++n;
    }
    EXPECT_EQ(DUOLoadDuotoneFile(target.get(), Path("missing.cpd").c_str()), 0);
    EXPECT_EQ(Describe(*record), before);
}

// Random damage to a valid file either loads a record that keeps every
// invariant or is refused with the record untouched.
TEST_F(DuotoneFiles, MutatedFilesNeverLoadHalfOrBroken) {
    const std::wstring cpd = Path("seed.cpd");
    ASSERT_EQ(DUOSaveDuotoneFile(record.get(), cpd.c_str(), nullptr), 1);
    const std::string seed = Read(cpd);
    // Digits, blanks, signs and line breaks tend to keep the text close to valid and so reach
    // deeper into the parser; the rest doesn't belong in a number.
    const char alphabet[] = "0123456789 -\n.xz";
    // The fixed seed gives the same edits on every run, so the round number in a failure is enough
    // to repeat it.
    std::mt19937 rng(1234);
    const std::wstring bad = Path("mutant.cpd");
    Record target = NewRecord();
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text = seed;
        // One to four edits, each of which overwrites a character, removes up to eight or inserts
        // one. Erasing near the end takes only what is left.
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                // The size of the array includes the closing zero, so it is reduced by one to keep
                // that character out.
                text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1 + rng() % 8);
                break;
            default:
                text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
            }
            // The next edit takes a random number modulo the size, which must not be zero.
            if (text.empty()) text = "x";
        }
        Write(bad, text);
        // The target is kept from round to round, so it may hold an earlier mutant. A refusal must
        // leave exactly that state.
        const std::string before = Describe(*target);
        if (DUOLoadDuotoneFile(target.get(), bad.c_str()) != 1) {
            ASSERT_EQ(Describe(*target), before) << "round " << round;
            continue;
        }
        // Some edits leave a valid file, for instance when a level of 90 becomes 91, so loading is
        // no failure as long as the rules below hold.
        ++loaded;
        ASSERT_GE(target->inkCount, 1);
        ASSERT_LE(target->inkCount, 4);
        // Slots beyond inkCount are checked as well, since every ink of a record must stay usable.
        for (const auto& ink : target->inks) {
            // Starting lastX at 0 rules out a negative x, and carrying it along rules out one that
            // goes back. After the loop it holds the last x, which must be 255.
            int count = 0, lastX = 0;
            for (const LINEHANDLE* h = ink.handles; h; h = h->next, ++count) {
                ASSERT_GE(h->x, lastX);
                ASSERT_TRUE(h->y >= 0 && h->y <= 255);
                lastX = h->x;
            }
            // The stored count must match the real length of the list, since code such as
            // SetHandles steers by it.
            ASSERT_EQ(count, ink.handleCount);
            ASSERT_EQ(ink.handles->x, 0);
            ASSERT_EQ(lastX, 255);
            for (int v : ink.table)
                ASSERT_TRUE(v >= 0 && v <= 255);
        }
    }
    EXPECT_LT(loaded, 1500); // most damage is caught
}

// An ink block with the handles given, on a straight table.
std::string InkFile(const std::vector<std::pair<int, int>>& handles) {
    std::string out = "EVK-INK 1\nink\ncolour 2 0 0 0 100\nhandles " + std::to_string(handles.size()) + "\n";
    for (auto [x, y] : handles)
        out += std::to_string(x) + " " + std::to_string(y) + "\n";
    out += "table\n";
    for (int i = 0; i < 256; ++i)
        out += std::to_string(i) + (i % 16 == 15 ? "\n" : " ");
    return out + "end\n";
}

std::vector<std::pair<int, int>> Spread(int count) {
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < count - 1; ++k)
        out.emplace_back(k, k % 7);
    out.emplace_back(255, 255);
    return out;
}

TEST_F(DuotoneFiles, HandleCountsLevelsAndSpacingOfAnInk) {
    using Handles = std::vector<std::pair<int, int>>;
    struct Case {
        const char* what;
        Handles file;
        bool loads;
        Handles read; // what the ink holds after the load
    };
    const Case cases[] = {
        {"two", {{0, 0}, {255, 255}}, true, {{0, 0}, {255, 255}}},
        {"one", {{0, 0}}, false, {}},
        {"255", Spread(255), true, Spread(255)},
        {"256", Spread(256), false, {}},
        {"an inactive level", {{0, 0}, {100, -1}, {255, 255}}, false, {}},
        {"a shared x", {{0, 0}, {150, 200}, {150, 120}, {255, 255}}, true,
         {{0, 0}, {150, 200}, {151, 120}, {255, 255}}},
        {"three on one x, then the next", {{0, 9}, {80, 1}, {80, 2}, {80, 3}, {81, 4}, {255, 5}}, true,
         {{0, 9}, {80, 1}, {81, 2}, {82, 3}, {83, 4}, {255, 5}}},
        {"crowded at the end", {{0, 0}, {255, 1}, {255, 2}, {255, 3}}, true,
         {{0, 0}, {253, 1}, {254, 2}, {255, 3}}},
    };
    const std::wstring path = Path("case.cik");
    for (const Case& c : cases) {
        Write(path, InkFile(c.file));
        Record r = NewRecord();
        const int loaded = DUOLoadInkFile(&r->inks[1], path.c_str());
        EXPECT_EQ(loaded, c.loads ? 1 : 0) << c.what;
        Handles got;
        for (const LINEHANDLE* h = r->inks[1].handles; h; h = h->next)
            got.emplace_back(h->x, h->y);
        const Handles untouched = {{0, 0}, {255, 255}};
        EXPECT_EQ(got, c.loads ? c.read : untouched) << c.what;
        EXPECT_EQ(r->inks[1].handleCount, got.size()) << c.what;
    }
}

// Text editors may start a UTF-8 file with a byte-order mark.
TEST_F(DuotoneFiles, AByteOrderMarkAtTheStartIsRead) {
    ASSERT_EQ(DUOSaveDuotoneFile(record.get(), Path("a.cpd").c_str(), nullptr), 1);
    ASSERT_EQ(DUOSaveInkFile(&record->inks[1], Path("a.cik").c_str(), nullptr), 1);
    const std::string cpd = Read(Path("a.cpd")), cik = Read(Path("a.cik"));
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string prefix;
        int loads;
    } cases[] = {{"", 1}, {bom, 1}, {bom.substr(0, 2), 0}, {bom + bom, 0}, {" " + bom, 0}};
    for (const Case& c : cases) {
        Write(Path("b.cpd"), c.prefix + cpd);
        Write(Path("b.cik"), c.prefix + cik);
        Record r = NewRecord();
        EXPECT_EQ(DUOLoadDuotoneFile(r.get(), Path("b.cpd").c_str()), c.loads) << c.prefix.size();
        if (c.loads) {
            EXPECT_EQ(Describe(*r), Describe(*record));
        }
        Record ink = NewRecord();
        EXPECT_EQ(DUOLoadInkFile(&ink->inks[0], Path("b.cik").c_str()), c.loads) << c.prefix.size();
        if (c.loads) {
            EXPECT_EQ(ink->inks[0].colour, record->inks[1].colour);
        }
    }
}

TEST_F(DuotoneFiles, AFailedSaveLeavesTheOldFile) {
    const std::wstring cpd = Path("keep.cpd");
    ASSERT_EQ(DUOSaveDuotoneFile(record.get(), cpd.c_str(), nullptr), 1);
    const std::string old = Read(cpd);
    // Saving checks the record first, so one that couldn't be loaded back never replaces a good
    // file.
    record->inkCount = 7; // would not load back
    EXPECT_EQ(DUOSaveDuotoneFile(record.get(), cpd.c_str(), nullptr), 0);
    record->inkCount = 3;
    // The first handle must stand at x 0. Both the duotone and the ink save refuse this one, with
    // the same existing file as their target.
    record->inks[0].handles->x = 4;
    EXPECT_EQ(DUOSaveDuotoneFile(record.get(), cpd.c_str(), nullptr), 0);
    EXPECT_EQ(DUOSaveInkFile(&record->inks[0], cpd.c_str(), nullptr), 0);
    // Repairs the record, so that the next save can fail only because its folder doesn't exist.
    record->inks[0].handles->x = 0;
    EXPECT_EQ(DUOSaveDuotoneFile(record.get(), Path("no/such/folder/x.cpd").c_str(), nullptr), 0);
    EXPECT_EQ(Read(cpd), old);
    // The old file is the only one in the folder, so the failed saves left no temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

} // namespace
