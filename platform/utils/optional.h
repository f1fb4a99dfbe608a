// An optional value: the result type of operations that may give none.
#pragma once

#include <optional>

namespace VtlUtils {

template <class T> using optional = std::optional<T>;
inline constexpr std::nullopt_t nullopt = std::nullopt;

} // namespace VtlUtils
