// How the dialog manager runs the duotone dialog (identifier 130).
#include "evk_duotone.h"
#include "manager/dialog_runners.h"
#include "platform/raster/rip.h"

namespace evk {

// Returns 2 when the dialog could not be set up, 1 when the user accepted and 0 otherwise. The
// settings are saved only on acceptance.
int RunDuotoneDialog(DialogCall& call) {
    call.Prefill();
    IDataContext* context = call.OpenChild(AppDataContext(), L"DuotoneDialog");
    if (!context) return 2;
    DuotoneDS* made = DuotoneDS::Construct();
    made->SetDataSourceProvider(context->GetDataSourceProvider());
    made->PostConstruct();
    // From here on only the adopted pointer is used; null means that the adoption failed.
    DuotoneDS* ds = AdoptDataSource(context, made);
    if (!ds) return 2;
    _RIMAGE* source = call.Image();
    ds->SetSrcImage(source);
    // The result is an 8-bit gray image of the source's size; UpdateDialogPreview later gives it
    // the palette that colours it.
    ds->SetResultImage(RIPCreateImageEx2(RIP_TYPE_GRAY8, RIPGetWidth(source), RIPGetHeight(source), 0, 0, 1,
                                         nullptr, nullptr, nullptr));
    const bool accepted = ds->ShowDuotoneDlg(static_cast<DUOTONEEVK*>(call.record), call.CustomDir());
    if (accepted) call.Save();
    return accepted ? 1 : 0;
}

} // namespace evk
