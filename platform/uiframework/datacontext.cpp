/*
 * Implements named data contexts as shared nodes behind copyable handles. A handle looks up its
 * parent and name in a process-wide registry, joins the live node found there or creates one, and
 * forwards its calls to it. The node owns the data sources it adopts and makes missing ones
 * through registered factories, while user-interface managers and services are also sought up the
 * parent chain. When the last handle goes, the node leaves the registry and then destroys its
 * sources.
 */
#include "platform/uiframework/datacontext.h"

#include <algorithm>
#include <map>
#include <mutex>

// Only the data sources are owned; the parent, the user-interface manager and the services are
// plain pointers that must outlive their use here. The node takes no lock for its own lists.
class ContextNode final : public IDataContext, public IDataSourceProvider {
public:
    ContextNode(IDataContext* parent, std::wstring name, IUserInterfaceMgr* ui)
        : parent_(parent), name_(std::move(name)), ui_(ui) {}
    ~ContextNode() override;

    const wchar_t* GetName() const override { return name_.c_str(); }
    IDataContext* GetParentContext() const override { return parent_; }
    IDataSourceProvider* GetDataSourceProvider() override { return this; }
    IDataSource* AddDataSource(IDataSource* ds) override {
        // A source already adopted is refused, since a second entry would have it destroyed twice
        // when the node goes.
        if (!ds || std::find(sources_.begin(), sources_.end(), ds) != sources_.end()) return nullptr;
        sources_.push_back(ds);
        if (auto* impl = dynamic_cast<DataSourceImpl*>(ds)) impl->SetOwningContext(this);
        return ds;
    }
    bool RemoveDataSource(IDataSource* ds) override {
        auto it = std::find(sources_.begin(), sources_.end(), ds);
        if (it == sources_.end()) return false;
        // The source is given up, not destroyed; from here on this node's destructor no longer
        // reaches it.
        sources_.erase(it);
        if (auto* impl = dynamic_cast<DataSourceImpl*>(ds)) impl->SetOwningContext(nullptr);
        return true;
    }
    // A lookup can create: when no adopted source has the name, a registered factory makes one and
    // this node adopts it. The parent's sources are not searched.
    IDataSource* FindDataSource(const wchar_t* name) override {
        if (!name) return nullptr;
        for (auto* ds : sources_) {
            const wchar_t* n = ds->GetDataSourceName();
            if (n && std::wstring_view(n) == name) return ds;
        }
        IDataSourceFactory* f = IDataSourceRegistrar::GetInstance().FindFactory(name);
        if (!f) return nullptr;
        IDataSource* made = f->CreateDataSource(this);
        if (!made) return nullptr;
        IDataSource* adopted = AddDataSource(made);
        if (!adopted) made->Destroy();
        return adopted;
    }
    std::vector<IDataSource*> GetDataSources() const override { return sources_; }
    IUserInterfaceMgr* GetUserInterfaceMgr() override {
        // Child nodes are created without a manager of their own, so they reach the one given to
        // the root.
        if (ui_) return ui_;
        return parent_ ? parent_->GetUserInterfaceMgr() : nullptr;
    }
    IVantelGeneric* FindService(const wchar_t* name) override {
        if (!name) return nullptr;
        auto it = services_.find(name);
        // An entry here hides the parent's service of the same name, even when the registered
        // pointer is null.
        if (it != services_.end()) return it->second;
        return parent_ ? parent_->FindService(name) : nullptr;
    }
    void RegisterService(const wchar_t* name, IVantelGeneric* s) override {
        if (name) services_[name] = s;
    }
    void UnregisterService(const wchar_t* name) override {
        if (name) services_.erase(name);
    }

    IDataSource* GetDataSource(const wchar_t* name) override { return FindDataSource(name); }
    IDataContext* GetProviderContext() override { return this; }

private:
    IDataContext* parent_;
    std::wstring name_;
    IUserInterfaceMgr* ui_;
    std::vector<IDataSource*> sources_;
    std::map<std::wstring, IVantelGeneric*> services_;
};

