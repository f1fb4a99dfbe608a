/*
 * Keeps the list of data source factories, guarded by one mutex, and finds them by the name they
 * report. It stores bare pointers and does not delete them, so a factory has to stay alive until
 * it is unregistered.
 */
#include <algorithm>
#include <mutex>

#include "platform/databinding/datasource.h"

namespace {

class Registrar final : public IDataSourceRegistrar {
public:
    void RegisterFactory(IDataSourceFactory* f) override {
        if (!f) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(factories_.begin(), factories_.end(), f) == factories_.end()) factories_.push_back(f);
    }
    void UnregisterFactory(IDataSourceFactory* f) override {
        std::lock_guard<std::mutex> lock(mutex_);
        factories_.erase(std::remove(factories_.begin(), factories_.end(), f), factories_.end());
    }
    IDataSourceFactory* FindFactory(const wchar_t* name) const override {
        if (!name) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        // When two factories report the same name, the one registered first is found. The names
        // are asked for under the lock, so GetDataSourceName must not call back into the
        // registrar: std::mutex cannot be locked twice by one thread.
        for (auto* f : factories_) {
            const wchar_t* n = f->GetDataSourceName();
            if (n && std::wstring_view(n) == name) return f;
        }
        return nullptr;
    }
    std::vector<VtlStringT> GetFactoryNames() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<VtlStringT> out;
        for (auto* f : factories_)
            out.emplace_back(f->GetDataSourceName());
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<IDataSourceFactory*> factories_;
};

} // namespace

IDataSourceRegistrar& IDataSourceRegistrar::GetInstance() {
    // Never destroyed: libraries unregister from it in their own static
    // destructors, which may run after this library's.
    static Registrar* instance = new Registrar();
    return *instance;
}
