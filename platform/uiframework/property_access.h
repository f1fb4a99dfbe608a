// Typed access to a data source's registered properties and commands by
// name, as a dialog layout binds them: "get_X" and "put_X" delegates, the
// value type under the bare name, commands under their own names.
#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "platform/databinding/datasource.h"

namespace Binding {

class PropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Describe(const wchar_t* what, const wchar_t* name, const IDataSource* ds);

// The value type of a property, or null when the name is not a property.
inline const std::type_info* PropertyValueType(IDataSource* ds, const wchar_t* property) {
    if (!ds || !property || !ds->IsProperty(property)) return nullptr;
    return &ds->GetDynamicType(property)->ValueType();
}

inline bool IsCommand(IDataSource* ds, const wchar_t* name) {
    if (!ds || !name || ds->IsProperty(name)) return false;
    const runtime_type_base* t = ds->GetDynamicType(name);
    return ds->GetDynamicDelegate(name) && t && t->IsFunction() &&
           std::wstring_view(name).substr(0, 4) != L"get_" && std::wstring_view(name).substr(0, 4) != L"put_";
}

template <class V> V GetProperty(IDataSource* ds, const wchar_t* property) {
    const std::type_info* t = PropertyValueType(ds, property);
    if (!t) throw PropertyError(Describe(L"unknown property", property, ds));
    if (*t != typeid(V)) throw PropertyError(Describe(L"property read as the wrong type", property, ds));
    auto* m = ds->GetDynamicDelegate(VtlStringT(L"get_") + property);
    return VtlUtils::Delegate<V()>{*m}();
}

template <class V> void PutProperty(IDataSource* ds, const wchar_t* property, const V& value) {
    const std::type_info* t = PropertyValueType(ds, property);
    if (!t) throw PropertyError(Describe(L"unknown property", property, ds));
    if (*t != typeid(V)) throw PropertyError(Describe(L"property written as the wrong type", property, ds));
    if (!ds->IsWritableProperty(property)) throw PropertyError(Describe(L"read-only property", property, ds));
    auto* m = ds->GetDynamicDelegate(VtlStringT(L"put_") + property);
    VtlUtils::Delegate<void(const V&)>{*m}(value);
}

void CallCommand(IDataSource* ds, const wchar_t* command);
// Whether a command called through CallCommand is running on this thread.
bool IsInCommand();
void CallCommand(IDataSource* ds, const wchar_t* command, double x, double y, int z);

} // namespace Binding
