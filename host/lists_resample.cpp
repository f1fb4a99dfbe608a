// The list the resample dialog's unit property chooses from.
#include "host/extend.h"

namespace {

constexpr evkhost::ItemListEntry kLists[] = {
    {L"ResampleDialogDS", L"SelectedUnitType", L"UnitsList"},
};
const evkhost::ItemListSet kSet{"resample", kLists};

} // namespace
