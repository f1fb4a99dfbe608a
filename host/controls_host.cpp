// The custom controls in the host: `evkhost --controls` makes each control in
// a headless window, plays a short input script on it (mouse, wheel, keys,
// timer ticks), prints the notifications its parent receives and writes the
// painted window to a PNG file; the demo's controls row shows the image view
// at three zooms, the range slider at two ranges and a swatch column.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "evk_ctrlcolumns.h"
#include "evk_rangectrl.h"
#include "evk_rivctrl.h"
#include "evk_timerbutton.h"
#include "host/demo_common.h"
#include "host/extend.h"
#include "host/imageio.h"
#include "host/run.h"
#include "host/testimage.h"
#include "platform/raster/rip.h"
#include "platform/uiutils/filedlg.h"
#include "platform/vtlctl/input.h"
#include "platform/win32/winuser.h"

namespace evkhost {

namespace {

namespace In = VtlCtl::Input;

// The English texts of the columns' resource keys.
constexpr CaptionEntry kCaptions[] = {
    {L"e28edbcd-71a7-4f09-a9c0-afc4b3188a3e", L"Choose a folder"},
    {L"441bdf89-1e6b-42c3-ac20-d87f5ee5f5cb", L"Choose a folder on a fixed or network drive."},
    {L"c0c2443c-646e-66ba-4e0d-2cc1510fc463", L"Choose a folder location"},
    {L"09ac0cbf-1c58-eabe-493c-f7819b368117", L"This folder is already in the list."},
};
const CaptionSet kCaptionSet{"controls", kCaptions};

// ---- the parent window: prints what its controls report -----------------------

std::ostream* g_log = nullptr;

// Gives the raw edges, not a size: a rectangle from 8,8 that is 404 wide and 304 high reads
// "(8,8)-(412,312)".
std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + ")";
}

// Class name as plain text. The buffer starts zeroed and holds 63 characters plus the terminator,
// so a failed query yields an empty string and a longer name is cut. Characters outside ASCII
// become '?'.
std::string ClassOf(HWND h) {
    wchar_t name[64] = {};
    GetClassNameW(h, name, 64);
    std::string s;
    for (const wchar_t* p = name; *p; ++p)
        s += static_cast<char>(*p < 128 ? *p : '?');
    return s;
}

// Turns one notification into a log line. The code, and for code 25 also the sender's class,
// decides which larger structure the header is cast to; each of those casts relies on the NMHDR
// standing at the start of that structure.
std::string Describe(const NMHDR* hdr) {
    // Indexed by the code's distance from RIVN_CENTERMARK, so the order must follow the five codes
    // from RIVN_CENTERMARK to RIVN_VIEWSETTLED. A code added between them needs its name here too.
    const char* rivNames[] = {"RIVN_CENTERMARK", "RIVN_PIXELPICKED", "RIVN_PIXELTRACKED", "RIVN_PANNED",
                              "RIVN_VIEWSETTLED"};
    std::ostringstream s;
    s << "notify id " << hdr->idFrom << " code " << hdr->code;
    if (hdr->code >= RIVN_CENTERMARK && hdr->code <= RIVN_VIEWSETTLED) {
        const auto* r = reinterpret_cast<const NMRIVCTRL*>(hdr);
        s << " " << rivNames[hdr->code - RIVN_CENTERMARK];
        // The point is printed just for the three codes that concern a position; the rectangle
        // further down goes with the other two.
        if (hdr->code == RIVN_CENTERMARK || hdr->code == RIVN_PIXELPICKED || hdr->code == RIVN_PIXELTRACKED)
            s << " point (" << r->pt.x << "," << r->pt.y << ")";
        if (hdr->code == RIVN_PIXELPICKED || hdr->code == RIVN_PIXELTRACKED) {
            const uint32_t c = r->color.GetRGB();
            s << " colour rgb(" << int(GetRValue(c)) << "," << int(GetGValue(c)) << "," << int(GetBValue(c))
              << ")";
        }
        if (hdr->code == RIVN_PANNED || hdr->code == RIVN_VIEWSETTLED) s << " visible " << RectText(r->rect);
    } else if (hdr->code == 25 && ClassOf(hdr->hwndFrom) == "ZEP61_Range") {
        // Code 25 comes from the range slider and from the auto-repeat button, so the code alone
        // can't tell them apart. The class name of the sending window does.
        const auto* r = reinterpret_cast<const NMRANGECTRL*>(hdr);
        s << " range low " << r->low << " high " << r->high;
    } else if (hdr->code == 25) {
        // Reached for code 25 from a sender of any other class, which is then read as the button's
        // repeat count. Another control that sends 25 needs its own branch ahead of this one.
        s << " repeat " << reinterpret_cast<const NMTIMERBUTTON*>(hdr)->count;
    }
    return s.str();
}

// Handles each WM_NOTIFY that carries a header, logged or not. While g_log is null, as when the
// demo row is built, the notifications are swallowed without output.
LRESULT ParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY && lp) {
        if (g_log) *g_log << "  " << Describe(reinterpret_cast<const NMHDR*>(lp)) << "\n";
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// Owns the top-level window that a control sits in and that receives its notifications. The
// control structs declare it as their first member, so it exists before their controls are created
// and is destroyed after the other members.
class Parent {
public:
    Parent(int w, int h) {
        WNDCLASSW wc;
        // The window class is registered by the first Parent and found again by later ones, since
        // registering the same name twice would fail.
        if (!GetClassInfoW(nullptr, L"EvkHostDialog", &wc)) {
            wc = WNDCLASSW{};
            wc.style = CS_GLOBALCLASS;
            wc.lpfnWndProc = ParentProc;
            // Win32 takes a system colour index plus one in place of a brush handle; the one keeps
            // index 0 distinct from a null brush.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
            wc.lpszClassName = L"EvkHostDialog";
            RegisterClassW(&wc);
        }
        hwnd = CreateWindowExW(0, L"EvkHostDialog", L"", WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr,
                               nullptr);
    }
    ~Parent() { DestroyWindow(hwnd); }
    HWND Child(const wchar_t* cls, int id, int x, int y, int w, int h) const {
        // For a child window the menu parameter carries the control id, which comes back as idFrom
        // in the notifications and so appears in the log.
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE, x, y, w, h, hwnd,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    CWnd* Wnd() const { return CWnd::FromHandle(hwnd); }
    HWND hwnd = nullptr;
};

// ---- the input script ------------------------------------------------------------

// One line: "down left 100 80", "move 120 90", "up left 120 90", "click left 5 5",
// "wheel 120", "key VK", "wait 250", "hold control|shift on|off", or a verb of
// the control ("state 1").
using ControlVerb = std::function<bool(const std::vector<std::string>& words, std::ostream& out)>;

// Every word other than "right" and "middle" means the left button, including a misspelt one.
In::Button ButtonOf(const std::string& s) {
    return s == "right" ? In::Right : s == "middle" ? In::Middle : In::Left;
}

// Named keys come first; other words are read as a decimal key code, so "13" gives 13 and a word
// that is no number gives 0.
int KeyOf(const std::string& s) {
    if (s == "left") return VK_LEFT;
    if (s == "right") return VK_RIGHT;
    if (s == "up") return VK_UP;
    if (s == "down") return VK_DOWN;
    if (s == "plus") return VK_ADD;
    if (s == "minus") return VK_SUBTRACT;
    return std::atoi(s.c_str());
}

// Runs the steps in order and echoes each before it acts, so the notifications it causes appear
// beneath it in the output. Stops with false at the first step that neither this function nor the
// control's own verbs accept; earlier steps keep their effect.
bool PlayScript(HWND target, const std::string& script, const ControlVerb& own, std::ostream& out,
                std::ostream& err) {
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream ws(line);
        std::vector<std::string> w;
        for (std::string x; ws >> x;)
            w.push_back(x);
        // Skips blank lines and lines that start with '#'. The empty test has to come first,
        // because w[0] does not exist on a blank line.
        if (w.empty() || w[0][0] == '#') continue;
        out << "> " << line << "\n";
        // A missing or non-numeric word counts as 0, so "wheel 120" turns the wheel at 0,0 while
        // "wheel 120 200 150" does so at 200,150.
        auto num = [&](size_t i) { return i < w.size() ? std::atoi(w[i].c_str()) : 0; };
        const std::string& v = w[0];
        if (v == "down" || v == "up" || v == "click") {
            const In::Button b = ButtonOf(w.size() > 1 ? w[1] : "left");
            // "click" passes both tests and so sends down and up at the same point; "down" passes
            // just the first test and "up" just the second.
            if (v != "up") In::MouseDown(target, b, num(2), num(3));
            if (v != "down") In::MouseUp(target, b, num(2), num(3));
        } else if (v == "move") {
            In::MouseMove(target, num(1), num(2));
        } else if (v == "wheel") {
            In::Wheel(target, num(1), num(2), num(3));
        } else if (v == "key") {
            In::KeyDown(KeyOf(w.size() > 1 ? w[1] : ""));
            In::KeyUp(KeyOf(w.size() > 1 ? w[1] : ""));
        } else if (v == "wait") {
            // The lower bound of 0 matters because a negative number cast to the unsigned DWORD
            // would become a wait of many days.
            In::Wait(static_cast<DWORD>(std::max(0, num(1))));
        } else if (v == "hold" && w.size() == 3) {
            // The key stays down for the following steps until a "hold ... off". The call names no
            // window, so a script should release what it holds before the next control plays. A
            // first word other than "shift" means control, and a last word other than "on"
            // releases.
            EvkSetKeyDown(w[1] == "shift" ? VK_SHIFT : VK_CONTROL, w[2] == "on");
        } else if (!own || !own(w, out)) {
            // The control's verbs are tried last, so a built-in step name takes precedence over a
            // verb of the same name. A null function, as for the slider and the button, means
            // there are no extra verbs.
            err << "evkhost: controls: unknown script step \"" << line << "\"\n";
            return false;
        }
    }
    return true;
}

bool WritePng(HWND hwnd, const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    // Lets queued messages run first, so that repaints the script left pending are in the picture.
    EvkPumpMessages();
    if (!EvkWriteWindowPng(hwnd, file.wstring())) {
        err << "evkhost: controls: cannot write " << file.string() << "\n";
        return false;
    }
    out << "  wrote " << file.string() << "\n";
    return true;
}

// Builds the 800 x 600 style sample from packed RGB bytes. The callback finds a pixel at (y *
// width + x) * 3: for x 2, y 1 and width 800 that is byte 2406. Bytes 10, 20, 30 become
// 0xFF0A141E, with the top byte fully opaque.
RasterPtr Picture(int w, int h) {
    const RgbPicture pic = MakeTestPicture(w, h);
    return MakeImageFromPixels(RIP_TYPE_RGB, pic.width, pic.height, kDefaultDotsPerKm, [&](int x, int y) {
        const uint8_t* p = &pic.rgb[(static_cast<size_t>(y) * pic.width + x) * 3];
        return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    });
}

// ---- the controls ----------------------------------------------------------------

struct ImageView {
    // Client size chosen around the control: 404 x 304 at offset 8,8 leaves a margin of 8 on each
    // side.
    Parent parent{420, 320};
    HWND hwnd = nullptr;
    _RDISPLAY* display = nullptr;
    CRIVCtrl view;
    // Filled just when no source picture is passed in. A picture from the caller is shown but not
    // owned here, so it must outlive this object.
    RasterPtr image;

    // The class must be registered before the child window is made from it, and the child must
    // exist before Initialize is given its id, 100. The border setting comes last because
    // GetPlugIn needs the plug-ins that AddPlugIns adds.
    explicit ImageView(_RIMAGE* source) {
        CRIVCtrl::RegisterControlClass();
        hwnd = parent.Child(CRIVCtrl::kClassName, 100, 8, 8, 404, 304);
        display = RIPInitializeDisplayEx(GetDC(parent.hwnd));
        view.Initialize(parent.Wnd(), 100, display);
        if (!source) image = Picture(800, 600);
        view.SetImage(source ? source : image.get(), nullptr, nullptr, nullptr, nullptr);
        view.AddPlugIns();
        view.GetPlugIn<WWndAppearancePlugIn>()->SetBorderVisible(true);
    }
    // Undoes the constructor in reverse: the window goes first, then the display it was
    // initialized with, then the class, since Win32 refuses to unregister a class that still has
    // windows.
    ~ImageView() {
        view.DestroyWindow();
        RIPShutdownDisplay(display);
        CRIVCtrl::UnRegisterControlClass();
    }
    // The returned function holds a bare pointer to this object and must not be called after it is
    // gone. PlayScript uses it while the view is alive.
    ControlVerb Verbs() {
        return [this](const std::vector<std::string>& w, std::ostream& out) {
            // A SetState result other than 1 makes the verb return false, so PlayScript reports
            // the step as unknown and ends the script, even though the verb itself exists.
            if (w[0] == "state" && w.size() == 2) return view.SetState(std::atoi(w[1].c_str())) == 1;
            if (w[0] == "zoom" && w.size() == 3) {
                view.SetPanAndZoom(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()), nullptr);
                view.Invalidate();
                return true;
            }
            if (w[0] == "report") {
                // Reads zoom and centre back from the control, so the line shows the state it
                // really reached after the wheel, drag or key steps.
                int n = 0, d = 0;
                POINT p{};
                view.GetPanAndZoom(&n, &d, &p);
                out << "  zoom " << n << ":" << d << ", centre (" << p.x << "," << p.y << ")\n";
                return true;
            }
            return false;
        };
    }
};

