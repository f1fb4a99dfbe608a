#pragma once

#include <vector>

#include "platform/strings/vtlstring.h"

namespace VtlUtils::String {

// Splits text at any of the separator characters. Pieces keep their order and
// are not trimmed; empty pieces are dropped.
std::vector<VtlStringT> Split(std::wstring_view text, std::wstring_view separators);

} // namespace VtlUtils::String
