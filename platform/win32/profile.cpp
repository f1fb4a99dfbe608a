// Private-profile (ini file) functions.
//
// A read looks values up in a parse of the file that is kept while the file
// is unchanged: the same file (device and inode), size, modification and
// change times. A file changed so shortly before it was parsed that a later
// change could keep those times is parsed again at the next read; this
// process's own writes drop the parse. The file is scanned line by line in its
// own encoding: the characters that give a line its meaning ('[', ']', '=',
// ';', blanks, line ends) are ASCII, so lines are classified on the code
// units and only the names and values a call needs are decoded. A write
// computes the byte ranges it changes and copies everything else as it was,
// so lines it does not touch keep their bytes (and their line ends).
//
// A file without a mark is read as UTF-8 when its bytes are UTF-8, else as
// Latin-1. A write keeps that guess: a UTF-8 file whose last character was cut
// gets that character's decoded form (U+FFFD) before anything follows it, and
// a Latin-1 file that the write would leave looking like UTF-8 is written as
// UTF-8 with a mark, so that every line reads back as it read before.
//
// A write holds the file's update lock from its read to its rename, so that
// concurrent writers of other keys keep each other's changes, and replaces
// the file through the shared atomic writer (platform/utils/safefile.h).

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/strings/vtlstring.h"
#include "platform/utils/safefile.h"
#include "platform/win32/casefold.h"
#include "platform/win32/profile_status.h"
#include "platform/win32/profile_testing.h"
#include "platform/win32/profile_update.h"
#include "platform/win32/winbase.h"

