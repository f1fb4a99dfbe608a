// The framework's GUID-string handle, with which dialogs and list items are
// named to the framework.
#pragma once

#include "platform/strings/vtlstring.h"
#include "platform/utils/guid.h"

class WCmnUI_Guid {
public:
    WCmnUI_Guid() = default;
    explicit WCmnUI_Guid(const wchar_t* text) : text_(NormalText(text ? text : L"")) {}
    explicit WCmnUI_Guid(const VtlStringT& text) : text_(NormalText(text.c_str())) {}
    explicit WCmnUI_Guid(const VtlUtils::Guid& g) : text_(g.ToString()) {}

    const VtlStringT& GetText() const { return text_; }
    const wchar_t* c_str() const { return text_.c_str(); }
    bool IsEmpty() const { return text_.IsEmpty(); }
    void Clear() { text_.Empty(); }
    bool operator==(const WCmnUI_Guid& o) const { return text_ == o.text_; }
    bool operator!=(const WCmnUI_Guid& o) const { return !(text_ == o.text_); }
    bool operator<(const WCmnUI_Guid& o) const { return text_ < o.text_; }

private:
    // GUID text is kept in its lower-case form so that spellings compare equal;
    // any other text is kept as it is.
    static VtlStringT NormalText(const wchar_t* t) {
        VtlUtils::Guid g;
        if (VtlUtils::Guid::FromString(t, g)) return g.ToString();
        return VtlStringT(t);
    }
    VtlStringT text_;
};
