/*
 * Holds one selected colour and publishes it both through IColorSelector and as a data source with
 * named properties. Writes made directly, through "put_Color" or through "put_ColorModel" all end
 * in Selector::SetColor, which stores the colour before Report calls the listeners and then the
 * data-binding update. SelectionDataContext presents the selector beside the data sources
 * registered with it and destroys the selector at its end. ColorUIContext ties the two together,
 * so both live exactly as long as the context.
 */
#include "platform/colorui/color_context.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

#include "platform/color/clrconvert.h"
#include "platform/color/colorcontext.h"

namespace colorUI {

namespace {

// Type descriptors of the selector's properties.
template <class T> class TypeOf final : public runtime_type_base {
public:
    static const TypeOf& Instance() {
        static const TypeOf instance;
        return instance;
    }
    bool IsNot(const runtime_type_base& other) const override { return !IsSame(other); }
    // The class is final, so the cast succeeds only for the same T. Const counts: TypeOf<int> and
    // TypeOf<const int> are different descriptors.
    bool IsSame(const runtime_type_base& other) const override {
        return dynamic_cast<const TypeOf<T>*>(&other) != nullptr;
    }
    bool IsConst() const override { return std::is_const_v<T>; }
    // True for pointers to functions, the form in which AddProperty describes accessors; a bare
    // function type gives false.
    bool IsFunction() const override {
        return std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;
    }
    const runtime_type_base& PlainType() const override { return TypeOf<std::remove_const_t<T>>::Instance(); }
    const std::type_info& ValueType() const override { return typeid(std::remove_const_t<T>); }

private:
    TypeOf() = default;
};

// Registers a getter, an optional setter and a value type under the plain name. Without a setter
// the type is recorded as const V, so IsConst() marks the property read-only: "IsColorValid" gets
// "get_IsColorValid" and const int, but no "put_" entry.
template <class V, class O>
void AddProperty(IReflectable* store, O* object, const wchar_t* name, V (O::*getter)() const,
                 void (O::*setter)(const V&)) {
    const VtlStringT n(name);
    store->_AddDelegate(L"get_" + n,
                        VtlUtils::Delegate<V()>(static_cast<const O*>(object), getter).GetMemento(),
                        TypeOf<V (*)()>::Instance());
    if (setter) {
        store->_AddDelegate(L"put_" + n, VtlUtils::Delegate<void(const V&)>(object, setter).GetMemento(),
                            TypeOf<void (*)(const V&)>::Instance());
        store->_AddType(n, TypeOf<V>::Instance());
    } else {
        store->_AddType(n, TypeOf<const V>::Instance());
    }
}

// The embedded selector, which is also its own data source "ColorSelector":
//   "Color"        CLR_COLORSPEC, read/write: the selected colour
//   "ColorModel"   int, read/write: the colour's model; writing a known model
//                  converts the colour into it (under the active colour
//                  context); an unknown model is ignored
//   "IsColorValid" int, read: 1 when a colour is selected
// Each real change announces "Color,ColorModel,IsColorValid".
class Selector final : public DataSourceImpl, public IDataSourceBase, public IColorSelector {
public:
    Selector() {
        AddProperty<CLR_COLORSPEC>(this, this, L"Color", &Selector::GetColorValue, &Selector::PutColorValue);
        AddProperty<int>(this, this, L"ColorModel", &Selector::GetModel, &Selector::PutModel);
        // Selector is spelled out because O cannot be deduced from a nullptr setter.
        AddProperty<int, Selector>(this, this, L"IsColorValid", &Selector::GetIsValid, nullptr);
    }
    // A Report still on the stack shares this flag and learns from it that the selector is gone.
    ~Selector() override { *alive_ = false; }

    const wchar_t* GetDataSourceName() const override { return IColorUIContext::kSelectorDataSourceName; }
    IDataSourceBase* GetDataSourceBaseImpl() override { return this; }

    void SetColor(const CLR_COLORSPEC& colour) override {
        // Also ends recursion when a listener sets the same colour again. A different colour set
        // by a listener starts a nested Report, after which the outer one goes on with its own
        // snapshot.
        if (colour == colour_) return;
        colour_ = colour;
        Report(Property::Color);
    }
    std::shared_ptr<const CLR_COLORSPEC> GetColor() const override {
        return std::make_shared<const CLR_COLORSPEC>(colour_);
    }
    ListenerList& GetListeners() override { return listeners_; }

private:
    CLR_COLORSPEC GetColorValue() const { return colour_; }
    void PutColorValue(const CLR_COLORSPEC& c) { SetColor(c); }
    int GetModel() const { return static_cast<int>(colour_.GetType()); }
    void PutModel(const int& model) {
        // Negative values must go before the cast: -1 would turn into 4294967295. An invalid
        // colour has nothing to convert.
        if (model < 0 || !colour_.IsValid()) return;
        CLR_COLORSPEC converted;
        if (WClrConvert::ConvertColorSpec(colour_, static_cast<uint32_t>(model), converted,
                                          ColorSystem::ColorContext::GetActiveColorContext()))
            SetColor(converted);
    }
    int GetIsValid() const { return colour_.IsValid() ? 1 : 0; }

