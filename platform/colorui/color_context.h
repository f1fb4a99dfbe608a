// Colour-selection contexts of the colour user-interface library.
//
// A context holds one embedded colour selector and a data context of its own.
// The selector's part of a dialog binds to the data source "ColorSelector" in
// that data context; a dialog's own data source may be registered there too,
// so that the selector's part reaches its properties as well. The context's
// data context never owns such a registered data source: it only lists it
// until the data source is withdrawn with RemoveDataSource.
//
// The selector keeps its listeners by weak reference: a listener whose last
// strong reference is gone is skipped (and dropped from the list). The
// listeners hear a change only when the colour really changed. A listener may
// destroy the context that calls it: the selector stops calling as soon as it
// is gone.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/color/colorspec.h"
#include "platform/databinding/datacontext_interface.h"

namespace colorUI {

// The selector's properties whose changes are reported to listeners.
enum class Property : int {
    Color = 0, // the colour (any change of model or components)
};

class IColorSelector {
public:
    using Listener = std::function<bool(IColorSelector&, Property)>;
    using ListenerList = std::vector<std::weak_ptr<Listener>>;

    virtual ~IColorSelector() = default;

    // Sets the colour. Listeners and the selector's data source hear it only
    // when the new colour differs from the current one.
    virtual void SetColor(const CLR_COLORSPEC& colour) = 0;
    // The current colour, as a shared object of its own (a copy).
    virtual std::shared_ptr<const CLR_COLORSPEC> GetColor() const = 0;
    // The listeners, by weak reference; callers append to it.
    virtual ListenerList& GetListeners() = 0;
};

class IColorUIContext {
public:
    // The registered name of the selector's data source in GetDataContext().
    static constexpr const wchar_t* kSelectorDataSourceName = L"ColorSelector";
    static constexpr const wchar_t* kDataContextName = L"ColorSelectionContext";

    // A new context (owned by the caller, deleted with delete); its selector
    // starts with the invalid colour. The parent, when given, is the data
    // context through which the user-interface manager and services are found.
    static IColorUIContext* Create(IDataContext* parent = nullptr);

    virtual ~IColorUIContext() = default;
    virtual IDataContext* GetDataContext() = 0;
    virtual IColorSelector& GetColorSelector() = 0;
};

} // namespace colorUI
