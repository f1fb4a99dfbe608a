// Transfer curves: a map from input levels 0 .. width - 1 to output levels
// 0 .. height - 1, kept both as an editable list of nodes and as a sampled
// table with one entry per input level.
//
// Draw modes: 0 curve (piecewise cubic Lagrange through up to four
// neighbouring active nodes), 1 straight (piecewise linear), 3 gamma (from
// the gamma value alone; the nodes are ignored). Any other mode leaves the
// table as it is. Adding or deleting nodes never recomputes the table: call
// the update function of the curve's mode afterwards.
//
// Records and nodes are allocated with calloc and released with free.
#pragma once

#include <cstdint>

#include "platform/color/colorspec.h"
#include "platform/win32/windef.h"

struct LINENODE {
    int32_t x;      // input level
    int32_t y;      // output level; -1 marks an inactive node, which the interpolations skip
    LINENODE* next; // null at the last node
    LINENODE* prev; // null at the first node
};

struct LINEDATA {
    int32_t nodeCount;         // nodes in the list, inactive ones included
    LINENODE* first;           // x = 0, never inactive
    LINENODE* last;            // x = width - 1, never inactive
    LINENODE* current;         // the node being edited; kept for the caller
    int32_t gamma;             // in hundredths: the gamma mode raises to the power 100 / gamma
    int32_t width;             // table entries and input levels
    int32_t height;            // output levels; table values lie in 0 .. height - 1
    int32_t* table;            // width entries
    int32_t drawMode;          // 0 curve, 1 straight, 3 gamma, other: not recomputed
    int32_t userValue;         // stored for the caller
    CLR_COLORSPEC_125X colour; // the curve's colour
};

// A new curve with the end nodes (0, (height - 1) / 2) and (width - 1, (height - 1) / 2);
// only the two end entries of the table are set. A null colour is black.
// Null when width or height is below 1 or memory runs out.
LINEDATA* LINECreate(int width, int height, CLR_COLORSPEC* colour, int gamma, int drawMode, int userValue);

// Switches the draw mode and recomputes the table for it. Coming to mode 0
// or 1 from another mode, the nodes are first spread evenly over the input
// range with their levels read from the current table. 1; 0 for a null curve.
int LINEConvToDrawMode(LINEDATA* curve, int mode);

// Recomputes the table by piecewise Lagrange interpolation through the active
// nodes (linear when only the two end nodes are active). 1; 0 for a null curve
// or when memory runs out.
int LINEUpdateFromCurve(LINEDATA* curve);

// Recomputes the table by linear interpolation between consecutive active
// nodes. 1; 0 for a null curve.
int LINEUpdateFromStraight(LINEDATA* curve);

// Recomputes the table from the gamma value; 0 (nothing changed) unless the
// draw mode is 3.
int LINEUpdateFromGamma(LINEDATA* curve);

// Inserts a node at the point, after every node whose x is not greater.
// Null (nothing changed) when the point is null, its x is not strictly
// between the end nodes, or memory runs out.
LINENODE* LINEAddNode(LINEDATA* curve, POINT* point);
