// The imaging-library entry points that the first start-up hands over, and
// the ones the library keeps for the paletted and duotone dialogs.
#pragma once

#include <cstddef>

#include "platform/imaging/imaging.h"

namespace evk {

using ImagingEntry = void (*)();
constexpr size_t kStartupTableSize = 43;

// Fills the 43-entry start-up table with the imaging library's entry points.
void FillStartupTable(ImagingEntry* table);
// Keeps 18 of them; refuses (0) a null table or a null entry at any index
// but 15.
int SetImagingFunctionTable(const ImagingEntry* table);

} // namespace evk

// Null until the first successful hand-over; never cleared afterwards.
struct ImagingFunctionTable {
    decltype(&::IMGDoEffect) IMGDoEffect;
    decltype(&::IMGCreateEffectParams) IMGCreateEffectParams;
    decltype(&::IMGDeleteEffectParams) IMGDeleteEffectParams;
    decltype(&::IMGGetPalette) IMGGetPalette;
    decltype(&::DUODeleteDuotone) DUODeleteDuotone;
    decltype(&::DUOCreateDuotoneTable) DUOCreateDuotoneTable;
    decltype(&::DUODuplicateDuotone) DUODuplicateDuotone;
    decltype(&::DUOCopyDuotone) DUOCopyDuotone;
    decltype(&::DUOGetOverPrintColor) DUOGetOverPrintColor;
    decltype(&::DUOSetOverPrintColor) DUOSetOverPrintColor;
    decltype(&::DUOSetupOverPrint) DUOSetupOverPrint;
    decltype(&::DUODeleteHandle) DUODeleteHandle;
    decltype(&::DUOAddHandle) DUOAddHandle;
    decltype(&::DUOLoadDuotoneFile) DUOLoadDuotoneFile;
    decltype(&::DUOSaveDuotoneFile) DUOSaveDuotoneFile;
    decltype(&::DUOLoadInkFile) DUOLoadInkFile;
    decltype(&::DUOSaveInkFile) DUOSaveInkFile;
    decltype(&::DUOCreateLinePoints) DUOCreateLinePoints;
};

ImagingFunctionTable& GetImagingFunctionTable();
