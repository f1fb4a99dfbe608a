// Parameter records of the library's dialogs and the per-call options
// record. Plain structures: records that the library makes itself come from
// calloc and are filled field by field.
#pragma once

#include <stdint.h>

#include "platform/color/colorspec.h"

// The 1-bit dialog's record. The settings file keeps the first six fields.
struct EVK_CONV1BIT_PARAMS {
    // Render type of the conversion: 1 threshold or halftone with a screen; 2, 3, 7, 8 and 9 the other
    // methods; 4 and 5 the two halftone screens that are render types of their own.
    int32_t renderType;
    int32_t screenType; // with render type 1: 0 no screen (plain threshold), 1 to 4 the halftone screens
    int32_t angle;      // screen angle in degrees
    int32_t cellSize;   // halftone cell size in pixels, at least 1
    int32_t threshold;  // line-art threshold, 0 to 255 (values outside are clipped to that range)
    int32_t intensity;  // intensity for every render type other than 1
    int32_t unit;       // unit code of the screen frequency (units-library unit set 2)
    double resolution;  // the image's resolution in unit 6 (dots per kilometre)
};

// The crop-by-border-colour dialog's record.
struct CropWClrParams {
    int32_t mode;        // 0 or 1: the crop mode
    int32_t normal;      // normal tolerance
    int32_t hue;         // hue tolerance
    int32_t saturation;  // saturation tolerance
    int32_t brightness;  // brightness tolerance
    CLR_COLORSPEC color; // the border colour
};

// The resample dialog's record: eleven 32-bit integers.
struct EVK_RESAMPLE_PARAMS {
    enum OPT_TYPE : int32_t {
        OPT_SCALE = 0,          // scale
        OPT_PHOTOGRAPH = 1,     // super-resolution
        OPT_NOISE_REDUCTION = 2 // super-resolution with noise reduction
    };

    int32_t width;            // pixel width: the image's on entry, the new one on OK
    int32_t height;           // pixel height, likewise
    int32_t horizontalRes;    // horizontal resolution in dots per inch
    int32_t verticalRes;      // vertical resolution in dots per inch
    int32_t unit;             // display unit (units-library unit number, 6 pixels); 6 on OK
    int32_t bitsPerPlane;     // bits per pixel of the image
    int32_t antiAlias;        // 0/1: scale with anti-aliasing
    int32_t keepAspectRatio;  // 0/1: the aspect-ratio switch, written on OK
    int32_t mode;             // an OPT_TYPE
    int32_t noiseReduction;   // noise-reduction level, -1 to 3
    int32_t estimatedSeconds; // processing-time estimate in seconds, -1 when there is none
};

// The per-call options of a dialog.
struct EVKDlgInfo {
    uint32_t initialPreviewMethod; // the host's preview method, 0 to 3
    uint32_t hostWords[5];         // filled for the host (1, 2, 0, 0, 0); the library never reads them
    uint32_t Prefill; // non-zero: a record the manager makes is first filled with the last-used settings
    void* record;     // the caller's parameter record, or null
};

static_assert(sizeof(EVK_RESAMPLE_PARAMS) == 11 * sizeof(int32_t), "eleven consecutive 32-bit integers");
