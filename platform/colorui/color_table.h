// The colour library's colour-table editor. Headless: nothing is shown; the
// dialog player installs a responder that edits the palette as the user
// would (it may change its entries or replace it). With no responder every
// run is cancelled.
#pragma once

#include <functional>

class IDataContext;
struct __RPALETTE;

namespace colorUI {

// Answers one run: edit `palette` (or put another in its place, destroying
// the one given) and return true to accept, or return false to cancel.
using ColorTableResponder = std::function<bool(__RPALETTE*& palette)>;
ColorTableResponder SetColorTableResponder(ColorTableResponder responder);

// Runs the editor on the palette; true when the user accepted.
bool InvokeColorTable(IDataContext* context, __RPALETTE*& palette);

} // namespace colorUI
