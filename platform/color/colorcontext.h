// Colour contexts: the settings under which colours are converted and shown.
// The library keeps three process-wide contexts: the active one (used for
// conversions while the user works), the display one (per monitor) and the
// application default. A context may carry a grayscale colour profile.
#pragma once

#include <memory>

#include "platform/strings/vtlstring.h"

namespace ColorSystem {

// A colour profile, known here by its name only.
class ColorProfile {
public:
    explicit ColorProfile(VtlStringT name) : name_(std::move(name)) {}
    const VtlStringT& GetName() const { return name_; }

private:
    VtlStringT name_;
};

class ColorContext {
public:
    ColorContext(VtlStringT name, std::shared_ptr<const ColorProfile> grayscaleProfile)
        : name_(std::move(name)), grayscale_(std::move(grayscaleProfile)) {}
    ColorContext(const ColorContext&) = delete;
    ColorContext& operator=(const ColorContext&) = delete;

    // The process-wide contexts; never null, alive until the process ends.
    static ColorContext* GetActiveColorContext();
    static ColorContext* GetDisplayColorContext(int monitor = 0);
    static ColorContext* GetApplicationDefaultColorContext();

    const VtlStringT& GetName() const { return name_; }
    // The grayscale profile; null when the context has none. The application
    // default context always has one.
    std::shared_ptr<const ColorProfile> GetGrayscaleColorProfile() const { return grayscale_; }

private:
    VtlStringT name_;
    std::shared_ptr<const ColorProfile> grayscale_;
};

} // namespace ColorSystem
