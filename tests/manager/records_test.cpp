// Default records per identifier and the per-call options.
#include <gtest/gtest.h>

#include <cstdlib>

#include "evk_dlgbase.h"
#include "evk_params.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/win32/winbase.h"
#include "support/test_app.h"

using EVKD = CEVKDlgManagerBase::EVKD;

// The resample record's bitsPerPlane is the bits of one pixel, all channels,
// which the dialog's data-size texts multiply by the pixel count.
TEST(DefaultRecords, ResampleRecordHoldsTheBitsOfOnePixel) {
    struct Case {
        uint32_t type;
        int32_t bits;
    } cases[] = {{RIP_TYPE_RGB, 24}, {RIP_TYPE_GRAY8, 8},   {RIP_TYPE_BW, 1},     {RIP_TYPE_RGB48, 48},
                 {RIP_TYPE_CMYK, 32}, {RIP_TYPE_GRAY16, 16}, {RIP_TYPE_PAL8, 8}};
    for (const Case& c : cases) {
        _RIMAGE* img = RIPCreateImageEx2(c.type, 6, 4, 0, 0, 1, nullptr, nullptr, nullptr);
        ASSERT_NE(img, nullptr) << c.type;
        // CreateDlgParams hands back an untyped pointer whose real type depends on the identifier,
        // so the cast must match the number passed: 132 goes with EVK_RESAMPLE_PARAMS.
        auto* rs = static_cast<EVK_RESAMPLE_PARAMS*>(CEVKDlgManagerBase::CreateDlgParams(EVKD(132), img));
        ASSERT_NE(rs, nullptr);
        // A value for one channel would fail here: CMYK must give 4 x 8 = 32 and RGB48 must give 3
        // x 16 = 48.
        EXPECT_EQ(rs->bitsPerPlane, c.bits) << c.type;
        std::free(rs);
        RIPDestroyImage(img);
    }
}

// One image serves the identifiers in turn. The caller owns each record, and the way to release it
// depends on the identifier: plain free for 131, 132 and 133, a dedicated delete function for 130
// and 74.
TEST(DefaultRecords, PerIdentifier) {
    // 300 dots per inch in dots per kilometre
    const uint32_t r300 = static_cast<uint32_t>(300 * 100000 / 2.54 + 0.5);
    // r300 comes to 11811024 here, from 11811023.62 rounded to the nearest whole number.
    _RIMAGE* img = RIPCreateImageEx2(1, 64, 48, r300, r300, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(img, nullptr);

    auto* bw = static_cast<EVK_CONV1BIT_PARAMS*>(CEVKDlgManagerBase::CreateDlgParams(EVKD(131), img));
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(bw->renderType, 1);
    EXPECT_EQ(bw->screenType, 1);
    EXPECT_EQ(bw->angle, 45);
    EXPECT_EQ(bw->cellSize, 2);
    EXPECT_EQ(bw->threshold, 128);
    EXPECT_EQ(bw->intensity, 0);
    EXPECT_EQ(bw->unit, 6);
    // This is 72 dots per inch in dots per kilometre (72 * 100000 / 2.54 = 2834645.67, rounded),
    // so the record does not take over the image's 300.
    EXPECT_DOUBLE_EQ(bw->resolution, 2834646.0);
    std::free(bw);

    auto* rs = static_cast<EVK_RESAMPLE_PARAMS*>(CEVKDlgManagerBase::CreateDlgParams(EVKD(132), img));
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->width, 64);
    EXPECT_EQ(rs->height, 48);
    // Unlike the 1-bit record's resolution, this one is back in dots per inch: 11811024 * 2.54 /
    // 100000 gives 300.
    EXPECT_EQ(rs->horizontalRes, 300);
    EXPECT_EQ(rs->verticalRes, 300);
    EXPECT_EQ(rs->unit, 6);
    EXPECT_EQ(rs->bitsPerPlane, 24); // bits per pixel of the RGB image
    EXPECT_EQ(rs->antiAlias, 1);
    EXPECT_EQ(rs->keepAspectRatio, 1);
    EXPECT_EQ(rs->mode, 0);
    EXPECT_EQ(rs->noiseReduction, -1);
    EXPECT_EQ(rs->estimatedSeconds, 0);
    std::free(rs);

    // This record is made without an image, so a null image is valid for 133.
    auto* crop = static_cast<CropWClrParams*>(CEVKDlgManagerBase::CreateDlgParams(EVKD(133), nullptr));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->mode + crop->normal + crop->hue + crop->saturation + crop->brightness, 0);
    EXPECT_EQ(crop->color.GetType(), uint32_t(CLR_MODEL_RGB));
    EXPECT_EQ(crop->color.GetRGB(), 0xFFFFFFu);
    std::free(crop);

    auto* duo = static_cast<DUOTONEEVK*>(CEVKDlgManagerBase::CreateDlgParams(EVKD(130), img));
    ASSERT_NE(duo, nullptr);
    EXPECT_EQ(duo->inkCount, 1);
    DUODeleteDuotone(&duo);

    auto* pal = static_cast<ConvertToPalettedParams*>(CEVKDlgManagerBase::CreateDlgParams(EVKD(74), img));
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->colors, 256);
    // The identifier is passed again because the record arrives as an untyped pointer.
    IMGDeleteEffectParams(74, pal);

    // These identifiers give null even with a valid image, so there is nothing to release.
    for (int id : {134, 135, 136, 137, 138, 0, 7, -3})
        EXPECT_EQ(CEVKDlgManagerBase::CreateDlgParams(EVKD(id), img), nullptr) << id;
    RIPDestroyImage(img);
}

