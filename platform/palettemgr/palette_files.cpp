// Custom palette files of the palette manager.
#include <cstdio>
#include <filesystem>
#include <string>

#include <sstream>

#include <pugixml.hpp>

#include "platform/config/config.h"
#include "platform/palettemgr/palettemgr.h"
#include "platform/utils/safefile.h"

using VtlPlatform::FromUtf8;
using VtlPlatform::ToUtf8;

namespace {

std::filesystem::path PathOf(const VtlStringT& path) {
    return std::filesystem::path(ToUtf8(path.str()));
}

// A component attribute: a whole number 0 to 255.
bool ReadComponent(const pugi::xml_node& node, const char* name, uint8_t& out) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return false;
    const std::string text = a.value();
    // At most three digits keeps std::stoi within range, and the digit test refuses signs, blanks
    // and hex. So "007" reads as 7, "255" passes, and "256" gets as far as the last check and
    // fails there. A refusal leaves out unchanged.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int v = std::stoi(text);
    if (v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// Why a palette file was not read, as a sentence part.
std::string ReadRefusal(const SafeFile::ReadResult& read) {
    switch (read.status) {
    case SafeFile::ReadStatus::Missing:
        return "there is no such file";
    case SafeFile::ReadStatus::TooLarge:
        return "it is larger than a palette file can be (" + std::to_string(WClrPaletteMgr::kMaxFileBytes) +
               " bytes)";
    case SafeFile::ReadStatus::NotRegular: // "it is a FIFO, not a file"
        return read.problem;
    default:
        return read.problem.empty() ? std::string("it cannot be read")
                                    : "it cannot be read (" + read.problem + ")";
    }
}

// Whether two palette paths name the same file.
bool SameFile(const VtlStringT& a, const VtlStringT& b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    std::error_code ec;
    // Equal text matches without asking the file system. Differently spelt paths match when both
    // lead to one file; an error, such as neither file existing, counts as no match.
    return a == b || std::filesystem::equivalent(PathOf(a), PathOf(b), ec);
}

} // namespace

// The new palette starts without colours, which AddPalette would refuse, so it is stored here
// directly. A caller fetches it with GetPaletteID, fills it with AddColor and calls WritePalette,
// then RetireOlderPalettes once the write has succeeded.
int WClrPaletteMgr::CreateCustomPalette(const VtlStringT& path, const VtlStringT& name, int) {
    if (path.IsEmpty()) return 0;
    // The palette known under the path until now stays until this one is
    // written; the path finds the newest palette.
    all_.push_back(std::make_unique<WClrPalette>(VtlUtils::Guid::Generate(), name, std::vector<WClrColor>{}));
    all_.back()->SetPath(path);
    current_.push_back(all_.back().get());
    return 1;
}

int WClrPaletteMgr::GetPaletteID(const VtlStringT& path, WClrPalette*& out, bool load) {
    out = nullptr;
    // The loop does not stop at a match, so the last palette with this path wins: after
    // CreateCustomPalette that is the new one, not the one it is to replace. Paths are compared as
    // text here, so a known file under another spelling goes through LoadPaletteFile when load is
    // set.
    for (WClrPalette* p : current_)
        if (!path.IsEmpty() && p->GetPath() == path) out = p;
    if (!out && load) out = LoadPaletteFile(path);
    return out ? 1 : 0;
}

int WClrPaletteMgr::AddColor(WClrPalette* palette, const WClrColor& colour) {
    return IsValidPalette(palette) && palette->AddColor(colour) ? 1 : 0;
}

int WClrPaletteMgr::WritePalette(WClrPalette* palette, int) {
    // A palette without colours is refused because LoadPaletteFile would not read such a file
    // back.
    if (!IsValidPalette(palette) || palette->GetPath().IsEmpty() || palette->GetColors().empty()) return 0;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("palette");
    root.append_attribute("name") = ToUtf8(palette->GetName().str()).c_str();
    root.append_attribute("guid") = ToUtf8(palette->GetGuid().ToString().str()).c_str();
    for (const WClrColor& c : palette->GetColors()) {
        pugi::xml_node n = root.append_child("color");
        n.append_attribute("r") = unsigned(c.red);
        n.append_attribute("g") = unsigned(c.green);
        n.append_attribute("b") = unsigned(c.blue);
    }
    std::ostringstream text;
    doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    return SafeFile::WriteAtomically(ToUtf8(palette->GetPath().str()), text.str()).empty() ? 1 : 0;
}

WClrPalette* WClrPaletteMgr::LoadPaletteFile(const VtlStringT& path, VtlStringT* refusal) {
    if (refusal) *refusal = VtlStringT(L"no file was named");
    if (path.IsEmpty()) return nullptr;
    const std::filesystem::path file = PathOf(path);
    std::string bytes;
    if (const SafeFile::ReadResult read =
            SafeFile::ReadWhole(file.string(), WClrPaletteMgr::kMaxFileBytes, bytes);
        !read) {
        if (refusal) *refusal = VtlStringT(FromUtf8(ReadRefusal(read)));
        return nullptr;
    }
    // Set ahead of the parsing, so that the plain returns below leave this reason; a GUID conflict
    // replaces it and success empties it.
    if (refusal) *refusal = VtlStringT(L"it is not a valid palette file");
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) return nullptr;
    pugi::xml_node root = doc.child("palette");
    if (!root) return nullptr;
    std::vector<WClrColor> colours;
    for (pugi::xml_node n : root.children("color")) {
        WClrColor c{};
        // The size test comes first, so a 257th colour refuses the whole file instead of being
        // dropped.
        if (colours.size() == 256 || !ReadComponent(n, "r", c.red) || !ReadComponent(n, "g", c.green) ||
            !ReadComponent(n, "b", c.blue))
            return nullptr;
        colours.push_back(c);
    }
    if (colours.empty()) return nullptr;
    VtlUtils::Guid guid = VtlUtils::Guid::FromString(FromUtf8(root.attribute("guid").value()));
    if (guid.IsNull()) return nullptr;
    // Without the test that follows, AddPalette would take out whichever palette holds this GUID.
    // A copy of a.xml named b.xml is refused while the palette of a.xml is current, and so is
    // a.xml itself once its name attribute has changed.
    const VtlStringT name(FromUtf8(root.attribute("name").value()));
    // The file may only read a palette of its own again.
    if (const WClrPalette* known = GetPaletteIDFromGuid(guid);
        known && !(SameFile(known->GetPath(), path) && known->GetName() == name)) {
        if (refusal)
            *refusal = VtlStringT(L"its GUID is that of the palette \"" + known->GetName().str() + L"\"");
        return nullptr;
    }
    // Reading a known file again makes a new object under the same GUID. Pointers to the old
    // object stay alive, but IsValidPalette answers 0 for them.
    WClrPalette* palette = AddPalette(guid, name, std::move(colours));
    if (palette) palette->SetPath(path);
    if (palette && refusal) refusal->Empty();
    return palette;
}

VtlStringT WClrPaletteMgr::GetUserCustomPalettesDir() {
    return VtlStringT(GetUserProfileCustomDir().str() + L"/palettes");
}
