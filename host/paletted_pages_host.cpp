// The paletted dialog's pages in the host: captions of the presets, the
// palette page and the colour-range page; script steps for the save-preset
// dialog, the colour-table editor and palette files; and the demo's
// palette-page strip and colour-range preview.
//
//   preset-save <name> [yes|no]   save the dialog's values as a preset named so
//                                 (yes or no answers the overwrite question)
//   palette-edit <index> <r> <g> <b>   edit one colour of the palette
//   palette-save <file>           save the palette as a palette file
//   palette-load <file>           read a palette file into the palette manager
//   palette-select <index>...     select palette colours by index, the first shown
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "dialogs/paletted/palette_page.h"
#include "dialogs/paletted/presets.h"
#include "dialogs/paletted/range_page.h"
#include "evk_paletted.h"
#include "host/demo_common.h"
#include "host/dialogs.h"
#include "host/extend.h"
#include "host/paletted_pages_host.h"
#include "host/script.h"
#include "platform/colorui/color_table.h"
#include "platform/imaging/imaging.h"
#include "platform/painting/dc.h"
#include "platform/painting/imagelist.h"
#include "platform/palettemgr/palettemgr.h"
#include "platform/raster/rip.h"
#include "platform/skia/rsvdc.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/property_access.h"
#include "platform/uiframework/uimanager.h"
#include "platform/uiutils/filedlg.h"
#include "platform/utils/safefile.h"

