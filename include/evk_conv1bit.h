// The convert-to-1-bit dialog's data source.
//
// The user picks a conversion method; for the halftone method a screen, a
// screen angle and a screen frequency with its unit; for line art a threshold;
// and an intensity for the dithering methods. A source and a 1-bit result
// preview show the effect while the dialog runs. The dialog edits the caller's
// EVK_CONV1BIT_PARAMS in place, so a cancelled dialog leaves its edits there.
//
// Made by the dialog manager in the child data context "WConv1BitDS" through
// DataSource<WConv1BitDS>::CreateDataSourceInstance; then SetSrcImage and
// ShowConvertBW1BitDlg.
#pragma once

#include "binding/datasource_templates.h"
#include "evk_params.h"
#include "evk_preview_pane.h"
#include "platform/uiframework/uimanager.h"
#include "platform/uiframework/xmlcontainer.h"
#include "platform/xml/wxml.h"

struct _RIMAGE;

class WConv1BitDS : public DataSource<WConv1BitDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"WConv1BitDS";
    static constexpr const wchar_t* kDialogGuid = L"36578a59-93f1-1d9a-4210-796227f55e67";
    static constexpr int kMethodCount = 7;
    static constexpr int kScreenCount = 6;

    ~WConv1BitDS() override;

    void FillDataSourceMap();

    // Keeps the source image (lent, not owned) and makes a new 1-bit result
    // image of its size.
    void SetSrcImage(_RIMAGE* image);
    // Runs the dialog on the record: 0 when "onOK" was called, 1 otherwise
    // (also, without running anything, for a null record).
    IUserInterfaceMgr::DialogResult ShowConvertBW1BitDlg(EVK_CONV1BIT_PARAMS* record);

    // Selections to record; with unitFromList the record's unit becomes the
    // unit at the unit index.
    void ConvertUIToStruct(bool unitFromList);
    // Record to selections.
    void ConvertStructToUI();
    // Renders the result image from the source image and the record.
    void UpdateDialogPreview();
    // Restores the defaults; false when the record already holds them.
    bool PreReset();
    // Re-renders and refreshes the result view (with reset: zoom 1, pan 0, 0).
    void UpdateResultImage(bool reset);
    void UpdateSourceImage(bool reset) { pane_.UpdateSourceImage(reset); }

    // Properties behind the registered names.
    int GetIsLineArt() const { return methodIndex_ == 0 ? 1 : 0; }
    int GetIsHalftone() const { return methodIndex_ == 5 ? 1 : 0; }
    int GetIsNotFixed() const { return static_cast<unsigned>(screenIndex_) - 4u > 1u ? 1 : 0; }
    WXmlNode GetConvMethodList();
    WXmlNode GetConvMethod() const;
    void SetConvMethod(const WXmlNode& item);
    WXmlNode GetScreenTypeList();
    WXmlNode GetScreenType() const;
    void SetScreenType(const WXmlNode& item);
    WXmlNode GetUnitsList();
    WXmlNode GetUnitVal() const;
    void SetUnitVal(const WXmlNode& item);
    double GetThresholdValue() const;
    void SetThresholdValue(const double& value);
    double GetIntensityValue() const;
    void SetIntensityValue(const double& value);
    double GetAngleVal() const;
    void SetAngleVal(const double& value);
    double GetWidthPerUnitVal() const { return frequency_; }
    void SetWidthPerUnitVal(const double& value);
    int GetPreview() const { return preview_ ? 1 : 0; }
    void SetPreview(const int& value);
    void OnOK() { dialogResult_ = 0; }
    void OnHelp();
    void OnResetConversion();

    // State, for hosts and tests.
    EVK_CONV1BIT_PARAMS* GetRecord() const { return record_; }
    _RIMAGE* GetSrcImage() const { return source_; }
    _RIMAGE* GetResultImage() const { return result_; }
    int GetMethodIndex() const { return methodIndex_; }
    int GetScreenIndex() const { return screenIndex_; }
    int GetUnitIndex() const { return unitIndex_; }
    int GetDefaultUnit() const { return defaultUnit_; }
    PreviewPane& Pane() { return pane_; }

protected:
    friend class DataSource<WConv1BitDS>;
    WConv1BitDS();

private:
    // The resolution in the record's unit (pixels per unit).
    double ResolutionInUnit() const;
    void AfterSelection(const wchar_t* announcement, bool updateControls);
    static int UnitPosition(int unit);

    EVK_CONV1BIT_PARAMS* record_ = nullptr;
    WXmlDoc doc_;
    XmlContainer methodList_;
    XmlContainer screenList_;
    XmlContainer unitList_;
    IUserInterfaceMgr::DialogResult dialogResult_ = 1;
    _RIMAGE* source_ = nullptr;
    _RIMAGE* result_ = nullptr;
    int methodIndex_ = 1;
    int screenIndex_ = 1;
    int frequency_ = 1;
    int unitIndex_ = 0;
    int defaultUnit_ = 1;
    bool preview_ = false;
    PreviewPane pane_;
};
