// Module start-up and the plug-in queries.
#pragma once

#include <vector>

#include "platform/strings/vtlstring.h"

// Puts the library into the host's resource chain. The host calls it once
// after loading the library (a second call adds the library a second time).
// Raises the framework's memory exception (a CMemoryException*) when the
// chain link cannot be made. Does nothing while the library is inactive
// (see PmxEVK::IsModuleInitialized).
void PmxEVKInitModule();

namespace PmxEVK {

// The plug-in search folders whose state is enabled, in the host's order.
std::vector<VtlStringT> GetPluginSearchPaths();

// The plug-in file-extension preference split at ";": the extensions in order,
// empty ones dropped, nothing trimmed.
std::vector<VtlStringT> GetPluginFileExtensions();

// False when the library's extension module could not be initialised at
// load. The library is then inactive: it has withdrawn every registration it
// made at load and does not join the resource chain.
bool IsModuleInitialized();

} // namespace PmxEVK
