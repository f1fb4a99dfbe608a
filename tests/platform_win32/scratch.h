// A scratch folder per test, under the ctest scratch root (EVK_TEST_TMP) or
// /tmp, removed again when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/strings/vtlstring.h"

// Owns one uniquely named directory from construction to destruction, while the free functions
// below write, read and build exact file bytes for comparison. An empty path_ records that
// creation failed, and the destructor relies on this.
class ScratchDir {
public:
    ScratchDir() {
        const char* root = std::getenv("EVK_TEST_TMP");
        std::filesystem::path base(root && *root ? root : "/tmp");
        std::filesystem::create_directories(base);
        std::string tmpl = (base / "evkprofile-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // tmpl then holds the real name.
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
        EXPECT_FALSE(path_.empty()) << "no scratch folder under " << base;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, while the other object still used it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    // Binary mode keeps \r\n and the byte-order mark unchanged.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The UTF-16LE bytes of the text, after the byte-order mark unless told not to.
inline std::string Utf16(const std::wstring& text, bool mark = true) {
    std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : VtlPlatform::ToUtf16(text)) {
        // Low byte first: L"A" (0x0041) becomes 41 00.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}
