/*
 * Finds the user's folders and creates settings files. The folder queries go through Folder, which
 * builds a path under EVK_HOME or an XDG base, has EnsureFolder create it and converts it from
 * UTF-8. The environment is read on each call, so a changed variable takes effect at the next
 * query. INIInitCommonIniFile depends on this path: asking for the file name creates the
 * configuration folder that UTLCreateUnicodeIniFile needs.
 */
#include "platform/config/config.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/utils/systemio.h"

namespace {

constexpr const char* kSubfolder = "evk";
constexpr const wchar_t* kCommonIniName = L"evk.ini";

bool IsAbsolute(const char* p) {
    return p && p[0] == '/';
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) return home;
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // The strings in pw point into buf, so pw_dir is copied into the result before buf is
    // released.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && IsAbsolute(pw.pw_dir))
        return pw.pw_dir;
    return "/";
}

// EVK_HOME as an absolute path, or empty when it is not set.
std::string EvkHome() {
    const char* v = std::getenv("EVK_HOME");
    if (!v || !*v) return std::string();
    if (IsAbsolute(v)) return v;
    std::vector<char> cwd(4096);
    // An empty result makes Folder use the XDG folders, as if EVK_HOME were not set.
    if (!::getcwd(cwd.data(), cwd.size())) return std::string();
    std::string r(cwd.data());
    if (r != "/") r += '/';
    return r + v;
}

std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    const char* v = std::getenv(variable);
    if (IsAbsolute(v)) return v;
    std::string home = HomeFolder();
    if (home != "/") home += '/';
    return home + fallbackUnderHome;
}

std::string JoinPath(std::string a, const std::string& b) {
    // Keeps a lone "/" intact: "/a//" with "b" gives "/a/b", and "/" with "b" gives "/b".
    while (a.size() > 1 && a.back() == '/')
        a.pop_back();
    if (a != "/") a += '/';
    return a + b;
}

// Creates the folder and its missing parents; new folders are private to the
// user (0700), as the XDG convention asks for its folders.
void EnsureFolder(const std::string& path) {
    if (path.empty()) return;
    std::string part;
    size_t i = 0;
    // Visits each prefix, parents first: "/a/b" gives "", which is skipped, then "/a" and "/a/b".
    // Then i is 5, past the size of 4, and the loop ends.
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        part = path.substr(0, next);
        if (!part.empty()) {
            struct stat st;
            if (::stat(part.c_str(), &st) != 0) {
                // EEXIST is accepted because another process may create the folder between stat
                // and mkdir.
                if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
            } else if (!S_ISDIR(st.st_mode)) {
                return;
            }
        }
        i = next + 1;
    }
}

VtlStringT Folder(const char* evkHomeName, const char* xdgVariable, const char* xdgFallback,
                  const char* below) {
    std::string home = EvkHome();
    std::string path;
    if (!home.empty()) {
        path = JoinPath(home, evkHomeName);
    } else {
        path = JoinPath(XdgFolder(xdgVariable, xdgFallback), kSubfolder);
        // Applies to the XDG layout only, where custom, content and programs share one "evk"
        // folder.
        if (below) path = JoinPath(path, below);
    }
    EnsureFolder(path);
    return VtlStringT(VtlPlatform::FromUtf8(path));
}

} // namespace

VtlStringT GetUserProfileConfigDir() {
    return Folder("config", "XDG_CONFIG_HOME", ".config", nullptr);
}

VtlStringT GetUserProfileCustomDir() {
    return Folder("custom", "XDG_DATA_HOME", ".local/share", "custom");
}

VtlStringT INIGetCustomDir() {
    return Folder("content", "XDG_DATA_HOME", ".local/share", "content");
}

VtlStringT INIGetProgramsDir() {
    return Folder("programs", "XDG_DATA_HOME", ".local/share", "programs");
}

VtlStringT INIGetCommonIniFileName() {
    return SystemIO::Path::Combine(GetUserProfileConfigDir().str(), kCommonIniName);
}

BOOL INIInitCommonIniFile() {
    return UTLCreateUnicodeIniFile(INIGetCommonIniFileName().c_str());
}

BOOL UTLCreateUnicodeIniFile(const wchar_t* path) {
    if (!path || !*path) return FALSE;
    std::string p = VtlPlatform::ToUtf8(path);
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? TRUE : FALSE;
    // O_EXCL: a file that appears meanwhile is left alone.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // The file appeared after the first stat, so its kind decides the result.
        if (errno == EEXIST && ::stat(p.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? TRUE : FALSE;
        return FALSE;
    }
    static const unsigned char mark[2] = {0xFF, 0xFE};
    bool ok = false;
    for (;;) {
        ssize_t n = ::write(fd, mark, sizeof mark);
        if (n < 0 && errno == EINTR) continue;
        // A write of one byte counts as failure and leads to the unlink below.
        ok = n == static_cast<ssize_t>(sizeof mark);
        break;
    }
    // close can report a delayed write error, so its result counts too.
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        // Leave no cut mark behind: a lone byte would read as 8-bit text.
        ::unlink(p.c_str());
        return FALSE;
    }
    return TRUE;
}
