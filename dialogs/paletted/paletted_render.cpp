// The paletted dialog's result: page values into the record, then smoothing,
// palette and dithered conversion into the result image.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "dialogs/paletted/options_page.h"
#include "dialogs/paletted/palette_page.h"
#include "dialogs/paletted/range_page.h"
#include "dialogs/previews/dialog_values.h"
#include "dialogs/previews/stretch_blit.h"
#include "evk_paletted.h"
#include "manager/imaging_table.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/palettemgr/palettemgr.h"
#include "platform/raster/rip.h"

namespace {

struct ImageDeleter {
    void operator()(_RIMAGE* p) const { RIPDestroyImage(p); }
};
using Image = std::unique_ptr<_RIMAGE, ImageDeleter>;
struct RsDeleter {
    void operator()(_RS* p) const { RIPDestroyRS(p); }
};
struct EffectBlockDeleter {
    void operator()(void* p) const { IMGDeleteEffectParams(PalettedDS::kSmoothingEffect, p); }
};

void Truncate(int32_t& field, double value) {
    if (auto v = evk::TruncateDialogValue(value)) field = *v;
}

// A raster palette with the palette manager's colours, or null.
__RPALETTE* FromManagerPalette(const WClrPalette* palette) {
    if (!WClrPaletteMgr::Instance().IsValidPalette(palette)) return nullptr;
    const auto& colours = palette->GetColors();
    __RPALETTE* out = RIPCreatePalette(RIP_PALETTE_RGB, static_cast<uint32_t>(colours.size()));
    if (!out) return nullptr;
    for (size_t i = 0; i < colours.size(); ++i)
        RIPSetPaletteEntry(out, static_cast<int32_t>(i), colours[i].red, colours[i].green, colours[i].blue);
    return out;
}

// The record's values, without the palette and the document list (a
// generated palette depends on nothing else of the record).
bool SameValues(const ConvertToPalettedParams& a, const ConvertToPalettedParams& b) {
    return a.colors == b.colors && a.ditherIntensity == b.ditherIntensity && a.smoothing == b.smoothing &&
           a.ditherType == b.ditherType && a.paletteType == b.paletteType && a.importance == b.importance &&
           a.toleranceL == b.toleranceL && a.toleranceA == b.toleranceA && a.toleranceB == b.toleranceB &&
           a.mostImportantColor == b.mostImportantColor && a.colorSensitive == b.colorSensitive &&
           a.paletteGuid == b.paletteGuid;
}

// The dialog whose show function runs on this thread, and the last palette
// generated from its source image: within one run the source does not change,
// so the same values give the same palette (the pages ask for it again for
// every announcement that reaches the render).
struct PaletteMemo {
    const PalettedDS* dialog = nullptr;
    ConvertToPalettedParams values{};
    __RPALETTE* palette = nullptr;
    void Forget() {
        RIPDestroyPalette(palette);
        palette = nullptr;
    }
};
thread_local const PalettedDS* t_running = nullptr;
thread_local PaletteMemo t_memo;

} // namespace

PalettedDS::RunningScope::RunningScope(const PalettedDS* dialog) : outer_(t_running) {
    t_running = dialog;
}

PalettedDS::RunningScope::~RunningScope() {
    if (t_memo.dialog == t_running) {
        t_memo.Forget();
        t_memo.dialog = nullptr;
    }
    t_running = outer_;
}

// The imaging library's palette generator, through the function table the
// library's start-up filled (directly before the first start-up).
__RPALETTE* PalettedDS::GeneratePalette(const _RIMAGE* image, ConvertToPalettedParams* record) {
    auto* generate = GetImagingFunctionTable().IMGGetPalette;
    if (!generate) generate = &IMGGetPalette;
    const bool runningSource = t_running && record && image && image == t_running->pageSource_;
    if (runningSource && t_memo.dialog == t_running && t_memo.palette && SameValues(t_memo.values, *record))
        return RIPDuplicatePalette(t_memo.palette);
    __RPALETTE* palette = generate(image, record, ColorSystem::ColorContext::GetActiveColorContext(), nullptr);
    if (runningSource && palette) {
        t_memo.Forget();
        t_memo.dialog = t_running;
        t_memo.values = *record;
        t_memo.palette = RIPDuplicatePalette(palette);
    }
    return palette;
}

int32_t PalettedDS::RenderTypeOf(int32_t ditherType) {
    switch (ditherType) {
    case 1:
        return RIP_RENDER_FLOYD;
    case 2:
        return RIP_RENDER_STUCKI;
    case 3:
        return RIP_RENDER_JARVIS;
    case 4:
        return RIP_RENDER_ORDERED;
    default:
        return RIP_RENDER_NEAREST;
    }
}

