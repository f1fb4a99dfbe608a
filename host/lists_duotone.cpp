// The lists the duotone dialog's list-item properties choose from, where the
// property's name does not name its list.
#include "host/extend.h"

namespace {

constexpr evkhost::ItemListEntry kLists[] = {
    {L"DuotoneDS", L"SelectedType", L"TypeList"},
    {L"DuotoneDS", L"SelectedColorType", L"ColorTypeList"},
    {L"DuotoneOverprintDS", L"SelectedOverprintType", L"OverprintTypeList"},
};
const evkhost::ItemListSet kSet{"duotone", kLists};

} // namespace
