// The data context interface: a named node of a tree of contexts that owns
// the data sources it adopted and reaches the user-interface manager.
#pragma once

#include <vector>

#include "platform/databinding/datasource.h"

class IUserInterfaceMgr;

class IDataContext {
public:
    virtual ~IDataContext() = default;
    virtual const wchar_t* GetName() const = 0;
    virtual IDataContext* GetParentContext() const = 0;
    virtual IDataSourceProvider* GetDataSourceProvider() = 0;
    // Adopts the data source: the context owns it from now on and deletes it
    // when the context goes (in reverse order of adoption). Returns the
    // handle to use from then on, or null when the context refuses it (a
    // null pointer, or one already adopted here); a refused data source stays
    // the caller's.
    virtual IDataSource* AddDataSource(IDataSource* ds) = 0;
    // Gives an adopted data source up without deleting it; false when it
    // was not adopted here.
    virtual bool RemoveDataSource(IDataSource* ds) = 0;
    // The data source of that name in this context; one that a registered
    // factory makes is created here and adopted. Null when there is none.
    virtual IDataSource* FindDataSource(const wchar_t* name) = 0;
    virtual std::vector<IDataSource*> GetDataSources() const = 0;
    // The user-interface manager of the application (through the parents).
    virtual IUserInterfaceMgr* GetUserInterfaceMgr() = 0;
    // A named service of this context or of one of its parents, or null.
    virtual IVantelGeneric* FindService(const wchar_t* name) = 0;
    virtual void RegisterService(const wchar_t* name, IVantelGeneric* service) = 0;
    virtual void UnregisterService(const wchar_t* name) = 0;
};
