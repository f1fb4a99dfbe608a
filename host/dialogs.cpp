/*
 * Joins the fixed list of dialogs with the hooks registered through host/extend.h and answers
 * lookups on the result. The joined rows are built once, on the first call that needs them, and
 * lookups and listings read that same vector. Hooks registered later are not seen, so the first
 * call must come after static initialisation.
 */
#include "host/dialogs.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace evkhost {

namespace {

struct Named {
    const char* name;
    int id;
    const wchar_t* guid;
    const char* title;
};

constexpr Named kDialogs[] = {
    {"1bit", 131, L"36578a59-93f1-1d9a-4210-796227f55e67", "convert to 1-bit black and white"},
    {"gray8", 136, L"22788570-3cf5-edb9-4cc8-272e9e02de01", "convert to 8-bit grayscale"},
    {"gray16", 137, L"22788570-3cf5-edb9-4cc8-272e9e02de01", "convert to 16-bit grayscale"},
    {"crop", 133, L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6", "crop by border colour"},
    {"paletted", 74, L"48e1f06a-69a0-5799-41cd-762ab210603c", "convert to paletted"},
    {"duotone", 130, L"3ec68169-c053-3e9b-45db-5784683bef09", "duotone"},
    {"resample", 132, L"4f9fc293-6009-9cb9-4ded-a9f028dc60b8", "resample"},
};

} // namespace

const std::vector<DialogRow>& Dialogs() {
    static const std::vector<DialogRow> rows = [] {
        std::vector<DialogRow> r;
        for (const Named& d : kDialogs) {
            DialogRow row{d.name,  d.id,    d.guid,  d.title, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
            // The later of two hooks for one dialog replaces every field set here, nulls included;
            // a dialog without hooks keeps them all null.
            for (const DialogHooks* h : AllDialogHooks())
                if (std::strcmp(h->dialog, d.name) == 0) {
                    row.makeRecord = h->functions.makeRecord;
                    // Hooks that leave this null get std::free, so their makeRecord must allocate
                    // with malloc or calloc.
                    row.freeRecord =
                        h->functions.freeRecord ? h->functions.freeRecord : [](void* p) { std::free(p); };
                    row.printRecord = h->functions.printRecord;
                    row.runEntry = h->functions.runEntry;
                    row.resultImage = h->functions.resultImage;
                    row.recordHelp = h->functions.recordHelp;
                    row.listOffers = h->functions.listOffers;
                }
            r.push_back(row);
        }
        return r;
    }();
    return rows;
}

const DialogRow* FindDialog(const std::string& key) {
    if (key.empty()) return nullptr;
    char* end = nullptr;
    long id = std::strtol(key.c_str(), &end, 10);
    // "131" is read to its end and compared by id; "1bit" stops at the b and is compared by name.
    bool numeric = end && *end == 0;
    for (const DialogRow& r : Dialogs()) {
        if (numeric ? r.id == id : strcasecmp(r.name, key.c_str()) == 0) return &r;
    }
    return nullptr;
}

std::string DialogNames() {
    std::string s;
    for (const DialogRow& r : Dialogs()) {
        if (!s.empty()) s += ", ";
        s += std::string(r.name) + " (" + std::to_string(r.id) + ")";
    }
    return s;
}

} // namespace evkhost
