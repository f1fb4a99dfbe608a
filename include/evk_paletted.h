// The convert-to-paletted dialog's main data source.
//
// The dialog turns an image into an 8-bit paletted image. Its values live on
// pages, each a data source of its own in the dialog's data context (the
// options page with colour count, dither, smoothing and palette choice; the
// palette, colour-range and batch pages), and go into the caller's
// ConvertToPalettedParams record, which the dialog edits in place: after each
// change of a page value the page calls UpdateResultImage, which copies the
// page values into the record and renders the result again. A source and a
// result preview zoom and pan together (the shared preview pane).
//
// Made by the dialog manager in the child data context
// "ConvertToPalettedDialog" of the application's data context; the manager
// sets the source and result images, then calls ShowConvertToPalettedDlg.
//
// The record's palette: the caller's palette is never changed or destroyed.
// The show function puts a duplicate of it (or a generated palette) into the
// record; from then on every palette in the record is one the dialog made,
// and whatever the outcome it belongs to the record's holder afterwards.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "binding/datasource_templates.h"
#include "evk_preview_pane.h"
#include "platform/strings/vtlstring.h"
#include "platform/color/colorspec.h"
#include "platform/uiframework/xmlcontainer.h"
#include "platform/xml/wxml.h"

struct _RIMAGE;
struct __RPALETTE;
struct ConvertToPalettedParams;
class PalettedOptionsPageDS;
class PalettedRangePageDS;
class PalettedPageDS;
class PalettedBatchPageDS;
namespace Win32Profile {
class ProfileUpdate;
}

class PalettedDS : public DataSource<PalettedDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"PalettedDS";
    static constexpr const wchar_t* kContextName = L"ConvertToPalettedDialog";
    static constexpr const wchar_t* kDialogGuid = L"48e1f06a-69a0-5799-41cd-762ab210603c";
    static constexpr const wchar_t* kOptionsTab = L"73fe0ef2-7c66-23b9-44e8-8880912e38b1";
    static constexpr const wchar_t* kColorRangeTab = L"5571000f-4eb9-5ab3-4d43-33f49858935e";
    static constexpr const wchar_t* kPaletteTab = L"60eef35e-7e67-6dbf-4921-cb96750dcc8a";
    static constexpr const wchar_t* kHelpTopic = L"IDDH_CONVERTTOPAL";
    static constexpr const wchar_t* kPresetSection = L"EVK_ConvPal";
    static constexpr int kPathSize = PATH_MAX; // a whole path, up to the system's limit
    static constexpr int kSmoothingEffect = 46;

    ~PalettedDS() override;

    void FillDataSourceMap();

    // Set by the manager before the show function. The source is lent; the
    // result image (RGB, the source's size) is owned from then on and
    // replaces (and destroys) one held before.
    void SetSrcImage(_RIMAGE* image) {
        source_ = image;
        rendered_.reset();
    }
    void SetResultImage(_RIMAGE* image);

    // Runs the dialog on the record: true when it was accepted. A null
    // record shows nothing and gives false.
    bool ShowConvertToPalettedDlg(ConvertToPalettedParams* record, const wchar_t* settingsPath,
                                  _RIMAGE* sourceImage);

    // Copies the page values into the record and renders the paletted result
    // into the result image; a failing step leaves the previous result.
    void UpdateDialogPreview();
    // Renders and refreshes the result view (with reset: zoom 1, pan 0, 0).
    void UpdateResultImage(bool reset);
    // Refreshes the source view (with reset: zoom 1, pan 0, 0).
    void UpdateSourceImage(bool reset);

    // Binds the pages to the record again after a preset was loaded into it:
    // the colour-range page before the options page (as the show function
    // binds them, so that the preset's importance and tolerances reach the
    // record), then the palette page, then the active tab's page is synced.
    void RebindPages();

    VtlStringT GetActiveTab() const { return activeTab_; }
    void SetActiveTab(const VtlStringT& tab);
    int GetIsBatchPageVisible() const;

    void OnOk();
    void OnHelp();

    // Presets (in "effects.ini" on the settings path).
    WXmlNode GetPresetsList() const { return presets_.GetNode().Clone(true); }
    WXmlNode GetSelectedPresetItem() const;
    void SetSelectedPresetItem(const WXmlNode& item);
    void OnSave();
    void OnDelete();
    void OnReset();
    // Builds the list from the index section and picks the current preset.
    void LoadPresetList(const wchar_t* indexSection);
    // Reads the current preset into the record.
    void LoadPresetValues();
    int SelectedPresetIndex() const { return selectedPreset_; }
    const VtlStringT& CurrentPresetSection() const { return currentSection_; }

    // State, for the pages, the manager, hosts and tests.
    ConvertToPalettedParams* GetRecord() const { return record_; }
    _RIMAGE* GetSrcImage() const { return source_; }
    _RIMAGE* GetPageSourceImage() const { return pageSource_; }
    _RIMAGE* GetResultImage() const { return result_; }
    const wchar_t* GetSettingsPath() const { return settingsPath_; }
    bool IsAccepted() const { return ok_; }
    PalettedOptionsPageDS* GetOptionsPage() const { return optionsPage_; }
    PalettedRangePageDS* GetRangePage() const { return rangePage_; }
    PalettedPageDS* GetPalettePage() const { return palettePage_; }
    PalettedBatchPageDS* GetBatchPage() const { return batchPage_; }
    PreviewPane& Pane() { return pane_; }
    // How many times the result image was rendered (for tests and
    // benchmarks): a render whose values the result already shows is skipped.
    size_t RenderCount() const { return renderCount_; }

    // The raster library's render type for a dither type (0..4; any other
    // value gives render type 1).
    static int32_t RenderTypeOf(int32_t ditherType);
    // A new palette for the record from the image (the imaging library's
    // generator), owned by the caller; null when none can be made.
    static __RPALETTE* GeneratePalette(const _RIMAGE* image, ConvertToPalettedParams* record);

