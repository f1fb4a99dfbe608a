// The convert-to-grayscale dialog's data source (8-bit and 16-bit).
//
// The user either weights six hue ranges (reds, yellows, greens, cyans, blues,
// magentas) or lets the conversion go through the default grayscale colour
// profile; a source and a result preview show the effect live. The data source
// edits the caller's BWLensParams in place while the dialog runs; the flag
// "use the default profile" comes from the preference
// "GrayscaleColorConversionDialog/UseGrayscaleColorProfile" on every opening and
// goes back to it on "onOK".
//
// Made by the dialog manager in the child data context
// "WConvGrayscale8or16BitsDS" through CreateDataSourceInstance; then
// SetSrcImage and ShowConvGrayscale8or16BitsDlg.
#pragma once

#include <cstdint>

#include "binding/datasource_templates.h"
#include "evk_preview_pane.h"
#include "platform/uiframework/uimanager.h"

struct _RIMAGE;
struct BWLensParams;

class WConvGrayscale8or16BitsDS : public DataSource<WConvGrayscale8or16BitsDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"WConvGrayscale8or16BitsDS";
    static constexpr const wchar_t* kDialogGuid = L"22788570-3cf5-edb9-4cc8-272e9e02de01";
    static constexpr int kGrayscaleEffect = 127;

    ~WConvGrayscale8or16BitsDS() override;

    void FillDataSourceMap();

    // Keeps the source image (lent, not owned) and makes a new 8-bit grayscale
    // result image of its size (also for the 16-bit dialog).
    void SetSrcImage(_RIMAGE* image);
    // Runs the dialog on the record: 0 when "onOK" was called, 1 otherwise
    // (also, without running anything, for a null record).
    IUserInterfaceMgr::DialogResult ShowConvGrayscale8or16BitsDlg(BWLensParams* record, bool sixteenBits);

    // Renders the result image from the source and the record.
    void UpdateDialogPreview();
    // Re-renders and refreshes the result view (with reset: zoom 1, pan 0, 0).
    void UpdateResultImage(bool reset);
    void UpdateSourceImage(bool reset) { pane_.UpdateSourceImage(reset); }
    // Sets the record to the defaults without announcing.
    void InitConvertGray8or16BitsDS();

    VtlStringT GetConvGrayscaleDlgCaption8or16Bits() const;
    VtlStringT GetDefaultColorProfileTitle() const;
    int GetUseDefaultColorProfile() const;
    void SetUseDefaultColorProfile(const int& value);
    double GetRedsValue() const;
    void SetRedsValue(const double& value);
    double GetYellowsValue() const;
    void SetYellowsValue(const double& value);
    double GetGreenValue() const;
    void SetGreenValue(const double& value);
    double GetCyansValue() const;
    void SetCyansValue(const double& value);
    double GetBluesValue() const;
    void SetBluesValue(const double& value);
    double GetMagentasValue() const;
    void SetMagentasValue(const double& value);
    int GetPreview() const { return preview_ ? 1 : 0; }
    void SetPreview(int& value);

    void OnOK();
    void OnHelp();
    void OnResetConversion();

    // State, for hosts and tests.
    BWLensParams* GetRecord() const { return record_; }
    _RIMAGE* GetSrcImage() const { return source_; }
    _RIMAGE* GetResultImage() const { return result_; }
    bool IsSixteenBits() const { return sixteenBits_; }
    PreviewPane& Pane() { return pane_; }

protected:
    friend class DataSource<WConvGrayscale8or16BitsDS>;
    WConvGrayscale8or16BitsDS();

    void UpdateControls();
    bool PreReset();

private:
    void SetWeight(int32_t& weight, double value, const wchar_t* announcement);

    BWLensParams* record_ = nullptr;
    IUserInterfaceMgr::DialogResult dialogResult_ = 1;
    _RIMAGE* source_ = nullptr;
    _RIMAGE* result_ = nullptr;
    bool sixteenBits_ = false;
    bool preview_ = false;
    PreviewPane pane_;
};
