/*
 * Keeps the page's option values and turns each change into a listener notification followed by a
 * render request to the owner. Init loads the values from the record, then pushes the record's
 * palette type into the embedded chooser. In the other direction the chooser's "SelectedPalette"
 * notification arrives in OnSelectedPaletteChanged, which writes type and GUID to the record. The
 * active colour comes from the record, from the middle of a generated palette, from the bound
 * property or from the colour selector. The chooser, the selector, the record and the owner may
 * each be absent, so their uses are guarded.
 */
#include "dialogs/paletted/options_page.h"

#include <memory>

#include "binding/properties.h"
#include "dialogs/previews/item_list.h"
#include "evk_palette_chooser.h"
#include "evk_paletted.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/jmo/swatches.h"
#include "platform/palettemgr/features.h"
#include "platform/palettemgr/palettemgr.h"
#include "platform/raster/rip.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"

namespace {

namespace EightBit = Features::Color::Palettes::EightBit;

// The position in this array is the dither type itself: it becomes the item's "index" attribute
// and comes back as ditherType_. Reordering the keys would change what a stored type means.
constexpr const wchar_t* kDitherKeys[PalettedOptionsPageDS::kDitherItems] = {
    L"ad0ecfe3-9c18-4fd1-8f54-bdad2b633c50", L"e67c641c-3092-467c-b955-de6231c03de2",
    L"d42c9444-3e20-41a2-9318-a5f24988bcca", L"69f5b37d-7ea1-479d-9e3a-40619456efa1",
    L"178d3282-3ec8-4d6c-9e6b-e2d7cc022490"};

// These three getters derive from record_->paletteType, so they are announced together whenever
// the type may have changed.
constexpr const wchar_t* kEnablement = L"IsEnabledSmoothing,IsColorRangeEnabled,IsColorPickerEnabled";

// The fixed palette types in the order the chooser's GUID is compared.
struct FixedType {
    const Features::FeatureId* id;
    int32_t type;
};
// Read in both directions: type to GUID in SyncChooserFromPaletteType, GUID to type in
// OnSelectedPaletteChanged. Types 0 to 6 each occur once, so both lookups have a single answer; a
// GUID not listed here is stored as type 9.
constexpr FixedType kFixedTypes[] = {{&EightBit::BlackBody, 4},   {&EightBit::Grayscale, 5},
                                     {&EightBit::System, 6},      {&EightBit::UniformColors, 0},
                                     {&EightBit::StandardVGA, 1}, {&EightBit::Adaptive, 2},
                                     {&EightBit::Optimized, 3}};

VtlUtils::Guid GuidOf(const Features::FeatureId& id) {
    return VtlUtils::Guid::FromString(id.guid);
}

} // namespace

// The swatch list gets a callback instead of a colour, so it reads the current activeColour_
// whenever it asks. The callback captures this, so the list must not call it after the page is
// gone.
PalettedOptionsPageDS::PalettedOptionsPageDS()
    : doc_(true), ditherItems_(doc_),
      swatches_(new VtlJmo::SwatchImageList(
          VtlJmo::SwatchImageList::ColorDelegate::FromCallable([this] { return activeColour_; }))) {
    // The chooser, made by the registry's factory in the dialog's context.
    IDataContext* app = nullptr;
    // Without an application interface or data context, chooser_ stays null and the page works
    // without a palette choice.
    if (auto* ai = VtlComponent::GetAppInterface()) app = ai->GetAppDataContext();
    if (app) {
        chooserContext_.emplace(app, PalettedDS::kContextName);
        chooser_ = DataSource<WConvertToPalettedDialogDS>::FromDataSource(chooserContext_->FindDataSource(
            DataSource<WConvertToPalettedDialogDS>::GetRegisteredDataSourceName()));
    }
    // The destructor unregisters with an equal delegate and the same property name; the two calls
    // must be changed together.
    if (chooser_)
        chooser_->Register(ListenerDelegate(this, &PalettedOptionsPageDS::OnSelectedPaletteChanged),
                           L"SelectedPalette");

    // The root element has to exist before the container can be created under it.
    doc_.LoadFromString(L"<PalettedOptionsPageDS/>");
    ditherItems_ = doc_.GetRootNode().CreateChild(L"container");
    for (int i = 0; i < kDitherItems; ++i) {
        const VtlStringT text = Framework::Resources::GetString(kDitherKeys[i]);
        // "index" identifies the item when a selection comes back; "text" is only its display
        // string.
        XmlItem item = ditherItems_.CreateItem(text.c_str());
        item.Attribute(L"index").SetInt(i);
        item.Attribute(L"text").SetString(text.c_str());
    }

    colourSelection_ = CreateColorSelectionHolder();
    // The selector's changes are routed to OnSelectorColorChanged. The callback holds this, which
    // is why the destructor detaches the page before dropping the holder.
    if (colourSelection_)
        AttachColorSelectionOwner(*colourSelection_, this, activeColour_,
                                  [this](colorUI::IColorSelector& selector, colorUI::Property property) {
                                      OnSelectorColorChanged(selector, property);
                                  });
}

