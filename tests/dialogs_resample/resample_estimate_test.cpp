// The super-resolution time estimate: its countdown on the timers' clock, its
// run on the effect's thread, replacement, acceptance waiting for it, and
// destruction of the data source while it runs. The estimate's delay is the
// test's: runs are held until the test lets them go.
#include <cmath>
#include <thread>

#include "resample_fixture.h"

namespace resample_test {
namespace {

using std::chrono::milliseconds;

int ExpectedSeconds(int w0, int h0, double scale, bool noiseReduction = false, int level = 0) {
    return static_cast<int>(std::lround(VtlFX::SuperResolutionSeconds(w0, h0, scale, noiseReduction, level)));
}

// Enlarges 1000 x 800 to 2000 x 1600 and selects the photograph mode.
void EnlargeInPhotographMode(DialogSession& s) {
    PutD(s, L"WidthPercent", 200);
    PutMode(s, BaseResampleDialogDS::kModePhotograph);
    ASSERT_EQ(GetT(s, L"CurrentMode"), VtlStringT(BaseResampleDialogDS::kModePhotograph));
}

TEST_F(ResampleTest, AnEnlargementAsksForAnEstimateOneSecondLater) {
    EVK_RESAMPLE_PARAMS record = Record();
    Run(record, [&](DialogSession& s) {
        VtlFX::SetEstimateDelay(VtlFX::kHoldEstimates);
        EnlargeInPhotographMode(s);
        EXPECT_TRUE(ds->IsCountingDown());
        EXPECT_EQ(GetI(s, L"IsEstimatedTextVisible"), 1);
        EXPECT_EQ(GetT(s, L"EstimatedTimeStamp"), VtlStringT()); // none yet, and no "-1"

        WTimer::AdvanceClock(999);
        EXPECT_FALSE(ds->IsEstimating());
        EXPECT_EQ(VtlFX::GetRunningEstimateCount(), 0);
        WTimer::AdvanceClock(1);
        EXPECT_TRUE(ds->IsEstimating());
        EXPECT_FALSE(ds->IsCountingDown()); // one estimate per countdown
        EXPECT_EQ(VtlFX::GetRunningEstimateCount(), 1);
        EXPECT_EQ(GetT(s, L"EstimatedTimeStamp"), VtlStringT(kEstimatingText));
        EXPECT_TRUE(Announced(s, L"EstimatedTimeStamp"));

        // the caption stays until the completion has been handled
        VtlFX::SetEstimateDelay(milliseconds(0));
        ASSERT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
        EXPECT_EQ(GetT(s, L"EstimatedTimeStamp"), VtlStringT(kEstimatingText));
        app.ui().ProcessPendingCalls();
        EXPECT_FALSE(ds->IsEstimating());
        const int expected = ExpectedSeconds(1000, 800, 2.0);
        EXPECT_EQ(ds->GetEstimatedSeconds(), expected);
        EXPECT_EQ(GetT(s, L"EstimatedTimeStamp"), VtlStringT::Formatted(L"00:00:%02d", expected));
        EXPECT_EQ(ds->estimatedTimeCalls, 1);
        const uint64_t generation = ds->GetEstimateGeneration();
        Ok(s); // an estimate is there: no new one
        EXPECT_EQ(ds->GetEstimateGeneration(), generation);
    });
    EXPECT_EQ(record.mode, 1);
    EXPECT_EQ(record.estimatedSeconds, ExpectedSeconds(1000, 800, 2.0));
    EXPECT_EQ(VtlFX::GetRunningEstimateCount(), 0);
}

TEST_F(ResampleTest, LeavingTheSuperResolutionModesStopsTheCountdown) {
    EVK_RESAMPLE_PARAMS record = Record();
    Run(record, [&](DialogSession& s) {
        EnlargeInPhotographMode(s);
        s.ClearAnnouncements();
        PutMode(s, BaseResampleDialogDS::kModeScaleAntiAliased);
        EXPECT_TRUE(Announced(s, L"IsEstimatedTextVisible"));
        EXPECT_EQ(GetI(s, L"IsEstimatedTextVisible"), 0);
        EXPECT_FALSE(ds->IsCountingDown());

        // so does original size, which selects the scale mode itself
        PutMode(s, BaseResampleDialogDS::kModeNoiseReduction);
        EXPECT_TRUE(ds->IsCountingDown());
        PutI(s, L"OriginalSize", 1);
        EXPECT_EQ(GetT(s, L"CurrentMode"), VtlStringT(BaseResampleDialogDS::kModeScaleAntiAliased));
        EXPECT_FALSE(ds->IsCountingDown());

        const uint64_t generation = ds->GetEstimateGeneration();
        WTimer::AdvanceClock(5000);
        EXPECT_EQ(ds->GetEstimateGeneration(), generation);
        EXPECT_EQ(VtlFX::GetRunningEstimateCount(), 0);
        Ok(s); // scale mode: no estimate is made or waited for
    });
    EXPECT_EQ(record.estimatedSeconds, -1);
}

TEST_F(ResampleTest, EachChangeStartsTheCountdownAfresh) {
    EVK_RESAMPLE_PARAMS record = Record();
    Run(record, [&](DialogSession& s) {
        EnlargeInPhotographMode(s);
        WTimer::AdvanceClock(600);
        PutD(s, L"NoiseReductionValue", 1);
        WTimer::AdvanceClock(600);
        EXPECT_FALSE(ds->IsEstimating()); // 600 ms after the change
        WTimer::AdvanceClock(400);
        EXPECT_TRUE(ds->IsEstimating());
    });
}

TEST_F(ResampleTest, TheEffectGetsTheScaleAndTheNoiseLevel) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 800);
    Run(record, [&](DialogSession& s) {
        PutI(s, L"AspectRatio", 0);
        PutD(s, L"Width", PixelsToBase(2000, 300));
        PutD(s, L"Height", PixelsToBase(1200, 300));
        PutMode(s, BaseResampleDialogDS::kModePhotograph);
        WTimer::AdvanceClock(1000);
        EXPECT_EQ(ds->GetEstimateDescription(), VtlStringT(L"Super resolution scale 2.00"));
        FinishEstimates();
        EXPECT_EQ(ds->GetEstimatedSeconds(), ExpectedSeconds(1000, 800, 2.0));

        PutMode(s, BaseResampleDialogDS::kModeNoiseReduction);
        PutD(s, L"NoiseReductionValue", 2.7);
        WTimer::AdvanceClock(1000);
        EXPECT_EQ(ds->GetEstimateDescription(),
                  VtlStringT(L"Super resolution scale 2.00, noise reduction 2"));
        FinishEstimates();
        EXPECT_EQ(ds->GetEstimatedSeconds(), ExpectedSeconds(1000, 800, 2.0, true, 2));
    });
}

