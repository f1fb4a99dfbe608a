/*
 * Keeps key and text pairs in one UTF-16LE file, mirrored in memory as lines_, the file's lines in
 * order, and texts_, the map used for lookups. A lookup compares the file's identity with the last
 * one seen and reads again only on a difference. A change takes the update lock, always reads
 * again, edits both mirrors and writes the whole file. Lines that do not parse stay in lines_ as
 * raw text, so changing another key carries them along. A failed read sets problem_, which blocks
 * every change until a later read succeeds. Parse and Format convert whole files to and from a map
 * without using this state.
 */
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

// Line breaks are escaped to keep a pair on one line, and backslashes so that the escapes read
// back unambiguously. An equals sign needs it only in a key, because the first bare one ends the
// key: key "a=b" with text "c=d" becomes a\=b=c=d.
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
    // Characters go to the key until the first bare '=' moves this pointer to the text; any later
    // '=' belongs to the text.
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
    // A line without a bare '=' fails because the pointer never moved, and "=x" fails for its
    // empty key. "x=" is valid and gives an empty text.
    return out == &text && !key.empty();
}

// The file's bytes: the UTF-16LE byte-order mark, then the text.
std::string Utf16File(const std::wstring& text) {
    const std::u16string units = VtlPlatform::ToUtf16(text);
    std::string bytes("\xFF\xFE", 2);
    bytes.reserve(2 + units.size() * 2);
    for (char16_t u : units) {
        // Low byte first, to match the mark: L'A' (0x41) is written as 41 00.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::wstring EscapedLine(const VtlStringT& key, const VtlStringT& text) {
    std::wstring line;
    Escape(line, key.str(), true);
    line += L'=';
    Escape(line, text.str(), false);
    return line;
}

// The text of a UTF-16LE file with its mark, split into lines (without their
// line ends); "" or why the bytes are no such text.
std::string DecodeLines(const std::string& bytes, std::vector<std::wstring>* lines) {
    lines->clear();
    // An empty file counts as having no lines, not as an error, so ReadNow treats it as an empty
    // store. Parse still rejects it for want of a header.
    if (bytes.empty()) return {};
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 2 || b[0] != 0xFF || b[1] != 0xFE)
        return "it is not UTF-16 text (it does not start with the UTF-16LE byte-order mark)";
    if (bytes.size() % 2 != 0) return "it is not UTF-16 text (it ends inside a character)";
    std::u16string units;
    units.reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i < bytes.size(); i += 2)
        units += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        // A high surrogate directly followed by a low one is skipped as a pair. What reaches the
        // next branch is unpaired: D83D DE00 passes, D83D 0041 does not.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return "it is not UTF-16 text (it holds an unpaired surrogate)";
        }
    }
    const std::wstring text = VtlPlatform::FromUtf16(units);
    size_t pos = 0;
    // A final line end adds no empty line: "a\r\nb\r\n" and "a\r\nb" both give "a" and "b".
    while (pos < text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines->push_back(std::move(line));
    }
    return {};
}

} // namespace

bool PrefFileStore::Identity::operator==(const Identity& o) const {
    // Device and inode reveal a file that was replaced by another of the same size and time.
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
}

