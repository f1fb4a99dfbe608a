/*
 * Goes from data source to context to user-interface manager, runs the dialog there, and reads
 * success from whether a closing GUID was filled in.
 */
#include "dialogs/previews/modal_dialog.h"

#include "platform/uiframework/uimanager.h"

namespace evk {

bool RunModalDialog(IDataSource* ds, const wchar_t* dialogGuid) {
    IDataContext* context = ds ? ds->GetDataContext() : nullptr;
    IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr;
    if (!ui) return false;
    WCmnUI_Guid closedWith;
    ui->RunModalDialog(closedWith, WCmnUI_Guid(dialogGuid), context);
    return !closedWith.IsEmpty();
}

} // namespace evk
