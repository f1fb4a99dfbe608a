/*
 * Keeps the one active eyedropper in a file-level pointer. Activation stores the object there, a
 * supplied colour goes to whichever object the pointer names, and deactivation clears the pointer
 * only while it still names that same object, so an eyedropper already replaced cannot end its
 * successor's turn.
 */
#include "platform/jmo/eyedropper.h"

namespace {
WJmoEyedropper* g_active = nullptr; // user-interface thread only
}

WJmoEyedropper::WJmoEyedropper(HWND parent, bool showLoupe, bool sampleOnRelease, void* document)
    : parent_(parent), showLoupe_(showLoupe), sampleOnRelease_(sampleOnRelease), document_(document) {}

WJmoEyedropper::~WJmoEyedropper() {
    Deactivate();
}

bool WJmoEyedropper::ActivateDesktop(HWND /*owner*/, bool /*captureMouse*/, HWND /*cursorWindow*/,
                                     bool modal) {
    if (setColor_.IsEmpty()) return false;
    modal_ = modal;
    g_active = this;
    return true;
}

void WJmoEyedropper::Deactivate() {
    if (g_active == this) g_active = nullptr;
}

bool WJmoEyedropper::IsActive() const {
    return g_active == this;
}

WJmoEyedropper* WJmoEyedropper::GetActive() {
    return g_active;
}

bool WJmoEyedropper::SupplyPick(const CLR_COLORSPEC& colour) {
    WJmoEyedropper* active = g_active;
    if (!active || !colour.IsValid()) return false;
    // Red sits in the low byte: 0x332211 gives red 0x11, green 0x22 and blue 0x33.
    const uint32_t rgb = colour.GetRGB();
    const CLR_COLORSPEC picked =
        CLR_COLORSPEC().MakeRGB(static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>((rgb >> 8) & 0xFF),
                                static_cast<uint8_t>((rgb >> 16) & 0xFF));
    // Done before the call, so that an activation made inside the function is not cleared
    // afterwards.
    active->Deactivate();
    SetColorFunction function = active->setColor_; // the function may destroy the eyedropper
    function(picked);
    return true;
}