    // Calls the live listeners over a snapshot of the list, then announces.
    // Whatever a listener does (even destroy this selector), nothing of the
    // selector is touched once it is gone.
    void Report(Property property) {
        // A local share of the flag stays readable after the selector and its alive_ member are
        // destroyed.
        std::shared_ptr<bool> alive = alive_;
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                        [](const std::weak_ptr<Listener>& w) { return w.expired(); }),
                         listeners_.end());
        // A listener may append to the list through GetListeners, which could reallocate the
        // vector during the loop. Listeners added that way are first called at the next change.
        const ListenerList snapshot = listeners_;
        for (const auto& weak : snapshot) {
            // The strong reference keeps the function object alive during its own call, even if
            // the listener drops its last other owner. Its bool result is not used.
            std::shared_ptr<Listener> listener = weak.lock();
            if (listener && *listener) (*listener)(*this, property);
            // Checked after each call, so that neither the next listener nor UpdateListeners below
            // runs on a destroyed selector.
            if (!*alive) return;
        }
        UpdateListeners(L"Color,ColorModel,IsColorValid");
    }

    CLR_COLORSPEC colour_;
    ListenerList listeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The context's data context: it owns the selector's data source and lists,
// without owning them, the data sources registered with it.
class SelectionDataContext final : public IDataContext, public IDataSourceProvider {
public:
    SelectionDataContext(IDataContext* parent, Selector* selector) : parent_(parent), selector_(selector) {
        selector_->SetDataSourceProvider(this);
        selector_->SetOwningContext(this);
    }
    // Only the selector is destroyed; registered data sources are merely forgotten.
    ~SelectionDataContext() override {
        registered_.clear();
        selector_->Destroy();
    }

    const wchar_t* GetName() const override { return IColorUIContext::kDataContextName; }
    IDataContext* GetParentContext() const override { return parent_; }
    IDataSourceProvider* GetDataSourceProvider() override { return this; }
    // Lists the data source without taking it over.
    IDataSource* AddDataSource(IDataSource* ds) override {
        // The selector is refused because GetDataSources already puts it first; adding it here
        // would list it twice.
        if (!ds || ds == selector_ ||
            std::find(registered_.begin(), registered_.end(), ds) != registered_.end())
            return nullptr;
        registered_.push_back(ds);
        return ds;
    }
    // The selector is not in registered_, so asking to remove it returns false and it stays
    // listed.
    bool RemoveDataSource(IDataSource* ds) override {
        auto it = std::find(registered_.begin(), registered_.end(), ds);
        if (it == registered_.end()) return false;
        registered_.erase(it);
        return true;
    }
    // Searches this context only, not the parents. The selector is compared first, so a registered
    // data source also named "ColorSelector" cannot be reached by name. The registered pointers
    // are dereferenced here, so a data source must be removed before it is deleted.
    IDataSource* FindDataSource(const wchar_t* name) override {
        if (!name) return nullptr;
        for (IDataSource* ds : GetDataSources()) {
            const wchar_t* n = ds->GetDataSourceName();
            if (n && std::wstring_view(n) == name) return ds;
        }
        return nullptr;
    }
    std::vector<IDataSource*> GetDataSources() const override {
        std::vector<IDataSource*> all{selector_};
        all.insert(all.end(), registered_.begin(), registered_.end());
        return all;
    }
    IUserInterfaceMgr* GetUserInterfaceMgr() override {
        return parent_ ? parent_->GetUserInterfaceMgr() : nullptr;
    }
    IVantelGeneric* FindService(const wchar_t* name) override {
        if (!name) return nullptr;
        auto it =
            std::find_if(services_.begin(), services_.end(), [&](const auto& s) { return s.first == name; });
        // An entry here hides the parent's service of the same name, even when the pointer
        // registered is null.
        if (it != services_.end()) return it->second;
        return parent_ ? parent_->FindService(name) : nullptr;
    }
    void RegisterService(const wchar_t* name, IVantelGeneric* service) override {
        if (!name) return;
        // Dropping the old entry first keeps one entry per name, so registering again replaces the
        // service.
        UnregisterService(name);
        services_.emplace_back(name, service);
    }
    void UnregisterService(const wchar_t* name) override {
        if (!name) return;
        std::erase_if(services_, [&](const auto& s) { return s.first == name; });
    }

    IDataSource* GetDataSource(const wchar_t* name) override { return FindDataSource(name); }
    IDataContext* GetProviderContext() override { return this; }

private:
    IDataContext* parent_;
    Selector* selector_; // owned
    std::vector<IDataSource*> registered_;
    std::vector<std::pair<std::wstring, IVantelGeneric*>> services_;
};

class ColorUIContext final : public IColorUIContext {
public:
    explicit ColorUIContext(IDataContext* parent) : selector_(new Selector()), context_(parent, selector_) {}

    IDataContext* GetDataContext() override { return &context_; }
    IColorSelector& GetColorSelector() override { return *selector_; }

private:
    // Must stay declared before context_: members are initialised in declaration order, and
    // context_ receives this pointer in its constructor.
    Selector* selector_;           // owned by context_
    SelectionDataContext context_; // destroys the selector
};

} // namespace

IColorUIContext* IColorUIContext::Create(IDataContext* parent) {
    return new ColorUIContext(parent);
}

} // namespace colorUI
