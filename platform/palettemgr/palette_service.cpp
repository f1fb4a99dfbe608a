/*
 * Answers questions about palettes from WClrPaletteMgr and wraps its palettes as XML items. Items
 * for the manager's palettes are made in doc_, while the fixed types sit in a document of their
 * own that rebuilding the second list leaves alone. The chosen palette is kept as a GUID and
 * looked up afresh on each request. The set of open palettes is separate from the manager's lists,
 * so removing a palette there does not close it here.
 */
#include "platform/palettemgr/palette_service.h"

#include <cstring>
#include <utility>

#include "platform/databinding/datacontext_interface.h"
#include "platform/palettemgr/features.h"

IPaletteMgrService* IPaletteMgrService::Find(IDataContext* context) {
    IVantelGeneric* named = context ? context->FindService(kServiceName) : nullptr;
    return named ? static_cast<IPaletteMgrService*>(named->FindInterfaceByIID(kIID)) : nullptr;
}

StandardPaletteMgrService::StandardPaletteMgrService() {
    doc_.LoadFromString(L"<palettes/>");
}

void* StandardPaletteMgrService::FindInterfaceByIID(const char* iid) {
    // The cast selects the IPaletteMgrService base before the pointer becomes void*, because Find
    // casts it back to exactly that type; a plain this could point at the other base.
    return iid && std::strcmp(iid, kIID) == 0 ? static_cast<IPaletteMgrService*>(this) : nullptr;
}

WXmlNode StandardPaletteMgrService::Item(const WClrPalette* palette) {
    WXmlNode item = doc_.CreateNode(L"itemData");
    // A null palette, or one the manager no longer lists, gets an item with neither guid nor text.
    if (WClrPaletteMgr::Instance().IsValidPalette(palette)) {
        item.Attribute(L"guid").SetString(palette->GetGuid().ToString().c_str());
        item.Attribute(L"text").SetString(palette->GetName().c_str());
    }
    return item;
}

WXmlNode StandardPaletteMgrService::GetPaletteList1() {
    if (!fixed_.IsLoaded()) {
        namespace EightBit = Features::Color::Palettes::EightBit;
        const std::pair<const Features::FeatureId*, const wchar_t*> types[] = {
            {&EightBit::UniformColors, L"Uniform colours"},
            {&EightBit::StandardVGA, L"Standard VGA"},
            {&EightBit::BlackBody, L"Black body"},
            {&EightBit::Grayscale, L"Grayscale"},
            {&EightBit::System, L"System"}};
        fixed_.LoadFromString(L"<paletteList/>");
        for (const auto& [id, text] : types) {
            WXmlNode item = fixed_.GetRootNode().CreateChild(L"itemData");
            item.Attribute(L"guid").SetString(id->guid);
            item.Attribute(L"text").SetString(text);
        }
    }
    return fixed_.GetRootNode();
}

WXmlNode StandardPaletteMgrService::GetPaletteList2() {
    WXmlNode root = doc_.GetRootNode();
    // The root holds one list at a time; without this, each call would add another paletteList
    // beside the earlier ones. Nodes kept from the previous call are no longer part of the
    // document.
    root.RemoveAllChildren();
    WXmlNode list = root.CreateChild(L"paletteList");
    for (WClrPalette* p : WClrPaletteMgr::Instance().GetPalettes())
        list.AppendChild(Item(p));
    return list;
}

WXmlNode StandardPaletteMgrService::GetPaletteList3() {
    return doc_.CreateNode(L"paletteList");
}

WXmlNode StandardPaletteMgrService::GetOwnPaletteItem() {
    const auto all = WClrPaletteMgr::Instance().GetPalettes();
    return Item(all.empty() ? nullptr : all.front());
}

WXmlNode StandardPaletteMgrService::GetPaletteItem(WClrPalette* palette) {
    return Item(palette);
}

VtlStringT StandardPaletteMgrService::GetOwnPaletteGuid() {
    const auto all = WClrPaletteMgr::Instance().GetPalettes();
    return all.empty() ? VtlStringT() : all.front()->GetGuid().ToString();
}

WXmlNode StandardPaletteMgrService::GetChosenItem() {
    return Item(WClrPaletteMgr::Instance().GetPaletteIDFromGuid(chosen_));
}

VtlUtils::Guid StandardPaletteMgrService::GetItemGuid(const WXmlNode& item) {
    return VtlUtils::Guid::FromString(item.Attribute(L"guid").GetString().c_str());
}

VtlStringT StandardPaletteMgrService::GetGuidXPath(const VtlUtils::Guid& guid) {
    // The comparison is between texts, so it relies on Item writing the attribute with the same
    // Guid::ToString.
    return VtlStringT(L".//itemData[@guid=") + WXPath::Literal(guid.ToString().c_str()) + VtlStringT(L"]");
}

bool StandardPaletteMgrService::IsPaletteOpen(WClrPalette* palette) {
    return open_.count(palette) > 0;
}

void StandardPaletteMgrService::OpenPalette(WClrPalette* palette, bool) {
    // The set holds a palette once however often it is opened, so one ClosePalette undoes several
    // calls.
    if (palette) open_.insert(palette);
}

void StandardPaletteMgrService::ClosePalette(WClrPalette* palette) {
    open_.erase(palette);
}
