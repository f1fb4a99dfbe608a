/*
 * Turns a command line into one run of the host: HostMain parses the options, settles where
 * settings are kept, joins the dialog library to the resource chain and then picks a single mode.
 * The usual mode, RunDialog, checks its input before it opens anything, then lets a ScriptPlayer
 * drive the dialog and maps the player's outcome to an exit code. ListDialogs opens dialogs just
 * long enough to print their names and cancels them. The settings folder is shared through the
 * EVK_HOME variable, so it has to be set, and the preference store reopened, before a dialog is
 * created.
 */
#include "host/run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <utility>

#include "evk_manager.h"
#include "host/host_manager.h"
#include "evk_module.h"
#include "evk_params.h"
#include "host/app.h"
#include "host/demo.h"
#include "host/dialogs.h"
#include "host/extend.h"
#include "host/imageio.h"
#include "host/player.h"
#include "host/script.h"
#include "host/testimage.h"
#include "platform/prefs/prefmanager.h"
#include "platform/raster/rip.h"
#include "platform/config/config.h"
#include "platform/utils/safefile.h"
#include "platform/win32/profile_status.h"

namespace evkhost {

// The text is a raw string with one marker, which is replaced by the help of the registered
// extension options. The marker must stay in the string: if find failed, replace would throw
// std::out_of_range.
std::string UsageText() {
    std::string text = R"(Usage: evkhost [options] [IMAGE]
Runs one of the library's dialogs on an image, played by a script, as the
suite's layouts would play it.

  -d, --dialog NAME|ID  the dialog: 1bit (131), gray8 (136), gray16 (137),
                        crop (133), paletted (74), duotone (130), resample (132)
  -i, --image FILE      a PNG or JPEG image (or give it as IMAGE); without
                        one, the host's own test picture (2000 x 1500)
  -s, --script FILE     the script ("-": standard input)
  -e, --step STEP       one script step; repeat it; runs after the script's steps
      --no-record       let the dialog manager make (and free) the record; the
                        record's fields are then not shown
      --entry           run through the dialog's exported entry function
                        instead of CEVKDlgManager::DoDialogUI
      --no-prefill      pass Prefill 0 in the call's options
  -v, --verbose         under each announcement, print the properties read
                        again because of it (the ones the script has read
                        so far, as a layout's controls would)
      --home DIR        keep settings ("effects.ini") and user folders under DIR
                        (sets EVK_HOME); default: EVK_HOME when it is set, else
                        the user's own folders
      --out DIR         folder for draw steps with relative file names, and
                        the demo's output folder (default for --demo: demo-out)
      --list            list the properties and commands of every dialog (with
                        --dialog: of that one), read from its data source; runs
                        in a scratch home unless --home or EVK_HOME is given
      --demo            run the built-in demo on the test picture (or IMAGE):
                        each built dialog over its choices (every 1-bit
                        method and screen, grayscale weightings, ...); each
                        result saved as a PNG of its own type, and a
                        captioned contact sheet, in the --out folder;
                        settings go to <out>/home unless --home or EVK_HOME
                        is given
      --demo-rows LIST  with --demo: only these rows of the sheet, by name,
                        separated by commas (1bit, gray, paletted, crop,
                        duotone, resample, controls)
@EXTENSIONS@  -h, --help            this text

The run prints every announcement of the data source as it happens, and at
the end the result code, the record's fields and where "effects.ini" and the
preferences (kept from one run to the next) are.

Exit codes: 0 the script ran; 1 a check step failed (the dialog was cancelled);
2 bad command line, image, script, dialog name or value, the dialog did not
run (nothing is saved to "effects.ini" then), the dialog was accepted but
its settings could not be written, or "preferences.ini" could not be read or a
preference could not be written (the message names the file and the reason).

)";
    const std::string marker = "@EXTENSIONS@";
    text.replace(text.find(marker), marker.size(), ExtensionOptionHelp());
    text += "The record: unless --no-record is given, the host passes a record of its own:\n";
    // A dialog is listed here only if it can make a record and has help text for it.
    for (const DialogRow& r : Dialogs())
        if (r.makeRecord && r.recordHelp) text += "  " + std::string(r.name) + ": " + r.recordHelp + "\n";
    text += "\n";
    return text;
}

// Gathers write failures and preference problems, prints them without repeats and returns true if
// there was at least one. RunDialog turns that into the bad-input exit code even though the dialog
// itself went well.
bool ReportUnsavedSettings(std::ostream& err) {
    // Now, not at unload, so that a preference that cannot be written is told.
    CAppPrefManager& prefs = CAppPrefManager::GetInstance();
    // Must come before the failures are collected, or a preference that fails to be written here
    // would be missed.
    prefs.WriteBack();
    auto failures = Win32Profile::TakeWriteFailures();
    std::vector<std::pair<std::string, std::string>> unread;
    for (auto& p : prefs.TakeStoreProblems()) {
        if (p.reading)
            unread.emplace_back(p.path, p.reason);
        else
            failures.push_back({p.path, p.reason});
    }
    // Every key written to the file failed alike: each file and reason is told once.
    std::set<std::pair<std::string, std::string>> told;
    // Paths whose write failure was told. A file that could be neither read nor written is then
    // reported once, as unsaved, because the read message would add little.
    std::set<std::string> unsaved;
    for (const auto& f : failures)
        if (told.insert({f.path, f.reason}).second) {
            // The insert succeeds only for a new pair of path and reason. Ten keys failing on one
            // file for one reason give one line; a second reason for that file gives another.
            err << "evkhost: the settings could not be saved to " << f.path << ": " << f.reason << "\n";
            unsaved.insert(f.path);
        }
    // A file that could not be read gave the defaults in place of its values
    // (it is left as it is); told once, unless a write of it was told.
    for (const auto& [path, reason] : unread)
        if (!unsaved.count(path) && told.insert({path, reason}).second)
            err << "evkhost: the settings could not be read from " << path << ": " << reason
                << " (it is left as it is; the defaults were used)\n";
    // Looks at the collected lists, not at what was printed, so leaving out repeats cannot change
    // the result.
    return !failures.empty() || !unread.empty();
}

namespace {

// Moves the caller's index on to the value, so the option loop does not read it again as an
// option. The next argument is taken whatever it looks like, which lets "-s -" name standard
// input. At the end of the line the index stays put and the message can name the option.
bool NeedValue(int& i, int argc, char** argv, std::string& value, std::ostream& err) {
    if (i + 1 >= argc) {
        err << "evkhost: " << argv[i] << " needs a value\n";
        return false;
    }
    value = argv[++i];
    return true;
}

// The same number means different things by dialog. For 74, 130 and 132 a cancel is 0 and 2 is a
// failure; for the others 2 covers both. So 2 reads "2 (failed)" for dialog 74 but "2 (not
// accepted, or failed)" for 133, while 0 from 133 is printed bare.
std::string ResultText(int id, int result) {
    if (result == 1) return "1 (accepted)";
    bool zeroMeansCancel = id == 74 || id == 130 || id == 132;
    if (result == 0 && zeroMeansCancel) return "0 (not accepted)";
    if (result == 2 && !zeroMeansCancel) return "2 (not accepted, or failed)";
    if (result == 2) return "2 (failed)";
    return std::to_string(result);
}

// The image of the run: the file's, or the host's test picture.
RasterPtr LoadSource(const Options& o, std::ostream& err) {
    if (!o.image.empty()) return ReadImageFile(o.image);
    RgbPicture p = MakeTestPicture();
    // The lambda refers to the local picture, so it may be called only while this function runs.
    // Pixels are packed three bytes each, row by row: in a picture 2000 wide, x = 2, y = 1 starts
    // at byte (2000 + 2) * 3 = 6006. The top byte 0xFF makes the pixel opaque.
    return MakeImageFromPixels(1, p.width, p.height, kDefaultDotsPerKm, [&p](int x, int y) {
        const uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
        return 0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    });
}

// 16 shifted left by 20 bits is 16777216 bytes, the limit for a script file read whole into
// memory.
constexpr size_t kMaxScriptBytes = size_t(16) << 20;

// Whether the settings files (and their temporaries) have paths the system
// can use; says why not when they have none.
bool SettingsPathsUsable(std::ostream& err) {
    const std::string dir = VtlPlatform::ToUtf8(GetUserProfileConfigDir().str());
    // The second name has the shape of the temporary file and is the longer one, so a folder can
    // pass with "effects.ini" and still fail here.
    for (const char* name : {"effects.ini", ".preferences.ini.evk-tmp-XXXXXX"}) {
        const std::string path = dir + (dir.empty() || dir.back() != '/' ? "/" : "") + name;
        const std::string problem = SafeFile::PathLimitProblem(path);
        if (problem.empty()) continue;
        err << "evkhost: the settings cannot be kept in " << dir << ": " << problem << "\n";
        return false;
    }
    return true;
}

// Builds one list from the script file or standard input, followed by the -e steps. Errors are
// collected instead of stopping at the first, so the user sees them together; one error is enough
// to refuse the run. An unreadable file returns at once.
bool ReadSteps(const Options& o, std::vector<Step>& steps, std::ostream& err) {
    std::vector<ScriptError> errors;
    if (!o.script.empty()) {
        if (o.script == "-") {
            steps = ParseScript(std::cin, "<stdin>", errors);
        } else {
            std::string text;
            SafeFile::ReadResult read = SafeFile::ReadWhole(o.script.string(), kMaxScriptBytes, text);
            if (!read) {
                err << "evkhost: cannot read the script " << o.script.string() << ": " << read.problem
                    << "\n";
                return false;
            }
            std::istringstream in(text);
            steps = ParseScript(in, o.script.string(), errors);
        }
    }
    for (size_t i = 0; i < o.steps.size(); ++i) {
        Step s;
        try {
            // A false result means the text held no step, so nothing is added. The origin counts
            // from 1: the second -e option is reported as "-e", 2.
            if (ParseLine(o.steps[i], Origin{"-e", int(i + 1)}, s)) steps.push_back(std::move(s));
        } catch (const ScriptError& e) {
            errors.push_back(e);
        }
    }
    // Runs on the joined list, because an order problem can lie between the script's steps and
    // those given with -e.
    CheckStepOrder(steps, errors);
    for (const auto& e : errors)
        err << "evkhost: " << e.what() << "\n";
    return errors.empty();
}

// Refuses bad input first, in order of cost: names, steps, paths and options come before the image
// is loaded, and the application is created last. From there on the dialog runs, the record is
// printed and freed, and the player's outcome decides the exit code.
int RunDialog(const Options& o, std::ostream& out, std::ostream& err) {
    const DialogRow* row = FindDialog(o.dialog);
    if (!row) {
        std::vector<std::wstring> names;
        for (const auto& r : Dialogs())
            names.push_back(VtlPlatform::FromUtf8(r.name));
        // The allowed distance grows with the word: an 8-letter name may differ by 4, and anything
        // under 6 letters by 2. At most one suggestion is asked for.
        auto near =
            NearestNames(VtlPlatform::FromUtf8(o.dialog), names, 1, std::max<size_t>(2, o.dialog.size() / 2));
        err << "evkhost: unknown dialog \"" << o.dialog << "\"";
        if (!near.empty()) err << " (nearest: " << VtlPlatform::ToUtf8(near[0]) << ")";
        err << "; dialogs: " << DialogNames() << "\n";
        return kExitBadInput;
    }
    std::vector<Step> steps;
    if (!ReadSteps(o, steps, err)) return kExitBadInput;
    if (!SettingsPathsUsable(err)) return kExitBadInput;
    CLR_COLORSPEC paint, paper;
    if (!ReadColourOptions(o, paint, paper, err)) return kExitBadInput;
    if (o.entry && !row->runEntry) {
        err << "evkhost: the " << row->name << " dialog has no entry function\n";
        return kExitBadInput;
    }
    if (o.entry && !o.withRecord) {
        err << "evkhost: an entry function always runs on the caller's record; --entry and --no-record "
               "exclude "
               "each other\n";
        return kExitBadInput;
    }

    RasterPtr image;
    try {
        image = LoadSource(o, err);
    } catch (const ImageError& e) {
        err << "evkhost: " << e.what() << "\n";
        return kExitBadInput;
    }
    if (!o.out.empty()) {
        std::error_code ec;
        // A folder that already exists is not an error for this call, so an output folder can be
        // used again.
        std::filesystem::create_directories(o.out, ec);
        if (ec) {
            err << "evkhost: cannot make the folder " << o.out.string() << ": " << ec.message() << "\n";
            return kExitBadInput;
        }
    }
    out << "image: " << (o.image.empty() ? std::string("(test picture)") : o.image.string()) << ", "
        << RIPGetWidth(image.get()) << " x " << RIPGetHeight(image.get()) << ", "
        << ImageTypeName(RIPGetImageType(image.get())) << "\n";
    out << "dialog: " << row->name << " (" << row->id << "), " << row->title << "\n";

    HostApplication app;
    ScriptPlayer player(std::move(steps), out, err, o.out);
    player.SetResultImage(row->resultImage);
    player.SetSourceImage(image.get());
    player.SetVerbose(o.verbose);
    // Captures the player by reference, so both registrations below drive the same object and its
    // state carries over between dialogs.
    DialogPlayer play = [&player](DialogSession& s) { player(s); };
    app.ui().RegisterDialogPlayer(WCmnUI_Guid(row->guid), play);
    // A dialog with another id, opened from inside the run, also reaches this player, which
    // cancels it instead of leaving it without a player.
    app.ui().SetFallbackPlayer(play);

    HostDlgManager manager(app.GetAppDataContext());
    manager.SetPaintColor(paint);
    manager.SetPaperColor(paper);
    CEVKDlgManager::Initialize();

    void* record = nullptr;
    if (o.withRecord && row->makeRecord) {
        record = row->makeRecord(image.get());
        if (!record) {
            err << "evkhost: no record could be made for the " << row->name << " dialog\n";
            // The manager is already initialised here, so this early return has to shut it down as
            // the normal path does.
            manager.Shutdown();
            return kExitBadInput;
        }
    }
    EVKDlgInfo info{};
    // Fills in the defaults, so the prefill option and the record must be set after it or they
    // could be overwritten.
    CEVKDlgManagerBase::InitializeDlgInfo(&info, manager.GetIniFileName());
    if (!o.prefill) info.Prefill = 0;
    info.record = record;

    // The result is dropped on purpose: it clears failures noted before the dialog ran, so that
    // ReportUnsavedSettings tells of this run.
    Win32Profile::TakeWriteFailures();
    int result;
    if (o.entry) {
        result = row->runEntry(app.GetAppDataContext(), record, image.get());
    } else {
        const int32_t w = RIPGetWidth(image.get()), h = RIPGetHeight(image.get());
        // Fields are left, top, right, bottom, with rows counted from the bottom and both ends
        // included. The 2000 x 1500 test picture gives 0, 1499, 1999, 0.
        RECT whole{0, h - 1, w - 1, 0};
        const auto id = static_cast<CEVKDlgManagerBase::EVKD>(row->id);
        result = manager.DoDialogUI(id, image.get(), &whole, &info);
    }
    manager.Shutdown();

    out << "result: " << ResultText(row->id, result) << "\n";
    if (record && row->printRecord)
        row->printRecord(record, out);
    else if (!record)
        out << "record: made and freed by the dialog manager\n";
    out << "effects.ini: " << VtlPlatform::ToUtf8(manager.GetIniFileName()) << "\n";
    out << "preferences: " << CAppPrefManager::GetInstance().GetStorePath() << "\n";
    // The record belongs to this function. It is freed after printing and before the switch, so
    // the returns below need no cleanup of their own.
    if (record && row->freeRecord) row->freeRecord(record);

    // The script's outcome is judged before the settings, so a failed check keeps its own exit
    // code even if a settings file could not be written as well.
    switch (player.Outcome()) {
    case PlayOutcome::NotRun:
        err << "evkhost: the " << row->name << " dialog did not open (result " << result << ")\n";
        return kExitBadInput;
    case PlayOutcome::Error:
        err << "evkhost: " << player.ErrorMessage() << "\n";
        return kExitBadInput;
    case PlayOutcome::CheckFailed:
        err << "evkhost: " << player.ErrorMessage() << "\n";
        return kExitCheckFailed;
    case PlayOutcome::Accepted:
    case PlayOutcome::Cancelled:
        break;
    }
    // Reached after an accepted or a cancelled dialog. The dialog's result has been printed by
    // then, yet unsaved or unreadable settings still make the exit code non-zero.
    if (ReportUnsavedSettings(err)) return kExitBadInput;
    return kExitOk;
}

// A scratch folder for a listing, so that it leaves the user's settings alone.
std::filesystem::path MakeScratchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "evkhost-list-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable copy
    // that ends in a zero byte. An empty path reports failure.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) return {};
    return std::filesystem::path(buf.data());
}

// Opens each chosen dialog on a small picture, prints what its data sources register and cancels
// it. A dialog that does not open is noted in the listing and the loop goes on.
int ListDialogs(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<const DialogRow*> rows;
    if (!o.dialog.empty()) {
        const DialogRow* row = FindDialog(o.dialog);
        if (!row) {
            err << "evkhost: unknown dialog \"" << o.dialog << "\"; dialogs: " << DialogNames() << "\n";
            return kExitBadInput;
        }
        rows.push_back(row);
    } else {
        for (const auto& r : Dialogs())
            rows.push_back(&r);
    }
    std::filesystem::path scratch;
    const char* envHome = std::getenv("EVK_HOME");
    // An EVK_HOME that is set but empty counts as not set. A folder chosen by the user is used as
    // it is and is not removed at the end, since scratch then stays empty.
    if (o.home.empty() && !(envHome && *envHome)) {
        scratch = MakeScratchHome();
        if (!scratch.empty()) {
            ::setenv("EVK_HOME", scratch.c_str(), 1);
            // The store may already be open in the earlier folder, so it has to be reopened after
            // the variable changes.
            CAppPrefManager::GetInstance().ReopenStore(); // preferences too
        }
    }
    RgbPicture p = MakeTestPicture(64, 48);
    RasterPtr image = MakeImageFromPixels(1, p.width, p.height, kDefaultDotsPerKm, [&p](int x, int y) {
        const uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
        return 0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    });
    int missing = 0;
    for (const DialogRow* row : rows) {
        out << row->name << " (" << row->id << "): " << row->title << ", dialog "
            << VtlPlatform::ToUtf8(row->guid) << "\n";
        HostApplication app;
        bool opened = false;
        app.ui().SetFallbackPlayer([&](DialogSession& s) {
            // A dialog opened from inside the listed one comes back to this same player. The flag
            // cancels it, so it is not listed under the wrong name.
            if (opened) {
                s.End(false);
                return;
            }
            opened = true;
            try {
                for (IDataSource* ds : s.Context()->GetDataSources())
                    PrintRegisteredNames(ds, out);
                if (row->listOffers) row->listOffers(s.Context(), out);
            } catch (const std::exception& e) {
                // The error goes into the listing and does not leave the player, so the session is
                // still ended below.
                out << "  (cannot read the data source: " << e.what() << ")\n";
            }
            s.End(false);
        });
        CEVKDlgManager manager(app.GetAppDataContext());
        CEVKDlgManager::Initialize();
        void* record = row->makeRecord ? row->makeRecord(image.get()) : nullptr;
        EVKDlgInfo info{};
        CEVKDlgManagerBase::InitializeDlgInfo(&info, manager.GetIniFileName());
        info.record = record;
        const auto id = static_cast<CEVKDlgManagerBase::EVKD>(row->id);
        int result = manager.DoDialogUI(id, image.get(), nullptr, &info);
        manager.Shutdown();
        if (record && row->freeRecord) row->freeRecord(record);
        if (!opened) {
            out << "  (not available: the dialog did not open; result " << result << ")\n";
            ++missing;
        }
    }
    if (!scratch.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    // Fails only when no dialog opened. With six of seven missing the listing still counts as a
    // success, while a single named dialog that does not open gives the bad-input code.
    return missing == int(rows.size()) ? kExitBadInput : kExitOk;
}

} // namespace

// Reads the arguments from left to right into o and stops at the first error, which it has then
// reported. Built-in names are tested before registered ones; a word that is no option becomes the
// image.
bool ParseOptions(int argc, char** argv, Options& o, std::ostream& err) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], v;
        if (a == "-h" || a == "--help")
            o.help = true;
        else if (a == "--list")
            o.list = true;
        else if (a == "--demo")
            o.demo = true;
        else if (a == "--demo-rows") {
            if (!NeedValue(i, argc, argv, v, err)) return false;
            // A repeated option replaces the earlier list and does not add to it.
            o.demoRows.clear();
            size_t pos = 0;
            while (pos <= v.size()) {
                size_t end = v.find(',', pos);
                if (end == std::string::npos) end = v.size();
                // Empty parts are skipped: "1bit,,gray" gives two rows. After the last part pos
                // becomes the length plus one, which ends the loop; a lone "," leaves the list
                // empty and is refused below.
                if (end > pos) o.demoRows.push_back(v.substr(pos, end - pos));
                pos = end + 1;
            }
            if (o.demoRows.empty()) {
                err << "evkhost: --demo-rows needs at least one row name\n";
                return false;
            }
        } else if (a == "--no-record")
            o.withRecord = false;
        else if (a == "--entry")
            o.entry = true;
        else if (a == "--no-prefill")
            o.prefill = false;
        else if (a == "-v" || a == "--verbose")
            o.verbose = true;
        else if (a == "-d" || a == "--dialog") {
            if (!NeedValue(i, argc, argv, o.dialog, err)) return false;
        } else if (a == "-i" || a == "--image") {
            if (!NeedValue(i, argc, argv, v, err)) return false;
            o.image = v;
        } else if (a == "-s" || a == "--script") {
            if (!NeedValue(i, argc, argv, v, err)) return false;
            o.script = v;
        } else if (a == "-e" || a == "--step") {
            if (!NeedValue(i, argc, argv, v, err)) return false;
            o.steps.push_back(v);
        } else if (a == "--home") {
            if (!NeedValue(i, argc, argv, v, err)) return false;
            o.home = v;
        } else if (a == "--out") {
            if (!NeedValue(i, argc, argv, v, err)) return false;
            o.out = v;
        } else if (const OptionType* t = FindOptionType(a)) {
            if (t->functions.valueName) {
                if (!NeedValue(i, argc, argv, v, err)) return false;
            } else {
                v.clear();
            }
            // The entry is made even for an option without a value, because HostMain acts on its
            // presence.
            o.extra[a] = v;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            err << "evkhost: unknown option " << a << " (see --help)\n";
            return false;
        } else if (o.image.empty()) {
            o.image = a;
        } else {
            err << "evkhost: more than one image given (" << o.image.string() << ", " << a << ")\n";
            return false;
        }
    }
    return true;
}

