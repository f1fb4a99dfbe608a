/*
 * Joins and takes apart paths as plain text, and creates or tests folders through std::filesystem.
 * The path functions never look at the disk and accept both separators. The folder functions
 * convert the path to UTF-8 and use the error_code overloads, so a file system error shows up as
 * false instead of an exception.
 */
#include "platform/utils/systemio.h"

#include <filesystem>
#include <system_error>

namespace SystemIO {

VtlStringT Path::Combine(std::wstring_view a, std::wstring_view b) {
    if (a.empty()) return VtlStringT(b);
    if (b.empty()) return VtlStringT(a);
    // Joining "/srv" and "/etc" gives "/etc".
    if (IsSeparator(b.front())) return VtlStringT(b);
    std::wstring r(a);
    if (!IsSeparator(r.back())) r += Separator;
    r += b;
    return VtlStringT(std::move(r));
}

static size_t LastSeparator(std::wstring_view p) {
    // i stays one above the index tested, so the unsigned counter can stop at 0 without wrapping.
    for (size_t i = p.size(); i > 0; --i)
        if (Path::IsSeparator(p[i - 1])) return i - 1;
    return std::wstring_view::npos;
}

VtlStringT Path::GetFileName(std::wstring_view path) {
    size_t s = LastSeparator(path);
    // A path that ends in a separator, such as "a/b/", gives an empty name.
    return VtlStringT(s == std::wstring_view::npos ? path : path.substr(s + 1));
}

VtlStringT Path::GetFolderName(std::wstring_view path) {
    size_t s = LastSeparator(path);
    if (s == std::wstring_view::npos) return VtlStringT();
    // For "/etc" the text before the separator is empty, so the root is returned explicitly.
    if (s == 0) return VtlStringT(L"/");
    return VtlStringT(path.substr(0, s));
}

VtlStringT Path::GetRoot(std::wstring_view path) {
    return (!path.empty() && IsSeparator(path.front())) ? VtlStringT(L"/") : VtlStringT();
}

VtlStringT Path::AddBackslash(std::wstring_view path) {
    std::wstring r(path);
    if (r.empty() || !IsSeparator(r.back())) r += Separator;
    return VtlStringT(std::move(r));
}

bool Folder::EnsureExists(std::wstring_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::path p(VtlPlatform::ToUtf8(path));
    std::filesystem::create_directories(p, ec);
    // create_directories returns false for a folder that already exists, so the answer comes from
    // this test. A plain file at the path gives false.
    return std::filesystem::is_directory(p, ec);
}

bool Folder::Exists(std::wstring_view path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(VtlPlatform::ToUtf8(path)), ec);
}

} // namespace SystemIO
