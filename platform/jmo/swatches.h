// Colour swatches handed to a dialog through an image list.
//
// A SwatchImageList shows one colour, which it asks for through a delegate
// whenever it needs it. Each item it generates (GenerateUniqueItem) names a
// swatch it has not made yet: the first time the dialog asks the list for
// that name, the list draws a swatch of the colour the delegate gives then
// and keeps it under the name. A new item therefore shows the colour of the
// moment; items asked for before keep their swatch.
#pragma once

#include <cstdint>

#include "platform/color/colorspec.h"
#include "platform/painting/imagelist.h"
#include "platform/utils/delegate.h"
#include "platform/xml/wxml.h"

namespace VtlJmo {

// A swatch of one colour: the rectangle filled with the colour's RGB (an
// invalid colour draws nothing).
class SwatchImage : public Framework::FlexibleImage {
public:
    explicit SwatchImage(const CLR_COLORSPEC& colour) : colour_(colour) {}
    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;
    const CLR_COLORSPEC& GetColor() const { return colour_; }

protected:
    ~SwatchImage() override = default;

private:
    CLR_COLORSPEC colour_;
};

class SwatchImageList : public Framework::ImageListBase {
public:
    using ColorDelegate = VtlUtils::Delegate<CLR_COLORSPEC()>;
    // The item element and the attribute that names the swatch.
    static constexpr const wchar_t* kItemElement = L"itemData";
    static constexpr const wchar_t* kIconAttribute = L"icon";

    explicit SwatchImageList(ColorDelegate colour) : colour_(std::move(colour)) {}

    // A new "itemData" node of the document whose "@icon" names a swatch that
    // this list has never made ("swatch-1", "swatch-2", ...). An invalid node
    // when the document has no root.
    WXmlNode GenerateUniqueItem(const WXmlDoc& doc);

    // The swatch of that name; a name this list generated and has no swatch
    // for yet gets one now, drawn from the delegate's colour.
    Framework::IImage* GetItem(const VtlStringT& name) override;

    // Replaces the delegate (an empty one: new swatches show no colour), for
    // an owner that goes while others still share the list.
    void SetColorDelegate(ColorDelegate colour) { colour_ = std::move(colour); }
    // The colour a new swatch would show now (invalid without a delegate).
    CLR_COLORSPEC CurrentColor() const { return colour_ ? colour_() : CLR_COLORSPEC(); }
    uint32_t GetGeneratedCount() const { return generated_; }

private:
    bool IsGeneratedName(const VtlStringT& name) const;

    ColorDelegate colour_;
    uint32_t generated_ = 0;
};

} // namespace VtlJmo
