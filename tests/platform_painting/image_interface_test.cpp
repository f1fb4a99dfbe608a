// The image interface: messages, states, angles, effects, deletion and
// pictures put into image lists.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/painting/dc.h"
#include "platform/painting/image.h"
#include "platform/painting/imagelist.h"

using namespace Framework;

namespace {

// Pixels are alpha, red, green, blue from the high byte down; kNone is an untouched transparent
// pixel.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kNone = 0;

// Fills its target rectangle green with a red left column.
class ColumnImage : public FlexibleImage {
public:
    // The size equals the target rectangle used by Show, so one unit of the picture is one pixel.
    // The single red column makes the picture lopsided, so each quarter turn looks different.
    ColumnImage() : FlexibleImage(4, 2) {}
    // Ignores the state flags and the angle on purpose: any turn or tint seen in the results was
    // added by DrawImage around this call.
    void Draw(const RSVCDC& dc, const DrawParams& p) override {
        cairo_t* cr = GetHDC(dc)->cr;
        const RECT& r = p.rect;
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, r.left, r.top, 1, r.bottom - r.top);
        cairo_fill(cr);
    }
};

// Holds the creator's reference and gives it up with Release instead of delete, because an image
// list may still hold references of its own.
template <class T> struct Ref {
    T* p = new T();
    ~Ref() { p->Release(); }
    T* operator->() const { return p; }
};

// Puts a bare device context into the shared wrapper that Draw expects; GetHDC takes it out again.
RSVCDC Wrap(HDC dc) {
    auto w = std::make_shared<__RSVDC>();
    w->hdc = dc;
    return w;
}

// The 6 by 4 surface after showing the image in the rectangle (1, 1)-(5, 3).
std::vector<uint32_t> Show(IImage& image, uint32_t state) {
    // The target leaves a border one pixel wide on each side, so drawing outside the rectangle
    // shows up in the comparison.
    ImageDC dc(6, 4);
    IImage::DrawParams p;
    p.rect = RECT{1, 1, 5, 3};
    p.stateFlags = state;
    // Goes through DrawImage and not image.Draw, as the former applies the angle and the effect of
    // the state.
    DrawImage(image, Wrap(dc.get()), p);
    std::vector<uint32_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            px.push_back(dc.Pixel(x, y));
    return px;
}

// Rows of the 4 by 2 target, from an outline: 'r' red, 'g' green.
std::vector<uint32_t> Expect(const char* row0, const char* row1, uint32_t r = kRed, uint32_t g = kGreen) {
    // The 6 by 4 surface as 24 pixels, row by row. Target pixel (x, y) sits at (y + 1) * 6 + x +
    // 1, so the first one is index 7; the border stays transparent.
    std::vector<uint32_t> px(24, kNone);
    const char* rows[2] = {row0, row1};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            px[(y + 1) * 6 + x + 1] = rows[y][x] == 'r' ? r : g;
    return px;
}

TEST(ImageInterface, AnglesTurnThePictureAboutItsCentre) {
    // An angle is brought into 0 to 359 when set: 450 - 360 = 90, -90 + 360 = 270, and -720 is two
    // full turns, so 0. At 90 degrees the left column becomes the top row, which gives "rrrr" over
    // "gggg".
    struct Row {
        int set, angle;
        const char *row0, *row1;
    } rows[] = {
        {0, 0, "rggg", "rggg"},     {90, 90, "rrrr", "gggg"},  {180, 180, "gggr", "gggr"},
        {270, 270, "gggg", "rrrr"}, {450, 90, "rrrr", "gggg"}, {-90, 270, "gggg", "rrrr"},
        {-720, 0, "rggg", "rggg"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.set);
        Ref<ColumnImage> image;
        image->SetAngle(r.set);
        EXPECT_EQ(image->GetAngle(), r.angle);
        EXPECT_EQ(Show(*image.p, 0), Expect(r.row0, r.row1));
    }
}

