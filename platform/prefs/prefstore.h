// The preference manager's value store, kept in a file of the user's
// configuration folder (GetUserProfileConfigDir, beside "effects.ini"):
// "preferences.ini".
//
// The file is UTF-16LE with its byte-order mark:
//     [Preferences]
//     <key>=<text>
//     ...
// one line per key, ended by CR LF. In keys and texts a backslash, a line
// break (\n, \r) and, in keys, "=" are written escaped: "\\", "\n", "\r",
// "\=".
//
// The file is read when the store is first used and again whenever it was
// replaced since (by this process or another one): every read sees the file
// as it is, and every write changes only its own key in the file as it is.
// A write holds the file's update lock while it reads the file, changes its
// key and replaces the file through the shared atomic writer, so concurrent
// writers of other keys keep each other's changes; a "preferences.ini" that
// is a symbolic link is written through the link.
//
// A line that is not of the form above (without "=", with a bad escape, a
// key given a second time, text before the header) is kept as it is: it
// gives no value, and writes leave it where it is (every line is written
// back with CR LF). A file that cannot be read at all (no permission, no
// regular file, more than a megabyte, not UTF-16LE text with its mark) gives
// every preference its default and is never replaced: a write then fails.
// Failed writes, and files that could not be read, are kept in a list that
// the host takes to tell its user (TakeProblems).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/strings/vtlstring.h"

namespace VtlPref::Detail {

// A file that could not be read, or a write that failed.
struct PrefStoreProblem {
    std::string path;
    std::string reason; // as a sentence part ("Permission denied", "it is a FIFO, not a file")
    bool reading = false;
};

class PrefFileStore {
public:
    using TextMap = std::unordered_map<VtlStringT, VtlStringT>;

    // The file of the configuration folder as GetUserProfileConfigDir names
    // it now; the store keeps that file until Open is called again.
    void Open();
    const std::string& GetPath();

    bool Read(const VtlStringT& key, VtlStringT* text);
    // False when the file was not written (the problem is listed).
    bool Write(const VtlStringT& key, const VtlStringT& text);
    // Writes text only while the key holds expected in the file (nothing
    // when it holds anything else, or nothing).
    bool Replace(const VtlStringT& key, const VtlStringT& expected, const VtlStringT& text);
    void Remove(const VtlStringT& key);
    void Clear();

    // Why the file in use could not be read ("" when it was read, or does
    // not exist).
    const std::string& ReadProblem() const { return problem_; }
    // The problems since the last call, oldest first; empties the list.
    std::vector<PrefStoreProblem> TakeProblems();

    // The texts of a well-formed file (every line of the form above, each
    // key once); false (and nothing) otherwise.
    static bool Parse(const std::string& bytes, TextMap* out);
    static std::string Format(const TextMap& texts);

private:
    struct Identity {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        bool operator==(const Identity& o) const;
    };

    // One line of the file: a key and its text, or a line kept as it is.
    struct Line {
        std::wstring raw;     // as read (a line that gives no value)
        bool isValue = false; // a key line, the first of its key
        VtlStringT key, text;
    };

    // Reads the file again when it is not the one read last.
    void Refresh();
    // Reads the file as it is now.
    void ReadNow();
    // Sets the key's line (or adds one) and writes the file; false when it
    // could not be replaced.
    bool SetAndSave(const VtlStringT& key, const VtlStringT& text);
    // Writes the lines to the file; false when it could not be replaced.
    bool Save();
    bool RefuseUnread();
    void Note(std::string reason, bool reading);
    Identity Stat() const;

    bool opened_ = false;
    std::string path_;
    Identity identity_;
    std::vector<Line> lines_;
    TextMap texts_;
    std::string problem_;
    std::vector<PrefStoreProblem> problems_;
};

} // namespace VtlPref::Detail
