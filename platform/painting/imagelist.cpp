/*
 * Keeps pictures under names with manual reference counting, and shares such a list through a
 * plain use count. Storing or fetching an image takes a reference, while removal takes the entry
 * out of the vector before releasing its image, so code run by that release finds no stale pointer
 * there. Handles copied from one another point at the same counter, and the one that brings it to
 * zero deletes both list and counter.
 */
#include "platform/painting/imagelist.h"

namespace Framework {

ImageListBase::ImageListBase(size_t maxSize) : maxSize_(maxSize) {}

ImageListBase::~ImageListBase() {
    DeleteAllItems();
}

bool ImageListBase::SetItem(const VtlStringT& name, IImage* image) {
    if (!image) {
        RemoveItem(name);
        return true;
    }
    // Replacing works even in a full list: with a limit of 2 and two names held, a third name is
    // refused, but either of the two can still get another image.
    for (auto& item : items_) {
        if (item.first == name) {
            if (item.second == image) return true;
            image->AddRef();
            IImage* old = item.second;
            item.second = image;
            old->Release();
            return true;
        }
    }
    if (maxSize_ != 0 && items_.size() >= maxSize_) return false;
    image->AddRef();
    items_.emplace_back(name, image);
    return true;
}

IImage* ImageListBase::GetItem(const VtlStringT& name) {
    for (auto& item : items_) {
        if (item.first == name) {
            item.second->AddRef();
            return item.second;
        }
    }
    return nullptr;
}

bool ImageListBase::DeleteItem(const VtlStringT& name) {
    for (const auto& item : items_)
        if (item.first == name && !item.second->CanBeDeleted()) return false;
    return RemoveItem(name);
}

bool ImageListBase::RemoveItem(const VtlStringT& name) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->first == name) {
            IImage* old = it->second;
            items_.erase(it);
            old->Release();
            return true;
        }
    }
    return false;
}

void ImageListBase::DeleteAllItems() {
    // Detach first: releasing an image may run code that looks at the list.
    auto items = std::move(items_);
    // A moved-from vector has unspecified contents, so this makes sure it is empty.
    items_.clear();
    for (auto& item : items)
        item.second->Release();
}

bool ImageListBase::HasItem(const VtlStringT& name) const {
    for (const auto& item : items_)
        if (item.first == name) return true;
    return false;
}

ImageList::ImageList() : count_(new uint32_t(1)), list_(nullptr) {}

ImageList::ImageList(ImageListBase* list) : count_(new uint32_t(1)), list_(list) {}

ImageList::ImageList(const ImageList& other) : count_(other.count_), list_(other.list_) {
    if (count_) ++*count_;
}

ImageList::ImageList(ImageList&& other) noexcept : count_(other.count_), list_(other.list_) {
    other.count_ = nullptr;
    other.list_ = nullptr;
}

ImageList& ImageList::operator=(const ImageList& other) {
    // Handles with the same counter, or both empty, already agree, so the count stays as it is.
    if (this == &other || count_ == other.count_) return *this;
    if (other.count_) ++*other.count_;
    Release();
    count_ = other.count_;
    list_ = other.list_;
    return *this;
}

ImageList& ImageList::operator=(ImageList&& other) noexcept {
    if (this == &other) return *this;
    // If both handles share a counter at 2, this lowers it to 1 and the other's use is then taken
    // over, so the list survives.
    Release();
    count_ = other.count_;
    list_ = other.list_;
    other.count_ = nullptr;
    other.list_ = nullptr;
    return *this;
}

ImageList::~ImageList() {
    Release();
}

void ImageList::Release() {
    if (count_) {
        if (--*count_ == 0) {
            delete list_;
            delete count_;
        }
    }
    count_ = nullptr;
    list_ = nullptr;
}

} // namespace Framework
