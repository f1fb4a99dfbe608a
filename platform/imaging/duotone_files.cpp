// Duotone ("cpd") and ink ("cik") files: the text format described in
// imaging.h, loaded all or nothing and saved through a temporary file.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/imaging/duotone_internal.h"
#include "platform/imaging/imaging.h"
#include "platform/utils/safefile.h"

namespace {

constexpr size_t kMaxFileSize = 1u << 20;
constexpr const char* kDuotoneMagic = "EVK-DUOTONE";
constexpr const char* kInkMagic = "EVK-INK";

// ---- reading ------------------------------------------------------------

// A regular file only: a FIFO or device is refused at once.
std::optional<std::string> ReadWhole(const wchar_t* path) {
    if (!path || !*path) return std::nullopt;
    std::string data;
    if (!SafeFile::ReadWhole(VtlPlatform::ToUtf8(path), kMaxFileSize, data)) return std::nullopt;
    return data;
}

// Splits the text into words at white space, so the line layout carries no meaning when loading.
// The words are views into the caller's text, which must outlive the reader. A word is consumed
// even when it fails its check, so the loaders give up at the first mismatch.
class Tokens {
public:
    // A leading UTF-8 byte-order mark, as text editors write one, is skipped.
    explicit Tokens(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    }

    std::optional<std::string_view> Next() {
        while (pos_ < text_.size() && IsSpace(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size()) return std::nullopt;
        const size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    bool Expect(std::string_view word) {
        auto t = Next();
        return t && *t == word;
    }
    // A decimal whole number within [lo, hi].
    bool Int(int lo, int hi, int& out) {
        auto t = Next();
        if (!t || t->empty()) return false;
        int v = 0;
        // from_chars takes no leading plus sign and reports overflow through ec. Comparing end
        // with the word's end refuses trailing characters, so "12a" fails although 12 was read.
        // out is written only on success.
        auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), v);
        if (ec != std::errc() || end != t->data() + t->size() || v < lo || v > hi) return false;
        out = v;
        return true;
    }
    bool AtEnd() { return !Next(); }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    std::string_view text_;
    size_t pos_ = 0;
};

// Reads the model number, then as many components as that model has, each held to its range; an
// unlisted model fails. The colour is set only after all its components have passed.
bool ReadColour(Tokens& t, CLR_COLORSPEC& out) {
    int model = 0;
    if (!t.Int(0, 255, model)) return false;
    int v[4] = {};
    switch (model) {
    case CLR_MODEL_CMYK:
        for (int& c : v)
            if (!t.Int(0, 100, c)) return false;
        out.MakeCMYK(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
        return true;
    case CLR_MODEL_RGB:
        for (int i = 0; i < 3; ++i)
            if (!t.Int(0, 255, v[i])) return false;
        out.MakeRGB(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
        return true;
    case CLR_MODEL_HSB:
    case CLR_MODEL_HLS:
        if (!t.Int(0, 359, v[0]) || !t.Int(0, 100, v[1]) || !t.Int(0, 100, v[2])) return false;
        if (model == CLR_MODEL_HSB)
            out.MakeHSB(int16_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
        else
            out.MakeHLS(int16_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
        return true;
    case CLR_MODEL_GRAY:
        if (!t.Int(0, 255, v[0])) return false;
        out.MakeGRAY(uint8_t(v[0]));
        return true;
    default:
        return false;
    }
}

// Reads one ink block into `ink`, whose handle list is empty; on failure the
// handles read so far stay in `ink` for the caller to free.
bool ReadInk(Tokens& t, LINEINFODUO& ink) {
    int count = 0;
    if (!t.Expect("ink") || !t.Expect("colour") || !ReadColour(t, ink.colour)) return false;
    if (!t.Expect("handles") || !t.Int(2, evk_duo::kMaxHandles, count)) return false;
    LINEHANDLE** tail = &ink.handles;
    int lastX = 0;
    for (int k = 0; k < count; ++k) {
        int x = 0, y = 0;
        if (!t.Int(0, 255, x) || !t.Int(0, 255, y)) return false;
        // The curve must start at x 0 and end at x 255. Only a falling x is refused, so equal
        // neighbours pass here and SpaceHandles parts them below: 0, 255, 255 becomes 0, 254, 255.
        if ((k == 0 && x != 0) || (k == count - 1 && x != 255) || x < lastX) return false;
        lastX = x;
        auto* h = static_cast<LINEHANDLE*>(std::calloc(1, sizeof(LINEHANDLE)));
        if (!h) return false;
        h->x = int16_t(x);
        h->y = int16_t(y);
        *tail = h;
        tail = &h->next;
        // Kept in step with the list, so a block that fails half-way still has a matching count.
        ink.handleCount = uint8_t(k + 1);
    }
    evk_duo::SpaceHandles(ink); // handles sharing an x would step the curve
    if (!t.Expect("table")) return false;
    // The curve table is taken from the file as it stands, not recomputed from the handles, even
    // if their spacing was changed above.
    for (auto& v : ink.table) {
        int value = 0;
        if (!t.Int(0, 255, value)) return false;
        v = value;
    }
    return true;
}

// ---- writing ------------------------------------------------------------

bool ColourValid(const CLR_COLORSPEC& c) {
    // The components are fetched through SaveIn12 and held to the ranges ReadColour accepts, so
    // that a saved colour can be read back.
    CLR_COLORSPEC_125X stored{};
    c.SaveIn12(&stored, nullptr, false);
    const auto* v = stored.components;
    switch (c.GetType()) {
    case CLR_MODEL_CMYK:
        return v[0] <= 100 && v[1] <= 100 && v[2] <= 100 && v[3] <= 100;
    case CLR_MODEL_RGB:
        return v[0] <= 255 && v[1] <= 255 && v[2] <= 255;
    case CLR_MODEL_HSB:
    case CLR_MODEL_HLS:
        return static_cast<int16_t>(v[0]) >= 0 && static_cast<int16_t>(v[0]) <= 359 && v[1] <= 100 &&
               v[2] <= 100;
    case CLR_MODEL_GRAY:
        return v[0] <= 255;
    default:
        return false;
    }
}

// Writes the form ReadColour expects. The colour must have passed ColourValid first, because any
// model other than CMYK and grey is written with three components here.
void WriteColour(std::string& out, const CLR_COLORSPEC& c) {
    CLR_COLORSPEC_125X stored{};
    c.SaveIn12(&stored, nullptr, false);
    int n = c.GetType() == CLR_MODEL_CMYK ? 4 : c.GetType() == CLR_MODEL_GRAY ? 1 : 3;
    out += std::to_string(c.GetType());
    for (int i = 0; i < n; ++i) {
        const int v = (i == 0 && (c.GetType() == CLR_MODEL_HSB || c.GetType() == CLR_MODEL_HLS))
                          ? static_cast<int16_t>(stored.components[0])
                          : stored.components[i];
        out += ' ';
        out += std::to_string(v);
    }
}

// Holds an ink to the limits of ReadInk before anything is written. Since lastX starts at 0, a
// negative x is refused as well. An empty list gets through the loop and is caught by the count
// check after it.
bool InkValid(const LINEINFODUO& ink) {
    if (!ColourValid(ink.colour)) return false;
    int count = 0;
    int lastX = 0;
    for (const LINEHANDLE* h = ink.handles; h; h = h->next, ++count) {
        if (count >= evk_duo::kMaxHandles || h->y < 0 || h->y > 255 || h->x < lastX || h->x > 255)
            return false;
        if ((count == 0 && h->x != 0) || (!h->next && h->x != 255)) return false;
        lastX = h->x;
    }
    if (count < 2) return false;
    for (int32_t v : ink.table)
        if (v < 0 || v > 255) return false;
    return true;
}

void WriteInk(std::string& out, const LINEINFODUO& ink) {
    out += "ink\ncolour ";
    WriteColour(out, ink.colour);
    // The nodes are counted afresh instead of using handleCount, so the number written matches the
    // handle lines that follow, which ReadInk relies on.
    int count = 0;
    for (const LINEHANDLE* h = ink.handles; h; h = h->next)
        ++count;
    out += "\nhandles " + std::to_string(count) + "\n";
    for (const LINEHANDLE* h = ink.handles; h; h = h->next)
        out += std::to_string(h->x) + " " + std::to_string(h->y) + "\n";
    out += "table\n";
    for (int i = 0; i < 256; ++i) {
        out += std::to_string(ink.table[i]);
        // Sixteen values a line. Index 255 leaves remainder 15, so the table ends with a line
        // break and the next word starts a new line.
        out += (i % 16 == 15) ? '\n' : ' ';
    }
}

bool WriteAtomically(const wchar_t* path, const std::string& text) {
    return path && *path && SafeFile::WriteAtomically(VtlPlatform::ToUtf8(path), text).empty();
}

} // namespace

// Parses into a local record and changes the caller's only once the closing word has been read
// with nothing after it. The record's handle lists must be valid or null on entry, because a
// successful load frees them.
int DUOLoadDuotoneFile(DUOTONEEVK* record, const wchar_t* path) {
    if (!record) return 0;
    auto data = ReadWhole(path);
    if (!data) return 0;
    Tokens t(*data);
    DUOTONEEVK loaded{};
    int version = 0, inkCount = 0, use = 0, setUp = 0;
    // Int(1, 1, version) accepts version 1 and nothing else. The first mismatch ends the chain and
    // leaves ok false, which skips both loops below.
    bool ok = t.Expect(kDuotoneMagic) && t.Int(1, 1, version) && t.Expect("inkcount") &&
              t.Int(1, kDuotoneInks, inkCount) && t.Expect("useoverprint") && t.Int(0, 1, use) &&
              t.Expect("overprintsetup") && t.Int(0, 1, setUp);
    for (int i = 0; ok && i < kDuotoneInks; ++i)
        ok = ReadInk(t, loaded.inks[i]);
    for (int e = 0; ok && e < kDuotoneOverprints; ++e) {
        int index = -1, user = 0;
        // The range from e to e turns the index into a check on order: the third entry must read
        // "overprint 2".
        ok = t.Expect("overprint") && t.Int(e, e, index) && t.Expect("user") && t.Int(0, 1, user) &&
             t.Expect("colour") && ReadColour(t, loaded.overprints[e].colour);
        loaded.overprints[e].userSet = user;
    }
    ok = ok && t.Expect("end") && t.AtEnd();
    if (!ok) {
        for (auto& ink : loaded.inks)
            evk_duo::FreeHandles(ink);
        return 0;
    }
    loaded.inkCount = uint8_t(inkCount);
    loaded.useOverprint = use;
    loaded.overprintSetUp = setUp;
    // The old lists are freed before the assignment overwrites their pointers. reserved is not in
    // the file, so the caller's value is carried over. Afterwards the new nodes belong to the
    // record, and loaded must not free them.
    for (int i = 0; i < kDuotoneInks; ++i) {
        evk_duo::FreeHandles(record->inks[i]);
        loaded.inks[i].reserved = record->inks[i].reserved;
    }
    *record = loaded;
    return 1;
}

// All checks come before writing, so a refused record leaves an existing file as it was. Inks
// beyond inkCount are checked too, since their blocks are written as well.
int DUOSaveDuotoneFile(const DUOTONEEVK* record, const wchar_t* path, const ColorSystem::ColorContext*) {
    if (!record || record->inkCount < 1 || record->inkCount > kDuotoneInks) return 0;
    for (const auto& ink : record->inks)
        if (!InkValid(ink)) return 0;
    // An entry the user has not set is written with its computed colour.
    CLR_COLORSPEC overprints[kDuotoneOverprints];
    for (int e = 0; e < kDuotoneOverprints; ++e) {
        if (record->overprints[e].userSet)
            overprints[e] = record->overprints[e].colour;
        else
            DUOGetOverPrintColor(record, e, &overprints[e]);
        if (!ColourValid(overprints[e])) return 0;
    }
    std::string out = std::string(kDuotoneMagic) + " 1\ninkcount " + std::to_string(record->inkCount) +
                      "\nuseoverprint " + (record->useOverprint ? "1" : "0") + "\noverprintsetup " +
                      (record->overprintSetUp ? "1" : "0") + "\n";
    for (const auto& ink : record->inks)
        WriteInk(out, ink);
    // A computed colour is written with user flag 0, so loading the file does not turn it into one
    // the user set.
    for (int e = 0; e < kDuotoneOverprints; ++e) {
        out += "overprint " + std::to_string(e) + " user " + (record->overprints[e].userSet ? "1" : "0") +
               " colour ";
        WriteColour(out, overprints[e]);
        out += '\n';
    }
    out += "end\n";
    return WriteAtomically(path, out) ? 1 : 0;
}

// Works like the duotone loader for a single ink: a failed load frees the partial list and leaves
// the target unchanged.
int DUOLoadInkFile(LINEINFODUO* ink, const wchar_t* path) {
    if (!ink) return 0;
    auto data = ReadWhole(path);
    if (!data) return 0;
    Tokens t(*data);
    LINEINFODUO loaded{};
    int version = 0;
    const bool ok =
        t.Expect(kInkMagic) && t.Int(1, 1, version) && ReadInk(t, loaded) && t.Expect("end") && t.AtEnd();
    if (!ok) {
        evk_duo::FreeHandles(loaded);
        return 0;
    }
    evk_duo::FreeHandles(*ink);
    loaded.reserved = ink->reserved;
    *ink = loaded;
    return 1;
}

// The ink block has the same form as in a duotone file, but the first word differs, so neither
// loader accepts the other's files.
int DUOSaveInkFile(const LINEINFODUO* ink, const wchar_t* path, const ColorSystem::ColorContext*) {
    if (!ink || !InkValid(*ink)) return 0;
    std::string out = std::string(kInkMagic) + " 1\n";
    WriteInk(out, *ink);
    out += "end\n";
    return WriteAtomically(path, out) ? 1 : 0;
}
