#include "platform/utils/safefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SafeFile {

namespace {

std::string KindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

std::string NotRegularText(mode_t mode) {
    return "it is " + KindName(mode) + ", not a file";
}

mode_t CurrentUmask() {
    // Read without changing it (umask() would set it process-wide).
    FILE* f = std::fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (!f) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        unsigned int m;
        if (std::sscanf(line, "Umask: %o", &m) == 1) {
            mask = static_cast<mode_t>(m & 0777);
            break;
        }
    }
    std::fclose(f);
    return mask;
}

void SplitPath(const std::string& path, std::string& dir, std::string& base) {
    const size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary's name is "." + base + kMark + six letters or digits: the
// mark is this program's, so that no file of the user's is ever taken for a
// temporary. base is cut so that the name stays within NAME_MAX.
constexpr char kMark[] = ".evk-tmp-";
constexpr size_t kMarkSize = sizeof kMark - 1;
constexpr size_t kMaxBase = NAME_MAX - 1 - kMarkSize - 6;

// The lock file of a folder that cannot be opened to be locked itself.
constexpr char kLockName[] = ".evk-update-lock";

std::string TemporaryBase(std::string base) {
    if (base.size() > kMaxBase) base.resize(kMaxBase);
    return base;
}

bool IsTemporaryOf(const char* name, const std::string& base) {
    const size_t n = std::strlen(name);
    if (n != 1 + base.size() + kMarkSize + 6 || name[0] != '.' ||
        std::strncmp(name + 1, base.data(), base.size()) != 0 ||
        std::strncmp(name + 1 + base.size(), kMark, kMarkSize) != 0)
        return false;
    for (size_t i = 1 + base.size() + kMarkSize; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// Removes the temporaries of base in dir that no live writer holds locked.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    while (dirent* e = ::readdir(d)) {
        if (!IsTemporaryOf(e->d_name, base)) continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// A new temporary, locked by this writer; -1 (errno set) when none can be made.
int MakeLockedTemporary(const std::string& dir, const std::string& base, std::string& tmp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        tmp = dir + (dir == "/" ? "." : "/.") + base + kMark + "XXXXXX";
        const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // Between its creation and the lock another writer may have taken it
        // for a dead writer's and removed it: then make another one.
        struct stat held, named;
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(tmp.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The reason of a thread's last failed write. A plain buffer, not a string:
// a thread's string is destroyed when the thread ends, and the main thread's
// before the libraries' own destructors run, which may still write settings.
struct WriteProblemOfThread {
    char text[PATH_MAX + 256];
    size_t size;
};

WriteProblemOfThread& LastWriteProblemOfThread() {
    thread_local WriteProblemOfThread problem{};
    return problem;
}

void NoteLastWriteProblem(const std::string& problem) {
    WriteProblemOfThread& last = LastWriteProblemOfThread();
    last.size = std::min(problem.size(), sizeof last.text);
    std::memcpy(last.text, problem.data(), last.size);
}

// Whether an existing file's permissions grant the running user no write.
// For an ordinary user that is what the system answers (mode bits and any
// access list); the superuser, whom the system lets write any file, is
// granted write by any write bit of the mode, as it is granted execution by
// any execute bit: a file without one is read-only for everyone.
bool GrantsNoWrite(const std::string& path, const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & 0222) == 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

} // namespace

std::string PathLimitProblem(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return "the path is longer than the system allows (" + std::to_string(PATH_MAX - 1) + " bytes)";
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        if (to - from > NAME_MAX)
            return "a name in the path is longer than the system allows (" + std::to_string(NAME_MAX) +
                   " bytes): " + path.substr(from, 24) + "...";
        from = to + 1;
    }
    return {};
}

int OpenForReading(const std::string& path, ReadResult& result) {
    result = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        result.status = (e == ENOENT || e == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Failed;
        result.problem = std::strerror(e);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result.problem = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::NotRegular;
        result.problem = NotRegularText(st.st_mode);
        ::close(fd);
        return -1;
    }
    // Reads of a regular file do not block; clear the flag for the readers
    // that hand the descriptor on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result.status = ReadStatus::Ok;
    return fd;
}

ReadResult ReadWhole(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    ReadResult r;
    const int fd = OpenForReading(path, r);
    if (fd < 0) return r;
    struct stat st;
    if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        r.status = ReadStatus::TooLarge;
        r.problem = "the file is too large";
        return r;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.status = ReadStatus::Failed;
            r.problem = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > limit) {
            // The file grew beyond the limit while it was read.
            r.status = ReadStatus::TooLarge;
            r.problem = "the file is too large";
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!r) out.clear();
    return r;
}

std::string NotAFileProblem(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return NotRegularText(st.st_mode);
}

std::string ResolveTarget(const std::string& path) {
    std::string target = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return target;
        link.resize(static_cast<size_t>(n));
        if (link[0] != '/') {
            std::string dir, base;
            SplitPath(target, dir, base);
            link = (dir == "/" ? "/" : dir + "/") + link;
        }
        target = link;
    }
    return target;
}

std::string WriteProblem(const std::string& path) {
    if (path.empty()) return "no file name";
    std::string problem = PathLimitProblem(path);
    if (!problem.empty()) return problem;
    // A chain of links without an end (a loop, or more links than the system
    // follows) is refused as a whole: none of its links is replaced.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno == ELOOP ? std::string(kLoopProblem) : std::string(); // else a new file
    if (!S_ISREG(st.st_mode)) return NotRegularText(st.st_mode);
    if (GrantsNoWrite(path, st)) return kReadOnlyProblem;
    return {};
}

std::string TakeLastWriteProblem() {
    WriteProblemOfThread& last = LastWriteProblemOfThread();
    std::string problem(last.text, last.size);
    last.size = 0;
    return problem;
}

bool WriteAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Writes path as WriteAtomically describes.
std::string Write(const std::string& path, const Filler& fill) {
    std::string problem = WriteProblem(path);
    if (!problem.empty()) return problem;
    const std::string target = ResolveTarget(path);
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    std::string dir, base;
    SplitPath(target, dir, base);
    base = TemporaryBase(base);
    RemoveStaleTemporaries(dir, base);
    std::string tmp;
    const int fd = MakeLockedTemporary(dir, base, tmp);
    if (fd < 0) {
        const int e = errno;
        if (e != EACCES && e != EPERM && e != EROFS) return std::strerror(e);
        return "the folder " + dir + " cannot be written (" + std::strerror(e) + ")";
    }
    try {
        problem = fill(fd, tmp);
    } catch (...) {
        ::unlink(tmp.c_str());
        ::close(fd);
        throw;
    }
    // The target's mode once the temporary is filled (a filler that opens it
    // by name needs the writer's own permissions until then), else the file
    // keeps the private mode of a temporary.
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (problem.empty()) (void)::fchmod(fd, mode);
    // A filler that wrote through a descriptor of its own has closed it;
    // this one still reaches the same file.
    if (problem.empty() && ::fsync(fd) != 0) problem = std::strerror(errno);
    if (problem.empty() && ::rename(tmp.c_str(), target.c_str()) != 0) problem = std::strerror(errno);
    if (!problem.empty()) ::unlink(tmp.c_str());
    ::close(fd); // after the rename: the lock lasts until the file has its name
    if (!problem.empty()) return problem;
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

} // namespace

std::string WriteAtomically(const std::string& path, const Filler& fill) {
    std::string problem = Write(path, fill);
    if (!problem.empty()) NoteLastWriteProblem(problem);
    return problem;
}

std::string WriteAtomically(const std::string& path, std::string_view data) {
    return WriteAtomically(path, [data](int fd, const std::string&) -> std::string {
        return WriteAll(fd, data) ? std::string() : std::string(std::strerror(errno ? errno : EIO));
    });
}

namespace {

// Takes the lock of fd, waiting for other holders; false (errno set) when it
// cannot be taken.
bool LockExclusively(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Opens the lock file of dir (made when create is set); -1 (errno set) when
// there is none or it is no regular file.
int OpenLockFile(const std::string& dir, bool create) {
    const std::string name = dir + (dir == "/" ? "" : "/") + kLockName;
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    const int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

UpdateLock::UpdateLock(const std::string& path) {
    if (path.empty()) {
        problem_ = "no file name";
        return;
    }
    std::string dir, base;
    SplitPath(ResolveTarget(path), dir, base);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        if (!LockExclusively(dfd)) {
            problem_ = std::strerror(errno);
            ::close(dfd);
            return;
        }
        fd_ = dfd;
        // Runs that could not open the folder hold its lock file instead:
        // where there is one, it is held too, so that they wait for this one.
        const int lfd = OpenLockFile(dir, false);
        if (lfd >= 0) {
            if (LockExclusively(lfd))
                lockFileFd_ = lfd;
            else
                ::close(lfd);
        }
        return;
    }
    if (errno != EACCES) {
        problem_ = "the folder " + dir + " cannot be opened (" + std::strerror(errno) + ")";
        return;
    }
    // A folder that may be written but not read (mode 0333) cannot be opened
    // to be locked: a lock file in it, made once and kept, stands for it.
    const int lfd = OpenLockFile(dir, true);
    if (lfd < 0 || !LockExclusively(lfd)) {
        problem_ = "the folder " + dir + " cannot be read and its lock file " + kLockName +
                   " cannot be used (" + std::strerror(errno) + ")";
        if (lfd >= 0) ::close(lfd);
        return;
    }
    lockFileFd_ = lfd;
}

UpdateLock::~UpdateLock() {
    if (lockFileFd_ >= 0) ::close(lockFileFd_);
    if (fd_ >= 0) ::close(fd_);
}

} // namespace SafeFile
