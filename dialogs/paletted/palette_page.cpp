/*
 * Shows the colours of the shared record's palette as swatches and lets the user edit that palette
 * or save it to a file. LoadPalette puts a newly made raster palette into the record and builds a
 * swatch list in the same order, so a swatch's number is also its palette index; the selection
 * texts are read back through that number. Editing and saving register the colours with the
 * palette manager and store type 9 and the GUID in the record, which is where later loads look.
 * The record's palette is destroyed and replaced here, so it must already belong to the dialog and
 * not to the caller.
 */
#include "dialogs/paletted/palette_page.h"

#include <algorithm>

#include "binding/properties.h"
#include "evk_paletted.h"
#include "platform/color/clrconvert.h"
#include "platform/color/colorcontext.h"
#include "platform/colorui/color_table.h"
#include "platform/imaging/imaging.h"
#include "platform/painting/painter.h"
#include "platform/palettemgr/palette_service.h"
#include "platform/palettemgr/palettemgr.h"
#include "platform/raster/rip.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/xmlcontainer.h"
#include "platform/uiutils/filedlg.h"
#include "platform/utils/systemio.h"
#include "settings/evk_prefs.h"

namespace {

// The properties to announce once the swatch list has been replaced. The names must match those
// registered in FillDataSourceMap.
constexpr const wchar_t* kListsChanged = L"PaletteColors,SelectedColors,PaletteImageList,IsButtonEnabled";

Framework::Theme::ARGB Opaque(uint8_t r, uint8_t g, uint8_t b) {
    return Framework::Theme::ARGB{255, r, g, b};
}

// Gives the colour in RGB, so that the red, green and blue getters can be used on it; a colour
// that cannot be converted becomes black.
CLR_COLORSPEC AsRGB(const CLR_COLORSPEC& colour) {
    if (colour.GetType() == CLR_MODEL_RGB) return colour;
    CLR_COLORSPEC out;
    if (!WClrConvert::ConvertColorSpec(colour, CLR_MODEL_RGB, out,
                                       ColorSystem::ColorContext::GetActiveColorContext()))
        out.MakeRGB(0, 0, 0);
    return out;
}

} // namespace

// Expects colour_ to be RGB already; both callers of FillLists pass their colours through AsRGB
// first.
void PaletteImagePreview::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    if (!Framework::IImage::SanitizeDrawParams(dc, params, 4)) return;
    RECT r{params.rect.left + 1, params.rect.top + 1, params.rect.right - 1, params.rect.bottom - 1};
    Framework::Painter painter(dc, params.metrics);
    painter.FillSolidRect(r, Opaque(255, 255, 255));
    if (params.stateFlags & Framework::IImage::StateSelected) {
        painter.FrameRectangle(r, Opaque(0, 0, 0), 1);
        // Moves in by 2 against a frame width of 1, which leaves room for a white ring between the
        // selection frame and the swatch. With a rectangle from 0 to 20 the frame spans 1 to 19
        // and the colour 3 to 17.
        r = RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    }
    painter.FillSolidRect(r, Opaque(colour_.GetRed(), colour_.GetGreen(), colour_.GetBlue()));
    painter.FrameRectangle(r, Opaque(0, 0, 0), 1);
}

void PalettedPageDS::FillDataSourceMap() {
    using DS = PalettedPageDS;
    AddReadOnlyMemberProperty(this, this, L"PaletteColors", &DS::GetPaletteColors);
    AddMemberProperty(this, this, L"SelectedColors", &DS::GetSelectedColors, &DS::SetSelectedColors);
    AddReadOnlyMemberProperty(this, this, L"PaletteImageList", &DS::GetPaletteImageList);
    AddReadOnlyMemberProperty(this, this, L"IndexText", &DS::GetIndexText);
    AddReadOnlyMemberProperty(this, this, L"RGBText", &DS::GetRGBText);
    AddReadOnlyMemberProperty(this, this, L"HexText", &DS::GetHexText);
    AddReadOnlyMemberProperty(this, this, L"IsButtonEnabled", &DS::GetIsButtonEnabled);
    AddMemberCommand(this, this, L"OnEdit", &DS::OnEdit);
    AddMemberCommand(this, this, L"OnSave", &DS::OnSave);
}

