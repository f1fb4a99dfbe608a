#include "dialogs/grayscale/gray_preference.h"

#include <exception>

#include "settings/evk_prefs.h"

namespace evk {

bool ReadUseGrayscaleColorProfile() {
    try {
        return Prefs::UseGrayscaleColorProfile().GetValue();
    } catch (const std::exception&) {
        // The entry is gone or holds another type: the preference's default.
        return Prefs::kUseGrayscaleColorProfileDefault;
    }
}

void WriteUseGrayscaleColorProfile(bool value) {
    try {
        Prefs::UseGrayscaleColorProfile().SetValue(value);
    } catch (const std::exception&) {
        // Nothing to write into: the value is not kept.
    }
}

} // namespace evk
