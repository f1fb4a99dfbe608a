/*
 * Holds one selected palette GUID and turns it into the XML item that the view shows, and a chosen
 * item back into a GUID. Items come from two small documents built on first use and, when the host
 * offers a palette service, from that service's lists. Without the service only the fixed types
 * and the custom entry can be chosen. A accepted selection ends in a "SelectedPalette"
 * notification, through which listeners learn of it. The GUID parser at the top throws on
 * malformed text.
 */
#include <mutex>
#include <stdexcept>

#include "binding/properties.h"
#include "evk_palette_chooser.h"
#include "platform/palettemgr/features.h"
#include "platform/palettemgr/palette_service.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/cmnui_guid.h"
#include "platform/uiframework/uimanager.h"

namespace {

namespace EightBit = Features::Color::Palettes::EightBit;

constexpr const wchar_t* kAdaptiveTextKey = L"e142e200-e4c0-4a2f-9369-b60164db0752";
constexpr const wchar_t* kOptimizedTextKey = L"8dd223d2-8b38-4a6a-a1d6-adb143e0f4ad";
constexpr const wchar_t* kCustomTextKey = L"36fd93a5-feb8-49f2-86bd-69b41be66f36";

const VtlStringT g_selectedPalette(L"SelectedPalette");

// Gives -1 for anything that is not a hexadecimal digit, the terminating zero included; ParseHex
// relies on that to stop at the end of a string.
int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Looked up anew for each use through the chooser's current data context. The result may be null,
// and the callers have a path for that.
IPaletteMgrService* ServiceOf(const WConvertToPalettedDialogDS& chooser) {
    return IPaletteMgrService::Find(chooser.GetDataContext());
}

} // namespace

// Continues from the given accumulator: "1f" starting at 0 gives 1, then 16 * 1 + 15 = 31. Null
// text with a positive count throws like a bad digit. There is no overflow check, so more than 16
// digits would lose the upper ones in a 64-bit value.
unsigned long long WConvertToPalettedDialogDS::ParseHex(const wchar_t* text, int count,
                                                        unsigned long long accumulator) {
    for (int i = 0; i < count; ++i) {
        const int d = text ? HexDigit(text[i]) : -1;
        if (d < 0) throw std::runtime_error("Invalid hexadecimal digit used");
        accumulator = 16 * accumulator + static_cast<unsigned>(d);
        // a terminator is not a digit, so the text is never read past its end
    }
    return accumulator;
}

// Expects the 8-4-4-4-12 form without braces, with dashes at positions 8, 13, 18 and 23. The
// checks run from left to right, so a short text throws at its terminator before a later position
// is read. Characters after the 36th are not looked at.
VtlUtils::Guid WConvertToPalettedDialogDS::ParseGuid(const wchar_t* text) {
    VtlUtils::Guid g;
    g.Data1 = static_cast<uint32_t>(ParseHex(text, 8, 0));
    if (text[8] != L'-') throw std::runtime_error("Invalid hexadecimal digit used");
    g.Data2 = static_cast<uint16_t>(ParseHex(text + 9, 4, 0));
    if (text[13] != L'-') throw std::runtime_error("Invalid hexadecimal digit used");
    g.Data3 = static_cast<uint16_t>(ParseHex(text + 14, 4, 0));
    if (text[18] != L'-') throw std::runtime_error("Invalid hexadecimal digit used");
    // Data4 is filled byte by byte in text order, with no swapping: a fourth group "b1f0" gives
    // 0xb1, then 0xf0.
    for (int i = 0; i < 2; ++i)
        g.Data4[i] = static_cast<uint8_t>(ParseHex(text + 19 + 2 * i, 2, 0));
    if (text[23] != L'-') throw std::runtime_error("Invalid hexadecimal digit used");
    // The last group supplies the remaining six bytes, two digits each, from positions 24 to 35.
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(ParseHex(text + 24 + 2 * i, 2, 0));
    return g;
}

// Parsed during static initialisation, where an exception cannot be caught and ends the program,
// so the literal must stay well formed.
const VtlUtils::Guid WConvertToPalettedDialogDS::s_kCustomPaletteGuid =
    WConvertToPalettedDialogDS::ParseGuid(L"8783dcad-e13f-448b-b1f0-e9cd01925eef");

