// The host's record, printer, entry function and result image of the duotone
// dialog.
#include "evk_dlgbase.h"
#include "evk_duotone.h"
#include "evk_entry.h"
#include "host/extend.h"
#include "host/values.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"

namespace {

void* MakeDuotone(_RIMAGE* image) {
    return CEVKDlgManagerBase::CreateDlgParams(CEVKDlgManagerBase::EVKD_DUOTONE, image);
}

// Each ink carries a linked list of handles, so std::free on the record alone would leak them. The
// library's delete function takes the pointer's address, here that of the local r, so the caller's
// own pointer still holds the old address afterwards.
void Free(void* record) {
    auto* r = static_cast<DUOTONEEVK*>(record);
    DUODeleteDuotone(&r);
}

void PrintDuotone(const void* record, std::ostream& out) {
    auto* r = static_cast<const DUOTONEEVK*>(record);
    out << "record DUOTONEEVK:\n"
        << "  inkCount = " << int(r->inkCount) << "\n"
        << "  useOverprint = " << r->useOverprint << "\n"
        << "  overprintSetUp = " << r->overprintSetUp << "\n";
    // Inks are printed counting from 1, while the overprints below keep their array index from 0.
    for (int i = 0; i < kDuotoneInks; ++i) {
        const LINEINFODUO& ink = r->inks[i];
        out << "  ink " << i + 1 << ": colour = " << evkhost::FormatColour(ink.colour) << " ("
            << VtlPlatform::ToUtf8(DUOGetColorName(ink.colour).c_str()) << "), handles =";
        // The list ends at a null next; an ink without handles prints nothing after the equals
        // sign.
        for (const LINEHANDLE* h = ink.handles; h; h = h->next)
            out << " (" << h->x << ", " << h->y << ")";
        out << ", table[0, 64, 128, 192, 255] = " << ink.table[0] << " " << ink.table[64] << " "
            << ink.table[128] << " " << ink.table[192] << " " << ink.table[255] << "\n";
    }
    for (int e = 0; e < kDuotoneOverprints; ++e)
        if (r->overprints[e].userSet)
            out << "  overprint " << e << " = " << evkhost::FormatColour(r->overprints[e].colour)
                << " (set)\n";
}

// The library call returns a palette where the hook wants a status: the palette is destroyed at
// once and only its existence is reported, 1 for made and 0 for null.
int EntryDuotone(IDataContext* context, void* record, _RIMAGE* image) {
    __RPALETTE* palette = EVKCreateDuotonePalette(context, static_cast<DUOTONEEVK*>(record), image);
    if (!palette) return 0;
    RIPDestroyPalette(palette);
    return 1;
}

// A data source of another dialog, or a null one, fails the cast and gives null.
_RIMAGE* ResultDuotone(IDataSource* ds) {
    auto* d = dynamic_cast<DuotoneDS*>(ds);
    return d ? d->GetResultImage() : nullptr;
}

const evkhost::DialogHooks kHooks{"duotone",
                                  {MakeDuotone, Free, PrintDuotone, EntryDuotone, ResultDuotone,
                                   "the library's default: one black ink on a straight curve"}};

} // namespace
