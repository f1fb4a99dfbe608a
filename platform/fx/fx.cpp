/*
 * Runs time estimates on detached worker threads. EstimateProcessingTimeAsync packs the input and
 * a promise into a Run, counts it in the shared RunState and hands it to a worker, which goes
 * through WaitForDelay, Finish and EndRun in that order. One mutex guards both the delay and the
 * count of runs, and one condition variable signals changes to either, so waiters check their own
 * condition again after each wake-up.
 */
#include "platform/fx/fx.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/raster/rip.h"

namespace VtlFX {

namespace {

constexpr double kSecondsPerPixel = 2.0e-6;

struct RunState {
    std::mutex mutex;
    std::condition_variable changed; // the delay changed, or a run ended
    std::chrono::milliseconds delay{0};
    int running = 0;
};

RunState& State() {
    static RunState* state = new RunState(); // outlives every detached worker
    return *state;
}

// Waits until the run's delay has passed since `start`.
void WaitForDelay(std::chrono::steady_clock::time_point start) {
    RunState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        const auto delay = s.delay;
        // The hold value is the largest millisecond count, and adding it to a time point would
        // overflow. A held run therefore waits without a deadline until it is notified.
        if (delay == kHoldEstimates) {
            s.changed.wait(lock);
            continue;
        }
        const auto due = start + delay;
        if (std::chrono::steady_clock::now() >= due) return;
        // The wake-up may be spurious or come from another run's end, so the loop reads the delay
        // afresh. If the delay drops from 500 ms to 100 ms when 200 ms have passed, the run is
        // already due and returns at once.
        s.changed.wait_until(lock, due);
    }
}

struct Run {
    ImageHolder image;
    std::unique_ptr<IFXParameters> params;
    std::function<void()> completion;
    std::promise<EstimateResult> promise;
    std::chrono::steady_clock::time_point start;
};

EstimateResult Estimate(const Run& run) {
    if (!run.image) throw std::invalid_argument("super resolution: no image");
    auto* p = dynamic_cast<const SUPERRESOLUTION_PARAMS*>(run.params.get());
    if (!p) throw std::invalid_argument("super resolution: not its parameter block");
    if (!std::isfinite(p->scale) || p->scale <= 0.0)
        throw std::invalid_argument("super resolution: bad scale");
    // Not an error but an empty result: 0.5 is a valid scale that does not enlarge. A scale of
    // exactly 1 still gets an estimate.
    if (p->scale < 1.0) return VtlUtils::nullopt;
    return SuperResolutionSeconds(RIPGetWidth(run.image.get()), RIPGetHeight(run.image.get()), p->scale,
                                  p->noiseReduction, p->noiseLevel);
}

void Finish(Run& run) {
    try {
        // Estimate runs before set_value is entered, so when it throws the promise is still unset
        // and can take the exception.
        run.promise.set_value(Estimate(run));
    } catch (...) {
        run.promise.set_exception(std::current_exception());
    }
    // The image and the parameters are destroyed before the completion runs, so it may start
    // further work without this run still holding them.
    run.image.reset();
    run.params.reset();
    if (run.completion) {
        try {
            run.completion();
        } catch (...) {
            // a completion's failure stays on this thread
        }
    }
    // Destroys what the completion captured before EndRun lowers the count, so a caller of
    // WaitForIdle does not meet those destructors still running.
    run.completion = nullptr;
}

void EndRun() {
    RunState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.running;
    s.changed.notify_all();
}

class SuperResolutionEffect : public IFXEffect {
public:
    int GetEffectType() const override { return kEffectSuperResolution; }
    VtlStringT GetDisplayName() const override { return VtlStringT(L"Super resolution"); }
    VtlStringT DescribeParameters(const IFXParameters& params) const override {
        auto* p = dynamic_cast<const SUPERRESOLUTION_PARAMS*>(&params);
        if (!p) return VtlStringT();
        if (!p->noiseReduction) return VtlStringT::Formatted(L"scale %.2f", p->scale);
        return VtlStringT::Formatted(L"scale %.2f, noise reduction %d", p->scale, p->noiseLevel);
    }

    std::future<EstimateResult> EstimateProcessingTimeAsync(ImageHolder image,
                                                            std::unique_ptr<IFXParameters> params,
                                                            std::function<void()> completion) override {
        auto run = std::make_unique<Run>();
        run->image = std::move(image);
        run->params = std::move(params);
        run->completion = std::move(completion);
        run->start = std::chrono::steady_clock::now();
        // Taken before the worker starts, because the worker may finish and destroy the Run,
        // promise included, before this function returns.
        std::future<EstimateResult> future = run->promise.get_future();
        {
            // Counted before the thread exists. Otherwise WaitForIdle, called right after this
            // function, could see zero while the worker had yet to start.
            std::lock_guard<std::mutex> lock(State().mutex);
            ++State().running;
        }
        // The unique_ptr keeps the Run until the thread has been created, so if std::thread
        // throws, the catch block still has it to finish, without waiting for the delay.
        try {
            std::thread([r = run.get()] {
                std::unique_ptr<Run> owned(r);
                WaitForDelay(owned->start);
                Finish(*owned);
                owned.reset();
                EndRun();
            }).detach();
            run.release(); // the worker owns it now
        } catch (const std::system_error&) {
            // No thread to be had: the run ends here, on the caller's thread.
            Finish(*run);
            EndRun();
        }
        return future;
    }
};

} // namespace

void ImageDeleter::operator()(_RIMAGE* image) const {
    RIPDestroyImage(image);
}

std::unique_ptr<IFXEffect> GetEffectInterface(int effectType) {
    if (effectType == kEffectSuperResolution) return std::make_unique<SuperResolutionEffect>();
    return nullptr;
}

double SuperResolutionSeconds(int64_t width, int64_t height, double scale, bool noiseReduction, int level) {
    // The product is formed in double, so large sizes cannot overflow an integer, and negative
    // sizes count as 0. An image of 1000 x 500 at scale 2 gives 2,000,000 pixels and 4 seconds;
    // noise reduction at level 2 doubles that to 8.
    double seconds = double(std::max<int64_t>(width, 0)) * double(std::max<int64_t>(height, 0)) * scale *
                     scale * kSecondsPerPixel;
    if (noiseReduction) seconds *= 1.5 + 0.25 * std::max(level, 0);
    return seconds;
}

void SetEstimateDelay(std::chrono::milliseconds delay) {
    RunState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.delay = delay < std::chrono::milliseconds(0) ? std::chrono::milliseconds(0) : delay;
    s.changed.notify_all();
}

std::chrono::milliseconds GetEstimateDelay() {
    RunState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.delay;
}

int GetRunningEstimateCount() {
    RunState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.running;
}

bool WaitForIdle(std::chrono::milliseconds timeout) {
    RunState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The result is the predicate's value when the wait ends, so a zero timeout simply asks
    // whether any run is left.
    return s.changed.wait_for(lock, timeout, [&] { return s.running == 0; });
}

} // namespace VtlFX
