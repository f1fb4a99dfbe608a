// The dialogs the manager runs, one row each. A dialog joins the library by
// adding its row here.
#include "manager/dialog_call.h"
#include "manager/dialog_runners.h"

namespace evk {

static const DialogRow kDialogs[] = {
    {0, nullptr}, // no dialog has identifier 0; keeps the table non-empty
    {74, RunConvertToPalettedDialog},
    {130, RunDuotoneDialog},
    {131, RunConvert1BitDialog},
    {132, RunResampleDialog},
    {133, RunCropBorderColorDialog},
    {136, RunConvertGrayscaleDialog},
    {137, RunConvertGrayscaleDialog},
};

const DialogRow* FindDialogRow(int id) {
    for (const auto& row : kDialogs)
        if (row.run && row.id == id) return &row;
    return nullptr;
}

} // namespace evk
