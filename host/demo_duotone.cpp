// The demo's duotone row: the test picture as a monotone, a duotone, a
// tritone and a quadtone, each tile with its result, its curve graph, its
// palette strip and its ink swatches.
#include <cairo.h>

#include <array>
#include <cctype>
#include <iterator>

#include "evk_curves.h"
#include "evk_duotone.h"
#include "binding/properties.h"
#include "host/demo_common.h"
#include "platform/colorui/modal_selector.h"
#include "platform/imaging/imaging.h"
#include "platform/painting/dc.h"
#include "platform/raster/rip.h"
#include "platform/skia/rsvdc.h"
#include "platform/uiframework/property_access.h"

namespace evkhost {

namespace {

// Colour components are handed to MakeCMYK in the order cyan, magenta, yellow, black. Curve points
// run from 0 to 255 on both axes, and Press converts them for the graph.
struct Ink {
    std::array<uint8_t, 4> cmyk;            // the ink colour
    std::vector<std::pair<int, int>> curve; // inner curve points (levels, y up)
};

// The number of inks also selects the dialog's type: PlayJob takes entry inks.size() - 1 of the
// type list, so a job needs at least one ink.
struct DuotoneJob {
    const char* slug;
    std::vector<Ink> inks;
};

// Run in this order, from one ink to four; the position gives the number in the file name and the
// slug its ending.
const DuotoneJob kJobs[] = {
    {"monotone", {{{0, 0, 0, 100}, {{70, 50}, {180, 200}}}}},
    {"duotone", {{{0, 0, 0, 100}, {{128, 70}}}, {{0, 55, 95, 30}, {{128, 175}}}}},
    {"tritone",
     {{{0, 0, 0, 100}, {{140, 60}}}, {{0, 45, 90, 15}, {{100, 150}}}, {{85, 45, 0, 10}, {{160, 90}}}}},
    {"quadtone",
     {{{0, 0, 0, 100}, {{150, 50}}},
      {{0, 70, 100, 5}, {{90, 160}}},
      {{100, 35, 0, 25}, {{170, 80}}},
      {{0, 0, 100, 0}, {{60, 130}, {200, 90}}}}},
};

// The picture of an image list's item drawn onto a new white device context.
std::unique_ptr<Framework::ImageDC> DrawNamed(IDataSource* ds, const wchar_t* listProperty,
                                              const VtlStringT& name, int w, int h) {
    auto dc = std::make_unique<Framework::ImageDC>(w, h);
    // The picture may not cover its whole rectangle, so the background is made opaque white before
    // it is drawn.
    Framework::ClearDC(dc->get(), 0xFFFFFFFF);
    Framework::ImageList list = Binding::GetProperty<Framework::ImageList>(ds, listProperty);
    Framework::IImage* image = list ? list->GetItem(name) : nullptr;
    if (!image) throw std::runtime_error("no picture " + VtlPlatform::ToUtf8(name.c_str()));
    image->Draw(Framework::MakeRSVCDC(dc->get()), Framework::IImage::DrawParams{RECT{0, 0, w, h}});
    // The item obtained from the list is released here once it is drawn; the returned device
    // context keeps only the pixels.
    image->Release();
    return dc;
}

// Stretches the whole surface of dc into the given rectangle, with independent factors for width
// and height, so the caller is responsible for the proportions. The surface still belongs to dc.
void Place(cairo_t* cr, HDC dc, double x, double y, double w, double h) {
    cairo_surface_t* s = dc->surface;
    const double sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
    cairo_save(cr);
    // Moving comes before scaling, so x and y are in tile pixels and are not multiplied by the
    // factors. The save and restore around them keep one placement from affecting the next.
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / sw, h / sh);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The index counts from 0. A copy is returned because the list itself is a temporary that ends
// with this statement.
WXmlNode ItemOf(IDataSource* ds, const wchar_t* list, int index) {
    return Binding::GetProperty<WXmlNode>(ds, list)
        .GetNodeNoThrow(WXPath(MakeItemIndexXPath(index)))
        .Clone(true);
}

// Adds a curve point as a left click on the graph would. The handler takes fractions with y
// measured downward, so the point (70, 50) is passed as about (0.27, 0.80).
void Press(IDataSource* ds, int x, int y) {
    VtlUtils::Any h = Binding::GetProperty<VtlUtils::Any>(ds, L"NewMarkerHandler");
    VtlUtils::AnyCast<PreviewPane::NewMarkerDelegate>(h)(x / 255.0, 1 - y / 255.0,
                                                         Framework::ModifierLeftButton);
}

// Plays one job; fills the tile's picture.
SurfacePtr PlayJob(IDataSource* ds, const DuotoneJob& job, int w, int h, std::string& typeName) {
    const int n = int(job.inks.size());
    // The type is chosen before any ink, as the loop below selects entries of the ink list by
    // their position.
    Binding::PutProperty<WXmlNode>(ds, L"SelectedType", ItemOf(ds, L"TypeList", n - 1));
    typeName = CaptionText(ItemOf(ds, L"TypeList", n - 1).GetText().str());
    for (int i = 0; i < n; ++i) {
        // The commands below carry no ink number, so the selection made here decides which ink
        // they change.
        Binding::PutProperty<WXmlNode>(ds, L"SelectedColorType", ItemOf(ds, L"ColorTypeList", i));
        CLR_COLORSPEC colour;
        const auto& c = job.inks[i].cmyk;
        colour.MakeCMYK(c[0], c[1], c[2], c[3]);
        // OnEditColor asks for a colour through the modal selector, and this responder answers in
        // its place. It has to be installed before the command, and the previous one is put back
        // right after it.
        auto old =
            colorUI::SetModalColorResponder([colour](const colorUI::ModalColorRequest&, CLR_COLORSPEC& out) {
                out = colour;
                return true;
            });
        Binding::CallCommand(ds, L"OnEditColor");
        colorUI::SetModalColorResponder(std::move(old));
        Binding::CallCommand(ds, L"OnNull");
        for (auto [x, y] : job.inks[i].curve)
            Press(ds, x, y);
        // Commits this ink's points before the loop selects the next ink.
        Binding::CallCommand(ds, L"OnCommitMarker");
    }
    // Set after the last edit and before anything is drawn, so every job's pictures are taken with
    // ShowAll on and the first ink selected.
    Binding::PutProperty<int>(ds, L"ShowAll", 1);
    Binding::PutProperty<WXmlNode>(ds, L"SelectedColorType", ItemOf(ds, L"ColorTypeList", 0));

    // Result on the left, the graph on the right, the strip and swatches below.
    const int rw = 238, rh = std::max(1, int(238.0 * h / w));
    auto result = DrawImageItem(ds, L"ResultPreviewImage", L"PreviewImageList", rw, rh);
    // The name of the graph picture is read from the data source at this moment, after the edits,
    // and then looked up in the image list.
    auto graph = DrawNamed(ds, L"ImageList", Binding::GetProperty<VtlStringT>(ds, L"Content"), 118, 118);
    const VtlStringT stripName =
        Binding::GetProperty<WXmlNode>(ds, L"PalettePreviewXmlItem").Attribute(L"@icon").GetString();
    auto strip = DrawNamed(ds, L"PalettePreviewImage", stripName, 356, 24);
    SurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kThumbW, kThumbH));
    cairo_t* cr = cairo_create(tile.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    Place(cr, result->get(), 0, 0, rw, rh);
    Place(cr, graph->get(), 242, 0, 118, 118);
    Place(cr, strip->get(), 2, 240, 356, 24);
    for (int i = 0; i < n; ++i) {
        auto swatch = DrawNamed(ds, L"TypesImageList", VtlStringT::Formatted(L"%d", i), 28, 24);
        // Swatches stand 30 pixels apart under the graph; the fourth starts at 332 and ends at
        // 360, the tile's right edge.
        Place(cr, swatch->get(), 242 + 30 * i, 124, 28, 24);
    }
    cairo_destroy(cr);
    return tile;
}

// An ink's name for the sheet's caption, with the components' letters and
// numbers closed up ("C 0 M 70" as "C0 M70"), so that four inks fit a tile.
std::string InkCaption(const CLR_COLORSPEC& colour) {
    const std::string name = VtlPlatform::ToUtf8(DUOGetColorName(colour).c_str());
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // True when the character before position i is a capital standing alone. In "C 0 M 70" the
        // space after C is dropped and the one after 0 is kept; in "INK 5" the space stays, as K
        // follows another letter. Testing i == 1 first avoids reading before the start of the
        // name.
        const bool letterAlone =
            i > 0 && std::isupper(static_cast<unsigned char>(name[i - 1])) && (i == 1 || name[i - 2] == ' ');
        if (name[i] == ' ' && letterAlone && i + 1 < name.size() &&
            (std::isdigit(static_cast<unsigned char>(name[i + 1])) || name[i + 1] == '-'))
            continue;
        out += name[i];
    }
    return out;
}

