// The steps with which the manager runs each dialog.
#pragma once

#include "manager/dialog_call.h"

namespace evk {

// 131: convert to 1 bit (dialogs/conv1bit/).
int RunConvert1BitDialog(DialogCall& call);
// 136 and 137: convert to 8-bit or 16-bit grayscale (dialogs/grayscale/).
int RunConvertGrayscaleDialog(DialogCall& call);
// 132: resample, on the host's "ResampleDialogDS" (dialogs/resample/).
int RunResampleDialog(DialogCall& call);

} // namespace evk
