// Transfer-curve functions used only inside the library.
#pragma once

#include "evk_curves.h"

// Frees the table, every node and the record. 1; 0 for a null curve.
int LINEDestroy(LINEDATA* curve);

// Unlinks and frees an inner node and makes the first node current. 0 (nothing
// changed) for a null curve, for an end node and for a node that is not in the
// curve's list; a null node only makes the first node current.
int LINEDeleteNode(LINEDATA* curve, LINENODE* node);
