// The dialogs evkhost can run: name, identifier, the GUID its layout has, and
// how the host makes, shows and frees the dialog's parameter record.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct _RIMAGE;
class IDataContext;

namespace evkhost {

struct DialogRow {
    const char* name;    // the name on the command line ("1bit")
    int id;              // CEVKDlgManagerBase::EVKD
    const wchar_t* guid; // the dialog's GUID, run by the user-interface manager
    const char* title;   // for listings
    // A new default record for the image (the library's, with what the host
    // knows of the image filled in), or null when the host cannot make one
    // for this dialog (it then runs without a record of its own).
    void* (*makeRecord)(_RIMAGE* image);
    void (*freeRecord)(void* record);
    // The record's fields by name, one a line.
    void (*printRecord)(const void* record, std::ostream& out);
    // The dialog's exported entry function, run on the caller's record;
    // returns the manager's kind of result (1 accepted). Null when the dialog
    // has none.
    int (*runEntry)(IDataContext* context, void* record, _RIMAGE* image);
};

const std::vector<DialogRow>& Dialogs();
// By name (case-insensitive) or by identifier; null when there is none.
const DialogRow* FindDialog(const std::string& nameOrId);
// "1bit (131), gray8 (136), ..."
std::string DialogNames();

} // namespace evkhost
