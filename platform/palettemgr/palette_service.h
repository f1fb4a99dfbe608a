// The host's palette-manager service: the named object "PaletteMgr" of a
// data context, asked for the interface IPaletteMgrService::kIID. It lists
// the palettes the host offers as XML items and answers the palette
// chooser's and the palette page's questions about them.
//
// StandardPaletteMgrService is a complete service over WClrPaletteMgr that a
// host installs: its first list holds the five fixed eight-bit palette types
// that the conversion makes itself besides its two methods (uniform colours,
// standard VGA, black body, grayscale and system, named by their feature
// GUIDs: <itemData guid="..." text="Black body"/>), its second list one item
// per palette of the manager (<itemData guid="..." text="name"/>, in the
// manager's order), its third list is empty and its fourth not valid; its
// own palette is the first palette of the manager (none when the manager is
// empty). A palette it does not know gets an item without GUID. The chosen
// item is the one Choose set last.
#pragma once

#include <set>

#include "platform/databinding/datasource.h"
#include "platform/palettemgr/palettemgr.h"
#include "platform/xml/wxml.h"

class IPaletteMgrService {
public:
    static constexpr const char* kIID = "149709E2-D841-448F-B91E-78A7281AF028";
    static constexpr const wchar_t* kServiceName = L"PaletteMgr";

    virtual ~IPaletteMgrService() = default;
    virtual WXmlNode GetPaletteList1() = 0; // may be invalid
    virtual WXmlNode GetPaletteList2() = 0;
    virtual WXmlNode GetPaletteList3() = 0;
    virtual WXmlNode GetPaletteList4() = 0; // may be invalid
    virtual WXmlNode GetOwnPaletteItem() = 0;
    virtual WXmlNode GetPaletteItem(WClrPalette* palette) = 0;
    virtual VtlStringT GetOwnPaletteGuid() = 0;
    virtual WXmlNode GetChosenItem() = 0;
    // The palette GUID of an item; the null GUID when it has none.
    virtual VtlUtils::Guid GetItemGuid(const WXmlNode& item) = 0;
    virtual VtlStringT GetGuidXPath(const VtlUtils::Guid& guid) = 0;
    virtual bool IsPaletteOpen(WClrPalette* palette) = 0;
    virtual void OpenPalette(WClrPalette* palette, bool activate) = 0;
    virtual void ClosePalette(WClrPalette* palette) = 0;

    // The service of a data context (through its parents), or null.
    static IPaletteMgrService* Find(IDataContext* context);
};

class StandardPaletteMgrService : public IVantelGeneric, public IPaletteMgrService {
public:
    StandardPaletteMgrService();

    void* FindInterfaceByIID(const char* iid) override;
    void Destroy() override { delete this; }

    WXmlNode GetPaletteList1() override;
    WXmlNode GetPaletteList2() override;
    WXmlNode GetPaletteList3() override;
    WXmlNode GetPaletteList4() override { return WXmlNode(); }
    WXmlNode GetOwnPaletteItem() override;
    WXmlNode GetPaletteItem(WClrPalette* palette) override;
    VtlStringT GetOwnPaletteGuid() override;
    WXmlNode GetChosenItem() override;
    VtlUtils::Guid GetItemGuid(const WXmlNode& item) override;
    VtlStringT GetGuidXPath(const VtlUtils::Guid& guid) override;
    bool IsPaletteOpen(WClrPalette* palette) override;
    void OpenPalette(WClrPalette* palette, bool activate) override;
    void ClosePalette(WClrPalette* palette) override;

    // What the dialog with more palettes chose: the manager's palette of that
    // GUID (an item without GUID when it has none).
    void Choose(const VtlUtils::Guid& guid) { chosen_ = guid; }

private:
    ~StandardPaletteMgrService() override = default;
    WXmlNode Item(const WClrPalette* palette);

    WXmlDoc doc_;
    WXmlDoc fixed_; // the first list, made once
    VtlUtils::Guid chosen_;
    std::set<const WClrPalette*> open_;
};
