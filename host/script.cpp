/*
 * Turns lines of the step language into Step records and explains the lines it can't accept.
 * ParseScript feeds a stream line by line to ParseLine, which cuts the line with SplitWords, picks
 * a branch by the first word and throws a ScriptError that carries the line's Origin. Only the
 * form of a step is judged here; whether a property or command exists is not looked up.
 * CheckStepOrder is a separate pass over a finished step list, and the functions share no state of
 * their own.
 */
#include "host/script.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <istream>

#include "host/extend.h"
#include "platform/strings/vtlstring.h"

namespace evkhost {

// Control bytes become \x and two hex digits (0x1B gives \x1b), while newline and tab stay. Bytes
// from 0x80 up pass unchanged, so UTF-8 text stays readable.
std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative, count as below 0x20 and give
        // a negative index into kHex; the cast prevents both.
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// For the file name "-e" the number counts options, not lines: "-e #2" against "steps.txt:2".
std::string Origin::ToString() const {
    if (file == "-e") return "-e #" + std::to_string(line);
    return file + ":" + std::to_string(line);
}

// Quotes may open in the middle of a word and are dropped, so @text="Line art" gives the one word
// @text=Line art. Outside quotes a backslash is an ordinary character; inside, it must precede a
// quote or another backslash. Throws std::invalid_argument on a bad escape or an open quote.
std::vector<std::wstring> SplitWords(std::wstring_view line) {
    std::vector<std::wstring> words;
    std::wstring word;
    // inWord is kept apart from word being empty so that "" counts as a word of its own, which is
    // how an empty text value is written.
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        wchar_t c = line[i];
        if (quoted) {
            if (c == L'\\') {
                if (i + 1 >= line.size()) throw std::invalid_argument("a backslash ends the line");
                wchar_t n = line[++i];
                if (n != L'"' && n != L'\\')
                    throw std::invalid_argument("only \\\" and \\\\ are escapes in quotes");
                word += n;
            } else if (c == L'"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            word.clear();
            inWord = false;
        } else if (c == L'"') {
            quoted = true;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) throw std::invalid_argument("a quote is not closed");
    if (inWord) words.push_back(std::move(word));
    return words;
}

namespace {

std::string U8(std::wstring_view w) {
    return VtlPlatform::ToUtf8(w);
}

// Accepts the text only when wcstod used all of it, so "12x" fails. Overflow yields an infinity
// and is refused together with inf and nan; a number so small that it collapses to 0 is refused
// through ERANGE. out is untouched on failure.
bool ParseDouble(const std::wstring& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    wchar_t* end = nullptr;
    double v = std::wcstod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || (errno == ERANGE && v == 0)) return false;
    out = v;
    return true;
}

// Reads as long long first, so a value beyond int is refused instead of being cut off. Base 10 is
// fixed: "010" is 10, and "0x10" fails because reading stops at the x.
bool ParseInt(const std::wstring& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    wchar_t* end = nullptr;
    long long v = std::wcstoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool IsIdentifier(const std::wstring& s) {
    if (s.empty()) return false;
    for (wchar_t c : s)
        if (!(std::iswalnum(c) || c == L'_')) return false;
    return true;
}

// A name, or DataSource.Name for another data source of the dialog (a page).
bool IsStepName(const std::wstring& s) {
    // Only the first dot separates; a second one lands in the right-hand part, where IsIdentifier
    // refuses it, so A.B.C is no name. An empty side, as in ".Colors", fails too.
    const size_t dot = s.find(L'.');
    if (dot == std::wstring::npos) return IsIdentifier(s);
    return IsIdentifier(s.substr(0, dot)) && IsIdentifier(s.substr(dot + 1));
}

} // namespace

// Splits at the first equals sign, so the value may hold more of them or be empty. For @itemID=3
// the sign is at index 7: the attribute is the 6 characters from index 1, the value starts at 8.
// out is written only on success.
bool ParseItemChoice(std::wstring_view text, ItemChoice& out) {
    if (text.size() < 3 || text[0] != L'@') return false;
    size_t eq = text.find(L'=');
    // eq == 1 means that nothing stands between @ and the equals sign.
    if (eq == std::wstring_view::npos || eq == 1) return false;
    std::wstring attr(text.substr(1, eq - 1));
    if (!IsIdentifier(attr)) return false;
    out.attribute = attr;
    out.value = std::wstring(text.substr(eq + 1));
    return true;
}

// Returns false for a blank or comment line, true with out filled for a step, and throws
// ScriptError for anything malformed. out is assigned at the very end, so a failed line leaves it
// as it was.
bool ParseLine(std::string_view line, const Origin& origin, Step& out) {
    std::wstring wide = VtlPlatform::FromUtf8(line);
    size_t first = wide.find_first_not_of(L" \t\r\n");
    // A # starts a comment only as the first non-blank character; later in the line it belongs to
    // a word, as in the colour #ff0000.
    if (first == std::wstring::npos || wide[first] == L'#') return false;

    std::vector<std::wstring> w;
    try {
        w = SplitWords(wide);
    } catch (const std::invalid_argument& e) {
        // SplitWords knows nothing of files, so the origin is added here.
        throw ScriptError(origin, e.what());
    }
    Step s;
    s.origin = origin;
    s.words = w;
    s.text = std::string(line);
    // getline leaves the carriage return of a CRLF line in place; it is taken off so that the
    // stored text holds no line ending.
    while (!s.text.empty() && (s.text.back() == '\r' || s.text.back() == '\n'))
        s.text.pop_back();
    // w has at least one word here: the line holds a character that SplitWords does not treat as a
    // blank. verb refers into w, so w must not be changed below.
    const std::wstring& verb = w[0];
    // Never returns: it always throws, so the code after a fail call can rely on the condition
    // that was tested.
    auto fail = [&](const std::string& msg) -> bool { throw ScriptError(origin, msg); };
    auto needName = [&](const char* what) {
        if (w.size() < 2) fail(U8(verb) + ": the " + what + " name is missing");
        if (!IsStepName(w[1])) fail(U8(verb) + ": \"" + U8(w[1]) + "\" is not a " + what + " name");
        s.name = w[1];
    };

    if (verb == L"set" || verb == L"check") {
        s.kind = verb == L"set" ? StepKind::Set : StepKind::Check;
        needName("property");
        if (w.size() < 3) fail(U8(verb) + " " + U8(s.name) + ": the value is missing");
        s.value = w[2];
        // Five words are verb, name, value, "in" and list. This test must come before the general
        // one below, which would otherwise accept the list for check as well.
        if (w.size() == 5 && w[3] == L"in" && s.kind == StepKind::Check) {
            fail("check compares a list item by its attribute and takes no \"in <ListProperty>\"");
        } else if (w.size() == 5 && w[3] == L"in") {
            if (!IsIdentifier(w[4])) fail("\"" + U8(w[4]) + "\" is not a list property name");
            // The parsed choice is thrown away; only its form matters here, and the step keeps the
            // value as text.
            ItemChoice c;
            if (!ParseItemChoice(s.value, c))
                fail("\"in " + U8(w[4]) + "\" goes with a list item written @attribute=value");
            s.listProperty = w[4];
        } else if (w.size() != 3) {
            fail(U8(verb) + " " + U8(s.name) + ": too many words (quote a text that holds blanks: \"...\")");
        }
        // The quotes are gone by now, so a quoted value that begins with @ is held to the same
        // form.
        if (s.value.size() > 0 && s.value[0] == L'@') {
            ItemChoice c;
            if (!ParseItemChoice(s.value, c))
                fail("\"" + U8(s.value) + "\" is not a list item; write @attribute=value, e.g. @itemID=3");
        }
    } else if (verb == L"call") {
        s.kind = StepKind::Call;
        needName("command");
        // Either two words or five: x and y may be fractions, the direction may not. hasArgs
        // records which form was written.
        if (w.size() == 5) {
            if (!ParseDouble(w[2], s.x) || !ParseDouble(w[3], s.y))
                fail("call " + U8(s.name) + ": x and y must be numbers");
            if (!ParseInt(w[4], s.direction))
                fail("call " + U8(s.name) + ": the direction must be a whole number");
            s.hasArgs = true;
        } else if (w.size() != 2) {
            fail("call " + U8(s.name) + ": give no arguments or three (x y direction)");
        }
    } else if (verb == L"print") {
        s.kind = StepKind::Print;
        needName("property");
        if (w.size() != 2) fail("print takes one property name");
    } else if (verb == L"draw") {
        s.kind = StepKind::Draw;
        needName("property");
        if (w.size() < 3) fail("draw " + U8(s.name) + ": the PNG file name is missing");
        s.path = w[2];
        if (s.path.empty()) fail("draw " + U8(s.name) + ": the PNG file name is empty");
        // i is the index where the optional "from" part would start: 3 without a size, 5 after
        // one. In "draw P f.png 800 600 from L" there are 7 words, w[5] is "from", and 5 + 2
        // matches the count, so nothing may follow the list name.
        size_t i = 3;
        // Testing w[3] tells "from L" from a width and height, as both forms can have five words.
        // A lone width skips this block and fails the "from" test below.
        if (w.size() >= 5 && w[3] != L"from") {
            if (!ParseInt(w[3], s.width) || !ParseInt(w[4], s.height) || s.width < 1 || s.height < 1 ||
                s.width > 16384 || s.height > 16384)
                fail("draw " + U8(s.name) + ": width and height must be whole numbers from 1 to 16384");
            i = 5;
        }
        if (i < w.size()) {
            if (w[i] != L"from" || i + 2 != w.size())
                fail("draw " + U8(s.name) +
                     ": expected [width height] [from ImageListProperty] after the file");
            if (!IsIdentifier(w[i + 1])) fail("\"" + U8(w[i + 1]) + "\" is not an image-list property name");
            s.imageList = w[i + 1];
        }
    } else if (verb == L"save") {
        s.kind = StepKind::Save;
        if (w.size() != 2) fail("save takes one PNG file name");
        s.path = w[1];
        if (s.path.empty()) fail("save: the PNG file name is empty");
    } else if (const StepType* custom = FindStepType(verb)) {
        s.kind = StepKind::Custom;
        s.custom = custom;
        // parse gets all words, the verb included, and may fill the step; a non-empty return is
        // the error text. A type without parse has its words accepted as they are, and they stay
        // available in s.words.
        if (custom->functions.parse) {
            std::string problem = custom->functions.parse(w, s);
            if (!problem.empty()) fail(U8(verb) + ": " + problem);
        }
    } else if (verb == L"ok" || verb == L"cancel") {
        s.kind = verb == L"ok" ? StepKind::Ok : StepKind::Cancel;
        if (w.size() != 1) fail(U8(verb) + " takes no arguments");
    } else {
        // ok and cancel are left out of this list because the message ends with them; they are
        // added to the copy used for the suggestion.
        std::vector<std::wstring> verbs = {L"set", L"call", L"print", L"check", L"draw", L"save"};
        for (const StepType* t : StepTypes())
            verbs.push_back(VtlPlatform::FromUtf8(t->functions.verb));
        std::string msg = "unknown step \"" + U8(verb) + "\"";
        std::vector<std::wstring> all = verbs;
        all.push_back(L"ok");
        all.push_back(L"cancel");
        // At most one suggestion, no more than two edits away: "chek" is one edit from "check".
        auto near = NearestNames(verb, all, 1, 2);
        if (!near.empty()) msg += " (did you mean \"" + U8(near[0]) + "\"?)";
        msg += "; steps are ";
        for (const auto& v : verbs)
            msg += U8(v) + ", ";
        msg += "ok and cancel";
        fail(msg);
    }
    out = std::move(s);
    return true;
}

// Reports each step after the first ok or cancel, a second ok or cancel included, and names that
// first one in every message. For call, ok, set, cancel it adds two errors. end points into steps,
// which stays unchanged during the loop.
void CheckStepOrder(const std::vector<Step>& steps, std::vector<ScriptError>& errors) {
    const Step* end = nullptr;
    for (const Step& s : steps) {
        if (end) {
            errors.emplace_back(s.origin, "a step after \"" +
                                              std::string(end->kind == StepKind::Ok ? "ok" : "cancel") +
                                              "\" (" + end->origin.ToString() + ") would never run");
            continue;
        }
        if (s.kind == StepKind::Ok || s.kind == StepKind::Cancel) end = &s;
    }
}

// A bad line is added to errors and reading goes on, so one pass finds the faults of the whole
// script. The returned list lacks those lines; a caller must look at errors before using it.
std::vector<Step> ParseScript(std::istream& in, const std::string& file, std::vector<ScriptError>& errors) {
    std::vector<Step> steps;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count as well, so the number in an Origin matches the line in an
        // editor.
        ++number;
        // A UTF-8 byte order mark would otherwise become part of the first word, and its verb or #
        // would not be recognised.
        if (number == 1 && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        Step s;
        try {
            if (ParseLine(line, Origin{file, number}, s)) steps.push_back(std::move(s));
        } catch (const ScriptError& e) {
            errors.push_back(e);
        }
    }
    return steps;
}

// Levenshtein distance without regard to case, kept in a single row of the table. Before row i is
// worked out, row[j] is the cost of turning the first i - 1 characters of a into the first j of b.
size_t EditDistance(std::wstring_view a, std::wstring_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // up saves the old row[j] before it is overwritten; it is the diagonal neighbour of
            // the next column. In the minimum, row[j] is still the old row while row[j - 1] is
            // already the new one.
            size_t up = row[j];
            size_t cost = std::towlower(a[i - 1]) == std::towlower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
            diag = up;
        }
    }
    return row[b.size()];
}

