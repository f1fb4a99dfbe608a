/*
 * Collects what static objects elsewhere in the program register and hands it to the host. Each
 * constructor appends its own address to the table of its type, and the accessors read these
 * tables in registration order, except for the demo rows, which are sorted. Nothing is rejected on
 * registration, so name clashes of steps and options show up only through RegistrationClashes. The
 * lookups scan linearly and the first match wins, apart from text values, where all matches are
 * returned.
 */
#include "host/extend.h"

#include <cwchar>

#include <algorithm>

#include "platform/resources/resources.h"
#include "platform/strings/vtlstring.h"

namespace evkhost {

namespace {

// One function-local table per kind of registration: registrations run while
// the program's static objects are made, in no fixed order between files.
template <class T> std::vector<const T*>& Table() {
    // Holds plain addresses and owns nothing: a registered object must stay where it is for as
    // long as the tables are read, and a copy of it is not registered.
    static std::vector<const T*> t;
    return t;
}

} // namespace

// The span refers to the caller's array without copying it, so the array must live as long as the
// set.
CaptionSet::CaptionSet(const char* d, std::span<const CaptionEntry> e) : dialog(d), entries(e) {
    Table<CaptionSet>().push_back(this);
}
const std::vector<const CaptionSet*>& CaptionSets() {
    return Table<CaptionSet>();
}

int LoadHostCaptions() {
    int n = 0;
    for (const CaptionSet* set : Table<CaptionSet>())
        for (const CaptionEntry& e : set->entries) {
            // Read as a text (format strings) and, having no caption of its
            // own, as a caption (list entries, dialog captions).
            Framework::Resources::AddString(e.key, e.text);
            // Counts entries, not distinct keys: a key listed twice adds two.
            ++n;
        }
    return n;
}

AppDataSourceType::AppDataSourceType(const char* d, IDataSource* (*m)(IDataSourceProvider*))
    : dialog(d), make(m) {
    Table<AppDataSourceType>().push_back(this);
}
const std::vector<const AppDataSourceType*>& AppDataSourceTypes() {
    return Table<AppDataSourceType>();
}

ItemListSet::ItemListSet(const char* d, std::span<const ItemListEntry> e) : dialog(d), entries(e) {
    Table<ItemListSet>().push_back(this);
}
const wchar_t* RegisteredItemList(const wchar_t* dataSource, const std::wstring& property) {
    // wcscmp must not be given null, and a null name matches no entry.
    if (!dataSource) return nullptr;
    for (const ItemListSet* set : Table<ItemListSet>())
        for (const ItemListEntry& e : set->entries)
            if (std::wcscmp(e.dataSource, dataSource) == 0 && property == e.property) return e.list;
    return nullptr;
}

TextValueSet::TextValueSet(const char* d, std::span<const TextValueEntry> e) : dialog(d), entries(e) {
    Table<TextValueSet>().push_back(this);
}
std::vector<const TextValueEntry*> RegisteredTextValues(const wchar_t* dataSource,
                                                        const std::wstring& property) {
    // Holds pointers into the registered arrays; a value registered twice appears twice.
    std::vector<const TextValueEntry*> out;
    if (!dataSource) return out;
    for (const TextValueSet* set : Table<TextValueSet>())
        for (const TextValueEntry& e : set->entries)
            if (std::wcscmp(e.dataSource, dataSource) == 0 && property == e.property) out.push_back(&e);
    return out;
}

KeptValueSet::KeptValueSet(const char* d, std::span<const KeptValueEntry> e) : dialog(d), entries(e) {
    Table<KeptValueSet>().push_back(this);
}
// The result points at the entry inside the registered array, so the caller must not free it.
const KeptValueEntry* RegisteredKeptValue(const wchar_t* dataSource, const std::wstring& property) {
    if (!dataSource) return nullptr;
    for (const KeptValueSet* set : Table<KeptValueSet>())
        for (const KeptValueEntry& e : set->entries)
            if (std::wcscmp(e.dataSource, dataSource) == 0 && property == e.property) return &e;
    return nullptr;
}

// The dialog name is not checked here; Dialogs() matches it case-sensitively, so hooks with an
// unknown name are never used there.
DialogHooks::DialogHooks(const char* d, DialogFunctions f) : dialog(d), functions(f) {
    Table<DialogHooks>().push_back(this);
}
const std::vector<const DialogHooks*>& AllDialogHooks() {
    return Table<DialogHooks>();
}

DemoRowRegistration::DemoRowRegistration(int o, const char* n, bool (*r)(DemoContext&, SheetRow&))
    : order(o), name(n), run(r) {
    Table<DemoRowRegistration>().push_back(this);
}
std::vector<const DemoRowRegistration*> DemoRows() {
    // Sorts a copy, so the table keeps its registration order. Rows of equal order stay as
    // registered: orders 20, 10, 20 give 10, then the first 20, then the second.
    std::vector<const DemoRowRegistration*> rows = Table<DemoRowRegistration>();
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const DemoRowRegistration* a, const DemoRowRegistration* b) { return a->order < b->order; });
    return rows;
}

