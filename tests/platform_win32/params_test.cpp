// The records are exchanged with callers as plain memory: their fields keep
// their order and width, and a zero-filled record is a valid one.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "evk_params.h"

namespace {

// Standard layout gives offsetof a defined meaning, and trivial copying allows a record to be
// moved as raw bytes.
static_assert(std::is_standard_layout_v<EVK_CONV1BIT_PARAMS> &&
              std::is_trivially_copyable_v<EVK_CONV1BIT_PARAMS>);
static_assert(std::is_standard_layout_v<CropWClrParams> && std::is_trivially_copyable_v<CropWClrParams>);
static_assert(std::is_standard_layout_v<EVK_RESAMPLE_PARAMS> &&
              std::is_trivially_copyable_v<EVK_RESAMPLE_PARAMS>);
static_assert(std::is_standard_layout_v<EVKDlgInfo> && std::is_trivially_copyable_v<EVKDlgInfo>);

// Offsets are counted in 32-bit steps, so intensity starts at byte 20. Inserting or widening a
// field before it stops the build here.
static_assert(offsetof(EVK_CONV1BIT_PARAMS, intensity) == 5 * sizeof(int32_t));
static_assert(offsetof(EVK_CONV1BIT_PARAMS, unit) == 6 * sizeof(int32_t));
static_assert(offsetof(EVK_CONV1BIT_PARAMS, resolution) == 8 * sizeof(int32_t));
static_assert(offsetof(CropWClrParams, color) == 5 * sizeof(int32_t));
static_assert(offsetof(EVK_RESAMPLE_PARAMS, estimatedSeconds) == 10 * sizeof(int32_t));
static_assert(offsetof(EVKDlgInfo, Prefill) == 6 * sizeof(uint32_t));
static_assert(offsetof(EVKDlgInfo, record) == 8 * sizeof(uint32_t));
static_assert(EVK_RESAMPLE_PARAMS::OPT_NOISE_REDUCTION == 2);

TEST(Records, ZeroFilledRecordsHoldZerosAndNoColour) {
    // Memory from calloc runs no constructor, so the checks see what zero bytes alone mean.
    auto* crop = static_cast<CropWClrParams*>(std::calloc(1, sizeof(CropWClrParams)));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->brightness, 0);
    EXPECT_FALSE(crop->color.IsValid());
    // The colour must be usable from that state, without any setup call before MakeRGB.
    crop->color.MakeRGB(255, 255, 255);
    EXPECT_EQ(crop->color.GetType(), 5u);
    // Trivially copyable types have trivial destructors, so freeing the memory is enough.
    std::free(crop);
}

} // namespace
