/*
 * Creates wrappers with new and frees them with delete; MakeRSVCDC ties the two together, while a
 * pointer from the other makers must go to RsvDetachHDC once.
 */
#include "platform/skia/rsvdc.h"

__RSVDC* RsvAttachHDC(HDC dc) {
    if (!dc) return nullptr;
    auto* rsv = new __RSVDC;
    rsv->hdc = dc;
    return rsv;
}

__RSVDC* RsvCreateEmptyRSVDC() {
    return new __RSVDC;
}

void RsvDetachHDC(__RSVDC* rsv) {
    delete rsv;
}

namespace Framework {

void DetatchHDC_From_RSVDC(__RSVDC* rsv) {
    RsvDetachHDC(rsv);
}

RSVCDC MakeRSVCDC(HDC dc) {
    __RSVDC* rsv = dc ? RsvAttachHDC(dc) : RsvCreateEmptyRSVDC();
    return RSVCDC(rsv, &DetatchHDC_From_RSVDC);
}

} // namespace Framework
