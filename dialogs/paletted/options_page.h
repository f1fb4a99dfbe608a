// The options page of the paletted dialog: colour count, smoothing, dither
// type and intensity, the colour-range switch with its active (most
// important) colour and colour picker, and the palette choice through the
// embedded palette chooser.
//
// The palette choice (paletteType, paletteGuid) and, on "OnReset" and at
// Init, the most important colour go into the record at once; the numbers
// and switches stay in the page, and the owner copies them into the record
// (truncated) each time it renders. Every change asks the owner to render.
#pragma once

#include <cstdint>
#include <optional>

#include "binding/any.h"
#include "binding/datasource_templates.h"
#include "dialogs/colorselect/color_selection.h"
#include "platform/color/colorspec.h"
#include "platform/painting/imagelist.h"
#include "platform/uiframework/datacontext.h"
#include "platform/uiframework/xmlcontainer.h"
#include "platform/xml/wxml.h"

struct _RIMAGE;
struct ConvertToPalettedParams;
class PalettedDS;
class WConvertToPalettedDialogDS;

class PalettedOptionsPageDS : public DataSource<PalettedOptionsPageDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"PalettedOptionsPageDS";
    static constexpr int kDitherItems = 5;

    ~PalettedOptionsPageDS() override;

    void FillDataSourceMap();

    // Binds the page to the record, the source image and the owner and reads
    // every value from the record (the settings path is not used).
    void Init(ConvertToPalettedParams* record, const wchar_t* settingsPath, _RIMAGE* source,
              PalettedDS* owner);
    // Sets the chooser's selection from the record's palette type.
    void SyncChooserFromPaletteType();

    // Properties.
    double GetSmoothing() const { return smoothing_; }
    void SetSmoothing(const double& value);
    int GetIsEnabledSmoothing() const;
    double GetDitherIntensity() const { return ditherIntensity_; }
    void SetDitherIntensity(const double& value);
    int GetIsEnabledDitherIntensity() const { return ditherType_ > 0 ? 1 : 0; }
    WXmlNode GetDitherItems() const;
    WXmlNode GetSelectedDitherType() const;
    void SetSelectedDitherType(const WXmlNode& item);
    double GetColors() const { return colours_; }
    void SetColors(const double& value);
    int GetColorRange() const { return colourRange_ ? 1 : 0; }
    void SetColorRange(const int& value);
    int GetIsColorRangeEnabled() const;
    Framework::ImageList GetColorsList() const { return swatches_; }
    WXmlNode GetColorItem();
    VtlUtils::Any GetActiveColor() const;
    void SetActiveColor(const VtlUtils::Any& value);
    int GetIsColorPickerEnabled() const;
    IDataContext* GetColorSelectionContext() const;
    void OnReset();

    // The fields the owner reads.
    double Smoothing() const { return smoothing_; }
    double DitherIntensity() const { return ditherIntensity_; }
    double Colors() const { return colours_; }
    int32_t DitherType() const { return ditherType_; }
    bool ColorRange() const { return colourRange_; }
    const CLR_COLORSPEC& ActiveColor() const { return activeColour_; }
    WConvertToPalettedDialogDS* Chooser() const { return chooser_; }

protected:
    friend class DataSource<PalettedOptionsPageDS>;
    PalettedOptionsPageDS();

private:
    void SetDefaultActiveColor();
    void OnSelectedPaletteChanged(const VtlStringT& names);
    void ApplyActiveColor(const CLR_COLORSPEC& colour);
    void OnSelectorColorChanged(colorUI::IColorSelector& selector, colorUI::Property property);
    void TellSelector();
    void SetNumber(double& field, double value, const wchar_t* name);
    void Render();

    WXmlDoc doc_;
    XmlContainer ditherItems_;
    Framework::ImageList swatches_;
    ConvertToPalettedParams* record_ = nullptr;
    CLR_COLORSPEC activeColour_;
    _RIMAGE* source_ = nullptr;
    int32_t ditherType_ = 0;
    double smoothing_ = 0.0;
    double ditherIntensity_ = 1.0;
    double colours_ = 2.0;
    bool colourRange_ = false;
    WConvertToPalettedDialogDS* chooser_ = nullptr;
    PalettedDS* owner_ = nullptr;
    // The chooser's data context, held while the chooser lives in a context
    // other than the page's own (which then keeps it alive); see the constructor.
    std::optional<DataContext> chooserContext_;
    ColorSelectionHolderPtr colourSelection_; // the colour picker's context
};