bool RunDuotoneRow(DemoContext& ctx, SheetRow& row) {
    // Used only for the proportions of the result picture; PlayJob fixes its width itself.
    const int w = RIPGetWidth(ctx.source), h = RIPGetHeight(ctx.source);
    row.title = "Duotone (130): monotone, duotone, tritone and quadtone with their curves and palettes";
    const DialogRow* dialog = FindDialog("duotone");
    const size_t total = std::size(kJobs);
    ctx.log << "duotone: " << total << " runs\n";
    for (size_t k = 0; k < total; ++k) {
        const DuotoneJob& job = kJobs[k];
        auto start = DemoClock::now();
        std::string problem, typeName;
        SurfacePtr picture;
        const std::string file = "duotone-" + std::to_string(k + 1) + "-" + job.slug + ".png";
        auto* record = static_cast<DUOTONEEVK*>(dialog->makeRecord(ctx.source));
        const int result = RunOnce(ctx, dialog->id, record, [&](DialogSession& s) {
            // Exceptions are caught inside the player and kept as text, so control comes back
            // through RunOnce and the record below is still freed.
            try {
                IDataSource* ds = s.Source();
                picture = PlayJob(ds, job, w, h, typeName);
                SaveDemoResult(ctx, *dialog, ds, file);
                Binding::CallCommand(ds, L"OnOk");
            } catch (const std::exception& e) {
                problem = e.what();
                s.End(false);
            }
        });
        std::string inks;
        // The caption lists the inks the dialog left in the record, not those the job asked for,
        // so it shows what was really applied. It must be built before the record is freed.
        for (int i = 0; record && i < record->inkCount; ++i)
            inks += (i ? ", " : "") + InkCaption(record->inks[i].colour);
        if (record) dialog->freeRecord(record);
        // All three must hold: no error text, a dialog result of 1 and a finished picture. One
        // failed job ends the row, though result files already saved stay in the folder.
        if (!problem.empty() || result != 1 || !picture) {
            ctx.err << "evkhost: demo: duotone run (" << job.slug << ") failed"
                    << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem)
                    << "\n";
            return false;
        }
        // For example "130 Monotone, 1 ink"; the slug stands in when the type's caption is empty.
        const std::string line1 = "130 " + (typeName.empty() ? std::string(job.slug) : typeName) + ", " +
                                  std::to_string(job.inks.size()) + " ink" + (job.inks.size() > 1 ? "s" : "");
        row.tiles.push_back({line1, inks, std::move(picture)});
        ctx.log << Counter(k, total) << " duotone " << job.slug << " (" << inks
                << "): " << Seconds(SecondsSince(start)) << " -> " << file << "\n";
        ctx.log.flush();
    }
    return true;
}

const DemoRowRegistration kRow{50, "duotone", RunDuotoneRow};

} // namespace

} // namespace evkhost