// The slider in its own parent window. The range is set before the two pointer positions, which
// are given in units of that range, not in pixels.
struct RangeSlider {
    Parent parent{360, 40};
    HWND hwnd = nullptr;
    CRangeCtrl range;

    RangeSlider(int min, int max, int lo, int hi) {
        CRangeCtrl::RegisterControlClass();
        hwnd = parent.Child(CRangeCtrl::kClassName, 200, 10, 8, 340, 24);
        range.Attach(hwnd);
        range.AddPlugIns();
        range.GetPlugIn<WWndAppearancePlugIn>()->SetBorderVisible(true);
        range.SetRange(min, max);
        range.CalcPtrWidth();
        range.SetLowAndHighEndPos(lo, hi);
    }
    // The window has to be destroyed before its class can be unregistered.
    ~RangeSlider() {
        range.DestroyWindow();
        CRangeCtrl::UnRegisterControlClass();
    }
};

// The rectangle makes a button of 60 x 30 pixels, so the script's point 10,10 lies inside it. The
// button member is destroyed before the parent, being declared after it.
struct TimerButton {
    Parent parent{120, 60};
    CTimerButton button;
    TimerButton() { button.Create(L"+", WS_VISIBLE, CRect(20, 15, 80, 45), parent.Wnd(), 300); }
};

