// What a demo row sees: the demo's context, the contact-sheet row it fills
// and the helpers every row uses. A dialog's row lives in a file of its own
// (host/demo_<dialog>.cpp) and joins the sheet with one registration:
//
//     bool RunMyRow(evkhost::DemoContext& ctx, evkhost::SheetRow& row);
//     const evkhost::DemoRowRegistration kRow{30, "paletted", RunMyRow};
//
// The number is the row's place on the sheet (1-bit 10, grayscale 20, ...).
#pragma once

#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/dialogs.h"
#include "host/extend.h"
#include "host/player.h"

struct _RIMAGE;
class IDataSource;

namespace evkhost {

using DemoClock = std::chrono::steady_clock;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// One picture of the contact sheet with its two caption lines.
struct Tile {
    std::string line1, line2;
    SurfacePtr thumb;
};

// One row of the contact sheet: the runs of one dialog.
struct SheetRow {
    std::string title;
    std::vector<Tile> tiles;
};

constexpr int kThumbW = 360, kThumbH = 270;

struct DemoContext {
    HostApplication& app;
    _RIMAGE* source;
    std::filesystem::path out;
    std::ostream& log;
    std::ostream& err;
    std::vector<std::filesystem::path> written;
    std::string iniPath;
};

// The picture scaled to fit the thumbnail size.
SurfacePtr Thumbnail(cairo_surface_t* picture);
// The text in the cairo context's font, cut with an ellipsis (at a character
// boundary) so that it fits maxWidth; as it is when it fits.
std::string FitText(cairo_t* cr, const std::string& text, double maxWidth);
// Writes the contact sheet: each row's title above its tiles, four a line,
// each with its two caption lines kept within the tile's width.
bool WriteSheet(const std::vector<SheetRow>& rows, const std::filesystem::path& path);
// "1.23 s"
std::string Seconds(double s);
double SecondsSince(DemoClock::time_point start);

// Runs the dialog once through the dialog manager with the player, on the
// caller's record. Returns the manager's result.
int RunOnce(DemoContext& ctx, int id, void* record, DialogPlayer player);

// Selects the item of the list whose "@itemID" is id; throws std::runtime_error
// when there is none.
void SelectItem(IDataSource* ds, const wchar_t* property, const wchar_t* list, const std::wstring& id);

// A list entry as the dialog offers it.
struct Choice {
    std::wstring id;   // "@itemID"
    std::wstring text; // "@text"
};
// The entries of a list property.
std::vector<Choice> ReadChoices(IDataSource* ds, const wchar_t* list);

// A caption for the sheet: the text, or empty when it is still a GUID (a
// caption the resources do not hold).
std::string CaptionText(const std::wstring& text);

// Writes the result image of the dialog's data source to ctx.out/file, as the
// "save" step does, and records it in ctx.written. Throws std::runtime_error.
void SaveDemoResult(DemoContext& ctx, const DialogRow& dialog, IDataSource* ds, const std::string& file);

// "[ 3/12]" style counter.
std::string Counter(size_t i, size_t total);

} // namespace evkhost