// Both documents start unloaded and are filled by their getters. UniformColors is the selection
// until one is set.
WConvertToPalettedDialogDS::WConvertToPalettedDialogDS()
    : methodList_(false), customPalette_(false),
      selected_(VtlUtils::Guid::FromString(EightBit::UniformColors.guid)) {}

// builtIn_ is not copied, here or in the assignment: BuiltInItem empties and refills it whenever
// it needs an item.
WConvertToPalettedDialogDS::WConvertToPalettedDialogDS(const WConvertToPalettedDialogDS& o)
    : DataSourceImpl(o), DataSource<WConvertToPalettedDialogDS>(o), methodList_(o.methodList_),
      customPalette_(o.customPalette_), selected_(o.selected_) {}

WConvertToPalettedDialogDS& WConvertToPalettedDialogDS::operator=(const WConvertToPalettedDialogDS& o) {
    if (this != &o) {
        DataSource<WConvertToPalettedDialogDS>::operator=(o);
        methodList_ = o.methodList_;
        customPalette_ = o.customPalette_;
        selected_ = o.selected_;
    }
    return *this;
}

WConvertToPalettedDialogDS::~WConvertToPalettedDialogDS() = default;

void WConvertToPalettedDialogDS::FillDataSourceMap() {
    using DS = WConvertToPalettedDialogDS;
    AddReadOnlyMemberProperty(this, this, L"PaletteMethodList", &DS::GetPaletteMethodList);
    AddMemberProperty(this, this, L"SelectedPalette", &DS::GetSelectedPalette, &DS::SetSelectedPalette);
    AddMemberCommand(this, this, L"OnShowMorePalettesDialog", &DS::OnShowMorePalettesDialog);
}

void WConvertToPalettedDialogDS::UpdateListeners(const VtlStringT& names) {
    DataSourceImpl::UpdateListeners(names);
}

// Built once and then reused, so the texts stay those of the first call. The root itself is
// returned, not a clone, so a caller that edits it changes the list for later lookups as well.
WXmlNode WConvertToPalettedDialogDS::GetPaletteMethodList() {
    if (!methodList_.IsLoaded()) {
        methodList_.LoadFromString(L"<?xml version='1.0'?><palettedMethods/>");
        WXmlNode root = methodList_.GetRootNode();
        const std::pair<const wchar_t*, const wchar_t*> items[] = {
            {EightBit::Adaptive.guid, kAdaptiveTextKey}, {EightBit::Optimized.guid, kOptimizedTextKey}};
        for (const auto& [guid, key] : items) {
            WXmlNode item = root.CreateChild(L"itemData");
            item.Attribute(L"type").SetString(L"statusText");
            item.Attribute(L"guid").SetString(guid);
            item.Attribute(L"text").SetString(Framework::Resources::GetString(key).c_str());
        }
    }
    return methodList_.GetRootNode();
}

// Also built on first use. It returns the inner itemData node, the same kind of node the list
// lookups give, not the document's root.
WXmlNode WConvertToPalettedDialogDS::GetCustomPalette() {
    if (!customPalette_.IsLoaded()) {
        customPalette_.LoadFromString(L"<?xml version='1.0'?><customPalette/>");
        WXmlNode item = customPalette_.GetRootNode().CreateChild(L"itemData");
        item.Attribute(L"type").SetString(L"statusText");
        item.Attribute(L"guid").SetString(s_kCustomPaletteGuid.ToString().c_str());
        item.Attribute(L"text").SetString(Framework::Resources::GetString(kCustomTextKey).c_str());
    }
    return customPalette_.GetRootNode().GetNodeNoThrow(L"//itemData");
}

// The custom entry is answered first because it needs no service. After that the order of the
// lookups decides: the first list containing the GUID supplies the item, even if a later one has
// it too.
WXmlNode WConvertToPalettedDialogDS::GetSelectedPalette() {
    if (selected_ == s_kCustomPaletteGuid) return GetCustomPalette();
    IPaletteMgrService* service = ServiceOf(*this);
    if (!service) return BuiltInItem(selected_);
    const WXPath xpath(service->GetGuidXPath(selected_));
    // A list the service cannot supply counts as one without a match, so the search moves on.
    auto find = [&](const WXmlNode& list) {
        return list.IsValid() ? list.GetNodeNoThrow(xpath) : WXmlNode();
    };
    if (WXmlNode n = find(service->GetPaletteList2())) return n;
    if (WXmlNode n = find(GetPaletteMethodList())) return n;
    if (WXmlNode n = find(service->GetPaletteList1())) return n;
    if (WXmlNode n = find(service->GetPaletteList3())) return n;
    if (WXmlNode n = find(service->GetPaletteList4())) return n;
    // Found in no list: the service's own palette is tried, then the item it makes for the
    // manager's palette. Both are cloned, so the caller's node is separate from the service's.
    if (selected_ == VtlUtils::Guid::FromString(service->GetOwnPaletteGuid().c_str()))
        return service->GetOwnPaletteItem().Clone(true);
    return service->GetPaletteItem(WClrPaletteMgr::Instance().GetPaletteIDFromGuid(selected_)).Clone(true);
}

