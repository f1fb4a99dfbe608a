/*
 * Keeps palettes in two lists: all_ owns the objects and is never trimmed, while current_ points
 * at those on offer. Lookups and removals work on current_ alone. A removed palette's pointer
 * therefore stays usable but no longer counts as valid.
 */
#include "platform/palettemgr/palettemgr.h"

#include <algorithm>

WClrPaletteMgr& WClrPaletteMgr::Instance() {
    static WClrPaletteMgr manager;
    return manager;
}

WClrPalette* WClrPaletteMgr::AddPalette(const VtlUtils::Guid& guid, const VtlStringT& name,
                                        std::vector<WClrColor> colours) {
    if (guid.IsNull() || colours.empty() || colours.size() > 256) return nullptr;
    // Runs only after the checks above, so a refused call leaves the old palette in place. A
    // replacement moves to the end of the order.
    RemovePalette(guid);
    all_.push_back(std::make_unique<WClrPalette>(guid, name, std::move(colours)));
    current_.push_back(all_.back().get());
    return current_.back();
}

bool WClrPaletteMgr::RemovePalette(const VtlUtils::Guid& guid) {
    auto it =
        std::find_if(current_.begin(), current_.end(), [&](WClrPalette* p) { return p->GetGuid() == guid; });
    if (it == current_.end()) return false;
    current_.erase(it);
    return true;
}

void WClrPaletteMgr::RemoveAll() {
    current_.clear();
}

WClrPalette* WClrPaletteMgr::GetPaletteIDFromGuid(const VtlUtils::Guid& guid) const {
    for (WClrPalette* p : current_)
        if (p->GetGuid() == guid) return p;
    return nullptr;
}

int WClrPaletteMgr::IsValidPalette(const WClrPalette* palette) const {
    return palette && std::find(current_.begin(), current_.end(), palette) != current_.end() ? 1 : 0;
}

VtlUtils::Guid WClrPaletteMgr::GetPaletteGuid(const WClrPalette* palette) const {
    return IsValidPalette(palette) ? palette->GetGuid() : VtlUtils::Guid();
}

std::vector<WClrPalette*> WClrPaletteMgr::GetPalettes() const {
    return current_;
}

void WClrPaletteMgr::RetireOlderPalettes(const WClrPalette* palette) {
    // Palettes added without a file share the empty path; without this test, one of them would
    // take out all the others.
    if (!IsValidPalette(palette) || palette->GetPath().IsEmpty()) return;
    std::erase_if(current_,
                  [&](WClrPalette* p) { return p != palette && p->GetPath() == palette->GetPath(); });
}
