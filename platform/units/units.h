// Length units and their conversions.
//
// Lengths are converted through one base length unit, the millimetre.
// Resolutions are given in dots per kilometre (72 dots per inch is
// 72 * 100000 / 2.54, about 2834646); they matter only for the pixel (unit 6).
#pragma once

#include "platform/strings/vtlstring.h"

// Unit numbers.
enum UNIT_TYPE : int {
    UNIT_INCH = 1,
    UNIT_CENTIMETER = 2,
    UNIT_POINT = 3, // 1/72 inch
    UNIT_PICA = 4,  // 12 points
    UNIT_MILLIMETER = 5,
    UNIT_PIXEL = 6, // one dot at the given resolution
    UNIT_FOOT = 7,
    UNIT_METER = 8,
    UNIT_YARD = 9,
    UNIT_KILOMETER = 10,
    UNIT_MILE = 11,
    UNIT_DIDOT = 12,   // 0.376065 mm
    UNIT_CICERO = 13,  // 12 didots
    UNIT_PERCENT = 17, // a plain number: percentages, and resolutions in their fields
    UNIT_NUMBER = UNIT_PERCENT,
    UNIT_END = -1, // ends a unit array
};

// The units of a unit set, ended by -1. Set 2 holds the document units
// (inch, centimetre, millimetre, point, pica, didot, cicero, pixel). An
// unknown set gives an array that holds only -1.
const int* UNITGetUnitArray(int unitSet);

// The unit's text: form 1 its name ("inches"), form 2 its abbreviation ("in").
// Other forms give the name. Unit 17 is "percent" ("%"). Empty for an unknown
// unit.
VtlStringT UNITGetUnitAsString(int unit, int form);

// A value of `unit` in base units, and back. For the pixel the resolution
// (dots per kilometre) must be positive and finite; otherwise the result is 0.
// An unknown unit, and unit 17 (no length), leave the value as it is.
double UNITConvertUnitToBase(int unit, double resolution, double value);
double UNITConvertBaseToUnit(int unit, double resolution, double value);

// `value`, given in `valueUnit`, expressed in `resultUnit`. So
// UNITConvertUnitToUnit(6, UNIT_INCH, 2834646, 1.0) gives the pixels in one
// inch at 72 dots per inch: 72.
double UNITConvertUnitToUnit(int resultUnit, int valueUnit, double resolution, double value);

// A base-unit value shown in `unit` with its abbreviation ("2.500 in",
// "720 px"): with withDecimals non-zero at the unit's default precision,
// otherwise rounded half away from zero to a whole number.
VtlStringT UNITConvToUnitAndString(double baseValue, int unit, double resolution, int withDecimals);

// Decimal places in which values of the unit are usually shown (0 for an
// unknown unit).
unsigned UNITGetDefDecimalPrecision(int unit);
