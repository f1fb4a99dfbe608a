// The palettes the host offers the paletted dialog's palette chooser, for
// its script step, its listing and the demo (host/paletted_host.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/xml/wxml.h"

class IDataSource;

namespace evkhost {

// The items the chooser ("WConvertToPalettedDialogDS") offers: its two
// methods, then the lists of the palette-manager service of its data
// context (the fixed palette types, the named palettes).
std::vector<WXmlNode> OfferedPalettes(IDataSource* chooser);
// Selects the offered palette whose caption ("@text") is the text, as a
// palette list of a layout would: by writing the chooser's
// "SelectedPalette" with its item. Throws std::runtime_error (naming the
// captions there are) when none has that caption.
void ChoosePalette(IDataSource* chooser, const std::wstring& caption);

} // namespace evkhost
