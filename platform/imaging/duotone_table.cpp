// The duotone palette, the overprint colours, the ink handles and colour
// names (the model is described in imaging.h).
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/color/clrconvert.h"
#include "platform/imaging/duotone_internal.h"
#include "platform/imaging/imaging.h"

namespace {

// Ink masks (bit i = ink i + 1) of the overprint entries, by ink count. Each
// row orders all eleven combinations of two or more of the four inks: first
// the combinations of the inks in use, then the others in four-ink order, so
// an entry that the ink count does not use still keeps its combination.
constexpr int kMasks4[kDuotoneOverprints] = {0x3, 0x5, 0x9, 0x6, 0xA, 0xC, 0x7, 0xB, 0xD, 0xE, 0xF};
constexpr int kMasks3[kDuotoneOverprints] = {0x3, 0x5, 0x6, 0x7, 0x9, 0xA, 0xC, 0xB, 0xD, 0xE, 0xF};

// Red, green and blue as shares from 0 to 1. White is 1, 1, 1 and stands for bare paper, so
// multiplying by it changes nothing.
struct Fractions {
    double c[3];
};

// A colour that cannot be converted counts as black, so callers get usable fractions and no error.
Fractions InkRgb(const CLR_COLORSPEC& colour, const ColorSystem::ColorContext* context) {
    CLR_COLORSPEC rgb;
    if (!WClrConvert::ConvertColorSpec(colour, CLR_MODEL_RGB, rgb, context)) rgb.MakeRGB(0, 0, 0);
    return {{rgb.GetRed() / 255.0, rgb.GetGreen() / 255.0, rgb.GetBlue() / 255.0}};
}

uint8_t ToByte(double v) {
    const double s = v * 255.0 + 0.5;
    // The negated test also sends a NaN to 0, which a plain s <= 0 would let through to the cast.
    // Adding a half rounds to the nearest level: 0.5 becomes 128.
    if (!(s > 0)) return 0;
    if (s >= 255) return 255;
    return static_cast<uint8_t>(s);
}

// Two inks use entry 0 (1+2), which the four-ink order also starts with.
const int* MasksFor(int inkCount) {
    return inkCount == 3 ? kMasks3 : kMasks4;
}

// The same entry number can mean different inks under different counts: entry 2 is inks 1+4 with
// four inks but 2+3 with three.
int EntryMask(int inkCount, int entry) {
    return MasksFor(inkCount)[entry];
}

// The entry that stands for a mask under the ink count, or -1.
int EntryOfMask(int inkCount, int mask) {
    for (int e = 0; e < kDuotoneOverprints; ++e)
        if (EntryMask(inkCount, e) == mask) return e;
    // Reached for bare paper and single inks, whose masks are in neither row.
    return -1;
}

// Multiplies the inks channel by channel, as filters laid over white: red (1, 0, 0) with yellow
// (1, 1, 0) stays red. An empty mask gives white.
Fractions ProductOf(const DUOTONEEVK& r, int mask, const ColorSystem::ColorContext* context) {
    Fractions f{{1.0, 1.0, 1.0}};
    for (int i = 0; i < kDuotoneInks; ++i) {
        if (!(mask & (1 << i))) continue;
        const Fractions ink = InkRgb(r.inks[i].colour, context);
        for (int k = 0; k < 3; ++k)
            f.c[k] *= ink.c[k];
    }
    return f;
}

// The solid colour of a combination of two or more inks.
Fractions OverprintOf(const DUOTONEEVK& r, int mask, const ColorSystem::ColorContext* context) {
    const int entry = EntryOfMask(r.inkCount, mask);
    // A stored colour counts only while userSet is on; otherwise the colour is worked out afresh,
    // so it follows later changes to the inks.
    if (entry >= 0 && r.overprints[entry].userSet) return InkRgb(r.overprints[entry].colour, context);
    return ProductOf(r, mask, context);
}

CLR_COLORSPEC ToSpec(const Fractions& f) {
    CLR_COLORSPEC c;
    c.MakeRGB(ToByte(f.c[0]), ToByte(f.c[1]), ToByte(f.c[2]));
    return c;
}

// The table runs by darkness, so gray 0 reads its last value and gray 255 its first. The clamp
// keeps the coverage fraction within 0 to 1 whatever the table holds.
int Coverage(const LINEINFODUO& ink, int gray) {
    return std::clamp<int32_t>(ink.table[255 - gray], 0, 255);
}

} // namespace

