// The colour text of "effects.ini": the colour model's number, then the
// components, separated by commas ("5,255,255,255" is RGB white, "9,128" a
// mid gray). The settings classes and the paletted presets use this one form.
#pragma once

#include "platform/color/colorspec.h"
#include "platform/strings/vtlstring.h"

namespace evk {

// The text of a colour; false (text left empty) for a model without a text form.
bool FormatColorText(const CLR_COLORSPEC& color, VtlStringT& text);

// Reads a colour text. Returns false, leaving out untouched, when no model
// number can be read or the model's components do not all read. A model
// outside the table gives the default-constructed colour and counts as read.
// Components are cut to their width (8 bits, 16 bits for a hue); a number
// too large for 64 bits makes the text unreadable.
bool ParseColorText(std::wstring_view text, CLR_COLORSPEC* out);

} // namespace evk
