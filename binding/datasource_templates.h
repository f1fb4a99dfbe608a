// The templates that turn a class T into a data source.
//
//  - PartialDataSource<T> makes T a data source and runs T::FillDataSourceMap
//    exactly once, after the object is fully constructed.
//  - DataSource<T> adds the IDataSourceBase handle, gives T its registered
//    name (T::kDataSourceName, the class's own name) and creates T on a
//    data-source provider.
//  - DataSourceFactory<T> lets the registry create T on demand by that name.
#pragma once

#include <exception>

#include "platform/databinding/datacontext_interface.h"

template <class T> class PartialDataSource : public virtual DataSourceImpl {
public:
    PartialDataSource() {
        // The callback reaches T only when it runs, once T is complete.
        CallOnPostConstruct(VtlUtils::Delegate<void()>::FromCallable(
            [self = this] { static_cast<T*>(self)->FillDataSourceMap(); }));
    }
    // A copy does not declare its properties again.
    PartialDataSource(const PartialDataSource&) : DataSourceImpl() {}
    PartialDataSource& operator=(const PartialDataSource& o) {
        DataSourceImpl::operator=(o);
        return *this;
    }
    PartialDataSource& operator=(PartialDataSource&& o) {
        DataSourceImpl::operator=(std::move(o));
        return *this;
    }
    ~PartialDataSource() override = default;

    const wchar_t* GetDataSourceName() const override = 0;
    IDataSourceBase* GetDataSourceBaseImpl() override = 0;
};

template <class T> class DataSource : public PartialDataSource<T>, public IDataSourceBase {
public:
    DataSource() = default;
    DataSource(const DataSource& o) : DataSourceImpl(o), PartialDataSource<T>(o), IDataSourceBase(o) {}
    DataSource& operator=(const DataSource& o) {
        PartialDataSource<T>::operator=(o);
        return *this;
    }
    DataSource& operator=(DataSource&& o) {
        PartialDataSource<T>::operator=(std::move(o));
        return *this;
    }
    ~DataSource() override = default;

    // The registered name: made once, the same pointer on every call.
    static const wchar_t* GetRegisteredDataSourceName() {
        static const VtlStringT strName(T::kDataSourceName);
        return strName.c_str();
    }
    const wchar_t* GetDataSourceName() const override { return GetRegisteredDataSourceName(); }
    IDataSourceBase* GetDataSourceBaseImpl() override { return static_cast<IDataSourceBase*>(this); }

    // Makes a new T on the provider: constructed, given the provider, then
    // post-constructed (which declares its properties). Null when no object
    // was made. An exception while the properties are declared destroys the
    // half-made object and passes on.
    static T* CreateDataSourceInstance(IDataSourceProvider* provider) {
        T* object = new T();
        object->SetDataSourceProvider(provider);
        try {
            object->PostConstruct();
        } catch (...) {
            delete object;
            throw;
        }
        return object;
    }

    // The T behind an IDataSource made from this template, or null.
    static T* FromDataSource(IDataSource* ds) {
        if (!ds) return nullptr;
        return dynamic_cast<T*>(ds->GetDataSourceBase());
    }

    static void AutoCreateInstance(IDataSourceProvider*) {}

protected:
    static T* GetDataSource(IDataSourceProvider* provider) {
        if (!provider) return nullptr;
        return FromDataSource(provider->GetDataSource(GetRegisteredDataSourceName()));
    }
};

template <class T> class DataSourceFactory : public IDataSourceFactory {
public:
    explicit DataSourceFactory(const wchar_t* scope) : scope_(scope) {}
    ~DataSourceFactory() override { IDataSourceRegistrar::GetInstance().UnregisterFactory(this); }

    const wchar_t* GetDataSourceName() const override { return DataSource<T>::GetRegisteredDataSourceName(); }
    IDataSource* CreateDataSource(IDataSourceProvider* provider) override {
        T* made = DataSource<T>::CreateDataSourceInstance(provider);
        return made ? static_cast<IDataSource*>(made) : nullptr;
    }
    const wchar_t* GetScope() const override { return scope_.c_str(); }

private:
    VtlStringT scope_;
};

// Adopts a made data source into a context; a refused one is destroyed.
// Returns the object taken back from the context's handle, or null.
template <class T> T* AdoptDataSource(IDataContext* context, T* made) {
    if (!made) return nullptr;
    IDataSource* handle = context ? context->AddDataSource(made) : nullptr;
    if (!handle) {
        made->Destroy();
        return nullptr;
    }
    return dynamic_cast<T*>(handle->GetDataSourceBase());
}