namespace {

// Maps parent and name to the live child. The pointers are weak so that the registry itself keeps
// no node alive.
struct ChildRegistry {
    std::mutex mutex;
    std::map<std::pair<IDataContext*, std::wstring>, std::weak_ptr<ContextNode>> children;
};

ChildRegistry& Children() {
    static ChildRegistry* r = new ChildRegistry(); // outlives every context
    return *r;
}

} // namespace

ContextNode::~ContextNode() {
    {
        auto& reg = Children();
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.children.find({parent_, name_});
        // Another thread may have put a new node into this slot after the last handle went. Only
        // an expired entry is erased, so that the new node stays registered. The lock ends with
        // this block because destroying a source may release or open other contexts, which take
        // the same mutex.
        if (it != reg.children.end() && it->second.expired()) reg.children.erase(it);
    }
    // Destroy the adopted data sources, the last adopted first. A data source
    // may give others up or adopt while it goes, so take them one at a time.
    while (!sources_.empty()) {
        IDataSource* ds = sources_.back();
        // Taken off the list before Destroy, so that a call back into this node no longer finds
        // it.
        sources_.pop_back();
        ds->Destroy();
    }
}

// The key uses the parent's address exactly as passed, so a handle's own address and the pointer
// from its Get() count as different parents.
DataContext::DataContext(IDataContext* parent, const wchar_t* name, const wchar_t*) {
    std::wstring n = name ? name : L"";
    auto& reg = Children();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto& slot = reg.children[{parent, n}];
    // lock() gives null both for a slot just made by operator[] and for one whose node has
    // expired. The mutex is held until the new node is stored, so two threads asking for the same
    // child share one node.
    node_ = slot.lock();
    if (!node_) {
        node_ = std::make_shared<ContextNode>(parent, n, nullptr);
        slot = node_;
    }
}

// Roots are not entered in the registry: two calls with the same name give two separate nodes, and
// HasLiveChild doesn't see them.
DataContext DataContext::CreateRoot(const wchar_t* name, IUserInterfaceMgr* ui) {
    DataContext c;
    c.node_ = std::make_shared<ContextNode>(nullptr, name ? name : L"", ui);
    return c;
}

DataContext::~DataContext() = default;

bool DataContext::HasLiveChild(IDataContext* parent, const wchar_t* name) {
    auto& reg = Children();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.children.find({parent, name ? name : L""});
    // An entry can remain for a moment after its last handle has gone, so finding it isn't enough.
    return it != reg.children.end() && !it->second.expired();
}

IDataContext* DataContext::Get() const {
    // The pointer is borrowed and doesn't keep the node alive.
    return node_.get();
}
const wchar_t* DataContext::GetName() const {
    // The public constructors and CreateRoot all leave node_ set, so the forwarding methods use it
    // without a null check.
    return node_->GetName();
}
IDataContext* DataContext::GetParentContext() const {
    return node_->GetParentContext();
}
IDataSourceProvider* DataContext::GetDataSourceProvider() {
    return node_->GetDataSourceProvider();
}
IDataSource* DataContext::AddDataSource(IDataSource* ds) {
    return node_->AddDataSource(ds);
}
bool DataContext::RemoveDataSource(IDataSource* ds) {
    return node_->RemoveDataSource(ds);
}
IDataSource* DataContext::FindDataSource(const wchar_t* name) {
    return node_->FindDataSource(name);
}
std::vector<IDataSource*> DataContext::GetDataSources() const {
    return node_->GetDataSources();
}
IUserInterfaceMgr* DataContext::GetUserInterfaceMgr() {
    return node_->GetUserInterfaceMgr();
}
IVantelGeneric* DataContext::FindService(const wchar_t* name) {
    return node_->FindService(name);
}
void DataContext::RegisterService(const wchar_t* name, IVantelGeneric* s) {
    node_->RegisterService(name, s);
}
void DataContext::UnregisterService(const wchar_t* name) {
    node_->UnregisterService(name);
}