PalettedOptionsPageDS::~PalettedOptionsPageDS() {
    // The listener goes first, while chooserContext_ may still be keeping the chooser alive;
    // resetting the context earlier could leave chooser_ dangling here.
    if (chooser_)
        chooser_->UnRegister(ListenerDelegate(this, &PalettedOptionsPageDS::OnSelectedPaletteChanged),
                             L"SelectedPalette");
    chooser_ = nullptr;
    if (colourSelection_) DetachColorSelectionOwner(*colourSelection_, this);
    colourSelection_.reset();
    chooserContext_.reset();
}

void PalettedOptionsPageDS::FillDataSourceMap() {
    using DS = PalettedOptionsPageDS;
    AddMemberProperty(this, this, L"Smoothing", &DS::GetSmoothing, &DS::SetSmoothing);
    AddReadOnlyMemberProperty(this, this, L"IsEnabledSmoothing", &DS::GetIsEnabledSmoothing);
    AddMemberProperty(this, this, L"DitherIntensity", &DS::GetDitherIntensity, &DS::SetDitherIntensity);
    AddReadOnlyMemberProperty(this, this, L"IsEnabledDitherIntensity", &DS::GetIsEnabledDitherIntensity);
    AddReadOnlyMemberProperty(this, this, L"DitherItems", &DS::GetDitherItems);
    AddMemberProperty(this, this, L"SelectedDitherType", &DS::GetSelectedDitherType,
                      &DS::SetSelectedDitherType);
    AddMemberProperty(this, this, L"Colors", &DS::GetColors, &DS::SetColors);
    AddMemberProperty(this, this, L"ColorRange", &DS::GetColorRange, &DS::SetColorRange);
    AddReadOnlyMemberProperty(this, this, L"IsColorRangeEnabled", &DS::GetIsColorRangeEnabled);
    AddReadOnlyMemberProperty(this, this, L"ColorsList", &DS::GetColorsList);
    AddReadOnlyMemberProperty(this, this, L"ColorItem", &DS::GetColorItem);
    AddMemberProperty(this, this, L"ActiveColor", &DS::GetActiveColor, &DS::SetActiveColor);
    AddReadOnlyMemberProperty(this, this, L"IsColorPickerEnabled", &DS::GetIsColorPickerEnabled);
    AddReadOnlyMemberProperty(this, this, L"ColorSelectionContext", &DS::GetColorSelectionContext);
    AddMemberCommand(this, this, L"OnReset", &DS::OnReset);
    // A chooser in the page's own context lives as long as the page (the
    // context destroys the page first); holding that context here as well
    // would keep it, and the page with it, alive for ever.
    if (chooserContext_ && GetDataContext() == chooserContext_->Get()) chooserContext_.reset();
}

// With a null record the pointers are still stored, but the page keeps its default values and
// nobody is notified. The record and the source image are kept as plain pointers and are not freed
// by this page, so they must outlive its use of them.
void PalettedOptionsPageDS::Init(ConvertToPalettedParams* record, const wchar_t*, _RIMAGE* source,
                                 PalettedDS* owner) {
    record_ = record;
    source_ = source;
    owner_ = owner;
    if (!record_) return;
    smoothing_ = record_->smoothing;
    ditherIntensity_ = record_->ditherIntensity;
    ditherType_ = record_->ditherType;
    colours_ = record_->colors;
    colourRange_ = record_->colorSensitive != 0;
    // The stored colour counts only for type 3 with the range switch on. Type 3 with
    // colorSensitive 1 keeps mostImportantColor; type 2 with colorSensitive 1, or type 3 with 0,
    // replaces it by the default, also in the record.
    if (!colourRange_ || record_->paletteType != 3) {
        SetDefaultActiveColor();
        record_->mostImportantColor = activeColour_;
        TellSelector();
    } else {
        activeColour_ = record_->mostImportantColor;
    }
    // Runs after the fields are loaded, because changing the chooser's selection can lead back
    // through OnSelectedPaletteChanged to a render that reads them.
    SyncChooserFromPaletteType();
    UpdateListeners(L"*");
}

