/*
 * Runs a dialog by handing a DialogSession on the caller's data context to a player callback, and
 * returns once that callback does. The session listens to the context's data sources; an
 * announcement goes through OnAnnounce to ReadAgain, which calls the stored readers of the
 * properties bound so far. Closing a dialog only sets flags in its session, and RunModalDialog
 * reads them after the player has returned. Commands run inside a per-thread depth count, which
 * CloseDialog consults to choose the outcome. Delegates may be posted from other threads but run
 * only when the constructing thread drains the queue.
 */
#include "platform/uiframework/uimanager.h"

#include <algorithm>

namespace Binding {

// Builds the text of an error: for "unknown command", a command Save and a data source named Doc
// it gives: unknown command "Save" of Doc. A null name is shown as (null), and the last part is
// left out when there is no data source or it has no name.
std::string Describe(const wchar_t* what, const wchar_t* name, const IDataSource* ds) {
    std::wstring s = what;
    s += L" \"";
    s += name ? name : L"(null)";
    s += L"\"";
    if (ds && ds->GetDataSourceName()) {
        s += L" of ";
        s += ds->GetDataSourceName();
    }
    return VtlPlatform::ToUtf8(s);
}

// Must pass before the command's delegate is fetched and dereferenced. The signature is compared
// as the type of a plain function pointer, so the caller's typeid has to spell the same parameter
// types exactly.
static void CheckCommand(IDataSource* ds, const wchar_t* command, const std::type_info& sig) {
    if (!ds) throw PropertyError(Describe(L"no data source for command", command, ds));
    if (!IsCommand(ds, command)) throw PropertyError(Describe(L"unknown command", command, ds));
    if (ds->GetDynamicType(command)->ValueType() != sig)
        throw PropertyError(Describe(L"command called with the wrong arguments", command, ds));
}

namespace {
// Commands being called on this thread: a dialog that a data source closes
// from one of its commands closes as its layout's button would, with a result.
thread_local int t_commandDepth = 0;
// A count rather than a flag, because a command may call another one: when the inner call returns,
// the depth goes from 2 to 1 and the outer command still counts as running. The destructor also
// restores it when a command throws.
struct InCommand {
    InCommand() { ++t_commandDepth; }
    ~InCommand() { --t_commandDepth; }
};
} // namespace

bool IsInCommand() {
    return t_commandDepth > 0;
}

void CallCommand(IDataSource* ds, const wchar_t* command) {
    CheckCommand(ds, command, typeid(void (*)()));
    InCommand in;
    VtlUtils::Delegate<void()>{*ds->GetDynamicDelegate(command)}();
}

void CallCommand(IDataSource* ds, const wchar_t* command, double x, double y, int z) {
    CheckCommand(ds, command, typeid(void (*)(double, double, int)));
    InCommand in;
    VtlUtils::Delegate<void(double, double, int)>{*ds->GetDynamicDelegate(command)}(x, y, z);
}

} // namespace Binding

DialogSession::DialogSession(HeadlessUserInterfaceMgr& mgr, const WCmnUI_Guid& dialog, IDataContext* context)
    : mgr_(mgr), dialog_(dialog), context_(context) {
    if (context_)
        for (IDataSource* ds : context_->GetDataSources())
            Listen(ds);
}

// The registered delegates capture this session, so they have to be gone before it is. The context
// is asked again here and must therefore outlive the session.
DialogSession::~DialogSession() {
    for (auto& l : listening_) {
        // Only data sources still held by the context are alive to unregister from.
        if (context_) {
            auto live = context_->GetDataSources();
            if (std::find(live.begin(), live.end(), l.source) == live.end()) continue;
        }
        l.source->UnRegister(l.delegate, L"*");
    }
}

// Registers at most once per data source; a second registration would record and handle each
// announcement twice. The delegate is kept because the destructor needs it to unregister.
void DialogSession::Listen(IDataSource* ds) {
    for (auto& l : listening_)
        if (l.source == ds) return;
    ListenerDelegate d =
        ListenerDelegate::FromCallable([this, ds](const VtlStringT& names) { OnAnnounce(ds, names); });
    ds->Register(d, L"*");
    listening_.push_back({ds, d});
}

void DialogSession::ListenIfInContext(IDataSource* ds) {
    if (!context_) return;
    auto live = context_->GetDataSources();
    if (std::find(live.begin(), live.end(), ds) != live.end()) Listen(ds);
}

