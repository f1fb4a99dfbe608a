// The palette page of the paletted dialog: the colours of the conversion's
// palette as swatches, the index and values of the selected colour, and two
// commands: edit the palette in the colour-table editor, and save it as a
// custom palette file of the palette manager.
#pragma once

#include "binding/datasource_templates.h"
#include "platform/color/colorspec.h"
#include "platform/painting/imagelist.h"
#include "platform/strings/vtlstring.h"
#include "platform/xml/wxml.h"

struct _RIMAGE;
struct ConvertToPalettedParams;
class PalettedDS;
class WClrPalette;

// The swatch of one palette colour.
class PaletteImagePreview : public Framework::FlexibleImage {
public:
    explicit PaletteImagePreview(const CLR_COLORSPEC& colour) : colour_(colour) {}
    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;

protected:
    ~PaletteImagePreview() override = default;

private:
    CLR_COLORSPEC colour_;
};

class PalettedPageDS : public DataSource<PalettedPageDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"PalettedPageDS";
    static constexpr const wchar_t* kIndexLabelKey = L"71ff9b56-49c4-401a-b744-9a56a9cab626";
    static constexpr const wchar_t* kRGBLabelKey = L"6dca1e18-1189-4a30-803f-cee078af7355";
    static constexpr const wchar_t* kHexLabelKey = L"534a94a8-b7b1-4078-8965-7afb98fef27c";
    static constexpr const wchar_t* kFilterKey = L"77a31214-40be-4ff8-9c24-262a2fe0250b";
    static constexpr unsigned kSaveDialogFlags = 84;

    ~PalettedPageDS() override = default;

    void FillDataSourceMap();

    // Set by the owner.
    void Bind(ConvertToPalettedParams* record, _RIMAGE* source, PalettedDS* owner) {
        record_ = record;
        source_ = source;
        owner_ = owner;
    }
    // Before every render and on entering the palette tab: for type 9 the
    // palette manager's palette goes into the record; for the other types a
    // palette the record holds is generated again from its values.
    void LoadPalette(WClrPalette* managed, int paletteType);

    WXmlNode GetPaletteColors() const { return colours_; }
    WXmlNode GetSelectedColors() const { return selected_; }
    void SetSelectedColors(const WXmlNode& node);
    Framework::ImageList GetPaletteImageList() const { return images_; }
    VtlStringT GetIndexText() const { return indexText_; }
    VtlStringT GetRGBText() const { return rgbText_; }
    VtlStringT GetHexText() const { return hexText_; }
    int GetIsButtonEnabled() const;
    void OnEdit();
    void OnSave();

    // For the owner.
    bool Saved() const { return saved_; }
    WClrPalette* SavedPalette() const { return savedPalette_; }
    int SelectedIndex() const { return selectedIndex_; }

protected:
    friend class DataSource<PalettedPageDS>;
    PalettedPageDS() = default;

private:
    void RebuildFromRecordPalette();
    void LoadManagedPalette(WClrPalette* managed);
    void UpdateSelectionTexts();
    bool AskPaletteFileName(VtlStringT& path);
    // A fresh list of swatches, one per colour, the first selected.
    void FillLists(const std::vector<CLR_COLORSPEC>& colours);

    ConvertToPalettedParams* record_ = nullptr;
    _RIMAGE* source_ = nullptr;
    WClrPalette* savedPalette_ = nullptr;
    WXmlNode colours_;
    WXmlNode selected_;
    Framework::ImageList images_;
    int selectedIndex_ = 0;
    bool saved_ = false;
    VtlStringT indexText_, rgbText_, hexText_;
    PalettedDS* owner_ = nullptr;
};
