// Registration of a data source's properties and commands: a getter under
// "get_" plus the name, a setter under "put_" plus the name when the property
// is writable, and the value type under the bare name; a command under its own
// name.
#pragma once

#include "binding/runtime_type.h"
#include "platform/databinding/datasource.h"

// A property with a setter is recorded under the plain type V, and one without under const V, so
// the descriptor's IsConst tells a reader whether a put_ entry exists. For V = int and the name
// Width, a writable property stores get_Width, put_Width and int; a read-only one stores get_Width
// and const int.
template <class V>
void AddProperty(IReflectable* store, const VtlStringT& name, const VtlUtils::Delegate<V()>& getter,
                 const VtlUtils::Delegate<void(const V&)>& setter) {
    store->_AddDelegate(L"get_" + name, getter.GetMemento(), runtime_type<V (*)()>::Instance());
    const runtime_type_base* type;
    if (!setter.IsEmpty()) {
        store->_AddDelegate(L"put_" + name, setter.GetMemento(),
                            runtime_type<void (*)(const V&)>::Instance());
        type = &runtime_type<V>::Instance();
    } else {
        // This descriptor is a different object from the one for V, and IsSame between the two
        // answers false; PlainType leads from const V back to V.
        type = &runtime_type<const V>::Instance();
    }
    store->_AddType(name, *type);
}

// A null setter pointer becomes an empty delegate, which AddProperty takes to mean read-only.
template <class T, class V>
void AddMemberProperty(IReflectable* store, T* object, const VtlStringT& name, V (T::*getter)(),
                       void (T::*setter)(const V&)) {
    AddProperty<V>(store, name, VtlUtils::Delegate<V()>(object, getter),
                   setter ? VtlUtils::Delegate<void(const V&)>(object, setter)
                          : VtlUtils::Delegate<void(const V&)>());
}

// Chosen for const getters; the object is cast to const T* to match the const method, while the
// setter still gets the mutable object.
template <class T, class V>
void AddMemberProperty(IReflectable* store, T* object, const VtlStringT& name, V (T::*getter)() const,
                       void (T::*setter)(const V&)) {
    AddProperty<V>(store, name, VtlUtils::Delegate<V()>(static_cast<const T*>(object), getter),
                   setter ? VtlUtils::Delegate<void(const V&)>(object, setter)
                          : VtlUtils::Delegate<void(const V&)>());
}

// Separate from AddMemberProperty because a literal nullptr setter would stop the compiler from
// deducing T and V.
template <class T, class V>
void AddReadOnlyMemberProperty(IReflectable* store, T* object, const VtlStringT& name, V (T::*getter)()) {
    AddProperty<V>(store, name, VtlUtils::Delegate<V()>(object, getter),
                   VtlUtils::Delegate<void(const V&)>());
}

template <class T, class V>
void AddReadOnlyMemberProperty(IReflectable* store, T* object, const VtlStringT& name,
                               V (T::*getter)() const) {
    AddProperty<V>(store, name, VtlUtils::Delegate<V()>(static_cast<const T*>(object), getter),
                   VtlUtils::Delegate<void(const V&)>());
}

inline void AddCommand(IReflectable* store, const VtlStringT& name,
                       const VtlUtils::Delegate<void()>& command) {
    store->_AddDelegate(name, command.GetMemento(), runtime_type<void (*)()>::Instance());
}

// The signature is recorded along with the command, so this form gets a different descriptor from
// the command without arguments.
inline void AddCommand(IReflectable* store, const VtlStringT& name,
                       const VtlUtils::Delegate<void(double, double, int)>& command) {
    store->_AddDelegate(name, command.GetMemento(), runtime_type<void (*)(double, double, int)>::Instance());
}

template <class T>
void AddMemberCommand(IReflectable* store, T* object, const VtlStringT& name, void (T::*fn)()) {
    AddCommand(store, name, VtlUtils::Delegate<void()>(object, fn));
}

template <class T>
void AddMemberCommand(IReflectable* store, T* object, const VtlStringT& name,
                      void (T::*fn)(double, double, int)) {
    AddCommand(store, name, VtlUtils::Delegate<void(double, double, int)>(object, fn));
}

// The XPath of the list item with the given index.
inline VtlStringT MakeItemIndexXPath(int index) {
    // Index 3 gives .//itemData[@index='3'].
    return VtlStringT::Formatted(L".//itemData[@index='%d']", index);
}
