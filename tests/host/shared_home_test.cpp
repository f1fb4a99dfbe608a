// Runs that share one home keep each other's preferences, and a
// "preferences.ini" that cannot be read or written ends the run with a message
// that names the file and the reason (exit code 2), the file left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/imageio.h"
#include "host_process.h"
#include "in_process.h"
#include "host/testimage.h"
#include "platform/prefs/prefstore.h"
#include "platform/raster/rip.h"
#include "platform/win32/winbase.h"
#include "support/test_app.h"

using namespace evkhost;

namespace {

namespace fs = std::filesystem;

constexpr const char* kProfileKey = "GrayscaleColorConversionDialog/UseGrayscaleColorProfile";
constexpr const char* kSaveDirKey = "Palettes/LastSaveDir";

class SharedHome : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeScratchDir(std::string("shared-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        home = dir / "home";
        RgbPicture p = MakeTestPicture(64, 48);
        RasterPtr img = MakeImageFromPixels(RIP_TYPE_RGB, p.width, p.height, 0, [&p](int x, int y) {
            const uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
            return 0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
        });
        WritePngFile(img.get(), dir / "in.png");
    }
    fs::path Prefs() const { return home / "config" / "preferences.ini"; }
    // The stored text of a key ("" when the file does not hold it).
    std::string Stored(const char* key) const {
        VtlPref::Detail::PrefFileStore::TextMap texts;
        if (!VtlPref::Detail::PrefFileStore::Parse(ReadBytes(Prefs()), &texts)) return "(unreadable)";
        auto it = texts.find(VtlStringT(VtlPlatform::FromUtf8(key)));
        return it == texts.end() ? std::string() : VtlPlatform::ToUtf8(it->second.str());
    }
    int Host(const std::vector<std::string>& args, std::string* err = nullptr) {
        HostProcess run(args, home, dir, false, "one");
        const int code = run.Finish();
        if (err) *err = run.Err() + run.Out();
        return code;
    }
    std::vector<std::string> Gray(const char* value) const {
        return {"--dialog", "gray8", "in.png", "-e", std::string("set UseDefaultColorProfile ") + value,
                "-e",       "ok"};
    }
    std::vector<std::string> PaletteSave(const fs::path& file) const {
        return {"--dialog", "paletted", "in.png", "-e", "palette-save " + file.string(), "-e", "cancel"};
    }

    fs::path dir, home;
};

// A gray run setting its profile preference beside a paletted run saving a
// palette, both at once on one home: each keeps the other's value.
TEST_F(SharedHome, RunsAtOnceKeepEachOthersPreferences) {
    constexpr int kRounds = 40;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        const fs::path folder = dir / ("pal" + std::to_string(round));
        fs::create_directories(folder);
        const char* profile = round % 2 ? "1" : "0";
        HostProcess gray(Gray(profile), home, dir, false, "gray");
        HostProcess paletted(PaletteSave(folder / "p.xml"), home, dir, false, "paletted");
        ASSERT_EQ(gray.Finish(), 0) << gray.Err();
        ASSERT_EQ(paletted.Finish(), 0) << paletted.Err();
        lost += Stored(kProfileKey) != profile;
        lost += Stored(kSaveDirKey) != folder.string();
    }
    EXPECT_EQ(lost, 0) << "of " << 2 * kRounds << " values";
}

// A grayscale run that started before a paletted run saved a palette, and is
// cancelled after it, leaves the folder of that save as the last one.
TEST_F(SharedHome, ACancelledRunDoesNotWriteBackWhatItRead) {
    const fs::path first = dir / "first", second = dir / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    ASSERT_EQ(Host(PaletteSave(first / "p.xml")), 0);
    ASSERT_EQ(Stored(kSaveDirKey), first.string());
    // Reads its preferences at once, then waits for its script.
    HostProcess gray({"--dialog", "gray8", "in.png", "-s", "-"}, home, dir, true, "gray");
    gray.WaitForScriptRead();
    ASSERT_EQ(Host(PaletteSave(second / "p.xml")), 0);
    ASSERT_EQ(Stored(kSaveDirKey), second.string());
    EXPECT_EQ(gray.Finish("check UseDefaultColorProfile 1\ncancel\n"), 0) << gray.Err();
    EXPECT_EQ(Stored(kSaveDirKey), second.string());
    EXPECT_EQ(Stored(kProfileKey), "") << "never set, never written";
}