int PalettedPageDS::GetIsButtonEnabled() const {
    return record_ && record_->palette ? 1 : 0;
}

void PalettedPageDS::SetSelectedColors(const WXmlNode& node) {
    if (!(node == selected_) && node.IsValid() && node.GetNumChildren() > 0) {
        selected_ = node;
        UpdateSelectionTexts();
    }
    // Announced also when the node was refused (invalid, childless or unchanged), so that
    // listeners read the held selection again.
    UpdateListeners(L"SelectedColors");
}

// Type 9 takes the manager's colours; other types are generated again, but only if the record
// holds a palette, so a null one stays null here. Each call also clears the saved flag and puts
// the selected index back to 0.
void PalettedPageDS::LoadPalette(WClrPalette* managed, int paletteType) {
    selectedIndex_ = 0;
    saved_ = false;
    if (!record_) return;
    if (paletteType == 9) {
        LoadManagedPalette(managed);
        return;
    }
    if (!record_->palette) return;
    // The new palette is generated while the old one is still in the record;
    // the old one goes only once the new one exists.
    __RPALETTE* fresh = PalettedDS::GeneratePalette(source_, record_);
    if (!fresh) return;
    RIPDestroyPalette(record_->palette);
    record_->palette = fresh;
    // Must follow the swap, as it reads the record's palette, and must precede the texts, as it
    // sets the selection they are taken from.
    RebuildFromRecordPalette();
    UpdateSelectionTexts();
}

void PalettedPageDS::FillLists(const std::vector<CLR_COLORSPEC>& colours) {
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<PalettedPageDS/>");
    WXmlNode root = doc.GetRootNode();
    XmlContainer items(doc);
    items = root.CreateChild(L"container");
    images_ = Framework::ImageList(new Framework::ImageListBase(0));
    selected_ = WXmlNode();
    for (size_t i = 0; i < colours.size(); ++i) {
        // One fresh GUID serves as item name, icon attribute and image key; it is what ties the
        // list item to its swatch.
        const VtlStringT name = VtlUtils::Guid::Generate().ToString();
        XmlItem item = items.CreateItem(L"", name.c_str());
        item.Attribute(L"icon").SetString(name.str());
        item.Attribute(L"itemColorID").SetInt(static_cast<int>(i));
        auto* swatch = new PaletteImagePreview(colours[i]);
        images_->SetItem(name, swatch);
        // Gives up the creator's reference; from here on the image list decides how long the
        // swatch lives.
        swatch->Release();
        // Cloned while the tree holds just the first item, so the selection is that item alone.
        // With no colours the selection stays an invalid node.
        if (i == 0) selected_ = root.Clone(true);
    }
    colours_ = root.Clone(true);
}

void PalettedPageDS::RebuildFromRecordPalette() {
    const uint32_t n = RIPGetPaletteSize(record_->palette);
    std::vector<CLR_COLORSPEC> colours(n);
    for (uint32_t i = 0; i < n; ++i) {
        BYTE r = 0, g = 0, b = 0;
        RIPGetPaletteEntry(record_->palette, static_cast<int32_t>(i), &r, &g, &b);
        colours[i] = AsRGB(CLR_COLORSPEC().MakeRGB(r, g, b));
    }
    FillLists(colours);
    UpdateListeners(kListsChanged);
}

