/*
 * Answers modal colour choices from one process-wide state, whose mutex guards the responder, the
 * creation switch and the log of runs. A selector gathers its request through the setters; Run
 * logs a copy, asks the responder and keeps an accepted colour for GetColor. Values set after Run
 * reach only the next run.
 */
#include "platform/colorui/modal_selector.h"

#include <mutex>

namespace colorUI {

namespace {

struct State {
    std::mutex mutex;
    ModalColorResponder responder;
    bool available = true;
    std::vector<ModalColorRequest> runs;
};

State& GetState() {
    static State s;
    return s;
}

class ModalColorSelector : public IModalColorSelector {
public:
    explicit ModalColorSelector(VtlStringT id) { request_.selectorId = std::move(id); }

    void SetOriginalColor(const CLR_COLORSPEC& colour) override { request_.originalColor = colour; }
    void SetColor(const CLR_COLORSPEC& colour) override {
        request_.color = colour;
        chosen_ = std::make_shared<const CLR_COLORSPEC>(colour);
    }
    void SetOption(int option) override { request_.option = option; }

    int Run() override {
        ModalColorResponder responder;
        {
            State& s = GetState();
            // The lock covers only the logging and the copy of the responder. The responder is
            // called after it is released, so it may itself use the functions below without
            // deadlocking on this non-recursive mutex.
            std::lock_guard lock(s.mutex);
            s.runs.push_back(request_);
            responder = s.responder;
        }
        // Starts as the request's colour, so a responder that accepts without setting it confirms
        // the starting colour. A cancelled run leaves chosen_ unchanged.
        CLR_COLORSPEC chosen = request_.color;
        if (!responder || !responder(request_, chosen)) return 1;
        chosen_ = std::make_shared<const CLR_COLORSPEC>(chosen);
        return 0;
    }

    std::shared_ptr<const CLR_COLORSPEC> GetColor() const override {
        // Never null: before any colour is set, callers get a default-constructed one.
        return chosen_ ? chosen_ : std::make_shared<const CLR_COLORSPEC>();
    }

private:
    ModalColorRequest request_;
    std::shared_ptr<const CLR_COLORSPEC> chosen_;
};

} // namespace

IModalColorSelector* IModalColorSelector::Create(const VtlStringT& selectorId) {
    if (selectorId.IsEmpty()) return nullptr;
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        if (!s.available) return nullptr;
    }
    return new ModalColorSelector(selectorId);
}

void IModalColorSelector::Destroy(IModalColorSelector* selector) {
    delete selector;
}

ModalColorResponder SetModalColorResponder(ModalColorResponder responder) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    std::swap(s.responder, responder);
    return responder;
}

void SetModalColorSelectorAvailable(bool available) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.available = available;
}

std::vector<ModalColorRequest> GetModalColorRuns() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.runs;
}

void ClearModalColorRuns() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.runs.clear();
}

} // namespace colorUI
