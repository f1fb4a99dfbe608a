// The evkhost program: command line, dialog runs, listings and the demo.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace evkhost {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitCheckFailed = 1; // a check step found another value
constexpr int kExitBadInput = 2;    // bad command line, image, script or dialog; or the dialog failed

struct Options {
    bool help = false;
    bool list = false;
    bool demo = false;
    std::vector<std::string> demoRows; // --demo-rows: the rows to run (empty: all)
    std::string dialog;                // name or identifier
    std::filesystem::path image;       // empty: the built-in test picture
    std::filesystem::path script;      // empty: none; "-": standard input
    std::vector<std::string> steps;    // -e steps, after the script's
    bool withRecord = true;            // the host passes a record of its own
    bool entry = false;                // run through the dialog's entry function
    bool prefill = true;               // EVKDlgInfo's Prefill flag
    bool verbose = false;              // print the properties read again after announcements
    std::filesystem::path home;        // EVK_HOME; empty: the user's own folders
    std::filesystem::path out;         // folder of relative draw files and of the demo
    // Options registered by a dialog's host file (host/extend.h): name ->
    // value ("" for a flag).
    std::map<std::string, std::string> extra;
};

// Reads the command line; false (with a message on err) when it is wrong.
bool ParseOptions(int argc, char** argv, Options& o, std::ostream& err);
std::string UsageText();

// Writes the preferences the run changed, then reports each settings write
// that failed since the last call and each preferences file that could not
// be read (the file and the reason) on err; true when there was one.
bool ReportUnsavedSettings(std::ostream& err);

int HostMain(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace evkhost