namespace {

constexpr size_t kBuiltInSizeLimit = size_t(32) << 20;
std::atomic<size_t> g_sizeLimit{kBuiltInSizeLimit};
std::atomic<long long> g_failWriteAfter{-1};
std::atomic<long long> g_writesBeforeFailure{0};

std::mutex g_failuresMutex;
std::vector<Win32Profile::WriteFailure> g_failures;

void RecordFailure(const std::string& path, const std::string& reason) {
    std::lock_guard<std::mutex> lock(g_failuresMutex);
    if (g_failures.size() < 64) g_failures.push_back({path, reason});
}

std::string ErrnoText(int e) {
    return std::strerror(e);
}

// ---------------------------------------------------------------------------
// Encodings

enum class Encoding { Utf16LE, Utf16BE, Utf8, Latin1 };

// True when the bytes are UTF-8; a sequence cut off by the end of the data
// counts as valid (a truncated file).
bool IsUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t min;
        uint32_t c;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2, min = 0x80, c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, min = 0x800, c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, min = 0x10000, c = b & 0x07;
        } else {
            return false;
        }
        size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) return false;
            c = (c << 6) | (cb & 0x3F);
        }
        if (k < len) return true; // cut off at the end
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Encodes text in the file's encoding; false when a character has no form
// there (only possible for Latin-1 files).
bool Encode(Encoding enc, std::wstring_view text, std::string& out) {
    switch (enc) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        std::u16string u = VtlPlatform::ToUtf16(text);
        for (char16_t c : u) {
            char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            if (enc == Encoding::Utf16LE) {
                out += lo;
                out += hi;
            } else {
                out += hi;
                out += lo;
            }
        }
        return true;
    }
    case Encoding::Utf8:
        out += VtlPlatform::ToUtf8(text);
        return true;
    case Encoding::Latin1:
        for (wchar_t c : text) {
            if (static_cast<uint32_t>(c) > 0xFF) return false;
            out += static_cast<char>(static_cast<unsigned char>(c));
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// A file's bytes as a sequence of lines

enum class LineKind { Other, Section, Key };

struct LineInfo {
    size_t start = 0;      // first byte of the line
    size_t contentEnd = 0; // first byte of the line end (or of what follows)
    size_t end = 0;        // first byte after the line end
    LineKind kind = LineKind::Other;
    size_t nameFrom = 0, nameTo = 0;   // trimmed section or key name
    size_t valueFrom = 0, valueTo = 0; // trimmed value of a key line
};

class Source {
public:
    // Classifies the bytes of a file. A new or empty file is UTF-16LE with
    // its mark.
    explicit Source(std::string bytes) : bytes_(std::move(bytes)) {
        const std::string_view b(bytes_);
        size_t n = b.size();
        if (b.substr(0, 2) == "\xFF\xFE") {
            enc_ = Encoding::Utf16LE, begin_ = 2;
        } else if (b.substr(0, 2) == "\xFE\xFF") {
            enc_ = Encoding::Utf16BE, begin_ = 2;
        } else if (b.substr(0, 3) == "\xEF\xBB\xBF") {
            enc_ = Encoding::Utf8, begin_ = 3;
        } else if (n == 0) {
            enc_ = Encoding::Utf16LE, begin_ = 0, newMark_ = true;
        } else {
            enc_ = IsUtf8(bytes_) ? Encoding::Utf8 : Encoding::Latin1;
            begin_ = 0;
        }
        unit_ = (enc_ == Encoding::Utf16LE || enc_ == Encoding::Utf16BE) ? 2 : 1;
        end_ = begin_ + (n - begin_) / unit_ * unit_; // an odd last byte is dropped
    }

    Encoding encoding() const { return enc_; }
    size_t begin() const { return begin_; }
    size_t end() const { return end_; }
    const std::string& bytes() const { return bytes_; }
    // The mark that a rewritten file starts with.
    std::string Mark() const {
        if (newMark_) return std::string("\xFF\xFE", 2);
        return bytes_.substr(0, begin_);
    }

    uint32_t At(size_t pos) const {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
        if (enc_ == Encoding::Utf16LE) return b[pos] | (uint32_t(b[pos + 1]) << 8);
        if (enc_ == Encoding::Utf16BE) return (uint32_t(b[pos]) << 8) | b[pos + 1];
        return b[pos];
    }

    std::wstring Decode(size_t from, size_t to) const {
        switch (enc_) {
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            std::u16string u;
            u.reserve((to - from) / 2);
            for (size_t p = from; p < to; p += 2)
                u += static_cast<char16_t>(At(p));
            return VtlPlatform::FromUtf16(u);
        }
        case Encoding::Utf8:
            return VtlPlatform::FromUtf8(std::string_view(bytes_).substr(from, to - from));
        case Encoding::Latin1: {
            std::wstring w;
            w.reserve(to - from);
            for (size_t p = from; p < to; ++p)
                w += static_cast<wchar_t>(static_cast<unsigned char>(bytes_[p]));
            return w;
        }
        }
        return std::wstring();
    }

    // Reads the line that starts at pos; false at the end of the data.
    bool NextLine(size_t& pos, LineInfo& line) const {
        if (pos >= end_) return false;
        line = LineInfo();
        line.start = pos;
        size_t p = pos;
        while (p < end_) {
            uint32_t c = At(p);
            if (c == '\n' || c == '\r') break;
            p += unit_;
        }
        line.contentEnd = p;
        if (p < end_) {
            uint32_t c = At(p);
            p += unit_;
            if (c == '\r' && p < end_ && At(p) == '\n') p += unit_;
        }
        line.end = p;
        pos = p;
        Classify(line);
        return true;
    }

    std::wstring Name(const LineInfo& l) const { return Decode(l.nameFrom, l.nameTo); }
    std::wstring Value(const LineInfo& l) const { return Decode(l.valueFrom, l.valueTo); }

    // The line end that new lines get: the file's first one, else CR LF.
    std::string LineEnd() const {
        size_t pos = begin_;
        LineInfo l;
        while (NextLine(pos, l))
            if (l.end > l.contentEnd) return bytes_.substr(l.contentEnd, l.end - l.contentEnd);
        std::string eol;
        Encode(enc_, L"\r\n", eol);
        return eol;
    }

private:
    static bool IsBlankUnit(uint32_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

    size_t SkipBlanks(size_t from, size_t to) const {
        while (from < to && IsBlankUnit(At(from)))
            from += unit_;
        return from;
    }
    size_t TrimEnd(size_t from, size_t to) const {
        while (to > from && IsBlankUnit(At(to - unit_)))
            to -= unit_;
        return to;
    }
    size_t Find(uint32_t c, size_t from, size_t to) const {
        for (size_t p = from; p < to; p += unit_)
            if (At(p) == c) return p;
        return to;
    }

    void Classify(LineInfo& l) const {
        size_t s = SkipBlanks(l.start, l.contentEnd);
        if (s == l.contentEnd || At(s) == ';') return;
        if (At(s) == '[') {
            size_t close = Find(']', s + unit_, l.contentEnd);
            l.kind = LineKind::Section;
            l.nameFrom = SkipBlanks(s + unit_, close);
            l.nameTo = TrimEnd(l.nameFrom, close);
            return;
        }
        size_t eq = Find('=', s, l.contentEnd);
        if (eq == l.contentEnd) return;
        l.kind = LineKind::Key;
        l.nameFrom = s;
        l.nameTo = TrimEnd(s, eq);
        l.valueFrom = SkipBlanks(eq + unit_, l.contentEnd);
        l.valueTo = TrimEnd(l.valueFrom, l.contentEnd);
    }

    std::string bytes_;
    Encoding enc_ = Encoding::Utf16LE;
    size_t begin_ = 0, end_ = 0, unit_ = 2;
    bool newMark_ = false;
};

// ---------------------------------------------------------------------------
// Files

enum class ReadStatus { Ok, Missing, Failed, TooLarge };

std::string ToPath(const wchar_t* file) {
    return VtlPlatform::ToUtf8(file);
}

// Reads a regular file. With whole set, a file beyond the size limit is
// refused (TooLarge); otherwise it is read up to the limit. st gets the
// file's status when it was opened.
ReadStatus ReadFile(const std::string& path, bool whole, std::string& out, struct stat* opened = nullptr) {
    SafeFile::ReadResult result;
    int fd = SafeFile::OpenForReading(path, result);
    if (fd < 0)
        return result.status == SafeFile::ReadStatus::Missing ? ReadStatus::Missing : ReadStatus::Failed;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadStatus::Failed;
    }
    if (opened) *opened = st;
    size_t limit = g_sizeLimit.load();
    if (whole && static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        return ReadStatus::TooLarge;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        size_t want = sizeof buf;
        if (out.size() + want > limit) want = limit - out.size();
        if (want == 0) {
            // The file grew beyond the limit while it was read.
            if (whole) {
                ::close(fd);
                return ReadStatus::TooLarge;
            }
            break;
        }
        ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadStatus::Ok;
}

bool WriteAll(int fd, const std::string& data) {
    long long failAfter = -1;
    if (g_failWriteAfter.load() >= 0 && g_writesBeforeFailure.fetch_sub(1) <= 0) {
        g_writesBeforeFailure.store(0);
        failAfter = g_failWriteAfter.exchange(-1);
    }
    size_t limit = data.size();
    if (failAfter >= 0 && static_cast<unsigned long long>(failAfter) < limit)
        limit = static_cast<size_t>(failAfter);
    size_t done = 0;
    while (done < limit) {
        ssize_t n = ::write(fd, data.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (failAfter >= 0 && static_cast<unsigned long long>(failAfter) < data.size()) {
        errno = EIO;
        return false;
    }
    return true;
}

// Replaces the file with the data through a temporary file in its folder.
bool ReplaceFile(const std::string& path, const std::string& data) {
    struct stat st;
    const std::string target = SafeFile::ResolveTarget(path);
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            RecordFailure(path, "it is not a regular file");
            return false;
        }
        // A file without any write permission is read-only, as a file with the
        // read-only attribute is: it is not replaced (whoever runs this).
        if ((st.st_mode & 0222) == 0) {
            RecordFailure(path, "the file is read-only");
            return false;
        }
    }
    const std::string problem =
        SafeFile::WriteAtomically(path, [&data](int fd, const std::string&) -> std::string {
            return WriteAll(fd, data) ? std::string() : ErrnoText(errno ? errno : EIO);
        });
    if (!problem.empty()) {
        RecordFailure(path, problem);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Names and values

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f';
}

std::wstring_view Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool HasLineBreak(std::wstring_view s) {
    return s.find_first_of(L"\r\n") != std::wstring_view::npos;
}

// Removes one pair of surrounding quotes (" or ').
void StripQuotes(std::wstring& v) {
    size_t n = v.size();
    if (n >= 2 && (v[0] == L'"' || v[0] == L'\'') && v[n - 1] == v[0]) {
        v.pop_back();
        v.erase(0, 1);
    }
}

std::wstring FoldedKey(std::wstring_view s) {
    std::wstring f(s);
    for (wchar_t& c : f)
        c = Win32Detail::FoldCase(c);
    return f;
}

// Copies text into the buffer, cut to fit.
DWORD CopyText(std::wstring_view text, wchar_t* buf, DWORD size) {
    size_t n = text.size();
    if (n >= size) n = size - 1;
    if (n) std::wmemcpy(buf, text.data(), n);
    buf[n] = 0;
    return static_cast<DWORD>(n);
}

// Collects distinct names (without regard to case) for a double-zero list
// of a buffer of the given size; stops once the list can no longer fit.
class NameList {
public:
    explicit NameList(DWORD size) : size_(size) {}
    bool Full() const { return seq_.size() + 1 > size_; }
    void Add(std::wstring name) {
        // A name is listed up to a zero it may hold; an empty one would end the list.
        size_t zero = name.find(L'\0');
        if (zero != std::wstring::npos) name.resize(zero);
        if (name.empty() || !seen_.insert(FoldedKey(name)).second) return;
        seq_ += name;
        seq_ += L'\0';
    }
    DWORD CopyTo(wchar_t* buf) const {
        if (seq_.size() + 1 <= size_) {
            if (!seq_.empty()) std::wmemcpy(buf, seq_.data(), seq_.size());
            buf[seq_.size()] = 0;
            if (seq_.empty() && size_ >= 2) buf[1] = 0;
            return static_cast<DWORD>(seq_.size());
        }
        if (size_ < 2) {
            buf[0] = 0;
            return 0;
        }
        size_t n = size_ - 2;
        std::wmemcpy(buf, seq_.data(), n);
        buf[n] = 0;
        buf[n + 1] = 0;
        return static_cast<DWORD>(n);
    }

private:
    DWORD size_;
    std::wstring seq_;
    std::unordered_set<std::wstring> seen_;
};

// The names and values of a file, as the reads see them.
struct Parsed {
    struct Section {
        std::vector<std::wstring> keys;                        // in file order
        std::unordered_map<std::wstring, std::wstring> values; // folded key -> its first value
    };
    std::vector<std::wstring> sections;               // every section line's name, in file order
    std::unordered_map<std::wstring, Section> byName; // folded name -> the first section of the name
};

std::shared_ptr<const Parsed> Parse(const Source& src) {
    auto parsed = std::make_shared<Parsed>();
    size_t pos = src.begin();
    LineInfo l;
    Parsed::Section* current = nullptr; // null outside a first section of its name
    while (src.NextLine(pos, l)) {
        if (l.kind == LineKind::Section) {
            std::wstring name = src.Name(l);
            auto [it, added] = parsed->byName.try_emplace(FoldedKey(name));
            current = added ? &it->second : nullptr;
            parsed->sections.push_back(std::move(name));
        } else if (current && l.kind == LineKind::Key) {
            std::wstring name = src.Name(l);
            current->values.try_emplace(FoldedKey(name), src.Value(l));
            current->keys.push_back(std::move(name));
        }
    }
    return parsed;
}

// The file's identity and times, as far as they tell a changed file.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::atomic<long long> g_timeStepNs{1};

timespec Stepped(timespec t) {
    const long long step = g_timeStepNs.load();
    if (step > 1) t.tv_nsec -= static_cast<long>(t.tv_nsec % step);
    return t;
}

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, Stepped(st.st_mtim), Stepped(st.st_ctim)};
}

