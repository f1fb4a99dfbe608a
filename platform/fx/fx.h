// The effects interface: effects asked by type number for an interface that
// runs them apart from the user-interface thread.
//
// The super-resolution effect (type 114) estimates how long an enlargement
// would take. Its asynchronous run takes the image, the parameter block and a
// completion, starts a worker thread of its own and returns the future at
// once; the worker makes the future ready and then calls the completion on
// its own thread. The estimate is a fixed function of the image's pixel size,
// the scale and the noise reduction, so the same input always gives the same
// time. Every run waits first for the estimate delay, which the host or a
// test sets (none by default; kHoldEstimates holds every run until the delay
// is set again).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "platform/strings/vtlstring.h"
#include "platform/utils/optional.h"

struct _RIMAGE;

namespace VtlFX {

// Effect type numbers.
constexpr int kEffectSuperResolution = 114;

// Base of every effect's parameter block.
class IFXParameters {
public:
    virtual ~IFXParameters() = default;
};

// The super-resolution effect's parameter block.
struct SUPERRESOLUTION_PARAMS : IFXParameters {
    double scale = 1.0;          // enlargement factor
    bool noiseReduction = false; // with noise reduction
    int noiseLevel = 0;          // noise-reduction level, -1 to 3
};

// Owns an image handed to an effect; destroys it with RIPDestroyImage.
struct ImageDeleter {
    void operator()(_RIMAGE* image) const;
};
using ImageHolder = std::unique_ptr<_RIMAGE, ImageDeleter>;

using EstimateResult = VtlUtils::optional<double>;

class IFXEffect {
public:
    virtual ~IFXEffect() = default;
    virtual int GetEffectType() const = 0;
    // The effect's name ("Super resolution").
    virtual VtlStringT GetDisplayName() const = 0;
    // The parameter block in words ("scale 2.00, noise reduction 1"); empty
    // for a block of another effect.
    virtual VtlStringT DescribeParameters(const IFXParameters& params) const = 0;
    // Estimates the processing time in seconds on a thread of its own and
    // returns the future at once. The image and the parameter block become
    // the run's. The future gives no value when the block does not enlarge
    // (scale below 1), and holds an std::invalid_argument error for a missing
    // image or a block that is not this effect's or has no finite positive
    // scale. The completion (may be empty) is called on the run's thread
    // after the future is ready. The run does not use the effect object, which
    // may be deleted while it goes on.
    virtual std::future<EstimateResult> EstimateProcessingTimeAsync(ImageHolder image,
                                                                    std::unique_ptr<IFXParameters> params,
                                                                    std::function<void()> completion) = 0;
};

// A new interface of the effect type; null for an unknown type.
std::unique_ptr<IFXEffect> GetEffectInterface(int effectType);

// The estimate of the super-resolution effect for an image of w x h pixels:
// the enlarged pixel count w * h * scale^2 at 2 microseconds a pixel, times
// (1.5 + 0.25 * level) with noise reduction (level below 0 counts as 0).
double SuperResolutionSeconds(int64_t width, int64_t height, double scale, bool noiseReduction, int level);

// The delay every run waits before it estimates (measured from its start; a
// new delay applies to runs that are waiting). kHoldEstimates holds them.
constexpr std::chrono::milliseconds kHoldEstimates = std::chrono::milliseconds::max();
void SetEstimateDelay(std::chrono::milliseconds delay);
std::chrono::milliseconds GetEstimateDelay();
// Runs whose worker has not finished (the completion included).
int GetRunningEstimateCount();
// Waits until no run is left, at most `timeout`; true when none is left.
bool WaitForIdle(std::chrono::milliseconds timeout);

} // namespace VtlFX
