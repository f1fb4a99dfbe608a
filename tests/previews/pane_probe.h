// Helpers of the dialog players: test images, the state of a preview view
// reached through the registered names, and pointer gestures sent through the
// pane's handler delegates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "binding/any.h"
#include "evk_preview_pane.h"
#include "platform/bitmapview/bitmapview.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/uimanager.h"

namespace probe {

struct ImageDeleter {
    void operator()(_RIMAGE* image) const { RIPDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<_RIMAGE, ImageDeleter>;

// An RGB image with a colour gradient and a few hard edges, so that every
// conversion method gives a picture of its own.
inline ImagePtr MakeTestImage(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = static_cast<uint8_t>(((x / 7 + y / 5) % 2) ? 200 : 40);
        }
    return ImagePtr(RIPCreateImageEx2(RIP_TYPE_RGB, width, height, 0, 0, 1, nullptr, rgb.data(), nullptr));
}

// Every pixel of two images of the same type and size compare equal.
inline bool SamePixels(const _RIMAGE* a, const _RIMAGE* b) {
    if (!a || !b || RIPGetImageType(a) != RIPGetImageType(b) || RIPGetWidth(a) != RIPGetWidth(b) ||
        RIPGetHeight(a) != RIPGetHeight(b))
        return false;
    const int32_t w = RIPGetWidth(a), h = RIPGetHeight(a);
    std::vector<uint8_t> ra(static_cast<size_t>(w) * 3), rb(static_cast<size_t>(w) * 3);
    for (int32_t row = 0; row < h; ++row) {
        if (!RIPReadRowRGB(a, row, ra.data()) || !RIPReadRowRGB(b, row, rb.data())) return false;
        if (ra != rb) return false;
    }
    return true;
}

struct ViewState {
    bool found = false;
    double zoom = 0, panX = 0, panY = 0;
    bool panning = false;
    bool operator==(const ViewState&) const = default;
};

// The view named by the property ("SourcePreviewImage" or "ResultPreviewImage"),
// looked up in "PreviewImageList" as the dialog does; f gets the view while the
// list's reference is held.
template <class F> void WithView(DialogSession& s, const wchar_t* nameProperty, F&& f) {
    Framework::ImageList list = s.Get<Framework::ImageList>(L"PreviewImageList");
    ASSERT_TRUE(list);
    Framework::IImage* image = list->GetItem(s.Get<VtlStringT>(nameProperty));
    ASSERT_NE(image, nullptr);
    LabsPreview* preview = LabsPreview::FromImage(image);
    ASSERT_NE(preview, nullptr);
    f(*preview->GetView());
    image->Release();
}

inline ViewState View(DialogSession& s, const wchar_t* nameProperty) {
    ViewState v;
    WithView(s, nameProperty, [&](VtlGfxView::BitmapViewImage& view) {
        v = {true, view.GetZoom(), view.GetPanX(), view.GetPanY(), view.IsPanning()};
    });
    return v;
}
inline ViewState Source(DialogSession& s) {
    return View(s, L"SourcePreviewImage");
}
inline ViewState Result(DialogSession& s) {
    return View(s, L"ResultPreviewImage");
}

inline bool Press(DialogSession& s, double x, double y, int modifier,
                  const wchar_t* handler = L"NewMarkerHandler") {
    VtlUtils::Any any = s.Get<VtlUtils::Any>(handler);
    auto& d = VtlUtils::AnyCast<PreviewPane::NewMarkerDelegate>(any);
    return d(x, y, static_cast<Framework::Modifier>(modifier));
}

inline void Move(DialogSession& s, double x, double y, const wchar_t* enforcer = L"ConstraintEnforcer") {
    VtlUtils::Any any = s.Get<VtlUtils::Any>(enforcer);
    auto& d = VtlUtils::AnyCast<PreviewPane::ConstraintDelegate>(any);
    Framework::Marker old;
    Framework::Marker proposed;
    proposed.x = x;
    proposed.y = y;
    d(old, proposed);
}

// One registered name of a data source, in its registration order.
struct Registered {
    const wchar_t* name;
    bool writable;
    bool command;
};

// The names a data source's store holds for these registrations, in order:
// "get_", "put_" (when writable) and the bare name of a property; the bare
// name of a command. Also checks each entry's kind on the data source.
inline std::vector<VtlStringT> StoreNames(IDataSource* ds, const std::vector<Registered>& registered) {
    std::vector<VtlStringT> names;
    for (const Registered& r : registered) {
        if (r.command) {
            names.push_back(r.name);
            EXPECT_TRUE(Binding::IsCommand(ds, r.name)) << VtlPlatform::ToUtf8(r.name);
            continue;
        }
        names.push_back(VtlStringT(L"get_") + r.name);
        if (r.writable) names.push_back(VtlStringT(L"put_") + r.name);
        names.push_back(r.name);
        EXPECT_EQ(ds->IsWritableProperty(r.name), r.writable) << VtlPlatform::ToUtf8(r.name);
        EXPECT_EQ(ds->GetDynamicType(r.name)->IsConst(), !r.writable) << VtlPlatform::ToUtf8(r.name);
    }
    return names;
}

inline std::vector<VtlStringT> Names(const DialogSession& s) {
    std::vector<VtlStringT> out;
    for (const auto& a : s.Announcements())
        out.push_back(a.names);
    return out;
}

inline bool Announced(const DialogSession& s, const wchar_t* names) {
    for (const auto& a : s.Announcements())
        if (a.names == names) return true;
    return false;
}

} // namespace probe