// A list with two columns of five rows each: swatches (column 1, 44 wide) and folder paths (column
// 2, 300 wide). The two column pointers are handed to the list and are not deleted here.
struct Columns {
    Parent parent{360, 130};
    WCtrlContainerList list;
    WCtrlColumnColorSpec* swatches = nullptr;
    WCtrlFileLocationsEditBrowse* folders = nullptr;

    explicit Columns(const std::filesystem::path& folder) {
        list.Create(WS_CHILD | WS_VISIBLE, CRect(4, 4, 356, 126), parent.Wnd(), 400);
        list.SetRowHeight(24);
        // All five rows start zeroed. Row 3 gets neither a colour nor the flag below and serves as
        // the row without a swatch colour; the others show RGB, CMYK, HSB and gray.
        WCCCSDATA rows[5]{};
        rows[0].color.MakeRGB(220, 40, 30);
        rows[1].color.MakeCMYK(100, 0, 100, 0);
        rows[2].color.MakeHSB(220, 80, 90);
        rows[4].color.MakeGRAY(128);
        for (int i : {0, 1, 2, 4})
            rows[i].flag = 1;
        CtrlColumnData colour;
        colour.columnId = 1;
        colour.width = 44;
        colour.leftRightMargin = 4;
        colour.topMargin = 2;
        colour.controlMode = 1;
        colour.rowCount = 5;
        colour.rows = rows;
        swatches = WCtrlColumnColorSpec::ConstructCol();
        list.AddColumn(swatches, colour);
        const std::wstring f = folder.wstring();
        const std::wstring texts[] = {f + L"/presets/", f + L"/palettes/", L"/mnt/gone/", f + L"/curves/",
                                      L""};
        // These pointers borrow the buffers of the strings above, which therefore must stay alive
        // and unchanged at least until AddColumn has returned.
        const wchar_t* ptrs[5];
        for (int i = 0; i < 5; ++i)
            ptrs[i] = texts[i].c_str();
        CtrlColumnData text;
        text.columnId = 2;
        text.width = 300;
        text.leftRightMargin = 4;
        text.topMargin = 4;
        text.rowCount = 5;
        text.rows = ptrs;
        folders = WCtrlFileLocationsEditBrowse::ConstructCol();
        list.AddColumn(folders, text);
        // Rows count from 0, so this is "/mnt/gone/". It is marked by hand, after the column has
        // its rows; reordering the texts means changing the index.
        folders->markRowAsMissingLocation(2);
    }
    ControlVerb Verbs() {
        return [this](const std::vector<std::string>& w, std::ostream& out) {
            if (w[0] == "edit" && w.size() == 2) {
                const int row = std::atoi(w[1].c_str());
                // The point is the row's top-left corner in the folder column: 44 is the width of
                // the swatch column before it, and with rows 24 high "edit 1" gives (44,24).
                folders->BeginEditRow(row, CPoint(44, row * list.GetRowHeight()));
                return true;
            }
            if (w[0] == "browse") {
                // The list keeps its earlier notifications, so the count before the click is
                // remembered and just the ones added by it are printed.
                const size_t before = list.GetNotifications().size();
                // Without a browse button there is no click and nothing new to print, yet the step
                // still succeeds. A script therefore opens a row with "edit" first.
                if (WCtrlButton* b = folders->GetBrowseButton()) {
                    In::MouseDown(b->m_hWnd, In::Left, 3, 3);
                    In::MouseUp(b->m_hWnd, In::Left, 3, 3);
                }
                for (size_t i = before; i < list.GetNotifications().size(); ++i)
                    out << "  list notification " << list.GetNotifications()[i].number << "\n";
                return true;
            }
            if (w[0] == "done") {
                // Editing ends before the rows are read, so the printed texts are those left after
                // the edit.
                folders->EndEdit();
                for (int r = 0; r < folders->GetRowCount(); ++r) {
                    std::string t;
                    // Kept in a local on purpose: before C++23, a temporary string inside the
                    // range-for header would be destroyed before the loop body ran.
                    const VtlStringT text = folders->GetRowText(r);
                    for (wchar_t c : text.str())
                        t += static_cast<char>(c < 128 ? c : '?');
                    out << "  row " << r << ": " << t << (folders->IsMissingLocation(r) ? " (missing)" : "")
                        << "\n";
                }
                return true;
            }
            return false;
        };
    }
};

