// Help requests. There is no help viewer here: each request is recorded, in
// a process-wide list that the host or a test reads.
#pragma once

#include <vector>

#include "platform/strings/vtlstring.h"

namespace HelpUtils {

struct HelpCall {
    VtlStringT topic;
    int context = 0;         // the help context; 0 for UTLShowHelp
    bool hasContext = false; // false for UTLShowHelp
};

// Shows the help topic under a help context; records the call and returns true.
bool ShowHelp(int context, const wchar_t* topic);

// The calls so far, oldest first, and emptying that list.
std::vector<HelpCall> GetHelpCalls();
void ClearHelpCalls();

} // namespace HelpUtils

// Shows a help topic without a context; records the call and returns TRUE.
int UTLShowHelp(const wchar_t* topic);
