// English captions of the 8- and 16-bit grayscale dialogs.
#include "host/extend.h"

namespace {

constexpr evkhost::CaptionEntry kCaptions[] = {
    // Dialog captions ("ConvGrayscaleDlgCaption8or16Bits").
    {L"e2417e67-e9f8-37a7-4cab-86fc131ba059", L"Convert to Grayscale (8-bit)"},
    {L"1528662f-59d9-6681-4064-f386c86f66dd", L"Convert to Grayscale (16-bit)"},
    // The default-profile check box ("DefaultColorProfileTitle"); %s is the
    // profile's name.
    {L"fab20f8e-fab8-4bce-81b7-b9bb091c25bf", L"Use the default grayscale profile (%s)"},
};

const evkhost::CaptionSet kSet{"gray", kCaptions};

} // namespace
