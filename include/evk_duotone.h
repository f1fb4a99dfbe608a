// The duotone dialog's data sources and pictures.
//
// The dialog edits a duotone description (DUOTONEEVK): how many inks (one to
// four) print an 8-bit gray image, each ink's colour and transfer curve, and
// the overprint colours of the ink combinations. Every edit goes straight into
// the caller's record; only "OnReset" returns to the record as it was when the
// dialog opened. A preview pane shows the source and the result rendered
// through the duotone palette; the curves tab shows the inks' curves as an
// editable graph; the overprint tab (DuotoneOverprintDS) lists the overprint
// colours. Duotone ("cpd") and ink ("cik") files load and save.
//
// Made by the dialog manager in the child data context "DuotoneDialog"; then
// SetSrcImage, SetResultImage and ShowDuotoneDlg.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "binding/any.h"
#include "binding/datasource_templates.h"
#include "evk_preview_pane.h"
#include "platform/color/colorspec.h"
#include "platform/painting/image.h"
#include "platform/painting/imagelist.h"
#include "platform/painting/marker.h"
#include "platform/uiframework/xmlcontainer.h"
#include "platform/utils/delegate.h"
#include "platform/xml/wxml.h"

struct _RIMAGE;
struct __RPALETTE;
struct DUOTONEEVK;
struct LINEDATA;
class DuotoneDS;
class SkCanvas;

// The curve graph: the inks' transfer curves on a grid, the current ink's on
// top with its nodes. Reads its owner's type index, current ink and show-all
// flag when drawn; must not be drawn after the owner is gone.
class DuotoneImagePreview : public Framework::FlexibleImage {
public:
    DuotoneImagePreview(const DuotoneDS* owner, LINEDATA* const* curves) : owner_(owner), curves_(curves) {}
    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;
    void DrawCurves(SkCanvas& canvas, const RECT& rect) const;

protected:
    ~DuotoneImagePreview() override = default;

private:
    void DrawCurve(SkCanvas& canvas, const RECT& r, int ink, bool current) const;
    const DuotoneDS* owner_;
    LINEDATA* const* curves_;
};

// A strip of the duotone palette (palette mode) or one ink swatch.
class DuotonePaletteImagePreview : public Framework::FlexibleImage {
public:
    // swatch: red | green << 8 | blue << 16.
    DuotonePaletteImagePreview(bool paletteMode, const __RPALETTE* palette, uint32_t swatch)
        : paletteMode_(paletteMode), palette_(palette), swatch_(paletteMode ? 0 : swatch) {}
    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;

protected:
    ~DuotonePaletteImagePreview() override = default;

private:
    bool paletteMode_;
    const __RPALETTE* palette_;
    uint32_t swatch_;
};

// The overprint tab's swatches and palette strip.
class OverprintImagePreview : public Framework::FlexibleImage {
public:
    OverprintImagePreview(bool paletteMode, const __RPALETTE* palette, uint32_t swatch)
        : paletteMode_(paletteMode), palette_(palette), swatch_(paletteMode ? 0 : swatch) {}
    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;

protected:
    ~OverprintImagePreview() override = default;

private:
    bool paletteMode_;
    const __RPALETTE* palette_;
    uint32_t swatch_;
};