// Without the host's service: the method list's item, or an item of its own
// for the other fixed types; nothing for any other palette.
WXmlNode WConvertToPalettedDialogDS::BuiltInItem(const VtlUtils::Guid& guid) {
    const WXmlNode method = GetPaletteMethodList().GetNodeNoThrow(
        VtlStringT(L".//itemData[@guid=") + WXPath::Literal(guid.ToString().c_str()) + VtlStringT(L"]"));
    if (method.IsValid() || !IsFixedType(guid)) return method;
    // The document holds one item at a time. Making the next one removes the previous, so a node
    // returned earlier should not be relied on after another call. The item carries no "text"
    // attribute.
    if (!builtIn_.IsLoaded()) builtIn_.LoadFromString(L"<builtInPalette/>");
    WXmlNode root = builtIn_.GetRootNode();
    root.RemoveAllChildren();
    WXmlNode item = root.CreateChild(L"itemData");
    item.Attribute(L"type").SetString(L"statusText");
    item.Attribute(L"guid").SetString(guid.ToString().c_str());
    return item;
}

// The same seven types that the options page maps to numbers; the custom palette's GUID is not
// among them and is tested separately.
bool WConvertToPalettedDialogDS::IsFixedType(const VtlUtils::Guid& guid) {
    for (const Features::FeatureId* id :
         {&EightBit::UniformColors, &EightBit::StandardVGA, &EightBit::Adaptive, &EightBit::Optimized,
          &EightBit::BlackBody, &EightBit::Grayscale, &EightBit::System})
        if (guid == VtlUtils::Guid::FromString(id->guid)) return true;
    return false;
}

// Accepts an item only if it yields a usable GUID; otherwise the selection stays and nobody is
// notified. Choosing the current palette again does notify.
void WConvertToPalettedDialogDS::SetSelectedPalette(const WXmlNode& item) {
    IPaletteMgrService* service = ServiceOf(*this);
    VtlUtils::Guid guid;
    if (service) {
        guid = service->GetItemGuid(item);
    } else {
        // Only the built-in palette types can be chosen without the service.
        guid = VtlUtils::Guid::FromString(item.Attribute(L"guid").GetString().c_str());
        if (!IsFixedType(guid) && guid != s_kCustomPaletteGuid) return;
    }
    // An item without a palette behind it yields the null GUID, which must not replace the
    // selection.
    if (guid.IsNull()) return;
    selected_ = guid;
    UpdateListeners(g_selectedPalette);
}

// The two dialog GUIDs are built once, on first use, and shared by all choosers; call_once keeps
// that to a single run even with several threads.
void WConvertToPalettedDialogDS::OnShowMorePalettesDialog() {
    static std::once_flag once;
    static const WCmnUI_Guid* dialog = nullptr;
    static const WCmnUI_Guid* element = nullptr;
    std::call_once(once, [] {
        static const WCmnUI_Guid d(kMorePalettesDialog), e(kPaletteElement);
        dialog = &d;
        element = &e;
    });
    IDataContext* context = GetDataContext();
    IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr;
    // The more palettes come from the host's service; without it there are none.
    IPaletteMgrService* service = ServiceOf(*this);
    if (!ui || !service) return;
    // An element still open from before is closed first, so the dialog starts from a closed state.
    if (ui->IsDialogElementOpen(*element, 0)) ui->CloseDialogElement(*element, 0);
    WCmnUI_Guid closedWith;
    // Blocks until the dialog closes. The choice is then read from the service, not from
    // closedWith, and SetSelectedPalette drops it if its GUID is null.
    ui->RunModalDialog(closedWith, *dialog, context);
    SetSelectedPalette(service->GetChosenItem());
}
