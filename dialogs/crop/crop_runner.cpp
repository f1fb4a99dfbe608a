// How the dialog manager runs the crop-by-border-colour dialog (identifier 133).
#include "dialogs/crop/crop_bcolor.h"
#include "manager/dialog_runners.h"

namespace evk {

int RunCropBorderColorDialog(DialogCall& call) {
    CLR_COLORSPEC paint, paper;
    call.PaintColor(&paint);
    call.PaperColor(&paper);
    call.Prefill();
    auto* record = static_cast<CropWClrParams*>(call.record);
    CropWClrParams copy = *record; // the dialog works on a copy of its own

    IDataContext* context = call.OpenChild(call.ManagerContext(), WCropBColorDS::kContextName);
    if (!context) return 2;
    WCropBColorDS* ds = AdoptDataSource(
        context, DataSource<WCropBColorDS>::CreateDataSourceInstance(context->GetDataSourceProvider()));
    if (!ds) return 2;
    if (!ds->ShowCropBColorDlg(paint, paper, call.ImageType(), &copy)) return 2;
    *record = copy;
    call.Save();
    return 1;
}

} // namespace evk
