// A data source's own colour-selection context: the holder of an embedded
// colour selector and of the connection of the owner's colour listener.
//
// The owner protocol (the crop-by-border-colour dialog and the paletted
// options page follow it):
//   construction  holder := CreateColorSelectionHolder();
//                 AttachColorSelectionOwner(*holder, this, starting colour, listener)
//                 (the context's data context lists the owner, the selector
//                 gets the starting colour, the listener is connected);
//   while running the read-only property "ColorSelectionContext"
//                 (IDataContext*) gives ColorSelectionDataContext(holder);
//   destruction   DetachColorSelectionOwner(*holder, this), then the holder
//                 goes (DestroyColorSelectionHolder: the connection first,
//                 then the context), before the owner's other members.
// The listener therefore never reaches a destroyed owner.
#pragma once

#include <functional>
#include <memory>

#include "platform/colorui/color_context.h"

class IDataSource;

// What an owner hears when its selector's colour changes.
using ColorSelectorListener = std::function<void(colorUI::IColorSelector&, colorUI::Property)>;
// Keeps a connected listener alive; the selector holds it only weakly.
using ColorSelectorConnection = std::shared_ptr<colorUI::IColorSelector::Listener>;

struct ColorSelectionHolder {
    colorUI::IColorUIContext* context = nullptr; // owned
    ColorSelectorConnection connection;          // empty until a listener is connected
};

void DestroyColorSelectionHolder(ColorSelectionHolder* holder);

struct ColorSelectionHolderDeleter {
    void operator()(ColorSelectionHolder* holder) const { DestroyColorSelectionHolder(holder); }
};
using ColorSelectionHolderPtr = std::unique_ptr<ColorSelectionHolder, ColorSelectionHolderDeleter>;

// A new holder with its context; the selector shows the invalid colour.
ColorSelectionHolderPtr CreateColorSelectionHolder();

// Wraps the listener in an adapter that calls it and answers true, appends a
// weak reference to the adapter to the list and returns the only strong one.
// Calling the adapter of an empty listener throws std::bad_function_call.
ColorSelectorConnection ConnectColorSelectorListener(colorUI::IColorSelector::ListenerList& listeners,
                                                     ColorSelectorListener listener);

// Construction steps of the owner protocol (nothing happens without a context).
void AttachColorSelectionOwner(ColorSelectionHolder& holder, IDataSource* owner, const CLR_COLORSPEC& colour,
                               ColorSelectorListener listener);
// First destruction step: the context's data context gives the owner up.
void DetachColorSelectionOwner(ColorSelectionHolder& holder, IDataSource* owner);

// The context's data context, or null (no holder or no context).
IDataContext* ColorSelectionDataContext(const ColorSelectionHolder* holder);
