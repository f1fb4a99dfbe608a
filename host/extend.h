// How a dialog extends the host from files of its own, without editing the
// host's shared files.
//
// Every file of host/ except main.cpp is built into the host (and its tests):
// a new file is picked up by the next configure. A file registers what it
// adds with one static object at namespace scope; the host reads the
// registrations when it starts. Each kind of registration has its own table:
//
//   captions      the English texts of the resource keys a dialog shows
//                 (list entries, captions, format strings):
//                     constexpr evkhost::CaptionEntry kCaptions[] = {
//                         {L"c1da23b8-...", L"Line art"}, ...};
//                     const evkhost::CaptionSet kSet{"1bit", kCaptions};
//   dialog hooks  how the host makes, shows and frees a dialog's parameter
//                 record, runs its entry function and finds the raster image
//                 its data source holds (for the "save" step):
//                     const evkhost::DialogHooks kHooks{"crop", {MakeCrop, ...}};
//   demo rows     one row of the demo's contact sheet (see host/demo_common.h):
//                     const evkhost::DemoRowRegistration kRow{20, "gray", RunGrayRow};
//   script steps  a step of a verb of its own, parsed, checked against the
//                 data source and run by the dialog's own functions:
//                     const evkhost::StepType kPick{{"pick", "pick <x> <y>", "...", Parse, Check, Run}};
//   data sources  a data source the host's application keeps in its data
//                 context "Application" (the resample dialog's "ResampleDialogDS"):
//                     const evkhost::AppDataSourceType kDS{"resample", MakeResampleDS};
//   item lists    the list a list-item property's value is chosen from, where
//                 the property's name does not name it (<Name>List):
//                     constexpr evkhost::ItemListEntry kLists[] = {
//                         {L"PalettedOptionsPageDS", L"SelectedDitherType", L"DitherItems"}};
//                     const evkhost::ItemListSet kSet{"paletted", kLists};
//   text values   the identifiers a text property takes (the tabs "ActiveTab"
//                 shows), with captions: --list shows them, and a script may
//                 write one by its caption (set ActiveTab @text="Palette"):
//                     constexpr evkhost::TextValueEntry kTabs[] = {
//                         {L"DuotoneDS", L"ActiveTab", L"curves_text", L"Curves"}};
//                     const evkhost::TextValueSet kTabSet{"duotone", kTabs};
//   kept values   the number properties whose setter ignores the values
//                 up to a bound (the dialog keeps its value): a set step that
//                 writes one says that the dialog kept its value:
//                     constexpr evkhost::KeptValueEntry kKept[] = {
//                         {L"ResampleDialogDS", L"WidthPercent", 0.0}};
//                     const evkhost::KeptValueSet kKeptSet{"resample", kKept};
//   options       a command-line option of its own; with a mode function the
//                 option runs instead of a dialog (as --demo does):
//                     const evkhost::OptionType kControls{{"--controls", nullptr, "...", RunControls}};
//
// Names must not clash with the host's own (steps: set, call, print, check,
// draw, save, ok, cancel; the options of --help): a clash ends the program at
// start with a message naming the name.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <vector>

struct _RIMAGE;
class IDataContext;
class IDataSource;
class IDataSourceProvider;
class DialogSession;