// Works out each palette entry from the inks' coverage at that gray, multiplying the inks directly
// or, with overprints, mixing the solid colours of their combinations. A return of 0 means no
// entry was written.
int DUOCreateDuotoneTable(const DUOTONEEVK* record, __RPALETTE* palette,
                          const ColorSystem::ColorContext* context) {
    if (!record || !palette || record->inkCount < 1 || record->inkCount > kDuotoneInks) return 0;
    const int n = record->inkCount;
    // Coverage indexes with 255 - gray, so going past 256 entries would read before the table.
    // Further entries of a larger palette are left alone.
    const int entries = static_cast<int>(std::min<uint32_t>(RIPGetPaletteSize(palette), 256));
    if (entries < 1) return 0;
    Fractions inks[kDuotoneInks];
    for (int i = 0; i < n; ++i)
        inks[i] = InkRgb(record->inks[i].colour, context);
    // Solid colours of every combination (used with overprints only).
    Fractions solid[1 << kDuotoneInks];
    if (record->useOverprint) {
        solid[0] = Fractions{{1.0, 1.0, 1.0}};
        // A mask with one bit gives 0 for mask & (mask - 1) and takes the ink's own colour; only
        // real combinations can have an overprint entry.
        for (int mask = 1; mask < (1 << n); ++mask)
            solid[mask] =
                (mask & (mask - 1)) ? OverprintOf(*record, mask, context) : ProductOf(*record, mask, context);
    }
    for (int g = 0; g < entries; ++g) {
        double a[kDuotoneInks];
        for (int i = 0; i < n; ++i)
            a[i] = Coverage(record->inks[i], g) / 255.0;
        Fractions out{{1.0, 1.0, 1.0}};
        if (!record->useOverprint) {
            // Each ink fades from white at no coverage to its own colour at full coverage. A black
            // ink at half coverage multiplies by 0.5.
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    out.c[k] *= 1.0 - a[i] * (1.0 - inks[i].c[k]);
        } else {
            out = Fractions{{0, 0, 0}};
            // Each combination is weighted by the share of paper it would cover if the inks fell
            // independently. Two inks at half coverage give bare paper, each ink alone and both
            // together 0.25 each. The weights add up to 1, so the mix stays in range, and with no
            // user colours it equals the plain product apart from rounding.
            for (int mask = 0; mask < (1 << n); ++mask) {
                double w = 1.0;
                for (int i = 0; i < n; ++i)
                    w *= (mask & (1 << i)) ? a[i] : 1.0 - a[i];
                for (int k = 0; k < 3; ++k)
                    out.c[k] += w * solid[mask].c[k];
            }
        }
        RIPSetPaletteEntry(palette, g, ToByte(out.c[0]), ToByte(out.c[1]), ToByte(out.c[2]));
    }
    return 1;
}

int DUOGetOverPrintColor(const DUOTONEEVK* record, int32_t entry, CLR_COLORSPEC* colour) {
    if (!record || !colour || entry < 0 || entry >= kDuotoneOverprints) return 0;
    const OVERPRINT& op = record->overprints[entry];
    if (op.userSet) {
        CLR_COLORSPEC rgb;
        // If the user's colour cannot be converted, the product of the inks is returned instead.
        if (WClrConvert::ConvertColorSpec(op.colour, CLR_MODEL_RGB, rgb, nullptr)) {
            *colour = rgb;
            return 1;
        }
    }
    *colour = ToSpec(ProductOf(*record, EntryMask(record->inkCount, entry), nullptr));
    return 1;
}

int DUOSetOverPrintColor(DUOTONEEVK* record, int32_t entry, const CLR_COLORSPEC* colour,
                         const ColorSystem::ColorContext* context) {
    if (!record || !colour || entry < 0 || entry >= kDuotoneOverprints) return 0;
    // Converting into a local first leaves the entry untouched on failure.
    CLR_COLORSPEC rgb;
    if (!WClrConvert::ConvertColorSpec(*colour, CLR_MODEL_RGB, rgb, context)) return 0;
    record->overprints[entry].colour = rgb;
    record->overprints[entry].userSet = 1;
    return 1;
}

// Returns entries to the product of their inks. An ink of -1 picks the one given entry, an ink
// index picks every entry containing that ink, and kDuotoneInks picks them all; entry is ignored
// unless ink is -1.
int DUOSetupOverPrint(DUOTONEEVK* record, int32_t ink, int32_t entry,
                      const ColorSystem::ColorContext* context) {
    if (!record) return 0;
    if (ink == -1 && (entry < 0 || entry >= kDuotoneOverprints)) return 0;
    if (ink != -1 && (ink < 0 || ink > kDuotoneInks)) return 0;
    for (int e = 0; e < kDuotoneOverprints; ++e) {
        const int mask = EntryMask(record->inkCount, e);
        // Ink index 1 tests bit 0x2, so it picks mask 0x6 but not 0x5.
        const bool chosen = ink == -1 ? e == entry : ink == kDuotoneInks || (mask & (1 << ink));
        if (!chosen) continue;
        record->overprints[e].colour = ToSpec(ProductOf(*record, mask, context));
        record->overprints[e].userSet = 0;
    }
    record->overprintSetUp = 1;
    return 1;
}