// The overprint tab: one list item per ink combination of the record.
class DuotoneOverprintDS : public DataSource<DuotoneOverprintDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"DuotoneOverprintDS";

    ~DuotoneOverprintDS() override;
    void FillDataSourceMap();

    // Hand-over from the duotone dialog (the record and palette are not owned).
    void SetRecord(DUOTONEEVK* record) { record_ = record; }
    void SetPalette(__RPALETTE* palette);
    void SetCurrentIndex(int index) { current_ = index; }
    // Called after every change of the record's overprint colours or flag, so
    // that the dialog's result preview shows them.
    void SetChangeHandler(VtlUtils::Delegate<void()> handler) { changed_ = std::move(handler); }
    void RebuildOverprintList();
    // The number of list items for the record's ink count (0, 1, 4 or 11).
    int EntryCount() const;
    // Moves the current index onto the last item when it lies past the list.
    void ClampCurrentIndex();

    int GetIsEnabled() const { return listEnabled_ ? 1 : 0; }
    int GetUseOverprint() const;
    void SetUseOverprint(const int& value);
    WXmlNode GetOverprintTypeList() const;
    Framework::ImageList GetOverprintImageList() const { return swatches_; }
    WXmlNode GetSelectedOverprintType() const;
    void SetSelectedOverprintType(const WXmlNode& item);
    WXmlNode GetPalettePreviewXmlItem() const;
    Framework::ImageList GetPalettePreviewImage();
    int GetIsOverprintVisible() const { return overprintVisible_ ? 1 : 0; }
    int GetIsOveprintItemSelected() const { return itemSelected_ ? 1 : 0; }

    void OnEditOverprint();
    void OnResetCurrent();
    void OnResetAll();

    int CurrentIndex() const { return current_; }
    __RPALETTE* Palette() const { return palette_; }

protected:
    friend class DataSource<DuotoneOverprintDS>;
    DuotoneOverprintDS();

private:
    void AfterEdit();

    WXmlDoc doc_;
    XmlContainer list_;
    Framework::ImageList swatches_;
    Framework::ImageList palettePreview_;
    DUOTONEEVK* record_ = nullptr;
    __RPALETTE* palette_ = nullptr;
    __RPALETTE* ownPalette_ = nullptr; // made at construction, serves until the hand-over
    int current_ = 0;
    bool overprintVisible_ = false;
    bool listEnabled_ = false;
    bool threeInkList_ = false;
    bool itemSelected_ = true;
    VtlUtils::Delegate<void()> changed_;
};