void PalettedPageDS::LoadManagedPalette(WClrPalette* managed) {
    // A palette the manager does not know, or one without colours, never
    // replaces the record's.
    WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
    // The order of the tests matters: the pointer is used only after the manager has recognised
    // it.
    if (!mgr.IsValidPalette(managed) || managed->GetColors().empty()) return;
    // Colours past the 256th are dropped: a palette of 300 gives 256 entries.
    const size_t n = std::min<size_t>(managed->GetColors().size(), 256);
    __RPALETTE* fresh = RIPCreatePalette(RIP_PALETTE_RGB, static_cast<uint32_t>(n));
    if (!fresh) return;
    std::vector<CLR_COLORSPEC> colours(n);
    for (size_t i = 0; i < n; ++i) {
        const WClrColor& c = managed->GetColors()[i];
        colours[i] = AsRGB(CLR_COLORSPEC().MakeRGB(c.red, c.green, c.blue));
        RIPSetPaletteEntry(fresh, static_cast<int32_t>(i), colours[i].GetRed(), colours[i].GetGreen(),
                           colours[i].GetBlue());
    }
    FillLists(colours);
    RIPDestroyPalette(record_->palette);
    record_->palette = fresh;
    // Comes after the swap because IsButtonEnabled is answered from the record's palette.
    UpdateListeners(kListsChanged);
}

void PalettedPageDS::UpdateSelectionTexts() {
    if (!record_) return;
    int index = 0;
    const WXmlNodeList items =
        selected_.IsValid() ? selected_.GetNodes(WXPath(L".//itemData")) : WXmlNodeList();
    // Without an item or the attribute, the index stays 0.
    if (!items.IsEmpty()) index = items.GetItem(0).Attribute(L"itemColorID").GetInt(0);
    // An index outside the palette is ignored.
    const uint32_t size = RIPGetPaletteSize(record_->palette);
    // With 16 colours, 15 passes and 16 is refused; an empty palette refuses even 0. The index and
    // texts then keep their former values.
    if (index < 0 || static_cast<uint32_t>(index) >= size) return;
    selectedIndex_ = index;
    BYTE r = 0, g = 0, b = 0;
    RIPGetPaletteEntry(record_->palette, index, &r, &g, &b);
    using Framework::Resources::GetString;
    indexText_ = VtlStringT::Formatted(L"%ls %3u", GetString(kIndexLabelKey).c_str(), unsigned(index));
    rgbText_ = VtlStringT::Formatted(L"%ls %3u, %3u, %3u", GetString(kRGBLabelKey).c_str(), unsigned(r),
                                     unsigned(g), unsigned(b));
    hexText_ = VtlStringT::Formatted(L"%ls %2X, %2X, %2X", GetString(kHexLabelKey).c_str(), unsigned(r),
                                     unsigned(g), unsigned(b));
    UpdateListeners(L"IndexText,RGBText,HexText");
}

void PalettedPageDS::OnEdit() {
    if (!record_) return;
    __RPALETTE* copy = RIPDuplicatePalette(record_->palette);
    if (!copy) return;
    // The editor works on a duplicate, so cancelling leaves the record untouched. Every failing
    // exit destroys the duplicate; on success the record takes it over.
    if (!colorUI::InvokeColorTable(GetDataContext(), copy)) {
        RIPDestroyPalette(copy);
        return;
    }
    // The edited palette becomes a palette of the manager with a GUID of its
    // own at once, so the next render (which loads the record's GUID) keeps it.
    std::vector<WClrColor> colours;
    const uint32_t n = std::min<uint32_t>(RIPGetPaletteSize(copy), 256);
    for (uint32_t i = 0; i < n; ++i) {
        WClrColor c{};
        RIPGetPaletteEntry(copy, static_cast<int32_t>(i), &c.red, &c.green, &c.blue);
        colours.push_back(c);
    }
    const VtlUtils::Guid guid = VtlUtils::Guid::Generate();
    // Registered before the record is changed, so a refusal by the manager leaves palette, type
    // and GUID as they were.
    if (!WClrPaletteMgr::Instance().AddPalette(guid, VtlStringT(L"Edited palette"), std::move(colours))) {
        RIPDestroyPalette(copy);
        return;
    }
    RIPDestroyPalette(record_->palette);
    record_->palette = copy;
    record_->paletteType = 9;
    record_->paletteGuid = guid;
}