// Takes the middle entry of a 256-colour palette of type 2 generated from the source image, or mid
// grey if none can be generated. It sets only activeColour_; Init and OnReset copy the result to
// the record and the selector.
void PalettedOptionsPageDS::SetDefaultActiveColor() {
    // A local record is passed, so the user's own colour count and palette type stay as they are.
    ConvertToPalettedParams local{};
    local.colors = 256;
    local.paletteType = 2;
    __RPALETTE* palette = PalettedDS::GeneratePalette(source_, &local);
    if (palette) {
        const uint32_t n = RIPGetPaletteSize(palette);
        BYTE r = 127, g = 127, b = 127;
        // The middle follows the size really produced: 256 entries give index 128, 10 entries give
        // index 5. The channels start at 127, so they have a defined value before the read.
        RIPGetPaletteEntry(palette, static_cast<int32_t>(n / 2), &r, &g, &b);
        activeColour_.MakeRGB(r, g, b);
        // The generated palette belongs to this function and is needed only for the one entry.
        RIPDestroyPalette(palette);
    } else {
        activeColour_.MakeRGB(127, 127, 127);
    }
}

void PalettedOptionsPageDS::SyncChooserFromPaletteType() {
    if (chooser_ && record_) {
        const int32_t type = record_->paletteType;
        // Types outside 0 to 6 and other than 9 leave the chooser's selection alone, though the
        // notification below is still sent.
        if (type >= 0 && type <= 6) {
            for (const FixedType& f : kFixedTypes)
                if (f.type == type) chooser_->SetSelectedPaletteGuid(GuidOf(*f.id));
        } else if (type == 9) {
            // A custom palette can be unknown to the manager, for instance when its GUID was
            // stored earlier and it is no longer there. The chooser then falls back to
            // UniformColors, which maps to type 0.
            WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
            chooser_->SetSelectedPaletteGuid(
                mgr.IsValidPalette(mgr.GetPaletteIDFromGuid(record_->paletteGuid))
                    ? record_->paletteGuid
                    : GuidOf(EightBit::UniformColors));
        }
        // Setting the GUID is followed by an explicit notification, which also reaches this page's
        // own listener, so the record is brought in line with what the chooser now holds.
        chooser_->UpdateListeners(L"SelectedPalette");
    }
    UpdateListeners(kEnablement);
}

// Copies the chooser's selection into the record before the notifications and the render, since
// both read the record. Without a record those two steps still run.
void PalettedOptionsPageDS::OnSelectedPaletteChanged(const VtlStringT&) {
    if (!chooser_) return;
    const VtlUtils::Guid guid = chooser_->GetSelectedPaletteGuid();
    if (record_) {
        bool fixed = false;
        for (const FixedType& f : kFixedTypes)
            if (guid == GuidOf(*f.id)) {
                record_->paletteType = f.type;
                fixed = true;
                break;
            }
        // For example, the Grayscale GUID gives type 5 and leaves paletteGuid untouched; a GUID
        // that is not in the table gives type 9 and is stored.
        if (!fixed) {
            record_->paletteType = 9;
            record_->paletteGuid = guid;
        }
    }
    UpdateListeners(kEnablement);
    Render();
}

void PalettedOptionsPageDS::Render() {
    if (owner_) owner_->UpdateResultImage(false);
}

// ---- values -----------------------------------------------------------------

void PalettedOptionsPageDS::SetNumber(double& field, double value, const wchar_t* name) {
    // An equal value stops here, so a control writing back what it has just read causes no further
    // render.
    if (value == field) return;
    field = value;
    UpdateListeners(name);
    Render();
}

