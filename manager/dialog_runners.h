// The steps with which the manager runs each dialog.
#pragma once

#include "manager/dialog_call.h"

namespace evk {
} // namespace evk
