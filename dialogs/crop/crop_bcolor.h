// The crop-by-border-colour dialog's data source.
//
// The user chooses which colour counts as the image's border (the paint
// colour, the paper colour, or a custom colour that is picked with the
// eyedropper or set in the embedded colour selector), one of two crop modes
// and the tolerances. The dialog shows colour swatches; every colour it shows
// is first converted into the colour model of the source image's type.
//
// The data source works on a copy of the record and writes it back only when
// the dialog is accepted. The dialog manager makes it in the child data
// context "CropBorderColorDialog" (constructed, given the provider,
// post-constructed, adopted), then calls ShowCropBColorDlg.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "binding/any.h"
#include "binding/datasource_templates.h"
#include "dialogs/colorselect/color_selection.h"
#include "evk_params.h"
#include "platform/color/colorspec.h"
#include "platform/painting/image.h"
#include "platform/painting/imagelist.h"
#include "platform/xml/wxml.h"

namespace ColorSystem {
class ColorContext;
}
namespace VtlJmo {
class SwatchImageList;
}
class WJmoEyedropper;

// One entry of the mode and colour-source tables.
struct CropItem {
    int32_t index;
    VtlStringT guid;
};

// The crop modes: 0 and 1.
std::span<const CropItem> CropModeItems();
// The colour sources: 0 paint, 1 paper, 2 custom colour.
std::span<const CropItem> CropColorSourceItems();
// The index of the first entry whose GUID text equals the text exactly; the
// first entry's index when none does.
int32_t CropItemIndex(std::span<const CropItem> items, const VtlStringT& guid);
// The GUID of the first entry with that index; the first entry's GUID when none has it.
const VtlStringT& CropItemGuid(std::span<const CropItem> items, int32_t index);

// Converts `in` into the colour model of the raster image type, under the
// colour context, into `out` (the two may be the same colour). A type
// without a model in the table copies `in` unchanged; a null `out` or `in`
// does nothing.
void ConvertToImageColorModel(CLR_COLORSPEC* out, const CLR_COLORSPEC* in, uint32_t imageType,
                              const ColorSystem::ColorContext* context);
// The colour model of a raster image type; 0 for a type outside the table.
uint32_t ImageColorModel(uint32_t imageType);

// A swatch of one colour: the rectangle filled with the colour, framed in the
// window scheme's swatch-frame colour (entry 21), max(1, DPI / 96) pixels wide.
class WColorImage : public Framework::FlexibleImage {
public:
    explicit WColorImage(const CLR_COLORSPEC& colour) : colour_(colour) {}
    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;
    const CLR_COLORSPEC& GetColor() const { return colour_; }

protected:
    ~WColorImage() override = default;

private:
    CLR_COLORSPEC colour_;
};

class WCropBColorDS : public DataSource<WCropBColorDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"WCropBColorDS";
    static constexpr const wchar_t* kDialogGuid = L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6";
    static constexpr const wchar_t* kContextName = L"CropBorderColorDialog";
    static constexpr const wchar_t* kHelpTopic = L"IDDH_CROPWCLR";
    static constexpr int kHelpContext = 15;

    ~WCropBColorDS() override;

    void FillDataSourceMap();

    // Runs the dialog on the record; true when "OnOk" was called. On true the
    // record receives the working copy; otherwise it is untouched. False,
    // without running anything, for a null record, or when the data source
    // has no data context or the context no user-interface manager.
    bool ShowCropBColorDlg(CLR_COLORSPEC paint, CLR_COLORSPEC paper, uint32_t imageType,
                           CropWClrParams* record);

    VtlStringT GetColorSelection() const { return colorSelection_; }
    void SetColorSelection(const VtlStringT& text);
    VtlStringT GetModeSelection() const { return modeSelection_; }
    void SetModeSelection(const VtlStringT& text);
    double GetNormalToleranceValue() const { return params_.normal; }
    void SetNormalToleranceValue(const double& value);
    double GetHToleranceValue() const { return params_.hue; }
    void SetHToleranceValue(const double& value);
    double GetSToleranceValue() const { return params_.saturation; }
    void SetSToleranceValue(const double& value);
    double GetBToleranceValue() const { return params_.brightness; }
    void SetBToleranceValue(const double& value);
    WXmlNode GetPaintColorPreviewXmlItem();
    WXmlNode GetPaperColorPreviewXmlItem();
    Framework::ImageList GetPreviewImageList();
    WXmlNode GetColorItem();
    Framework::ImageList GetColorImageList() const { return swatchImages_; }
    VtlUtils::Any GetSelectedColorSpec() const { return VtlUtils::Any(customColor_); }
    void SetSelectedColorSpec(const VtlUtils::Any& value);
    IDataContext* GetColorSelectionContext() const { return ColorSelectionDataContext(holder_.get()); }

    void OnColorPick();
    void OnOk() { accepted_ = true; }
    void OnHelp();

    // The eyedropper's colour function.
    void SetPickedColor(const CLR_COLORSPEC& colour);

    // State, for hosts and tests.
    bool IsAccepted() const { return accepted_; }
    uint32_t GetImageType() const { return imageType_; }
    const CropWClrParams& GetWorkingCopy() const { return params_; }
    const CLR_COLORSPEC& GetPaintColor() const { return paintColor_; }
    const CLR_COLORSPEC& GetPaperColor() const { return paperColor_; }
    const CLR_COLORSPEC& GetCustomColor() const { return customColor_; }
    WJmoEyedropper* GetEyedropper() const { return eyedropper_.get(); }
    colorUI::IColorUIContext* GetColorUIContext() const { return holder_ ? holder_->context : nullptr; }

protected:
    friend class DataSource<WCropBColorDS>;
    WCropBColorDS();

private:
    void SetTolerance(int32_t& stored, double value, const wchar_t* name);
    void ApplyCustomColor(const CLR_COLORSPEC& colour);
    WXmlNode MakeIconItem(int32_t source);

    bool accepted_ = false;
    uint32_t imageType_ = 0;
    CropWClrParams params_{};
    WXmlDoc document_;
    VtlStringT colorSelection_;
    VtlStringT modeSelection_;
    CLR_COLORSPEC paintColor_;
    CLR_COLORSPEC paperColor_;
    CLR_COLORSPEC customColor_;
    Framework::ImageList previewImages_;
    Framework::ImageList swatchImages_;
    VtlJmo::SwatchImageList* swatchList_ = nullptr; // the list behind swatchImages_
    std::unique_ptr<WJmoEyedropper> eyedropper_;
    ColorSelectionHolderPtr holder_;
};
