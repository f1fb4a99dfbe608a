// The framework's warning manager: warnings that a user can choose not to see
// again, registered by key.
#pragma once

#include <optional>

#include "platform/strings/vtlstring.h"

namespace Framework {

class WarningManager {
public:
    struct Warning {
        VtlStringT key;
        VtlStringT text;
        int flag = 0;
    };
    // A later registration of the same key replaces the earlier one.
    static void Register(const VtlStringT& key, const VtlStringT& text, int flag);
    static void Unregister(const VtlStringT& key);
    static bool IsRegistered(const VtlStringT& key);
    static std::optional<Warning> Find(const VtlStringT& key);
};

} // namespace Framework