// A preferences.ini that cannot be written or read: the run names the file
// and the reason and ends with exit code 2; the file is left as it was.
TEST_F(SharedHome, APreferenceThatCannotBeKeptEndsTheRunWithTheFileAndTheReason) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool needsUser; // permissions that root does not feel
        std::function<void(const fs::path& prefs)> make;
        std::function<void(const fs::path& prefs)> undo;
        const char* reason;
    };
    const Case cases[] = {
        {"a read-only config folder", true,
         [](const fs::path& p) {
             fs::permissions(p.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](const fs::path& p) { fs::permissions(p.parent_path(), fs::perms::owner_all); },
         "could not be saved to %: the folder % cannot be written (Permission denied)"},
        {"a file the user cannot read", true, [](const fs::path& p) { fs::permissions(p, fs::perms::none); },
         [](const fs::path& p) { fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write); },
         "could not be saved to %: it cannot be read (Permission denied)"},
        {"a link to a folder", false,
         [this](const fs::path& p) {
             fs::rename(p, dir / "kept.ini");
             fs::create_directories(dir / "folder");
             fs::create_symlink(dir / "folder", p);
         },
         [this](const fs::path& p) {
             fs::remove(p);
             fs::rename(dir / "kept.ini", p);
         },
         "could not be saved to %: it cannot be read (it is a folder, not a file)"},
        {"a FIFO", false,
         [this](const fs::path& p) {
             fs::rename(p, dir / "kept.ini");
             ::mkfifo(p.c_str(), 0600);
         },
         [this](const fs::path& p) {
             fs::remove(p);
             fs::rename(dir / "kept.ini", p);
         },
         "could not be saved to %: it cannot be read (it is a FIFO, not a file)"},
        {"a link to /dev/null", false,
         [this](const fs::path& p) {
             fs::rename(p, dir / "kept.ini");
             fs::create_symlink("/dev/null", p);
         },
         [this](const fs::path& p) {
             fs::remove(p);
             fs::rename(dir / "kept.ini", p);
         },
         "could not be saved to %: it cannot be read (it is a device, not a file)"},
    };
    ASSERT_EQ(Host(Gray("0")), 0);
    const std::string before = ReadBytes(Prefs());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsUser && root) continue; // run the suite as an ordinary user for these
        c.make(Prefs());
        std::string err;
        // The stored value is 0; a run that cannot read it sees the default, 1.
        const bool readable = std::string(c.what) == "a read-only config folder";
        const int code = Host(Gray(readable ? "1" : "0"), &err);
        c.undo(Prefs());
        EXPECT_EQ(code, 2) << err;
        std::string reason = c.reason;
        reason.replace(reason.find('%'), 1, Prefs().string());
        if (const size_t folder = reason.find('%'); folder != std::string::npos)
            reason.replace(folder, 1, Prefs().parent_path().string());
        EXPECT_TRUE(Contains(err, "evkhost: the settings " + reason)) << err;
        EXPECT_EQ(ReadBytes(Prefs()), before);
        // A run that changes nothing still tells a file it could not read.
        if (!readable) {
            c.make(Prefs());
            const int cancelled =
                Host({"--dialog", "gray8", "in.png", "-e", "check UseDefaultColorProfile 1", "-e", "cancel"},
                     &err);
            c.undo(Prefs());
            EXPECT_EQ(cancelled, 2) << err;
            EXPECT_TRUE(Contains(err, "the settings could not be read from " + Prefs().string())) << err;
        }
    }
    EXPECT_EQ(Stored(kProfileKey), "0");
}

// Paletted runs saving presets at the same moment on one home: every saved
// preset is listed in the index (each run takes an entry of its own).
TEST_F(SharedHome, PresetsSavedAtOnceAreAllListed) {
    const struct { int processes, rounds; } batches[] = {{2, 40}, {12, 21}};
    const std::wstring ini = (home / "config" / "effects.ini").wstring();
    auto read = [&](const std::wstring& section, const std::wstring& key) {
        wchar_t buffer[64] = {};
        GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer, 64, ini.c_str());
        return std::wstring(buffer);
    };
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.processes);
        fs::remove_all(home);
        std::vector<std::wstring> saved;
        for (int round = 0; round < batch.rounds; ++round) {
            std::vector<std::unique_ptr<HostProcess>> runs;
            for (int p = 0; p < batch.processes; ++p) {
                const std::string name = "R" + std::to_string(round) + "P" + std::to_string(p);
                runs.push_back(std::make_unique<HostProcess>(
                    std::vector<std::string>{"--dialog", "paletted", "in.png", "-e", "preset-save " + name,
                                             "-e", "cancel"},
                    home, dir, false, std::to_string(p)));
                saved.push_back(VtlPlatform::FromUtf8(name));
            }
            for (auto& run : runs)
                ASSERT_EQ(run->Finish(), 0) << run->Err();
        }
        std::vector<std::wstring> listed;
        for (int k = 1;; ++k) {
            const std::wstring name = read(L"EVK_ConvPal", L"Preset" + std::to_wstring(k));
            if (name.empty()) break;
            listed.push_back(name);
        }
        int unlisted = 0, withoutKeys = 0;
        for (const std::wstring& name : saved) {
            unlisted += std::find(listed.begin(), listed.end(), name) == listed.end();
            withoutKeys += read(L"EVK_ConvPal " + name, L"C2P_MostImportantColor").empty();
        }
        EXPECT_EQ(unlisted, 0) << "of " << saved.size();
        EXPECT_EQ(withoutKeys, 0);
        EXPECT_EQ(listed.size(), saved.size() + 4) << "the saved presets after the four built-in ones";
    }
}

} // namespace