// The order of the steps is a contract: help is answered before settings or the library are
// touched, the home is set before a mode can use it, and captions are loaded before a dialog
// opens.
int HostMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // ParseOptions tests its own names first, so an extension called "--list" could not be
    // reached. A clash therefore ends the program before the options are read.
    const auto clashes = RegistrationClashes(
        {"set", "call", "print", "check", "draw", "save", "ok", "cancel"},
        {"-h", "--help", "--list", "--demo", "--demo-rows", "--no-record", "--entry", "--no-prefill", "-d",
         "--dialog", "-i", "--image", "-s", "--script", "-e", "--step", "--home", "--out"});
    for (const auto& c : clashes)
        err << "evkhost: " << c << "\n";
    if (!clashes.empty()) return kExitBadInput;
    Options o;
    if (!ParseOptions(argc, argv, o, err)) return kExitBadInput;
    if (o.help) {
        out << UsageText() << ScriptSyntaxHelp();
        return kExitOk;
    }
    if (!o.home.empty()) {
        std::error_code ec;
        // Made absolute so that the variable does not depend on the current folder; if that fails,
        // the path is used as given.
        std::filesystem::path home = std::filesystem::absolute(o.home, ec);
        ::setenv("EVK_HOME", (ec ? o.home : home).c_str(), 1);
        // The preferences were opened in the folder of the start: move them.
        CAppPrefManager::GetInstance().ReopenStore();
    }
    // The library was loaded with the program; put it into the resource chain once.
    if (!PmxEVK::IsModuleInitialized()) {
        err << "evkhost: the dialog library did not initialise when it was loaded\n";
        return kExitBadInput;
    }
    try {
        PmxEVKInitModule();
    } catch (...) {
        err << "evkhost: the dialog library could not join the resource chain\n";
        return kExitBadInput;
    }
    LoadHostCaptions();
    // A registered option with a mode of its own takes over the run and comes before --list and
    // --demo. Options without a mode are left for the mode that runs.
    for (const auto& [name, value] : o.extra)
        if (const OptionType* t = FindOptionType(name); t && t->functions.mode)
            return t->functions.mode(o, out, err);
    if (o.list) return ListDialogs(o, out, err);
    if (o.demo) return RunDemo(o, out, err);
    if (o.dialog.empty()) {
        err << "evkhost: no dialog given; use --dialog NAME, --demo or --list (see --help)\n";
        return kExitBadInput;
    }
    return RunDialog(o, out, err);
}

} // namespace evkhost
