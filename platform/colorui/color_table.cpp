/*
 * Holds one replaceable responder for the whole process and passes each palette to it for editing.
 */
#include "platform/colorui/color_table.h"

#include <utility>

namespace colorUI {

namespace {
ColorTableResponder& Responder() {
    static ColorTableResponder responder;
    return responder;
}
} // namespace

ColorTableResponder SetColorTableResponder(ColorTableResponder responder) {
    return std::exchange(Responder(), std::move(responder));
}

bool InvokeColorTable(IDataContext*, __RPALETTE*& palette) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!palette || !Responder()) return false;
    return Responder()(palette);
}

} // namespace colorUI
