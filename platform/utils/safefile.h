// The one way files are read and written here.
//
// Reading: only a regular file is read. The file is opened without blocking
// (a FIFO or device opened for reading would otherwise wait for a writer) and
// refused at once when it is no regular file, or beyond the reader's limit.
//
// Writing: new contents go to a temporary of the target
// (".<name>.evk-tmp-XXXXXX" in the target's folder: the mark is this
// program's, no file of the user's has such a name), locked by its writer
// from its creation to its rename, synced, given the target's permissions (a
// new file: 0666 less the umask) and renamed over the target. A temporary
// that no writer holds locked was left by a writer that died; the next write
// of the target removes it, and nothing else. A target that is a symbolic
// link is written through the link: the file the link names is replaced and
// the link stays.
//
// Every writer keeps, with the reason (WriteProblem), a target that is no
// regular file, a chain of links without an end (a loop), and a file that is
// read-only: one whose permissions grant the running user no write (for the
// superuser, whom the system lets write anything: one without any write bit,
// so a file of mode 0444 is read-only for everyone). Replacing it would
// need only the folder's permission; it is kept all the same.
//
// Updating: a read-modify-write holds an UpdateLock for the target, an
// exclusive lock (flock) on the folder that holds the file the target names.
// Renames inside the folder leave the folder itself, so every writer of the
// target locks the same thing whatever renames happen meanwhile, and (where
// the folder can be read) no lock file is left beside the target. A folder
// that may be written but not read (mode 0333) cannot be opened to be
// locked: its lock file ".evk-update-lock" stands for it (made once, and
// kept), and an update of a folder that can be opened holds that file's lock
// too where it exists.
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

// The reasons a writer gives for a target it keeps.
inline constexpr char kReadOnlyProblem[] = "the file is read-only";
inline constexpr char kLoopProblem[] = "it is a loop of symbolic links";

// Why a write of path is refused before anything is written ("" when it
// goes ahead): no name, a path the system cannot use (PathLimitProblem), a
// loop of links (kLoopProblem), no regular file ("it is a folder, not a
// file"), a read-only file (kReadOnlyProblem).
std::string WriteProblem(const std::string& path);

// Writes path as described above. Returns "" or why the file was not
// written (WriteProblem's reasons first); the target is then as it was and
// no temporary is left. A filler's exception removes the temporary and
// passes through.
std::string WriteAtomically(const std::string& path, const Filler& fill);
std::string WriteAtomically(const std::string& path, std::string_view data);

// Why the last WriteAtomically of this thread that failed did so, and
// forgets it ("" when none failed since the last call): for callers whose
// writer reports only success or failure.
std::string TakeLastWriteProblem();

// Writes all of data to fd; false (errno set) on failure.
bool WriteAll(int fd, std::string_view data);

// Holds the update lock of path for the life of the object (waiting for
// other holders). Held() is false, with the reason in Problem(), when no lock
// can be taken: the folder does not exist or cannot be reached, or it cannot
// be read and its lock file cannot be made. The write of such an update
// fails on its own except where the lock file alone is at fault (a lock file
// that is no regular file, or one the user cannot open): a caller that must
// not update unlocked refuses the update when Held() is false.
// Updates of one folder must not be nested.
class UpdateLock {
public:
    explicit UpdateLock(const std::string& path);
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    bool Held() const { return fd_ >= 0 || lockFileFd_ >= 0; }
    const std::string& Problem() const { return problem_; }

private:
    int fd_ = -1;         // the folder
    int lockFileFd_ = -1; // its lock file
    std::string problem_;
};

// Why a path cannot be used at all on this system ("" when it can): longer
// than PATH_MAX, or with a component longer than NAME_MAX.
std::string PathLimitProblem(const std::string& path);

} // namespace SafeFile
