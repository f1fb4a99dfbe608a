/*
 * Converts lengths between units by way of millimetres, using one table that also supplies names,
 * abbreviations and default decimals. The pixel has no fixed size and is worked out from the
 * resolution instead.
 */
#include "platform/units/units.h"

#include <cmath>

namespace {

struct UnitInfo {
    int unit;
    const wchar_t* name;
    const wchar_t* abbreviation;
    double millimetres; // size of one unit; 0 for the pixel and the plain number
    unsigned decimals;
};

// The one table of units.
constexpr UnitInfo kUnits[] = {
    {UNIT_INCH, L"inches", L"in", 25.4, 3},
    {UNIT_CENTIMETER, L"centimeters", L"cm", 10.0, 2},
    {UNIT_POINT, L"points", L"pt", 25.4 / 72.0, 1},
    {UNIT_PICA, L"picas", L"pc", 25.4 / 6.0, 2},
    {UNIT_MILLIMETER, L"millimeters", L"mm", 1.0, 1},
    {UNIT_PIXEL, L"pixels", L"px", 0.0, 0},
    {UNIT_FOOT, L"feet", L"ft", 304.8, 3},
    {UNIT_METER, L"meters", L"m", 1000.0, 3},
    {UNIT_YARD, L"yards", L"yd", 914.4, 3},
    {UNIT_KILOMETER, L"kilometers", L"km", 1.0e6, 3},
    {UNIT_MILE, L"miles", L"mi", 1609344.0, 3},
    {UNIT_DIDOT, L"didots", L"dd", 0.376065, 1},
    {UNIT_CICERO, L"ciceros", L"cc", 0.376065 * 12.0, 2},
    {UNIT_PERCENT, L"percent", L"%", 0.0, 2},
};

// Callers get a bare pointer without a length, so UNIT_END has to stay last.
constexpr int kSet2[] = {UNIT_INCH,  UNIT_CENTIMETER, UNIT_MILLIMETER, UNIT_POINT, UNIT_PICA,
                         UNIT_DIDOT, UNIT_CICERO,     UNIT_PIXEL,      UNIT_END};
constexpr int kEmptySet[] = {UNIT_END};

constexpr double kMillimetresPerKilometre = 1.0e6;

const UnitInfo* Find(int unit) {
    for (const auto& u : kUnits)
        if (u.unit == unit) return &u;
    return nullptr;
}

bool UsableResolution(double r) {
    return std::isfinite(r) && r > 0.0;
}

} // namespace

const int* UNITGetUnitArray(int unitSet) {
    return unitSet == 2 ? kSet2 : kEmptySet;
}

VtlStringT UNITGetUnitAsString(int unit, int form) {
    const UnitInfo* u = Find(unit);
    if (!u) return VtlStringT();
    return VtlStringT(form == 2 ? u->abbreviation : u->name);
}

double UNITConvertUnitToBase(int unit, double resolution, double value) {
    const UnitInfo* u = Find(unit);
    if (!u) return value;
    // Tested before the table's size, since the pixel's 0 there would otherwise return the value
    // unchanged. At 2834646 dots per kilometre, 72 pixels give 72 * 1000000 / 2834646, about 25.4
    // mm.
    if (unit == UNIT_PIXEL)
        return UsableResolution(resolution) ? value * kMillimetresPerKilometre / resolution : 0.0;
    if (u->millimetres == 0.0) return value;
    return value * u->millimetres;
}

double UNITConvertBaseToUnit(int unit, double resolution, double value) {
    const UnitInfo* u = Find(unit);
    if (!u) return value;
    if (unit == UNIT_PIXEL)
        return UsableResolution(resolution) ? value * resolution / kMillimetresPerKilometre : 0.0;
    if (u->millimetres == 0.0) return value;
    return value / u->millimetres;
}

double UNITConvertUnitToUnit(int resultUnit, int valueUnit, double resolution, double value) {
    // Avoids rounding errors, and keeps a pixel value intact even when the resolution is unusable
    // and the way through the base would give 0.
    if (resultUnit == valueUnit) return value;
    return UNITConvertBaseToUnit(resultUnit, resolution, UNITConvertUnitToBase(valueUnit, resolution, value));
}

// For 63.5 mm in inches v is 2.5, giving "2.500 in" with decimals and "3 in" without.
VtlStringT UNITConvToUnitAndString(double baseValue, int unit, double resolution, int withDecimals) {
    double v = UNITConvertBaseToUnit(unit, resolution, baseValue);
    VtlStringT abbreviation = UNITGetUnitAsString(unit, 2);
    VtlStringT text;
    if (withDecimals) {
        text.Format(L"%.*f", static_cast<int>(UNITGetDefDecimalPrecision(unit)), v);
    } else {
        double r = std::round(v); // half away from zero
        // Rounding -0.4 gives a negative zero, which compares equal to 0 and is replaced by the
        // positive one.
        if (r == 0.0) r = 0.0;    // no "-0"
        text.Format(L"%.0f", r);
    }
    // An unknown unit has no abbreviation, so the number stands alone without a trailing blank.
    if (!abbreviation.IsEmpty()) text += L" " + abbreviation;
    return text;
}

unsigned UNITGetDefDecimalPrecision(int unit) {
    const UnitInfo* u = Find(unit);
    return u ? u->decimals : 0;
}
