#include "settings/evk_inifile.h"

#include <new>

#include "evk_params.h"
#include "platform/config/config.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/win32/winbase.h"
#include "platform/win32/wstr.h"
#include "settings/colortext.h"

namespace {

const wchar_t kConvert1Bit[] = L"EVK_Convert1Bit";
const wchar_t kConvertGray[] = L"EVK_ConvertGray";
const wchar_t kCropWithColor[] = L"EVK_CropWithColor";

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

struct IntKey {
    const wchar_t* key;
    int def;
};

} // namespace

CEVKInifile::~CEVKInifile() {
    section_.Empty();
}

int CEVKInifile::DeleteKey(const wchar_t* section, const wchar_t* key) {
    SetSection(section);
    return DeleteKey(key);
}

int CEVKInifile::DeleteKey(const wchar_t* key) {
    if (!CanUseFile() || !key) return 0;
    return WritePrivateProfileStringW(section_.c_str(), key, nullptr, file_.c_str());
}

int CEVKInifile::WriteText(const wchar_t* key, const wchar_t* text) {
    if (!CanUseFile() || !key) return 0;
    return WritePrivateProfileStringW(section_.c_str(), key, text, file_.c_str());
}

int CEVKInifile::WriteInt(const wchar_t* section, const wchar_t* key, int value) {
    SetSection(section);
    wchar_t buf[34];
    return WriteText(key, _itow(value, buf, 10));
}

int CEVKInifile::ReadInt(const wchar_t* section, const wchar_t* key, int def) {
    SetSection(section);
    if (!CanUseFile() || !key) return def;
    return static_cast<int>(GetPrivateProfileIntW(section_.c_str(), key, def, file_.c_str()));
}

int CEVKInifile::WriteColor(const wchar_t* section, const wchar_t* key, CLR_COLORSPEC color) {
    SetSection(section);
    VtlStringT text;
    if (!evk::FormatColorText(color, text)) return 0;
    return WriteText(key, text.c_str());
}

int CEVKInifile::ReadColor(const wchar_t* section, const wchar_t* key, const CLR_COLORSPEC* def,
                           CLR_COLORSPEC* out) {
    if (!def || !out) return 0;
    *out = *def;
    if (!section) return 0;
    SetSection(section);
    if (!CanUseFile() || !key) return 0;
    wchar_t buf[30] = {};
    GetPrivateProfileStringW(section_.c_str(), key, L"Failed", buf, 30, file_.c_str());
    if (_wcsicmp(buf, L"Failed") == 0) return 0;
    return evk::ParseColorText(buf, out) ? 1 : 0;
}

// ---- 1-bit ----

int WFXIniConvert1Bit::SaveSettings(void* record) {
    if (!record) return 0;
    auto* p = static_cast<EVK_CONV1BIT_PARAMS*>(record);
    WriteInt(kConvert1Bit, L"RENDERMODE", p->renderType);
    WriteInt(kConvert1Bit, L"HALFTONE", p->screenType);
    WriteInt(kConvert1Bit, L"ANGLE", p->angle);
    WriteInt(kConvert1Bit, L"WIDTH", p->cellSize);
    WriteInt(kConvert1Bit, L"THRESHOLD", p->threshold);
    WriteInt(kConvert1Bit, L"INTENSITY", p->intensity);
    return 1;
}

int WFXIniConvert1Bit::LoadSettings(void* record) {
    if (!record) return 0;
    auto* p = static_cast<EVK_CONV1BIT_PARAMS*>(record);
    p->renderType = ReadInt(kConvert1Bit, L"RENDERMODE", 1);
    p->screenType = ReadInt(kConvert1Bit, L"HALFTONE", 1);
    p->angle = ReadInt(kConvert1Bit, L"ANGLE", 45);
    p->cellSize = ReadInt(kConvert1Bit, L"WIDTH", 2);
    p->threshold = ReadInt(kConvert1Bit, L"THRESHOLD", 128);
    p->intensity = ReadInt(kConvert1Bit, L"INTENSITY", 100);
    return 1;
}

// ---- grayscale ----

int WFXIniConvertGray::SaveSettings(void* record) {
    if (!record) return 0;
    auto* p = static_cast<BWLensParams*>(record);
    WriteInt(kConvertGray, L"RED", p->reds);
    WriteInt(kConvertGray, L"YELLOW", p->yellows);
    WriteInt(kConvertGray, L"GREEN", p->greens);
    WriteInt(kConvertGray, L"CYAN", p->cyans);
    WriteInt(kConvertGray, L"BLUE", p->blues);
    WriteInt(kConvertGray, L"MAGENTA", p->magentas);
    return 1;
}

int WFXIniConvertGray::LoadSettings(void* record) {
    if (!record) return 0;
    auto* p = static_cast<BWLensParams*>(record);
    p->reds = ReadInt(kConvertGray, L"RED", 40);
    p->yellows = ReadInt(kConvertGray, L"YELLOW", 90);
    p->greens = ReadInt(kConvertGray, L"GREEN", 75);
    p->cyans = ReadInt(kConvertGray, L"CYAN", 60);
    p->blues = ReadInt(kConvertGray, L"BLUE", 20);
    p->magentas = ReadInt(kConvertGray, L"MAGENTA", 40);
    return 1;
}

// ---- crop by border colour ----