// File times come from a clock that may lag the real time by a tick: a file
// changed less than this before its parse might change again without its
// times telling, so its parse is not kept.
constexpr long long kTimeMarginNs = 50'000'000;

long long Ns(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

struct CachedParse {
    FileStamp stamp;
    std::shared_ptr<const Parsed> parsed;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, CachedParse> g_cache;
constexpr size_t kMaxCachedFiles = 16;

void ForgetParse(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache.erase(path);
}

// The parse of the file as it is now; a missing or unreadable file reads as
// an empty one.
std::shared_ptr<const Parsed> LoadParsed(const wchar_t* file) {
    static const std::shared_ptr<const Parsed> empty = std::make_shared<Parsed>();
    if (!file || !*file) return empty;
    const std::string path = ToPath(file);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ForgetParse(path);
        return empty;
    }
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.stamp == StampOf(st)) return it->second.parsed;
    }
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    std::string bytes;
    struct stat opened;
    if (ReadFile(path, false, bytes, &opened) != ReadStatus::Ok) return empty;
    std::shared_ptr<const Parsed> parsed = Parse(Source(std::move(bytes)));
    const FileStamp stamp = StampOf(opened);
    struct stat after;
    const bool settled = ::stat(path.c_str(), &after) == 0 && StampOf(after) == stamp &&
                         Ns(stamp.mtime) + kTimeMarginNs < Ns(started) &&
                         Ns(stamp.ctime) + kTimeMarginNs < Ns(started);
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    if (settled) {
        if (g_cache.size() >= kMaxCachedFiles && !g_cache.count(path)) g_cache.clear();
        g_cache[path] = {stamp, parsed};
    } else {
        g_cache.erase(path);
    }
    return parsed;
}

