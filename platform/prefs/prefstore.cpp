#include "platform/prefs/prefstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/config/config.h"
#include "platform/utils/safefile.h"

namespace VtlPref::Detail {

namespace {

constexpr const char* kFileName = "preferences.ini";
constexpr std::wstring_view kHeader = L"[Preferences]";
constexpr size_t kMaxBytes = size_t(1) << 20;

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
    key.clear();
    text.clear();
    std::wstring* out = &key;
    for (size_t i = 0; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (c == L'\\') {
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
    return out == &text && !key.empty();
}

// The file's bytes; false when it cannot be read (a FIFO, a folder, more
// than kMaxBytes, which the parse refuses as well).
bool ReadAll(const std::string& path, std::string* bytes) {
    return static_cast<bool>(SafeFile::ReadWhole(path, kMaxBytes + 1, *bytes));
}

} // namespace

bool PrefFileStore::Identity::operator==(const Identity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
}

bool PrefFileStore::Parse(const std::string& bytes, TextMap* out) {
    out->clear();
    if (bytes.size() > kMaxBytes || bytes.size() % 2 != 0 || bytes.size() < 2) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (b[0] != 0xFF || b[1] != 0xFE) return false;
    std::u16string units;
    units.reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i < bytes.size(); i += 2)
        units += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == 0) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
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
    if (!header) return false;
    *out = std::move(texts);
    return true;
}

std::string PrefFileStore::Format(const TextMap& texts) {
    std::vector<const TextMap::value_type*> sorted;
    sorted.reserve(texts.size());
    for (const auto& t : texts)
        sorted.push_back(&t);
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
    // Read now, at the opening, even where the file does not exist yet.
    ReadNow();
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

void PrefFileStore::ReadNow() {
    const Identity now = Stat();
    std::string bytes;
    TextMap texts;
    if (now.exists && ReadAll(path_, &bytes)) Parse(bytes, &texts);
    texts_ = std::move(texts);
    identity_ = now;
}

void PrefFileStore::Refresh() {
    if (!opened_) {
        Open();
        return;
    }
    if (Stat() == identity_) return;
    ReadNow();
}

bool PrefFileStore::Save() {
    const bool ok = SafeFile::WriteAtomically(path_, Format(texts_)).empty();
    identity_ = Stat();
    return ok;
}

bool PrefFileStore::Read(const VtlStringT& key, VtlStringT* text) {
    Refresh();
    auto it = texts_.find(key);
    if (it == texts_.end()) return false;
    if (text) *text = it->second;
    return true;
}

// A change reads the file again under its update lock, so that it is made
// to the file as every other writer left it.
void PrefFileStore::Write(const VtlStringT& key, const VtlStringT& text) {
    if (!opened_) Open();
    SafeFile::UpdateLock lock(path_);
    ReadNow();
    auto it = texts_.find(key);
    if (it != texts_.end() && it->second.str() == text.str()) return;
    texts_[key] = text;
    Save();
}

void PrefFileStore::Remove(const VtlStringT& key) {
    if (!opened_) Open();
    SafeFile::UpdateLock lock(path_);
    ReadNow();
    if (texts_.erase(key) != 0) Save();
}

void PrefFileStore::Clear() {
    if (!opened_) Open();
    SafeFile::UpdateLock lock(path_);
    ReadNow();
    const bool damaged = identity_.exists && texts_.empty();
    if (texts_.empty() && !damaged) return;
    texts_.clear();
    Save();
}

} // namespace VtlPref::Detail
