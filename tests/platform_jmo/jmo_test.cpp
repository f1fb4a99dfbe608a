// Swatch image lists and the eyedropper.
#include <gtest/gtest.h>

#include <vector>

#include "platform/jmo/eyedropper.h"
#include "platform/jmo/swatches.h"
#include "platform/skia/rsvdc.h"

namespace {

// Takes plain ints so the tests can write literals; values over 255 would wrap in the casts to
// uint8_t.
CLR_COLORSPEC Rgb(int r, int g, int b) {
    return CLR_COLORSPEC().MakeRGB(uint8_t(r), uint8_t(g), uint8_t(b));
}

// The centre pixel of a swatch drawn into a 10 by 10 image.
uint32_t DrawnPixel(Framework::IImage* image) {
    // The image starts fully transparent, so a swatch that paints nothing reads back as 0.
    Framework::ImageDC dc(10, 10);
    Framework::IImage::DrawParams params{};
    params.rect = RECT{0, 0, 10, 10};
    image->Draw(Framework::MakeRSVCDC(dc.get()), params);
    return dc.Pixel(5, 5);
}

// Target of the list's colour delegate. The counter shows when the list really asks, which the
// pictures alone could not.
struct ColourSource {
    CLR_COLORSPEC colour;
    int asked = 0;
    CLR_COLORSPEC Get() {
        ++asked;
        return colour;
    }
};

TEST(SwatchImageList, NewItemsGetSwatchesOfTheColourOfTheMoment) {
    ColourSource source{Rgb(255, 0, 0)};
    // The delegate keeps a pointer to source, so a later change of source.colour is seen by the
    // next call, and source has to outlive the list.
    VtlJmo::SwatchImageList list(VtlJmo::SwatchImageList::ColorDelegate(&source, &ColourSource::Get));
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<uiConfigData/>");
    WXmlNode first = list.GenerateUniqueItem(doc);
    WXmlNode second = list.GenerateUniqueItem(doc);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.GetName(), VtlStringT(L"itemData"));
    const VtlStringT a = first.Attribute(L"icon").GetString(), b = second.Attribute(L"icon").GetString();
    EXPECT_NE(a, b);
    EXPECT_EQ(source.asked, 0); // nothing drawn before the dialog asks

    // The first lookup asks for the colour and draws the swatch. GetItem hands out a reference,
    // which is why each image got here is released.
    Framework::IImage* red = list.GetItem(a);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(DrawnPixel(red), 0xFFFF0000u);
    red->Release();
    // Changed between the two lookups: the name in a already has its red picture, while b has none
    // yet and takes gray 0x40, read back as 0xFF404040.
    source.colour = CLR_COLORSPEC().MakeGRAY(0x40);
    Framework::IImage* again = list.GetItem(a); // cached: still red
    EXPECT_EQ(DrawnPixel(again), 0xFFFF0000u);
    again->Release();
    Framework::IImage* gray = list.GetItem(b);
    EXPECT_EQ(DrawnPixel(gray), 0xFF404040u);
    gray->Release();
    // One request for a and one for b; the repeated lookup of a added none.
    EXPECT_EQ(source.asked, 2);
    EXPECT_EQ(list.GetCount(), 2u);

    // Names the list never generated get nothing.
    for (const wchar_t* name : {L"swatch-3", L"swatch-0", L"swatch-1x", L"swatch-01", L"other", L""})
        EXPECT_EQ(list.GetItem(name), nullptr) << name;
}

TEST(SwatchImageList, AnInvalidColourDrawsNothing) {
    VtlJmo::SwatchImageList list(
        VtlJmo::SwatchImageList::ColorDelegate::FromCallable([] { return CLR_COLORSPEC(); }));
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<uiConfigData/>");
    // The item and its image exist even without a valid colour; only the drawing is left out, so
    // callers get a non-null image that leaves the pixel at 0.
    Framework::IImage* swatch = list.GetItem(list.GenerateUniqueItem(doc).Attribute(L"icon").GetString());
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(DrawnPixel(swatch), 0u);
    swatch->Release();
}

TEST(Eyedropper, APickReachesTheActiveEyedropperAsAnRgbColour) {
    std::vector<CLR_COLORSPEC> picked;
    EXPECT_FALSE(WJmoEyedropper::SupplyPick(Rgb(1, 2, 3))); // none active
    {
        WJmoEyedropper eyedropper(nullptr, true, false, nullptr);
        EXPECT_TRUE(eyedropper.ShowsLoupe());
        EXPECT_FALSE(eyedropper.ActivateDesktop(nullptr, false, nullptr, true)); // no function yet
        eyedropper.RegisterSetColorFunction(WJmoEyedropper::SetColorFunction::FromCallable(
            [&](const CLR_COLORSPEC& c) { picked.push_back(c); }));
        ASSERT_TRUE(eyedropper.ActivateDesktop(nullptr, false, nullptr, true));
        EXPECT_EQ(WJmoEyedropper::GetActive(), &eyedropper);
        // The refusal does not use up the activation: the gray pick on the next line is still
        // accepted.
        EXPECT_FALSE(WJmoEyedropper::SupplyPick(CLR_COLORSPEC())); // an invalid colour is no pick
        ASSERT_TRUE(WJmoEyedropper::SupplyPick(CLR_COLORSPEC().MakeGRAY(200)));
        EXPECT_FALSE(eyedropper.IsActive()); // one pick per activation
        EXPECT_FALSE(WJmoEyedropper::SupplyPick(Rgb(1, 2, 3)));
        // Activated again so that the destructor meets an active eyedropper. The earlier pick had
        // already ended the first activation, and the null check below would prove nothing about
        // destruction.
        ASSERT_TRUE(eyedropper.ActivateDesktop(nullptr, false, nullptr, true));
    }
    EXPECT_EQ(WJmoEyedropper::GetActive(), nullptr); // destroyed: no longer active
    // A single entry shows that none of the refused picks reached the function, and gray 200
    // arrives converted to red, green and blue of 200 each.
    EXPECT_EQ(picked, std::vector<CLR_COLORSPEC>{Rgb(200, 200, 200)});
}

} // namespace