// Exercises wheel, drag, key and clicks in turn. The drag goes from 200,150 to 280,190, which is
// 80 right and 40 down, and 202,152 is the middle of the 404 x 304 window. The waits give timers
// time to fire before the next step.
const char kViewScript[] =
    "state 1\nreport\nwheel 120 200 150\nreport\nwait 250\n"
    "down left 200 150\nmove 240 170\nmove 280 190\nup left 280 190\nwait 250\n"
    "key plus\nreport\nwait 250\nstate 3\nclick left 202 152\nstate 2\nclick left 120 90\n"
    "report\n";
// Two drags, the first plain by 30 pixels and the second by 50 with control held, then a single
// click near the right end. Control is released before that click so that it acts as a plain one.
const char kRangeScript[] =
    "down left 120 10\nmove 150 10\nup left 150 10\nhold control on\n"
    "down left 180 10\nmove 230 10\nup left 230 10\nhold control off\nclick left 320 10\n";
// Holds the button for 350 ms, long enough for several 100 ms ticks, then waits after the release
// to show whether ticks still arrive. The final click has no wait between down and up.
const char kTimerScript[] =
    "down left 10 10\nwait 350\nup left 10 10\nwait 200\nclick left 10 10\nwait 300\n";
// The order matters: "edit" opens row 1, "browse" presses the button belonging to the edit, and
// "done" closes it and lists the rows.
const char kColumnScript[] = "edit 1\nbrowse\ndone\n";