TEST(DialogInfo, OptionsFromTheMiscSection) {
    auto dir = MakeScratchDir("dlginfo");
    std::wstring ini = VtlPlatform::FromUtf8((dir / "effects.ini").string());
    struct Case {
        const wchar_t* method; // null: key missing
        const wchar_t* prefill;
        uint32_t expectMethod, expectPrefill;
    } cases[] = {{nullptr, nullptr, 3, 1}, {L"7", L"5", 3, 1},  {L"0", L"0", 0, 0},
                 {L"2", L"1", 2, 1},       {L"-1", L"x", 3, 0}, {L"1", nullptr, 1, 1}};
    for (const auto& c : cases) {
        // A null key removes the whole section, so no case sees the keys of the one before.
        // Otherwise the last case, which leaves Prefill out, would read the earlier "x" and get 0
        // instead of 1.
        WritePrivateProfileStringW(L"EVK_Misc", nullptr, nullptr, ini.c_str());
        if (c.method) WritePrivateProfileStringW(L"EVK_Misc", L"InitialPreviewMethod", c.method, ini.c_str());
        if (c.prefill) WritePrivateProfileStringW(L"EVK_Misc", L"Prefill", c.prefill, ini.c_str());
        EVKDlgInfo info;
        // Starts as a non-null pointer so that the null check below proves the call cleared it.
        info.record = &info;
        CEVKDlgManagerBase::InitializeDlgInfo(&info, ini.c_str());
        // Both 7 and -1 end up as 3, the same value a missing key gives.
        EXPECT_EQ(info.initialPreviewMethod, c.expectMethod);
        // Any nonzero number counts as 1, so 5 gives 1, while the non-numeric "x" reads as 0 and
        // not as the default of 1.
        EXPECT_EQ(info.Prefill, c.expectPrefill);
        EXPECT_EQ(info.record, nullptr);
        EXPECT_EQ(info.hostWords[0], 1u);
        EXPECT_EQ(info.hostWords[1], 2u);
        EXPECT_EQ(info.hostWords[4], 0u);
    }
    CEVKDlgManagerBase::InitializeDlgInfo(nullptr, ini.c_str()); // nothing happens
}
