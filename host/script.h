// The dialog script of evkhost: one step a line, as a dialog layout would
// drive a data source through its registered names.
//
//   # comment                       (a line whose first non-blank is '#')
//   set <Property> <value> [in <ListProperty>]
//   call <Command> [<x> <y> <direction>]
//   print <Property>
//   check <Property> <expected>
//   draw <NameProperty> <file.png> [<width> <height>] [from <ImageListProperty>]
//   save <file.png>
//   ok
//   cancel
//
// Words are separated by blanks; a word may be quoted with "..." (with \" and
// \\ inside) to hold blanks. A list item is written @<attribute>=<value>, for
// instance @itemID=3, @index=2 or @text="Line art". A dialog's own host file
// can add steps of other verbs (host/extend.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace evkhost {

enum class StepKind { Set, Call, Print, Check, Draw, Save, Ok, Cancel, Custom };

class StepType;

// Where a step came from, for messages: "file:line" or "-e #n".
struct Origin {
    std::string file; // the script's file name, or "-e" for command-line steps
    int line = 0;     // 1-based line (or position of the -e step)
    std::string ToString() const;
};

// A list item chosen by one of its attributes.
struct ItemChoice {
    std::wstring attribute; // without '@'
    std::wstring value;
};

struct Step {
    StepKind kind = StepKind::Ok;
    Origin origin;
    std::wstring name;                // property or command
    std::wstring value;               // set / check: the value as written
    std::wstring listProperty;        // set: "in <ListProperty>", empty when not given
    bool hasArgs = false;             // call: x y direction given
    double x = 0, y = 0;              // call
    int direction = 0;                // call
    std::wstring path;                // draw, save: the PNG file
    int width = 0, height = 0;        // draw: 0 = the picture's own size
    std::wstring imageList;           // draw: "from <ImageListProperty>", empty when not given
    std::string text;                 // the line itself, for messages
    const StepType* custom = nullptr; // a registered step's type (host/extend.h)
    std::vector<std::wstring> words;  // every word of the line, the verb first
    std::vector<std::wstring> args;   // a registered step's values, as its parser left them
};

// The text with its control characters other than line ends and tabs shown
// as escapes (\xNN), so that a message quoting a script's bytes prints
// whole.
std::string Printable(const std::string& text);

class ScriptError : public std::runtime_error {
public:
    ScriptError(const Origin& where, const std::string& message)
        : std::runtime_error(where.ToString() + ": " + Printable(message)), origin(where),
          detail(Printable(message)) {}
    Origin origin;
    std::string detail;
};

// Splits a line into words (quotes and escapes as described above). Throws
// std::invalid_argument on an unterminated quote or a dangling backslash.
std::vector<std::wstring> SplitWords(std::wstring_view line);

// Parses one line (UTF-8). Returns false for a blank or comment line; throws
// ScriptError for a line that does not parse.
bool ParseLine(std::string_view line, const Origin& origin, Step& out);

// Parses a whole script; every bad line is collected in errors (the steps of
// the good ones are returned). A step after "ok" or "cancel" is an error.
std::vector<Step> ParseScript(std::istream& in, const std::string& file, std::vector<ScriptError>& errors);
// Appends command-line steps (-e) and checks the order of the whole list.
void CheckStepOrder(const std::vector<Step>& steps, std::vector<ScriptError>& errors);

// A list-item value: "@attr=value". False when the text is not of that form.
bool ParseItemChoice(std::wstring_view text, ItemChoice& out);

// Levenshtein distance (for "did you mean" messages).
size_t EditDistance(std::wstring_view a, std::wstring_view b);
// The candidates nearest to name (at most `count`, nearest first, ties in
// the order given), leaving out those farther than maxDistance. The distance
// ignores case.
std::vector<std::wstring> NearestNames(std::wstring_view name, const std::vector<std::wstring>& candidates,
                                       size_t count = 3, size_t maxDistance = SIZE_MAX);

// The line syntax, for --help.
std::string ScriptSyntaxHelp();

} // namespace evkhost
