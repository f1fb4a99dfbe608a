// Named child data contexts. A DataContext object is a handle onto the child
// of its parent with that name: constructing one with a parent and a name
// that already has a live child joins that child. The child, and every data
// source it adopted, is destroyed when its last handle goes, in reverse order
// of adoption.
#pragma once

#include <memory>

#include "platform/databinding/datacontext_interface.h"

class ContextNode;

class DataContext : public IDataContext {
public:
    DataContext(IDataContext* parent, const wchar_t* name, const wchar_t* secondName = nullptr);
    DataContext(const DataContext& o) = default;
    DataContext& operator=(const DataContext& o) = default;
    ~DataContext() override;

    // A context without a parent, holding the application's user-interface
    // manager (not owned).
    static DataContext CreateRoot(const wchar_t* name, IUserInterfaceMgr* ui);

    // The context node itself: stable for as long as any handle lives.
    IDataContext* Get() const;
    long UseCount() const { return node_.use_count(); }

    const wchar_t* GetName() const override;
    IDataContext* GetParentContext() const override;
    IDataSourceProvider* GetDataSourceProvider() override;
    IDataSource* AddDataSource(IDataSource* ds) override;
    bool RemoveDataSource(IDataSource* ds) override;
    IDataSource* FindDataSource(const wchar_t* name) override;
    std::vector<IDataSource*> GetDataSources() const override;
    IUserInterfaceMgr* GetUserInterfaceMgr() override;
    IVantelGeneric* FindService(const wchar_t* name) override;
    void RegisterService(const wchar_t* name, IVantelGeneric* service) override;
    void UnregisterService(const wchar_t* name) override;

    // Whether the parent has a live child of that name.
    static bool HasLiveChild(IDataContext* parent, const wchar_t* name);

private:
    DataContext() = default;
    std::shared_ptr<ContextNode> node_;
};
