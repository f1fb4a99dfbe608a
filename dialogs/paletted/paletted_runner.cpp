// How the dialog manager runs the paletted dialog (identifier 74).
#include "evk_paletted.h"
#include "manager/dialog_runners.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"

namespace evk {

// Returns 2 when the child context or the data source cannot be made, 0 when the dialog is not
// accepted, and 1 after the accepted values are saved.
int RunConvertToPalettedDialog(DialogCall& call) {
    call.Prefill();
    IDataContext* context = call.OpenChild(AppDataContext(), PalettedDS::kContextName);
    if (!context) return 2;
    PalettedDS* ds = AdoptDataSource(
        context, DataSource<PalettedDS>::CreateDataSourceInstance(context->GetDataSourceProvider()));
    if (!ds) return 2;
    _RIMAGE* image = call.Image();
    ds->SetSrcImage(image);
    // Both images must be in place before the show function, which renders into the result image
    // before it opens the dialog.
    ds->SetResultImage(RIPCreateImageEx2(RIP_TYPE_RGB, RIPGetWidth(image), RIPGetHeight(image), 0, 0, 1,
                                         nullptr, nullptr, nullptr));
    const bool accepted = ds->ShowConvertToPalettedDlg(static_cast<ConvertToPalettedParams*>(call.record),
                                                       call.IniPath(), image);
    if (!accepted) return 0;
    call.Save();
    return 1;
}

} // namespace evk
