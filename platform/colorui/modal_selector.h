// The modal colour selector of the colour user-interface library. Headless:
// nothing is shown; the dialog player (a test or the host's script) installs a
// responder that answers each run as the user would. With no responder every
// run is cancelled.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/color/colorspec.h"
#include "platform/strings/vtlstring.h"

namespace colorUI {

// What one run of a selector was given (for responders, players and tests).
struct ModalColorRequest {
    VtlStringT selectorId;
    CLR_COLORSPEC originalColor; // SetOriginalColor
    CLR_COLORSPEC color;         // SetColor: the colour the selector starts on
    int option = 0;              // SetOption
};

// Answers one run: set `chosen` and return true to accept, return false to cancel.
using ModalColorResponder = std::function<bool(const ModalColorRequest& request, CLR_COLORSPEC& chosen)>;

class IModalColorSelector {
public:
    // A new selector for the selector identifier (a GUID text); null for an
    // empty identifier or while creation is switched off (see below).
    static IModalColorSelector* Create(const VtlStringT& selectorId);
    // Destroys a selector made by Create (null allowed).
    static void Destroy(IModalColorSelector* selector);

    virtual ~IModalColorSelector() = default;
    // The colour the selector compares against (shown as the old colour).
    virtual void SetOriginalColor(const CLR_COLORSPEC& colour) = 0;
    // The colour the selector starts on.
    virtual void SetColor(const CLR_COLORSPEC& colour) = 0;
    // The caller's option value, passed through to the responder.
    virtual void SetOption(int option) = 0;
    // Runs the selector modally: 0 when the user accepted, 1 when cancelled.
    virtual int Run() = 0;
    // The colour chosen by the last accepted run (the starting colour before
    // one); shared, so that callers may keep it after the selector is gone.
    virtual std::shared_ptr<const CLR_COLORSPEC> GetColor() const = 0;
};

// Installs the responder (an empty one cancels every run) and returns the one
// it replaces.
ModalColorResponder SetModalColorResponder(ModalColorResponder responder);
// Switches creation on or off (on at start); off makes Create return null, as
// when the library cannot make its window.
void SetModalColorSelectorAvailable(bool available);
// Every run so far, oldest first.
std::vector<ModalColorRequest> GetModalColorRuns();
void ClearModalColorRuns();

} // namespace colorUI
