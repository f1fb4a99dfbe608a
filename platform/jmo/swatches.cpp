/*
 * Makes solid swatches on demand. Generating an item only advances a counter and writes a name;
 * the image is built when that name is first looked up, in the delegate's colour of that moment.
 */
#include "platform/jmo/swatches.h"

#include <cwchar>

#include "platform/painting/painter.h"

namespace VtlJmo {

void SwatchImage::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    if (!colour_.IsValid() || !Framework::IImage::SanitizeDrawParams(dc, params, 1)) return;
    Framework::Painter painter(dc, params.metrics);
    painter.FillSolidRect(params.rect, Framework::Theme::ARGB::FromCOLORREF(colour_.GetRGB(), 255));
}

WXmlNode SwatchImageList::GenerateUniqueItem(const WXmlDoc& doc) {
    WXmlNode item = doc.CreateNode(kItemElement);
    if (!item) return item;
    ++generated_;
    item.Attribute(kIconAttribute).SetString(VtlStringT::Formatted(L"swatch-%u", generated_).str());
    return item;
}

bool SwatchImageList::IsGeneratedName(const VtlStringT& name) const {
    unsigned n = 0;
    wchar_t tail = 0;
    // The extra %lc catches trailing text: "swatch-3" converts one value, "swatch-3x" two, and is
    // refused.
    if (std::swscanf(name.c_str(), L"swatch-%u%lc", &n, &tail) != 1) return false;
    // Formatting the number back refuses other spellings: "swatch-03" reads as 3 but is not
    // "swatch-3".
    return n >= 1 && n <= generated_ && VtlStringT::Formatted(L"swatch-%u", n) == name;
}

Framework::IImage* SwatchImageList::GetItem(const VtlStringT& name) {
    if (Framework::IImage* cached = ImageListBase::GetItem(name)) return cached;
    if (!IsGeneratedName(name)) return nullptr;
    // The creator's reference goes to the caller; the list takes its own.
    auto* swatch = new SwatchImage(CurrentColor());
    SetItem(name, swatch);
    return swatch;
}

} // namespace VtlJmo
