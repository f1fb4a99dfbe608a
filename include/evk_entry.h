// Entry functions: run one dialog on the caller's record with a single call.
#pragma once

class IDataContext;
struct _RIMAGE;
struct __RPALETTE;
struct DUOTONEEVK;
struct ConvertToPalettedParams;

// Duotone dialog (also without an image: a 1-by-1 gray image stands in).
// A new 256-entry palette built from the record after an accepted dialog;
// null otherwise.
__RPALETTE* EVKCreateDuotonePalette(IDataContext* context, DUOTONEEVK* record, _RIMAGE* image);

// Resample dialog: 1 accepted, 0 otherwise. The record's resolutions are
// always left converted from dots per inch to dots per kilometre.
int EVKResample(IDataContext* context, void* record, _RIMAGE* image);

// 1-bit dialog: the manager's result (1 accepted, 2 not accepted or failed);
// 0 for a null record.
int EVKBlackAndWhite(IDataContext* context, void* record, _RIMAGE* image);

extern "C" {
// Paletted dialog: the record's palette after an accepted dialog, else null.
__RPALETTE* EVKConvertToPaletted(IDataContext* context, ConvertToPalettedParams* record, _RIMAGE* image);
}
