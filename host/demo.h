// The built-in demo (--demo): runs dialogs over their choices on one image,
// writes each result and a captioned contact sheet. Each dialog adds a row.
#pragma once

#include <ostream>

#include "host/run.h"

namespace evkhost {

int RunDemo(const Options& options, std::ostream& out, std::ostream& err);

} // namespace evkhost