protected:
    friend class DataSource<PalettedDS>;
    PalettedDS();

private:
    // The values a preset holds, in the order of its keys.
    struct PresetValues {
        int32_t smoothing, colors, paletteType;
        VtlUtils::Guid paletteGuid;
        int32_t ditherType, ditherIntensity, colorSensitive, importance, toleranceL, toleranceA, toleranceB;
        CLR_COLORSPEC mostImportantColor;
    };
    PresetValues DialogValues() const;
    // Writes the values into the current preset section; a preset entry that
    // AddPresetEntry announced is chosen and written into the index in the
    // same update of the file as the preset's keys, and listed only then.
    void SavePresetValues(const PresetValues& values);
    void AddPresetEntry(bool reserved);
    bool SelectFirstPreset();
    bool AskPresetName(bool* overwrite);
    bool DeletePreset();
    void CreateBuiltInPresets();
    VtlStringT EntryKey(int entry) const;
    VtlStringT SectionOf(const VtlStringT& name) const;
    VtlStringT ReadEntryName(int entry) const;
    // The writes below are parts of one update of the settings file.
    bool WriteEntryName(Win32Profile::ProfileUpdate& file, int entry, const VtlStringT& name);
    bool WritePresetKeys(Win32Profile::ProfileUpdate& file, const VtlStringT& section,
                         const PresetValues& values);
    // Writes the built-in presets offered from memory (and the index's
    // marker); false when a write failed.
    bool WriteBuiltInPresets(Win32Profile::ProfileUpdate& file);
    static PresetValues BuiltInValues(int row);
    void AddPresetItem(int entry, const VtlStringT& name);
    WXmlNode PresetItemOfIndex(int index) const;
    int LargestPresetIndex() const;
    // The file's own numbering, which another run on the same file may have
    // changed since the list was read: the entry from 2 up that holds the
    // name (0 when none), and in *last the last of the entries listed from 2
    // without a gap (1 when there are none).
    int StoredEntryOf(Win32Profile::ProfileUpdate& file, const VtlStringT& name, int* last) const;

    void SyncPagesForActiveTab();
    void CreatePages();
    // The record's palette for the values just copied (what the palette page
    // does before each render): the palette manager's palette for type 9, a
    // newly generated one in place of the record's for the other types.
    void ReloadRecordPalette();
    void CopyPageValues();
    // The smoothing, palette and dithered conversion into the result image;
    // false when a step failed (the result keeps its previous rendering).
    bool RenderResult();
    // What a render depends on: the dialog's images (which nothing but the
    // render writes while it runs) and the record's values.
    struct RenderInputs {
        const _RIMAGE* source;
        const _RIMAGE* result;
        int32_t smoothing, renderType, intensity;
        uint32_t colours;
        uint8_t rgb[256][3];
        bool operator==(const RenderInputs& o) const;
    };
    std::optional<RenderInputs> CurrentRenderInputs() const;
    // While the show function runs: palettes generated from the source image
    // are kept for the values they were made with.
    class RunningScope {
    public:
        explicit RunningScope(const PalettedDS* dialog);
        ~RunningScope();
        RunningScope(const RunningScope&) = delete;
        RunningScope& operator=(const RunningScope&) = delete;

    private:
        const PalettedDS* outer_;
    };

    VtlStringT activeTab_;
    bool ok_ = false;
    // The pages; null until the show function makes them (in the dialog's
    // data context, which owns them).
    PalettedOptionsPageDS* optionsPage_ = nullptr;
    PalettedRangePageDS* rangePage_ = nullptr;
    PalettedPageDS* palettePage_ = nullptr;
    PalettedBatchPageDS* batchPage_ = nullptr;
    ConvertToPalettedParams* record_ = nullptr;
    bool recordPaletteIsOwn_ = false; // the record's palette is one the dialog made
    wchar_t* settingsPath_;
    _RIMAGE* pageSource_ = nullptr;
    _RIMAGE* source_ = nullptr;
    _RIMAGE* result_ = nullptr;
    PreviewPane pane_;
    std::optional<RenderInputs> rendered_; // what the result image shows
    size_t renderCount_ = 0;
    // Presets.
    WXmlDoc presetsDoc_;
    XmlContainer presets_;
    int selectedPreset_ = 0;
    VtlStringT defaultPresetName_, indexKey_, namePrefix_, reservedName_, indexSection_;
    VtlStringT presetName_, currentSection_;
    // A settings file without presets gets the built-in presets (and the
    // index's marker) only with the first change of the presets: until then
    // they are offered from memory, so a dialog that is cancelled or refused
    // leaves the file as it was.
    bool markerPending_ = false;
    int builtInsPending_ = 0; // built-in presets not written yet (the last ones)
    // The entry AddPresetEntry made, written and listed by SavePresetValues.
    int pendingEntry_ = -1;
    VtlStringT pendingName_, sectionBeforeEntry_;
};
