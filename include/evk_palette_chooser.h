// The palette chooser embedded in the paletted dialog's options page.
//
// It offers the two palettes the conversion computes itself (adaptive and
// optimized), finds the item of the selected palette among the lists of the
// host's palette-manager service ("PaletteMgr" of its data context) and runs
// the host's dialog with more palettes. Its selection is a GUID; the options
// page listens to its "SelectedPalette" announcements.
//
// The library never makes one itself: a factory of scope "frame" registered
// while the library is loaded lets a data context that asks for
// "WConvertToPalettedDialogDS" create one, which then lives in that context.
// Without a palette-manager service the chooser offers the built-in palette
// types only (the seven fixed types and the custom-palette item): it shows
// an item of its own for them, takes no other selection and runs no dialog
// with more palettes.
#pragma once

#include "binding/datasource_templates.h"
#include "platform/utils/guid.h"
#include "platform/xml/wxml.h"

class WConvertToPalettedDialogDS : public DataSource<WConvertToPalettedDialogDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"WConvertToPalettedDialogDS";
    static constexpr const wchar_t* kMorePalettesDialog = L"95486fb3-e4c7-48c5-8765-2f547e60ee2c";
    static constexpr const wchar_t* kPaletteElement = L"55d7bfc0-71d9-4b69-9632-1b7af1eaa470";
    // Names the custom-palette item.
    static const VtlUtils::Guid s_kCustomPaletteGuid;

    WConvertToPalettedDialogDS();
    WConvertToPalettedDialogDS(const WConvertToPalettedDialogDS& o);
    WConvertToPalettedDialogDS& operator=(const WConvertToPalettedDialogDS& o);
    ~WConvertToPalettedDialogDS() override;

    void FillDataSourceMap();

    WXmlNode GetPaletteMethodList();
    WXmlNode GetCustomPalette();
    WXmlNode GetSelectedPalette();
    void SetSelectedPalette(const WXmlNode& item);
    void OnShowMorePalettesDialog();

    VtlUtils::Guid GetSelectedPaletteGuid() const { return selected_; }
    // Changes the selection without announcing it.
    void SetSelectedPaletteGuid(const VtlUtils::Guid& guid) { selected_ = guid; }

    void UpdateListeners(const VtlStringT& names) override;

    // The value of `count` hexadecimal digits of the text added to the
    // accumulator (16 times the accumulator plus each digit); throws
    // std::runtime_error("Invalid hexadecimal digit used") at any other character.
    static unsigned long long ParseHex(const wchar_t* text, int count, unsigned long long accumulator);
    // A GUID in the standard layout parsed with ParseHex.
    static VtlUtils::Guid ParseGuid(const wchar_t* text);

private:
    WXmlNode BuiltInItem(const VtlUtils::Guid& guid);
    static bool IsFixedType(const VtlUtils::Guid& guid);

    WXmlDoc methodList_;
    WXmlDoc customPalette_;
    VtlUtils::Guid selected_;
    WXmlDoc builtIn_; // the item of a fixed type when there is no service
};
