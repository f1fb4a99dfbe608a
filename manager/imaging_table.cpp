/*
 * Passes the imaging library's functions through a flat array of untyped pointers and keeps some
 * of them, with their real signatures, in one process-wide table. FillStartupTable writes the
 * array by fixed index and SetImagingFunctionTable reads it back by the same index, so a change to
 * one numbering needs the same change in the other. Only pointer values are copied, so the array
 * can be freed once the hand-over returns.
 */
#include "manager/imaging_table.h"

namespace {
ImagingFunctionTable g_table{};

template <class F> evk::ImagingEntry Entry(F f) {
    return reinterpret_cast<evk::ImagingEntry>(f);
}
// F is deduced from the slot, so the cast restores whatever signature the slot declares. The
// compiler cannot notice a wrong index: a call through the slot would then reach another function
// with the wrong arguments.
template <class F> void Take(F& slot, evk::ImagingEntry e) {
    slot = reinterpret_cast<F>(e);
}
} // namespace

ImagingFunctionTable& GetImagingFunctionTable() {
    return g_table;
}

namespace evk {

// Writes indices 0 to 42 without a check, so t must have room for kStartupTableSize entries.
void FillStartupTable(ImagingEntry* t) {
    t[0] = Entry(&IMGCreateEffectParams);
    t[1] = Entry(&IMGDeleteEffectParams);
    t[2] = Entry(&IMGMultiEffectAddEffect);
    t[3] = Entry(&IMGMultiEffectDeleteAllEffects);
    t[4] = Entry(&IMGMultiEffectDeleteEffect);
    t[5] = Entry(&IMGMultiEffectGetLastEffect);
    t[6] = Entry(&IMGDoEffect);
    t[7] = Entry(&IMGBuildXlateEqualize);
    t[8] = Entry(&IMGBuildXlateAutoEqualize);
    t[9] = Entry(&BuildXlateSampleTarget);
    t[10] = Entry(&IMGWarpComputeDerivatives);
    t[11] = Entry(&IMGCalculateHLSAdjustments);
    t[12] = Entry(&IMGReplaceColorsDrawMask);
    t[13] = Entry(&IMGMakeHLSAdjustments);
    t[14] = Entry(&IMGWireframePreview);
    t[15] = Entry(&IMGRippleWireframePoint);
    t[16] = Entry(&IMGZigzagWireframePoint);
    t[17] = Entry(&IMGSwirlWireframePoint);
    t[18] = Entry(&IMGPinchWireframePoint);
    t[19] = Entry(&IMGMapObjectWireframePoint);
    t[20] = Entry(&IMGInitEffectData);
    t[21] = Entry(&IMGFFTPrep);
    t[22] = Entry(&IMGBuildXlateHistEqualize);
    t[23] = Entry(&LFXGetScaleFactorOther);
    t[24] = Entry(&GetScanLineEndpoints);
    t[25] = Entry(&CalcSourceDirVector);
    t[26] = Entry(&DUOCreateDuotone);
    t[27] = Entry(&DUODeleteDuotone);
    t[28] = Entry(&DUOCreateDuotoneTable);
    t[29] = Entry(&DUODuplicateDuotone);
    t[30] = Entry(&DUOCopyDuotone);
    t[31] = Entry(&DUOGetOverPrintColor);
    t[32] = Entry(&DUOSetOverPrintColor);
    t[33] = Entry(&DUOSetupOverPrint);
    t[34] = Entry(&DUODeleteHandle);
    t[35] = Entry(&DUOAddHandle);
    t[36] = Entry(&DUOLoadDuotoneFile);
    t[37] = Entry(&DUOSaveDuotoneFile);
    t[38] = Entry(&DUOLoadInkFile);
    t[39] = Entry(&DUOSaveInkFile);
    t[40] = Entry(&DUOCreateLinePoints);
    t[41] = Entry(&IMGComputeAmbientBrightness);
    t[42] = Entry(&IMGGetPalette);
}

int SetImagingFunctionTable(const ImagingEntry* t) {
    if (!t) return 0;
    // The whole array is checked before the first store, so a refusal leaves g_table as it was.
    // Index 15 may be null because it is not kept below.
    for (size_t i = 0; i < kStartupTableSize; ++i)
        if (i != 15 && !t[i]) return 0;
    Take(g_table.IMGDoEffect, t[6]);
    Take(g_table.IMGCreateEffectParams, t[0]);
    Take(g_table.IMGDeleteEffectParams, t[1]);
    Take(g_table.IMGGetPalette, t[42]);
    Take(g_table.DUODeleteDuotone, t[27]);
    Take(g_table.DUOCreateDuotoneTable, t[28]);
    Take(g_table.DUODuplicateDuotone, t[29]);
    Take(g_table.DUOCopyDuotone, t[30]);
    Take(g_table.DUOGetOverPrintColor, t[31]);
    Take(g_table.DUOSetOverPrintColor, t[32]);
    Take(g_table.DUOSetupOverPrint, t[33]);
    Take(g_table.DUODeleteHandle, t[34]);
    Take(g_table.DUOAddHandle, t[35]);
    Take(g_table.DUOLoadDuotoneFile, t[36]);
    Take(g_table.DUOSaveDuotoneFile, t[37]);
    Take(g_table.DUOLoadInkFile, t[38]);
    Take(g_table.DUOSaveInkFile, t[39]);
    Take(g_table.DUOCreateLinePoints, t[40]);
    return 1;
}

} // namespace evk
