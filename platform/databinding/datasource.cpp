/*
 * Listeners are held as shared entries, so a dispatch can walk its own copy of the list while the
 * live one changes. Each entry whose property matches the announcement gets its delegate called
 * with the whole list of names, not just the one that matched. Copying or assigning a data source
 * takes over only the provider: a copy starts with no listeners, names or context, and an
 * assignment leaves the target's own in place.
 */
#include "platform/databinding/datasource.h"

#include <algorithm>

#include "platform/databinding/datacontext_interface.h"

void ListenerList::Add(const ListenerDelegate& d, const VtlStringT& property) {
    if (d.IsEmpty()) return;
    auto e = std::make_shared<Entry>();
    e->delegate = d;
    e->property = property;
    entries_.push_back(std::move(e));
}

void ListenerList::Remove(const ListenerDelegate& d, const VtlStringT& property) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // One call removes one matching entry, so a pair added twice must be removed twice. A
        // running dispatch still holds the entry in its snapshot, and clearing the flag is what
        // makes it skip the call.
        if ((*it)->delegate == d && (*it)->property == property) {
            (*it)->active = false;
            entries_.erase(it);
            return;
        }
    }
}

bool ListenerList::Matches(const std::wstring& property, const std::wstring& names) {
    if (property == L"*" || names == L"*") return true;
    size_t start = 0;
    while (start <= names.size()) {
        size_t comma = names.find(L',', start);
        size_t end = comma == std::wstring::npos ? names.size() : comma;
        // For "Width,Height" the pieces are [0,5) and [6,12). Blanks are not trimmed, so "Width,
        // Height" does not reach a listener for "Height".
        if (names.compare(start, end - start, property) == 0 && end - start == property.size()) return true;
        if (names.compare(start, end - start, L"*") == 0 && end - start == 1) return true;
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return false;
}

void ListenerList::Dispatch(const VtlStringT& names) const {
    auto snapshot = entries_;
    for (auto& e : snapshot) {
        if (!e->active || !Matches(e->property.str(), names.str())) continue;
        auto d = e->delegate; // the entry may go away while it is called
        d(names);
    }
}

std::vector<VtlStringT> ListenerList::Properties() const {
    std::vector<VtlStringT> out;
    for (auto& e : entries_)
        if (std::find(out.begin(), out.end(), e->property) == out.end()) out.push_back(e->property);
    return out;
}

DataSourceImpl::DataSourceImpl(const DataSourceImpl& o)
    : VtlUtils::PostConstructible(o), IDataSourceImpl(), provider_(o.provider_), context_(nullptr) {}

DataSourceImpl& DataSourceImpl::operator=(const DataSourceImpl& o) {
    provider_ = o.provider_;
    return *this;
}

DataSourceImpl& DataSourceImpl::operator=(DataSourceImpl&& o) {
    provider_ = o.provider_;
    return *this;
}

DataSourceImpl::~DataSourceImpl() = default;

IDataContext* DataSourceImpl::GetDataContext() const {
    if (context_) return context_;
    return provider_ ? provider_->GetProviderContext() : nullptr;
}
