/*
 * Cuts text into pieces at separator characters.
 */
#include "platform/utils/vtlutils_string.h"

namespace VtlUtils::String {

std::vector<VtlStringT> Split(std::wstring_view text, std::wstring_view separators) {
    std::vector<VtlStringT> out;
    size_t start = 0;
    // i also reaches text.size(), which acts as a last separator and releases the final piece.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::wstring_view::npos) {
            if (i > start) out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

} // namespace VtlUtils::String