int CFXIniCropWClr::SaveSettings(void* record) {
    if (!record) return 0;
    auto* p = static_cast<CropWClrParams*>(record);
    WriteInt(kCropWithColor, L"Mode", p->mode);
    WriteInt(kCropWithColor, L"Normal", p->normal);
    WriteInt(kCropWithColor, L"Hue", p->hue);
    WriteInt(kCropWithColor, L"Saturation", p->saturation);
    WriteInt(kCropWithColor, L"Brightness", p->brightness);
    WriteColor(kCropWithColor, L"Color", p->color);
    return 1;
}

int CFXIniCropWClr::LoadSettings(void* record) {
    if (!record) return 0;
    auto* p = static_cast<CropWClrParams*>(record);
    p->mode = Clamp(ReadInt(kCropWithColor, L"Mode", 0), 0, 1);
    p->normal = Clamp(ReadInt(kCropWithColor, L"Normal", 0), 0, 100);
    p->hue = Clamp(ReadInt(kCropWithColor, L"Hue", 0), 0, 100);
    p->saturation = Clamp(ReadInt(kCropWithColor, L"Saturation", 0), 0, 100);
    p->brightness = Clamp(ReadInt(kCropWithColor, L"Brightness", 0), 0, 100);
    CLR_COLORSPEC white;
    white.MakeRGB(255, 255, 255);
    ReadColor(kCropWithColor, L"Color", &white, &p->color);
    return 1;
}

// ---- paletted (named sections) ----

int CFXIniConvertToPaletted::SaveSettingsIn(void* record, const wchar_t* section) {
    if (!record) return 0;
    auto* p = static_cast<ConvertToPalettedParams*>(record);
    WriteInt(section, L"C2P_Smoothing", p->smoothing);
    WriteInt(section, L"C2P_Colors", p->colors);
    WriteInt(section, L"C2P_PaletteType", p->paletteType);
    SetSection(section);
    WriteText(L"C2P_PaletteGUID", p->paletteGuid.ToString().c_str());
    WriteInt(section, L"C2P_DitherType", p->ditherType);
    WriteInt(section, L"C2P_DitherIntensity", p->ditherIntensity);
    WriteInt(section, L"C2P_ColorSensitive", p->colorSensitive);
    WriteInt(section, L"C2P_Importance", p->importance);
    WriteInt(section, L"C2P_ToleranceL", p->toleranceL);
    WriteInt(section, L"C2P_ToleranceA", p->toleranceA);
    WriteInt(section, L"C2P_ToleranceB", p->toleranceB);
    WriteColor(section, L"C2P_MostImportantColor", p->mostImportantColor);
    return 1;
}

int CFXIniConvertToPaletted::LoadSettingsFrom(void* record, const wchar_t* section) {
    if (!record) return 0;
    auto* p = static_cast<ConvertToPalettedParams*>(record);
    p->smoothing = ReadInt(section, L"C2P_Smoothing", 0);
    p->colors = ReadInt(section, L"C2P_Colors", 256);
    p->paletteType = ReadInt(section, L"C2P_PaletteType", 0);
    {
        const VtlStringT nullGuid = VtlUtils::Guid().ToString();
        SetSection(section);
        wchar_t buf[260] = {};
        if (CanUseFile())
            GetPrivateProfileStringW(GetSection().c_str(), L"C2P_PaletteGUID", nullGuid.c_str(), buf, 260,
                                     GetFile().c_str());
        else
            lstrcpynW(buf, nullGuid.c_str(), 260);
        p->paletteGuid = VtlUtils::Guid::FromString(buf);
    }
    p->ditherType = ReadInt(section, L"C2P_DitherType", 0);
    p->ditherIntensity = ReadInt(section, L"C2P_DitherIntensity", 100);
    p->colorSensitive = ReadInt(section, L"C2P_ColorSensitive", 0);
    p->importance = ReadInt(section, L"C2P_Importance", 20);
    p->toleranceL = ReadInt(section, L"C2P_ToleranceL", 500);
    p->toleranceA = ReadInt(section, L"C2P_ToleranceA", 300);
    p->toleranceB = ReadInt(section, L"C2P_ToleranceB", 300);
    CLR_COLORSPEC current = p->mostImportantColor;
    ReadColor(section, L"C2P_MostImportantColor", &current, &p->mostImportantColor);
    if (p->palette) {
        RIPDestroyPalette(p->palette);
        p->palette = nullptr;
    }
    return 1;
}

// ---- factory ----

int CreateDlgIniFile(CEVKDlgManagerBase::EVKD id, const wchar_t* path, CEVKInifile** out) {
    int v = static_cast<int>(id);
    if (v < 74 || v > 137) return 0;
    CEVKInifile* made = nullptr;
    try {
        switch (v) {
        case 74:
            made = new CFXIniConvertToPaletted();
            break;
        case 131:
            made = new WFXIniConvert1Bit();
            break;
        case 133:
            made = new CFXIniCropWClr();
            break;
        case 136:
        case 137:
            made = new WFXIniConvertGray();
            break;
        case 130:
        case 132:
            return 1;
        default:
            return 0;
        }
        if (out) *out = made;
        if (path) {
            made->SetFile(path);
            UTLCreateUnicodeIniFile(path);
        }
        if (!out) delete made;
        return 1;
    } catch (...) {
        delete made;
        if (out) *out = nullptr;
        return 0;
    }
}
