// Data sources: objects whose properties and commands a dialog reads, writes
// and calls by name, with listeners that hear which properties changed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/databinding/runtime_type_base.h"
#include "platform/strings/vtlstring.h"
#include "platform/utils/delegate.h"
#include "platform/utils/postconstructible.h"

class IDataContext;
class IDataSource;
class IDataSourceBase;

class IVantelGeneric {
public:
    virtual ~IVantelGeneric() = default;
    virtual void* FindInterfaceByIID(const char* iid) { return nullptr; }
    // Deletes the object through its most-derived destructor.
    virtual void Destroy() = 0;
};

// The handle type through which callers get back to the object behind an
// IDataSource (the object's own class derives from it).
class IDataSourceBase {
public:
    virtual ~IDataSourceBase() = default;
};

// A listener hears the comma-separated list of announced names ("*" for all).
using ListenerDelegate = VtlUtils::Delegate<void(const VtlStringT&)>;

class IBroadcaster {
public:
    virtual ~IBroadcaster() = default;
    // A listener registered for a property is called when that name is
    // announced, or "*"; a listener registered for "*" hears every announcement.
    virtual void Register(const ListenerDelegate& listener, const VtlStringT& property) = 0;
    virtual void UnRegister(const ListenerDelegate& listener, const VtlStringT& property) = 0;
    virtual void UpdateListeners(const VtlStringT& names) = 0;
    virtual bool AreListenersAvailable() const = 0;
    virtual bool IsNothingRegistered() const = 0;
    virtual std::vector<VtlStringT> GetRegisteredProperties() const = 0;
};

class IReflectable {
public:
    virtual ~IReflectable() = default;
    // A property is a name registered with a type and a "get_" delegate.
    virtual bool IsProperty(const VtlStringT& name) const = 0;
    virtual bool IsWritableProperty(const VtlStringT& name) const = 0;
    // The delegate registered under the name ("get_X", "put_X" or a command),
    // or null.
    virtual const VtlUtils::DelegateMemento* GetDynamicDelegate(const VtlStringT& name) const = 0;
    // The descriptor of a delegate or of a property's value, or null.
    virtual const runtime_type_base* GetDynamicType(const VtlStringT& name) const = 0;
    // Every registered name ("get_", "put_" entries, types and commands) in
    // registration order, each once.
    virtual std::vector<VtlStringT> GetNames() const = 0;

    virtual void _AddDelegate(const VtlStringT& name, const VtlUtils::DelegateMemento& d,
                              const runtime_type_base& type) = 0;
    virtual void _AddType(const VtlStringT& name, const runtime_type_base& type) = 0;
};

class IDataSource : public IVantelGeneric, public IBroadcaster, public IReflectable {
public:
    virtual const wchar_t* GetDataSourceName() const = 0;
    virtual IDataContext* GetDataContext() const = 0;
    virtual IDataSourceBase* GetDataSourceBase() = 0;
    virtual IDataSourceBase* GetDataSourceBaseImpl() = 0;
};

class IDataSourceProvider {
public:
    virtual ~IDataSourceProvider() = default;
    // The data source of that name in the provider's context (made by a
    // registered factory when the context holds none yet), or null.
    virtual IDataSource* GetDataSource(const wchar_t* name) = 0;
    virtual IDataContext* GetProviderContext() = 0;
};

template <class I> class IReflectableImpl : public I {
public:
    bool IsProperty(const VtlStringT& name) const override {
        return FindType(name.str()) != nullptr && FindDelegate(L"get_" + name.str()) != nullptr;
    }
    bool IsWritableProperty(const VtlStringT& name) const override {
        return IsProperty(name) && FindDelegate(L"put_" + name.str()) != nullptr;
    }
    const VtlUtils::DelegateMemento* GetDynamicDelegate(const VtlStringT& name) const override {
        return FindDelegate(name.str());
    }
    const runtime_type_base* GetDynamicType(const VtlStringT& name) const override {
        if (auto* t = FindType(name.str())) return t;
        auto it = delegates_.find(name.str());
        return it == delegates_.end() ? nullptr : it->second.type;
    }
    std::vector<VtlStringT> GetNames() const override { return order_; }
    void _AddDelegate(const VtlStringT& name, const VtlUtils::DelegateMemento& d,
                      const runtime_type_base& type) override {
        auto [it, fresh] = delegates_.insert_or_assign(name.str(), Entry{d, &type});
        if (fresh) order_.push_back(name);
    }
    void _AddType(const VtlStringT& name, const runtime_type_base& type) override {
        auto [it, fresh] = types_.insert_or_assign(name.str(), &type);
        if (fresh && delegates_.find(name.str()) == delegates_.end()) order_.push_back(name);
    }

private:
    struct Entry {
        VtlUtils::DelegateMemento delegate;
        const runtime_type_base* type = nullptr;
    };
    const VtlUtils::DelegateMemento* FindDelegate(const std::wstring& n) const {
        auto it = delegates_.find(n);
        return it == delegates_.end() ? nullptr : &it->second.delegate;
    }
    const runtime_type_base* FindType(const std::wstring& n) const {
        auto it = types_.find(n);
        return it == types_.end() ? nullptr : it->second;
    }
    std::map<std::wstring, Entry> delegates_;
    std::map<std::wstring, const runtime_type_base*> types_;
    std::vector<VtlStringT> order_;
};

