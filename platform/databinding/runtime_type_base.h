// Static type descriptors of property values, getters, setters and commands.
// The concrete descriptors are templates of the libraries that register
// properties; the property store only keeps and compares them.
#pragma once

#include <typeinfo>

class runtime_type_base {
public:
    virtual ~runtime_type_base() = default;
    virtual bool IsNot(const runtime_type_base& other) const = 0;
    virtual bool IsSame(const runtime_type_base& other) const = 0;
    virtual bool IsConst() const = 0;
    virtual bool IsFunction() const = 0;
    virtual const runtime_type_base& PlainType() const = 0;
    // The described type without const (for a function type, the function type).
    virtual const std::type_info& ValueType() const = 0;
};
