// The library start-up count, shared by every manager and entry function.
#pragma once

#include <cstdint>

namespace evk {
uint32_t& StartupCount();
// Initialize: the first start runs StartupLib, later ones count up.
void StartOrCountUp();
// Shutdown: counts down; 0 stays 0.
void CountDown();
} // namespace evk