namespace evkhost {

struct Options;
struct Step;

// ---- captions ---------------------------------------------------------------

struct CaptionEntry {
    const wchar_t* key;  // the resource key's GUID text
    const wchar_t* text; // its English text
};

// A dialog's caption entries; loaded into the resource tables (as captions
// and as texts) when the host starts.
class CaptionSet {
public:
    CaptionSet(const char* dialog, std::span<const CaptionEntry> entries);
    const char* dialog;
    std::span<const CaptionEntry> entries;
};
const std::vector<const CaptionSet*>& CaptionSets();
// Puts every registered caption into the resource tables; the number loaded.
int LoadHostCaptions();

// ---- dialog hooks -----------------------------------------------------------

struct DialogFunctions {
    // A new record for the image (the library's default with what the host
    // knows of the image), or null when the host cannot make one.
    void* (*makeRecord)(_RIMAGE* image) = nullptr;
    void (*freeRecord)(void* record) = nullptr;
    // The record's fields by name, one a line.
    void (*printRecord)(const void* record, std::ostream& out) = nullptr;
    // The dialog's exported entry function on the caller's record; returns
    // the manager's kind of result (1 accepted).
    int (*runEntry)(IDataContext* context, void* record, _RIMAGE* image) = nullptr;
    // The raster image the dialog's data source holds as its result (null
    // when the data source is not this dialog's or holds none). The host
    // calls it with null once it is done with the image, so that an image the
    // hook made for it can go.
    _RIMAGE* (*resultImage)(IDataSource* ds) = nullptr;
    // For --help: the record the host passes, in a few words.
    const char* recordHelp = nullptr;
    // For --list: what the host offers the open dialog beyond its data
    // sources' properties (the palettes of the paletted dialog's chooser).
    void (*listOffers)(IDataContext* context, std::ostream& out) = nullptr;
};

class DialogHooks {
public:
    DialogHooks(const char* dialog, DialogFunctions functions);
    const char* dialog; // the name in the dialog table ("1bit")
    DialogFunctions functions;
};
const std::vector<const DialogHooks*>& AllDialogHooks();

// ---- demo rows --------------------------------------------------------------

struct DemoContext;
struct SheetRow;

class DemoRowRegistration {
public:
    // order: the row's place on the sheet (rows sort by it); run: fills the
    // row, false (after a message on ctx.err) when the dialog could not run.
    DemoRowRegistration(int order, const char* name, bool (*run)(DemoContext& ctx, SheetRow& row));
    int order;
    const char* name;
    bool (*run)(DemoContext& ctx, SheetRow& row);
};
// In sheet order.
std::vector<const DemoRowRegistration*> DemoRows();

// ---- script steps -----------------------------------------------------------

// What a step of a registered verb sees while it runs.
struct StepRun {
    DialogSession& session;
    IDataSource* ds;
    const Step& step;
    std::ostream& out;
    const std::filesystem::path& baseDir; // for relative file names (may be empty)
    _RIMAGE* source = nullptr;            // the image the dialog runs on (null when the host has none)
};

struct StepFunctions {
    const char* verb;   // the first word
    const char* syntax; // for --help: "pick <x> <y>"
    const char* help;   // for --help, one or more lines
    // Reads the words after the verb into step.args (step.words holds all
    // of them); returns an error message, empty when the line is good.
    std::string (*parse)(const std::vector<std::wstring>& words, Step& step) = nullptr;
    // Checks the step against the data source before the script runs;
    // returns an error message, empty when it can run. Null: always fine.
    std::string (*validate)(IDataSource* ds, const Step& step) = nullptr;
    // Runs the step; throws std::runtime_error when it fails.
    void (*run)(StepRun& run) = nullptr;
};

class StepType {
public:
    explicit StepType(StepFunctions functions);
    StepFunctions functions;
};
const std::vector<const StepType*>& StepTypes();
const StepType* FindStepType(std::wstring_view verb);

// ---- application data sources -----------------------------------------------

class AppDataSourceType {
public:
    // make: a new data source on the application context's provider, ready
    // to be adopted (post-constructed), or null.
    AppDataSourceType(const char* dialog, IDataSource* (*make)(IDataSourceProvider* provider));
    const char* dialog;
    IDataSource* (*make)(IDataSourceProvider* provider);
};
const std::vector<const AppDataSourceType*>& AppDataSourceTypes();

// ---- item lists ---------------------------------------------------------------

struct ItemListEntry {
    const wchar_t* dataSource; // the data source's name
    const wchar_t* property;   // its list-item property
    const wchar_t* list;       // the list property the item is chosen from
};

class ItemListSet {
public:
    ItemListSet(const char* dialog, std::span<const ItemListEntry> entries);
    const char* dialog;
    std::span<const ItemListEntry> entries;
};
// The registered list of the data source's property, or null.
const wchar_t* RegisteredItemList(const wchar_t* dataSource, const std::wstring& property);

// ---- text values --------------------------------------------------------------

struct TextValueEntry {
    const wchar_t* dataSource; // the data source's name
    const wchar_t* property;   // its text property
    const wchar_t* value;      // one identifier the property takes
    const wchar_t* caption;    // what it names, in English
};

class TextValueSet {
public:
    TextValueSet(const char* dialog, std::span<const TextValueEntry> entries);
    const char* dialog;
    std::span<const TextValueEntry> entries;
};
// The registered values of the data source's text property (none: any text).
std::vector<const TextValueEntry*> RegisteredTextValues(const wchar_t* dataSource,
                                                        const std::wstring& property);

// ---- kept values --------------------------------------------------------------

struct KeptValueEntry {
    const wchar_t* dataSource; // the data source's name
    const wchar_t* property;   // its number property (double)
    double above;              // the property takes only values above this
};

class KeptValueSet {
public:
    KeptValueSet(const char* dialog, std::span<const KeptValueEntry> entries);
    const char* dialog;
    std::span<const KeptValueEntry> entries;
};
// The registered entry of the data source's property, or null.
const KeptValueEntry* RegisteredKeptValue(const wchar_t* dataSource, const std::wstring& property);

// ---- command-line options ---------------------------------------------------

struct OptionFunctions {
    const char* name;      // "--controls"
    const char* valueName; // "FILE" when the option takes a value; null for a flag
    const char* help;      // for --help
    // When given, the option is a mode: the host runs this instead of a
    // dialog, after the library started; returns the exit code.
    int (*mode)(const Options& options, std::ostream& out, std::ostream& err) = nullptr;
};

class OptionType {
public:
    explicit OptionType(OptionFunctions functions);
    OptionFunctions functions;
};
const std::vector<const OptionType*>& OptionTypes();
const OptionType* FindOptionType(std::string_view name);

// Registered names that clash with the host's own or with each other, one
// message each ("the step \"save\" of ... is the host's own").
std::vector<std::string> RegistrationClashes(const std::vector<std::string>& hostSteps,
                                             const std::vector<std::string>& hostOptions);

// The registered steps' and options' help, for --help.
std::string ExtensionStepHelp();
std::string ExtensionOptionHelp();

} // namespace evkhost
