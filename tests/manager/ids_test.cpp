// Identifier tests and the identifier-to-effect table.
#include <gtest/gtest.h>

#include "evk_dlgbase.h"

using EVKD = CEVKDlgManagerBase::EVKD;

TEST(DialogIds, ImagingEffectIdentifiers) {
    // The cast lets plain numbers stand in for identifiers, so gaps between the accepted ones and
    // a negative number can be tried too.
    for (int id : {0, 7, 10, 12, 13, 35, 76, 129, 130, 131, 137, 138, -1})
        EXPECT_EQ(CEVKDlgManagerBase::IsIMGID(EVKD(id)), 0) << id;
    for (int id : {1,  2,  3,  4,  5,  6,  8,  9,  11, 16, 18, 20,  23,  33,  34,  37, 42,
                   46, 47, 50, 51, 53, 58, 66, 72, 73, 74, 75, 124, 125, 126, 127, 128})
        EXPECT_EQ(CEVKDlgManagerBase::IsIMGID(EVKD(id)), 1) << id;
}

TEST(DialogIds, EffectNumbers) {
    // Identifiers and effects often agree, but 50 to 53 rotate to 51, 52, 53 and 50, and several
    // identifiers share 84, so the table cannot be reversed. 0 means no effect. The answer is
    // independent of IsIMGID: 128 passes there yet gives 0 here, while 76 fails there and gives
    // 84.
    struct Case {
        int id, effect;
    } cases[] = {{0, 0},     {1, 1},     {49, 49},   {50, 51},   {51, 52},   {52, 53},   {53, 50},
                 {54, 54},   {74, 74},   {75, 75},   {76, 84},   {79, 84},   {80, 5},    {81, 84},
                 {82, 86},   {83, 87},   {84, 89},   {88, 93},   {89, 95},   {106, 112}, {107, 84},
                 {108, 84},  {109, 115}, {110, 116}, {111, 84},  {112, 84},  {113, 119}, {115, 121},
                 {116, 123}, {119, 126}, {120, 133}, {121, 134}, {122, 127}, {124, 129}, {127, 132},
                 {128, 0},   {136, 0},   {137, 0},   {138, 0},   {-5, 0},    {100000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CEVKDlgManagerBase::GetIMGEffectID(EVKD(c.id)), c.effect) << c.id;
}
