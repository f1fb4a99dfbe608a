// Message texts from resources with one string argument.
#pragma once

#include <string>

#include "platform/strings/vtlstring.h"

namespace evk {

// The format text formatted as printf would with `value` as its one string
// argument: "%%" gives "%", the first "%s" or "%ls" gives the value. Every
// other conversion (a second "%s", "%d", "%5s", a lone "%" at the end, ...)
// is taken as it stands, so that no conversion reads an argument that is not
// there.
inline VtlStringT FormatWithOneString(const VtlStringT& format, const VtlStringT& value) {
    const std::wstring& f = format.str();
    std::wstring out;
    out.reserve(f.size() + value.GetLength());
    bool used = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != L'%' || i + 1 == f.size()) {
            out += f[i];
        } else if (f[i + 1] == L'%') {
            out += L'%';
            ++i;
        } else if (!used && f[i + 1] == L's') {
            out += value.str();
            used = true;
            ++i;
        } else if (!used && f[i + 1] == L'l' && i + 2 < f.size() && f[i + 2] == L's') {
            out += value.str();
            used = true;
            i += 2;
        } else {
            out += L'%';
        }
    }
    return VtlStringT(out);
}

} // namespace evk
