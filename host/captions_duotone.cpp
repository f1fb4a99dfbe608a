// English texts of the duotone dialog and its overprint tab.
#include "host/extend.h"

namespace {

constexpr evkhost::CaptionEntry kCaptions[] = {
    // Duotone types ("TypeList"), in list order.
    {L"e0a8cfe3-aff2-4e33-a0a0-204df1191931", L"Monotone"},
    {L"031a0ccf-cdae-46bc-bb05-1652caef50d3", L"Duotone"},
    {L"3dde2d64-a7dd-40f2-ad59-2f5d5191db89", L"Tritone"},
    {L"a05ccbec-78e8-4f1c-a578-d7e20788b6bd", L"Quadtone"},
    // The folder name appended to the custom-files folder for loading.
    {L"63e6e6f0-2ff2-41ef-a05a-2a64c9afbc84", L"/Duotone"},
    // The question about an ink colour that is no printing ink.
    {L"6bea9126-b722-48b9-b90b-d7652f063d0a",
     L"The chosen colour is not an ink colour (CMYK or gray). Convert it to CMYK?"},
    // The file dialogs of "OnLoad" and "OnSave".
    {L"7b35b073-2cc6-4060-b51f-4fce4e9b1cef", L"Duotone and Ink Files"},
    {L"e2327be1-e6e1-4dfc-a7c0-5f09ecef9aa6", L"Duotone files (*.cpd)|*.cpd|Ink files (*.cik)|*.cik|"},
    // Ink combinations of the overprint tab ("OverprintTypeList").
    {L"1bdc037b-a9a2-4684-a1f3-8df4c0fc67c3", L"Inks 1+2"},
    {L"87d66a9d-c59b-4c49-9617-be1a27f4ebe1", L"Inks 1+3"},
    {L"36c940c2-e2c4-4e1e-b194-b4fba52b5a9c", L"Inks 1+4"},
    {L"81cc78d9-03a4-4ac0-b22d-3af4b0766f12", L"Inks 2+3"},
    {L"eb419361-6f7f-41e5-b5bd-f3e005ac4375", L"Inks 2+4"},
    {L"92ddd378-8d63-47e8-b532-b67d1343d52f", L"Inks 3+4"},
    {L"c42b0e67-392d-463b-8ae4-a1189ef5a748", L"Inks 1+2+3"},
    {L"c5a0506a-6d26-41a4-890a-17cd3e25caeb", L"Inks 1+2+4"},
    {L"e951b702-f5b6-477a-93d7-cf0bb21ca730", L"Inks 1+3+4"},
    {L"0c074b62-9da8-41e8-9fdd-3b625b84f688", L"Inks 2+3+4"},
    {L"becc7883-bfb4-490f-8a83-fbd5c406493d", L"Inks 1+2+3+4"},
};

const evkhost::CaptionSet kSet{"duotone", kCaptions};

} // namespace
