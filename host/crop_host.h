// What the host adds for the crop-by-border-colour dialog: its captions, the
// colour-source, selector and eyedropper steps, and the screen colour of an
// image pixel that an eyedropper pick delivers.
#pragma once

#include <string>

#include "platform/color/colorspec.h"

struct _RIMAGE;
class IDataSource;

namespace evkhost {

// The colour the screen shows for the pixel at (x, y) of the image (x to the
// right, y downward from the top row, as in image files): its RGB. False
// when the point is outside the image.
bool ScreenColourOfPixel(_RIMAGE* image, int x, int y, CLR_COLORSPEC& rgb);

// Starts the dialog's eyedropper ("OnColorPick") and delivers the screen
// colour of the image pixel at (x, y) to it. Throws std::runtime_error for a
// point outside the image or when no eyedropper became active.
CLR_COLORSPEC PickImagePixel(IDataSource* ds, _RIMAGE* image, int x, int y);

// Sets the colour of the dialog's embedded selector, found through its
// "ColorSelectionContext". Throws std::runtime_error when there is none.
void SetSelectorColour(IDataSource* ds, const CLR_COLORSPEC& colour);

// The item GUID of a colour source ("paint", "paper", "custom"); empty for
// another word.
std::wstring CropColourSourceGuid(const std::wstring& name);

} // namespace evkhost
