/*
 * Implements the object root's run-time class test, its allocator and the framework's thrown
 * exceptions. Each class has a static description linked to its base's, and the type test follows
 * those links upwards. The allocator reports failure by throwing a pointer to a static exception
 * object, so raising it needs no memory from the allocator that has just failed.
 */
#include "platform/mfc/afx.h"

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <new>

namespace {
std::atomic<unsigned> g_failAllocations{0};
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // Compares addresses, not names, so each class must have exactly one description object.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return true;
    return false;
}

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), nullptr};
const CRuntimeClass CException::classCException = {"CException", sizeof(CException), &CObject::classCObject};
const CRuntimeClass CMemoryException::classCMemoryException = {"CMemoryException", sizeof(CMemoryException),
                                                               &CException::classCException};

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}
CObject::~CObject() = default;
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
    return runtimeClass && GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

void* CObject::operator new(size_t size) {
    // Takes one pending failure atomically. A failed exchange reloads pending and tries again; a
    // successful one leaves the old count in it, so the test below throws. With a count of 2, two
    // calls throw and the third allocates.
    unsigned pending = g_failAllocations.load();
    while (pending > 0 && !g_failAllocations.compare_exchange_weak(pending, pending - 1)) {
    }
    if (pending > 0) AfxThrowMemoryException();
    // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
    // requested.
    void* p = std::malloc(size ? size : 1);
    if (!p) AfxThrowMemoryException();
    return p;
}

void CObject::operator delete(void* p) noexcept {
    std::free(p);
}
// Matches placement new, which allocated nothing, so there is nothing to free.
void CObject::operator delete(void*, void*) noexcept {}

const CRuntimeClass* CException::GetRuntimeClass() const {
    return &classCException;
}

void CException::Delete() {
    // The object may be gone after this, so a caller must not touch the pointer again.
    if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(wchar_t* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    if (lpszError && nMaxError > 0) lpszError[0] = 0;
    return FALSE;
}

const CRuntimeClass* CMemoryException::GetRuntimeClass() const {
    return &classCMemoryException;
}

BOOL CMemoryException::GetErrorMessage(wchar_t* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0) return FALSE;
    static const wchar_t text[] = L"Out of memory.";
    size_t n = std::wcslen(text);
    // Leaves room for the terminator: a buffer of 5 gets the 4 characters "Out " and a null.
    if (n >= nMaxError) n = nMaxError - 1;
    std::wmemcpy(lpszError, text, n);
    lpszError[n] = 0;
    return TRUE;
}

void AfxThrowMemoryException() {
    // A static object that is never destroyed: it can be thrown at any time,
    // also while static destructors run.
    alignas(CMemoryException) static unsigned char storage[sizeof(CMemoryException)];
    static CMemoryException* const instance = ::new (static_cast<void*>(storage)) CMemoryException(FALSE);
    throw instance;
}

const CRuntimeClass CInvalidArgException::classCInvalidArgException = {
    "CInvalidArgException", sizeof(CInvalidArgException), &CException::classCException};

const CRuntimeClass* CInvalidArgException::GetRuntimeClass() const {
    return &classCInvalidArgException;
}

void AfxThrowInvalidArgException() {
    alignas(CInvalidArgException) static unsigned char storage[sizeof(CInvalidArgException)];
    static CInvalidArgException* const instance =
        ::new (static_cast<void*>(storage)) CInvalidArgException(FALSE);
    throw instance;
}

namespace AfxTesting {
void FailNextObjectAllocations(unsigned count) {
    // Replaces a pending count rather than adding to it.
    g_failAllocations.store(count);
}
} // namespace AfxTesting
