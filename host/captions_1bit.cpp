// English captions of the convert-to-1-bit dialog's lists.
#include "host/extend.h"

namespace {

// Maps thirteen resource keys to the English texts of the conversion methods and halftone screens.
// Both groups share one flat table and only the comments separate them, so a reader of the data
// finds a text by its key and not by its position.
constexpr evkhost::CaptionEntry kCaptions[] = {
    // Conversion methods ("ConvMethodList"), in list order.
    {L"c1da23b8-aa32-8384-4aa6-1bf7d6a046a0", L"Line art"},
    {L"d5da13f4-f5c2-5180-4625-e4f76c81edf0", L"Floyd-Steinberg"},
    {L"f96b7c1b-4b38-11b1-4dc3-d411dafc7597", L"Stucki"},
    {L"37ef07fb-4869-11b4-4e81-621690218566", L"Jarvis-Judice-Ninke"},
    {L"97d1d7c6-fbab-6b95-45c4-35ad04182cd9", L"Ordered"},
    {L"3fa0c980-e083-1c8c-4e08-3c5968b18d6c", L"Halftone"},
    {L"a0593556-e11c-3e9b-49b2-e80ee4eea8c8", L"Sierra"},
    // Halftone screens ("ScreenTypeList"), in list order.
    {L"229dcdcb-5ebc-deb1-4715-9320d638303b", L"Round dot"},
    {L"754a46c9-e57c-b5ad-4f65-7be13a97ceff", L"Line"},
    {L"58432de9-cf30-4ab4-4994-5991c7332f7e", L"Square dot"},
    {L"3c73d10b-f620-2e9b-49f8-0e2978c5f85f", L"Elliptical dot"},
    {L"cdc518d1-e7f7-efa0-4d46-f41ea99d4af6", L"Fixed dot screen"},
    {L"bf015ae8-dbec-739f-4c69-4251105fdba0", L"Fixed line screen"},
};

// Nothing else in this file refers to the object, so its whole effect comes from constructing it
// with the name and the table.
const evkhost::CaptionSet kSet{"1bit", kCaptions};

} // namespace