// Gives up to count candidates within maxDistance, that limit included, nearest first; the result
// is empty when none is close enough.
std::vector<std::wstring> NearestNames(std::wstring_view name, const std::vector<std::wstring>& candidates,
                                       size_t count, size_t maxDistance) {
    struct Scored {
        size_t distance;
        size_t order;
        // Points into candidates, which outlives the list; the text is copied only for the names
        // returned.
        const std::wstring* text;
    };
    std::vector<Scored> scored;
    for (size_t i = 0; i < candidates.size(); ++i) {
        size_t d = EditDistance(name, candidates[i]);
        if (d <= maxDistance) scored.push_back({d, i, &candidates[i]});
    }
    // The stable sort leaves equally distant names in candidate order, so the earlier one wins
    // when count is 1.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.distance < b.distance; });
    std::vector<std::wstring> out;
    for (size_t i = 0; i < scored.size() && out.size() < count; ++i)
        out.push_back(*scored[i].text);
    return out;
}

std::string ScriptSyntaxHelp() {
    // The raw string ends at the first closing parenthesis followed directly by a double quote, so
    // the help text must not contain that pair.
    std::string text = R"(Script steps (one a line; blank lines and lines starting with # are skipped):
  set <Property> <value> [in <ListProperty>]
        write a property; the value is read by the property's type:
          int, unsigned, double   a number: 140, -3, 12.5
          text                    a word, or "a quoted text"; a text that takes one
                                  of the values --list shows under it (the tabs
                                  of ActiveTab, the crop dialog's ModeSelection
                                  and ColorSelection) also takes its
                                  @text="caption"
          list item (WXmlNode)    @itemID=3, @index=2, @text="Line art": the item of
                                  <ListProperty> whose attribute has that value;
                                  by default the list is <Property>List or
                                  <Property>sList, also with a trailing Val or
                                  Value left out (UnitVal: UnitsList), or the
                                  list the dialog's host files name for it
                                  (SelectedPalette: PaletteMethodList)
          colour (Any)            #rrggbb, rgb(r,g,b), gray(g), cmyk(c,m,y,k),
                                  hsb(h,s,b), hls(h,l,s), cmy(c,m,y),
                                  cmyk255(c,m,y,k), bw(0|1), lab(L,a,b) (in
                                  hundredths)
  call <Command> [<x> <y> <direction>]
        call a command: with no arguments, or x y direction (e.g. OnZoom)
  print <Property>
        print a property's value
  check <Property> <expected>
        compare a property with a value (written as for set; a list item is
        compared by its attribute); a difference stops the run, cancels the
        dialog and ends evkhost with exit code 1
  draw <NameProperty> <file.png> [<width> <height>] [from <ImageListProperty>]
        draw the image-list item whose name the property holds (for instance
        ResultPreviewImage) at its zoom and pan on a white picture of that size
        (default: the item's own size, else 400 300) and write it as PNG; the
        image list is the data source's only image-list property unless named
  save <file.png>
        write the raster image that the dialog holds as its result, as a PNG of
        the image's own type and resolution (1-bit, 8- or 16-bit gray,
        paletted with its palette, RGB; 8-bit gray with a palette, as a
        duotone, paletted through it); relative names go into --out
@EXTENSIONS@  ok      call the dialog's OK command ("onOK" or "OnOk", when it has one) and
          close the dialog accepted; it ends the script (a "call" of the OK
          command is refused: a run that fails later must not have saved)
  cancel  close the dialog without accepting it
A name DataSource.Name addresses another data source of the dialog (a page:
set PalettedOptionsPageDS.Colors 16). A script without ok or cancel closes the
dialog unaccepted. Words are separated
by blanks; "..." quotes a word (\" and \\ inside). Every step is checked against
the data source's registered names and value types before the first one runs.

Examples:
  evkhost --dialog 1bit photo.jpg -e 'set ConvMethod @itemID=0' \
          -e 'set ThresholdValue 140' -e 'check IsLineArt 1' \
          -e 'draw ResultPreviewImage result.png 800 600' -e ok
  evkhost --dialog paletted photo.jpg -e 'set PalettedOptionsPageDS.Colors 16' \
          -e 'set WConvertToPalettedDialogDS.SelectedPalette @text="Optimized"' \
          -e 'set PalettedOptionsPageDS.SelectedDitherType @text="Floyd-Steinberg"' \
          -e 'save paletted.png' -e ok
  evkhost --dialog duotone photo.jpg -e 'set SelectedType @index=1' \
          -e 'ink-colour cmyk 0 60 100 30' -e 'duotone-save warm.cpd' -e ok
)";
    const std::string marker = "@EXTENSIONS@";
    // The marker must stay in the text above: if find missed it, replace would throw
    // std::out_of_range. The "ok" entry follows the marker on the same line, so inserted help has
    // to end with a newline to keep that entry on its own line.
    text.replace(text.find(marker), marker.size(), ExtensionStepHelp());
    return text;
}

} // namespace evkhost
