// Property values as the script writes them: which value types a property
// can have, how a script value is read for each, and how a value is shown.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/color/colorspec.h"

namespace evkhost {

enum class ValueKind {
    Int,       // int
    Unsigned,  // unsigned int
    Double,    // double
    Bool,      // bool
    Text,      // VtlStringT
    Node,      // WXmlNode: a list or a list item
    Any,       // VtlUtils::Any (colours, markers, handlers)
    ImageList, // Framework::ImageList
    Context,   // IDataContext*
    Other,
};

ValueKind KindOf(const std::type_info& type);
// A short name for listings: "int", "double", "text", "list item", ...
std::string KindName(ValueKind kind);
// A readable C++ name of any type.
std::string TypeName(const std::type_info& type);

// Whole numbers; false when the text is not exactly a number of the range.
bool ParseIntValue(std::wstring_view text, int& out);
bool ParseUnsignedValue(std::wstring_view text, unsigned& out);
bool ParseDoubleValue(std::wstring_view text, double& out);
// 1, 0, true, false.
bool ParseBoolValue(std::wstring_view text, bool& out);

// Colours: #rrggbb, rgb(r,g,b), gray(g), cmyk(c,m,y,k), hsb(h,s,b),
// hls(h,l,s), cmy(c,m,y) and cmyk255(c,m,y,k) (0..255), bw(0|1) (black or
// white), lab(L,a,b) (hundredths: L 0..10000) (blanks allowed after commas),
// and none (the invalid colour).
// Components must lie in their model's range.
bool ParseColour(std::wstring_view text, CLR_COLORSPEC& out);
// The colour in the same notation (one of the forms above, or none).
std::string FormatColour(const CLR_COLORSPEC& c);

// A double as the shortest text that reads back to it ("140", "12.5").
std::string FormatDouble(double v);

} // namespace evkhost
