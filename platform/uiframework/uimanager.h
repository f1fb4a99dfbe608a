// The user-interface manager. Here it is a headless dialog runner: running a
// dialog hands its data context to a dialog player registered for the
// dialog's GUID. A player does what an XML layout does and nothing more: it
// reads and writes properties and calls commands by their registered names,
// sees every announcement, and ends the run accepted or not.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/databinding/datacontext_interface.h"
#include "platform/uiframework/cmnui_guid.h"
#include "platform/uiframework/property_access.h"

// A delegate handed to the manager for a later call on the user-interface
// thread. Releasing every copy of the handle before the call cancels it.
class PostedCall {
public:
    explicit PostedCall(VtlUtils::Delegate<void()> d) : delegate_(std::move(d)) {}
    void Run() const {
        if (delegate_) delegate_();
    }

private:
    VtlUtils::Delegate<void()> delegate_;
};
using PostedCallHandle = std::shared_ptr<PostedCall>;

class IUserInterfaceMgr {
public:
    using DialogResult = int;
    virtual ~IUserInterfaceMgr() = default;
    // Runs the dialog modally on the data context; returns when it has closed.
    // An empty result means not accepted.
    virtual bool RunModalDialog(WCmnUI_Guid& result, const WCmnUI_Guid& dialog, IDataContext* context) = 0;
    // Ends the run of that dialog. Called from one of the data source's
    // commands (its OK button) the run ends with a result; otherwise without.
    virtual bool CloseDialog(const WCmnUI_Guid& dialog, int a, int b) = 0;
    virtual bool IsDialogElementOpen(const WCmnUI_Guid& element, int a) const = 0;
    virtual bool CloseDialogElement(const WCmnUI_Guid& element, int a) = 0;
    // Thread-safe: queues the delegate for the user-interface thread.
    virtual PostedCallHandle PostDelegate(VtlUtils::Delegate<void()> d) = 0;
};

class HeadlessUserInterfaceMgr;

// What a player sees of one run.
//
// Like a layout bound to its data sources, the session reads properties
// again after each announcement: the properties that the player has read so
// far through Get are the bound set of their data source, and an
// announcement of a data source reads its announced names that are bound,
// in the announcement's order ("*": every bound one, in the order in which
// they were first read). Getters with effects therefore run as they would
// under a layout. An announcement made while the session reads again is
// handled after the current one.
class DialogSession {
public:
    struct Announcement {
        VtlStringT source; // the announcing data source's name
        VtlStringT names;  // exactly as announced
    };
    // One property read again after an announcement.
    struct Reread {
        VtlStringT source;   // the data source's name
        VtlStringT property; // the property
        size_t announcement; // index into Announcements() of the cause
        bool failed;         // the getter threw (the exception is not passed on)
    };

    DialogSession(HeadlessUserInterfaceMgr& mgr, const WCmnUI_Guid& dialog, IDataContext* context);
    ~DialogSession();
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;

    const WCmnUI_Guid& Dialog() const { return dialog_; }
    IDataContext* Context() const { return context_; }
    // The data source of that name in the dialog's context (the first one the
    // context adopted when no name is given). Throws PropertyError when none.
    IDataSource* Source(const wchar_t* name = nullptr);

    template <class V> V Get(const wchar_t* property, const wchar_t* source = nullptr) {
        return Get<V>(Source(source), property);
    }
    // The same on a data source that the player found itself; its
    // announcements are heard while it belongs to the dialog's context.
    template <class V> V Get(IDataSource* ds, const wchar_t* property) {
        if (!ds) throw Binding::PropertyError(Binding::Describe(L"no data source for", property, nullptr));
        ListenIfInContext(ds);
        V value = Binding::GetProperty<V>(ds, property);
        Bind(ds, property, [ds, name = VtlStringT(property)] { Binding::GetProperty<V>(ds, name.c_str()); });
        return value;
    }
    template <class V> void Put(const wchar_t* property, const V& value, const wchar_t* source = nullptr) {
        Binding::PutProperty<V>(Source(source), property, value);
    }
    void Call(const wchar_t* command, const wchar_t* source = nullptr) {
        Binding::CallCommand(Source(source), command);
    }
    void Call(const wchar_t* command, double x, double y, int z, const wchar_t* source = nullptr) {
        Binding::CallCommand(Source(source), command, x, y, z);
    }

