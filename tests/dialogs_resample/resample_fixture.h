// A host-like data source on the abstract resample data source, and a
// fixture that registers it as "ResampleDialogDS" in a test application and
// runs the dialog with a player, with the timers' clock and the estimate's
// delay under the test's control.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "binding/properties.h"
#include "evk_resample.h"
#include "platform/fx/fx.h"
#include "platform/painting/timer.h"
#include "platform/resources/resources.h"
#include "platform/units/units.h"
#include "support/test_app.h"

namespace resample_test {

class TestResampleDS : public BaseResampleDialogDS, public IDataSourceBase {
public:
    const wchar_t* GetDataSourceName() const override { return kDataSourceName; }
    IDataSourceBase* GetDataSourceBaseImpl() override { return this; }
    int GetEstimatedTime() override {
        ++estimatedTimeCalls;
        return TakeFinishedEstimate();
    }

    // For the tests of the result's reading.
    void HoldFuture(std::future<VtlUtils::optional<double>> f) { GetFutureEstimationResult() = std::move(f); }
    int TakeEstimate() { return TakeFinishedEstimate(); }
    void WaitLimit(std::chrono::milliseconds limit) { SetEstimateWaitLimit(limit); }

    int estimatedTimeCalls = 0;
};

using Player = std::function<void(DialogSession&)>;

constexpr const wchar_t* kName = BaseResampleDialogDS::kDataSourceName;
constexpr const wchar_t* kEstimatingText = L"Estimating...";

inline EVK_RESAMPLE_PARAMS Record(int width = 1000, int height = 800, int hres = 300, int vres = 300,
                                  int unit = UNIT_PIXEL, int mode = 0, int antiAlias = 1) {
    return EVK_RESAMPLE_PARAMS{width, height, hres, vres, unit, 24, antiAlias, 1, mode, -1, 0};
}

// Dots per inch in dots per kilometre, as the dialog hands them on.
inline double Dpkm(double dpi) {
    return dpi * 100000.0 / 2.54 + 0.5;
}

// Pixels at a resolution in the base length unit.
inline double PixelsToBase(double pixels, double dpi) {
    return UNITConvertUnitToBase(UNIT_PIXEL, Dpkm(dpi), pixels);
}

// Whether any announcement so far names the property.
inline bool Announced(const DialogSession& s, std::wstring_view property) {
    for (const auto& a : s.Announcements()) {
        std::wstring_view names = a.names.str();
        size_t start = 0;
        while (start <= names.size()) {
            size_t end = names.find(L',', start);
            if (end == std::wstring_view::npos) end = names.size();
            if (names.substr(start, end - start) == property) return true;
            start = end + 1;
        }
    }
    return false;
}

// The unit list's entry of a unit.
inline WXmlNode UnitItem(DialogSession& s, int unit) {
    return s.Get<WXmlNode>(L"UnitsList", kName).GetNodeNoThrow(MakeItemIndexXPath(unit));
}

inline double GetD(DialogSession& s, const wchar_t* p) {
    return s.Get<double>(p, kName);
}
inline int GetI(DialogSession& s, const wchar_t* p) {
    return s.Get<int>(p, kName);
}
inline VtlStringT GetT(DialogSession& s, const wchar_t* p) {
    return s.Get<VtlStringT>(p, kName);
}
inline void PutD(DialogSession& s, const wchar_t* p, double v) {
    s.Put<double>(p, v, kName);
}
inline void PutI(DialogSession& s, const wchar_t* p, int v) {
    s.Put<int>(p, v, kName);
}
inline void PutMode(DialogSession& s, const wchar_t* mode) {
    s.Put<VtlStringT>(L"CurrentMode", VtlStringT(mode), kName);
}
inline void Ok(DialogSession& s) {
    s.Call(L"OnOK", kName);
}

class ResampleTest : public ::testing::Test {
protected:
    void SetUp() override {
        VtlFX::SetEstimateDelay(std::chrono::milliseconds(0));
        Framework::Resources::AddCaption(BaseResampleDialogDS::kEstimatingCaptionKey, kEstimatingText);
        ds = MakeDataSource();
    }
    void TearDown() override {
        app.ui().UnregisterDialogPlayer(WCmnUI_Guid(BaseResampleDialogDS::kDialogGuid));
        VtlFX::SetEstimateDelay(std::chrono::milliseconds(0));
        EXPECT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
        app.ui().ProcessPendingCalls();
    }

    // A new data source registered in the application's data context.
    TestResampleDS* MakeDataSource() {
        auto* made = new TestResampleDS();
        made->SetDataSourceProvider(app.root().GetDataSourceProvider());
        made->PostConstruct();
        IDataSource* handle = app.root().AddDataSource(made);
        EXPECT_NE(handle, nullptr);
        return made;
    }
    // Takes the data source out of the context and destroys it.
    void DestroyDataSource() {
        ASSERT_TRUE(app.root().RemoveDataSource(ds));
        ds->Destroy();
        ds = nullptr;
    }

    // Replaces the data source by a new one, as a host that makes one per call.
    void Fresh() {
        DestroyDataSource();
        ds = MakeDataSource();
    }

    // Shows the dialog on the record with the player, which ends it: "OnOK"
    // accepts; a player that returns without it cancels.
    bool Run(EVK_RESAMPLE_PARAMS& record, Player player) {
        app.ui().RegisterDialogPlayer(WCmnUI_Guid(BaseResampleDialogDS::kDialogGuid), [&](DialogSession& s) {
            player(s);
            s.End(false);
        });
        return ds->ShowResampleDialog(record);
    }

    // Lets every run finish and hands its completion to the data source.
    void FinishEstimates() {
        ASSERT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
        app.ui().ProcessPendingCalls();
    }

    TestApplication app;
    TestResampleDS* ds = nullptr;
};

} // namespace resample_test