int DUOSetInkCount(DUOTONEEVK* record, int32_t inkCount) {
    if (!record || inkCount < 1 || inkCount > kDuotoneInks) return 0;
    // Overprints follow their ink combination, not their position. Going from four inks to three,
    // mask 0x6 moves from entry 3 to 2 and mask 0x9 from 2 to 4. The separate array keeps entries
    // from being overwritten before they are moved, and both rows hold the same masks, so the
    // lookup cannot give -1.
    OVERPRINT moved[kDuotoneOverprints];
    for (int e = 0; e < kDuotoneOverprints; ++e)
        moved[EntryOfMask(inkCount, EntryMask(record->inkCount, e))] = record->overprints[e];
    std::copy(std::begin(moved), std::end(moved), std::begin(record->overprints));
    // Must come after the move, which reads the old count to decode the old positions.
    record->inkCount = static_cast<uint8_t>(inkCount);
    return 1;
}

// ---- handles ------------------------------------------------------------

int DUOAddHandle(LINEINFODUO* ink, HANDLEPOINT point) {
    if (!ink || !ink->handles || ink->handleCount >= evk_duo::kMaxHandles) return 0;
    auto* h = static_cast<LINEHANDLE*>(std::calloc(1, sizeof(LINEHANDLE)));
    if (!h) return 0;
    h->x = point.x;
    h->y = point.y;
    LINEHANDLE* p = ink->handles; // link after p: never before the first handle
    // Stops before the last handle, so a new one stays inside the ends even if its x is beyond the
    // last. With handles at 0, 100 and 255, a new x of 100 goes after the existing 100.
    while (p->next && p->next->next && p->next->x <= point.x)
        p = p->next;
    if (!p->next) { // a one-handle list: the new handle becomes the last
        p->next = h;
    } else {
        h->next = p->next;
        p->next = h;
    }
    ++ink->handleCount;
    return 1;
}

int DUODeleteHandle(LINEINFODUO* ink, LINEHANDLE* handle) {
    // The first handle and a list of two are refused, so a curve keeps both its ends.
    if (!ink || !handle || !ink->handles || ink->handleCount <= 2 || handle == ink->handles) return 0;
    for (LINEHANDLE* p = ink->handles; p->next; p = p->next) {
        // The walk finds the predecessor to relink and also proves that the handle is in this list
        // before it is read or freed.
        if (p->next != handle) continue;
        if (!handle->next) return 0; // the last handle stays
        p->next = handle->next;
        std::free(handle);
        --ink->handleCount;
        return 1;
    }
    return 0;
}

// Counts the list itself instead of relying on handleCount, then trims and clamps it before
// spacing.
int DUOCreateLinePoints(LINEINFODUO* ink) {
    if (!ink) return 0;
    int count = 0;
    for (const LINEHANDLE* h = ink->handles; h; h = h->next)
        ++count;
    if (count < 2) return 0;
    // A list longer than an ink holds loses the inner handles past the limit.
    if (count > evk_duo::kMaxHandles) {
        LINEHANDLE* keep = ink->handles;
        // Ends on handle 254, so removing everything between it and the last leaves exactly 255.
        for (int k = 1; k < evk_duo::kMaxHandles - 1; ++k)
            keep = keep->next;
        while (keep->next->next) {
            LINEHANDLE* gone = keep->next;
            keep->next = gone->next;
            std::free(gone);
        }
        count = evk_duo::kMaxHandles;
    }
    ink->handleCount = static_cast<uint8_t>(count);
    for (LINEHANDLE* h = ink->handles; h; h = h->next)
        h->y = std::clamp<int16_t>(h->y, 0, 255);
    // Needs the trimmed list and the new count: at most 255 handles fit on 256 distinct levels.
    evk_duo::SpaceHandles(*ink);
    for (auto& v : ink->table)
        v = std::clamp<int32_t>(v, 0, 255);
    return 1;
}

// ---- names --------------------------------------------------------------

VtlStringT DUOGetColorName(const CLR_COLORSPEC& c) {
    switch (c.GetType()) {
    case CLR_MODEL_CMYK: {
        const int cy = c.GetCyan(), m = c.GetMagenta(), y = c.GetYellow(), k = c.GetBlack();
        // Only exact full single inks get a name; 99 percent black is listed by its numbers, and
        // so is black given as RGB.
        if (cy == 0 && m == 0 && y == 0 && k == 100) return L"Black";
        if (cy == 100 && m == 0 && y == 0 && k == 0) return L"Cyan";
        if (cy == 0 && m == 100 && y == 0 && k == 0) return L"Magenta";
        if (cy == 0 && m == 0 && y == 100 && k == 0) return L"Yellow";
        return VtlStringT::Formatted(L"C %d M %d Y %d K %d", cy, m, y, k);
    }
    case CLR_MODEL_RGB:
        return VtlStringT::Formatted(L"R %d G %d B %d", c.GetRed(), c.GetGreen(), c.GetBlue());
    case CLR_MODEL_HSB:
        return VtlStringT::Formatted(L"H %d S %d B %d", c.GetHue(), c.GetSaturation(), c.GetBrightness());
    case CLR_MODEL_HLS:
        return VtlStringT::Formatted(L"H %d L %d S %d", c.GetHLSHue(), c.GetHLSLightness(),
                                     c.GetHLSSaturation());
    case CLR_MODEL_GRAY:
        return VtlStringT::Formatted(L"Gray %d", c.GetGray());
    default:
        return L"None";
    }
}
