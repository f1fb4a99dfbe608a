// How the dialog manager runs the grayscale dialogs (identifiers 136 and 137).
#include "evk_grayscale.h"
#include "manager/dialog_runners.h"
#include "platform/imaging/imaging.h"

namespace evk {

int RunConvertGrayscaleDialog(DialogCall& call) {
    call.Prefill();
    IDataContext* context = call.OpenChild(AppDataContext(), L"WConvGrayscale8or16BitsDS");
    if (!context) return 2;
    WConvGrayscale8or16BitsDS* ds = AdoptDataSource(
        context,
        DataSource<WConvGrayscale8or16BitsDS>::CreateDataSourceInstance(context->GetDataSourceProvider()));
    if (!ds) return 2;
    ds->SetSrcImage(call.Image());
    // The last-used settings replace the record's, whatever its origin.
    call.LoadSettings();
    const bool sixteenBits = call.id == CEVKDlgManagerBase::EVKD_CONVERT_GRAY16;
    if (ds->ShowConvGrayscale8or16BitsDlg(static_cast<BWLensParams*>(call.record), sixteenBits) != 0)
        return 2;
    call.Save();
    return 1;
}

} // namespace evk
