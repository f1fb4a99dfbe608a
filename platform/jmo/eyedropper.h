// The eyedropper: picks a colour from anywhere on the desktop.
//
// There is no screen here to sample: an activated eyedropper waits for its
// pick, which the dialog player or the host supplies (SupplyPick), usually
// from a pixel of an image shown by the dialog. A pick is delivered as a pick
// from the screen would be: as an RGB colour, to the function registered
// with RegisterSetColorFunction, on the calling (user-interface) thread; the
// eyedropper is inactive again afterwards. At most one eyedropper is active
// at a time; destroying it, or activating another, ends its activation.
#pragma once

#include <cstdint>

#include "platform/color/colorspec.h"
#include "platform/utils/delegate.h"
#include "platform/win32/windef.h"

class WJmoEyedropper {
public:
    using SetColorFunction = VtlUtils::Delegate<void(const CLR_COLORSPEC&)>;

    // parent: the window that owns the eyedropper (may be null); showLoupe:
    // whether a magnified view follows the pointer; sampleOnRelease: pick when
    // the button is released rather than pressed; document: the document whose
    // colour context applies (may be null).
    WJmoEyedropper(HWND parent, bool showLoupe, bool sampleOnRelease, void* document);
    ~WJmoEyedropper();
    WJmoEyedropper(const WJmoEyedropper&) = delete;
    WJmoEyedropper& operator=(const WJmoEyedropper&) = delete;

    // The function that receives the picked colour (replaces an earlier one).
    void RegisterSetColorFunction(SetColorFunction function) { setColor_ = std::move(function); }

    // Starts picking on the desktop: the eyedropper becomes the active one.
    // cursorWindow: the window whose cursor is shown while picking; modal:
    // whether other input is held until the pick. False when no colour
    // function is registered.
    bool ActivateDesktop(HWND owner, bool captureMouse, HWND cursorWindow, bool modal);
    void Deactivate();
    bool IsActive() const;

    // The size of the sampled square, in screen pixels (1: a single pixel,
    // 3: the average of 3 by 3, 5: 5 by 5).
    uint16_t m_wSampleSize = 1;

    bool ShowsLoupe() const { return showLoupe_; }
    bool SamplesOnRelease() const { return sampleOnRelease_; }
    bool LastActivationWasModal() const { return modal_; }

    // The active eyedropper, or null.
    static WJmoEyedropper* GetActive();
    // Delivers a pick to the active eyedropper: the colour is converted to
    // RGB as the screen shows it. False (nothing delivered) when no
    // eyedropper is active or the colour is invalid.
    static bool SupplyPick(const CLR_COLORSPEC& colour);

private:
    [[maybe_unused]] HWND parent_; // kept as given: a headless pick needs no window
    bool showLoupe_;
    bool sampleOnRelease_;
    [[maybe_unused]] void* document_;
    bool modal_ = false;
    SetColorFunction setColor_;
};
