// The preference "GrayscaleColorConversionDialog/UseGrayscaleColorProfile"
// (default true), which keeps the grayscale dialog's "use the default colour
// profile" flag from one run to the next.
#pragma once

namespace evk {

// The current value; the default when the preference is not registered or
// its value cannot be read.
bool ReadUseGrayscaleColorProfile();
void WriteUseGrayscaleColorProfile(bool value);

} // namespace evk