bool ReadValue(const wchar_t* app, const wchar_t* key, const wchar_t* file, std::wstring& value) {
    std::shared_ptr<const Parsed> parsed = LoadParsed(file);
    auto section = parsed->byName.find(FoldedKey(Trim(app)));
    if (section == parsed->byName.end()) return false;
    auto found = section->second.values.find(FoldedKey(Trim(key)));
    if (found == section->second.values.end()) return false;
    value = found->second;
    StripQuotes(value);
    return true;
}

// ---------------------------------------------------------------------------
// Edits: byte ranges of the old file replaced by new bytes, in file order.

struct Splice {
    size_t from, to;
    std::string bytes;
};

std::string Apply(const Source& src, const std::vector<Splice>& splices) {
    std::string out = src.Mark();
    size_t pos = src.begin();
    for (const Splice& s : splices) {
        out.append(src.bytes(), pos, s.from - pos);
        out += s.bytes;
        pos = s.to;
    }
    out.append(src.bytes(), pos, src.end() - pos);
    return out;
}

// The length of a UTF-8 sequence cut off by the end of the bytes (0: none).
size_t CutUtf8Tail(std::string_view b) {
    for (size_t back = 1; back <= 3 && back <= b.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(b[b.size() - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return len > back ? back : 0;
    }
    return 0;
}

// The bytes of a write's source such that what the write puts after them
// leaves the file read as it was: a guessed UTF-8 file's cut last character
// becomes U+FFFD, as it reads.
std::string CompleteTail(std::string bytes) {
    const std::string_view b(bytes);
    if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF" || b.substr(0, 3) == "\xEF\xBB\xBF")
        return bytes;
    if (bytes.empty() || !IsUtf8(bytes)) return bytes;
    size_t cut = CutUtf8Tail(bytes);
    if (cut > 0) bytes.replace(bytes.size() - cut, cut, "\xEF\xBF\xBD");
    return bytes;
}

// A Latin-1 file whose new bytes would be guessed as UTF-8 (the write removed
// its last byte that is no UTF-8) is written as UTF-8 with a mark instead.
std::string KeepGuessedForm(const Source& src, std::string out) {
    if (src.encoding() != Encoding::Latin1 || !src.Mark().empty() || !IsUtf8(out)) return out;
    bool ascii = true;
    for (char c : out)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) return out; // reads the same either way
    std::wstring text;
    text.reserve(out.size());
    for (char c : out)
        text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return "\xEF\xBB\xBF" + VtlPlatform::ToUtf8(text);
}

bool ValidNames(const wchar_t* app, const wchar_t* key, const wchar_t* value) {
    std::wstring_view a(app);
    if (HasLineBreak(a) || a.find(L']') != std::wstring_view::npos) return false;
    if (key) {
        std::wstring_view k = Trim(key);
        if (HasLineBreak(k) || k.find(L'=') != std::wstring_view::npos) return false;
        if (!k.empty() && (k.front() == L'[' || k.front() == L';')) return false;
    }
    if (value && HasLineBreak(value)) return false;
    return true;
}

// Removes the whole section (every section of the name).
void DeleteSection(const Source& src, std::wstring_view section, std::vector<Splice>& edits) {
    size_t pos = src.begin();
    LineInfo l;
    bool inSection = false;
    size_t from = 0;
    while (src.NextLine(pos, l)) {
        if (l.kind != LineKind::Section) continue;
        if (inSection) edits.push_back({from, l.start, {}});
        inSection = Win32Detail::EqualNoCase(src.Name(l), section);
        from = l.start;
    }
    if (inSection) edits.push_back({from, src.end(), {}});
}

// Removes every line of the key in the sections of the name.
void DeleteKey(const Source& src, std::wstring_view section, std::wstring_view key,
               std::vector<Splice>& edits) {
    size_t pos = src.begin();
    LineInfo l;
    bool inSection = false;
    while (src.NextLine(pos, l)) {
        if (l.kind == LineKind::Section)
            inSection = Win32Detail::EqualNoCase(src.Name(l), section);
        else if (inSection && l.kind == LineKind::Key && Win32Detail::EqualNoCase(src.Name(l), key))
            edits.push_back({l.start, l.end, {}});
    }
}

// Sets several keys in the first section of the name in one pass: each key's
// first line gets its value, keys the section lacks follow its last key (a
// missing section goes at the end with all of them); false when a text
// cannot be encoded.
bool SetValues(const Source& src, std::wstring_view section, const Win32Profile::ProfileUpdate::Keys& keys,
               std::vector<Splice>& edits) {
    const Encoding enc = src.encoding();
    std::unordered_map<std::wstring, size_t> wanted; // folded key -> its place in keys
    for (size_t i = 0; i < keys.size(); ++i)
        wanted.try_emplace(FoldedKey(keys[i].first), i);
    std::vector<bool> found(keys.size(), false);
    size_t pos = src.begin();
    LineInfo l, after, last;
    bool inSection = false, sectionFound = false, any = false;
    while (src.NextLine(pos, l)) {
        any = true;
        last = l;
        if (l.kind == LineKind::Section) {
            if (inSection) break;
            if (!sectionFound && Win32Detail::EqualNoCase(src.Name(l), section)) {
                sectionFound = inSection = true;
                after = l;
            }
        } else if (inSection && l.kind == LineKind::Key) {
            after = l;
            auto it = wanted.find(FoldedKey(src.Name(l)));
            if (it == wanted.end() || found[it->second]) continue;
            found[it->second] = true;
            const std::wstring& value = keys[it->second].second;
            if (src.Value(l) == value) continue;
            std::string bytes;
            if (!Encode(enc, value, bytes)) return false;
            edits.push_back({l.valueFrom, l.contentEnd, std::move(bytes)});
        }
    }
    const std::string eol = src.LineEnd();
    std::string bytes;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (found[i] || wanted[FoldedKey(keys[i].first)] != i) continue;
        if (!Encode(enc, keys[i].first + L"=" + keys[i].second, bytes)) return false;
        bytes += eol;
    }
    if (bytes.empty()) return true;
    if (sectionFound) {
        if (after.end == after.contentEnd) { // a last line without its end keeps none
            bytes.insert(0, eol);
            bytes.resize(bytes.size() - eol.size());
        }
        edits.push_back({after.end, after.end, std::move(bytes)});
        return true;
    }
    std::string head;
    if (any && last.end == last.contentEnd) head += eol;
    if (!Encode(enc, L"[" + std::wstring(section) + L"]", head)) return false;
    head += eol;
    edits.push_back({src.end(), src.end(), head + bytes});
    return true;
}