// Returns 0 when every script ran and every picture was written, otherwise 2. Each control lives
// in its own block, so it is destroyed before the next is made and while the log is still set.
int RunControls(const Options& o, std::ostream& out, std::ostream& err) {
    const std::filesystem::path dir = o.out.empty() ? std::filesystem::path("controls-out") : o.out;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        err << "evkhost: cannot make the folder " << dir.string() << ": " << ec.message() << "\n";
        return 2;
    }
    g_log = &out;
    bool ok = true;
    {
        out << "image view (EVKRIV_V900), 404 x 304, the test picture 800 x 600\n";
        ImageView v(nullptr);
        // The picture is written just after a script that ran to its end. Once ok is false, later
        // blocks still print their heading and build their control, but play and write nothing.
        ok = PlayScript(v.hwnd, kViewScript, v.Verbs(), out, err) &&
             WritePng(v.hwnd, dir / "controls-view.png", out, err);
    }
    {
        out << "range slider (ZEP61_Range), 340 x 24, range 0 to 100, pointers 20 and 70\n";
        RangeSlider r(0, 100, 20, 70);
        ok = ok && PlayScript(r.hwnd, kRangeScript, nullptr, out, err) &&
             WritePng(r.hwnd, dir / "controls-range.png", out, err);
    }
    {
        out << "auto-repeat button, every 100 ms while held\n";
        TimerButton t;
        ok = ok && PlayScript(t.button.m_hWnd, kTimerScript, nullptr, out, err) &&
             WritePng(t.button.m_hWnd, dir / "controls-button.png", out, err);
    }
    {
        out << "list columns: colour swatches and folder locations (row 2 missing)\n";
        const std::filesystem::path chosen = std::filesystem::absolute(dir / "chosen-folder", ec);
        std::filesystem::create_directories(chosen, ec);
        // Stands in for the user in the folder dialog, which would otherwise have nobody to answer
        // it. It holds references to out and chosen, so it must be replaced before chosen goes out
        // of scope.
        auto previous = VtlSetFileDlgResponder([&](VtlFileDlgKind, VtlFileDlgParams& p) {
            std::string title;
            for (wchar_t c : p.title.str())
                title += static_cast<char>(c < 128 ? c : '?');
            out << "  folder browser \"" << title << "\": answering " << chosen.string() << "\n";
            p.chosen = {VtlStringT(chosen.wstring().c_str())};
            return true;
        });
        {
            // The inner block destroys the list while this responder is still installed.
            Columns c(std::filesystem::absolute(dir, ec));
            ok = ok && PlayScript(c.list.m_hWnd, kColumnScript, c.Verbs(), out, err) &&
                 WritePng(c.list.m_hWnd, dir / "controls-columns.png", out, err);
        }
        // Puts back the earlier responder, as the one above refers to locals of this block.
        VtlSetFileDlgResponder(previous);
    }
    // The stream belongs to the caller, so the global pointer is cleared before returning.
    g_log = nullptr;
    return ok ? 0 : 2;
}

