// The duotone dialog's calls into the imaging library, made through the
// function table that the library's first start-up fills. Before that
// hand-over every call reports failure (0 or null) and changes nothing.
#pragma once

#include "manager/imaging_table.h"
#include "platform/color/colorcontext.h"

namespace evk::duo {

inline const ColorSystem::ColorContext* Active() {
    return ColorSystem::ColorContext::GetActiveColorContext();
}

// F is deduced from the table entry, and the return type comes from calling that type in an
// unevaluated expression. The empty `return {}` therefore yields 0 for an int call and null for a
// pointer call. An entry returning void could not go through here, because `return {}` needs a
// value type.
template <class F, class... A>
auto Call(F ImagingFunctionTable::*entry, A... args) -> decltype((*F())(args...)) {
    // The table is read again on each call, so these wrappers start working as soon as it is
    // filled and no caller has to refresh anything.
    F f = GetImagingFunctionTable().*entry;
    if (!f) return {};
    return f(args...);
}

inline int CreateTable(const DUOTONEEVK* record, __RPALETTE* palette) {
    return Call(&ImagingFunctionTable::DUOCreateDuotoneTable, record, palette, Active());
}
inline DUOTONEEVK* Duplicate(const DUOTONEEVK* record) {
    return Call(&ImagingFunctionTable::DUODuplicateDuotone, record, Active());
}
inline int Copy(DUOTONEEVK* dst, const DUOTONEEVK* src) {
    return Call(&ImagingFunctionTable::DUOCopyDuotone, dst, src);
}
// Takes the address of the caller's pointer. While the entry is empty the pointer keeps its value.
inline void Delete(DUOTONEEVK** record) {
    if (auto f = GetImagingFunctionTable().DUODeleteDuotone) f(record);
}
inline int GetOverPrint(const DUOTONEEVK* record, int entry, CLR_COLORSPEC* colour) {
    return Call(&ImagingFunctionTable::DUOGetOverPrintColor, record, entry, colour);
}
inline int SetOverPrint(DUOTONEEVK* record, int entry, const CLR_COLORSPEC* colour) {
    return Call(&ImagingFunctionTable::DUOSetOverPrintColor, record, entry, colour, Active());
}
// The duotone dialog passes -1 as `entry`, with either one ink's index or the full number of inks
// as `ink`.
inline int SetupOverPrint(DUOTONEEVK* record, int ink, int entry) {
    return Call(&ImagingFunctionTable::DUOSetupOverPrint, record, ink, entry, Active());
}
// Not one of the handed-over entry points: the library's own call, always there.
inline int SetInkCount(DUOTONEEVK* record, int inkCount) {
    // Takes a count, not an index: the dialog passes typeIndex_ + 1, so type index 2 sets 3 inks.
    return ::DUOSetInkCount(record, inkCount);
}
inline int DeleteHandle(LINEINFODUO* ink, LINEHANDLE* handle) {
    return Call(&ImagingFunctionTable::DUODeleteHandle, ink, handle);
}
inline int AddHandle(LINEINFODUO* ink, HANDLEPOINT point) {
    return Call(&ImagingFunctionTable::DUOAddHandle, ink, point);
}
inline int LoadDuotone(DUOTONEEVK* record, const wchar_t* path) {
    return Call(&ImagingFunctionTable::DUOLoadDuotoneFile, record, path);
}
inline int SaveDuotone(const DUOTONEEVK* record, const wchar_t* path) {
    return Call(&ImagingFunctionTable::DUOSaveDuotoneFile, record, path, Active());
}
inline int LoadInk(LINEINFODUO* ink, const wchar_t* path) {
    return Call(&ImagingFunctionTable::DUOLoadInkFile, ink, path);
}
inline int SaveInk(const LINEINFODUO* ink, const wchar_t* path) {
    return Call(&ImagingFunctionTable::DUOSaveInkFile, ink, path, Active());
}
inline int CreateLinePoints(LINEINFODUO* ink) {
    return Call(&ImagingFunctionTable::DUOCreateLinePoints, ink);
}

} // namespace evk::duo
