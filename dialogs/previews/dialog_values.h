// Whole numbers that a dialog shows and edits as doubles.
//
// Every numeric setter of the library's dialogs takes its value through
// RoundDialogValue: rounded half away from zero, saturated to the signed
// 32-bit range, and refused (no value) when it is NaN or infinite, in which
// case the setter does nothing. Where a setter compares the incoming double
// with the stored number before rounding, it uses IsSameDialogValue.
#pragma once

#include <climits>
#include <cmath>
#include <optional>

namespace evk {

inline std::optional<int> RoundDialogValue(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::round(value); // halves go away from zero
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

// A double that a data source keeps truncated into a whole-number field:
// truncated toward zero and saturated to the signed 32-bit range (infinities
// included); NaN gives nothing, and the field then keeps its value.
inline std::optional<int> TruncateDialogValue(double value) {
    if (std::isnan(value)) return std::nullopt;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The incoming double equals the stored whole number (no rounding).
inline bool IsSameDialogValue(double value, int stored) {
    return value == static_cast<double>(stored);
}

} // namespace evk
