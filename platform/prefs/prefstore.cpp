/*
 * Keeps a map of texts in memory in step with a small text file on disk. Read, Write, Remove and
 * Clear all begin with Refresh, which opens the store on first use and later parses the file again
 * only if its Stat identity differs from identity_. Changes are made in texts_ first, then Save
 * formats the whole map and swaps the file. Parse and Format are the two directions of the
 * encoding, and both work on whole files, never on single lines.
 */
#include "platform/prefs/prefstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/config/config.h"

namespace VtlPref::Detail {

namespace {

constexpr const char* kFileName = "preferences.ini";
constexpr std::wstring_view kHeader = L"[Preferences]";
constexpr size_t kMaxBytes = size_t(1) << 20;

// The backslash itself has to be doubled, or a text holding a backslash followed by "n" would come
// back as a line break. "=" needs escaping only in keys, because ParseLine splits at the first
// unescaped one and takes later ones as text.
void Escape(std::wstring& out, std::wstring_view s, bool key) {
    for (wchar_t c : s) {
        switch (c) {
        case L'\\':
            out += L"\\\\";
            break;
        case L'\n':
            out += L"\\n";
            break;
        case L'\r':
            out += L"\\r";
            break;
        case L'=':
            out += key ? L"\\=" : L"=";
            break;
        default:
            out += c;
        }
    }
}

// One line "<key>=<text>"; false when it is not of that form.
bool ParseLine(std::wstring_view line, std::wstring& key, std::wstring& text) {
    // Characters go to the key until the first unescaped "=" and to the text after it. The line
    // a\=b=c=d thus gives the key "a=b" and the text "c=d".
    key.clear();
    text.clear();
    std::wstring* out = &key;
    for (size_t i = 0; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (c == L'\\') {
            // A backslash at the end of the line has nothing to escape, so the line is refused
            // before line[i] could read past the end.
            if (++i == line.size()) return false;
            switch (line[i]) {
            case L'\\':
                *out += L'\\';
                break;
            case L'n':
                *out += L'\n';
                break;
            case L'r':
                *out += L'\r';
                break;
            case L'=':
                *out += L'=';
                break;
            default:
                return false;
            }
        } else if (c == L'=' && out == &key) {
            out = &text;
        } else {
            *out += c;
        }
    }
    // Still pointing at the key means that no separator was found. An empty text is allowed, an
    // empty key is not.
    return out == &text && !key.empty();
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // write may take fewer bytes than asked, hence the loop; a result of 0 counts as failure,
        // since retrying it could loop forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The file's bytes, at most kMaxBytes + 1 of them; false when it cannot be read.
bool ReadAll(const std::string& path, std::string* bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes->clear();
    char buf[16384];
    bool ok = true;
    // Reading stops once the size passes the limit, which is enough for Parse to refuse the file
    // without loading the rest.
    while (bytes->size() <= kMaxBytes) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

} // namespace

// Two identities of a missing file are equal, as both keep the defaults, so an absent file does
// not cause a reload on each call.
bool PrefFileStore::Identity::operator==(const Identity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
}

// The result is built in a local map and moved out only at the end, so a failure at any line
// leaves *out empty.
bool PrefFileStore::Parse(const std::string& bytes, TextMap* out) {
    out->clear();
    if (bytes.size() > kMaxBytes || bytes.size() % 2 != 0 || bytes.size() < 2) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (b[0] != 0xFF || b[1] != 0xFE) return false;
    std::u16string units;
    units.reserve(bytes.size() / 2 - 1);
    // Low byte first: the bytes 3D 00 become the unit 0x003D, "=".
    for (size_t i = 2; i < bytes.size(); i += 2)
        units += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == 0) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate must be followed by a low one; the pair is then skipped together,
            // so a low surrogate met on its own is an error.
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    const std::wstring text = VtlPlatform::FromUtf16(units);
    TextMap texts;
    bool header = false;
    std::wstring key, value;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(L'\n', pos);
        // The last line may lack its line break; pos then lands past the end and the loop
        // finishes.
        if (end == std::wstring::npos) end = text.size();
        std::wstring_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        if (!header) {
            if (line != kHeader) return false;
            header = true;
            continue;
        }
        if (line.empty()) continue;
        if (!ParseLine(line, key, value)) return false;
        if (!texts.emplace(VtlStringT(key), VtlStringT(value)).second) return false; // a key given twice
    }
    // Reached without a header when the file holds nothing but the byte-order mark.
    if (!header) return false;
    *out = std::move(texts);
    return true;
}

std::string PrefFileStore::Format(const TextMap& texts) {
    std::vector<const TextMap::value_type*> sorted;
    sorted.reserve(texts.size());
    for (const auto& t : texts)
        sorted.push_back(&t);
    // An unordered_map has no fixed order; sorting by key makes equal maps give equal bytes.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first.str() < b->first.str(); });
    std::wstring text(kHeader);
    text += L"\r\n";
    for (const auto* t : sorted) {
        Escape(text, t->first.str(), true);
        text += L'=';
        Escape(text, t->second.str(), false);
        text += L"\r\n";
    }
    const std::u16string units = VtlPlatform::ToUtf16(text);
    std::string bytes("\xFF\xFE", 2);
    bytes.reserve(2 + units.size() * 2);
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

void PrefFileStore::Open() {
    std::string dir = VtlPlatform::ToUtf8(GetUserProfileConfigDir().str());
    if (dir.empty() || dir.back() != '/') dir += '/';
    path_ = dir + kFileName;
    opened_ = true;
    identity_ = Identity{};
    // Dropping the old texts matters when Open is called again and the folder has changed.
    texts_.clear();
    // Read now, at the opening, even where the file does not exist yet.
    const Identity now = Stat();
    std::string bytes;
    if (now.exists && ReadAll(path_, &bytes) && !Parse(bytes, &texts_)) texts_.clear();
    identity_ = now;
}

const std::string& PrefFileStore::GetPath() {
    if (!opened_) Open();
    return path_;
}

PrefFileStore::Identity PrefFileStore::Stat() const {
    Identity id;
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        id.mtime = st.st_mtim;
    }
    return id;
}

void PrefFileStore::Refresh() {
    if (!opened_) {
        Open();
        return;
    }
    // Stat comes before the read: if the file is replaced in between, the older identity is kept
    // and the next Refresh sees a difference and reads again.
    const Identity now = Stat();
    if (now == identity_) return;
    std::string bytes;
    TextMap texts;
    // The result can be ignored, because a failed Parse leaves the map empty, as does a missing or
    // unreadable file.
    if (now.exists && ReadAll(path_, &bytes)) Parse(bytes, &texts);
    texts_ = std::move(texts);
    identity_ = now;
}

bool PrefFileStore::Save() {
    const std::string bytes = Format(texts_);
    std::string tmp = path_ + ".XXXXXX";
    // mkostemp replaces the X characters in place, so tmp afterwards holds the real name used by
    // rename and unlink.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Flushed before the rename, so the final name is not given to contents that have yet to reach
    // the disk.
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path_.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Taking over the new file's identity spares the next Refresh from parsing what was just
    // written.
    identity_ = Stat();
    return true;
}

bool PrefFileStore::Read(const VtlStringT& key, VtlStringT* text) {
    Refresh();
    auto it = texts_.find(key);
    if (it == texts_.end()) return false;
    // A null text only asks whether the key exists.
    if (text) *text = it->second;
    return true;
}

void PrefFileStore::Write(const VtlStringT& key, const VtlStringT& text) {
    Refresh();
    auto it = texts_.find(key);
    // An unchanged text leaves the file alone, so other users of it see no replacement.
    if (it != texts_.end() && it->second.str() == text.str()) return;
    texts_[key] = text;
    Save();
}

void PrefFileStore::Remove(const VtlStringT& key) {
    Refresh();
    if (texts_.erase(key) != 0) Save();
}

void PrefFileStore::Clear() {
    Refresh();
    // True for any existing file that yielded no texts, including one with only the header; it is
    // rewritten as a bare header. With no file and no texts, none is created.
    const bool damaged = identity_.exists && texts_.empty();
    if (texts_.empty() && !damaged) return;
    texts_.clear();
    Save();
}

} // namespace VtlPref::Detail
