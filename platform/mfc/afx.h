// Core classes of the application framework: the object root with its
// run-time class, its allocator, and the framework's exceptions.
#pragma once

#include <cstddef>

#include "platform/win32/windef.h"

class CArchive;
class CDumpContext;
class CObject;

// The run-time description of a class: its name, its size and its base.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    const CRuntimeClass* m_pBaseClass;

    // True when this class is the given one or derives from it.
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

// The root of the framework's classes. Objects are not copyable; they are
// allocated through the framework's allocator, which raises the framework's
// memory exception (a CMemoryException*) when it cannot allocate.
class CObject {
public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    // Storage, diagnostics and dumping hooks: nothing at this level.
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    bool IsKindOf(const CRuntimeClass* runtimeClass) const;

    static void* operator new(size_t size);
    static void* operator new(size_t size, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, void* place) noexcept;

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    CObject() = default;
};

// The base of the framework's exceptions, which are thrown by pointer. A
// thrown exception is released with Delete(): objects made with auto-delete
// are deleted, the framework's static ones are not.
class CException : public CObject {
public:
    static const CRuntimeClass classCException;

    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    const CRuntimeClass* GetRuntimeClass() const override;
    void Delete();
    // Copies the message (cut to fit); FALSE when there is none.
    virtual BOOL GetErrorMessage(wchar_t* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;

protected:
    BOOL m_bAutoDelete;
};

// Memory could not be allocated.
class CMemoryException : public CException {
public:
    static const CRuntimeClass classCMemoryException;

    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
    const CRuntimeClass* GetRuntimeClass() const override;
    BOOL GetErrorMessage(wchar_t* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

// An argument (an index, a size) was out of its range.
class CInvalidArgException : public CException {
public:
    static const CRuntimeClass classCInvalidArgException;

    explicit CInvalidArgException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
    const CRuntimeClass* GetRuntimeClass() const override;
};

// Throws the framework's invalid-argument exception: a pointer to a static
// CInvalidArgException (Delete() on it does nothing).
[[noreturn]] void AfxThrowInvalidArgException();

// Throws the framework's memory exception: a pointer to a static
// CMemoryException (Delete() on it does nothing).
[[noreturn]] void AfxThrowMemoryException();

namespace AfxTesting {
// Makes the next count allocations through CObject's allocator fail (they
// raise the memory exception). 0 ends a pending failure.
void FailNextObjectAllocations(unsigned count);
} // namespace AfxTesting
