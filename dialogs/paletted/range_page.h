// The colour-range page of the paletted dialog: the importance of the most
// important colour and how far around it, in the three axes of Lab, colours
// count as close to it; and a swatch of that colour.
//
// The values are doubles; the owner copies them, truncated, into the record
// each time it renders and when it writes presets. The page does not clamp
// them to the limits it publishes.
#pragma once

#include "binding/datasource_templates.h"
#include "platform/color/colorspec.h"
#include "platform/painting/imagelist.h"
#include "platform/xml/wxml.h"

struct ConvertToPalettedParams;
class PalettedDS;

// The swatch of the most important colour: draws the colour it points at
// (not owned) as it is at drawing time.
class ColorImagePreview : public Framework::FlexibleImage {
public:
    explicit ColorImagePreview(const CLR_COLORSPEC* colour) : colour_(colour) {}
    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;

protected:
    ~ColorImagePreview() override = default;

private:
    const CLR_COLORSPEC* colour_;
};

class PalettedRangePageDS : public DataSource<PalettedRangePageDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"PalettedRangePageDS";
    static constexpr const wchar_t* kColorPreviewKey = L"edd07d08-223b-5abf-4161-0b98262addcb";
    static constexpr double kResetImportance = 20, kResetLightness = 500, kResetGreenRed = 300,
                            kResetBlueYellow = 300;

    ~PalettedRangePageDS() override = default;

    void FillDataSourceMap();

    // Binds the page to the record and the owner and takes the four values
    // from the record.
    void Init(ConvertToPalettedParams* record, PalettedDS* owner);

    double GetImportance() const { return importance_; }
    void SetImportance(const double& v) { SetValue(importance_, v, L"Importance"); }
    int GetMinImportance() const { return -100; }
    int GetMaxImportance() const { return 500; }
    double GetLightness() const { return lightness_; }
    void SetLightness(const double& v) { SetValue(lightness_, v, L"Lightness"); }
    double GetGreenRedAxis() const { return greenRed_; }
    void SetGreenRedAxis(const double& v) { SetValue(greenRed_, v, L"GreenRedAxis"); }
    double GetBlueYellowAxis() const { return blueYellow_; }
    void SetBlueYellowAxis(const double& v) { SetValue(blueYellow_, v, L"BlueYellowAxis"); }
    int GetMinTolerance() const { return 100; }
    int GetMaxTolerance() const { return 1000; }
    int GetIsEnabled() const { return enabled_ ? 1 : 0; }
    WXmlNode GetColorPreviewXmlItem() const;
    Framework::ImageList GetColorPreviewImage();

    void OnResetAll();
    void OnResetImportance() { Reset(importance_, kResetImportance, L"Importance"); }
    void OnResetLightness() { Reset(lightness_, kResetLightness, L"Lightness"); }
    void OnResetGreenRed() { Reset(greenRed_, kResetGreenRed, L"GreenRedAxis"); }
    void OnResetBlueYellow() { Reset(blueYellow_, kResetBlueYellow, L"BlueYellowAxis"); }

    // For the owner.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    double Importance() const { return importance_; }
    double Lightness() const { return lightness_; }
    double GreenRed() const { return greenRed_; }
    double BlueYellow() const { return blueYellow_; }

protected:
    friend class DataSource<PalettedRangePageDS>;
    PalettedRangePageDS();

private:
    void SetValue(double& field, double value, const wchar_t* name);
    void Reset(double& field, double value, const wchar_t* name);
    void Render();

    ConvertToPalettedParams* record_ = nullptr;
    bool enabled_ = false;
    double importance_ = 0;
    double lightness_ = 0;
    double greenRed_ = 0;
    double blueYellow_ = 0;
    Framework::ImageList colourImage_;
    PalettedDS* owner_ = nullptr;
};
