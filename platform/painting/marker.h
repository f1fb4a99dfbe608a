// Pointer markers and modifier flags exchanged between a picture and the
// dialog that shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/utils/guid.h"

namespace Framework {

// Flags of a pointer event on a picture; a press reports one button flag,
// possibly with key flags.
enum Modifier : int {
    ModifierNone = 0,
    ModifierShift = 1,
    ModifierControl = 2,
    ModifierAlt = 4,
    ModifierLeftButton = 256,
    ModifierRightButton = 512,
    ModifierMiddleButton = 1024,
    ModifierDoubleClick = 16384,
};

// A marker placed on a picture: its identifier, its position (normalised to
// 0 ... 1 across the picture, y downward), two flags and the points it carries.
struct Marker {
    struct Point {
        double x = 0.0;
        double y = 0.0;
        friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    };

    VtlUtils::Guid id;
    double x = 0.0;
    double y = 0.0;
    uint8_t visible = 0; // drawn
    uint8_t movable = 0; // follows the pointer while pressed
    std::vector<Point> points;

    // Equal when identifier, both coordinates (as doubles: NaN never matches),
    // both flags and the point list are equal.
    friend bool operator==(const Marker& a, const Marker& b) {
        return a.id == b.id && a.x == b.x && a.y == b.y && a.visible == b.visible && a.movable == b.movable &&
               a.points == b.points;
    }
    friend bool operator!=(const Marker& a, const Marker& b) { return !(a == b); }
    // Orders by the first coordinate, then by the second.
    friend bool operator<(const Marker& a, const Marker& b) {
        if (a.x != b.x) return a.x < b.x;
        return a.y < b.y;
    }
};

} // namespace Framework
