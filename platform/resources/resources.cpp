/*
 * Keeps texts and captions in two process-wide tables under one mutex and answers lookups from
 * them. Adding and looking up by text both pass the key through KeyOf, so spellings of one GUID
 * meet in the same entry. A caption lookup falls back to the texts and then to the key itself.
 * Loading a file feeds its lines one by one through AddString.
 */
#include "platform/resources/resources.h"
#include "platform/utils/safefile.h"

#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>

namespace {

struct Tables {
    std::mutex mutex;
    std::unordered_map<std::wstring, std::wstring> strings;
    std::unordered_map<std::wstring, std::wstring> captions;
};

// The local static is built on first use, and the language makes that initialization thread-safe.
Tables& GetTables() {
    static Tables tables;
    return tables;
}

// The table key of a key text: the canonical GUID text, or the text itself
// when it is no GUID.
std::wstring KeyOf(std::wstring_view key) {
    VtlUtils::Guid g;
    if (VtlUtils::Guid::FromString(key, g)) return g.ToString().str();
    return std::wstring(key);
}

// An unknown escape keeps its backslash, as does a lone one at the end of the text.
std::wstring Unescape(std::string_view utf8) {
    std::wstring text = VtlPlatform::FromUtf8(utf8);
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size()) {
            wchar_t n = text[i + 1];
            if (n == L'n' || n == L't' || n == L'\\') {
                out += n == L'n' ? L'\n' : (n == L't' ? L'\t' : L'\\');
                // Skips the character after the backslash, so that an escaped backslash followed
                // by n does not turn into a line break.
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The key must already be in table form. The result is a copy made under the lock, so later
// changes to the tables do not affect it.
VtlStringT Lookup(const std::wstring& key, bool caption) {
    Tables& t = GetTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (caption) {
        auto c = t.captions.find(key);
        if (c != t.captions.end()) return VtlStringT(c->second);
    }
    auto s = t.strings.find(key);
    return VtlStringT(s != t.strings.end() ? s->second : key);
}

// A null key becomes the empty key, since a view must not be built from a null pointer.
std::wstring_view ViewOf(const wchar_t* key) {
    return key ? std::wstring_view(key) : std::wstring_view();
}

} // namespace

namespace Framework::Resources {

VtlStringT GetString(const VtlUtils::Guid& key) {
    return Lookup(key.ToString().str(), false);
}
VtlStringT GetString(std::wstring_view key) {
    return Lookup(KeyOf(key), false);
}
VtlStringT GetString(const wchar_t* key) {
    return GetString(ViewOf(key));
}

VtlStringT GetCaption(const VtlUtils::Guid& key) {
    return Lookup(key.ToString().str(), true);
}
VtlStringT GetCaption(std::wstring_view key) {
    return Lookup(KeyOf(key), true);
}
VtlStringT GetCaption(const wchar_t* key) {
    return GetCaption(ViewOf(key));
}

// An empty text is a real entry: the lookup then returns it and not the key.
void AddString(std::wstring_view key, std::wstring_view text) {
    Tables& t = GetTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.strings[KeyOf(key)] = std::wstring(text);
}

void AddCaption(std::wstring_view key, std::wstring_view text) {
    Tables& t = GetTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.captions[KeyOf(key)] = std::wstring(text);
}

int LoadStringTable(std::wstring_view path) {
    // Only a regular file is read (a FIFO would wait for a writer), and only
    // a string table's size of one.
    constexpr size_t kMaxTableBytes = size_t(16) << 20;
    std::string data;
    if (!SafeFile::ReadWhole(VtlPlatform::ToUtf8(path), kMaxTableBytes, data)) return -1;
    std::string_view rest(data);
    // Left in place, the mark would become part of the first line's key.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    int loaded = 0;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a line break; npos + 1 would wrap to 0 and repeat that line
        // forever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) continue;
        // Only the first tab separates, so later ones stay in the text. The lock is taken per
        // line, so other threads can see a partly loaded table.
        AddString(VtlPlatform::FromUtf8(line.substr(0, tab)), Unescape(line.substr(tab + 1)));
        // A repeated key counts each time, though only its last text remains.
        ++loaded;
    }
    return loaded;
}

void Clear() {
    Tables& t = GetTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.strings.clear();
    t.captions.clear();
}

} // namespace Framework::Resources
