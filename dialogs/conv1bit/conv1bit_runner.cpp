// How the dialog manager runs the convert-to-1-bit dialog (identifier 131).
#include "evk_conv1bit.h"
#include "manager/dialog_runners.h"

namespace evk {

int RunConvert1BitDialog(DialogCall& call) {
    call.Prefill();
    IDataContext* context = call.OpenChild(AppDataContext(), L"WConv1BitDS");
    if (!context) return 2;
    WConv1BitDS* ds = AdoptDataSource(
        context, DataSource<WConv1BitDS>::CreateDataSourceInstance(context->GetDataSourceProvider()));
    if (!ds) return 2;
    ds->SetSrcImage(call.Image());
    // The last-used settings replace the record's, whatever its origin.
    call.LoadSettings();
    if (ds->ShowConvertBW1BitDlg(static_cast<EVK_CONV1BIT_PARAMS*>(call.record)) != 0) return 2;
    call.Save();
    return 1;
}

} // namespace evk