StepType::StepType(StepFunctions f) : functions(f) {
    Table<StepType>().push_back(this);
}
const std::vector<const StepType*>& StepTypes() {
    return Table<StepType>();
}
// The stored verb is UTF-8 and is widened for each comparison; case counts.
const StepType* FindStepType(std::wstring_view verb) {
    for (const StepType* t : Table<StepType>())
        if (VtlPlatform::FromUtf8(t->functions.verb) == verb) return t;
    return nullptr;
}

OptionType::OptionType(OptionFunctions f) : functions(f) {
    Table<OptionType>().push_back(this);
}
const std::vector<const OptionType*>& OptionTypes() {
    return Table<OptionType>();
}
const OptionType* FindOptionType(std::string_view name) {
    for (const OptionType* t : Table<OptionType>())
        if (name == t->functions.name) return t;
    return nullptr;
}

std::vector<std::string> RegistrationClashes(const std::vector<std::string>& hostSteps,
                                             const std::vector<std::string>& hostOptions) {
    // Stays empty when nothing clashes; messages about steps come before those about options.
    std::vector<std::string> out;
    auto check = [&out](const char* what, const std::vector<std::string>& own,
                        const std::vector<std::string>& added) {
        for (size_t i = 0; i < added.size(); ++i) {
            if (std::find(own.begin(), own.end(), added[i]) != own.end())
                out.push_back(std::string("the registered ") + what + " \"" + added[i] +
                              "\" is one of the host's own");
            // Looks only at earlier names, so a pair is reported once: a name registered three
            // times gives three messages, one at its second place and two at its third.
            for (size_t j = 0; j < i; ++j)
                if (added[j] == added[i])
                    out.push_back(std::string("the ") + what + " \"" + added[i] + "\" is registered twice");
        }
    };
    std::vector<std::string> steps, options;
    for (const StepType* t : Table<StepType>())
        steps.push_back(t->functions.verb);
    for (const OptionType* t : Table<OptionType>())
        options.push_back(t->functions.name);
    check("step", hostSteps, steps);
    check("option", hostOptions, options);
    return out;
}

std::string ExtensionStepHelp() {
    std::string s;
    for (const StepType* t : Table<StepType>()) {
        // A help of several lines keeps every line under the syntax's indent.
        std::string help = t->functions.help;
        // The search resumes just after the newline handled, on the inserted spaces, so it always
        // moves forward and ends.
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
            help.insert(at + 1, 8, ' ');
        s += std::string("  ") + t->functions.syntax + "\n        " + help + "\n";
    }
    return s;
}

std::string ExtensionOptionHelp() {
    std::string s;
    for (const OptionType* t : Table<OptionType>()) {
        // For "--controls" the head is 6 + 10 = 16 characters and gets 8 spaces; a value name FILE
        // would make it 21 and leave 3. From 24 on the help takes a new line, which also keeps the
        // unsigned subtraction from wrapping.
        std::string head = std::string("      ") + t->functions.name;
        if (t->functions.valueName) head += std::string(" ") + t->functions.valueName;
        // As the host's own options: the help from column 25, on the same
        // line when the option leaves room for it.
        if (head.size() < 24)
            s += head + std::string(24 - head.size(), ' ') + t->functions.help + "\n";
        else
            s += head + "\n" + std::string(24, ' ') + t->functions.help + "\n";
    }
    return s;
}

} // namespace evkhost
