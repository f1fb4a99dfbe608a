/*
 * Decides which dialog identifiers belong to the imaging library and translates identifiers into
 * its effect numbers. CreateDlgParams asks IsIMGID first and passes the result of GetIMGEffectID
 * on only after a yes. The lookup does not repeat that test, and its table is built at compile
 * time and never changes.
 */
#include "evk_dlgbase.h"

namespace {

// The imaging library's effect number of every identifier 0..137.
struct EffectTable {
    int entries[138];
    constexpr EffectTable() : entries() {
        // Every entry starts as its own number, so this loop must run before the exceptions below
        // overwrite some of them.
        for (int i = 0; i < 138; ++i)
            entries[i] = i;
        entries[50] = 51;
        entries[51] = 52;
        entries[52] = 53;
        entries[53] = 50;
        for (int i = 76; i <= 79; ++i)
            entries[i] = 84;
        entries[80] = 5;
        entries[81] = 84;
        entries[82] = 86;
        entries[83] = 87;
        for (int i = 84; i <= 88; ++i)
            entries[i] = i + 5;
        // Shifted ranges keep their order: 89 becomes 95 and 106 becomes 112.
        for (int i = 89; i <= 106; ++i)
            entries[i] = i + 6;
        entries[107] = entries[108] = 84;
        entries[109] = 115;
        entries[110] = 116;
        entries[111] = entries[112] = 84;
        for (int i = 113; i <= 115; ++i)
            entries[i] = i + 6;
        for (int i = 116; i <= 119; ++i)
            entries[i] = i + 7;
        entries[120] = 133;
        entries[121] = 134;
        for (int i = 122; i <= 127; ++i)
            entries[i] = i + 5;
        for (int i = 128; i <= 137; ++i)
            entries[i] = 0;
    }
};
constexpr EffectTable kEffects;

} // namespace

// Membership is an explicit list, separate from the table: 7 has an entry there but is refused
// here.
int CEVKDlgManagerBase::IsIMGID(EVKD id) {
    switch (static_cast<int>(id)) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 11:
    case 16:
    case 18:
    case 20:
    case 23:
    case 33:
    case 34:
    case 37:
    case 42:
    case 46:
    case 47:
    case 50:
    case 51:
    case 53:
    case 58:
    case 66:
    case 72:
    case 73:
    case 74:
    case 75:
    case 124:
    case 125:
    case 126:
    case 127:
    case 128:
        return 1;
    default:
        return 0;
    }
}

int CEVKDlgManagerBase::GetIMGEffectID(EVKD id) {
    // Negative values count as above the table, like every value past 137.
    auto u = static_cast<uint32_t>(id);
    // The limit is the table's last index and must change together with its size.
    if (u > 137) return 0;
    return kEffects.entries[u];
}