// Stricter than ReadNow: one bad line, a repeated key or a first line other than the header
// rejects everything. The result is moved to out only at the end, so out is empty whenever this
// returns false.
bool PrefFileStore::Parse(const std::string& bytes, TextMap* out) {
    out->clear();
    std::vector<std::wstring> lines;
    if (bytes.size() > kMaxBytes || !DecodeLines(bytes, &lines).empty()) return false;
    TextMap texts;
    bool header = false;
    std::wstring key, value;
    for (const std::wstring& line : lines) {
        if (line.find(L'\0') != std::wstring::npos) return false;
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
    // Sorting makes the bytes depend on the contents alone and not on the map's iteration order.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first.str() < b->first.str(); });
    std::wstring text(kHeader);
    text += L"\r\n";
    for (const auto* t : sorted) {
        Escape(text, t->first.str(), true);
        text += L'=';
        Escape(text, t->second.str(), false);
        text += L"\r\n";
    }
    return Utf16File(text);
}

void PrefFileStore::Open() {
    std::string dir = VtlPlatform::ToUtf8(GetUserProfileConfigDir().str());
    if (dir.empty() || dir.back() != '/') dir += '/';
    path_ = dir + kFileName;
    opened_ = true;
    // Files that could not be read are told only while they are in use.
    std::vector<PrefStoreProblem> kept;
    for (PrefStoreProblem& p : problems_)
        if (!p.reading) kept.push_back(std::move(p));
    problems_ = std::move(kept);
    // Forgetting the old state makes ReadNow note a problem of the new file even if the previous
    // file failed for the same reason.
    problem_.clear();
    identity_ = Identity();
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
    // Anything but a regular file, such as a directory, gets the same identity as a missing one.
    if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        id.mtime = st.st_mtim;
    }
    return id;
}

void PrefFileStore::Note(std::string reason, bool reading) {
    // Beyond 64 waiting entries new ones are dropped, until TakeProblems empties the list.
    if (problems_.size() < 64) problems_.push_back({path_, std::move(reason), reading});
}

std::vector<PrefStoreProblem> PrefFileStore::TakeProblems() {
    std::vector<PrefStoreProblem> out;
    out.swap(problems_);
    return out;
}