// Accepting before the first estimate starts one and waits for it; an hour,
// two minutes and 5.4 seconds give 3725 seconds, shown as 01:02:05.
TEST_F(ResampleTest, AcceptingWaitsForTheEstimateItStarts) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 1000);
    ASSERT_EQ(ExpectedSeconds(1000, 1000, 43.159), 3725);
    Run(record, [&](DialogSession& s) {
        VtlFX::SetEstimateDelay(milliseconds(30));
        PutI(s, L"AspectRatio", 0);
        PutD(s, L"Width", PixelsToBase(43159, 300));
        PutMode(s, BaseResampleDialogDS::kModePhotograph);
        Ok(s); // no clock: the countdown has not ended
    });
    EXPECT_EQ(record.estimatedSeconds, 3725);
    EXPECT_EQ(record.width, 43159); // as shown, beyond the published maximum
    FinishEstimates();              // the completion still arrives, for a consumed future
    EXPECT_FALSE(ds->IsEstimating());
    EXPECT_EQ(Binding::GetProperty<VtlStringT>(ds, L"EstimatedTimeStamp"), VtlStringT(L"01:02:05"));
    EXPECT_EQ(ds->estimatedTimeCalls, 0); // nothing left to read
}

TEST_F(ResampleTest, AcceptingWhileAnEstimateRunsStartsANewOneAndWaitsForIt) {
    EVK_RESAMPLE_PARAMS record = Record();
    uint64_t before = 0;
    Run(record, [&](DialogSession& s) {
        VtlFX::SetEstimateDelay(milliseconds(30));
        EnlargeInPhotographMode(s);
        WTimer::AdvanceClock(1000);
        ASSERT_TRUE(ds->IsEstimating());
        before = ds->GetEstimateGeneration();
        Ok(s);
    });
    EXPECT_EQ(ds->GetEstimateGeneration(), before + 1);
    EXPECT_EQ(record.estimatedSeconds, ExpectedSeconds(1000, 800, 2.0));
}

