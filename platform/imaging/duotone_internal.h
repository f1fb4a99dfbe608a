// Shared pieces of the duotone engine's files.
#pragma once

#include "platform/imaging/imaging.h"

namespace evk_duo {

constexpr int kMaxHandles = 255;

// Frees an ink's handle list and zeroes its count.
void FreeHandles(LINEINFODUO& ink);

// Puts an ink's handles (2 to kMaxHandles of them) on distinct levels in list
// order: the first at x 0, the last at 255, each inner one at least one level
// past the one before it and short of 255 by one level for each handle after
// it. Handles that shared an x or ran backwards move forward by as little as
// that takes; y is not changed.
void SpaceHandles(LINEINFODUO& ink);

} // namespace evk_duo
