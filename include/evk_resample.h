// The resample dialog's data source.
//
// The user chooses a new pixel size and new resolutions for an image, in any
// length unit of the units library or in percent, with width and height
// linked (aspect ratio), horizontal and vertical resolution linked (identical
// values), an original-size mode that keeps the pixel count and moves only
// the resolutions, and one of four resampling modes. In the two
// super-resolution modes the dialog shows how long the enlargement would
// take, estimated by the effects library on a thread of its own.
//
// The class is abstract: the host derives its own data source from it,
// registers it as "ResampleDialogDS" in its application data context and
// supplies GetEstimatedTime, GetDataSourceName and GetDataSourceBaseImpl. The
// dialog manager finds it there and calls ShowResampleDialog, which works on
// a copy of the record and writes it back only when the dialog is accepted.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>

#include "binding/datasource_templates.h"
#include "evk_params.h"
#include "platform/fx/fx.h"
#include "platform/painting/timer.h"
#include "platform/uiframework/uimanager.h"
#include "platform/uiframework/xmlcontainer.h"
#include "platform/utils/guid.h"
#include "platform/utils/optional.h"
#include "platform/xml/wxml.h"

class BaseResampleDialogDS : public PartialDataSource<BaseResampleDialogDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"ResampleDialogDS";
    static constexpr const wchar_t* kDialogGuid = L"4f9fc293-6009-9cb9-4ded-a9f028dc60b8";
    // Caption shown while an estimate runs.
    static constexpr const wchar_t* kEstimatingCaptionKey = L"c586c703-7365-477a-ba78-ffe8469a88af";
    // The mode identifiers that "CurrentMode" gives and takes.
    static constexpr const wchar_t* kModeScaleAntiAliased = L"abe94907-024d-4c02-be29-2dc2456b3efe";
    static constexpr const wchar_t* kModeScalePlain = L"4ee7b2fc-07b9-448b-9d15-0ce8790ea33f";
    static constexpr const wchar_t* kModePhotograph = L"6364effe-0e1d-4353-9b95-9556f4a7f6d8";
    static constexpr const wchar_t* kModeNoiseReduction = L"54332023-7ec5-48b4-a522-b7fc52cc3c7d";
    // The published limits of the pixel size and of the resolutions, for the
    // layout's controls; the data source itself does not clamp to them.
    static constexpr int kMaxPixels = 30000;
    static constexpr double kMinResolution = 10.0;
    static constexpr double kMaxResolution = 10000.0;
    // The countdown from a change to the estimate, in milliseconds.
    static constexpr uint32_t kEstimateCountdown = 1000;

    BaseResampleDialogDS();
    // The finished estimate in whole seconds (-1 for none); called on the
    // user-interface thread once the current estimate's completion arrived.
    virtual int GetEstimatedTime() = 0;
    // Detaches a pending completion and a scheduled call from the object
    // before anything else goes.
    ~BaseResampleDialogDS() override;

    void FillDataSourceMap();

    // Runs the dialog on a copy of the record; true when it was accepted,
    // and then the record holds the result.
    bool ShowResampleDialog(EVK_RESAMPLE_PARAMS& record);

    // State, for hosts and tests.
    bool IsEstimating() const { return estimating_; }
    int GetEstimatedSeconds() const { return work_.estimatedSeconds; }
    // The generation of the current estimate: every run and every show
    // starts a new one.
    uint64_t GetEstimateGeneration() const { return generation_; }
    bool IsCountingDown() const { return timer_.IsRunning(); }
    // The effect's text for the last run: its name and its parameters.
    const VtlStringT& GetEstimateDescription() const { return estimateText_; }

