// The steps with which the manager runs each dialog.
#pragma once

#include "manager/dialog_call.h"

namespace evk {

// 74: convert to paletted (dialogs/paletted/).
int RunConvertToPalettedDialog(DialogCall& call);
// 131: convert to 1 bit (dialogs/conv1bit/).
int RunConvert1BitDialog(DialogCall& call);
// 136 and 137: convert to 8-bit or 16-bit grayscale (dialogs/grayscale/).
int RunConvertGrayscaleDialog(DialogCall& call);
// 130: duotone (dialogs/duotone/).
int RunDuotoneDialog(DialogCall& call);
// 132: resample, on the host's "ResampleDialogDS" (dialogs/resample/).
int RunResampleDialog(DialogCall& call);
// 133: crop by border colour (dialogs/crop/).
int RunCropBorderColorDialog(DialogCall& call);

} // namespace evk