// Listener bookkeeping. Dispatch runs over a snapshot, so a listener may
// announce, register or unregister while it is being called; a listener
// unregistered during a dispatch is not called afterwards.
class ListenerList {
public:
    void Add(const ListenerDelegate& d, const VtlStringT& property);
    void Remove(const ListenerDelegate& d, const VtlStringT& property);
    void Dispatch(const VtlStringT& names) const;
    bool Empty() const { return entries_.empty(); }
    std::vector<VtlStringT> Properties() const;
    // True when a listener for `property` is reached by the announcement `names`.
    static bool Matches(const std::wstring& property, const std::wstring& names);

private:
    struct Entry {
        ListenerDelegate delegate;
        VtlStringT property;
        bool active = true;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
};

template <class I> class IBroadcasterImpl : public I {
public:
    void Register(const ListenerDelegate& l, const VtlStringT& p) override { listeners_.Add(l, p); }
    void UnRegister(const ListenerDelegate& l, const VtlStringT& p) override { listeners_.Remove(l, p); }
    void UpdateListeners(const VtlStringT& names) override { listeners_.Dispatch(names); }
    bool AreListenersAvailable() const override { return !listeners_.Empty(); }
    bool IsNothingRegistered() const override { return listeners_.Empty(); }
    std::vector<VtlStringT> GetRegisteredProperties() const override { return listeners_.Properties(); }

private:
    ListenerList listeners_;
};

class IDataSourceImpl : public IBroadcasterImpl<IReflectableImpl<IDataSource>> {
public:
    IDataSourceBase* GetDataSourceBase() override { return GetDataSourceBaseImpl(); }
};

// The machinery of every data source: property store, listeners, provider
// and the data context that holds it.
class DataSourceImpl : public VtlUtils::PostConstructible, public IDataSourceImpl {
public:
    DataSourceImpl() = default;
    DataSourceImpl(const DataSourceImpl& o);
    DataSourceImpl& operator=(const DataSourceImpl& o);
    DataSourceImpl& operator=(DataSourceImpl&& o);
    ~DataSourceImpl() override;

    void Destroy() override { delete this; }
    void SetDataSourceProvider(IDataSourceProvider* provider) { provider_ = provider; }
    IDataSourceProvider* GetDataSourceProvider() const { return provider_; }
    // The context that holds this data source: the one that adopted it, or the
    // provider's context before adoption.
    IDataContext* GetDataContext() const override;
    void SetOwningContext(IDataContext* context) { context_ = context; }

private:
    IDataSourceProvider* provider_ = nullptr;
    IDataContext* context_ = nullptr;
};

// Factories through which the registry creates data sources by name.
class IDataSourceFactory {
public:
    virtual ~IDataSourceFactory() = default;
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual const wchar_t* GetDataSourceName() const = 0;
    virtual IDataSource* CreateDataSource(IDataSourceProvider* provider) = 0;
    virtual void Reserved3() {}
    virtual const wchar_t* GetScope() const = 0;
};

class IDataSourceRegistrar {
public:
    virtual ~IDataSourceRegistrar() = default;
    // The process-wide registry; it outlives every library that registers with it.
    static IDataSourceRegistrar& GetInstance();
    virtual void RegisterFactory(IDataSourceFactory* factory) = 0;
    virtual void UnregisterFactory(IDataSourceFactory* factory) = 0;
    virtual IDataSourceFactory* FindFactory(const wchar_t* name) const = 0;
    virtual std::vector<VtlStringT> GetFactoryNames() const = 0;
};