// Records the announcement at once, even when it arrives from a getter that ReadAgain is running,
// but only the outermost call works through the queue. If reading A announces B, the inner call
// just queues B and returns, and B is handled after the remaining reads for A.
void DialogSession::OnAnnounce(IDataSource* ds, const VtlStringT& names) {
    announcements_.push_back({VtlStringT(ds->GetDataSourceName()), names});
    pending_.push_back({ds, names, announcements_.size() - 1});
    if (rereading_) return; // handled by the loop below, after the current one
    rereading_ = true;
    // Clears the flag on every way out; if it stayed set, later announcements would be queued and
    // never handled.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{rereading_};
    // Getters that announce again could go on for ever; a layout would stop
    // refreshing too, so a long chain is cut off.
    constexpr size_t kMaxChain = 1000;
    // The entry is moved out and erased before it is handled, since ReadAgain can append to the
    // same vector. After 1000 entries the rest are dropped unread, though they stay in the
    // announcement list.
    for (size_t handled = 0; !pending_.empty() && handled < kMaxChain; ++handled) {
        PendingAnnouncement a = std::move(pending_.front());
        pending_.erase(pending_.begin());
        ReadAgain(a.source, a.names, a.index);
    }
    pending_.clear();
}

// Get calls this after its own read, so an announcement made during a property's first read does
// not read that property again. The first reader is kept, even if a later Get asks for the same
// property as another type.
void DialogSession::Bind(IDataSource* ds, const wchar_t* property, std::function<void()> reader) {
    for (const Bound& b : bound_)
        if (b.source == ds && b.property.Compare(property) == 0) return;
    bound_.push_back({ds, VtlStringT(property), std::move(reader)});
}

std::vector<VtlStringT> DialogSession::BoundProperties(IDataSource* ds) const {
    std::vector<VtlStringT> out;
    for (const Bound& b : bound_)
        if (b.source == ds) out.push_back(b.property);
    return out;
}

void DialogSession::ReadAgain(IDataSource* ds, const VtlStringT& names, size_t announcement) {
    // The bound properties to read, in announcement order, each once.
    std::vector<const Bound*> order;
    auto add = [&](const Bound& b) {
        if (std::find(order.begin(), order.end(), &b) == order.end()) order.push_back(&b);
    };
    const std::wstring& text = names.str();
    if (text == L"*") {
        for (const Bound& b : bound_)
            if (b.source == ds) add(b);
    } else {
        size_t pos = 0;
        // Splits at commas without trimming blanks. With A and B bound, "B,C,A,B" reads B and then
        // A: C is not bound and the second B is already in the list.
        while (pos <= text.size()) {
            size_t end = text.find(L',', pos);
            if (end == std::wstring::npos) end = text.size();
            const std::wstring_view name(text.data() + pos, end - pos);
            for (const Bound& b : bound_)
                if (b.source == ds && b.property.str() == name) add(b);
            pos = end + 1;
        }
    }
    const VtlStringT sourceName(ds->GetDataSourceName());
    // Copies: a getter may read a property for the first time (growing the
    // bound set) while it runs.
    std::vector<std::pair<VtlStringT, std::function<void()>>> reads;
    for (const Bound* b : order)
        reads.emplace_back(b->property, b->reader);
    // A getter that throws is recorded as failed and the remaining properties are still read.
    for (auto& r : reads) {
        bool failed = false;
        try {
            r.second();
        } catch (const std::exception&) {
            failed = true;
        }
        rereads_.push_back({sourceName, r.first, announcement, failed});
    }
}

IDataSource* DialogSession::Source(const wchar_t* name) {
    if (!context_) throw Binding::PropertyError("dialog has no data context");
    IDataSource* ds = nullptr;
    if (name) {
        ds = context_->FindDataSource(name);
    } else {
        auto all = context_->GetDataSources();
        if (!all.empty()) ds = all.front();
    }
    if (!ds) throw Binding::PropertyError(Binding::Describe(L"no data source", name ? name : L"", nullptr));
    // Also catches a data source that joined the context after the session was constructed.
    Listen(ds);
    return ds;
}

void DialogSession::OpenElement(const WCmnUI_Guid& element) {
    mgr_.elements_.insert(element);
}

void DialogSession::End(bool accepted) {
    // The first close decides: once the session is closed, a later End(true) cannot turn it into
    // an accepted one.
    if (!open_) return;
    accepted_ = accepted;
    open_ = false;
}

size_t DialogSession::ProcessPending() {
    return mgr_.ProcessPendingCalls();
}

