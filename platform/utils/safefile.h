// The one way files are read and written here.
//
// Reading: only a regular file is read. The file is opened without blocking
// (a FIFO or device opened for reading would otherwise wait for a writer) and
// refused at once when it is no regular file, or beyond the reader's limit.
//
// Writing: new contents go to a temporary of the target (".<name>.XXXXXX" in
// the target's folder), locked by its writer from its creation to its rename,
// synced, given the target's permissions (a new file: 0666 less the umask)
// and renamed over the target. A temporary that no writer holds locked was
// left by a writer that died; the next write of the target removes it. A
// target that is a symbolic link is written through the link: the file the
// link names is replaced and the link stays.
//
// Updating: a read-modify-write holds an UpdateLock for the target, an
// exclusive lock (flock) on the folder that holds the file the target names.
// Renames inside the folder leave the folder itself, so every writer of the
// target locks the same thing whatever renames happen meanwhile, and no lock
// file is left beside the target.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace SafeFile {

enum class ReadStatus { Ok, Missing, NotRegular, TooLarge, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    std::string problem; // why it was not read, for messages ("it is a FIFO, not a file")
    explicit operator bool() const { return status == ReadStatus::Ok; }
};

// Opens a regular file for reading (close-on-exec, blocking reads once open);
// -1 with the reason in problem (and status) otherwise.
int OpenForReading(const std::string& path, ReadResult& result);

// Reads the whole regular file, refusing one beyond limit bytes.
ReadResult ReadWhole(const std::string& path, size_t limit, std::string& out);

// Why the path names no regular file that can be read ("" when it does, or
// when it does not exist).
std::string NotAFileProblem(const std::string& path);

// The path that a write of path replaces: the file named by the chain of
// symbolic links that path is (path itself when it is no link).
std::string ResolveTarget(const std::string& path);

// Writes the temporary: fd is open for writing at its start, tmp its path
// (for writers that open it by name). Returns "" or why it failed.
using Filler = std::function<std::string(int fd, const std::string& tmp)>;

// Writes path as described above. Returns "" or why the file was not
// written; the target is then as it was and no temporary is left. A
// filler's exception removes the temporary and passes through.
std::string WriteAtomically(const std::string& path, const Filler& fill);
std::string WriteAtomically(const std::string& path, std::string_view data);

// Writes all of data to fd; false (errno set) on failure.
bool WriteAll(int fd, std::string_view data);

// Holds the update lock of path for the life of the object (waiting for
// other holders). Held() is false when the folder cannot be opened (it does
// not exist): the update then goes ahead unlocked, and fails on its own.
// Updates of one folder must not be nested.
class UpdateLock {
public:
    explicit UpdateLock(const std::string& path);
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Why a path cannot be used at all on this system ("" when it can): longer
// than PATH_MAX, or with a component longer than NAME_MAX.
std::string PathLimitProblem(const std::string& path);

} // namespace SafeFile
