// The dialogs evkhost can run: name, identifier, the GUID its layout has, and
// (from the dialog's own host file, see host/extend.h) how the host makes,
// shows and frees the dialog's parameter record.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/extend.h"

struct _RIMAGE;
class IDataContext;

namespace evkhost {

struct DialogRow {
    const char* name;    // the name on the command line ("1bit")
    int id;              // CEVKDlgManagerBase::EVKD
    const wchar_t* guid; // the dialog's GUID, run by the user-interface manager
    const char* title;   // for listings
    // The dialog's hooks (host/extend.h); each may be null: without a record
    // of its own the host lets the manager make one.
    void* (*makeRecord)(_RIMAGE* image);
    void (*freeRecord)(void* record);
    void (*printRecord)(const void* record, std::ostream& out);
    int (*runEntry)(IDataContext* context, void* record, _RIMAGE* image);
    _RIMAGE* (*resultImage)(IDataSource* ds);
    const char* recordHelp;
    void (*listOffers)(IDataContext* context, std::ostream& out);
};

const std::vector<DialogRow>& Dialogs();
// By name (case-insensitive) or by identifier; null when there is none.
const DialogRow* FindDialog(const std::string& nameOrId);
// "1bit (131), gray8 (136), ..."
std::string DialogNames();

} // namespace evkhost
