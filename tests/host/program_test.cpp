// The built evkhost program, run as a child process with EVK_HOME set to a
// scratch folder: bad input, scripted 1-bit runs, the listing and the demo.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "evk_conv1bit.h"
#include "evk_grayscale.h"
#include "host/demo_common.h"
#include "host/dialogs.h"
#include "host/imageio.h"
#include "host/jpeg_writer.h"
#include "host/testimage.h"
#include "host_process.h"
#include "platform/raster/rip.h"
#include "support/test_app.h"

using namespace evkhost;

namespace {

// What one finished run left behind. A code of -1 means that the program could not be started, and
// 128 plus a signal number means that it was killed, so neither passes for one of the exit codes
// 0, 1 and 2 that the tests expect.
struct HostRun {
    int code = -1;
    std::string out, err;
};

// Runs evkhost with the arguments, EVK_HOME = home, in the folder cwd; a
// run still going after timeoutSeconds (0: no limit) is killed (code 128 + 9).
HostRun RunHost(const std::vector<std::string>& args, const std::filesystem::path& home,
                const std::filesystem::path& cwd, int timeoutSeconds = 0) {
    HostProcess run(args, home, cwd, false, "run");
    HostRun r;
    r.code = run.Finish("", timeoutSeconds);
    r.out = run.Out();
    r.err = run.Err();
    return r;
}

// Whether the dialog's data source can be made and has the property (the
// dialog has landed).
template <class DS> bool DialogAvailable(const wchar_t* property) {
    // This probe runs inside the test process, not in the host. The application is declared first,
    // so it is destroyed after the child context that was built from it.
    TestApplication app;
    DataContext child(app.GetAppDataContext(), L"probe");
    DS* ds =
        AdoptDataSource(child.Get(), DataSource<DS>::CreateDataSourceInstance(child.GetDataSourceProvider()));
    // The null test comes first so that IsProperty is never called on a data source that could not
    // be made.
    return ds != nullptr && ds->IsProperty(property);
}

bool OneBitDialogAvailable() {
    return DialogAvailable<WConv1BitDS>(L"ConvMethod");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and a helper function
// would only leave itself while the test went on.
#define REQUIRE_1BIT_DIALOG()                                                                                \
    if (!OneBitDialogAvailable()) GTEST_SKIP() << "the 1-bit dialog's data source cannot be made yet"

// RedsValue is the property probed here, and one probe stands for both the gray8 and the gray16
// runs.
#define REQUIRE_GRAY_DIALOG()                                                                                \
    if (!DialogAvailable<WConvGrayscale8or16BitsDS>(L"RedsValue"))                                           \
    GTEST_SKIP() << "the grayscale dialog's data source cannot be made yet"

// Each test gets a folder with a small in.png and a home path for the settings. Host runs the
// program inside that folder, so the tests name scripts and pictures relative to it, and Ini and
// IniUntouched then look at what the run saved.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name is part of the folder name, so tests do not overwrite each other's
        // stdout.txt, scripts or settings.
        dir = MakeScratchDir(std::string("host-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Only the path is formed here. The folder does not exist yet, so a run that saves
        // settings has to create it.
        home = dir / "home";
        // A small picture keeps the scripted runs quick.
        RgbPicture p = MakeTestPicture(160, 120);
        RasterPtr img = MakeImageFromPixels(RIP_TYPE_RGB, p.width, p.height, 0, [&p](int x, int y) {
            // Three bytes per pixel, rows without padding: x = 2, y = 1 starts at (160 + 2) * 3 =
            // 486. The callback returns ARGB with the alpha set to opaque.
            const uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
            return 0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
        });
        WritePngFile(img.get(), dir / "in.png");
    }
    HostRun Host(std::vector<std::string> args) { return RunHost(args, home, dir); }
    std::filesystem::path Ini() const { return home / "config" / "effects.ini"; }
    // "effects.ini" holds nothing but, at most, its byte-order mark.
    bool IniUntouched() const {
        // If the size cannot be read, file_size returns the largest value instead of throwing, so
        // the file counts as touched and the check fails.
        std::error_code ec;
        return !std::filesystem::exists(Ini()) || std::filesystem::file_size(Ini(), ec) <= 2;
    }
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before a run starts.
    void WriteScript(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    std::filesystem::path dir, home;
};

TEST_F(Program, HelpDescribesOptionsAndSteps) {
    HostRun r = Host({"--help"});
    EXPECT_EQ(r.code, 0);
    // Looks for fragments only, so the wording around them can change without breaking the test.
    for (const char* part : {"--dialog", "--demo", "--list", "--home", "set <Property> <value>",
                             "check <Property>", "draw <NameProperty>", "Exit codes"})
        EXPECT_TRUE(Contains(r.out, part)) << part;
}

// Bad input found before the dialog runs: exit code 2, a message naming the
// place, and nothing in "effects.ini".
TEST_F(Program, BadInputBeforeTheRun) {
    // The first line is correct and the mistake stands in the second, so the expected "bad.evk:2"
    // proves that lines are counted from 1 and that the right one is named.
    WriteScript("bad.evk", "set ThresholdValue 140\nsett ConvMethod @itemID=0\n");
    std::ofstream(dir / "notes.png") << "not an image";
    struct Case {
        // Steps given with -e are counted from 1 as well, so "-e #2" in a message is the second -e
        // of the command line.
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--dialog", "2bit", "in.png"}, "unknown dialog \"2bit\" (nearest: 1bit)"},
        {{"--dialog", "99", "in.png"}, "unknown dialog \"99\""},
        {{"--dialog", "1bit", "missing.png"}, "missing.png: cannot open the image file"},
        {{"--dialog", "1bit", "notes.png"}, "notes.png: unsupported image file"},
        {{"--dialog", "1bit", "-s", "bad.evk", "in.png"},
         "bad.evk:2: unknown step \"sett\" (did you mean \"set\"?)"},
        {{"--dialog", "1bit", "-s", "nothing.evk", "in.png"}, "cannot read the script nothing.evk"},
        {{"--dialog", "1bit", "-e", "ok", "-e", "print IsLineArt", "in.png"}, "-e #2: a step after \"ok\""},
        {{"--dialog", "1bit", "-e", "set ThresholdValue", "in.png"},
         "-e #1: set ThresholdValue: the value is missing"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{}, "no dialog given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        HostRun r = Host(c.args);
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        // All cases share one home, and the check stands inside the loop so that the first case to
        // write settings is the one reported.
        EXPECT_TRUE(IniUntouched());
    }
}

// A run refused for bad steps (exit code 2) leaves "effects.ini" byte for byte
// as it was, for every dialog: on a new file and on one that holds settings.
TEST_F(Program, ARefusedRunOfEveryDialogLeavesTheSettingsFileAsItWas) {
    for (const DialogRow& d : Dialogs()) {
        SCOPED_TRACE(d.name);
        std::filesystem::remove_all(home);
        for (const char* bad : {"set NoSuchProperty 1", "call NoSuchCommand"}) {
            HostRun r = Host({"--dialog", d.name, "-e", bad, "-e", "ok", "in.png"});
            EXPECT_EQ(r.code, 2) << bad << r.out << r.err;
            EXPECT_TRUE(IniUntouched()) << bad << ReadBytes(Ini()).size();
        }
        HostRun accepted = Host({"--dialog", d.name, "-e", "ok", "in.png"});
        ASSERT_EQ(accepted.code, 0) << accepted.out << accepted.err;
        const std::string saved = ReadBytes(Ini());
        for (const char* bad : {"set NoSuchProperty 1", "call NoSuchCommand"}) {
            HostRun r = Host({"--dialog", d.name, "-e", bad, "-e", "ok", "in.png"});
            EXPECT_EQ(r.code, 2) << bad << r.out << r.err;
            EXPECT_EQ(ReadBytes(Ini()), saved) << bad;
        }
    }
}

// Bad steps found against the data source's registered names: the dialog is
// cancelled before any step runs.
TEST_F(Program, BadStepsAgainstTheDataSource) {
    REQUIRE_1BIT_DIALOG();
    struct Case {
        // The step is put between a valid first step and ok, so it is always the second one. That
        // is where "-e #2" in the first message comes from.
        std::string step;
        std::string message;
    } cases[] = {
        {"set TresholdValue 140",
         "-e #2: unknown property \"TresholdValue\" of \"WConv1BitDS\"; nearest registered "
         "names: \"ThresholdValue\""},
        {"call OnZom 1 2 1",
         "unknown command \"OnZom\" of \"WConv1BitDS\"; nearest registered names: \"OnZoom\""},
        {"set ThresholdValue lots", "\"lots\" is not a number (ThresholdValue is double)"},
        {"set IsLineArt 1", "property \"IsLineArt\" of \"WConv1BitDS\" is read-only"},
        {"set ConvMethod 3", "\"3\" is not a list item"},
        {"call OnZoom", "command \"OnZoom\" takes x y direction"},
        {"call ResetConversion 1 2 3", "command \"ResetConversion\" takes no arguments"},
        {"print OnZoom", "\"OnZoom\" is a command of \"WConv1BitDS\", not a property"},
        {"draw IsLineArt x.png", "draw needs a property that holds an image name"},
        {"set Preview 1.5", "\"1.5\" is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        HostRun r =
            Host({"--dialog", "1bit", "-e", "set ThresholdValue 100", "-e", c.step, "-e", "ok", "in.png"});
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        // The host echoes a step as it runs it. The valid step before the bad one must not be
        // echoed, which shows that the whole script is checked first.
        EXPECT_FALSE(Contains(r.out, "> set ThresholdValue 100"))
            << "a step ran before the script was checked";
        EXPECT_TRUE(IniUntouched());
    }
    // A list item that the list does not hold fails while running; the dialog is cancelled.
    HostRun r = Host({"--dialog", "1bit", "-e", "set ConvMethod @itemID=42", "-e", "ok", "in.png"});
    EXPECT_EQ(r.code, 2);
    // The listed values are the seven method entries, so this text changes whenever the list gains
    // or loses an item.
    EXPECT_TRUE(
        Contains(r.err, "-e #1: no item of ConvMethodList has @itemID=\"42\" (values: 0, 1, 2, 3, 4, 5, 6)"))
        << r.err;
    EXPECT_TRUE(IniUntouched());
}

TEST_F(Program, ScriptedOneBitRunWithPassingChecks) {
    REQUIRE_1BIT_DIALOG();
    // The threshold is set while line art is chosen and the method is then switched to halftone.
    // The record checked below must still hold 140, so a change of method may not drop it. The
    // checks between the steps cover the flags that follow the chosen method and screen.
    WriteScript("run.evk", R"(# line art with a threshold, then the halftone method with a fixed screen
set ConvMethod @itemID=0
check IsLineArt 1
check IsHalftone 0
set ThresholdValue 140
check ThresholdValue 140
print ConvMethod
set ConvMethod @itemID=5
check IsHalftone 1
set ScreenType @itemID=4
check IsNotFixed 0
check ScreenType @itemID=4
set UnitVal @itemID=0
call OnZoom 0.5 0.5 1
call ZoomToFitPreview
draw ResultPreviewImage result.png 200 150
ok
)");
    // The script draws to a relative name, which goes into the folder given with --out. The test
    // never makes that folder, so the host has to.
    HostRun r = Host({"--dialog", "1bit", "--script", "run.evk", "--out", "drawn", "in.png"});
    // Stops here on failure, since every later check depends on the run having been accepted.
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "announce WConv1BitDS: ConvMethod,ResultPreviewImage")) << r.out;
    EXPECT_TRUE(Contains(r.out, "check IsNotFixed = 0: passed"));
    EXPECT_TRUE(Contains(r.out, "ConvMethod = <itemData")) << r.out;
    EXPECT_TRUE(Contains(r.out, "result: 1 (accepted)")) << r.out;
    EXPECT_TRUE(Contains(r.out, "renderType = 4")) << r.out;
    EXPECT_TRUE(Contains(r.out, "threshold = 140")) << r.out;
    EXPECT_TRUE(Contains(r.out, "effects.ini: " + Ini().string())) << r.out;
    // Only the existence of the picture is checked here; SaveWritesTheResultImageOfItsOwnType
    // compares pixels.
    EXPECT_TRUE(std::filesystem::exists(dir / "drawn" / "result.png"));
    // accepted: the last-used settings were saved
    EXPECT_GT(std::filesystem::file_size(Ini()), 2u);
}

TEST_F(Program, FailingCheckEndsWithItsOwnCodeAndSavesNothing) {
    REQUIRE_1BIT_DIALOG();
    WriteScript("fail.evk", "set ConvMethod @itemID=0\ncheck IsLineArt 0\nok\n");
    // "-s" is used here where the test before uses "--script"; both have to work.
    HostRun r = Host({"--dialog", "1bit", "-s", "fail.evk", "in.png"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "fail.evk:2: check failed: IsLineArt is 1, expected 0")) << r.err;
    EXPECT_TRUE(Contains(r.out, "result: 2")) << r.out;
    EXPECT_FALSE(Contains(r.out, "> ok"));
    EXPECT_TRUE(IniUntouched());
}

// A preference set in one run is read by the next, in the folder that --home
// names (not the one of EVK_HOME, in which the program started); --verbose
// shows what the run read again after each announcement.
TEST_F(Program, PreferencesPersistUnderTheHomeFolderAndVerboseShowsWhatIsReadAgain) {
    REQUIRE_GRAY_DIALOG();
    const std::filesystem::path other = dir / "other-home";
    HostRun r =
        Host({"--dialog", "gray8", "--home", other.string(), "-v", "-e", "print UseDefaultColorProfile", "-e",
              "set UseDefaultColorProfile 0", "-e", "ok", "in.png"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out,
                         "announce WConvGrayscale8or16BitsDS: UseDefaultColorProfile,ResultPreviewImage\n"
                         "    read again: UseDefaultColorProfile\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "preferences: " + (other / "config" / "preferences.ini").string())) << r.out;
    EXPECT_TRUE(std::filesystem::exists(other / "config" / "preferences.ini"));
    EXPECT_FALSE(std::filesystem::exists(home / "config" / "preferences.ini"));
    // Without the last-used settings only the preference can carry the value.
    std::filesystem::remove(other / "config" / "effects.ini");
    r = Host({"--dialog", "gray8", "--home", other.string(), "-e", "check UseDefaultColorProfile 0", "-e",
              "cancel", "in.png"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_FALSE(Contains(r.out, "read again")) << "only with --verbose";
    // A preference file that is no UTF-16 text gives the default, is left as
    // it is, and the run says so.
    const std::filesystem::path prefs = other / "config" / "preferences.ini";
    std::ofstream(prefs, std::ios::trunc) << "damaged";
    r = Host({"--dialog", "gray8", "--home", other.string(), "-e", "check UseDefaultColorProfile 1", "-e",
              "set UseDefaultColorProfile 0", "-e", "ok", "in.png"});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "the settings could not be saved to " + prefs.string() +
                                    ": it cannot be read (it is not UTF-16 text"))
        << r.err;
    EXPECT_EQ(ReadBytes(prefs), "damaged");
}

// Other ways to run the dialog: cancelled, without a record of the host's,
// and through the exported entry function.
TEST_F(Program, CancelledRecordlessAndEntryFunctionRuns) {
    REQUIRE_1BIT_DIALOG();
    // The dialog can be given by number as well as by name. Cancelling is a normal end of a
    // script, so the exit code is 0 although the dialog's result is 2.
    HostRun r = Host({"--dialog", "131", "-e", "set ThresholdValue 90", "-e", "cancel", "in.png"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "result: 2 (not accepted, or failed)")) << r.out;
    // This has to stand before the next run, which is accepted and fills the same file.
    EXPECT_TRUE(IniUntouched());
    r = Host({"--dialog", "1bit", "--no-record", "-e", "ok", "in.png"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "record: made and freed by the dialog manager")) << r.out;
    // Settings are saved on ok even when the host supplied no record of its own.
    EXPECT_GT(std::filesystem::file_size(Ini()), 2u);
    // The threshold is set to a value of its own here, so the printed 100 can only come from this
    // run and not from the cancelled 90.
    r = Host({"--dialog", "1bit", "--entry", "-e", "set ThresholdValue 100", "-e", "ok", "in.png"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "result: 1 (accepted)")) << r.out;
    EXPECT_TRUE(Contains(r.out, "threshold = 100")) << r.out;
}

// The resample dialog on the host's "ResampleDialogDS": its own steps for
// units, lengths, the mode and the estimate, the generic ones for the rest.
TEST_F(Program, ScriptedResampleRunWithItsEstimate) {
    // The picture is 160 x 120 at 72 dots per inch, so its width is 160 / 72 = 2.222 in. A width
    // of 4 in gives 288 x 216, and 144 dots per inch doubles both to 576 x 432. With AspectRatio 0
    // the height of 3000 no longer pulls the width along, which stays at 576.
    WriteScript("resample.evk", R"(unit in
check WidthText "2.222 in"
width 4
check NewPixelSizeText "288 x 216 px"
set HorizontalRes 144
check NewPixelSizeText "576 x 432 px"
unit px
set AspectRatio 0
height 3000
check NewPixelSizeText "576 x 3000 px"
resample-mode photograph
check CurrentMode "6364effe-0e1d-4353-9b95-9556f4a7f6d8"
check EstimatedTimeStamp ""
estimate
check IsEstimatedTextVisible 1
ok
)");
    HostRun r = Host({"--dialog", "resample", "--script", "resample.evk", "in.png"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The height grows by 3000 / 120 = 25 and the width only by 576 / 160 = 3.6, so the estimate
    // follows the larger factor: 160 x 120 x 625 = 12 million units of 2 microseconds are 24
    // seconds.
    EXPECT_TRUE(Contains(r.out, "EstimatedTimeStamp = \"00:00:24\"")) << r.out;
    EXPECT_TRUE(Contains(r.out, "result: 1 (accepted)")) << r.out;
    EXPECT_TRUE(Contains(r.out, "width = 576")) << r.out;
    EXPECT_TRUE(Contains(r.out, "height = 3000")) << r.out;
    // This run reports the resolution in dots per inch, unlike the entry function run below.
    EXPECT_TRUE(Contains(r.out, "horizontalRes = 144")) << r.out;
    EXPECT_TRUE(Contains(r.out, "mode = 1")) << r.out;
    EXPECT_TRUE(Contains(r.out, "estimatedSeconds = 24")) << r.out; // 160 x 120 x 25^2 x 2 us
    // Even when accepted, the resample dialog leaves effects.ini alone.
    EXPECT_TRUE(IniUntouched());

    // the entry function leaves the resolutions in dots per kilometre
    r = Host({"--dialog", "resample", "--entry", "-e", "cancel", "in.png"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "result: 0 (not accepted)")) << r.out;
    // 72 dots per inch are 72 / 0.0254 = 2834.6457 dots per metre, which rounds to 2834646 per
    // kilometre.
    EXPECT_TRUE(Contains(r.out, "horizontalRes = 2834646")) << r.out;

    // The unit name is a step argument, so a wrong one counts as bad input and ends with 2.
    r = Host({"--dialog", "resample", "-e", "unit furlong", "in.png"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(Contains(r.err, "unknown unit furlong")) << r.err;
    // A step known to the host is still refused when the chosen dialog is not the one it is meant
    // for.
    r = Host({"--dialog", "1bit", "-e", "estimate", "in.png"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(Contains(r.err, "belongs to the resample dialog")) << r.err;
}

TEST_F(Program, ListingReadsTheRegisteredNames) {
    REQUIRE_1BIT_DIALOG();
    // No image is given, so the listing must work without one.
    HostRun r = Host({"--list", "--dialog", "1bit"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The first text holds exact counts, so adding or removing a property or command of the data
    // source means changing it here. The item lines include their indentation, which ties them to
    // the list above them.
    for (const char* part :
         {"data source WConv1BitDS: 26 properties, 6 commands", "property ThresholdValue : double",
          "property IsLineArt : int (read-only)",
          "property ConvMethodList : list/item (WXmlNode) (read-only)",
          "property PreviewImageList : image list (read-only)", "command  OnZoom x y direction",
          "command  onOK", "      item @itemID=0 @text=\"Line art\"",
          "      item @itemID=1 @text=\"Floyd-Steinberg\"",
          "      item @itemID=4 @text=\"Fixed dot screen\""})
        EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
}

// The host's own captions: the lists show English texts, and a script selects
// an entry by them.
TEST_F(Program, ListsShowCaptionsThatSelectEntries) {
    REQUIRE_1BIT_DIALOG();
    // The script ends without ok or cancel, and the run still has to finish with code 0.
    HostRun r =
        Host({"--dialog", "1bit", "-e", "print ConvMethodList", "-e", "print ScreenTypeList", "in.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* part : {"text=\"Line art\"", "text=\"Floyd-Steinberg\"", "text=\"Halftone\"",
                             "text=\"Round dot\"", "text=\"Fixed line screen\""})
        EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
    // A GUID starts with eight hex digits and a hyphen. Finding that in a caption would mean that
    // an entry shows its identifier instead of a text.
    EXPECT_FALSE(std::regex_search(r.out, std::regex(R"(text="[0-9a-f]{8}-)"))) << "a caption is a GUID";
    struct Case {
        // The choices cover a quoted value with a space in it and values without quotes.
        const char* choice;
        const char* check;
    } cases[] = {
        {"@text=\"Line art\"", "IsLineArt 1"},
        {"@text=Floyd-Steinberg", "IsLineArt 0"},
        {"@text=Halftone", "IsHalftone 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // The selection is not read back directly; a flag that depends on the method shows that
        // the right entry was taken.
        r = Host({"--dialog", "1bit", "-e", std::string("set ConvMethod ") + c.choice, "-e",
                  std::string("check ") + c.check, "-e", "cancel", "in.png"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
    }
    // The grayscale check comes last so that the 1-bit part above has already run when this one
    // skips.
    REQUIRE_GRAY_DIALOG();
    r = Host({"--dialog", "gray16", "-e", "print ConvGrayscaleDlgCaption8or16Bits", "in.png"});
    EXPECT_TRUE(Contains(r.out, "ConvGrayscaleDlgCaption8or16Bits = \"Convert to Grayscale (16-bit)\""))
        << r.out;
}

// "save" writes the result image the dialog holds, of its own type and size;
// a relative name goes into --out.
TEST_F(Program, SaveWritesTheResultImageOfItsOwnType) {
    // Both guards stand at the top because the loop below mixes the two kinds of dialog.
    REQUIRE_1BIT_DIALOG();
    REQUIRE_GRAY_DIALOG();
    // The expected type of the saved file. The 16-bit grayscale dialog also yields an 8-bit
    // result, which is why two rows name the same type.
    struct Case {
        const char* dialog;
        uint32_t type;
    } cases[] = {{"1bit", RIP_TYPE_BW}, {"gray8", RIP_TYPE_GRAY8}, {"gray16", RIP_TYPE_GRAY8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        HostRun r =
            Host({"--dialog", c.dialog, "--out", "saved", "-e", "save result.png", "-e", "ok", "in.png"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The printed path is relative, as the program runs inside the scratch folder; the file is
        // therefore read from below dir.
        EXPECT_TRUE(Contains(r.out, "saved the result image to saved/result.png")) << r.out;
        RasterPtr img = ReadImageFile(dir / "saved" / "result.png");
        EXPECT_EQ(RIPGetImageType(img.get()), c.type);
        EXPECT_EQ(RIPGetWidth(img.get()), 160);
        EXPECT_EQ(RIPGetHeight(img.get()), 120);
    }
    // The 1-bit result matches its preview: black where the drawn preview is dark.
    HostRun r = Host({"--dialog", "1bit", "-e", "set ConvMethod @itemID=0", "-e", "save bits.png", "-e",
                      "draw ResultPreviewImage view.png 160 120", "-e", "cancel", "in.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    RasterPtr bits = ReadImageFile(dir / "bits.png");
    RasterPtr view = ReadImageFile(dir / "view.png");
    // The comparison below needs one preview pixel per result pixel. That holds because the
    // preview was drawn at 160 x 120, the size of the picture itself.
    ASSERT_EQ(RIPGetWidth(view.get()), 160);
    int differ = 0;
    for (int y = 0; y < 120; ++y) {
        const uint8_t* b = RIPGetRowPtr(const_cast<const _RIMAGE*>(bits.get()), y);
        const uint8_t* v = RIPGetRowPtr(const_cast<const _RIMAGE*>(view.get()), y);
        for (int x = 0; x < 160; ++x) {
            // The leftmost pixel is the highest bit: x = 10 lies in byte 1 and is shifted down by
            // 7 - 2 = 5.
            bool white = (b[x / 8] >> (7 - x % 8) & 1) != 0;
            // The preview has three bytes per pixel, and the first is enough to tell dark from
            // light. Differences are counted instead of reported one by one, which could give
            // thousands of messages.
            if (white != (v[x * 3] >= 128)) ++differ;
        }
    }
    EXPECT_EQ(differ, 0);
}

// What a new user meets: each case's exit code, message, and whether the
// settings were saved.
TEST_F(Program, NewUserCasesEndWithTheRightCodeMessageAndSettings) {
    REQUIRE_1BIT_DIALOG();
    // A JPEG cut short.
    const std::string jpeg = MakeJpeg(64, 48, false, false);
    // Half of the data keeps the JPEG start marker, so the file is recognised as a JPEG and fails
    // as unreadable, not as an unknown format.
    std::ofstream(dir / "cut.jpg", std::ios::binary).write(jpeg.data(), std::streamsize(jpeg.size() / 2));
    // An empty message means that only the exit code and the saved state matter. The picture
    // stands before the steps in these cases, so options must also be accepted after it.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message; // in stderr
        bool saved;          // effects.ini written
    } cases[] = {
        {{"--dialog", "1bit", "cut.jpg", "-e", "ok"}, 2, "cut.jpg: not a readable", false},
        {{"--dialog", "1bit", "in.png", "-e", "call onOK", "-e", "set ThresholdValue lots"},
         2,
         "\"onOK\" is the dialog's OK command: use the ok step",
         false},
        {{"--dialog", "1bit", "in.png", "-e", "call onok", "-e", "cancel"},
         2,
         "unknown command \"onok\" of \"WConv1BitDS\"; nearest registered names: \"onOK\"",
         false},
        {{"--dialog", "1bit", "in.png", "-e", "set Markers #ff0000", "-e", "ok"},
         2,
         "cannot write Markers with a colour: it holds markers",
         false},
        {{"--dialog", "1bit", "in.png", "-e", "check ConvMethod @itemID=5", "-e", "check UnitVal @text=in",
          "-e", "check WidthPerUnitVal 36", "-e", "ok"},
         0,
         "",
         true},
        {{"--dialog", "1bit", "in.png", "--no-record", "-e", "check UnitVal @text=px", "-e",
          "check WidthPerUnitVal 1", "-e", "cancel"},
         0,
         "",
         false},
        {{"--dialog", "1bit", "in.png", "-e", "set WidthPerUnitVal 1e-310", "-e", "cancel"}, 0, "", false},
    };
    // The last case sets 1e-310, which is below the smallest normal double of about 2.2e-308. It
    // must still be taken as a number.
    for (const auto& c : cases) {
        // Every case needs at least five arguments because of this index; a shorter one would read
        // past the end of the vector.
        SCOPED_TRACE(c.args[4]);
        // Two cases check starting values: inches and 36 with the host's record, pixels and 1
        // without it. Settings saved by an earlier case could change them, so each case starts
        // without a home folder.
        std::filesystem::remove_all(home);
        HostRun r = Host(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_TRUE(c.message.empty() || Contains(r.err, c.message)) << r.err;
        // The state is compared in both directions: a run that should save must leave content, and
        // one that should not must leave none.
        EXPECT_EQ(!IniUntouched(), c.saved) << r.out;
    }
}

// An accepted run whose settings cannot be written says so and ends with 2.
TEST_F(Program, UnsavedSettingsAreReportedWithTheFileAndTheReason) {
    REQUIRE_1BIT_DIALOG();
    HostRun r = Host({"--dialog", "1bit", "-e", "ok", "in.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string before = ReadBytes(Ini());
    std::filesystem::permissions(Ini(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    r = Host({"--dialog", "1bit", "-e", "set ThresholdValue 77", "-e", "ok", "in.png"});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "result: 1 (accepted)")) << r.out;
    EXPECT_TRUE(
        Contains(r.err, "the settings could not be saved to " + Ini().string() + ": the file is read-only"))
        << r.err;
    EXPECT_EQ(ReadBytes(Ini()), before);
    // A cancelled run saves nothing, so it has nothing to report.
    r = Host({"--dialog", "1bit", "-e", "cancel", "in.png"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::filesystem::permissions(Ini(), std::filesystem::perms::owner_all);
}

// A home of more than 259 characters keeps its whole settings path; one the
// system cannot use at all ends the run with a message and exit code 2.
TEST_F(Program, LongHomesKeepTheWholeSettingsPath) {
    REQUIRE_1BIT_DIALOG();
    std::filesystem::path longHome = dir;
    while (longHome.string().size() < 300)
        longHome /= std::string(60, 'h');
    HostRun r = RunHost({"--dialog", "1bit", "in.png", "--home", longHome.string(), "-e",
                         "set ThresholdValue 77", "-e", "ok"},
                        home, dir);
    const std::filesystem::path ini = longHome / "config" / "effects.ini";
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "effects.ini: " + ini.string() + "\n")) << r.out;
    EXPECT_TRUE(Contains(ReadBytes(ini), std::string("T\0H\0R\0E\0S\0H\0O\0L\0D\0", 18)))
        << "the settings were saved";

    const std::filesystem::path tooLongName = dir / std::string(300, 'n');
    std::filesystem::path tooLongPath = dir;
    while (tooLongPath.string().size() < PATH_MAX + 10)
        tooLongPath /= std::string(200, 'p');
    for (const auto& bad : {tooLongName, tooLongPath}) {
        r = RunHost({"--dialog", "1bit", "in.png", "--home", bad.string(), "-e", "ok"}, home, dir);
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "the settings cannot be kept in")) << r.err;
        EXPECT_TRUE(Contains(r.err, "longer than the system allows")) << r.err;
    }
}

// Every file the host or the library reads refuses a FIFO, a device or a
// folder at once, with a message: the run ends with exit code 2.
TEST_F(Program, FifosDevicesAndFoldersAreRefusedAsAnyFileRead) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "folder.cpd");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--dialog", "1bit", "fifo", "-e", "ok"}, "fifo: it is a FIFO, not a file"},
        {{"--dialog", "1bit", "/dev/zero", "-e", "ok"}, "it is a device, not a file"},
        {{"--dialog", "1bit", "-s", "fifo", "in.png"}, "cannot read the script fifo: it is a FIFO"},
        {{"--dialog", "1bit", "-s", "folder.cpd", "in.png"}, "it is a folder, not a file"},
        {{"--dialog", "duotone", "in.png", "-e", "duotone-load " + (dir / "fifo").string(), "-e", "ok"},
         "not loaded: " + (dir / "fifo").string() + ": it is a FIFO, not a file"},
        {{"--dialog", "duotone", "in.png", "-e", "duotone-load folder.cpd", "-e", "ok"},
         "it is a folder, not a file"},
        {{"--dialog", "paletted", "-e", "palette-load " + (dir / "fifo").string(), "-e", "ok"}, "fifo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove_all(home);
        HostRun r = RunHost(c.args, home, dir, 20);
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_TRUE(IniUntouched());
    }
    // A FIFO as the settings file: the accepted run says it could not save.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "config");
    ASSERT_EQ(::mkfifo(Ini().c_str(), 0600), 0);
    HostRun r = RunHost({"--dialog", "1bit", "in.png", "-e", "ok"}, home, dir, 20);
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "could not be saved")) << r.err;
}

// A duotone or ink file step that did not write or read its file says so and
// ends the run with exit code 2.
TEST_F(Program, DuotoneFileStepsThatFailEndTheRun) {
    std::ofstream(dir / "damaged.cpd") << "EVK-DUOTONE 1 inkcount 9";
    struct Case {
        std::string step, message;
    } cases[] = {
        {"duotone-save " + (dir / "missing" / "d.cpd").string(),
         "not saved: " + (dir / "missing" / "d.cpd").string()},
        {"duotone-load damaged.cpd", "not loaded: damaged.cpd: it is missing or no readable duotone file"},
        {"duotone-load absent.cik", "not loaded: absent.cik: it is missing or no readable ink file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        HostRun r = Host({"--dialog", "duotone", "in.png", "-e", c.step, "-e", "ok"});
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_FALSE(Contains(r.out, "saved to") || Contains(r.out, "loaded from")) << r.out;
        EXPECT_TRUE(IniUntouched());
    }
}

// A colour of a model other than RGB prints in its own notation: the paper
// colour of a 1-bit image is black-and-white.
TEST_F(Program, ColoursOfOtherModelsPrintInTheirOwnNotation) {
    RasterPtr bw = MakeImageFromPixels(RIP_TYPE_BW, 40, 30, 0,
                                       [](int x, int) { return x < 20 ? 0xFF000000u : 0xFFFFFFFFu; });
    WritePngFile(bw.get(), dir / "bw.png");
    HostRun r = Host({"--dialog", "crop", "bw.png", "-e", "print SelectedColorSpec", "-e",
                      "check SelectedColorSpec bw(1)", "-e", "cancel"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "SelectedColorSpec = bw(1)")) << r.out;
}

// Every list-item property of every dialog finds the list it chooses from
// without "in <List>".
TEST_F(Program, EveryItemPropertyFindsItsListWithoutIn) {
    int checked = 0;
    for (const char* dialog : {"1bit", "gray8", "crop", "resample", "duotone", "paletted"}) {
        HostRun list = Host({"--list", "--dialog", dialog});
        ASSERT_EQ(list.code, 0) << list.err;
        std::istringstream lines(list.out);
        std::string line, source;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (std::regex_search(line, m, std::regex("data source (\\w+):"))) source = m[1];
            if (!std::regex_search(line, m, std::regex("property (\\w+) : list/item \\(WXmlNode\\)$")))
                continue;
            if (std::string(m[1]) == "SelectedColors")
                continue; // a selection of several items, set as a whole
            SCOPED_TRACE(std::string(dialog) + " " + source + "." + std::string(m[1]));
            HostRun r = Host({"--dialog", dialog, "in.png", "-e",
                              "set " + source + "." + std::string(m[1]) + " @index=0", "-e", "cancel"});
            EXPECT_FALSE(Contains(r.err, "no list found")) << r.err;
            ++checked;
        }
    }
    EXPECT_GE(checked, 13);
    HostRun r = Host(
        {"--dialog", "paletted", "-e", "set WConvertToPalettedDialogDS.SelectedPalette @text=\"Optimized\"",
         "-e", "set PalettedOptionsPageDS.SelectedDitherType @text=\"Floyd-Steinberg\"", "-e",
         "check PalettedOptionsPageDS.SelectedDitherType @text=\"Floyd-Steinberg\"", "-e", "cancel"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}

// Every example of --help and of the README runs as shown (on a picture of
// this test's own under the examples' file names).
TEST_F(Program, EveryExampleOfTheHelpAndTheReadmeRuns) {
    REQUIRE_1BIT_DIALOG();
    std::vector<std::string> commands;
    auto collect = [&commands](const std::string& text, const std::string& start) {
        std::istringstream in(text);
        std::string line, command;
        while (std::getline(in, line)) {
            size_t at = line.find(start);
            if (command.empty() && (at == std::string::npos || line.find_first_not_of(' ') != at)) continue;
            std::string part = command.empty() ? line.substr(at) : line;
            size_t hash = part.find("  # ");
            if (hash != std::string::npos) part.erase(hash);
            while (!part.empty() && part.back() == ' ')
                part.pop_back();
            bool more = !part.empty() && part.back() == '\\';
            if (more) part.pop_back();
            command += part;
            if (!more) {
                commands.push_back(command);
                command.clear();
            }
        }
    };
    HostRun help = Host({"--help"});
    ASSERT_EQ(help.code, 0);
    collect(help.out, "evkhost ");
    size_t fromHelp = commands.size();
    collect(ReadBytes(std::filesystem::path(EVK_SOURCE_DIR) / "README.md"), "./build/bin/evkhost ");
    EXPECT_GE(fromHelp, 1u);
    EXPECT_GE(commands.size() - fromHelp, 2u) << "the README's examples were not found";
    std::filesystem::copy_file(dir / "in.png", dir / "photo.png");
    const std::string jpeg = MakeJpeg(160, 120, false, false);
    std::ofstream(dir / "photo.jpg", std::ios::binary).write(jpeg.data(), std::streamsize(jpeg.size()));
    for (std::string command : commands) {
        SCOPED_TRACE(command);
        for (const char* program : {"./build/bin/evkhost ", "evkhost "})
            if (command.rfind(program, 0) == 0)
                command = std::string(EVKHOST_PATH) + " " + command.substr(std::strlen(program));
        // The examples' own settings folder becomes this test's.
        for (size_t at; (at = command.find("--home /tmp/evk")) != std::string::npos;)
            command.replace(at, 15, "--home '" + home.string() + "'");
        std::string shell = "cd '" + dir.string() + "' && EVK_HOME='" + home.string() + "' " + command +
                            " > example.out 2>&1";
        int status = std::system(shell.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(dir / "example.out");
    }
}

// The demo runs once, on its own test picture; its tests look at what it wrote.
// Each test runs only the rows of the sheet it looks at: the whole demo takes
// minutes under the sanitizers, and CI runs it whole through scripts/demo.sh.
class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::map<std::string, std::string> kRowsOfTest = {
            {"WritesEveryResultAsDistinctOneBitImages", "1bit"},
            {"WritesTheGrayscaleResultsAsGrayPngs", "gray"},
            {"CropRowPicksTheBorderColour", "crop"},
            {"WritesEveryPaletteTypeAsPalettedPngs", "paletted"},
            {"WritesTheDuotoneResultsThroughTheirPalettes", "duotone"},
            {"DuotoneCaptionsStayInsideTheirTiles", "duotone"},
        };
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const auto it = kRowsOfTest.find(test);
        const std::string rows = it == kRowsOfTest.end() ? std::string() : it->second;
        if (ranRows == rows && !dir.empty()) return;
        dir = MakeScratchDir("host-demo-" + (rows.empty() ? std::string("all") : rows));
        home = dir / "home";
        std::vector<std::string> args = {"--demo", "--out", "demo"};
        if (!rows.empty()) args.insert(args.end(), {"--demo-rows", rows});
        run = RunHost(args, home, dir);
        ranRows = rows;
    }
    static std::filesystem::path Ini() { return home / "config" / "effects.ini"; }

    static inline std::filesystem::path dir, home;
    static inline HostRun run;
    static inline std::string ranRows;
};

TEST(DemoRows, AnUnknownRowIsRefusedWithTheRowNames) {
    const auto dir = MakeScratchDir("host-demo-rows");
    HostRun r = RunHost({"--demo", "--out", "demo", "--demo-rows", "1bit,nosuch"}, dir / "home", dir);
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "the demo has no row nosuch (rows: 1bit, gray")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "demo" / "1bit-01-method0.png"));
}

// The pixels of a 2000 x 1500 8-bit grayscale PNG, rows top to bottom.
std::vector<uint8_t> GrayPixels(const std::filesystem::path& p) {
    // The file itself is a grayscale PNG of 8 bits: colour type 0 in its header.
    const std::string bytes = ReadBytes(p);
    EXPECT_GE(bytes.size(), 26u);
    if (bytes.size() >= 26) {
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(uint8_t(bytes[24]), 8) << "bit depth";
        EXPECT_EQ(uint8_t(bytes[25]), 0) << "colour type";
    }
    RasterPtr img = ReadImageFile(p);
    EXPECT_EQ(RIPGetImageType(img.get()), RIP_TYPE_GRAY8);
    EXPECT_EQ(RIPGetWidth(img.get()), 2000);
    EXPECT_EQ(RIPGetHeight(img.get()), 1500);
    if (RIPGetImageType(img.get()) != RIP_TYPE_GRAY8 || RIPGetWidth(img.get()) != 2000 ||
        RIPGetHeight(img.get()) != 1500)
        return {};
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < 1500; ++y) {
        const uint8_t* row = RIPGetRowPtr(const_cast<const _RIMAGE*>(img.get()), y);
        pixels.insert(pixels.end(), row, row + 2000);
    }
    return pixels;
}

TEST_F(Demo, WritesEveryResultAsDistinctOneBitImages) {
    REQUIRE_1BIT_DIALOG();
    const HostRun& r = run;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const auto out = dir / "demo";
    EXPECT_TRUE(std::filesystem::exists(out / "source.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "contact-sheet.png"));
    // The folder also holds the source, the contact sheet and the other dialogs' results, so files
    // are picked by their name prefix.
    std::vector<std::filesystem::path> results;
    for (const auto& e : std::filesystem::directory_iterator(out))
        if (e.path().filename().string().rfind("1bit-", 0) == 0) results.push_back(e.path());
    // seven methods, the halftone one with each of its six screens
    EXPECT_EQ(results.size(), 12u);
    // Equal pictures collapse into one entry, so the set is as large as the list of files only if
    // all of them differ.
    std::set<std::vector<uint8_t>> distinct;
    for (const auto& p : results) {
        SCOPED_TRACE(p.filename().string());
        RasterPtr img = ReadImageFile(p);
        ASSERT_EQ(RIPGetImageType(img.get()), RIP_TYPE_BW);
        ASSERT_EQ(RIPGetWidth(img.get()), 2000);
        ASSERT_EQ(RIPGetHeight(img.get()), 1500);
        std::vector<uint8_t> bits;
        for (int32_t y = 0; y < 1500; ++y) {
            const uint8_t* row = RIPGetRowPtr(const_cast<const _RIMAGE*>(img.get()), y);
            // 2000 pixels at 1 bit are exactly 250 bytes, so there are no spare bits to clear
            // before the comparison.
            bits.insert(bits.end(), row, row + 250);
        }
        distinct.insert(bits);
    }
    EXPECT_EQ(distinct.size(), results.size()) << "some results are the same picture";
    // one progress line per run, each with its time
    std::regex line(R"(\[ ?\d+/12\] 1bit .*: \d+\.\d\d s -> 1bit-\d\d-)");
    // The iterator refers to both the text and the regex, so both must be named objects that live
    // as long as it does. Comparing it with a default-made end iterator gives the number of
    // matches.
    auto begin = std::sregex_iterator(r.out.begin(), r.out.end(), line);
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 12) << r.out;
    // the demo keeps its settings under the home it was given
    EXPECT_TRUE(Contains(r.out, "effects.ini: " + Ini().string())) << r.out;
}

// The grayscale row: 8-bit grayscale results of the default profile and of
// each weighting, distinct where the settings differ; the 16-bit dialog's
// result is the same 8-bit grayscale picture as the 8-bit one's.
TEST_F(Demo, WritesTheGrayscaleResultsAsGrayPngs) {
    REQUIRE_GRAY_DIALOG();
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const auto out = dir / "demo";
    // The order matters: the first five are the 8-bit runs, and the distinctness check below takes
    // them by index.
    const char* names[] = {"gray8-01-profile.png",
                           "gray8-02-default-weights.png",
                           "gray8-03-reds-high-blues-low.png",
                           "gray8-04-blues-high-reds-low.png",
                           "gray8-05-greens-high-magentas-low.png",
                           "gray16-01-profile.png"};
    std::map<std::string, std::vector<uint8_t>> pixels;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(out / name));
        pixels[name] = GrayPixels(out / name);
        // GrayPixels returns nothing for a picture of the wrong type or size, and the swatch
        // lookups below index without a check of their own.
        ASSERT_FALSE(pixels[name].empty());
    }
    // Counting all files with the prefix catches extra results, which the loop over the expected
    // names would not notice.
    size_t grayFiles = 0;
    for (const auto& e : std::filesystem::directory_iterator(out))
        if (e.path().filename().string().rfind("gray", 0) == 0) ++grayFiles;
    EXPECT_EQ(grayFiles, std::size(names));

    // The 8-bit runs have different settings, so different pictures.
    std::set<std::vector<uint8_t>> distinct;
    for (size_t i = 0; i < 5; ++i)
        distinct.insert(pixels[names[i]]);
    EXPECT_EQ(distinct.size(), 5u) << "some grayscale results are the same picture";
    EXPECT_TRUE(pixels["gray16-01-profile.png"] == pixels["gray8-01-profile.png"])
        << "the 16-bit dialog's default-profile result differs from the 8-bit one's";

    // A weight brightens its own hue: the flat colour swatches along the
    // bottom (red, green, blue, cyan, magenta, ...), sampled at their centres.
    auto swatch = [&](const char* name, int index) {
        // Nine swatches share 45% of the width, starting at 45%: each is 100 pixels wide from x =
        // 900, so the centre of index 0 is at 950 and that of index 4 at 1350. The row is 1350.
        const int x = int(0.45 * 2000 + (index + 0.5) * (0.45 * 2000) / 9), y = int(0.9 * 1500);
        return int(pixels[name][size_t(y) * 2000 + x]);
    };
    // Positions in the swatch row. Cyan, at index 3, is not used by the checks.
    constexpr int kRed = 0, kGreen = 1, kBlue = 2, kMagenta = 4;
    // Two results are compared with each other, not with fixed gray values, so the checks hold as
    // long as a weight moves its hue in the right direction.
    EXPECT_GT(swatch("gray8-03-reds-high-blues-low.png", kRed),
              swatch("gray8-04-blues-high-reds-low.png", kRed));
    EXPECT_LT(swatch("gray8-03-reds-high-blues-low.png", kBlue),
              swatch("gray8-04-blues-high-reds-low.png", kBlue));
    // Here the run is measured against the default weights: raised greens must come out lighter,
    // and lowered magentas darker.
    EXPECT_GT(swatch("gray8-05-greens-high-magentas-low.png", kGreen),
              swatch("gray8-02-default-weights.png", kGreen));
    EXPECT_LT(swatch("gray8-05-greens-high-magentas-low.png", kMagenta),
              swatch("gray8-02-default-weights.png", kMagenta));

    // one progress line per run, each with its time
    std::regex line(R"(\[\d/6\] gray(8|16) .*: \d+\.\d\d s -> gray(8|16)-\d\d-.*\.png)");
    auto begin = std::sregex_iterator(run.out.begin(), run.out.end(), line);
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 6) << run.out;
}

// The crop row: the padded pictures, one tile per run with the swatches
// drawn by the dialog, and the accepted record in the captions.
TEST_F(Demo, CropRowPicksTheBorderColour) {
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const auto out = dir / "demo";
    RasterPtr padded = ReadImageFile(out / "crop-source-rgb.png");
    // The padded source is 240 pixels wider than the demo picture. The sizes of the crop pictures
    // are asserted before any pixel is read from a fixed position.
    ASSERT_EQ(RIPGetWidth(padded.get()), 2000 + 240);
    const uint8_t* corner = RIPGetRowPtr(const_cast<const _RIMAGE*>(padded.get()), 3);
    // Bytes 9 to 11 are pixel 3 of row 3, close enough to the corner to lie in the added border,
    // so this is the colour that the eyedropper should report.
    EXPECT_EQ((std::vector<int>{corner[9], corner[10], corner[11]}), (std::vector<int>{46, 120, 180}));
    EXPECT_TRUE(Contains(run.out, "crop eyedropper on the border (mode 1, tolerance 12 (H 5 S 10 B 8), "
                                  "rgb(46,120,180))"))
        << run.out;
    // The gray value agrees with the usual luma weights for the border colour: 0.299 x 46 + 0.587
    // x 120 + 0.114 x 180 = 104.7, rounded to 105.
    EXPECT_TRUE(
        Contains(run.out, "crop eyedropper, grayscale copy (mode 0, tolerance 20 (H 0 S 0 B 15), gray(105))"))
        << run.out;
    // The custom swatch of the first tile shows the picked border colour; the
    // paint swatch black.
    RasterPtr tile = ReadImageFile(out / "crop-01-rgb-eyedropper.png");
    ASSERT_EQ(RIPGetWidth(tile.get()), 360);
    // Row 224 crosses both swatches: pixel 290 lies in the custom one and pixel 70 in the paint
    // one. A change to the tile's layout means new positions here.
    const uint8_t* row = RIPGetRowPtr(const_cast<const _RIMAGE*>(tile.get()), 224);
    EXPECT_EQ((std::vector<int>{row[3 * 290], row[3 * 290 + 1], row[3 * 290 + 2]}),
              (std::vector<int>{46, 120, 180}));
    EXPECT_EQ((std::vector<int>{row[3 * 70], row[3 * 70 + 1], row[3 * 70 + 2]}), (std::vector<int>{0, 0, 0}));
    std::regex line(R"(\[\d/4\] crop .*: \d+\.\d\d s -> crop-0\d-.*\.png)");
    // The four numbered progress lines have to match the tiles by name, so a run without its file
    // name or time is not counted.
    auto begin = std::sregex_iterator(run.out.begin(), run.out.end(), line);
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 4) << run.out;
}

TEST_F(Program, DuotoneStepsEditTheCurveAndRoundTripAFile) {
    HostRun r = Host({"--dialog",
                      "duotone",
                      "in.png",
                      "-e",
                      "set SelectedType @index=1 in TypeList",
                      "-e",
                      "set SelectedColorType @index=1 in ColorTypeList",
                      "-e",
                      "ink-colour cmyk 0 60 100 30",
                      "-e",
                      "curve-press 128 90",
                      "-e",
                      "curve-drag 128 60",
                      "-e",
                      "curve-release",
                      "-e",
                      "save result.png",
                      "-e",
                      "duotone-save two.cpd",
                      "-e",
                      "set SelectedType @index=0 in TypeList",
                      "-e",
                      "duotone-load two.cpd",
                      "-e",
                      "check ShowAll 0",
                      "-e",
                      "ok"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "ink 2 nodes: (0, 0) (128, 60)* (255, 255)")) << r.out;
    EXPECT_TRUE(Contains(r.out, "inkCount = 2")) << r.out;
    EXPECT_TRUE(Contains(r.out, "cmyk(0,60,100,30)")) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "two.cpd"));
    // The result is saved as it shows: its gray levels through the duotone palette.
    RasterPtr img = ReadImageFile(dir / "result.png");
    ASSERT_EQ(RIPGetImageType(img.get()), RIP_TYPE_PAL8);
    BYTE red = 0, green = 0, blue = 0;
    ASSERT_EQ(RIPGetPaletteEntry(RIPGetPalette(img.get()), 160, &red, &green, &blue), 1);
    EXPECT_GT(int(red), int(blue) + 8)
        << "a brown ink over black: " << int(red) << " " << int(green) << " " << int(blue);

    // The duotone steps belong to the duotone dialog only.
    r = Host({"--dialog", "1bit", "in.png", "-e", "curve-press 1 2", "-e", "ok"});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
}

// The paletted dialog's pages are played by DataSource.Name; its result is a
// paletted PNG with the palette the dialog made.
TEST_F(Program, PalettedRunsWithItsPagesAndSavesAPalettedPng) {
    // The dialog is spread over several data sources, so a property is written with its data
    // source in front. The "in" part names the list from which an entry is picked, by position or
    // by caption.
    HostRun r = Host({"--dialog", "paletted", "-e", "set PalettedOptionsPageDS.Colors 16", "-e",
                      "set PalettedOptionsPageDS.SelectedDitherType @index=1 in DitherItems", "-e",
                      "set WConvertToPalettedDialogDS.SelectedPalette @text=Optimized in PaletteMethodList",
                      "-e", "check PalettedOptionsPageDS.IsColorRangeEnabled 1", "-e", "save result.png",
                      "-e", "ok", "in.png"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "paletteType = 3")) << r.out;
    EXPECT_TRUE(Contains(r.out, "colors = 16")) << r.out;
    EXPECT_TRUE(Contains(r.out, "palette = 16 entries")) << r.out;
    RasterPtr img = ReadImageFile(dir / "result.png");
    // Asserted, since the palette read below exists only for this type.
    ASSERT_EQ(RIPGetImageType(img.get()), RIP_TYPE_PAL8);
    // The saved file must keep a palette of exactly 16 entries rather than one filled up to 256.
    EXPECT_EQ(RIPGetPaletteSize(RIPGetPalette(img.get())), 16u);
    EXPECT_EQ(RIPGetWidth(img.get()), 160);
    // a name of a data source the dialog does not have is refused before the run
    HostRun bad = Host({"--dialog", "paletted", "-e", "set NoSuchPage.Colors 16", "-e", "ok", "in.png"});
    // Code 2 again: a wrong data source name counts as bad input, just like a wrong property name.
    EXPECT_EQ(bad.code, 2) << bad.out;
}

// The fixed palette types are chosen through the chooser's "SelectedPalette"
// with the items the host's palette service offers, which --list shows.
TEST_F(Program, PalettedFixedPaletteTypesAreChosenByTheirCaptions) {
    struct Case {
        const char* caption;
        int type;
    };
    const Case cases[] = {{"Uniform colours", 0}, {"Standard VGA", 1}, {"Black body", 4},
                          {"Grayscale", 5},       {"System", 6},       {"Optimized", 3}};
    HostRun list = Host({"--list", "--dialog", "paletted"});
    ASSERT_EQ(list.code, 0) << list.err;
    const size_t offered = list.out.find("palettes of WConvertToPalettedDialogDS.SelectedPalette");
    ASSERT_NE(offered, std::string::npos) << list.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_TRUE(Contains(list.out.substr(offered), std::string("item @text=\"") + c.caption + "\""));
        HostRun r =
            Host({"--dialog", "paletted", "-e", std::string("palette \"") + c.caption + "\"", "-e",
                  std::string("check WConvertToPalettedDialogDS.SelectedPalette @text=\"") + c.caption + "\"",
                  "-e", "save result.png", "-e", "ok", "in.png"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "paletteType = " + std::to_string(c.type))) << r.out;
        RasterPtr img = ReadImageFile(dir / "result.png");
        ASSERT_EQ(RIPGetImageType(img.get()), RIP_TYPE_PAL8);
        if (c.type == 5) {
            const __RPALETTE* pal = RIPGetPalette(img.get());
            for (uint32_t i = 0; i < RIPGetPaletteSize(pal); ++i) {
                BYTE red, green, blue;
                RIPGetPaletteEntry(pal, int32_t(i), &red, &green, &blue);
                EXPECT_TRUE(red == green && green == blue) << i;
            }
        }
    }
    HostRun bad = Host({"--dialog", "paletted", "-e", "palette \"No such palette\"", "-e", "ok", "in.png"});
    EXPECT_EQ(bad.code, 2) << bad.out;
    EXPECT_TRUE(Contains(bad.err, "no palette is named \"No such palette\"")) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "\"Black body\"")) << bad.err;
}

// The saved paletted result shows the colours of the result view, pixel for pixel.
TEST_F(Program, PalettedSavedResultHoldsTheShownColours) {
    HostRun r =
        Host({"--dialog", "paletted", "-e", "palette Optimized", "-e",
              "set PalettedOptionsPageDS.SelectedDitherType @index=1 in DitherItems", "-e",
              "draw ResultPreviewImage shown.png 160 120", "-e", "save result.png", "-e", "ok", "in.png"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    RasterPtr saved = ReadImageFile(dir / "result.png");
    RasterPtr shown = ReadImageFile(dir / "shown.png");
    ASSERT_EQ(RIPGetImageType(saved.get()), RIP_TYPE_PAL8);
    ASSERT_EQ(RIPGetWidth(shown.get()), RIPGetWidth(saved.get()));
    std::vector<uint8_t> a(160 * 3), b(160 * 3);
    for (int32_t row = 0; row < 120; ++row) {
        ASSERT_TRUE(RIPReadRowRGB(saved.get(), row, a.data()) && RIPReadRowRGB(shown.get(), row, b.data()));
        ASSERT_EQ(a, b) << "row " << row;
    }
}

TEST_F(Demo, WritesEveryPaletteTypeAsPalettedPngs) {
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "demo")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("paletted-", 0) != 0) continue;
        ++files;
        RasterPtr img = ReadImageFile(e.path());
        EXPECT_EQ(RIPGetImageType(img.get()), RIP_TYPE_PAL8) << name;
        const uint32_t entries = RIPGetPaletteSize(RIPGetPalette(img.get()));
        const bool sixteen =
            name.find("-16.png") != std::string::npos || name.find("-16-floyd") != std::string::npos;
        if (sixteen && name.find("vga") == std::string::npos && name.find("system") == std::string::npos) {
            EXPECT_EQ(entries, 16u) << name;
        }
    }
    EXPECT_EQ(files, 28u);
    EXPECT_TRUE(Contains(run.out, "optimized, 256 colours, Floyd-Steinberg, PSNR")) << run.out;
    EXPECT_TRUE(Contains(run.out, "paletted pages: palette strip and colour-range swatch")) << run.out;
}

// The duotone row: each result is a paletted PNG that shows the source's
// gray levels through its duotone palette, one picture per run.
TEST_F(Demo, WritesTheDuotoneResultsThroughTheirPalettes) {
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const char* names[] = {"duotone-1-monotone.png", "duotone-2-duotone.png", "duotone-3-tritone.png",
                           "duotone-4-quadtone.png"};
    RasterPtr source = ReadImageFile(dir / "demo" / "source.png");
    std::set<std::vector<uint8_t>> shown;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        RasterPtr img = ReadImageFile(dir / "demo" / name);
        ASSERT_EQ(RIPGetImageType(img.get()), RIP_TYPE_PAL8);
        ASSERT_EQ(RIPGetWidth(img.get()), RIPGetWidth(source.get()));
        std::vector<uint8_t> rgb;
        int colourful = 0;
        std::vector<uint8_t> row(3 * size_t(RIPGetWidth(img.get())));
        for (int32_t y = 0; y < RIPGetHeight(img.get()); y += 7) {
            ASSERT_EQ(RIPReadRowRGB(img.get(), y, row.data()), 1);
            rgb.insert(rgb.end(), row.begin(), row.end());
            for (size_t i = 0; i < row.size(); i += 3)
                colourful += row[i] != row[i + 2];
        }
        if (std::string(name).find("monotone") != std::string::npos) {
            EXPECT_EQ(colourful, 0);
        } else {
            EXPECT_GT(colourful, 0);
        }
        shown.insert(rgb);
    }
    EXPECT_EQ(shown.size(), std::size(names)) << "some duotone results show the same picture";
}

// The contact sheet of the duotone row: no caption reaches the gap beside its
// tile, nor the sheet's right margin (a quadtone names four inks). The sheet
// has margins of 20 pixels, a title band of 36 and two caption lines in the
// 44 pixels under each tile.
TEST_F(Demo, DuotoneCaptionsStayInsideTheirTiles) {
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    RasterPtr sheet = ReadImageFile(dir / "demo" / "contact-sheet.png");
    const int margin = 20, cellW = kThumbW + margin, top = margin + 36 + kThumbH;
    const int width = RIPGetWidth(sheet.get());
    ASSERT_EQ(width, margin + 4 * cellW);
    ASSERT_GE(RIPGetHeight(sheet.get()), top + 44);
    std::vector<uint8_t> row(3 * size_t(width));
    for (int y = top + 2; y < top + 44; ++y) {
        ASSERT_EQ(RIPReadRowRGB(sheet.get(), y, row.data()), 1);
        for (int column = 0; column < 4; ++column)
            for (int x = margin + column * cellW + kThumbW + 2; x < margin + (column + 1) * cellW - 2; ++x)
                ASSERT_GE(std::min({row[3 * x], row[3 * x + 1], row[3 * x + 2]}), 250)
                    << "a caption of tile " << column + 1 << " reaches x " << x << " at y " << y;
    }
}

TEST_F(Program, PalettedPresetAndPaletteFileSteps) {
    HostRun r =
        Host({"--dialog", "paletted", "-e", "set PalettedRangePageDS.Importance 40", "-e", "preset-save Mine",
              "-e", "palette-edit 0 1 2 3", "-e", "palette-save pal.xml", "-e", "palette-load pal.xml", "-e",
              "call PalettedBatchPageDS.OnAddAll", "-e", "ok", "in.png"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "preset EVK_ConvPal Mine")) << r.out;
    EXPECT_TRUE(Contains(r.out, "importance = 40")) << r.out;
    EXPECT_TRUE(Contains(r.out, "paletteType = 9")) << r.out;
    EXPECT_TRUE(Contains(ReadBytes(dir / "pal.xml"), "<color r=\"1\" g=\"2\" b=\"3\""))
        << ReadBytes(dir / "pal.xml");
    // The next opening lists the saved preset and starts on the last-used entry.
    HostRun again = Host(
        {"--dialog", "paletted", "-e", "check PalettedRangePageDS.Importance 40", "-e", "cancel", "in.png"});
    EXPECT_EQ(again.code, 0) << again.out << again.err;
    // A damaged palette file is refused.
    std::ofstream(dir / "bad.xml") << "<palette><color r=\"300\"/></palette>";
    HostRun bad = Host({"--dialog", "paletted", "-e", "palette-load bad.xml", "-e", "ok", "in.png"});
    EXPECT_NE(bad.code, 0) << bad.out;
    EXPECT_TRUE(Contains(bad.out + bad.err, "not a valid palette file")) << bad.out << bad.err;
}

// The preset-save step says what became of the name: a refused name shows the
// dialog's warning and fails the step; "no" to the question keeps the old
// preset and says so; only a saved preset is reported as such.
TEST_F(Program, PresetSaveReportsRefusedAndKeptNames) {
    struct Case {
        const char* step;
        int code;
        const char* out;     // in the output (or, for a failed step, the error)
        const char* listed;  // the name listed at the next opening, or null
        const char* colours; // the colour count that preset then holds
    };
    const Case cases[] = {
        {"preset-save \"Odd [name]\"", 2, "not saved: \"Odd [name]\": A preset name cannot be blank",
         nullptr},
        {"preset-save \"   \"", 2, "not saved: \"   \"", nullptr, nullptr},
        {"preset-save \"last used\"", 2, "That name is kept for the last settings used", nullptr, nullptr},
        {"preset-save Smooth", 0, "not saved: a preset \"Smooth\" exists and is kept", "Smooth", "256"},
        {"preset-save Smooth yes", 0, "preset EVK_ConvPal Smooth", "Smooth", "12"},
        {"preset-save Fresh", 0, "preset EVK_ConvPal Fresh", "Fresh", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        std::filesystem::remove_all(home);
        HostRun r = Host({"--dialog", "paletted", "-e", "set PalettedOptionsPageDS.Colors 12", "-e", c.step,
                          "-e", "cancel", "in.png"});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_TRUE(Contains(c.code ? r.err : r.out, c.out)) << r.out << r.err;
        if (c.code) {
            EXPECT_FALSE(Contains(r.out, "preset EVK_ConvPal")) << r.out;
        }
        // The replace question is told once, whatever the answer.
        const size_t question = r.out.find("Replace it?");
        if (question != std::string::npos) {
            EXPECT_EQ(r.out.find("Replace it?", question + 1), std::string::npos) << r.out;
        }
        if (!c.listed) continue;
        HostRun list = Host(
            {"--dialog", "paletted", "-e", std::string("set SelectedPresetItem @text=\"") + c.listed + "\"",
             "-e", std::string("check PalettedOptionsPageDS.Colors ") + c.colours, "-e", "cancel", "in.png"});
        EXPECT_EQ(list.code, 0) << list.out << list.err;
    }
}

// The palette page's selection is played by palette index and its texts are
// checked; a palette file with the GUID of one of the host's palettes is
// refused with the loader's warning.
TEST_F(Program, PalettedSelectionByIndexAndForeignPaletteGuids) {
    HostRun r = Host({"--dialog", "paletted",
                      "-e",       "palette-edit 5 10 200 255",
                      "-e",       "palette-edit 2 1 2 3",
                      "-e",       "set ActiveTab 60eef35e-7e67-6dbf-4921-cb96750dcc8a",
                      "-e",       "palette-select 5 2",
                      "-e",       "check PalettedPageDS.IndexText \"Index:   5\"",
                      "-e",       "check PalettedPageDS.RGBText \"RGB:  10, 200, 255\"",
                      "-e",       "check PalettedPageDS.HexText \"Hex:  A, C8, FF\"",
                      "-e",       "palette-select 2",
                      "-e",       "check PalettedPageDS.RGBText \"RGB:   1,   2,   3\"",
                      "-e",       "cancel",
                      "in.png"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    HostRun missing = Host({"--dialog", "paletted", "-e", "palette-select 300", "-e", "cancel", "in.png"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(Contains(missing.err, "write palette-select <index>")) << missing.err;

    std::ofstream(dir / "primaries.xml")
        << "<palette name=\"Primaries\" guid=\"4d0a7c2e-5b1f-4e36-9a8d-2f6b1c9e0a01\">"
           "<color r=\"1\" g=\"1\" b=\"1\"/><color r=\"2\" g=\"2\" b=\"2\"/>"
           "<color r=\"3\" g=\"3\" b=\"3\"/><color r=\"4\" g=\"4\" b=\"4\"/>"
           "</palette>";
    HostRun foreign =
        Host({"--dialog", "paletted", "-e", "palette-load primaries.xml", "-e", "ok", "in.png"});
    EXPECT_EQ(foreign.code, 2) << foreign.out << foreign.err;
    EXPECT_TRUE(Contains(foreign.err, "its GUID is that of the palette \"Primaries\"")) << foreign.err;
}

} // namespace

namespace {

size_t Count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size()))
        ++n;
    return n;
}

// A message box the dialog shows is printed once, under the step that showed
// it; a step of a dialog's own that fails on a message reports it in its error
// only.
TEST_F(Program, MessagesTheDialogShowsArePrintedOnceUnderTheirStep) {
    std::ofstream(dir / "bad.xml") << "<palette><color r=\"300\"/></palette>";
    const struct {
        std::string dialog, step, message; // message empty: none is printed
        int code;
    } cases[] = {
        {"paletted", "call OnDelete", "The first preset cannot be deleted.", 0},
        {"duotone", "ink-colour rgb 10 20 30 yes",
         "The chosen colour is not an ink colour (CMYK or gray). Convert it to CMYK?", 0},
        {"duotone", "duotone-save " + (dir / "missing" / "d.cpd").string(), "", 2},
        {"paletted", "palette-load bad.xml", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        HostRun r = Host({"--dialog", c.dialog, "in.png", "-e", c.step, "-e", "cancel"});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (c.message.empty()) {
            EXPECT_EQ(Count(r.out, "message:"), 0u) << r.out;
            continue;
        }
        const std::string line = "  message: " + c.message + "\n";
        EXPECT_EQ(Count(r.out, line), 1u) << r.out;
        const size_t step = r.out.find("> " + c.step + "\n"), shown = r.out.find(line),
                     next = r.out.find("> cancel");
        EXPECT_TRUE(step < shown && shown < next) << r.out;
    }
}

} // namespace

namespace {

// --list shows the captions of list items that have no @text (the duotone
// types) and the tabs "ActiveTab" takes; a script selects a tab by its caption.
TEST_F(Program, ListingShowsItemTextsAndTabsThatSelectByCaption) {
    HostRun list = Host({"--list", "--dialog", "duotone", "in.png"});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* part :
         {"      item @index=2 \"Tritone\"\n", "      value curves_text @text=\"Curves\"\n",
          "      value overprint_text @text=\"Overprint colours\"\n"})
        EXPECT_TRUE(Contains(list.out, part)) << part << "\n" << list.out;
    list = Host({"--list", "--dialog", "paletted", "in.png"});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* part : {"      value 73fe0ef2-7c66-23b9-44e8-8880912e38b1 @text=\"Options\"\n",
                             "      value 5571000f-4eb9-5ab3-4d43-33f49858935e @text=\"Colour range\"\n",
                             "      value 60eef35e-7e67-6dbf-4921-cb96750dcc8a @text=\"Palette\"\n"})
        EXPECT_TRUE(Contains(list.out, part)) << part << "\n" << list.out;

    const struct {
        std::string dialog, set, check;
        int code;
        std::string error;
    } cases[] = {
        {"paletted", "@text=\"Colour range\"", "5571000f-4eb9-5ab3-4d43-33f49858935e", 0, ""},
        {"paletted", "@text=Palette", "@text=Palette", 0, ""},
        {"duotone", "@text=\"Overprint colours\"", "overprint_text", 0, ""},
        {"duotone", "overprint_text", "@text=\"Overprint colours\"", 0, ""},
        {"paletted", "@text=Range", "", 2,
         "no value of ActiveTab has the caption \"Range\" (captions: \"Options\", \"Colour range\", "
         "\"Palette\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        std::vector<std::string> args = {"--dialog", c.dialog, "in.png", "-e", "set ActiveTab " + c.set};
        if (!c.check.empty()) args.insert(args.end(), {"-e", "check ActiveTab " + c.check});
        args.insert(args.end(), {"-e", "cancel"});
        HostRun r = Host(args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (!c.error.empty()) {
            EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
        }
    }
    // A text with no registered values takes "@text=..." as it stands.
    HostRun plain = Host({"--dialog", "duotone", "in.png", "-e", "set ActiveZoomPanTool @text=x", "-e",
                          "check ActiveZoomPanTool \"@text=x\"", "-e", "cancel"});
    EXPECT_EQ(plain.code, 0) << plain.out << plain.err;
}

} // namespace

namespace {

// The share of the picture's pixels that have its most common colour.
double CommonestShare(const std::filesystem::path& p) {
    RasterPtr img = ReadImageFile(p);
    const int w = RIPGetWidth(img.get()), h = RIPGetHeight(img.get());
    if (w <= 0 || h <= 0) return 1;
    std::map<uint32_t, size_t> counts;
    std::vector<uint8_t> rgb(size_t(w) * 3);
    size_t most = 0;
    for (int y = 0; y < h; ++y) {
        RIPReadRowRGB(img.get(), y, rgb.data());
        for (int x = 0; x < w; ++x)
            most =
                std::max(most, ++counts[uint32_t(rgb[x * 3]) << 16 | rgb[x * 3 + 1] << 8 | rgb[x * 3 + 2]]);
    }
    return double(most) / (double(w) * h);
}

// The controls row's 4:1 view shows a detailed part of the picture, not a
// flat field: of the test picture and of a photo.
TEST(DemoControls, TheCloseViewShowsADetailedPart) {
    const auto dir = MakeScratchDir("host-demo-controls");
    std::vector<std::vector<std::string>> runs = {{}};
    const std::string photo = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    if (std::filesystem::exists(photo)) runs.push_back({photo});
    for (const auto& image : runs) {
        SCOPED_TRACE(image.empty() ? "test picture" : photo);
        std::filesystem::remove_all(dir / "demo");
        std::vector<std::string> args = {"--demo", "--out", "demo", "--demo-rows", "controls"};
        args.insert(args.end(), image.begin(), image.end());
        HostRun r = RunHost(args, dir / "home", dir);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "image view, 4:1 (zoom 4:1")) << r.out;
        EXPECT_LT(CommonestShare(dir / "demo" / "controls-view-4x.png"), 0.5);
    }
}

} // namespace

namespace {

// A home the settings cannot be written under (a regular file, a FIFO, a
// read-only settings file) is told once, with the file and the reason.
TEST_F(Program, AnUnwritableHomeIsToldOnce) {
    REQUIRE_1BIT_DIALOG();
    std::ofstream(dir / "plain") << "x";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::filesystem::path homes[] = {dir / "plain", dir / "fifo"};
    for (const auto& h : homes) {
        SCOPED_TRACE(h.string());
        HostRun r = Host({"--dialog", "1bit", "in.png", "--home", h.string(), "-e", "ok"});
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        const std::string line =
            "evkhost: the settings could not be saved to " + (h / "config" / "effects.ini").string() + ": ";
        EXPECT_EQ(Count(r.err, line), 1u) << r.err;
    }
    HostRun r = Host({"--dialog", "1bit", "-e", "ok", "in.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::filesystem::permissions(Ini(), std::filesystem::perms::owner_read);
    r = Host({"--dialog", "1bit", "-e", "set ThresholdValue 77", "-e", "ok", "in.png"});
    std::filesystem::permissions(Ini(), std::filesystem::perms::owner_all);
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_EQ(
        Count(r.err, "the settings could not be saved to " + Ini().string() + ": the file is read-only"), 1u)
        << r.err;
}

} // namespace

namespace {

// The curve steps take levels 0..255 only (refused before the run, exit 2),
// and a press tells what it hit: the curve, a node, or nothing.
TEST_F(Program, CurvePressTakesLevelsOfTheGraphAndTellsWhatItHit) {
    const struct {
        std::vector<std::string> steps;
        int code;
        std::string expected; // in stdout, or in stderr for a refused script
    } cases[] = {
        {{"curve-press 300 300"}, 2, "curve-press: write curve-press <x> <y> (levels 0..255, y up)"},
        {{"curve-press -1 10"}, 2, "curve-press: write curve-press <x> <y> (levels 0..255, y up)"},
        {{"curve-press 10 255.5"}, 2, "curve-press: write curve-press <x> <y> (levels 0..255, y up)"},
        {{"curve-press 128 128", "curve-drag 256 0"}, 2, "curve-drag: write curve-drag <x> <y>"},
        {{"curve-press 128 128"}, 0, "> curve-press 128 128\n  pressed on the curve\n"},
        {{"curve-press 128 128", "curve-press 129 127"},
         0,
         "> curve-press 129 127\n  pressed on a node: selected it\n"},
        {{"curve-press 128 128", "curve-press 128 20"}, 0, "> curve-press 128 20\n  pressed on nothing\n"},
        {{"curve-press 0 200"}, 0, "> curve-press 0 200\n  pressed on nothing\n"},
        {{"curve-press 255 0", "curve-drag 128 200", "curve-release"},
         0,
         "> curve-press 255 0\n  pressed on nothing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps.back());
        std::vector<std::string> args = {"--dialog", "duotone", "in.png"};
        for (const auto& s : c.steps)
            args.insert(args.end(), {"-e", s});
        args.insert(args.end(), {"-e", "cancel"});
        HostRun r = Host(args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_TRUE(Contains(c.code ? r.err : r.out, c.expected)) << r.out << r.err;
        if (c.code) {
            EXPECT_FALSE(Contains(r.out, "pressed")) << r.out;
        }
    }
    // --help says so, every line of a step's help under its syntax.
    HostRun help = Host({"--help"});
    EXPECT_TRUE(Contains(
        help.out, "select it;\n        says whether it pressed on the curve, on a node or on nothing\n"))
        << help.out;
}

} // namespace
