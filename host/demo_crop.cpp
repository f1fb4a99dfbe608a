// The demo's crop-by-border-colour row: the test picture padded with a known
// border colour, the dialog run with the eyedropper on the border (on the RGB
// picture and on its grayscale copy), with the paper colour, and with a
// colour set in the embedded selector; each tile shows the picture, the
// dialog's swatches and the accepted record.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "evk_params.h"
#include "host/crop_host.h"
#include "host/demo_common.h"
#include "host/imageio.h"
#include "host/values.h"
#include "platform/painting/dc.h"
#include "platform/painting/imagelist.h"
#include "platform/xml/wxml.h"
#include "platform/raster/rip.h"
#include "platform/skia/rsvdc.h"
#include "platform/uiframework/property_access.h"

namespace evkhost {

namespace {

// Pads the source picture with a border of known colour, makes a grayscale copy, writes both as
// PNG files, then plays every entry of kJobs through the crop dialog. RunCropRow creates a
// parameter record for each job and gives RunOnce a callback that sets the dialog's properties,
// draws the tile while the data source is available, and accepts. The tile and any error text come
// back through captured locals, and the accepted values through the record, which is copied before
// it is freed. The first failure ends the row.
constexpr int kBorder = 120;                      // pixels of border on each side
// Stored in red, green, blue order, as PadWithBorder packs it. The row title spells out the same
// three numbers as text, so change both together.
constexpr uint8_t kBorderRgb[3] = {46, 120, 180}; // the known border colour

struct CropJob {
    const char* slug;
    const char* label;
    bool gray;            // run on the grayscale copy
    // Turned into the dialog's identifier by CropColourSourceGuid before it is set.
    const char* source;   // "custom", "paper", ...
    bool pick;            // pick the border with the eyedropper
    const char* selector; // a colour for the embedded selector, or null
    // Only zero and non-zero are told apart: RunCropRow maps them to one of two GUIDs.
    int mode;             // index of the crop mode
    // The order must match the tolerances array of property names in RunCropRow, which pairs them
    // by index.
    int tolerances[4];    // normal, hue, saturation, brightness
};

// An entry's position gives its file number, so the third one is written as crop-03-rgb-paper.png.
// Reordering the table renames the output files.
const CropJob kJobs[] = {
    {"rgb-eyedropper", "eyedropper on the border", false, "custom", true, nullptr, 1, {12, 5, 10, 8}},
    {"gray-eyedropper", "eyedropper, grayscale copy", true, "custom", true, nullptr, 0, {20, 0, 0, 15}},
    {"rgb-paper", "paper colour", false, "paper", false, nullptr, 0, {3, 0, 0, 0}},
    {"gray-selector",
     "selector hsb(200,80,70), gray",
     true,
     "custom",
     false,
     "hsb(200,80,70)",
     1,
     {8, 4, 4, 4}},
};

// The source padded with the border colour, as an RGB image.
RasterPtr PadWithBorder(_RIMAGE* source) {
    const int w = RIPGetWidth(source), h = RIPGetHeight(source);
    RasterPtr rgb(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
    if (!rgb || !RIPConvertImageToImage(nullptr, rgb.get(), 0, 0, source, 0, 0, w, h))
        throw std::runtime_error("cannot read the source picture as RGB");
    const _RIMAGE* from = rgb.get();
    // The border is added on both sides, so a 400 x 300 source becomes 640 x 540.
    return MakeImageFromPixels(RIP_TYPE_RGB, w + 2 * kBorder, h + 2 * kBorder, kDefaultDotsPerKm,
                               [&](int x, int y) {
                                   // Shifts to source coordinates: x = 119 gives -1 and stays
                                   // border, x = 120 gives column 0 of the source. The range test
                                   // below must come before the row pointer is formed.
                                   const int sx = x - kBorder, sy = y - kBorder;
                                   const uint8_t* p = kBorderRgb;
                                   if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                                       p = RIPGetRowPtr(from, sy) + 3 * sx;
                                   // Packed as opaque 0xAARRGGBB; the border 46, 120, 180 becomes
                                   // 0xFF2E78B4.
                                   return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                               });
}

// The copy keeps the size of the RGB image, so one pixel position means the same spot in both and
// the eyedropper jobs can share their coordinates.
RasterPtr GrayCopy(_RIMAGE* rgb) {
    const int w = RIPGetWidth(rgb), h = RIPGetHeight(rgb);
    RasterPtr gray(RIPCreateImageEx2(RIP_TYPE_GRAY8, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
    if (!gray || !RIPConvertImageToImage(nullptr, gray.get(), 0, 0, rgb, 0, 0, w, h))
        throw std::runtime_error("cannot make the grayscale copy");
    return gray;
}

// A cairo picture of a raster image (through RGB).
SurfacePtr PictureOf(_RIMAGE* image) {
    const int w = RIPGetWidth(image), h = RIPGetHeight(image);
    RasterPtr rgb(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
    // Converting first lets the single loop below serve the grayscale and the RGB image alike.
    if (!rgb || !RIPConvertImageToImage(nullptr, rgb.get(), 0, 0, image, 0, 0, w, h))
        throw std::runtime_error("cannot show the picture");
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    // Cairo requires a flush before its pixels are touched directly, and cairo_surface_mark_dirty
    // after the writes below.
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = RIPGetRowPtr(const_cast<const _RIMAGE*>(rgb.get()), y);
        // The stride is in bytes and may include padding, so the offset is applied to the byte
        // pointer before the cast to 32-bit pixels.
        auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        // ARGB32 holds premultiplied colour; with alpha at 255 the plain RGB values are already
        // correct.
        for (int x = 0; x < w; ++x)
            out[x] =
                0xFF000000u | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Draws the swatch that the list-item property names, from the image list.
void DrawSwatch(IDataSource* ds, const wchar_t* item, const wchar_t* list, HDC dc, RECT rect) {
    VtlStringT name = Binding::GetProperty<WXmlNode>(ds, item).Attribute(L"icon").GetString();
    Framework::ImageList images = Binding::GetProperty<Framework::ImageList>(ds, list);
    // A missing image list and an unknown name both end as null here and raise the same error,
    // which the job's callback reports.
    Framework::IImage* swatch = images ? images->GetItem(name) : nullptr;
    if (!swatch) throw std::runtime_error("no swatch " + VtlPlatform::ToUtf8(name.str()));
    Framework::IImage::DrawParams params{};
    params.rect = rect;
    swatch->Draw(Framework::MakeRSVCDC(dc), params);
    swatch->Release();
}

// The tile: the padded picture above, the paint, paper and custom swatches
// below with their names.
SurfacePtr MakeTile(_RIMAGE* image, IDataSource* ds) {
    Framework::ImageDC tile(kThumbW, kThumbH);
    Framework::ClearDC(tile, 0xFFFFFFFFu);
    cairo_t* cr = tile.get()->cr;
    SurfacePtr picture = PictureOf(image);
    const int pw = cairo_image_surface_get_width(picture.get()),
              ph = cairo_image_surface_get_height(picture.get());
    // Fits the picture into 360 x 180, keeping its proportions. For 640 x 540 the factors are
    // 0.5625 and 0.333; the smaller wins and gives about 213 x 180, centred. With the offset of 4
    // it ends at y = 184, above the swatches at 196.
    const double scale = std::min(double(kThumbW) / pw, 180.0 / ph);
    // The save and restore pair confines the scaling to the picture; the swatch captions below use
    // plain tile pixels.
    cairo_save(cr);
    cairo_translate(cr, (kThumbW - pw * scale) / 2, 4);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture.get(), 0, 0);
    // The filter belongs to the current source pattern, so it has to be set after the source
    // surface.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);

    // The three arrays are read by the same index. Paint and paper share one image list, while the
    // custom colour has its own.
    const wchar_t* items[3] = {L"PaintColorPreviewXmlItem", L"PaperColorPreviewXmlItem", L"ColorItem"};
    const wchar_t* lists[3] = {L"PreviewImageList", L"PreviewImageList", L"ColorImageList"};
    const char* names[3] = {"paint", "paper", "custom"};
    for (int i = 0; i < 3; ++i) {
        // The swatches start at x = 30, 140 and 250 and are 80 wide, so the last ends at 330 of
        // 360.
        const int x = 30 + i * 110;
        DrawSwatch(ds, items[i], lists[i], tile.get(), RECT{x, 196, x + 80, 252});
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, x, 266);
        cairo_show_text(cr, names[i]);
    }
    cairo_surface_flush(tile.get()->surface);
    // Takes an extra reference for the returned pointer, because the device context that holds the
    // surface goes away with this function.
    return SurfacePtr(cairo_surface_reference(tile.get()->surface));
}

std::string RecordText(const CropWClrParams& r) {
    return "mode " + std::to_string(r.mode) + ", tolerance " + std::to_string(r.normal) + " (H " +
           std::to_string(r.hue) + " S " + std::to_string(r.saturation) + " B " +
           std::to_string(r.brightness) + "), " + FormatColour(r.color);
}

bool RunCropRow(DemoContext& ctx, SheetRow& row) {
    row.title =
        "Crop by border colour (133): border rgb(46,120,180) picked with the eyedropper, paper colour, "
        "embedded selector";
    const DialogRow* dialog = FindDialog("crop");
    // Declared outside the try block because the jobs below use raw pointers into these two
    // images.
    RasterPtr padded, gray;
    try {
        padded = PadWithBorder(ctx.source);
        gray = GrayCopy(padded.get());
        WritePngFile(padded.get(), ctx.out / "crop-source-rgb.png");
        WritePngFile(gray.get(), ctx.out / "crop-source-gray.png");
        ctx.written.push_back(ctx.out / "crop-source-rgb.png");
        ctx.written.push_back(ctx.out / "crop-source-gray.png");
    } catch (const std::exception& e) {
        ctx.err << "evkhost: demo: crop: " << e.what() << "\n";
        return false;
    }
    const size_t total = std::size(kJobs);
    ctx.log << "crop: " << total << " runs\n";
    for (size_t i = 0; i < total; ++i) {
        const CropJob& job = kJobs[i];
        _RIMAGE* image = job.gray ? gray.get() : padded.get();
        auto start = DemoClock::now();
        // Each run gets its own context so that the dialog works on the prepared image instead of
        // ctx.source. Streams and application are shared by reference; the ini path is copied back
        // after the run.
        DemoContext run{ctx.app, image, ctx.out, ctx.log, ctx.err, {}, {}};
        auto* rec = static_cast<CropWClrParams*>(dialog->makeRecord(image));
        SurfacePtr thumb;
        std::string problem;
        int result = RunOnce(run, dialog->id, rec, [&](DialogSession& s) {
            try {
                IDataSource* ds = s.Source();
                const wchar_t* tolerances[4] = {L"NormalToleranceValue", L"HToleranceValue",
                                                L"SToleranceValue", L"BToleranceValue"};
                // The integer table values are converted to double, the type these properties are
                // set with.
                for (int k = 0; k < 4; ++k)
                    Binding::PutProperty<double>(ds, tolerances[k], job.tolerances[k]);
                Binding::PutProperty<VtlStringT>(ds, L"ModeSelection",
                                                 job.mode ? L"a73603e7-3b85-2788-4730-4ec0c3f3371b"
                                                          : L"7f619d86-ba8e-f28b-4f00-999b2e6fe7ea");
                Binding::PutProperty<VtlStringT>(ds, L"ColorSelection",
                                                 CropColourSourceGuid(VtlPlatform::FromUtf8(job.source)));
                // Half of 120 is 60, so the pick lands in the top left corner of the border, well
                // away from the picture on either axis.
                if (job.pick) PickImagePixel(ds, image, kBorder / 2, kBorder / 2);
                if (job.selector) {
                    CLR_COLORSPEC c;
                    ParseColour(VtlPlatform::FromUtf8(job.selector), c);
                    SetSelectorColour(ds, c);
                }
                // Placed after the last property change and before MakeTile, so the swatches are
                // read once the session has handled its pending work.
                s.ProcessPending();
                thumb = MakeTile(image, ds);
                Binding::CallCommand(ds, L"OnOk");
                s.End(true);
            } catch (const std::exception& e) {
                problem = e.what();
                s.End(false);
            }
        });
        ctx.iniPath = run.iniPath;
        // Copied before the record is freed, since the caption is built from it later. A null
        // record gives zeroed values.
        CropWClrParams accepted = rec ? *rec : CropWClrParams{};
        if (rec) dialog->freeRecord(rec);
        // A run counts only with no error text, a result of 1 and a finished tile. Otherwise the
        // remaining jobs are skipped, though tiles already added stay in the row.
        if (!problem.empty() || result != 1 || !thumb) {
            ctx.err << "evkhost: demo: crop run (" << job.label << ") failed"
                    << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem)
                    << "\n";
            return false;
        }
        // Numbers are padded to two digits: i = 0 gives crop-01, i = 9 gives crop-10.
        const std::string file =
            std::string("crop-") + (i < 9 ? "0" : "") + std::to_string(i + 1) + "-" + job.slug + ".png";
        // Must come before the tile is moved into the row below, which leaves thumb empty.
        cairo_surface_write_to_png(thumb.get(), (ctx.out / file).c_str());
        ctx.written.push_back(ctx.out / file);
        const std::string line1 = "133 " + std::string(job.label);
        const std::string line2 = RecordText(accepted);
        row.tiles.push_back({line1, line2, std::move(thumb)});
        ctx.log << Counter(i, total) << " crop " << job.label << " (" << line2
                << "): " << Seconds(SecondsSince(start)) << " -> " << file << "\n";
        ctx.log.flush();
    }
    return true;
}

// Constructing this object is what hands RunCropRow to the sheet; the function is local to this
// file and has no other caller.
const DemoRowRegistration kRow{40, "crop", RunCropRow};

} // namespace

} // namespace evkhost