const OptionType kControls{
    {"--controls", nullptr,
     "play a short input script on each custom control in a headless window, print the "
     "notifications and write the painted windows to PNG files (in --out, default "
     "controls-out)",
     RunControls}};

// ---- the demo row ------------------------------------------------------------------

// A tile of the window's picture, enlarged by a whole factor where it is
// small so that its pixels stay crisp, on a light ground.
SurfacePtr WindowTile(HWND hwnd) {
    EvkPumpMessages();
    HDC dc = GetDC(hwnd);
    RECT r{};
    GetClientRect(hwnd, &r);
    // At least 1 each, because the sizes are divisors below and an empty window would divide by
    // zero.
    const int w = std::max(1, static_cast<int>(r.right)), h = std::max(1, static_cast<int>(r.bottom));
    // Largest whole factor that fits both ways: a window half as wide and a quarter as high as the
    // tile gives min(2, 4) = 2. Integer division gives 0 for a window larger than the tile, which
    // the outer max lifts to 1.
    const int k = std::max(1, std::min(kThumbW / w, kThumbH / h));
    SurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kThumbW, kThumbH));
    cairo_t* cr = cairo_create(tile.get());
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
    cairo_paint(cr);
    // A factor of 1 means no whole enlargement is possible, so the window is fitted by a fraction
    // instead, shrinking or slightly growing it until the tighter side fills the tile.
    const double s = k > 1 ? k : std::min(double(kThumbW) / w, double(kThumbH) / h);
    // The offset is in tile pixels, so it has to be applied before the scale; half of the unused
    // space goes on each side.
    cairo_translate(cr, (kThumbW - w * s) / 2, (kThumbH - h * s) / 2);
    cairo_scale(cr, s, s);
    cairo_surface_flush(dc->surface);
    cairo_set_source_surface(cr, dc->surface, 0, 0);
    // The filter belongs to the current source pattern, so it must be set after the source.
    // Nearest keeps whole-factor pixels sharp; the fractional case needs smoothing.
    cairo_pattern_set_filter(cairo_get_source(cr), k > 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    return tile;
}

