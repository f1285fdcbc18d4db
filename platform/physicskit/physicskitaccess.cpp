// The world access check: write marks of one thread at a time, read marks of any number of threads,
// answered at once (a check, never a wait).
#include "platform/physicskit/physicskit.h"

namespace
{
/// Holds the check's spin flag for a scope; marks are short, so the wait is a few instructions.
class CCheckLock
{
public:
    explicit CCheckLock(const SPhysicsKitAccessCheck* check)
        : m_Busy(const_cast<volatile int32_t*>(&check->m_Busy))
    {
        while (__atomic_exchange_n(m_Busy, 1, __ATOMIC_ACQUIRE) != 0)
        {
        }
    }
    ~CCheckLock() { __atomic_store_n(m_Busy, 0, __ATOMIC_RELEASE); }
    CCheckLock(const CCheckLock&) = delete;
    CCheckLock& operator=(const CCheckLock&) = delete;

private:
    volatile int32_t* m_Busy;
};

SPhysicsKitAccessCheck::SReader* FindReader(SPhysicsKitAccessCheck* check, uint32_t thread_id)
{
    for (SPhysicsKitAccessCheck::SReader& reader : check->m_Readers)
        if (reader.m_Count != 0 && reader.m_ThreadId == thread_id)
            return &reader;
    return nullptr;
}

/// True when a thread other than `thread_id` holds a read mark (untracked reads count as others').
bool OthersRead(const SPhysicsKitAccessCheck* check, uint32_t thread_id)
{
    if (check->m_UntrackedReads != 0)
        return true;
    for (const SPhysicsKitAccessCheck::SReader& reader : check->m_Readers)
        if (reader.m_Count != 0 && reader.m_ThreadId != thread_id)
            return true;
    return false;
}
} // namespace

void PhysicsKitAccessInit(SPhysicsKitAccessCheck* check)
{
    check->m_WriteOwner = SPhysicsKitAccessCheck::UNMARKED;
    check->m_WriteDepth = 0;
    check->m_ReadCount = 0;
    check->m_UntrackedReads = 0;
    check->m_CheckingDisabled = false;
    for (SPhysicsKitAccessCheck::SReader& reader : check->m_Readers)
        reader = SPhysicsKitAccessCheck::SReader{0, 0};
    check->m_Busy = 0;
}

int32_t PhysicsKitAccessMarkForWrite(SPhysicsKitAccessCheck* check, uint32_t thread_id)
{
    CCheckLock lock(check);
    const bool written_by_other =
        check->m_WriteOwner != SPhysicsKitAccessCheck::UNMARKED && check->m_WriteOwner != thread_id;
    if (written_by_other || OthersRead(check, thread_id))
        return E_PHYSICSKIT_RESULT_MARKED_BY_OTHER_THREAD;
    check->m_WriteOwner = thread_id;
    ++check->m_WriteDepth;
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitAccessUnmarkForWrite(SPhysicsKitAccessCheck* check, uint32_t thread_id)
{
    CCheckLock lock(check);
    if (check->m_WriteOwner != thread_id || check->m_WriteDepth == 0)
        return E_PHYSICSKIT_RESULT_NOT_MARKED;
    if (--check->m_WriteDepth == 0)
        check->m_WriteOwner = SPhysicsKitAccessCheck::UNMARKED;
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitAccessMarkForRead(SPhysicsKitAccessCheck* check, uint32_t thread_id)
{
    CCheckLock lock(check);
    const bool written_by_other =
        check->m_WriteOwner != SPhysicsKitAccessCheck::UNMARKED && check->m_WriteOwner != thread_id;
    ++check->m_ReadCount;
    if (SPhysicsKitAccessCheck::SReader* reader = FindReader(check, thread_id))
        ++reader->m_Count;
    else
    {
        SPhysicsKitAccessCheck::SReader* free_slot = nullptr;
        for (SPhysicsKitAccessCheck::SReader& slot : check->m_Readers)
            if (slot.m_Count == 0)
            {
                free_slot = &slot;
                break;
            }
        if (free_slot)
            *free_slot = SPhysicsKitAccessCheck::SReader{thread_id, 1};
        else
            ++check->m_UntrackedReads;
    }
    return written_by_other ? E_PHYSICSKIT_RESULT_MARKED_BY_OTHER_THREAD : E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitAccessUnmarkForRead(SPhysicsKitAccessCheck* check, uint32_t thread_id)
{
    CCheckLock lock(check);
    if (check->m_ReadCount == 0)
        return E_PHYSICSKIT_RESULT_NOT_MARKED;
    if (SPhysicsKitAccessCheck::SReader* reader = FindReader(check, thread_id))
        --reader->m_Count;
    else if (check->m_UntrackedReads != 0)
        --check->m_UntrackedReads;
    else
        return E_PHYSICSKIT_RESULT_NOT_MARKED;
    --check->m_ReadCount;
    return E_PHYSICSKIT_RESULT_OK;
}

bool PhysicsKitAccessIsMarkedForWrite(const SPhysicsKitAccessCheck* check, uint32_t thread_id)
{
    CCheckLock lock(check);
    return check->m_CheckingDisabled || (check->m_WriteOwner == thread_id && check->m_WriteDepth != 0);
}

bool PhysicsKitAccessIsMarkedReadOnly(const SPhysicsKitAccessCheck* check)
{
    CCheckLock lock(check);
    return !check->m_CheckingDisabled && check->m_WriteOwner == SPhysicsKitAccessCheck::UNMARKED &&
           check->m_ReadCount != 0;
}

uint32_t PhysicsKitAccessGetMarkCount(const SPhysicsKitAccessCheck* check)
{
    CCheckLock lock(check);
    return check->m_WriteDepth + check->m_ReadCount;
}

void PhysicsKitAccessSetCheckingEnabled(SPhysicsKitAccessCheck* check, bool enabled)
{
    CCheckLock lock(check);
    check->m_CheckingDisabled = !enabled;
}
