/*
 * Checks where the configuration library places its folders and how it prepares ini files. Each
 * folder test points the environment variables at scratch directories through EnvVar and then
 * builds a Folders object, whose initializers call the library and so pick up that environment.
 * The variables must therefore be set before Folders is constructed. The file tests compare raw
 * bytes, because the byte-order mark at the start is what matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/config/config.h"
#include "platform/win32/winbase.h"
#include "platform_win32/scratch.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the length of a test.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string, since the pointer from getenv may no longer hold
        // it once setenv changes the variable.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value removes the variable, which is different from setting it to an empty
        // string.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // An empty optional means the variable did not exist before, so it is removed again instead of
    // being left empty.
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

fs::path P(const VtlStringT& s) {
    return fs::path(VtlPlatform::ToUtf8(s.str()));
}

// Every folder of the configuration library, made with the environment as set.
struct Folders {
    // These initializers run for each new Folders object, and asking for a folder also creates it.
    fs::path config = P(GetUserProfileConfigDir());
    fs::path custom = P(GetUserProfileCustomDir());
    fs::path content = P(INIGetCustomDir());
    fs::path programs = P(INIGetProgramsDir());
};

TEST(ConfigFolders, EvkHomeMovesEveryFolderUnderIt) {
    ScratchDir home, xdg;
    // HOME and the XDG variables point into xdg so that a folder made there by mistake shows up in
    // the is_empty check below.
    EnvVar h("HOME", (xdg / "home").c_str());
    EnvVar c("XDG_CONFIG_HOME", (xdg / "cfg").c_str());
    EnvVar d("XDG_DATA_HOME", (xdg / "data").c_str());
    EnvVar e("EVK_HOME", home.path().c_str());
    Folders f;
    EXPECT_EQ(f.config, home / "config");
    EXPECT_EQ(f.custom, home / "custom");
    EXPECT_EQ(f.content, home / "content");
    EXPECT_EQ(f.programs, home / "programs");
    for (const fs::path& p : {f.config, f.custom, f.content, f.programs})
        EXPECT_TRUE(fs::is_directory(p)) << p;
    EXPECT_TRUE(fs::is_empty(xdg.path())) << "nothing is made outside EVK_HOME";
    EXPECT_EQ(P(INIGetCommonIniFileName()), home / "config" / "evk.ini");
}

TEST(ConfigFolders, XdgFoldersWithoutEvkHome) {
    ScratchDir xdg;
    // Cleared explicitly, because a value set in the tester's own environment would override the
    // XDG folders.
    EnvVar e("EVK_HOME", nullptr);
    EnvVar h("HOME", (xdg / "home").c_str());
    {
        // The block restores both XDG variables at its end, before the next block sets its own
        // values.
        EnvVar c("XDG_CONFIG_HOME", (xdg / "cfg").c_str());
        EnvVar d("XDG_DATA_HOME", (xdg / "data").c_str());
        Folders f;
        EXPECT_EQ(f.config, xdg / "cfg" / "evk");
        EXPECT_EQ(f.custom, xdg / "data" / "evk" / "custom");
        EXPECT_EQ(f.content, xdg / "data" / "evk" / "content");
        EXPECT_EQ(f.programs, xdg / "data" / "evk" / "programs");
        for (const fs::path& p : {f.config, f.custom, f.content, f.programs})
            EXPECT_TRUE(fs::is_directory(p)) << p;
    }
    {
        // Unset or relative XDG values fall back to the home folder.
        EnvVar c("XDG_CONFIG_HOME", "relative/cfg");
        EnvVar d("XDG_DATA_HOME", nullptr);
        Folders f;
        EXPECT_EQ(f.config, xdg / "home" / ".config" / "evk");
        EXPECT_EQ(f.custom, xdg / "home" / ".local" / "share" / "evk" / "custom");
        // A relative value used as it stands would have created this folder in the working
        // directory.
        EXPECT_FALSE(fs::exists("relative"));
    }
}

TEST(ConfigFiles, CreateUnicodeIniFileMakesAMarkedFileAndNeverChangesOne) {
    ScratchDir dir;
    // The returned string lives until the end of the full expression, so c_str() is valid for the
    // call it is passed to.
    auto path = [&](const char* name) { return VtlPlatform::FromUtf8((dir / name).string()); };

    EXPECT_TRUE(UTLCreateUnicodeIniFile(path("new.ini").c_str()));
    // FF FE is the UTF-16 little-endian byte-order mark; a new file holds these two bytes and
    // nothing else.
    EXPECT_EQ(ReadBytes(dir / "new.ini"), std::string("\xFF\xFE", 2));
    // A second call, and a call on a file with content, change nothing.
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"v", path("new.ini").c_str()));
    const std::string written = ReadBytes(dir / "new.ini");
    EXPECT_TRUE(UTLCreateUnicodeIniFile(path("new.ini").c_str()));
    EXPECT_EQ(ReadBytes(dir / "new.ini"), written);

    // Covers an empty file too: existing files get no mark added, yet the call succeeds. The
    // explicit length 3 builds the binary string from exact bytes.
    for (const std::string& content :
         {std::string(), std::string("[ansi]\nk=v\n"), std::string("\x01\x02\xFF", 3)}) {
        WriteBytes(dir / "old.ini", content);
        EXPECT_TRUE(UTLCreateUnicodeIniFile(path("old.ini").c_str()));
        EXPECT_EQ(ReadBytes(dir / "old.ini"), content);
    }

    fs::create_directory(dir / "folder.ini");
    EXPECT_FALSE(UTLCreateUnicodeIniFile(path("folder.ini").c_str()));
    // The parent folder must already exist; the call fails and does not create it.
    EXPECT_FALSE(UTLCreateUnicodeIniFile(path("missing/x.ini").c_str()));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(UTLCreateUnicodeIniFile(nullptr));
    EXPECT_FALSE(UTLCreateUnicodeIniFile(L""));
}

TEST(ConfigFiles, CommonIniFileIsPreparedInTheConfigFolder) {
    ScratchDir home;
    EnvVar e("EVK_HOME", home.path().c_str());
    // Works from an empty home, so the config folder is created along the way. The second call
    // finds the file in place and also succeeds.
    EXPECT_TRUE(INIInitCommonIniFile());
    EXPECT_EQ(ReadBytes(home / "config" / "evk.ini"), std::string("\xFF\xFE", 2));
    EXPECT_TRUE(INIInitCommonIniFile());
}

} // namespace