// Sets the key in the first section of the name; false when the text cannot
// be encoded. No edit when the key already holds exactly this value.
bool SetValue(const Source& src, std::wstring_view section, std::wstring_view key, std::wstring_view value,
              std::vector<Splice>& edits) {
    return SetValues(src, section, {{std::wstring(key), std::wstring(value)}}, edits);
}

// Reads the file for a write, under its update lock; false (the failure
// recorded) when it cannot be read.
bool ReadForWrite(const std::string& path, std::string& bytes) {
    const ReadStatus status = ReadFile(path, true, bytes);
    if (status == ReadStatus::Failed || status == ReadStatus::TooLarge) {
        RecordFailure(path, status == ReadStatus::TooLarge ? "the file is too large" : "it cannot be read");
        return false;
    }
    if (status == ReadStatus::Missing) bytes.clear();
    bytes = CompleteTail(std::move(bytes));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

UINT GetPrivateProfileIntW(const wchar_t* app, const wchar_t* key, INT nDefault, const wchar_t* file) {
    std::wstring value;
    if (!app || !key || !ReadValue(app, key, file, value) || value.empty())
        return static_cast<UINT>(nDefault);
    size_t i = 0;
    bool negative = false;
    if (value[0] == L'-' || value[0] == L'+') {
        negative = value[0] == L'-';
        i = 1;
    }
    long long v = 0;
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
        v = v * 10 + (value[i] - L'0');
        if (v > (1LL << 31)) v = 1LL << 31; // clamp; the sign decides the bound below
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<UINT>(static_cast<int>(v));
}

DWORD GetPrivateProfileStringW(const wchar_t* app, const wchar_t* key, const wchar_t* def, wchar_t* buf,
                               DWORD size, const wchar_t* file) {
    if (!buf || size == 0) return 0;
    if (!app || !key) {
        std::shared_ptr<const Parsed> parsed = LoadParsed(file);
        NameList names(size);
        if (!app) {
            for (size_t i = 0; i < parsed->sections.size() && !names.Full(); ++i)
                names.Add(parsed->sections[i]);
        } else if (auto it = parsed->byName.find(FoldedKey(Trim(app))); it != parsed->byName.end()) {
            for (size_t i = 0; i < it->second.keys.size() && !names.Full(); ++i)
                names.Add(it->second.keys[i]);
        }
        return names.CopyTo(buf);
    }
    std::wstring value;
    if (ReadValue(app, key, file, value)) return CopyText(value, buf, size);
    std::wstring_view d = def ? std::wstring_view(def) : std::wstring_view();
    while (!d.empty() && IsBlank(d.back()))
        d.remove_suffix(1);
    return CopyText(d, buf, size);
}

BOOL WritePrivateProfileStringW(const wchar_t* app, const wchar_t* key, const wchar_t* value,
                                const wchar_t* file) {
    if (!app || !file || !*file) return FALSE;
    if (!ValidNames(app, key, value)) return FALSE;
    const std::string path = ToPath(file);
    // Held from the read to the rename: a concurrent writer's change is read
    // before this one is made.
    SafeFile::UpdateLock lock(path);
    std::string bytes;
    if (!ReadForWrite(path, bytes)) return FALSE;
    Source src(std::move(bytes));

    std::vector<Splice> edits;
    std::wstring_view section = Trim(app);
    if (!key) {
        DeleteSection(src, section, edits);
    } else if (!value) {
        DeleteKey(src, section, Trim(key), edits);
    } else if (!SetValue(src, section, Trim(key), value, edits)) {
        RecordFailure(path, "the value has characters the file's encoding cannot hold");
        return FALSE;
    }
    if (edits.empty()) return TRUE; // nothing to change
    const bool written = ReplaceFile(path, KeepGuessedForm(src, Apply(src, edits)));
    ForgetParse(path);
    return written ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Updates

namespace Win32Profile {

struct ProfileUpdate::State {
    std::string path;
    std::unique_ptr<Source> src;
    bool changed = false;
    // The keys of the section read last (folded key -> value), until a change.
    bool cached = false;
    std::wstring cachedSection;
    std::unordered_map<std::wstring, std::wstring> values;

    void Take(std::vector<Splice>& edits) {
        if (edits.empty()) return;
        std::string next = KeepGuessedForm(*src, Apply(*src, edits));
        src = std::make_unique<Source>(std::move(next));
        changed = true;
        cached = false;
    }
};

ProfileUpdate::ProfileUpdate(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProfileUpdate::~ProfileUpdate() = default;

bool ProfileUpdate::Read(const wchar_t* section, const wchar_t* key, std::wstring* value) {
    if (!section || !key) return false;
    State& st = *state_;
    const std::wstring folded = FoldedKey(Trim(section));
    if (!st.cached || st.cachedSection != folded) {
        st.values.clear();
        const Source& src = *st.src;
        size_t pos = src.begin();
        LineInfo l;
        bool inSection = false;
        while (src.NextLine(pos, l)) {
            if (l.kind == LineKind::Section) {
                if (inSection) break; // only the first section of the name counts
                inSection = FoldedKey(src.Name(l)) == folded;
            } else if (inSection && l.kind == LineKind::Key) {
                st.values.try_emplace(FoldedKey(src.Name(l)), src.Value(l));
            }
        }
        st.cached = true;
        st.cachedSection = folded;
    }
    auto it = st.values.find(FoldedKey(Trim(key)));
    if (it == st.values.end()) return false;
    if (value) {
        *value = it->second;
        StripQuotes(*value);
    }
    return true;
}

bool ProfileUpdate::Write(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    if (!section || !ValidNames(section, key, value)) return false;
    State& st = *state_;
    std::vector<Splice> edits;
    const std::wstring_view name = Trim(section);
    if (!key)
        DeleteSection(*st.src, name, edits);
    else if (!value)
        DeleteKey(*st.src, name, Trim(key), edits);
    else if (!SetValue(*st.src, name, Trim(key), value, edits)) {
        RecordFailure(st.path, "the value has characters the file's encoding cannot hold");
        return false;
    }
    st.Take(edits);
    return true;
}

bool ProfileUpdate::WriteKeys(const wchar_t* section, const Keys& keys) {
    if (!section || !ValidNames(section, nullptr, nullptr)) return false;
    Keys trimmed;
    trimmed.reserve(keys.size());
    for (const auto& [key, value] : keys) {
        if (!ValidNames(section, key.c_str(), value.c_str()) || Trim(key).empty()) return false;
        trimmed.emplace_back(std::wstring(Trim(key)), value);
    }
    State& st = *state_;
    std::vector<Splice> edits;
    if (!SetValues(*st.src, Trim(section), trimmed, edits)) {
        RecordFailure(st.path, "the value has characters the file's encoding cannot hold");
        return false;
    }
    st.Take(edits);
    return true;
}

bool UpdatePrivateProfile(const wchar_t* file, const std::function<bool(ProfileUpdate&)>& edit) {
    if (!file || !*file) return false;
    auto state = std::make_unique<ProfileUpdate::State>();
    state->path = ToPath(file);
    // Held from the read to the rename: no other writer comes in between.
    SafeFile::UpdateLock lock(state->path);
    std::string bytes;
    if (!ReadForWrite(state->path, bytes)) return false;
    state->src = std::make_unique<Source>(std::move(bytes));
    ProfileUpdate update(std::move(state));
    if (!edit(update)) return false;
    ProfileUpdate::State& st = *update.state_;
    if (!st.changed) return true;
    const bool written = ReplaceFile(st.path, st.src->bytes());
    ForgetParse(st.path);
    return written;
}

} // namespace Win32Profile

namespace Win32Profile {

std::vector<WriteFailure> TakeWriteFailures() {
    std::lock_guard<std::mutex> lock(g_failuresMutex);
    std::vector<WriteFailure> out;
    out.swap(g_failures);
    return out;
}

} // namespace Win32Profile

namespace Win32Testing {

void FailNextProfileWriteAfter(size_t bytes) {
    FailProfileWriteAfter(0, bytes);
}

void FailProfileWriteAfter(size_t writes, size_t bytes) {
    g_writesBeforeFailure.store(static_cast<long long>(writes));
    g_failWriteAfter.store(static_cast<long long>(bytes));
}

void SetFileTimeStep(long long nanoseconds) {
    g_timeStepNs.store(nanoseconds > 1 && nanoseconds < 1'000'000'000 ? nanoseconds : 1);
}

void SetProfileFileSizeLimit(size_t bytes) {
    g_sizeLimit.store(bytes ? bytes : kBuiltInSizeLimit);
}

size_t GetProfileFileSizeLimit() {
    return g_sizeLimit.load();
}

} // namespace Win32Testing