// An estimate held while a later change counts down is of earlier settings:
// accepting then starts the estimate of the accepted ones and waits for it.
TEST_F(ResampleTest, AcceptingDuringACountdownEstimatesTheAcceptedSettings) {
    EVK_RESAMPLE_PARAMS record = Record();
    uint64_t before = 0;
    Run(record, [&](DialogSession& s) {
        PutD(s, L"WidthPercent", 300);
        PutMode(s, BaseResampleDialogDS::kModePhotograph);
        WTimer::AdvanceClock(1000);
        FinishEstimates();
        ASSERT_EQ(ds->GetEstimatedSeconds(), ExpectedSeconds(1000, 800, 3.0));
        PutMode(s, BaseResampleDialogDS::kModeNoiseReduction);
        ASSERT_TRUE(ds->IsCountingDown());
        before = ds->GetEstimateGeneration();
        Ok(s);
    });
    EXPECT_EQ(ds->GetEstimateGeneration(), before + 1);
    EXPECT_EQ(record.mode, 2);
    ASSERT_NE(ExpectedSeconds(1000, 800, 3.0, true, -1), ExpectedSeconds(1000, 800, 3.0));
    EXPECT_EQ(record.estimatedSeconds, ExpectedSeconds(1000, 800, 3.0, true, -1));
}

TEST_F(ResampleTest, AcceptingWaitsOnlyABoundedTime) {
    EVK_RESAMPLE_PARAMS record = Record();
    ds->WaitLimit(milliseconds(20));
    EXPECT_TRUE(Run(record, [&](DialogSession& s) {
        VtlFX::SetEstimateDelay(VtlFX::kHoldEstimates);
        EnlargeInPhotographMode(s);
        Ok(s);
    }));
    EXPECT_EQ(record.estimatedSeconds, -1); // accepted with no estimate
    EXPECT_EQ(record.width, 2000);
    EXPECT_EQ(VtlFX::GetRunningEstimateCount(), 1);
    // the run ends later; its completion is still handled
    VtlFX::SetEstimateDelay(milliseconds(0));
    FinishEstimates();
    EXPECT_FALSE(ds->IsEstimating());
    EXPECT_EQ(ds->GetEstimatedSeconds(), ExpectedSeconds(1000, 800, 2.0));
}

// The completion of a replaced run is ignored: it neither reads the newer
// run's future nor ends its estimating state.
TEST_F(ResampleTest, AReplacedRunsCompletionIsIgnored) {
    EVK_RESAMPLE_PARAMS record = Record();
    Run(record, [&](DialogSession& s) {
        EnlargeInPhotographMode(s);
        WTimer::AdvanceClock(1000);                                // run A, not held
        ASSERT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30))); // A's call is queued
        VtlFX::SetEstimateDelay(VtlFX::kHoldEstimates);
        PutD(s, L"WidthPercent", 300);
        WTimer::AdvanceClock(1000); // run B replaces A
        EXPECT_EQ(app.ui().ProcessPendingCalls(), 1u);
        EXPECT_TRUE(ds->IsEstimating());
        EXPECT_EQ(ds->GetEstimatedSeconds(), -1);
        EXPECT_EQ(ds->estimatedTimeCalls, 0);

        VtlFX::SetEstimateDelay(milliseconds(0));
        FinishEstimates();
        EXPECT_FALSE(ds->IsEstimating());
        EXPECT_EQ(ds->GetEstimatedSeconds(), ExpectedSeconds(1000, 800, 3.0));
        EXPECT_EQ(ds->estimatedTimeCalls, 1);
    });
}