namespace evkhost {
namespace {

namespace P = evk::PalettedPresets;

// Gives the paletted dialog's pages their captions, five script steps and two demo tiles. A step's
// parser checks the words and fills step.args, one shared validator turns away other dialogs, and
// the runner works on the main data source, a page or the palette manager, throwing when the step
// fails. Steps whose command would ask the user something first install a scripted answer, then
// call the command, and take the answer out again on both the normal and the exception path, since
// it is held outside the step and would otherwise answer later ones. AddPalettedPageTiles instead
// runs a dialog session of its own on a fresh record.
constexpr CaptionEntry kCaptions[] = {
    // Part of the settings file's format: the index key and the name-key prefix.
    {P::kIndexKeyKey, L"PresetList"},
    {P::kNamePrefixKey, L"Preset"},
    {P::kReservedNameKey, L"Last Used"},
    {P::kDefaultNameKey, L"My Preset"},
    {P::kBuiltInNameKeys[0], L"Default"},
    {P::kBuiltInNameKeys[1], L"Smooth"},
    {P::kBuiltInNameKeys[2], L"16 Colours"},
    {P::kBuiltInNameKeys[3], L"4 Colours"},
    {P::kReservedNameWarning, L"That name is kept for the last settings used; please choose another."},
    {P::kOverwriteQuestion, L"A preset of that name exists. Replace it?"},
    {P::kDeleteReservedWarning, L"The last settings used cannot be deleted."},
    {P::kDeleteFirstWarning, L"The first preset cannot be deleted."},
    {P::kDeleteQuestion, L"Delete the preset \"%s\"?"},
    {P::kBadNameWarning, L"A preset name cannot be blank or hold [, ], line breaks or control characters."},
    {PalettedPageDS::kIndexLabelKey, L"Index:"},
    {PalettedPageDS::kRGBLabelKey, L"RGB:"},
    {PalettedPageDS::kHexLabelKey, L"Hex:"},
    {PalettedPageDS::kFilterKey, L"Palette files"},
};
const CaptionSet kCaptionSet{"paletted-pages", kCaptions};

std::string U8(const std::wstring& w) {
    return VtlPlatform::ToUtf8(w);
}

// Gives null when the source is not the paletted dialog's; ValidatePaletted relies on this to tell
// the dialogs apart.
PalettedDS* Main(IDataSource* ds) {
    return DataSource<PalettedDS>::FromDataSource(ds);
}

std::string ValidatePaletted(IDataSource* ds, const Step&) {
    return Main(ds) ? std::string() : "only the paletted dialog has this step";
}

// Any missing link, from the main source to the page, ends in the same exception naming the page,
// so callers use the result without a null test.
IDataSource* Page(StepRun& run, const wchar_t* name) {
    PalettedDS* main = Main(run.ds);
    IDataContext* context = main ? main->GetDataContext() : nullptr;
    IDataSource* page = context ? context->FindDataSource(name) : nullptr;
    if (!page) throw std::runtime_error("the paletted dialog has no " + U8(name));
    return page;
}

// The whole word must be a number in lo..hi: "12x" stops after two of its three characters and is
// refused, and so is 300 for 0..255. A word with no number, or one too large for int, makes stoi
// throw, which counts as a refusal too. The output may have been written even when the answer is
// false.
bool Byte(const std::wstring& w, int lo, int hi, int& out) {
    try {
        size_t used = 0;
        out = std::stoi(w, &used);
        return used == w.size() && out >= lo && out <= hi;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- presets ----------------------------------------------------------------

std::string ParsePresetSave(const std::vector<std::wstring>& words, Step& step) {
    if (words.size() < 2 || words.size() > 3 ||
        (words.size() == 3 && words[2] != L"yes" && words[2] != L"no"))
        return "write preset-save <name> [yes|no]";
    // Without an answer word the step stores "no", so an existing preset is replaced only when the
    // script says yes.
    step.args = {words[1], words.size() == 3 ? words[2] : L"no"};
    return {};
}

void RunPresetSave(StepRun& run) {
    PalettedDS* main = Main(run.ds);
    auto* ui = dynamic_cast<HeadlessUserInterfaceMgr*>(main ? main->GetDataContext()->GetUserInterfaceMgr()
                                                            : nullptr);
    // Null covers both a source that is not the paletted dialog's and a manager that is not the
    // headless one; only the latter can have its dialogs played by a script.
    if (!ui) throw std::runtime_error("no user-interface manager");
    const VtlStringT name(run.step.args[0]);
    const bool yes = run.step.args[1] == L"yes";
    // The save-preset dialog is answered once with the name; asked again (a
    // refused name, or no to the question), it is cancelled.
    int asked = 0;
    const WCmnUI_Guid guid(SavePresetDS::kDialogGuid);
    // The player holds references to this function's locals, so it must be unregistered before the
    // function is left, by return or by exception.
    ui->RegisterDialogPlayer(guid, [&](DialogSession& s) {
        if (asked++) return;
        s.Put<VtlStringT>(L"PresetText", name, SavePresetDS::kDataSourceName);
        s.Call(L"OnOk", SavePresetDS::kDataSourceName);
    });
    // The same answer goes to every confirmation asked while the command runs.
    VtlComponent::MessageMgr::SetConfirmationResponder([yes](const auto&) { return yes; });
    auto restore = [&] {
        ui->UnregisterDialogPlayer(guid);
        VtlComponent::MessageMgr::SetConfirmationResponder({});
    };
    // The message list also holds messages from earlier steps. Remembering its length limits the
    // search below to this step: with 3 messages before and 5 after, only those at index 3 and 4
    // are looked at.
    const size_t before = VtlComponent::MessageMgr::GetShownMessages().size();
    try {
        Binding::CallCommand(run.ds, L"OnSave");
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The dialog's warning on a refused name goes into the step's error; the
    // player prints the messages of a step that succeeds.
    const auto shown = VtlComponent::MessageMgr::GetShownMessages();
    // Questions are skipped, because an overwrite question is no refusal. Of several warnings the
    // last one is kept.
    std::string refusal;
    for (size_t i = before; i < shown.size(); ++i)
        if (!shown[i].confirmation) refusal = U8(shown[i].text.str());
    // Asked a second time, the save-preset dialog was cancelled: nothing saved.
    const std::optional<VtlStringT> cleaned = P::CleanPresetName(name);
    // Three outcomes are told apart here. A name that cleaning rejects throws. A name the dialog
    // warned about was asked for twice, so asked is 2 and the warning's text is thrown. A "no" to
    // the overwrite question also leaves asked at 2 but without a warning, and then the step
    // succeeds with a note that the old preset was kept.
    if (!cleaned || asked > 1) {
        if (!refusal.empty() || !cleaned)
            throw std::runtime_error("not saved: \"" + U8(name.str()) +
                                     "\": " + (refusal.empty() ? std::string("the name is empty") : refusal));
        // The cleaned name can be read here, since the branch above has already thrown when there
        // is none.
        run.out << "  not saved: a preset \"" << U8(cleaned->str()) << "\" exists and is kept\n";
        return;
    }
    // The main source cannot be null at this point, because the user-interface manager was reached
    // through it.
    run.out << "  preset " << U8(main->CurrentPresetSection().str()) << "\n";
}

// ---- the palette page ---------------------------------------------------------

std::string ParsePaletteEdit(const std::vector<std::wstring>& words, Step& step) {
    int v;
    // The numbers are only tested here; the words are kept as text and converted again when the
    // step runs. An index up to 255 passes, as the size of the palette is not known until then.
    if (words.size() != 5 || !Byte(words[1], 0, 255, v) || !Byte(words[2], 0, 255, v) ||
        !Byte(words[3], 0, 255, v) || !Byte(words[4], 0, 255, v))
        return "write palette-edit <index> <r> <g> <b> (each 0..255)";
    step.args = {words[1], words[2], words[3], words[4]};
    return {};
}

void RunPaletteEdit(StepRun& run) {
    const int index = std::stoi(run.step.args[0]);
    const BYTE r = BYTE(std::stoi(run.step.args[1])), g = BYTE(std::stoi(run.step.args[2])),
               b = BYTE(std::stoi(run.step.args[3]));
    bool inside = false;
    // The responder works on the palette the editor is given. An index at or past its size changes
    // nothing and leaves inside false: index 16 in a palette of 16 colours fails the test, while
    // 15 passes. The previous responder is returned and kept for putting back.
    auto old = colorUI::SetColorTableResponder([&](__RPALETTE*& p) {
        inside = index < int(RIPGetPaletteSize(p));
        return inside && RIPSetPaletteEntry(p, index, r, g, b);
    });
    try {
        // Page is called inside the try block, so a missing page also puts the old responder back.
        Binding::CallCommand(Page(run, PalettedPageDS::kDataSourceName), L"OnEdit");
    } catch (...) {
        colorUI::SetColorTableResponder(std::move(old));
        throw;
    }
    colorUI::SetColorTableResponder(std::move(old));
    // Thrown only after the old responder is back in place, and not from within the responder, so
    // no exception has to pass through the editor's code.
    if (!inside) throw std::runtime_error("the palette has no colour " + std::to_string(index));
}

// A selection of palette indexes, as the palette page's swatch list hands it
// over: the list root with the chosen items, the first the one shown.
std::string ParsePaletteSelect(const std::vector<std::wstring>& words, Step& step) {
    int v;
    step.args.clear();
    for (size_t i = 1; i < words.size(); ++i) {
        if (!Byte(words[i], 0, 255, v)) break;
        step.args.push_back(words[i]);
    }
    // The loop stops at the first bad word, and the count shows it: for palette-select 3 x 5 one
    // argument was stored, and 1 + 1 is not 4, so the step is refused. For palette-select 3 7 two
    // were stored, and 2 + 1 equals 3.
    if (step.args.empty() || step.args.size() + 1 != words.size())
        return "write palette-select <index> [<index> ...] (each 0..255)";
    return {};
}

void RunPaletteSelect(StepRun& run) {
    IDataSource* page = Page(run, PalettedPageDS::kDataSourceName);
    const WXmlNode colours = run.session.Get<WXmlNode>(page, L"PaletteColors");
    const WXmlNodeList items = colours.IsValid() ? colours.GetNodes(WXPath(L".//itemData")) : WXmlNodeList();
    if (items.IsEmpty()) throw std::runtime_error("the palette page lists no colours");
    // The selection must have the same outer structure as the page's list, so the list is cloned
    // whole and the parent of its first item is then emptied for the chosen ones. The test for an
    // empty list above guarantees that there is a first item.
    WXmlNode selection = colours.Clone(true);
    WXmlNode container = selection.GetNode(WXPath(L".//itemData")).GetParent();
    container.RemoveAllChildren();
    // The items are added in the order of the script's words, which keeps the first one first.
    for (const std::wstring& word : run.step.args) {
        const int index = std::stoi(word);
        bool found = false;
        // Colours are found by their itemColorID, not by their place in the list. An item without
        // that attribute reads as -1, which no argument can equal because the parser admits only 0
        // to 255.
        for (size_t i = 0; i < items.GetCount() && !found; ++i)
            if (items.GetItem(i).Attribute(L"itemColorID").GetInt(-1) == index) {
                container.AppendChild(items.GetItem(i));
                found = true;
            }
        // Thrown before SelectedColors is written, so one wrong index means that no part of the
        // selection is applied.
        if (!found)
            throw std::runtime_error("the palette has no colour " + std::to_string(index) + " (it has " +
                                     std::to_string(items.GetCount()) + ")");
    }
    Binding::PutProperty<WXmlNode>(page, L"SelectedColors", selection);
}

std::string ParseFile(const std::vector<std::wstring>& words, Step& step) {
    // Saving and loading share this parser; the first word is the step's name, so the message
    // shows the step that was typed.
    if (words.size() != 2) return "write " + U8(words[0]) + " <file>";
    step.args = {words[1]};
    return {};
}

std::filesystem::path FileOf(StepRun& run) {
    std::filesystem::path path(run.step.args[0]);
    // A relative path is taken from the script's base folder: with /work as the base, a.xml
    // becomes /work/a.xml, and /tmp/a.xml stays as it is. With no base folder a relative path is
    // left to the process's current folder.
    if (path.is_relative() && !run.baseDir.empty()) path = run.baseDir / path;
    return path;
}

void RunPaletteSave(StepRun& run) {
    const std::filesystem::path path = FileOf(run);
    const VtlStringT chosen(path.wstring());
    // Stands in for the user in the file dialog: it fills in the chosen path and returns true to
    // accept. The path is captured by value, so the responder does not lean on this function's
    // locals.
    VtlFileDlgResponder old = VtlSetFileDlgResponder([chosen](VtlFileDlgKind, VtlFileDlgParams& p) {
        p.chosen = {chosen};
        return true;
    });
    // Declared outside the try block because the page is asked after the command whether it saved.
    IDataSource* page = nullptr;
    (void)SafeFile::TakeLastWriteProblem(); // only this save's own reason is told
    try {
        page = Page(run, PalettedPageDS::kDataSourceName);
        Binding::CallCommand(page, L"OnSave");
    } catch (...) {
        VtlSetFileDlgResponder(std::move(old));
        throw;
    }
    VtlSetFileDlgResponder(std::move(old));
    // The command returning without an exception is not taken as success; the page's own state
    // decides. The write problem, if one was recorded, gives the reason, and a general text stands
    // in when there is none.
    if (!DataSource<PalettedPageDS>::FromDataSource(page)->Saved()) {
        std::string reason = SafeFile::TakeLastWriteProblem();
        if (reason.empty()) reason = "the palette was not written";
        throw std::runtime_error("not saved: " + path.string() + ": " + reason);
    }
    run.out << "  palette saved to " << path.string() << "\n";
}

void RunPaletteLoad(StepRun& run) {
    const std::filesystem::path path = FileOf(run);
    VtlStringT refusal;
    // Loading goes straight to the palette manager and opens no file dialog, so no responder is
    // needed here. A null palette means the file was refused, with the reason in refusal.
    WClrPalette* palette = WClrPaletteMgr::Instance().LoadPaletteFile(VtlStringT(path.wstring()), &refusal);
    if (!palette) {
        const VtlStringT text(L"The palette file " + path.wstring() + L" was not read: " + refusal.str() +
                              L".");
        // The refusal is also shown as a warning, so it stands among the dialog messages as well
        // as in the error that fails the step.
        VtlComponent::MessageMgr::ShowWarning(VtlStringT(), text);
        throw std::runtime_error("refused: " + path.string() + ": " + U8(refusal.str()));
    }
    run.out << "  palette " << U8(palette->GetGuid().ToString().str()) << " (" << palette->GetColors().size()
            << " colours) from " << path.string() << "\n";
}

// In each of these step entries the parser, the validator and the runner come last, in that order.
const StepType kPresetSave{
    {"preset-save", "preset-save <name> [yes|no]",
     "paletted: save the dialog's values as a preset of that name; yes or no answers\n"
     "the question whether to replace a preset of that name (no: not saved); a name the\n"
     "dialog refuses (blank, with [ or ], the last-used entry's) fails the step",
     ParsePresetSave, ValidatePaletted, RunPresetSave}};
const StepType kPaletteEdit{{"palette-edit", "palette-edit <index> <r> <g> <b>",
                             "paletted: edit one colour of the palette in the colour-table editor",
                             ParsePaletteEdit, ValidatePaletted, RunPaletteEdit}};
const StepType kPaletteSave{{"palette-save", "palette-save <file>",
                             "paletted: save the palette as a palette file (.xml)", ParseFile,
                             ValidatePaletted, RunPaletteSave}};
const StepType kPaletteSelect{
    {"palette-select", "palette-select <index> [<index> ...]",
     "paletted: select colours of the palette page's list by palette index (the first is the one\n"
     "whose index, RGB and hex texts the page shows)",
     ParsePaletteSelect, ValidatePaletted, RunPaletteSelect}};
const StepType kPaletteLoad{
    {"palette-load", "palette-load <file>",
     "paletted: read a palette file (.xml) into the palette manager; a bad file is refused", ParseFile,
     ValidatePaletted, RunPaletteLoad}};

// ---- the demo's tiles ---------------------------------------------------------

// Draws the swatches of the palette page's list in a grid filling the tile.
SurfacePtr PaletteStrip(IDataSource* page) {
    const WXmlNode colours = Binding::GetProperty<WXmlNode>(page, L"PaletteColors");
    Framework::ImageList images = Binding::GetProperty<Framework::ImageList>(page, L"PaletteImageList");
    const WXmlNodeList items = colours.GetNodes(WXPath(L".//itemData"));
    if (!images || items.IsEmpty()) throw std::runtime_error("the palette page lists no colours");
    const int n = int(items.GetCount());
    // Finds the smallest square grid that holds all the swatches, then drops the rows it does not
    // need: 16 colours give 4 columns and 4 rows; 10 colours give 4 columns and (10 + 3) / 4 = 3
    // rows. The list is not empty here, so neither count can be zero in the divisions below.
    int columns = 1;
    while (columns * columns < n)
        ++columns;
    const int rows = (n + columns - 1) / columns;
    Framework::ImageDC dc(kThumbW, kThumbH);
    Framework::IImage::DrawParams fill{};
    fill.rect = RECT{0, 0, kThumbW, kThumbH};
    // Whole-number division: if the thumbnail's size is not a multiple of the grid, the leftover
    // pixels stay unpainted at the right and bottom edges.
    const int cw = kThumbW / columns, ch = kThumbH / rows;
    for (int i = 0; i < n; ++i) {
        Framework::IImage* swatch = images->GetItem(items.GetItem(i).Attribute(L"icon").GetString());
        // A colour without a picture leaves its cell blank, and the others keep their places
        // because the position depends on i alone.
        if (!swatch) continue;
        Framework::IImage::DrawParams p{};
        // The remainder gives the column and the quotient the row: with 4 columns, swatch 5 lies
        // in column 1 of row 1, from (cw, ch) to (2cw, 2ch).
        p.rect = RECT{(i % columns) * cw, (i / columns) * ch, (i % columns + 1) * cw, (i / columns + 1) * ch};
        swatch->Draw(Framework::MakeRSVCDC(dc.get()), p);
        // Each picture fetched from the image list is released once it has been drawn.
        swatch->Release();
    }
    return Thumbnail(dc.get()->surface);
}

SurfacePtr RangeSwatch(IDataSource* range) {
    Framework::ImageList images = Binding::GetProperty<Framework::ImageList>(range, L"ColorPreviewImage");
    Framework::IImage* swatch = images ? images->GetItem(PalettedRangePageDS::kColorPreviewKey) : nullptr;
    // There is only one swatch to draw on this tile, so a missing one is an error here, unlike a
    // missing colour in the palette strip.
    if (!swatch) throw std::runtime_error("the colour-range page shows no swatch");
    Framework::ImageDC dc(kThumbW, kThumbH);
    Framework::IImage::DrawParams p{};
    p.rect = RECT{0, 0, kThumbW, kThumbH};
    swatch->Draw(Framework::MakeRSVCDC(dc.get()), p);
    swatch->Release();
    return Thumbnail(dc.get()->surface);
}

} // namespace

// Returns true only when both tiles were added. A missing dialog or record gives false without a
// message, while a problem inside the session is written to the error stream first.
bool AddPalettedPageTiles(DemoContext& ctx, SheetRow& row) {
    const DialogRow* dialog = FindDialog("paletted");
    if (!dialog) return false;
    auto* rec = static_cast<ConvertToPalettedParams*>(dialog->makeRecord(ctx.source));
    if (!rec) return false;
    std::string problem;
    // The tiles are collected here and moved to the row only after the session went well, so a
    // failure at the second tile does not leave the first one in the sheet.
    std::vector<Tile> tiles;
    RunOnce(ctx, dialog->id, rec, [&](DialogSession& s) {
        // Failures are caught inside the callback and carried out as text, so the session is ended
        // by s.End(false) on this path too and the record is still freed afterwards.
        try {
            PalettedDS* main = Main(s.Source());
            if (!main) throw std::runtime_error("the dialog's data source is not PalettedDS");
            IDataContext* context = main->GetDataContext();
            IDataSource* options = context->FindDataSource(L"PalettedOptionsPageDS");
            IDataSource* page = context->FindDataSource(PalettedPageDS::kDataSourceName);
            IDataSource* range = context->FindDataSource(PalettedRangePageDS::kDataSourceName);
            if (!options || !page || !range) throw std::runtime_error("the paletted dialog lacks a page");
            ConvertToPalettedParams* shown = main->GetRecord();
            shown->paletteType = 3;
            shown->colors = 16;
            shown->ditherType = 1;
            // The three values above were written directly into the record, past the pages'
            // properties, so the pages must be bound again to take them up before anything is read
            // from them.
            main->RebindPages();
            Binding::PutProperty<int>(options, L"ColorRange", 1);
            // Each page's tab is made the active one before its swatches are read.
            Binding::PutProperty<VtlStringT>(main, L"ActiveTab", PalettedDS::kPaletteTab);
            tiles.push_back({"palette page", "optimized, 16 colours", PaletteStrip(page)});
            Binding::PutProperty<VtlStringT>(main, L"ActiveTab", PalettedDS::kColorRangeTab);
            tiles.push_back({"colour range", "most important colour", RangeSwatch(range)});
            s.End(false);
        } catch (const std::exception& e) {
            problem = e.what();
            s.End(false);
        }
    });
    // Freed once the session is over and before the problem is looked at, so both outcomes release
    // the record.
    dialog->freeRecord(rec);
    if (!problem.empty()) {
        ctx.err << "evkhost: demo: paletted pages: " << problem << "\n";
        return false;
    }
    for (Tile& t : tiles)
        row.tiles.push_back(std::move(t));
    ctx.log << "paletted pages: palette strip and colour-range swatch\n";
    return true;
}

} // namespace evkhost