// The centre (device coordinates, y up) of the most detailed part of the
// image as large as a view of w x h pixels shows at zoom 4:1: the window of
// that size, on a grid of half its size, where neighbouring pixels differ most.
POINT DetailedCentre(const _RIMAGE* image, int w, int h) {
    const int W = RIPGetWidth(image), H = RIPGetHeight(image);
    // A 404 x 304 view gives 101 x 76 image pixels. The inner max keeps the upper bound at 1 or
    // more, since clamp requires it not to be below the lower one.
    const int bw = std::clamp(w / 4, 1, std::max(W, 1)), bh = std::clamp(h / 4, 1, std::max(H, 1));
    // The middle of the image is the answer whenever nothing better is found: for an image under 2
    // pixels either way, an unreadable row or a picture of one flat gray.
    POINT best{W / 2, H / 2};
    if (W < 2 || H < 2) return best;
    // The detail of each pixel: how far its gray differs from its right and lower neighbours.
    std::vector<uint8_t> rgb(size_t(W) * 3), gray(size_t(W) * H);
    // Gray is a whole-number mix of 3, 6 and 1 tenths: (200,100,50) gives (600 + 600 + 50) / 10 =
    // 125. The weights add up to 10, so the result stays within 255.
    for (int r = 0; r < H; ++r) {
        if (!RIPReadRowRGB(image, r, rgb.data())) return best;
        for (int x = 0; x < W; ++x)
            gray[size_t(r) * W + x] = uint8_t((rgb[x * 3] * 3 + rgb[x * 3 + 1] * 6 + rgb[x * 3 + 2]) / 10);
    }
    // One extra row and column of zeros lets the sums below and the window lookups use index 0
    // without a special case.
    std::vector<uint64_t> sums(size_t(W + 1) * (H + 1), 0); // summed-area table of the detail
    for (int r = 0; r < H; ++r)
        for (int x = 0; x < W; ++x) {
            const int g = gray[size_t(r) * W + x];
            // Pixels in the last column or row have no neighbour on that side, which then adds 0.
            const int d = (x + 1 < W ? std::abs(g - gray[size_t(r) * W + x + 1]) : 0) +
                          (r + 1 < H ? std::abs(g - gray[size_t(r + 1) * W + x]) : 0);
            // Detail of the pixel plus the sum above plus the sum to the left; the area above and
            // to the left is in both, so it is taken off once.
            sums[size_t(r + 1) * (W + 1) + x + 1] = uint64_t(d) + sums[size_t(r) * (W + 1) + x + 1] +
                                                    sums[size_t(r + 1) * (W + 1) + x] -
                                                    sums[size_t(r) * (W + 1) + x];
        }
    uint64_t most = 0;
    // Never 0: a window 1 pixel wide would otherwise give a step of 0 and a loop without end.
    const int stepX = std::max(1, bw / 2), stepY = std::max(1, bh / 2);
    // Just windows wholly inside the image are tried. With W 800, bw 101 and a step of 50, the
    // last left edge is 650, because 700 + 101 passes the edge.
    for (int top = 0; top + bh <= H; top += stepY)
        for (int left = 0; left + bw <= W; left += stepX) {
            auto at = [&](int r, int x) { return sums[size_t(r) * (W + 1) + x]; };
            // Sum over one window from its four corners. An intermediate value may wrap in
            // unsigned arithmetic, but the last addition brings it back to the right total.
            const uint64_t d =
                at(top + bh, left + bw) - at(top, left + bw) - at(top + bh, left) + at(top, left);
            // The strict comparison keeps the first of equal windows, the topmost and then
            // leftmost, and leaves the default centre for an image without detail.
            if (d > most) {
                most = d;
                // Rows are counted from the top here and the result upward from the bottom: with H
                // 600, top 38 and bh 76, the middle row 76 becomes y 523.
                best = POINT{left + bw / 2, H - 1 - (top + bh / 2)};
            }
        }
    return best;
}