void PalettedDS::CopyPageValues() {
    if (!record_) return;
    if (optionsPage_) {
        Truncate(record_->smoothing, optionsPage_->Smoothing());
        Truncate(record_->colors, optionsPage_->Colors());
        record_->ditherType = optionsPage_->DitherType();
        Truncate(record_->ditherIntensity, optionsPage_->DitherIntensity());
        record_->colorSensitive = optionsPage_->ColorRange() ? 1 : 0;
    }
    if (rangePage_) {
        Truncate(record_->importance, rangePage_->Importance());
        Truncate(record_->toleranceL, rangePage_->Lightness());
        Truncate(record_->toleranceA, rangePage_->GreenRed());
        Truncate(record_->toleranceB, rangePage_->BlueYellow());
    }
}

void PalettedDS::ReloadRecordPalette() {
    // Only once the record's palette is one the dialog made (as the palette
    // page, made after the caller's palette was duplicated, would).
    if (!record_ || !recordPaletteIsOwn_) return;
    __RPALETTE* fresh = nullptr;
    if (record_->paletteType == 9) {
        fresh = FromManagerPalette(WClrPaletteMgr::Instance().GetPaletteIDFromGuid(record_->paletteGuid));
    } else if (record_->palette) {
        fresh = GeneratePalette(pageSource_, record_);
    }
    // A palette that cannot be made leaves the record's as it is.
    if (!fresh) return;
    RIPDestroyPalette(record_->palette);
    record_->palette = fresh;
}

bool PalettedDS::RenderInputs::operator==(const RenderInputs& o) const {
    return source == o.source && result == o.result && smoothing == o.smoothing &&
           renderType == o.renderType && intensity == o.intensity && colours == o.colours &&
           std::memcmp(rgb, o.rgb, sizeof rgb) == 0;
}

// What the render of the record's values depends on, once the record holds
// its palette; nothing without a palette (the render generates one then).
std::optional<PalettedDS::RenderInputs> PalettedDS::CurrentRenderInputs() const {
    if (!record_ || !record_->palette) return std::nullopt;
    RenderInputs in{};
    in.source = source_;
    in.result = result_;
    in.smoothing = record_->smoothing;
    in.renderType = RenderTypeOf(record_->ditherType);
    in.intensity = record_->ditherIntensity;
    in.colours = RIPGetPaletteSize(record_->palette);
    for (uint32_t i = 0; i < in.colours && i < 256; ++i)
        RIPGetPaletteEntry(record_->palette, static_cast<int32_t>(i), &in.rgb[i][0], &in.rgb[i][1],
                           &in.rgb[i][2]);
    return in;
}

void PalettedDS::UpdateDialogPreview() {
    CopyPageValues();
    // The palette page's step before each render; without it the dialog does
    // the same here.
    if (palettePage_ && recordPaletteIsOwn_ && record_)
        palettePage_->LoadPalette(WClrPaletteMgr::Instance().GetPaletteIDFromGuid(record_->paletteGuid),
                                  record_->paletteType);
    else
        ReloadRecordPalette();
    if (!record_ || !result_ || !source_) return;
    // The result already shows these values (one change of a value reaches
    // here several times: through the page's setter and the listeners its
    // announcements wake): the same render would give the same pixels.
    const std::optional<RenderInputs> inputs = CurrentRenderInputs();
    if (inputs && rendered_ && *inputs == *rendered_) return;
    if (RenderResult()) {
        ++renderCount_;
        rendered_ = inputs ? inputs : CurrentRenderInputs();
    }
}