TEST(ImageInterface, EffectsFollowTheStateUnlessTheImageOverridesThem) {
    // Disabled: the gray of the same lightness at half coverage (premultiplied);
    // selected: half-way to the selection tint.
    const uint32_t grayRed = 0x7F262626, grayGreen = 0x7F4A4A4A;
    // Both values fit a tint of (51, 153, 255). For red: (255 + 51) / 2 = 153 = 0x99, 153 / 2
    // rounds to 0x4D and 255 / 2 to 0x80. For green: 51 / 2 rounds to 0x1A and (255 + 153) / 2 =
    // 204 = 0xCC.
    const uint32_t tintRed = 0xFF994D80, tintGreen = 0xFF1ACC80;
    // With fixed set, fixedEffect replaces whatever the state asks for, in both directions: it can
    // suppress the disabled look or tint an image in its plain state.
    struct Row {
        const char* what;
        uint32_t state;
        bool fixed;
        IImage::Effect fixedEffect;
        uint32_t red, green;
    } rows[] = {
        {"plain", IImage::StateNone, false, IImage::Effect::None, kRed, kGreen},
        {"hot and pressed", IImage::StateHot | IImage::StatePressed, false, IImage::Effect::None, kRed,
         kGreen},
        {"disabled", IImage::StateDisabled, false, IImage::Effect::None, grayRed, grayGreen},
        {"selected", IImage::StateSelected, false, IImage::Effect::None, tintRed, tintGreen},
        {"disabled before selected", IImage::StateDisabled | IImage::StateSelected, false,
         IImage::Effect::None, grayRed, grayGreen},
        {"kept plain when disabled", IImage::StateDisabled, true, IImage::Effect::None, kRed, kGreen},
        {"always selected", IImage::StateNone, true, IImage::Effect::Selected, tintRed, tintGreen},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Ref<ColumnImage> image;
        image->SetFixedEffect(r.fixed, r.fixedEffect);
        // Checks the choice of effect by itself first, so a failure here is told apart from one in
        // the drawing below.
        EXPECT_EQ(image->OverrideEffect(IImage::EffectOfState(r.state)),
                  r.fixed ? r.fixedEffect : IImage::EffectOfState(r.state));
        EXPECT_EQ(Show(*image.p, r.state), Expect("rggg", "rggg", r.red, r.green));
    }
}

TEST(ImageInterface, MessagesStatesAndDeletion) {
    Ref<ColumnImage> image;
    EXPECT_FALSE(image->ProcessMessage({0x0200, 0, 0})) << "a plain image handles no message";
    // The result says whether the state really changed; equal old and new states give false.
    EXPECT_TRUE(image->OnStateChange(IImage::StateNone, IImage::StateHot));
    EXPECT_FALSE(image->OnStateChange(IImage::StateSelected, IImage::StateSelected));

    ImageListBase list;
    ASSERT_TRUE(list.SetItem(L"a", image.p));
    image->SetDeletable(false);
    EXPECT_FALSE(image->CanBeDeleted());
    EXPECT_FALSE(list.DeleteItem(L"a")) << "a single removal asks the image";
    EXPECT_TRUE(list.HasItem(L"a"));
    EXPECT_TRUE(list.SetItem(L"a", nullptr)) << "the owner's removal does not";
    EXPECT_FALSE(list.HasItem(L"a"));
    ASSERT_TRUE(list.SetItem(L"b", image.p));
    // Clears the list although the image still refuses deletion; that refusal counts only for
    // DeleteItem.
    list.DeleteAllItems();
    EXPECT_EQ(list.GetCount(), 0u);
    image->SetDeletable(true);
    ASSERT_TRUE(list.SetItem(L"c", image.p));
    EXPECT_TRUE(list.DeleteItem(L"c"));
    // The remaining reference is the one held by the Ref. The image was added three times and left
    // by three routes: a null SetItem, DeleteAllItems and DeleteItem.
    EXPECT_EQ(image->GetRefCount(), 1u) << "the list gave its reference back each time";
}

TEST(ImageInterface, Draw2ImageListStoresThePictureAsShown) {
    Ref<ColumnImage> image;
    image->SetAngle(90);
    ImageListBase list;
    // The angle and the state are drawn into the stored picture, which no longer depends on image.
    ASSERT_TRUE(image->Draw2ImageList(list, L"snap", 4, 2, IImage::StateSelected));
    IImage* snap = list.GetItem(L"snap");
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->GetWidth(), 4);
    EXPECT_EQ(snap->GetHeight(), 2);
    // Shown with no state, so the turn and the tint must come from the stored pixels. The colours
    // are the selected ones of the effects test, with red on top after 90 degrees.
    EXPECT_EQ(Show(*snap, 0), Expect("rrrr", "gggg", 0xFF994D80, 0xFF1ACC80)) << "turned and tinted";
    snap->Release();

    // Replacing keeps one picture under the name; bad sizes change nothing.
    ASSERT_TRUE(image->Draw2ImageList(list, L"snap", 2, 2));
    EXPECT_EQ(list.GetCount(), 1u);
    // A zero width, a negative height and a width of 1048576, which is refused as too large.
    for (auto [w, h] : {std::pair{0, 2}, {2, -1}, {1 << 20, 1}}) {
        EXPECT_FALSE(image->Draw2ImageList(list, L"other", w, h));
        EXPECT_FALSE(list.HasItem(L"other"));
    }
    // The list holds at most one image, so "one" fills it.
    ImageListBase full(1);
    ASSERT_TRUE(full.SetItem(L"one", image.p));
    EXPECT_FALSE(image->Draw2ImageList(full, L"two", 2, 2)) << "a full list refuses a new name";
}

} // namespace
