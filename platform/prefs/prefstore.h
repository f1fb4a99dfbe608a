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
// is a symbolic link is written through the link. A file
// that does not read back as the form above (wrong mark or header, a line
// without "=", a bad escape, a key given twice, a NUL or an unpaired
// surrogate, more than a megabyte) is taken as empty, so every preference
// keeps its default, and is replaced by the next write.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <unordered_map>

#include "platform/strings/vtlstring.h"

namespace VtlPref::Detail {

class PrefFileStore {
public:
    using TextMap = std::unordered_map<VtlStringT, VtlStringT>;

    // The file of the configuration folder as GetUserProfileConfigDir names
    // it now; the store keeps that file until Open is called again.
    void Open();
    const std::string& GetPath();

    bool Read(const VtlStringT& key, VtlStringT* text);
    void Write(const VtlStringT& key, const VtlStringT& text);
    void Remove(const VtlStringT& key);
    void Clear();

    // The file's texts, parsed; false (and nothing) when the file is damaged.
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

    // Reads the file again when it is not the one read last.
    void Refresh();
    // Reads the file as it is now.
    void ReadNow();
    // Writes the texts to the file; false when it could not be replaced.
    bool Save();
    Identity Stat() const;

    bool opened_ = false;
    std::string path_;
    Identity identity_;
    TextMap texts_;
};

} // namespace VtlPref::Detail
