#include "platform/color/colorcontext.h"

namespace ColorSystem {

namespace {
std::shared_ptr<const ColorProfile> DefaultGrayscaleProfile() {
    static const auto profile = std::make_shared<const ColorProfile>(VtlStringT(L"Gray Gamma 2.2"));
    return profile;
}
} // namespace

ColorContext* ColorContext::GetApplicationDefaultColorContext() {
    static ColorContext context(L"Application default", DefaultGrayscaleProfile());
    return &context;
}

ColorContext* ColorContext::GetActiveColorContext() {
    static ColorContext context(L"Active", DefaultGrayscaleProfile());
    return &context;
}

// One display context serves every monitor; it has no grayscale profile.
ColorContext* ColorContext::GetDisplayColorContext(int /*monitor*/) {
    static ColorContext context(L"Display", nullptr);
    return &context;
}

} // namespace ColorSystem
