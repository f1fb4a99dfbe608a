// The effects interface: the super-resolution estimate on a worker thread of
// its own, its future, its completion, its delay and its errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>
#include <thread>

#include "platform/fx/fx.h"
#include "platform/raster/rip.h"

namespace {

using std::chrono::milliseconds;

// Only the size varies between tests, because the estimate depends on the image through its width
// and height.
VtlFX::ImageHolder Image(int w, int h) {
    return VtlFX::ImageHolder(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 1, 1, 2, nullptr, nullptr, nullptr));
}

// Hands the block out through its base type, which is how the run takes it over and how a test can
// pass a block of another kind.
std::unique_ptr<VtlFX::IFXParameters> Params(double scale, bool noise = false, int level = 0) {
    auto p = std::make_unique<VtlFX::SUPERRESOLUTION_PARAMS>();
    p->scale = scale;
    p->noiseReduction = noise;
    p->noiseLevel = level;
    return p;
}

// The estimate delay is global to the effects module, so each test starts from zero and puts it
// back.
class FxTest : public ::testing::Test {
protected:
    void SetUp() override { VtlFX::SetEstimateDelay(milliseconds(0)); }
    void TearDown() override {
        // The delay must drop before the wait: a run still held by a test that stopped early could
        // otherwise not finish, and would reach into the next test.
        VtlFX::SetEstimateDelay(milliseconds(0));
        EXPECT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
    }
};

TEST_F(FxTest, OnlyTheSuperResolutionEffectIsKnown) {
    auto effect = VtlFX::GetEffectInterface(114);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetEffectType(), 114);
    EXPECT_EQ(effect->GetDisplayName(), VtlStringT(L"Super resolution"));
    // The scale is shown with two decimals, and the noise level appears only when noise reduction
    // is on. A plain base block gives an empty text.
    EXPECT_EQ(effect->DescribeParameters(*Params(2.0)), VtlStringT(L"scale 2.00"));
    EXPECT_EQ(effect->DescribeParameters(*Params(1.5, true, 3)),
              VtlStringT(L"scale 1.50, noise reduction 3"));
    EXPECT_EQ(effect->DescribeParameters(VtlFX::IFXParameters()), VtlStringT());
    EXPECT_EQ(VtlFX::GetEffectInterface(113), nullptr);
}

TEST_F(FxTest, EstimateIsAFixedFunctionOfSizeScaleAndNoise) {
    // The scale counts twice, once per side: 1000 * 800 * 2 * 2 is 3.2 million pixels, or 6.4
    // seconds. A level of -1 counts as 0, leaving the bare factor 1.5 and so 9.6 seconds.
    struct Case {
        int64_t w, h;
        double scale;
        bool noise;
        int level;
        double seconds;
    } cases[] = {
        {1000, 800, 2.0, false, 0, 6.4},      // 3.2 million pixels at 2 microseconds
        {1000, 800, 2.0, true, 2, 6.4 * 2.0}, // noise reduction level 2: 1.5 + 0.5
        {1000, 800, 2.0, true, -1, 6.4 * 1.5},
        {0, 800, 2.0, false, 0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VtlFX::SuperResolutionSeconds(c.w, c.h, c.scale, c.noise, c.level), c.seconds);
}

// The run returns its future at once, makes it ready on its own thread and
// then calls the completion there; the effect may go meanwhile.
TEST_F(FxTest, RunIsAsynchronousAndCompletesOnItsOwnThread) {
    // Holding the run makes the checks below independent of timing. It also guarantees that shared
    // is assigned before the completion, which captures it by reference, reads it.
    VtlFX::SetEstimateDelay(VtlFX::kHoldEstimates);
    // The flags are written on the run's thread and read here while it may still be going, so they
    // are atomic. The plain thread id is read only after WaitForIdle.
    std::atomic<bool> completed{false};
    std::atomic<bool> readyAtCompletion{false};
    std::thread::id completionThread;
    std::shared_future<VtlFX::EstimateResult> shared;
    {
        auto effect = VtlFX::GetEffectInterface(114);
        shared = effect
                     ->EstimateProcessingTimeAsync(Image(1000, 800), Params(2.0),
                                                   [&] {
                                                       completionThread = std::this_thread::get_id();
                                                       readyAtCompletion = shared.wait_for(milliseconds(0)) ==
                                                                           std::future_status::ready;
                                                       completed = true;
                                                   })
                     .share();
    } // the effect is gone; the run goes on
    EXPECT_EQ(shared.wait_for(milliseconds(20)), std::future_status::timeout);
    EXPECT_EQ(VtlFX::GetRunningEstimateCount(), 1);
    EXPECT_FALSE(completed);
    // Changing the delay releases a run that is already being held, not just later ones.
    VtlFX::SetEstimateDelay(milliseconds(0));
    ASSERT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
    EXPECT_TRUE(completed);
    EXPECT_TRUE(readyAtCompletion);
    EXPECT_NE(completionThread, std::this_thread::get_id());
    ASSERT_TRUE(shared.get().has_value());
    EXPECT_DOUBLE_EQ(*shared.get(), 6.4);
}

TEST_F(FxTest, ADelayHoldsTheRunForThatLong) {
    VtlFX::SetEstimateDelay(milliseconds(60));
    auto effect = VtlFX::GetEffectInterface(114);
    // The clock is read before the run starts, so the time measured can't fall short of the delay.
    // A null completion is allowed.
    const auto start = std::chrono::steady_clock::now();
    auto future = effect->EstimateProcessingTimeAsync(Image(10, 10), Params(1.0), nullptr);
    future.wait();
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(60));
    EXPECT_EQ(VtlFX::GetEstimateDelay(), milliseconds(60));
}

TEST_F(FxTest, BadInputEndsInAnErrorAndNoEnlargementInNoValue) {
    auto effect = VtlFX::GetEffectInterface(114);
    // Two kinds of outcome are kept apart: unusable input throws from the future, while a valid
    // scale below 1 ends normally without a value.
    struct Case {
        const char* what;
        bool image;
        std::unique_ptr<VtlFX::IFXParameters> params;
        bool error;
    };
    std::vector<Case> cases;
    cases.push_back({"no image", false, Params(2.0), true});
    cases.push_back({"another block", true, std::make_unique<VtlFX::IFXParameters>(), true});
    cases.push_back({"no block", true, nullptr, true});
    cases.push_back({"scale 0", true, Params(0.0), true});
    cases.push_back({"scale NaN", true, Params(std::nan("")), true});
    cases.push_back({"shrinking", true, Params(0.5), false});
    for (Case& c : cases) {
        int completions = 0;
        auto future = effect->EstimateProcessingTimeAsync(c.image ? Image(10, 10) : nullptr,
                                                          std::move(c.params), [&] { ++completions; });
        // The error travels through the future, so starting the run does not throw; get() does.
        if (c.error) {
            EXPECT_THROW(future.get(), std::invalid_argument) << c.what;
        } else {
            EXPECT_FALSE(future.get().has_value()) << c.what;
        }
        // The future becomes ready before the completion is called, so get() alone doesn't prove
        // that completions was written. The wait also keeps that local alive until the callback
        // has used it.
        ASSERT_TRUE(VtlFX::WaitForIdle(std::chrono::seconds(30)));
        EXPECT_EQ(completions, 1) << c.what; // a failed run completes too
    }
}

} // namespace