// Adds tiles to the row one by one. An exception returns false, and tiles and files made before it
// remain.
bool RunControlsRow(DemoContext& ctx, SheetRow& row) {
    row.title = "Custom controls: image view (fit, 1:1, 4:1 with a centre mark), range slider at two ranges, "
                "colour-swatch column";
    // The texts are moved into the tile at the end, so the log line has to be written before that.
    auto add = [&](HWND hwnd, const std::string& file, std::string line1, std::string line2) {
        SurfacePtr tile = WindowTile(hwnd);
        cairo_surface_write_to_png(tile.get(), (ctx.out / file).c_str());
        ctx.written.push_back(ctx.out / file);
        ctx.log << "controls " << line1 << " (" << line2 << ") -> " << file << "\n";
        row.tiles.push_back({std::move(line1), std::move(line2), std::move(tile)});
    };
    try {
        // Without a source picture in the context, the view falls back to its own test picture.
        ImageView v(ctx.source);
        struct Zoom {
            const char* name;
            int n, d;
        } zooms[] = {{"fit", 0, 0}, {"1:1", 1, 1}, {"4:1", 4, 1}};
        RECT whole;
        v.view.GetViewableDevRect(&whole);
        // The closest zoom centres on the picture's most detailed part.
        RECT client{};
        GetClientRect(v.hwnd, &client);
        POINT detail =
            DetailedCentre(v.view.GetImage(), client.right - client.left, client.bottom - client.top);
        for (const Zoom& z : zooms) {
            // A numerator of 0 stands for "fit" in the table. Just the 4:1 entry passes a centre
            // of its own.
            if (z.n == 0)
                v.view.ZoomToFit(0);
            else
                v.view.SetPanAndZoom(z.n, z.d, z.n == 4 ? &detail : nullptr);
            // Sets the centre mark with a click in the middle of the 404 x 304 window. The state
            // is not reset afterwards, so this entry stays last and the earlier tiles show no
            // mark.
            if (z.n == 4) {
                v.view.SetState(CRIVCtrl::StateCenter);
                In::MouseDown(v.hwnd, In::Left, 202, 152);
                In::MouseUp(v.hwnd, In::Left, 202, 152);
            }
            v.view.Invalidate();
            // Zoom and centre are read back, so the caption gives what the control settled on,
            // such as the real ratio chosen for "fit".
            int n = 0, d = 0;
            POINT c{};
            v.view.GetPanAndZoom(&n, &d, &c);
            add(v.hwnd, std::string("controls-view-") + (z.n ? std::to_string(z.n) + "x" : "fit") + ".png",
                std::string("image view, ") + z.name,
                "zoom " + std::to_string(n) + ":" + std::to_string(d) + ", centre (" + std::to_string(c.x) +
                    "," + std::to_string(c.y) + ")");
        }
        struct Range {
            int min, max, lo, hi;
        } ranges[] = {{0, 100, 20, 70}, {0, 255, 64, 192}};
        // The file name is built from the maximum alone (controls-range-100.png,
        // controls-range-255.png), so a further range needs a different maximum to get a file of
        // its own.
        for (const Range& r : ranges) {
            RangeSlider s(r.min, r.max, r.lo, r.hi);
            s.range.Invalidate();
            add(s.hwnd, "controls-range-" + std::to_string(r.max) + ".png",
                "range slider " + std::to_string(r.min) + " to " + std::to_string(r.max),
                "pointers " + std::to_string(s.range.GetLowEndPos()) + " and " +
                    std::to_string(s.range.GetHighEndPos()));
        }
        // The output folder serves as the base of the sample paths in the second column.
        Columns c(ctx.out);
        add(c.list.m_hWnd, "controls-columns.png", "colour-swatch column",
            "RGB, CMYK, HSB, none, gray; a missing folder in red");
    } catch (const std::exception& e) {
        ctx.err << "evkhost: demo: controls: " << e.what() << "\n";
        return false;
    }
    return true;
}

const DemoRowRegistration kRow{90, "controls", RunControlsRow};

} // namespace

} // namespace evkhost
