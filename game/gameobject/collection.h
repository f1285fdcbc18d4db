// CCollection<T>: a process-wide intrusive list of every live object of a class T (which derives from
// CCollection<T>), in creation order: constructing appends, destroying unlinks.
#pragma once

#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/types.h"

template <class T>
class CCollection
{
public:
    CCollection() { Link(); }
    /// A copy is a new member of the collection.
    CCollection(const CCollection&) { Link(); }
    /// Assignment leaves the links as they are.
    CCollection& operator=(const CCollection&) { return *this; }
    ~CCollection() { Unlink(); }

    /// The oldest live member, or null.
    static T* GetFirst() { return static_cast<T*>(s_First); }
    /// The newest live member, or null.
    static T* GetLast() { return static_cast<T*>(s_Last); }
    static u32 GetCount() { return s_Count; }
    /// The member created after this one, or null.
    T* GetNext() const { return static_cast<T*>(m_Next); }
    /// The member created before this one, or null.
    T* GetPrev() const { return static_cast<T*>(m_Prev); }

private:
    // Links change under a spin word, since members may die on other threads; walking the list is for
    // the thread that owns the members' lifetimes.
    void Link()
    {
        ThreadSpinWordLock(&s_Lock);
        m_Prev = s_Last;
        m_Next = nullptr;
        if (s_Last)
            s_Last->m_Next = this;
        else
            s_First = this;
        s_Last = this;
        ++s_Count;
        ThreadSpinWordUnlock(&s_Lock);
    }
    void Unlink()
    {
        ThreadSpinWordLock(&s_Lock);
        if (m_Prev)
            m_Prev->m_Next = m_Next;
        else
            s_First = m_Next;
        if (m_Next)
            m_Next->m_Prev = m_Prev;
        else
            s_Last = m_Prev;
        --s_Count;
        ThreadSpinWordUnlock(&s_Lock);
    }

    CCollection* m_Next = nullptr;
    CCollection* m_Prev = nullptr;

    static inline CCollection* s_First = nullptr;
    static inline CCollection* s_Last = nullptr;
    static inline u32 s_Count = 0;
    static inline i32 s_Lock = 0;
};
