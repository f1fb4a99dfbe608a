// The lists the duotone dialog's list-item properties choose from, where the
// property's name does not name its list, and the tabs "ActiveTab" takes.
#include "host/extend.h"

namespace {

constexpr evkhost::ItemListEntry kLists[] = {
    {L"DuotoneDS", L"SelectedType", L"TypeList"},
    {L"DuotoneDS", L"SelectedColorType", L"ColorTypeList"},
    {L"DuotoneOverprintDS", L"SelectedOverprintType", L"OverprintTypeList"},
};
const evkhost::ItemListSet kSet{"duotone", kLists};

// The dialog's tabs, as its layout names them.
constexpr evkhost::TextValueEntry kTabs[] = {
    {L"DuotoneDS", L"ActiveTab", L"curves_text", L"Curves"},
    {L"DuotoneDS", L"ActiveTab", L"overprint_text", L"Overprint colours"},
};
const evkhost::TextValueSet kTabSet{"duotone", kTabs};

} // namespace
