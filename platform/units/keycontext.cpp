/*
 * Hands out one shared, constant KeyContext, constructed on first use.
 */
#include "platform/units/keycontext.h"

namespace VtlUtl {

const KeyContext& GetKeyContext() {
    static const KeyContext context;
    return context;
}

} // namespace VtlUtl
