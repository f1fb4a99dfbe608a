/*
 * Allocates and frees the parameter blocks that callers fill in and hand to an effect, and
 * supplies entry points that do nothing but return 0. The effect number alone decides a block's
 * layout and is not stored in it, so creation, use and deletion must all be given the same number.
 * Blocks are zeroed C allocations, with defaults written over the zeros where an effect has its
 * own record.
 */
#include <cstdlib>

#include "platform/imaging/imaging.h"

namespace {

// The effect numbers that have parameter blocks.
bool HasBlock(int32_t effect) {
    // Having a block does not mean that the effect runs: IMGDoEffect accepts just 46 and 127 from
    // this list.
    switch (effect) {
    case 0:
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
    case 52:
    case 58:
    case 66:
    case 72:
    case 73:
    case 74:
    case 75:
    case 127:
    case 129:
    case 130:
    case 131:
    case 132:
        return true;
    default:
        return false;
    }
}

// The block of an effect without a record of its own here: an amount and
// room for the effect's further settings, all starting at 0.
struct GenericEffectParams {
    // The amount must stay first, because smoothing reads its strength from the first 32 bits of
    // the block.
    int32_t amount;
    int32_t settings[31];
};

} // namespace

void* IMGCreateEffectParams(int32_t effect) {
    if (!HasBlock(effect)) return nullptr;
    switch (effect) {
    case 74: {
        // The zeroed allocation leaves the palette and document pointers null until the caller
        // sets them.
        auto* p = static_cast<ConvertToPalettedParams*>(std::calloc(1, sizeof(ConvertToPalettedParams)));
        if (!p) return nullptr;
        p->colors = 256;
        p->ditherIntensity = 100;
        p->smoothing = 0;
        p->ditherType = 0;
        p->paletteType = 0;
        p->importance = 20;
        p->toleranceL = 500;
        p->toleranceA = 300;
        p->toleranceB = 300;
        p->mostImportantColor.MakeRGB(0, 0, 0);
        p->colorSensitive = 0;
        return p;
    }
    case 127: {
        // Weights below 50 darken a hue and those above lighten it. With reds at 40, pure red of
        // luminance 77 becomes 52.
        auto* p = static_cast<BWLensParams*>(std::calloc(1, sizeof(BWLensParams)));
        if (!p) return nullptr;
        *p = BWLensParams{40, 90, 75, 60, 20, 40, 0, 1};
        return p;
    }
    case 46:
        return std::calloc(1, sizeof(GenericEffectParams)); // amount 0: no smoothing
    default:
        return std::calloc(1, sizeof(GenericEffectParams));
    }
}

void IMGDeleteEffectParams(int32_t effect, void* block) {
    if (!block) return;
    // The palette belongs to the block and must go before the block does. The document list is the
    // host's and is left alone.
    if (effect == 74) {
        auto* p = static_cast<ConvertToPalettedParams*>(block);
        RIPDestroyPalette(p->palette);
        p->palette = nullptr;
    }
    std::free(block);
}

// The argument is not read, here or in the functions below, so any pointer may be passed.
int IMGMultiEffectAddEffect(void*) {
    return 0;
}
int IMGMultiEffectDeleteAllEffects(void*) {
    return 0;
}
int IMGMultiEffectDeleteEffect(void*) {
    return 0;
}
int IMGMultiEffectGetLastEffect(void*) {
    return 0;
}
int IMGBuildXlateEqualize(void*) {
    return 0;
}
int IMGBuildXlateAutoEqualize(void*) {
    return 0;
}
int BuildXlateSampleTarget(void*) {
    return 0;
}
int IMGWarpComputeDerivatives(void*) {
    return 0;
}
int IMGCalculateHLSAdjustments(void*) {
    return 0;
}
int IMGReplaceColorsDrawMask(void*) {
    return 0;
}
int IMGMakeHLSAdjustments(void*) {
    return 0;
}
int IMGWireframePreview(void*) {
    return 0;
}
int IMGRippleWireframePoint(void*) {
    return 0;
}
int IMGZigzagWireframePoint(void*) {
    return 0;
}
int IMGSwirlWireframePoint(void*) {
    return 0;
}
int IMGPinchWireframePoint(void*) {
    return 0;
}
int IMGMapObjectWireframePoint(void*) {
    return 0;
}
int IMGInitEffectData(void*) {
    return 0;
}
int IMGFFTPrep(void*) {
    return 0;
}
int IMGBuildXlateHistEqualize(void*) {
    return 0;
}
int LFXGetScaleFactorOther(void*) {
    return 0;
}
int GetScanLineEndpoints(void*) {
    return 0;
}
int CalcSourceDirVector(void*) {
    return 0;
}
int IMGComputeAmbientBrightness(void*) {
    return 0;
}
