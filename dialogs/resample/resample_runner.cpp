// How the dialog manager runs the resample dialog (identifier 132): the data
// source is the host's, found by name in the application's data context.
#include "evk_resample.h"
#include "manager/dialog_runners.h"

namespace evk {

int RunResampleDialog(DialogCall& call) {
    call.Prefill(); // no settings object: nothing to load
    IDataContext* app = AppDataContext();
    IDataSource* found = app ? app->FindDataSource(BaseResampleDialogDS::kDataSourceName) : nullptr;
    auto* ds = dynamic_cast<BaseResampleDialogDS*>(found);
    if (!ds) return 2;
    return ds->ShowResampleDialog(*static_cast<EVK_RESAMPLE_PARAMS*>(call.record)) ? 1 : 0;
}

} // namespace evk
