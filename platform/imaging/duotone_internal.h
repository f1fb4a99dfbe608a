// Shared pieces of the duotone engine's files.
#pragma once

#include "platform/imaging/imaging.h"

namespace evk_duo {

constexpr int kMaxHandles = 255;

// Frees an ink's handle list and zeroes its count.
void FreeHandles(LINEINFODUO& ink);

} // namespace evk_duo