HeadlessUserInterfaceMgr::HeadlessUserInterfaceMgr() : uiThread_(std::this_thread::get_id()) {}
HeadlessUserInterfaceMgr::~HeadlessUserInterfaceMgr() = default;

void HeadlessUserInterfaceMgr::RegisterDialogPlayer(const WCmnUI_Guid& dialog, DialogPlayer player) {
    players_[dialog] = std::move(player);
}

void HeadlessUserInterfaceMgr::UnregisterDialogPlayer(const WCmnUI_Guid& dialog) {
    players_.erase(dialog);
}

bool HeadlessUserInterfaceMgr::RunModalDialog(WCmnUI_Guid& result, const WCmnUI_Guid& dialog,
                                              IDataContext* context) {
    result.Clear();
    // Recorded before a player is looked up, so the history also holds dialogs that nobody played.
    history_.push_back(dialog);
    // A copy, so the player can replace or remove its own registration while it runs.
    DialogPlayer player;
    auto it = players_.find(dialog);
    if (it != players_.end())
        player = it->second;
    else if (fallback_)
        player = fallback_;
    if (!player) return false; // nobody to play it: closed at once, not accepted

    DialogSession session(*this, dialog, context);
    sessions_.push_back(&session);
    elements_.insert(dialog);
    // Declared after the session and so destroyed before it: the stack never keeps a pointer to a
    // dead session, even when the player throws.
    struct Pop {
        HeadlessUserInterfaceMgr* m;
        const WCmnUI_Guid& d;
        ~Pop() {
            m->sessions_.pop_back();
            m->elements_.erase(d);
        }
    } pop{this, dialog};
    player(session);
    // The return value says only that a player ran. A player that returns without accepting leaves
    // the result empty.
    if (session.Accepted()) result = dialog;
    return true;
}

bool HeadlessUserInterfaceMgr::CloseDialog(const WCmnUI_Guid& dialog, int, int) {
    // Searches from the innermost run outwards and skips sessions already closed, so when a dialog
    // is run within itself the inner run closes first.
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if ((*it)->Dialog() == dialog && (*it)->IsOpen()) {
            // From a command of the dialog's data source (its OK button) the
            // run ends with the dialog's identifier; otherwise without one.
            if (Binding::IsInCommand())
                (*it)->End(true);
            else
                (*it)->Close();
            return true;
        }
    }
    return false;
}

bool HeadlessUserInterfaceMgr::IsDialogElementOpen(const WCmnUI_Guid& element, int) const {
    // A closed dialog stays in the set until its player returns, so the session's own state has to
    // be asked first.
    if (elements_.count(element)) {
        // a dialog counts as open only while its session is
        for (auto* s : sessions_)
            if (s->Dialog() == element) return s->IsOpen();
        return true;
    }
    return false;
}

// An open dialog is closed without a result; its entry in the set goes when the run ends. Other
// elements are simply removed, and false means that the element was not open.
bool HeadlessUserInterfaceMgr::CloseDialogElement(const WCmnUI_Guid& element, int) {
    for (auto* s : sessions_)
        if (s->Dialog() == element && s->IsOpen()) {
            s->Close();
            return true;
        }
    return elements_.erase(element) > 0;
}

PostedCallHandle HeadlessUserInterfaceMgr::PostDelegate(VtlUtils::Delegate<void()> d) {
    // The queue stores only a weak reference, so the returned handle is the sole owner. A caller
    // that ignores it cancels the call at once.
    auto handle = std::make_shared<PostedCall>(std::move(d));
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(handle);
    return handle;
}

size_t HeadlessUserInterfaceMgr::ProcessPendingCalls() {
    // On another thread nothing is run and the queue is left untouched.
    if (std::this_thread::get_id() != uiThread_) return 0;
    size_t ran = 0;
    for (;;) {
        std::vector<std::weak_ptr<PostedCall>> batch;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            // Takes the whole queue under the lock and runs it outside, so a delegate can post
            // again without deadlock. The outer loop picks such calls up in the same drain and
            // ends when a pass finds the queue empty.
            batch.swap(queue_);
        }
        if (batch.empty()) return ran;
        for (auto& w : batch) {
            // The locked pointer keeps the call alive while it runs, even if the delegate releases
            // the last handle.
            if (auto call = w.lock()) {
                call->Run();
                ++ran;
            }
        }
    }
}

// Cancelled calls stay in the queue until the next drain, so they are skipped here.
size_t HeadlessUserInterfaceMgr::PendingCallCount() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    size_t n = 0;
    for (auto& w : queue_)
        if (!w.expired()) ++n;
    return n;
}
