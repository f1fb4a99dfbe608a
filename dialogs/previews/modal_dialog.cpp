#include "dialogs/previews/modal_dialog.h"

#include "platform/uiframework/uimanager.h"

namespace evk {

void RunModalDialog(IDataSource* ds, const wchar_t* dialogGuid) {
    IDataContext* context = ds ? ds->GetDataContext() : nullptr;
    IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr;
    if (!ui) return;
    WCmnUI_Guid closedWith;
    ui->RunModalDialog(closedWith, WCmnUI_Guid(dialogGuid), context);
}

} // namespace evk