bool PalettedDS::RenderResult() {
    const ColorSystem::ColorContext* active = ColorSystem::ColorContext::GetActiveColorContext();
    std::unique_ptr<_RS, RsDeleter> rs(RIPCreateRS(ColorSystem::ColorContext::GetDisplayColorContext(0)));
    if (!rs) return false;
    const int32_t w = RIPGetWidth(source_), h = RIPGetHeight(source_);

    // The working image: 48-bit RGB as 24-bit RGB, 16-bit gray and 1-bit as
    // 8-bit gray, every other type as it is. The source itself serves as it
    // is whenever nothing changes it (no conversion, no smoothing), and the
    // smoothing works in place: a render needs no full-size copy of it.
    Image converted;
    const uint32_t type = RIPGetImageType(source_);
    uint32_t workType = 0;
    if (type == RIP_TYPE_RGB48) workType = RIP_TYPE_RGB;
    if (type == RIP_TYPE_GRAY16 || type == RIP_TYPE_BW) workType = RIP_TYPE_GRAY8;
    if (workType) {
        converted.reset(RIPCreateImageEx2(workType, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
        if (!converted || !RIPConvertImageToImage(rs.get(), converted.get(), 0, 0, source_, 0, 0, w, h))
            return false;
    }

    std::unique_ptr<void, EffectBlockDeleter> block(IMGCreateEffectParams(kSmoothingEffect));
    if (!block) return false;
    static_cast<IMGSmoothParams*>(block.get())->amount = record_->smoothing;
    _RIMAGE* working = converted ? converted.get() : source_;
    // The smoothing leaves an image as it is at an amount of 0 or less.
    if (record_->smoothing > 0) {
        Image smoothed;
        if (!converted) {
            smoothed.reset(RIPCreateImageEx2(type, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
            if (!smoothed) return false;
            // The copy takes the source's palette in place of the one it was
            // made with, which it owned (RIPSetPalette leaves that one to us).
            if (const __RPALETTE* p = RIPGetPalette(source_)) {
                __RPALETTE* made = RIPGetPalette(smoothed.get());
                const bool owned = RIPDoesImageOwnPalette(smoothed.get()) != 0;
                __RPALETTE* copy = RIPDuplicatePalette(p);
                if (!copy || !RIPSetPalette(smoothed.get(), copy)) {
                    RIPDestroyPalette(copy);
                    return false;
                }
                if (made && owned) RIPDestroyPalette(made);
            }
        }
        _RIMAGE* into = converted ? converted.get() : smoothed.get();
        if (!IMGDoEffect(kSmoothingEffect, block.get(), working, nullptr, nullptr, into, nullptr, nullptr,
                         nullptr, active))
            return false;
        if (smoothed) converted = std::move(smoothed);
        working = converted.get();
    }
    // A working image that is (a smoothed copy of) the source has the
    // source's alpha; a converted one has none.
    _RIMAGE* workingAlpha = workType ? nullptr : RIPGetAlpha(source_);

    __RPALETTE* palette =
        record_->palette ? RIPDuplicatePalette(record_->palette) : GeneratePalette(working, record_);
    Image paletted;
    if (palette) {
        // The paletted image takes the palette over, also when it cannot be made.
        paletted.reset(RIPCreatePalettedImageEx2(palette, w, h, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
        if (paletted && !record_->palette)
            record_->palette = RIPDuplicatePalette(RIPGetPalette(paletted.get()));
    } else {
        paletted.reset(RIPCreateImageEx2(RIP_TYPE_PAL8, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
    }
    if (!paletted) return false;

    RIPSetRenderType(rs.get(), RenderTypeOf(record_->ditherType));
    rs->intensity = record_->ditherIntensity;
    if (!RIPConvertImageToImage(rs.get(), paletted.get(), 0, 0, working, 0, 0, w, h)) return false;
    // The working image is done with: a smoothed or converted one goes now.
    converted.reset();

    // The result image owns the palette it is given; the one it had goes.
    __RPALETTE* shown = palette ? RIPDuplicatePalette(RIPGetPalette(paletted.get())) : nullptr;
    __RPALETTE* previous = RIPGetPalette(result_);
    const bool ownedPrevious = RIPDoesImageOwnPalette(result_) != 0;
    if (RIPSetPalette(result_, shown)) {
        if (previous && ownedPrevious) RIPDestroyPalette(previous);
    } else {
        RIPDestroyPalette(shown);
    }
    evk::StretchBlitWholeImage(result_, RIPGetWidth(result_), RIPGetHeight(result_), paletted.get(), w, h,
                               RIP_ROP_INDEXCOPY);

    _RIMAGE* resultAlpha = RIPGetAlpha(result_);
    if (resultAlpha && workingAlpha) {
        RECT d, s;
        RIPSetDevRectFromImage(&d, result_);
        const RECT* ra = RIPGetAlphaRectPtr(result_);
        RIPOffsetRRect(&d, -ra->left, -ra->bottom);
        RIPSetDevRectFromImage(&s, paletted.get());
        const RECT* wa = RIPGetAlphaRectPtr(source_);
        RIPOffsetRRect(&s, -wa->left, -wa->bottom);
        RIPStretchBlitInContext(nullptr, resultAlpha, d.left, d.bottom, std::abs(d.right - d.left) + 1,
                                std::abs(d.top - d.bottom) + 1, &d, workingAlpha, 0, 0, 0, 0, &s,
                                RIP_ROP_INDEXCOPY);
    }
    return true;
}

void PalettedDS::UpdateResultImage(bool reset) {
    if (!pane_.HasViews()) return;
    UpdateDialogPreview();
    pane_.ShowResult(result_, reset);
}

void PalettedDS::UpdateSourceImage(bool reset) {
    pane_.UpdateSourceImage(reset);
}
