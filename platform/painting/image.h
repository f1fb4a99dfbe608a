// Reference-counted images of the window-painting layer. Every picture that a
// dialog shows (previews, swatches, graphs) is a Framework::IImage, usually
// built on Framework::FlexibleImage, and reaches the dialog through an image
// list (platform/painting/imagelist.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "platform/painting/dc.h"
#include "platform/win32/windef.h"

namespace Framework {

// Per-window metrics under which a picture is drawn.
struct WindowMetrics {
    int dpi = 96;
    // A length given at 96 dots per inch, at this resolution (at least 1 for a
    // positive length).
    int Scale(int length) const;
};

class IImage {
public:
    // State flags of DrawParams::stateFlags.
    enum StateFlags : uint32_t { StateNone = 0, StateSelected = 4 };

    struct DrawParams {
        RECT rect;               // the target rectangle in device pixels (right and bottom exclusive)
        WindowMetrics metrics;   // the window's metrics (DPI)
        uint32_t stateFlags = 0; // StateFlags
    };

    // Whether a picture can be drawn with these parameters: the context wraps
    // a device context and the target rectangle is at least `requirement`
    // pixels wide and high (a requirement below 1 counts as 1). Each image
    // passes the smallest size it can draw meaningfully in.
    static bool SanitizeDrawParams(const RSVCDC& dc, const DrawParams& params, int requirement);

    virtual void Draw(const RSVCDC& dc, const DrawParams& params) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual uint64_t GetSizeInBytes() const = 0;
    virtual bool IsValid() const = 0;

    // Reference counting: a new image holds one reference, its creator's.
    // Release deletes the image when the last reference goes and returns the
    // number of references left.
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

protected:
    virtual ~IImage() = default;
};

} // namespace Framework

namespace VtlUtils {

// Implements AddRef and Release of `Interface` for `Derived`, with a count that
// starts at `InitialCount`; `ThreadSafe` 1 makes the counter atomic, 0 a plain
// counter for objects used on one thread.
template <class Derived, class Interface, int ThreadSafe, int InitialCount>
class refcount_helper : public Interface {
public:
    unsigned long AddRef() override { return ++count_; }
    unsigned long Release() override {
        unsigned long left = --count_;
        if (left == 0) delete this;
        return left;
    }
    unsigned long GetRefCount() const { return count_; }

protected:
    refcount_helper() = default;
    refcount_helper(const refcount_helper&) : Interface() {}
    refcount_helper& operator=(const refcount_helper&) { return *this; }
    ~refcount_helper() override = default;

private:
    using Counter = std::conditional_t<ThreadSafe != 0, std::atomic<unsigned long>, unsigned long>;
    Counter count_{static_cast<unsigned long>(InitialCount)};
};

} // namespace VtlUtils

namespace Framework {

// Base implementation of an image: a size (0 by 0 for pictures that fit any
// rectangle) and a draw operation that draws nothing.
class FlexibleImage : public VtlUtils::refcount_helper<FlexibleImage, IImage, 0, 1> {
public:
    FlexibleImage() = default;
    FlexibleImage(int width, int height);

    void Draw(const RSVCDC& dc, const DrawParams& params) override;
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    uint64_t GetSizeInBytes() const override;
    bool IsValid() const override { return true; }

protected:
    ~FlexibleImage() override = default;
    void SetSize(int width, int height);

private:
    int width_ = 0;
    int height_ = 0;
};

} // namespace Framework