TEST_F(ResampleTest, ANewShowIgnoresTheEstimatesOfTheLastOne) {
    EVK_RESAMPLE_PARAMS record = Record();
    Run(record, [&](DialogSession& s) {
        VtlFX::SetEstimateDelay(VtlFX::kHoldEstimates);
        EnlargeInPhotographMode(s);
        WTimer::AdvanceClock(1000);
    }); // cancelled while the estimate runs
    ASSERT_TRUE(ds->IsEstimating());
    Run(record, [&](DialogSession& s) {
        EXPECT_FALSE(ds->IsEstimating());
        EXPECT_EQ(GetT(s, L"EstimatedTimeStamp"), VtlStringT());
        VtlFX::SetEstimateDelay(milliseconds(0));
        FinishEstimates();
        EXPECT_EQ(ds->estimatedTimeCalls, 0);
        EXPECT_EQ(ds->GetEstimatedSeconds(), -1);
    });
}

// Destroying the data source while an estimate runs, or while its
// completion's call waits for the user-interface thread, leaves nothing that
// reaches the destroyed object. This test also runs under ThreadSanitizer.
TEST_F(ResampleTest, DestroyingTheDataSourceWhileAnEstimateRunsDetachesIt) {
    for (bool runFinished : {false, true}) {
        EVK_RESAMPLE_PARAMS record = Record();
        Run(record, [&](DialogSession& s) {
            VtlFX::SetEstimateDelay(runFinished ? milliseconds(0) : VtlFX::kHoldEstimates);
            EnlargeInPhotographMode(s);
            WTimer::AdvanceClock(1000);
        });
        if (runFinished) {
            ASSERT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
        }
        DestroyDataSource();
        VtlFX::SetEstimateDelay(milliseconds(0));
        ASSERT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
        EXPECT_EQ(app.ui().ProcessPendingCalls(), 0u) << runFinished;
        ds = MakeDataSource();
    }
    // The destructor racing a completion that is under way.
    for (int i = 0; i < 20; ++i) {
        EVK_RESAMPLE_PARAMS record = Record();
        Run(record, [&](DialogSession& s) {
            EnlargeInPhotographMode(s);
            WTimer::AdvanceClock(1000);
        });
        if (i % 2) std::this_thread::yield();
        DestroyDataSource();
        ASSERT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
        EXPECT_EQ(app.ui().ProcessPendingCalls(), 0u);
        ds = MakeDataSource();
    }
}

TEST_F(ResampleTest, AFinishedEstimateIsReadOnlyWhenReadyAndAnErrorCountsAsNone) {
    struct Case {
        const char* what;
        std::function<std::future<VtlUtils::optional<double>>(std::promise<VtlUtils::optional<double>>&)>
            make;
        int expected;
    } cases[] = {
        {"5.4 s",
         [](auto& p) {
             p.set_value(5.4);
             return p.get_future();
         },
         5},
        {"5.5 s",
         [](auto& p) {
             p.set_value(5.5);
             return p.get_future();
         },
         6},
        {"no value",
         [](auto& p) {
             p.set_value(VtlUtils::nullopt);
             return p.get_future();
         },
         -1},
        {"error",
         [](auto& p) {
             p.set_exception(std::make_exception_ptr(std::runtime_error("failed")));
             return p.get_future();
         },
         -1},
        {"not ready", [](auto& p) { return p.get_future(); }, -1},
        {"none", [](auto&) { return std::future<VtlUtils::optional<double>>(); }, -1},
    };
    for (auto& c : cases) {
        std::promise<VtlUtils::optional<double>> promise;
        ds->HoldFuture(c.make(promise));
        EXPECT_EQ(ds->TakeEstimate(), c.expected) << c.what;
    }
    ds->HoldFuture({});
}

} // namespace
} // namespace resample_test