void PalettedOptionsPageDS::SetSmoothing(const double& value) {
    SetNumber(smoothing_, value, L"Smoothing");
}
void PalettedOptionsPageDS::SetDitherIntensity(const double& value) {
    SetNumber(ditherIntensity_, value, L"DitherIntensity");
}
void PalettedOptionsPageDS::SetColors(const double& value) {
    SetNumber(colours_, value, L"Colors");
}

// Types 2 and 3 are Adaptive and Optimized in kFixedTypes; with no record the control is disabled.
int PalettedOptionsPageDS::GetIsEnabledSmoothing() const {
    return record_ && (record_->paletteType == 2 || record_->paletteType == 3) ? 1 : 0;
}

int PalettedOptionsPageDS::GetIsColorRangeEnabled() const {
    return record_ && record_->paletteType == 3 ? 1 : 0;
}

// Needs the switch as well as type 3, so SetColorRange has to announce this property too.
int PalettedOptionsPageDS::GetIsColorPickerEnabled() const {
    return record_ && record_->paletteType == 3 && colourRange_ ? 1 : 0;
}

// A clone is handed out so that changes by the receiver do not reach the list that
// GetSelectedDitherType searches.
WXmlNode PalettedOptionsPageDS::GetDitherItems() const {
    return ditherItems_.GetNode().Clone(true);
}

WXmlNode PalettedOptionsPageDS::GetSelectedDitherType() const {
    return evk::ItemList::FindItem(ditherItems_.GetNode(), MakeItemIndexXPath(ditherType_));
}

void PalettedOptionsPageDS::SetSelectedDitherType(const WXmlNode& item) {
    // An invalid node, such as a cleared selection, keeps the current type.
    if (!item.IsValid()) return;
    ditherType_ = item.Attribute(L"index").GetInt();
    // The intensity control is enabled for types above 0, so its state may change with the type.
    UpdateListeners(L"SelectedDitherType,IsEnabledDitherIntensity");
    Render();
}

void PalettedOptionsPageDS::SetColorRange(const int& value) {
    // The given number itself is compared: 2 differs from the switch that is on.
    if (value == GetColorRange()) return;
    colourRange_ = value != 0;
    UpdateListeners(L"ColorRange,IsColorPickerEnabled");
    Render();
}

WXmlNode PalettedOptionsPageDS::GetColorItem() {
    auto* list = dynamic_cast<VtlJmo::SwatchImageList*>(swatches_.get());
    return list ? list->GenerateUniqueItem(doc_) : WXmlNode();
}

VtlUtils::Any PalettedOptionsPageDS::GetActiveColor() const {
    return VtlUtils::Any(activeColour_);
}

void PalettedOptionsPageDS::SetActiveColor(const VtlUtils::Any& value) {
    ApplyActiveColor(VtlUtils::AnyCast<CLR_COLORSPEC>(value));
}

// Notifies and renders even for an equal colour. The record is not written here; the owner reads
// the value through ActiveColor(). TellSelector is not called either, so a change coming from the
// selector is not sent back to it.
void PalettedOptionsPageDS::ApplyActiveColor(const CLR_COLORSPEC& colour) {
    if (!(colour == activeColour_)) activeColour_ = colour;
    UpdateListeners(L"ActiveColor,ColorItem");
    Render();
}

IDataContext* PalettedOptionsPageDS::GetColorSelectionContext() const {
    return ColorSelectionDataContext(colourSelection_.get());
}

void PalettedOptionsPageDS::TellSelector() {
    if (colourSelection_ && colourSelection_->context)
        colourSelection_->context->GetColorSelector().SetColor(activeColour_);
}

void PalettedOptionsPageDS::OnSelectorColorChanged(colorUI::IColorSelector& selector,
                                                   colorUI::Property property) {
    // Other selector properties do not affect the palette and would only cost a render.
    if (property != colorUI::Property::Color) return;
    const auto colour = selector.GetColor();
    if (colour) ApplyActiveColor(*colour);
}

// Resets the active colour only; smoothing, dithering, colour count and palette choice stay. The
// record is updated before the render request.
void PalettedOptionsPageDS::OnReset() {
    SetDefaultActiveColor();
    if (record_) record_->mostImportantColor = activeColour_;
    TellSelector();
    UpdateListeners(L"ActiveColor,ColorItem");
    Render();
}
