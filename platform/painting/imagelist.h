// Named lists of images shared between a data source and its dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/painting/image.h"
#include "platform/strings/vtlstring.h"

namespace Framework {

// A list of images by name. The list holds one reference to each image it
// keeps. Names are compared exactly (case-sensitive).
class ImageListBase {
public:
    // maxSize 0: no limit; otherwise the list keeps at most that many images.
    explicit ImageListBase(size_t maxSize = 0);
    virtual ~ImageListBase(); // releases every image

    ImageListBase(const ImageListBase&) = delete;
    ImageListBase& operator=(const ImageListBase&) = delete;

    // Stores the image under the name, taking a reference of its own; an image
    // already stored under that name is replaced and released. A null image
    // removes the name. False (nothing changes) when a new name would exceed
    // the maximum size.
    virtual bool SetItem(const VtlStringT& name, IImage* image);
    // The image of that name with one more reference, which the caller
    // releases; null when the list holds no such name.
    virtual IImage* GetItem(const VtlStringT& name);
    // Removes and releases the image of that name; false when there is none
    // or the image answers that it cannot be deleted (IImage::CanBeDeleted).
    virtual bool DeleteItem(const VtlStringT& name);
    // Removes and releases every image.
    virtual void DeleteAllItems();

    size_t GetCount() const { return items_.size(); }
    size_t GetMaxSize() const { return maxSize_; }
    bool HasItem(const VtlStringT& name) const;

private:
    bool RemoveItem(const VtlStringT& name); // whatever the image answers

    size_t maxSize_;
    std::vector<std::pair<VtlStringT, IImage*>> items_; // in the order first stored
};

// Shared handle of an image list: a plain use count and the list. Copying a
// handle adds one use; releasing the last use deletes the list and the count.
// Handles are copied and released on one thread only.
class ImageList {
public:
    // A handle of its own (use count 1) with no list.
    ImageList();
    // A handle of its own (use count 1) that adopts the list (may be null).
    explicit ImageList(ImageListBase* list);
    ImageList(const ImageList& other);
    ImageList(ImageList&& other) noexcept;
    ImageList& operator=(const ImageList& other);
    ImageList& operator=(ImageList&& other) noexcept;
    ~ImageList();

    // Gives up this handle's use: the count goes down by one, and when this was
    // the last use the list is deleted and the count freed. The handle is
    // empty afterwards (no count, no list).
    void Release();

    ImageListBase* get() const { return list_; }
    ImageListBase* operator->() const { return list_; }
    explicit operator bool() const { return list_ != nullptr; }
    // Uses of the shared list (0 for an empty handle).
    uint32_t GetUseCount() const { return count_ ? *count_ : 0; }

    friend bool operator==(const ImageList& a, const ImageList& b) { return a.list_ == b.list_; }
    friend bool operator!=(const ImageList& a, const ImageList& b) { return a.list_ != b.list_; }

private:
    uint32_t* count_;
    ImageListBase* list_;
};

} // namespace Framework
