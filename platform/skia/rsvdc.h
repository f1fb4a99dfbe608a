// Wrapping a device context for the 2D drawing layer (struct __RSVDC in
// platform/painting/dc.h), whose getSkCanvas gives a canvas on it.
#pragma once

#include "platform/painting/dc.h"
#include "platform/skia/skia.h"

// Wraps a device context; null for a null context. The wrapper never closes
// or destroys the context it wraps.
__RSVDC* RsvAttachHDC(HDC dc);
// A wrapper without a device context (its canvas draws nothing).
__RSVDC* RsvCreateEmptyRSVDC();
// Frees a wrapper (null is allowed); the wrapped context stays open.
void RsvDetachHDC(__RSVDC* rsv);

namespace Framework {
// The deleter of a device-context reference: RsvDetachHDC.
void DetatchHDC_From_RSVDC(__RSVDC* rsv);
// A device-context reference on the context: wrapped with RsvAttachHDC, or
// an empty wrapper when `dc` is null; the last release detaches it.
RSVCDC MakeRSVCDC(HDC dc);
} // namespace Framework