class DuotoneDS : public DataSource<DuotoneDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"DuotoneDS";
    static constexpr const wchar_t* kDialogGuid = L"3ec68169-c053-3e9b-45db-5784683bef09";
    static constexpr const wchar_t* kContentName = L"93ee678e-2ddf-4858-8726-a7f52a394bfb";
    static constexpr const wchar_t* kPalettePreviewName = L"34bb9184-cd2a-34ba-4a64-0f61987c0e56";
    static constexpr const wchar_t* kColorSelectorId = L"e36af7eb-0876-ba91-4380-715c27cc22c3";
    static constexpr int kInks = 4;
    static constexpr int kMaxNodes = 255;

    using MarkerList = std::vector<Framework::Marker>;
    using MarkerSet = std::unordered_set<VtlUtils::Guid>;

    // A new data source, constructed only (no provider, not post-constructed).
    static DuotoneDS* Construct() { return new DuotoneDS(); }
    ~DuotoneDS() override;
    void FillDataSourceMap();

    // The source image is lent; the result image (8-bit gray, the source's
    // size) becomes the data source's, replacing and destroying any earlier one.
    void SetSrcImage(_RIMAGE* image) { source_ = image; }
    void SetResultImage(_RIMAGE* image);
    // Runs the dialog on the record; true when it was accepted with "OnOk".
    // False without running when the record is null or the dialog's palette,
    // curves, reset copy or overprint tab could not be made.
    bool ShowDuotoneDlg(DUOTONEEVK* record, const wchar_t* customFolder);

    // Lists.
    void RebuildColorTypeList();
    VtlStringT GetActiveTab() const { return activeTab_; }
    void SetActiveTab(const VtlStringT& tab);
    WXmlNode GetTypeList() const;
    WXmlNode GetSelectedType() const;
    void SetSelectedType(const WXmlNode& item);
    WXmlNode GetColorTypeList() const;
    Framework::ImageList GetTypesImageList() const { return swatches_; }
    WXmlNode GetSelectedColorType() const;
    void SetSelectedColorType(const WXmlNode& item);
    int GetShowAll() const { return showAll_ ? 1 : 0; }
    void SetShowAll(const int& value);
    int GetIsColorItemSelected() const { return inkItemSelected_ ? 1 : 0; }

    // Previews.
    WXmlNode GetPalettePreviewXmlItem() const;
    Framework::ImageList GetPalettePreviewImage();
    Framework::ImageList GetImageList() const { return graphImages_; }
    VtlStringT GetContent() const { return kContentName; }
    void UpdateSourceImage(bool reset) { pane_.UpdateSourceImage(reset); }
    void UpdateResultImage(bool reset);
    // Renders the result: the source's gray levels through the duotone palette.
    void UpdateDialogPreview();

    // Curve editing.
    VtlUtils::Any GetLineMarkers() const;
    void SetLineMarkers(const VtlUtils::Any& value);
    VtlUtils::Any GetSelectedMarker() const;
    void SetSelectedMarker(const VtlUtils::Any& value);
    VtlUtils::Any GetConstraintEnforcer();
    VtlUtils::Any GetNewMarkerHandler();
    bool OnNewMarker(double x, double y, Framework::Modifier modifier);
    void MoveMarker(const Framework::Marker& old, Framework::Marker& moved);
    void SyncCurvesFromInks();
    void SyncInksFromCurves();
    void RebuildLineMarkers();

    // Commands.
    void OnCommitMarker();
    void OnNull();
    void OnLoad();
    void OnSave();
    void OnEditColor();
    void OnReset();
    void OnOk();
    void OnHelp();
    void OnDeleteSelectedMarker();

    bool PickInkColor(CLR_COLORSPEC* colour);
    bool AskDuotoneFileName(bool save, const VtlStringT& defaultExtension, const VtlStringT& startFolder,
                            VtlStringT* path);

    // State, for the graph, hosts and tests.
    DUOTONEEVK* GetRecord() const { return record_; }
    int TypeIndex() const { return typeIndex_; }
    int CurrentInk() const { return currentInk_; }
    bool ShowAll() const { return showAll_; }
    LINEDATA* Curve(int ink) const { return ink >= 0 && ink < kInks ? curves_[ink] : nullptr; }
    __RPALETTE* Palette() const { return palette_; }
    _RIMAGE* GetResultImage() const { return result_; }
    _RIMAGE* GetSrcImage() const { return source_; }
    DuotoneOverprintDS* OverprintTab() const { return overprint_; }
    const wchar_t* LoadFolder() const { return loadFolder_; }
    PreviewPane& Pane() { return pane_; }

protected:
    friend class DataSource<DuotoneDS>;
    DuotoneDS();

private:
    LINEDATA* CurrentCurve() const { return Curve(currentInk_); }
    void CreateTable();
    void ClampInkCount();
    void RefreshAfterLoad();

    VtlStringT activeTab_ = L"curves_text";
    int typeIndex_ = 0;
    int currentInk_ = 0;
    bool ok_ = false;
    bool showAll_ = false;
    bool inkItemSelected_ = true;
    bool typeChanged_ = false;
    WXmlDoc doc_;
    XmlContainer typeList_;
    XmlContainer inkList_;
    DUOTONEEVK* record_ = nullptr;
    DUOTONEEVK* resetCopy_ = nullptr;
    __RPALETTE* palette_ = nullptr;
    LINEDATA* curves_[kInks] = {};
    wchar_t loadFolder_[260] = {};
    MarkerList lineMarkers_;
    MarkerSet selectedLineMarkers_;
    Framework::ImageList swatches_;
    Framework::ImageList graphImages_;
    Framework::ImageList palettePreview_;
    DuotoneOverprintDS* overprint_ = nullptr;
    _RIMAGE* source_ = nullptr;
    _RIMAGE* result_ = nullptr;
    PreviewPane pane_;
};
