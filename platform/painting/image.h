// Reference-counted images of the window-painting layer. Every picture that a
// dialog shows (previews, swatches, graphs) is a Framework::IImage, usually
// built on Framework::FlexibleImage, and reaches the dialog through an image
// list (platform/painting/imagelist.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "platform/painting/dc.h"
#include "platform/strings/vtlstring.h"
#include "platform/win32/windef.h"

namespace Framework {

// Per-window metrics under which a picture is drawn.
struct WindowMetrics {
    int dpi = 96;
    // A length given at 96 dots per inch, at this resolution (at least 1 for a
    // positive length).
    int Scale(int length) const;
};

class ImageListBase;

class IImage {
public:
    // State flags of DrawParams::stateFlags and OnStateChange: how the window
    // shows the image at the moment.
    enum StateFlags : uint32_t {
        StateNone = 0,
        StateHot = 1,
        StatePressed = 2,
        StateSelected = 4,
        StateDisabled = 8
    };

    // The effect with which a picture is shown on top of its own drawing:
    // none, dimmed to gray (a disabled item) or tinted with the selection
    // colour (a selected one).
    enum class Effect : uint32_t { None = 0, Disabled = 1, Selected = 2 };
    // The effect that a state calls for: disabled before selected.
    static Effect EffectOfState(uint32_t stateFlags);

    struct DrawParams {
        RECT rect;               // the target rectangle in device pixels (right and bottom exclusive)
        WindowMetrics metrics;   // the window's metrics (DPI)
        uint32_t stateFlags = 0; // StateFlags
    };

    // A window message that the window showing the image passes on to it.
    struct Message {
        UINT message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
    };

    // Whether a picture can be drawn with these parameters: the context wraps
    // a device context and the target rectangle is at least `requirement`
    // pixels wide and high (a requirement below 1 counts as 1). Each image
    // passes the smallest size it can draw meaningfully in.
    static bool SanitizeDrawParams(const RSVCDC& dc, const DrawParams& params, int requirement);

    // Draws the picture into the target rectangle, as it is (no angle and no
    // effect: DrawImage below applies those).
    virtual void Draw(const RSVCDC& dc, const DrawParams& params) = 0;
    // A message for the image (pointer and keyboard input over it); true when
    // the image handled it, false to let the window handle it.
    virtual bool ProcessMessage(const Message& message) = 0;
    // The window's state flags of the image went from oldState to newState;
    // true when the image must be drawn again.
    virtual bool OnStateChange(uint32_t oldState, uint32_t newState) = 0;
    // Puts a picture of the image, drawn at width by height pixels as
    // DrawImage shows it (its angle and effect with the state flags), into the
    // list under the name, replacing what the name held. False (the list
    // unchanged) when the size is not positive or the picture cannot be made.
    virtual bool Draw2ImageList(ImageListBase& list, const VtlStringT& name, int width, int height,
                                uint32_t stateFlags = 0, const WindowMetrics& metrics = {}) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual uint64_t GetSizeInBytes() const = 0;
    virtual bool IsValid() const = 0;
    // The angle in whole degrees, 0 to 359, by which the picture is turned
    // clockwise about the centre of its target rectangle when it is shown.
    // SetAngle takes any value and keeps it modulo 360.
    virtual int GetAngle() const = 0;
    virtual void SetAngle(int degrees) = 0;
    // Asked before the picture is shown: the effect the state calls for in,
    // the effect to apply out (an image may keep its look whatever the state).
    virtual Effect OverrideEffect(Effect proposed) const = 0;

    // Reference counting: a new image holds one reference, its creator's.
    // Release deletes the image when the last reference goes and returns the
    // number of references left.
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

    // Whether a list may let the image go on a single removal
    // (ImageListBase::DeleteItem); emptying or destroying a list releases
    // every image regardless.
    virtual bool CanBeDeleted() const = 0;

protected:
    virtual ~IImage() = default;
};

// Shows the image as the window would: its Draw, turned by its angle and
// with the effect that OverrideEffect gives for the state flags of params.
void DrawImage(IImage& image, const RSVCDC& dc, const IImage::DrawParams& params);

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
// rectangle) and a draw operation that draws nothing. It handles no
// message, wants a new drawing whenever its state changes, keeps its angle,
// applies the effect of the state unless an effect is fixed for it, and may
// always be deleted unless marked otherwise.
class FlexibleImage : public VtlUtils::refcount_helper<FlexibleImage, IImage, 0, 1> {
public:
    FlexibleImage() = default;
    FlexibleImage(int width, int height);

    void Draw(const RSVCDC& dc, const DrawParams& params) override;
    bool ProcessMessage(const Message& message) override;
    bool OnStateChange(uint32_t oldState, uint32_t newState) override;
    bool Draw2ImageList(ImageListBase& list, const VtlStringT& name, int width, int height,
                        uint32_t stateFlags = 0, const WindowMetrics& metrics = {}) override;
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    uint64_t GetSizeInBytes() const override;
    bool IsValid() const override { return true; }
    int GetAngle() const override { return angle_; }
    void SetAngle(int degrees) override;
    Effect OverrideEffect(Effect proposed) const override;
    bool CanBeDeleted() const override { return deletable_; }

    // The effect to show whatever the state (none: no fixed effect, the
    // state's effect applies).
    void SetFixedEffect(bool fixed, Effect effect = Effect::None);
    void SetDeletable(bool deletable) { deletable_ = deletable; }

protected:
    ~FlexibleImage() override = default;
    void SetSize(int width, int height);

private:
    int width_ = 0;
    int height_ = 0;
    int angle_ = 0;
    bool effectFixed_ = false;
    Effect fixedEffect_ = Effect::None;
    bool deletable_ = true;
};

} // namespace Framework