void PalettedPageDS::OnSave() {
    if (!record_ || !record_->palette) return;
    VtlStringT path;
    if (!AskPaletteFileName(path)) return;
    VtlStringT name = SystemIO::Path::GetFileName(path.str());
    const size_t dot = name.str().rfind(L'.');
    // Cuts at the last dot only: "my.set.xml" gives "my.set". A name whose only dot comes first,
    // such as ".xml", is kept whole.
    if (dot != std::wstring::npos && dot > 0) name = VtlStringT(name.str().substr(0, dot));

    WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
    mgr.GetPaletteID(path, savedPalette_, false);
    IPaletteMgrService* service = IPaletteMgrService::Find(GetDataContext());
    bool reopen = false;
    if (savedPalette_ && service && service->IsPaletteOpen(savedPalette_)) {
        service->ClosePalette(savedPalette_);
        reopen = true;
    }
    // Forgets the palette found under this path, so an early return below does not leave it behind
    // as the saved one.
    savedPalette_ = nullptr;
    if (!mgr.CreateCustomPalette(path, name, 1)) return;
    if (!mgr.GetPaletteID(path, savedPalette_, true)) return;
    // Saved only when the file was written; until then the palette saved to
    // the path before (which the record may name) stays, and a save that
    // fails takes out only its own new palette.
    bool written = true;
    const uint32_t n = RIPGetPaletteSize(record_->palette);
    for (uint32_t i = 0; i < n && written; ++i) {
        WClrColor c{};
        RIPGetPaletteEntry(record_->palette, static_cast<int32_t>(i), &c.red, &c.green, &c.blue);
        // The first colour the manager refuses ends the loop, and the file is then not written.
        written = mgr.AddColor(savedPalette_, c) != 0;
    }
    if (!written || !mgr.WritePalette(savedPalette_, 1)) {
        mgr.RemovePalette(savedPalette_->GetGuid());
        savedPalette_ = nullptr;
        return;
    }
    // Only after the successful write may the older palettes go; the record is then pointed at the
    // new one.
    mgr.RetireOlderPalettes(savedPalette_);
    record_->paletteType = 9;
    record_->paletteGuid = savedPalette_->GetGuid();
    if (reopen && service) service->OpenPalette(savedPalette_, true);
    // The owner checks this flag when the options tab is entered and takes up SavedPalette() as
    // the chosen palette.
    saved_ = true;
}

// A path passed in supplies the proposed file name. It is overwritten, and the folder remembered,
// only when the user has chosen a file.
bool PalettedPageDS::AskPaletteFileName(VtlStringT& path) {
    VtlFileDlgParams params;
    params.flags = kSaveDialogFlags;
    if (auto* app = VtlComponent::GetAppInterface()) params.owner = app->GetMainWindow();
    params.initialFolder = evk::Prefs::PaletteLastSaveDir().GetValue();
    // With no remembered folder, the dialog starts in the user's custom palette folder.
    if (params.initialFolder.IsEmpty()) params.initialFolder = WClrPaletteMgr::GetUserCustomPalettesDir();
    if (!path.IsEmpty()) params.fileName = SystemIO::Path::GetFileName(path.str());
    params.filter = VtlStringT(Framework::Resources::GetString(kFilterKey).str() + L" (*.xml)|*.xml||");
    params.defaultExtension = L"*.xml";
    if (!VtlGetSaveFileName(params) || params.chosen.empty()) return false;
    path = params.chosen.front();
    evk::Prefs::PaletteLastSaveDir().SetValue(SystemIO::Path::GetFolderName(path.str()));
    return true;
}