void PrefFileStore::ReadNow() {
    // Taken before the bytes are read. If the file changes in between, the older identity is kept,
    // the next Refresh sees a difference and reads again; the reverse order could hold on to
    // outdated contents.
    const Identity now = Stat();
    std::string bytes;
    std::vector<std::wstring> raw;
    std::string problem;
    const SafeFile::ReadResult read = SafeFile::ReadWhole(path_, kMaxBytes, bytes);
    // A missing file is no problem: it leaves bytes and lines empty, and a later Save may create
    // it.
    if (!read && read.status != SafeFile::ReadStatus::Missing)
        problem = read.problem.empty() ? std::string("it cannot be read") : read.problem;
    else if (read)
        problem = DecodeLines(bytes, &raw);
    // Emptied even when the read failed, so lookups then find nothing instead of outdated values.
    lines_.clear();
    texts_.clear();
    if (problem.empty()) {
        std::wstring key, value;
        for (std::wstring& r : raw) {
            Line line;
            // The first line of a key wins. With "a=1" and then "a=2", the lookup gives "1" and
            // the second line is kept only as raw text with isValue unset, as are the header and
            // malformed lines.
            if (r != kHeader && r.find(L'\0') == std::wstring::npos && ParseLine(r, key, value) &&
                texts_.emplace(VtlStringT(key), VtlStringT(value)).second) {
                line.isValue = true;
                line.key = VtlStringT(key);
                line.text = VtlStringT(value);
            }
            line.raw = std::move(r);
            lines_.push_back(std::move(line));
        }
    } else if (problem != problem_ || !(now == identity_)) {
        // Noted once for the same reason and the same file state, so repeated reads of an
        // unchanged bad file do not fill the list.
        Note(problem, true);
    }
    problem_ = std::move(problem);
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

// A file that could not be read is never replaced: the values it holds
// would be lost.
bool PrefFileStore::RefuseUnread() {
    // Relies on a ReadNow just before it, which sets problem_. The entry is marked as not from
    // reading, so Open keeps it.
    if (problem_.empty()) return false;
    Note("it cannot be read (" + problem_ + ")", false);
    return true;
}

bool PrefFileStore::Save() {
    std::wstring text;
    bool header = false;
    // The header is put in front only when no line holds it; one found further down stays where it
    // is.
    for (const Line& l : lines_)
        header = header || (!l.isValue && l.raw == kHeader);
    if (!header) {
        text += kHeader;
        text += L"\r\n";
    }
    for (const Line& l : lines_) {
        text += l.raw;
        text += L"\r\n";
    }
    const std::string problem = SafeFile::WriteAtomically(path_, Utf16File(text));
    // Remembering the file just written spares the next Refresh from reading it back.
    identity_ = Stat();
    if (!problem.empty()) {
        Note(problem, false);
        // What the file holds is read again at the next use.
        identity_ = Identity();
        // A default identity alone would equal that of a missing file; no real file has size -1,
        // so the next Refresh is certain to read.
        identity_.size = -1;
        return false;
    }
    return true;
}

bool PrefFileStore::SetAndSave(const VtlStringT& key, const VtlStringT& text) {
    auto it = texts_.find(key);
    // An unchanged text counts as success and leaves the file untouched.
    if (it != texts_.end() && it->second.str() == text.str()) return true;
    texts_[key] = text;
    bool found = false;
    // At most one line per key has isValue set, so the first match is enough. The line keeps its
    // place in the file; a new key goes to the end.
    for (Line& l : lines_)
        if (l.isValue && l.key == key) {
            l.text = text;
            l.raw = EscapedLine(key, text);
            found = true;
            break;
        }
    if (!found) {
        Line l;
        l.isValue = true;
        l.key = key;
        l.text = text;
        l.raw = EscapedLine(key, text);
        lines_.push_back(std::move(l));
    }
    return Save();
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
bool PrefFileStore::Write(const VtlStringT& key, const VtlStringT& text) {
    // Needed before the lock, which is taken on path_. The lock lasts to the end of the function
    // and so covers the save too.
    if (!opened_) Open();
    SafeFile::UpdateLock lock(path_);
    ReadNow();
    if (RefuseUnread()) return false;
    return SetAndSave(key, text);
}

bool PrefFileStore::Replace(const VtlStringT& key, const VtlStringT& expected, const VtlStringT& text) {
    if (!opened_) Open();
    SafeFile::UpdateLock lock(path_);
    ReadNow();
    if (RefuseUnread()) return false;
    auto it = texts_.find(key);
    // True here means no failure, not that text was written: with "5" stored and "4" expected, "5"
    // stays and the result is true. A missing key is not created either.
    if (it == texts_.end() || it->second.str() != expected.str()) return true;
    return SetAndSave(key, text);
}

void PrefFileStore::Remove(const VtlStringT& key) {
    if (!opened_) Open();
    SafeFile::UpdateLock lock(path_);
    ReadNow();
    // A refusal ends the test before erase runs. Every well-formed line of a key implies an entry
    // in texts_, so a key missing there has no line to drop.
    if (RefuseUnread() || texts_.erase(key) == 0) return;
    // Every line of the key goes, so that no later line of it takes its place.
    std::wstring k, v;
    std::vector<Line> kept;
    // Repeated lines carry no key field and must be parsed again to be recognised. With "a=1" and
    // "a=2", dropping only the first would bring "2" up at the next read.
    for (Line& l : lines_)
        if (!(l.isValue
                  ? l.key == key
                  : (l.raw.find(L'\0') == std::wstring::npos && ParseLine(l.raw, k, v) && k == key.str())))
            kept.push_back(std::move(l));
    lines_ = std::move(kept);
    Save();
}

void PrefFileStore::Clear() {
    if (!opened_) Open();
    SafeFile::UpdateLock lock(path_);
    ReadNow();
    if (RefuseUnread()) return;
    // With nothing but a header and blank lines there is nothing to clear; the early return also
    // avoids creating a file that does not exist.
    bool onlyHeader = true;
    for (const Line& l : lines_)
        onlyHeader = onlyHeader && !l.isValue && (l.raw == kHeader || l.raw.empty());
    if (onlyHeader) return;
    lines_.clear();
    texts_.clear();
    // With lines_ empty, Save writes the header alone, so malformed lines and comments kept as raw
    // text go as well.
    Save();
}

} // namespace VtlPref::Detail
