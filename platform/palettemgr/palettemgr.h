// The colour library's palette manager: named palettes of RGB colours, each
// known by a GUID. The host fills it with the palettes it offers; the
// paletted dialog finds a palette by its GUID and converts with its colours.
//
// A palette object lives as long as the manager (removing a palette only
// takes it out of the lists), so a pointer handed out never dangles; whether
// it still names a palette of the manager is what IsValidPalette answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/strings/vtlstring.h"
#include "platform/utils/guid.h"

struct WClrColor {
    uint8_t red, green, blue;
    bool operator==(const WClrColor&) const = default;
};

class WClrPalette {
public:
    WClrPalette(const VtlUtils::Guid& guid, VtlStringT name, std::vector<WClrColor> colours)
        : guid_(guid), name_(std::move(name)), colours_(std::move(colours)) {}

    const VtlUtils::Guid& GetGuid() const { return guid_; }
    const VtlStringT& GetName() const { return name_; }
    const std::vector<WClrColor>& GetColors() const { return colours_; }
    // The palette's file (empty for a palette the host added).
    const VtlStringT& GetPath() const { return path_; }
    void SetPath(const VtlStringT& path) { path_ = path; }
    // Appends a colour; false when the palette already holds 256.
    bool AddColor(const WClrColor& colour) {
        if (colours_.size() >= 256) return false;
        colours_.push_back(colour);
        return true;
    }

private:
    VtlUtils::Guid guid_;
    VtlStringT name_;
    std::vector<WClrColor> colours_;
    VtlStringT path_;
};

class WClrPaletteMgr {
public:
    static WClrPaletteMgr& Instance();

    // Adds a palette (1 to 256 colours, a GUID that is not null); a palette
    // of the same GUID is replaced. Null when refused.
    WClrPalette* AddPalette(const VtlUtils::Guid& guid, const VtlStringT& name,
                            std::vector<WClrColor> colours);
    // Takes the palette of that GUID out of the manager; false when unknown.
    bool RemovePalette(const VtlUtils::Guid& guid);
    // Takes every palette out.
    void RemoveAll();

    // The palette of that GUID, or null.
    WClrPalette* GetPaletteIDFromGuid(const VtlUtils::Guid& guid) const;
    // 1 when the pointer is one of the manager's current palettes, else 0 (null included).
    int IsValidPalette(const WClrPalette* palette) const;
    // The GUID of a current palette; the null GUID otherwise.
    VtlUtils::Guid GetPaletteGuid(const WClrPalette* palette) const;
    // The current palettes in the order they were added.
    std::vector<WClrPalette*> GetPalettes() const;

    // Custom palette files ("*.xml"): <palette name="..." guid="..."> with one
    // <color r="" g="" b=""/> per entry (1 to 256, components 0 to 255), of
    // at most kMaxFileBytes.
    static constexpr size_t kMaxFileBytes = size_t(1) << 20;
    //
    // A new empty palette with a new GUID, known under the path from then on;
    // 0 when the path is empty. A palette known there before stays in the
    // manager until the new one is written (RetireOlderPalettes), so a save
    // that fails leaves it.
    int CreateCustomPalette(const VtlStringT& path, const VtlStringT& name, int flags);
    // Takes out the palettes known under the palette's path before it.
    void RetireOlderPalettes(const WClrPalette* palette);
    // The palette known under the path into `out` (null when none); with
    // `load`, a file at the path not known yet is read first. 0 when none.
    int GetPaletteID(const VtlStringT& path, WClrPalette*& out, bool load);
    int AddColor(WClrPalette* palette, const WClrColor& colour);
    // Writes the palette to its path: a temporary file beside it, renamed over
    // the old one, so a failed write leaves the old file. 0 on failure (a
    // file that the write refused or could not make leaves its reason to
    // SafeFile::TakeLastWriteProblem).
    int WritePalette(WClrPalette* palette, int flags);
    // Reads a palette file and adds its palette; null, and nothing changes,
    // when the file cannot be read or is not a valid palette, or when its GUID
    // is that of a palette known under another file or another name (a GUID
    // names one palette). The reason for a refusal, as a sentence part, goes
    // to `refusal` when given: there is no such file, it is no regular file,
    // it is too large, it cannot be read, it is not a valid palette file, or
    // its GUID is another palette's.
    WClrPalette* LoadPaletteFile(const VtlStringT& path, VtlStringT* refusal = nullptr);
    // The folder of the user's custom palettes.
    static VtlStringT GetUserCustomPalettesDir();

private:
    WClrPaletteMgr() = default;
    std::vector<WClrPalette*> current_;
    std::vector<std::unique_ptr<WClrPalette>> all_;
};