protected:
    // Property members.
    VtlStringT GetWidthText() const;
    VtlStringT GetHeightText() const;
    VtlStringT GetHorizontalText() const;
    VtlStringT GetVerticalText() const;
    VtlStringT GetOriginalSizeText() const;
    VtlStringT GetNewSizeText() const { return sizeText_; }
    VtlStringT GetOriginalPixelSizeText() const;
    VtlStringT GetNewPixelSizeText() const;
    VtlStringT GetEstimatedTimeStamp() const;
    double GetWidth() const;
    void SetWidth(const double& value);
    double GetWidthMinValue() const;
    double GetWidthMaxValue() const;
    int GetWidthDisplayUnit() const { return displayUnit_; }
    double GetWidthResolution() const;
    unsigned int GetWidthDecimalPlaces() const;
    double GetHeight() const;
    void SetHeight(const double& value);
    double GetHeightMinValue() const;
    double GetHeightMaxValue() const;
    int GetHeightDisplayUnit() const { return displayUnit_; }
    double GetHeightResolution() const;
    unsigned int GetHeightDecimalPlaces() const;
    double GetWidthPercent() const;
    void SetWidthPercent(const double& value);
    double GetWidthPercentMinValue() const { return 1.0; }
    double GetWidthPercentMaxValue() const;
    int GetWidthPercentDisplayUnit() const { return 17; }
    double GetHeightPercent() const;
    void SetHeightPercent(const double& value);
    double GetHeightPercentMinValue() const { return 1.0; }
    double GetHeightPercentMaxValue() const;
    int GetHeightPercentDisplayUnit() const { return 17; }
    int IsEnabled() const;
    double GetHorizontalRes() const { return newHRes_; }
    void SetHorizontalRes(const double& value);
    double GetHorizontalResMinValue() const { return kMinResolution; }
    double GetHorizontalResMaxValue() const { return maxHRes_; }
    int GetHorizontalResDisplayUnit() const { return 17; }
    double GetVerticalRes() const { return newVRes_; }
    void SetVerticalRes(const double& value);
    double GetVerticalResMinValue() const { return kMinResolution; }
    double GetVerticalResMaxValue() const { return maxVRes_; }
    int GetVerticalResDisplayUnit() const { return 17; }
    WXmlNode GetUnitsList() const;
    WXmlNode GetSelectedUnitType() const;
    void SetSelectedUnitType(const WXmlNode& item);
    int GetIdenticalValues() const { return identical_ ? 1 : 0; }
    void SetIdenticalValues(const int& value);
    int IsIdenticalEnabled() const { return aspect_ ? 0 : 1; }
    int GetAspectRatio() const { return aspect_ ? 1 : 0; }
    void SetAspectRatio(const int& value);
    int GetOriginalSize() const { return originalSize_ ? 1 : 0; }
    void SetOriginalSize(const int& value);
    double GetNoiseReductionMin() const { return -1.0; }
    double GetNoiseReductionMax() const { return 3.0; }
    double GetNoiseReductionValue() const { return noise_; }
    void SetNoiseReductionValue(const double& value);
    int IsNoiseReductionEnabled() const { return IsEstimatedTextVisible(); }
    int IsEstimatedTextVisible() const;
    VtlStringT GetCurrentMode() const;
    void SetCurrentMode(const VtlStringT& mode);
    void SetCurrentMode(EVK_RESAMPLE_PARAMS::OPT_TYPE type, bool antiAlias);
    int IsUpscaling() const;
    void OnOK();
    void OnReset();
    void OnHelp();

    // The pixel sizes rounded.
    long GetWidthInPixels() const;
    long GetHeightInPixels() const;
    long GetOriginalWidthInPixels() const;
    long GetOriginalHeightInPixels() const;
    bool GetAntiAlias() const { return antiAlias_; }
    void SetAntiAlias(bool on) { antiAlias_ = on; }

    // The estimate.
    VtlFX::IFXEffect& GetEffectForEstimation() { return *effect_; }
    std::future<VtlUtils::optional<double>>& GetFutureEstimationResult() { return future_; }
    // The held result in whole seconds, rounded half away from zero: -1 when
    // the future is not valid, not ready, has no value or ended with an
    // error. Reading a ready future consumes it.
    int TakeFinishedEstimate();
    // How long accepting waits for a pending estimate before it accepts
    // without one (30 seconds unless set).
    void SetEstimateWaitLimit(std::chrono::milliseconds limit) { waitLimit_ = limit; }

private:
    // What the estimate's completion and its scheduled call share with the
    // object; the destructor revokes it under the mutex.
    struct EstimateLink {
        std::mutex mutex;
        BaseResampleDialogDS* owner = nullptr;
        uint64_t generation = 0; // the run whose completion may schedule a call
        PostedCallHandle handle; // the scheduled call, until it ran
    };

    void Init();
    void InitUnitItems();
    void AddUnitItem(int unit, const VtlStringT& text);
    static double ConvertWidthResolution(double dotsPerInch);
    static double ConvertHeightResolution(double dotsPerInch);
    void SetSizeText(double width, double height);
    void UpdateWidthPercent(double width);
    void UpdateHeightPercent(double height);
    void UpdateWidth();
    void UpdateHeight();
    void EnforceValidMode();
    void FallBackToScale();
    void UpdateEstimatedTime();
    void OnStartEstimation();
    void OnEstimatedTimeCalculated(uint64_t generation);
    void SettleEstimate();
    void ReleaseHandle();
    void NewGeneration();

    bool IsSuperResolutionMode() const;
    // Display resolutions of the width and the height, in dots per kilometre.
    double WidthDisplayResolution() const;
    double HeightDisplayResolution() const;
    double ToBaseW(double pixels) const;
    double ToBaseH(double pixels) const;
    double FromBaseW(double base) const;
    double FromBaseH(double base) const;
    double WidthPixelsAt(double shownPercent) const;
    double HeightPixelsAt(double shownPercent) const;
    double StoredWidthPercent(double shown) const;
    double StoredHeightPercent(double shown) const;
    void SettleAcceptedValues();
    void MovePixelSize(double width, double height);
    void UpdatePercentsFromPixelSize();
    VtlStringT DataSizeText(double width, double height) const;
    void Announce(const wchar_t* names) { UpdateListeners(VtlStringT(names)); }

    bool ok_ = false;
    WXmlDoc doc_;
    XmlContainer units_;
    VtlUtils::Guid modeId_;
    EVK_RESAMPLE_PARAMS work_{};
    bool antiAlias_ = true;
    bool identical_ = false;
    bool aspect_ = false;
    bool originalSize_ = false;
    bool estimating_ = false;
    VtlStringT sizeText_;
    int displayUnit_ = 6;
    double newW_ = 0, newH_ = 0;       // pixels
    double newHRes_ = 0, newVRes_ = 0; // dots per inch
    double origWBase_ = 0, origHBase_ = 0;
    double origHRes_ = 0, origVRes_ = 0; // dots per inch
    double origW_ = 0, origH_ = 0;       // pixels
    double widthPct_ = 100, heightPct_ = 100;
    double maxHRes_ = kMinResolution, maxVRes_ = kMinResolution;
    double noise_ = 0;
    int mode_ = EVK_RESAMPLE_PARAMS::OPT_SCALE;

    std::shared_ptr<EstimateLink> link_;
    WTimer timer_;
    std::unique_ptr<VtlFX::IFXEffect> effect_;
    std::future<VtlUtils::optional<double>> future_;
    uint64_t generation_ = 0;
    VtlStringT estimateText_;
    std::chrono::milliseconds waitLimit_{30000};
};