    const std::vector<Announcement>& Announcements() const { return announcements_; }
    void ClearAnnouncements() {
        announcements_.clear();
        rereads_.clear();
    }
    // Every property read again, in order (cleared with the announcements).
    const std::vector<Reread>& Rereads() const { return rereads_; }
    // The bound set of a data source, in the order of the first reads.
    std::vector<VtlStringT> BoundProperties(IDataSource* ds) const;
    // Opens a named element of the dialog (a pop-up or page), as a layout would.
    void OpenElement(const WCmnUI_Guid& element);

    bool IsOpen() const { return open_; }
    bool Accepted() const { return accepted_; }
    // Ends the run; accepted gives a non-empty result.
    void End(bool accepted);
    void Close() { open_ = false; }
    // Runs the delegates queued for the user-interface thread.
    size_t ProcessPending();

private:
    void Listen(IDataSource* ds);
    void ListenIfInContext(IDataSource* ds);
    void OnAnnounce(IDataSource* ds, const VtlStringT& names);
    void Bind(IDataSource* ds, const wchar_t* property, std::function<void()> reader);
    void ReadAgain(IDataSource* ds, const VtlStringT& names, size_t announcement);

    HeadlessUserInterfaceMgr& mgr_;
    WCmnUI_Guid dialog_;
    IDataContext* context_;
    bool open_ = true;
    bool accepted_ = false;
    std::vector<Announcement> announcements_;
    std::vector<Reread> rereads_;
    struct Bound {
        IDataSource* source;
        VtlStringT property;
        std::function<void()> reader;
    };
    std::vector<Bound> bound_; // in the order of the first reads
    struct PendingAnnouncement {
        IDataSource* source;
        VtlStringT names;
        size_t index;
    };
    std::vector<PendingAnnouncement> pending_;
    bool rereading_ = false;
    struct Listening {
        IDataSource* source;
        ListenerDelegate delegate;
    };
    std::vector<Listening> listening_;
};

using DialogPlayer = std::function<void(DialogSession&)>;

class HeadlessUserInterfaceMgr : public IUserInterfaceMgr {
public:
    HeadlessUserInterfaceMgr();
    ~HeadlessUserInterfaceMgr() override;

    // The player for a dialog GUID; a later registration replaces an earlier one.
    void RegisterDialogPlayer(const WCmnUI_Guid& dialog, DialogPlayer player);
    void UnregisterDialogPlayer(const WCmnUI_Guid& dialog);
    // Called for every dialog that has no player of its own (none by default).
    void SetFallbackPlayer(DialogPlayer player) { fallback_ = std::move(player); }

    bool RunModalDialog(WCmnUI_Guid& result, const WCmnUI_Guid& dialog, IDataContext* context) override;
    bool CloseDialog(const WCmnUI_Guid& dialog, int a, int b) override;
    bool IsDialogElementOpen(const WCmnUI_Guid& element, int a) const override;
    bool CloseDialogElement(const WCmnUI_Guid& element, int a) override;
    PostedCallHandle PostDelegate(VtlUtils::Delegate<void()> d) override;

    // Runs the queued delegates whose handles are still held; only on the
    // thread that made the manager. Returns how many ran.
    size_t ProcessPendingCalls();
    size_t PendingCallCount() const;
    // Every dialog GUID run so far, in order (for tests and the host).
    const std::vector<WCmnUI_Guid>& RunHistory() const { return history_; }
    DialogSession* CurrentSession() const { return sessions_.empty() ? nullptr : sessions_.back(); }

private:
    friend class DialogSession;
    std::map<WCmnUI_Guid, DialogPlayer> players_;
    DialogPlayer fallback_;
    std::vector<DialogSession*> sessions_;
    std::set<WCmnUI_Guid> elements_;
    std::vector<WCmnUI_Guid> history_;
    std::thread::id uiThread_;
    mutable std::mutex queueMutex_;
    std::vector<std::weak_ptr<PostedCall>> queue_;
};
