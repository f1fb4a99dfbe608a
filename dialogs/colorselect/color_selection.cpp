/*
 * Sets up and tears down a colour-selection context for an owning data source, with its starting
 * colour and its change listener. The holder owns both the context and the strong reference to the
 * listener's adapter, so its lifetime decides how long the listener can be called. The functions
 * that take a holder also work with one whose context is null.
 */
#include "dialogs/colorselect/color_selection.h"

#include "platform/databinding/datacontext_interface.h"

void DestroyColorSelectionHolder(ColorSelectionHolder* holder) {
    if (!holder) return;
    holder->connection.reset(); // the listener, and the owner it refers to, first
    delete holder->context;
    holder->context = nullptr;
    delete holder;
}

ColorSelectionHolderPtr CreateColorSelectionHolder() {
    ColorSelectionHolderPtr holder(new ColorSelectionHolder());
    holder->context = colorUI::IColorUIContext::Create();
    if (holder->context) holder->context->GetColorSelector().SetColor(CLR_COLORSPEC().MakeInvalid());
    return holder;
}

ColorSelectorConnection ConnectColorSelectorListener(colorUI::IColorSelector::ListenerList& listeners,
                                                     ColorSelectorListener listener) {
    auto adapter = std::make_shared<colorUI::IColorSelector::Listener>(
        [wrapped = std::move(listener)](colorUI::IColorSelector& selector, colorUI::Property property) {
            wrapped(selector, property); // an empty listener throws std::bad_function_call
            return true;
        });
    listeners.push_back(adapter);
    return adapter;
}

void AttachColorSelectionOwner(ColorSelectionHolder& holder, IDataSource* owner, const CLR_COLORSPEC& colour,
                               ColorSelectorListener listener) {
    if (!holder.context) return;
    if (owner) holder.context->GetDataContext()->AddDataSource(owner);
    colorUI::IColorSelector& selector = holder.context->GetColorSelector();
    // The colour is set before the new listener joins the list, so the starting value does not
    // reach it as a change.
    selector.SetColor(colour);
    // The assignment also releases the connection the holder had before, if there was one.
    holder.connection = ConnectColorSelectorListener(selector.GetListeners(), std::move(listener));
}

void DetachColorSelectionOwner(ColorSelectionHolder& holder, IDataSource* owner) {
    if (holder.context && owner) holder.context->GetDataContext()->RemoveDataSource(owner);
}

IDataContext* ColorSelectionDataContext(const ColorSelectionHolder* holder) {
    return holder && holder->context ? holder->context->GetDataContext() : nullptr;
}
