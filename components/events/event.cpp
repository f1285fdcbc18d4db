// The event system: record table and index, handle headers, handler and subscription lists, sending,
// the lock-free posting and deferred-destruction rings, and the event dump.
#include "components/events/event.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "components/events/eventnames.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/base/thread.h"

using namespace NEvent;

CEventSystem* CEventSystem::Instance = nullptr;

namespace
{
constexpr u16 INDEX_NONE = 0xFFFF;
constexpr i16 MAX_RECORD_REFERENCES = 0x7FFF;
constexpr u32 MAX_HANDLE_EVENTS = 127;
constexpr u8 POSTED_FLAG = 0x80;
constexpr u8 FREE_PENDING = 2; // in the compaction byte: the last reference went during the send loop

void* Alloc(u64 size, u32 alignment)
{
    return AllocatorAlloc(AllocatorGetDefault(), size, alignment);
}

void Free(void* block)
{
    AllocatorFree(AllocatorGetDefault(), block);
}

// Resolved header: u8 reference, u8 size | posted, u16 indices[size].
u64 ResolvedBlockSize(u32 count)
{
    return ((u64(count) + 1) * 2 + 7) & ~u64(7);
}

u8* NewResolvedHeader(const u16* indices, u32 count)
{
    u8* header = static_cast<u8*>(Alloc(ResolvedBlockSize(count), 8));
    header[0] = 1;
    header[1] = u8(count);
    std::memcpy(header + 2, indices, count * sizeof(u16));
    return header;
}

u16* HeaderIndices(u8* header)
{
    return reinterpret_cast<u16*>(header + 2);
}

[[maybe_unused]] const char* NameOrUnknown(u32 hash)
{
    u32 position = 0;
    return IsEventNameKnown(hash, &position) ? LookupEventName(hash, nullptr, 0) : "<no string available>";
}

u8 SignatureByte(u64 signature, u32 slot)
{
    return u8(signature >> (8 * slot));
}
} // namespace

// ---- Rings ---------------------------------------------------------------------------------------

// A power-of-two ring of slots that many threads fill and one thread empties. A producer reserves a
// slot only while the ring has room (so the index never passes the reader), writes the payload and
// publishes the handle last; the consumer waits for a reserved slot to be published, never skips it.
struct SNoPayload
{
};


struct CEventSystem::SDestroySlot
{
    std::atomic<CEvent*> m_Event{nullptr};
    SNoPayload m_Payload;
};

struct CEventSystem::SPostedEvent
{
    std::atomic<CEvent*> m_Event{nullptr};
    SEventArguments m_Payload;
};

template <typename TEntry>
struct CEventSystem::TRing
{
    TEntry* m_Entries;
    u32 m_Capacity;
    std::atomic<u32> m_Read{0};
    std::atomic<u32> m_Write{0};

    explicit TRing(u32 capacity) : m_Entries(new TEntry[capacity]), m_Capacity(capacity) {}
    ~TRing() { delete[] m_Entries; }

    u32 Used() const { return m_Write.load(std::memory_order_acquire) - m_Read.load(std::memory_order_acquire); }

    /// Reserves the next slot; false when the ring holds capacity - 1 entries. `out_used` is the
    /// number of entries the ring held.
    bool Reserve(u32* out_position, u32* out_used = nullptr)
    {
        u32 write = m_Write.load(std::memory_order_relaxed);
        for (;;)
        {
            const u32 read = m_Read.load(std::memory_order_acquire);
            if (out_used)
                *out_used = write - read;
            if (write - read >= m_Capacity - 1)
                return false;
            if (m_Write.compare_exchange_weak(write, write + 1, std::memory_order_acq_rel))
            {
                *out_position = write;
                return true;
            }
        }
    }

    TEntry& At(u32 position) { return m_Entries[position & (m_Capacity - 1)]; }

    /// Takes the entry at the read position once it is published and frees its slot.
    template <typename TPayload>
    CEvent* Take(TPayload* out_payload)
    {
        const u32 read = m_Read.load(std::memory_order_relaxed);
        TEntry& entry = At(read);
        CEvent* event = entry.m_Event.load(std::memory_order_acquire);
        while (!event)
        {
            ThreadYield();
            event = entry.m_Event.load(std::memory_order_acquire);
        }
        *out_payload = entry.m_Payload;
        entry.m_Event.store(nullptr, std::memory_order_relaxed);
        m_Read.store(read + 1, std::memory_order_release);
        return event;
    }
};

struct CEventSystem::SBlockedSets
{
    std::set<u32> m_Hashes;
    std::set<std::pair<i32, u32>> m_Pairs;
    std::vector<CEvent*> m_DestroyOverflow; // handles that found the destroy ring full
    CMutex m_OverflowMutex;
};

// ---- Construction ------------------------------------------------------------------------------

CEventSystem::CEventSystem(u32 dispatch_capacity, u32 destroy_capacity)
{
    VD_ASSERT_MSG((dispatch_capacity & (dispatch_capacity - 1)) == 0, "event_dispatch_array_capacity must be a POW2 size");
    if (destroy_capacity == 0)
        destroy_capacity = dispatch_capacity;
    VD_ASSERT_MSG((destroy_capacity & (destroy_capacity - 1)) == 0, "event_destroy_array_capacity must be a POW2 size");

    m_Records = new SEventRecord[MAX_REGISTERED_EVENTS];
    for (u32 i = 0; i < MAX_REGISTERED_EVENTS; ++i)
        m_Records[i].m_NameHash = i + 1 < MAX_REGISTERED_EVENTS ? ((i + 1) << 4) | 1 : 0xFFFFFFF1u;
    ms_iFirstFree = 0;

    m_Index = new SIndexEntry[MAX_REGISTERED_EVENTS];
    for (u32 i = 0; i < INDEX_BUCKETS; ++i)
        m_Buckets[i] = INDEX_NONE;
    for (u32 i = 0; i < MAX_REGISTERED_EVENTS; ++i)
        m_Index[i] = {0, u16(i + 1 < MAX_REGISTERED_EVENTS ? i + 1 : INDEX_NONE), 0};
    m_IndexFree = 0;
    m_Blocked = new SBlockedSets;

    // Capacities that are not powers of two are rounded up so the ring arithmetic stays sound.
    auto round_pow2 = [](u32 value) {
        u32 result = 2;
        while (result < value && result < 0x80000000u)
            result <<= 1;
        return result;
    };
    if (dispatch_capacity > 0)
    {
        m_Dispatch = new TRing<SPostedEvent>(round_pow2(dispatch_capacity));
        m_EventImplDestroyArray = new TRing<SDestroySlot>(round_pow2(destroy_capacity));
        m_EventArgumentsBufferCapacity = 16 * m_Dispatch->m_Capacity;
        m_ArgumentBuffer = static_cast<u8*>(Alloc(m_EventArgumentsBufferCapacity, 16));
    }
}

CEventSystem::~CEventSystem()
{
    UnloadEventNames();
    if (m_Dispatch)
    {
        // Unresolved handles belong to the ring; free those that were never dispatched.
        while (m_Dispatch->Used() > 0)
        {
            SEventArguments arguments;
            CEvent* event = m_Dispatch->Take(&arguments);
            if (event->IsUnresolved())
                delete event;
        }
        DestroyUntil(m_EventImplDestroyArray->m_Write.load());
    }
    for (CEvent* event : m_Blocked->m_DestroyOverflow)
        delete event;
    delete m_Dispatch;
    delete m_EventImplDestroyArray;
    Free(m_ArgumentBuffer);
    for (u32 i = 0; i < MAX_REGISTERED_EVENTS; ++i)
        Free(m_Records[i].m_Handlers);
    delete[] m_Records;
    delete[] m_Index;
    delete m_Blocked;
    if (Instance == this)
        Instance = nullptr;
}

// ---- Record index ------------------------------------------------------------------------------

u16* CEventSystem::IndexFind(u64 key)
{
    u16* link = &m_Buckets[key % INDEX_BUCKETS];
    while (*link != INDEX_NONE)
    {
        if (m_Index[*link].m_Key == key)
            return link;
        link = &m_Index[*link].m_Next;
    }
    return nullptr;
}

void CEventSystem::IndexInsert(u64 key, u16 record)
{
    const u16 entry = m_IndexFree;
    m_IndexFree = m_Index[entry].m_Next;
    u16& head = m_Buckets[key % INDEX_BUCKETS];
    m_Index[entry] = {key, head, record};
    head = entry;
    ++m_IndexCount;
}

void CEventSystem::IndexRemove(u64 key)
{
    u16* link = IndexFind(key);
    VD_ASSERT(link && "evh");
    if (!link)
        return;
    const u16 entry = *link;
    *link = m_Index[entry].m_Next;
    m_Index[entry].m_Next = m_IndexFree;
    m_IndexFree = entry;
    --m_IndexCount;
}

// ---- Registration ------------------------------------------------------------------------------

void CEventSystem::MergeSignature(SEventRecord& e, u64 signature, bool receive)
{
    if (receive)
    {
        if (e.m_TypeReceiver == 0)
            e.m_TypeReceiver = signature;
        else
        {
            u64 result = 0;
            for (u32 k = 0; k < EVENT_MAX_ARGUMENTS; ++k)
            {
                const u8 old_byte = SignatureByte(e.m_TypeReceiver, k);
                const u8 new_byte = SignatureByte(signature, k);
                u8 merged;
                if ((old_byte & EVENT_ARG_TYPE_MASK) == (new_byte & EVENT_ARG_TYPE_MASK))
                    merged = u8((old_byte & EVENT_ARG_TYPE_MASK) | (old_byte & new_byte & EVENT_ARG_ANY_FLAG));
                else
                {
                    merged = 0xFF;
                    if (!((old_byte & EVENT_ARG_ANY_FLAG) && (new_byte & EVENT_ARG_ANY_FLAG)))
                        VD_LOG_ERROR("EVENT", "Event \"%s\" is registered multiple times with different arguments! Argument %d is incompatible between receivers (%d) and (%d)",
                                     e.GetName(), i32(k), old_byte & EVENT_ARG_TYPE_MASK, new_byte & EVENT_ARG_TYPE_MASK);
                }
                VD_ASSERT((merged & EVENT_ARG_TYPE_MASK) && "result & typeMask");
                result |= u64(merged) << (8 * k);
            }
            e.m_TypeReceiver = result;
        }
        VD_ASSERT((e.m_TypeReceiver & 0x7f) && "e.m_TypeReceiver & 0x7f");
    }
    else if (e.m_TypeSender == 0)
        e.m_TypeSender = signature;
    else
    {
        u64 result = 0;
        for (u32 k = 0; k < EVENT_MAX_ARGUMENTS; ++k)
        {
            const u8 old_code = SignatureByte(e.m_TypeSender, k) & EVENT_ARG_TYPE_MASK;
            const u8 new_code = SignatureByte(signature, k) & EVENT_ARG_TYPE_MASK;
            result |= u64(old_code == new_code ? old_code : 0xFF) << (8 * k);
        }
        e.m_TypeSender = result;
    }
    if (e.m_TypeReceiver != 0 && e.m_TypeSender != 0)
        for (u32 k = 0; k < EVENT_MAX_ARGUMENTS; ++k)
        {
            const u8 receiver = SignatureByte(e.m_TypeReceiver, k);
            const u8 sender = SignatureByte(e.m_TypeSender, k);
            if ((receiver & EVENT_ARG_TYPE_MASK) != (sender & EVENT_ARG_TYPE_MASK) && !(receiver & EVENT_ARG_ANY_FLAG))
                VD_LOG_ERROR("EVENT", "Argument %d for event \"%s\" is incompatible between receiver (%d) and sender (%d)",
                             i32(k), e.GetName(), receiver & EVENT_ARG_TYPE_MASK, sender & EVENT_ARG_TYPE_MASK);
        }
}

SEventRecord* CEventSystem::FindOrCreateRecord(const SEventId& id, u64 signature, bool receive)
{
    CScopedMutexLock lock(m_Mutex);
    if (!id.IsValid())
    {
        VD_ASSERT_MSG(false, "Trying to register an event with invalid ID!");
        return nullptr;
    }
    const u64 key = id.GetPacked();
    if (u16* link = IndexFind(key))
    {
        SEventRecord& e = m_Records[m_Index[*link].m_Record];
        VD_ASSERT((e.m_References > 0 || (e.m_CompactPending & FREE_PENDING)) && "e.m_References > 0");
        VD_ASSERT_TEXT(e.m_EventNameSpace == id.m_NameSpace, "e.m_EventNameSpace == eventid.m_NameSpace");
        if (e.m_References >= MAX_RECORD_REFERENCES)
        {
            VD_LOG_ERROR("EVENT", "Event \"%s\" has too many references", e.GetName());
            return nullptr;
        }
        MergeSignature(e, signature, receive);
        ++e.m_References;
        return &e;
    }
    // Only a new event needs a free record; events already registered keep working on a full table.
    if (m_IndexCount >= MAX_REGISTERED_EVENTS)
    {
        VD_LOG_ERROR("EVENT", "Events cache is full!!! Increment the size of MAX_REGISTERED_EVENTS");
        DumpEvents();
        return nullptr;
    }
    const u64 index = ms_iFirstFree;
    VD_ASSERT(CEventSystem::Instance->ms_iFirstFree < size_t(CEventSystem::MAX_REGISTERED_EVENTS));
    SEventRecord& e = m_Records[index];
    ms_iFirstFree = u64(i64(i32(e.m_NameHash) >> 4));
    Free(e.m_Handlers);
    e.m_Handlers = nullptr;
    e.m_IsInSendLoop = 0;
    e.m_CompactPending = 0;
    e.m_TypeSender = receive ? 0 : signature;
    e.m_TypeReceiver = receive ? signature : 0;
    e.m_NameHash = id.m_NameHash;
    e.m_EventNameSpace = id.m_NameSpace;
    e.m_References = 1;
    IndexInsert(key, u16(index));
    return &e;
}

SEventRecord* CEventSystem::FindRecord(u32 hash, u32 name_space)
{
    CScopedMutexLock lock(m_Mutex);
    u16* link = IndexFind(SEventId(hash, name_space).GetPacked());
    return link ? &m_Records[m_Index[*link].m_Record] : nullptr;
}

bool CEventSystem::IsEventRegistered(u32 hash)
{
    return FindRecord(hash, 0) != nullptr;
}

bool CEventSystem::IsEventRegistered(const char* name)
{
    if (!name)
        return false;
    std::string lower(name);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return IsEventRegistered(HashData(lower.data(), lower.size(), 0));
}

bool CEventSystem::AddReference(u16 index)
{
    CScopedMutexLock lock(m_Mutex);
    SEventRecord& e = m_Records[index];
    if (e.m_References >= MAX_RECORD_REFERENCES)
    {
        VD_LOG_ERROR("EVENT", "Event \"%s\" has too many references", e.GetName());
        return false;
    }
    ++e.m_References;
    return true;
}

void CEventSystem::ReleaseRecord(u16 index)
{
    CScopedMutexLock lock(m_Mutex);
    SEventRecord& e = m_Records[index];
    VD_ASSERT(e.m_References > 0);
    if (e.m_References <= 0 || --e.m_References > 0)
        return;
    if (e.m_IsInSendLoop)
    {
        // Its handler loop is still walking the list: the send frees the record when the loop ends.
        e.m_CompactPending |= FREE_PENDING;
        return;
    }
    if (m_UnregisterHook)
        m_UnregisterHook(e.GetName());
    const u64 key = SEventId(e.m_NameHash, e.m_EventNameSpace).GetPacked();
    u16* link = IndexFind(key);
    VD_ASSERT(link && "evh");
    if (link)
    {
        VD_ASSERT(&m_Records[m_Index[*link].m_Record] == &e && "&e == this");
        IndexRemove(key);
    }
    Free(e.m_Handlers);
    e.m_Handlers = nullptr;
    e.m_CompactPending = 0;
    e.m_NameHash = u32(ms_iFirstFree << 4) | 1;
    ms_iFirstFree = index;
}

void CEventSystem::BlockEvent(u32 hash, i32 name_space)
{
    if (name_space == -1)
    {
        m_Blocked->m_Hashes.insert(hash);
        m_HasBlockedHashes = true;
    }
    else
        m_Blocked->m_Pairs.insert({name_space, hash});
}

void CEventSystem::UnblockEvent(u32 hash, i32 name_space)
{
    if (name_space == -1)
    {
        m_Blocked->m_Hashes.erase(hash);
        m_HasBlockedHashes = !m_Blocked->m_Hashes.empty();
    }
    else
        m_Blocked->m_Pairs.erase({name_space, hash});
}

bool CEventSystem::IsEventBlocked(u32 hash, i32 name_space) const
{
    if (name_space == -1)
        return m_Blocked->m_Hashes.count(hash) != 0;
    return m_Blocked->m_Pairs.count({name_space, hash}) != 0;
}

// ---- Records: handlers and sending -------------------------------------------------------------

const char* SEventRecord::GetName() const
{
    return LookupEventName(m_NameHash, nullptr, 0);
}

u32 SEventRecord::GetHandlerCount() const
{
    return m_Handlers ? m_Handlers->m_Size : 0;
}

static u64 HandlerListSize(u32 count)
{
    return 8 + u64(count) * sizeof(CEventHandler*);
}

bool SEventRecord::AddHandler(CEventHandler* handler)
{
    VD_ASSERT(!m_IsInSendLoop);
    // The send loop walks the list in place: it must not move under it.
    if (m_IsInSendLoop)
        return false;
    const u32 size = GetHandlerCount();
    VD_ASSERT(size < 0xffff && "old_header->m_Size < 0xffff");
    if (size >= 0xffff)
        return false;
    CEventSystem* system = CEventSystem::Instance;
    if (!system->AddReference(system->GetRecordIndex(this)))
        return false;
    SHandlerList* list = static_cast<SHandlerList*>(Alloc(HandlerListSize(size + 1), 8));
    std::memset(list, 0, 8);
    if (m_Handlers)
        std::memcpy(list->m_Slots, m_Handlers->m_Slots, size * sizeof(CEventHandler*));
    list->m_Size = u16(size + 1);
    list->m_Slots[size] = handler;
    Free(m_Handlers);
    m_Handlers = list;
    return true;
}

void SEventRecord::RemoveHandler(CEventHandler* handler)
{
    const u32 size = GetHandlerCount();
    for (u32 i = 0; i < size; ++i)
        if (m_Handlers->m_Slots[i] == handler)
        {
            m_Handlers->m_Slots[i] = nullptr;
            if (m_IsInSendLoop)
                m_CompactPending |= 1;
            else
                CompactHandlers();
            return;
        }
}

void SEventRecord::CompactHandlers()
{
    const u32 size = GetHandlerCount();
    u32 kept = 0;
    for (u32 i = 0; i < size; ++i)
        if (m_Handlers->m_Slots[i])
            ++kept;
    if (kept == size)
        return;
    SHandlerList* list = nullptr;
    if (kept > 0)
    {
        list = static_cast<SHandlerList*>(Alloc(HandlerListSize(kept), 8));
        std::memset(list, 0, 8);
        list->m_Size = u16(kept);
        u32 out = 0;
        for (u32 i = 0; i < size; ++i)
            if (m_Handlers->m_Slots[i])
                list->m_Slots[out++] = m_Handlers->m_Slots[i];
    }
    Free(m_Handlers);
    m_Handlers = list;
}

void SEventRecord::Send(const SEventArguments& arguments)
{
    CEventSystem* system = CEventSystem::Instance;
    if (system->HasBlockedHashes() && system->IsEventBlocked(m_NameHash, -1))
        return;
    if (m_IsInSendLoop)
    {
        VD_LOG_ERROR("EVENT", "INFINITE LOOPS ARE NOT ALLOWED: '%s' (%u, %u)", NameOrUnknown(m_NameHash), m_NameHash,
                     m_EventNameSpace);
        return;
    }
    if (system->m_DebugHook)
        system->m_DebugHook(m_NameHash, m_EventNameSpace, m_Handlers ? 0 : 1);
    if (!m_Handlers)
        return;
    m_IsInSendLoop = 1;
    const u32 count = m_Handlers->m_Size;
    for (u32 i = 0; i < count; ++i)
        if (CEventHandler* handler = m_Handlers->m_Slots[i])
            handler->HandleEvent(this, arguments);
    m_IsInSendLoop = 0;
    if (m_CompactPending & 1)
        CompactHandlers();
    m_CompactPending &= u8(~1);
    if (m_CompactPending & FREE_PENDING)
    {
        // The last reference went during the loop: free the record now (unless it was taken again).
        m_CompactPending &= u8(~FREE_PENDING);
        if (m_References == 0 && system->AddReference(system->GetRecordIndex(this)))
            system->ReleaseRecord(system->GetRecordIndex(this));
    }
}

// ---- Handles -----------------------------------------------------------------------------------

SEventId CEvent::GetUnresolvedId(u32 i) const
{
    SEventId id;
    std::memcpy(&id, m_EventImpl + 4 + i * sizeof(SEventId), sizeof(SEventId));
    return id;
}

bool CEvent::IsPosted() const
{
    return m_EventImpl && !IsUnresolved() &&
           (HeaderFlags() & POSTED_FLAG);
}

u32 CEvent::GetSharedCount() const
{
    return m_EventImpl && !IsUnresolved() ? m_EventImpl[0] : 0;
}

CEvent::CEvent(const SEventId* ids, u32 count)
{
    if (count == 0 || count > 0xFFFF)
        return;
    m_EventImpl = static_cast<u8*>(Alloc(u64(count) * sizeof(SEventId) + 4, 16));
    const u16 head[2] = {0, u16(count)};
    std::memcpy(m_EventImpl, head, sizeof(head));
    std::memcpy(m_EventImpl + 4, ids, count * sizeof(SEventId));
}

CEvent::CEvent(const CEvent& other)
{
    if (!other.m_EventImpl)
        return;
    VD_ASSERT(!other.IsUnresolved() && "*a.m_EventImpl != 0");
    if (other.IsUnresolved())
        return;
    CEventSystem* system = CEventSystem::Instance;
    const u32 count = other.GetCount();
    u16 kept[MAX_HANDLE_EVENTS];
    u32 kept_count = 0;
    for (u32 i = 0; i < count; ++i)
        if (system->AddReference(other.GetIndex(i)))
            kept[kept_count++] = other.GetIndex(i);
    // A header shared by 255 handles (or one whose records refused a reference) is not shared further:
    // this copy gets a block of its own, so the count cannot wrap.
    if (kept_count == count && other.m_EventImpl[0] < 255)
    {
        m_EventImpl = other.m_EventImpl;
        ++m_EventImpl[0];
    }
    else if (kept_count > 0)
    {
        m_EventImpl = NewResolvedHeader(kept, kept_count);
        m_EventImpl[1] = u8(m_EventImpl[1] | (other.HeaderFlags() & POSTED_FLAG));
    }
}

CEvent& CEvent::operator=(const CEvent& other)
{
    if (this != &other)
    {
        CEvent temporary(other);
        std::swap(m_EventImpl, temporary.m_EventImpl);
    }
    return *this;
}

CEvent::~CEvent()
{
    Reset();
}

void CEvent::Reset()
{
    if (!m_EventImpl)
        return;
    if (IsUnresolved())
    {
        Free(m_EventImpl);
        m_EventImpl = nullptr;
        return;
    }
    CEventSystem* system = CEventSystem::Instance;
    const u32 count = GetCount();
    if (system)
        for (u32 i = 0; i < count; ++i)
            system->ReleaseRecord(GetIndex(i));
    if (--m_EventImpl[0] == 0)
        Free(m_EventImpl);
    m_EventImpl = nullptr;
}

void CEvent::Bind(const u16* indices, u32 count)
{
    if (count == 0)
        return;
    const u32 old_count = m_EventImpl ? GetCount() : 0;
    u32 accepted = count;
    if (old_count + count > MAX_HANDLE_EVENTS)
    {
        // A handle holds at most 127 events: the rest are reported and their references given back.
        VD_ASSERT(old_count + count <= MAX_HANDLE_EVENTS && "header->m_Size");
        accepted = MAX_HANDLE_EVENTS - old_count;
        for (u32 i = accepted; i < count; ++i)
            CEventSystem::Instance->ReleaseRecord(indices[i]);
        if (accepted == 0)
            return;
    }
    if (!m_EventImpl)
    {
        m_EventImpl = NewResolvedHeader(indices, accepted);
        return;
    }
    const u32 new_count = old_count + accepted;
    if (m_EventImpl[0] == 1 && ResolvedBlockSize(new_count) == ResolvedBlockSize(old_count))
    {
        std::memcpy(HeaderIndices(m_EventImpl) + old_count, indices, accepted * sizeof(u16));
        // Keeps a posted flag that another thread sets meanwhile.
        std::atomic_ref<u8> flags(m_EventImpl[1]);
        u8 old_flags = flags.load(std::memory_order_relaxed);
        while (!flags.compare_exchange_weak(old_flags, u8((old_flags & POSTED_FLAG) | new_count),
                                            std::memory_order_relaxed))
        {
        }
        return;
    }
    // A new block for this handle only; copies sharing the old one keep their binding.
    u8* header = static_cast<u8*>(Alloc(ResolvedBlockSize(new_count), 8));
    header[0] = 1;
    header[1] = u8((HeaderFlags() & POSTED_FLAG) | new_count);
    std::memcpy(HeaderIndices(header), HeaderIndices(m_EventImpl), old_count * sizeof(u16));
    std::memcpy(HeaderIndices(header) + old_count, indices, accepted * sizeof(u16));
    if (--m_EventImpl[0] == 0)
        Free(m_EventImpl);
    m_EventImpl = header;
}

void CEvent::RegisterByName(const char* names, u64 signature, bool receive)
{
    Reset();
    if (!names || !*names)
    {
        VD_LOG_ERROR("EVENT", "Trying to register an empty event!");
        return;
    }
    SEventId ids[CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME];
    const u32 count = ParseEventNames(names, ids, CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME);
    CEventSystem* system = CEventSystem::Instance;
    u16 indices[CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME];
    u32 bound = 0;
    for (u32 i = 0; i < count; ++i)
    {
        if (SEventRecord* record = system->FindOrCreateRecord(ids[i], signature, receive))
        {
            indices[bound++] = system->GetRecordIndex(record);
            continue;
        }
        if (system->m_DebugHook)
            system->m_DebugHook(ids[i].m_NameHash, 0, 2);
        VD_LOG_VERBOSE("EVENT", "Failed to register event: %s (%u, %u)", LookupEventName(ids[i].m_NameHash, nullptr, 0),
                       ids[i].m_NameHash, 0u);
    }
    Bind(indices, bound);
}

void CEvent::RegisterIds(u32 count, const SEventId* ids, u64 signature, bool receive, bool reset)
{
    VD_ASSERT(count < CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME && "numevents < MAX_EVENTS_TO_REGISTER_AT_TIME");
    if (count > CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME)
        count = CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME;
    if (reset)
        Reset();
    CEventSystem* system = CEventSystem::Instance;
    u16 indices[CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME];
    u32 bound = 0;
    for (u32 i = 0; i < count; ++i)
    {
        SEventRecord* record = system->FindOrCreateRecord(ids[i], signature, receive);
        if (!record)
        {
            VD_LOG_VERBOSE("EVENT", "Failed to register event: <unknown> (%u, %u) %s", ids[i].m_NameHash,
                           ids[i].m_NameSpace, receive ? "RECEIVE" : "SEND");
            continue;
        }
        const u16 index = system->GetRecordIndex(record);
        bool twice = false;
        for (u32 j = 0; j < bound && !twice; ++j)
            twice = indices[j] == index;
        for (u32 j = 0; IsBound() && j < GetCount() && !twice; ++j)
            twice = GetIndex(j) == index;
        if (twice)
            VD_LOG_ERROR("EVENT", "Trying to register the same event twice (%u, %u)", ids[i].m_NameHash,
                         ids[i].m_NameSpace);
        indices[bound++] = index;
    }
    Bind(indices, bound);
}

void CEvent::RegisterPackedIds(u32 count, const u64* ids, u64 signature, bool receive, bool reset)
{
    SEventId unpacked[CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME];
    const u32 used = count < CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME ? count : CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME;
    for (u32 i = 0; i < used; ++i)
        unpacked[i] = SEventId(ids[i]);
    RegisterIds(count, unpacked, signature, receive, reset);
}

void CEvent::RegisterById(u32 hash, u64 signature, bool receive, bool reset)
{
    const SEventId id(hash, 0);
    RegisterIds(1, &id, signature, receive, reset);
}

void CEvent::RegisterReceiverById(u32 hash, bool reset)
{
    RegisterById(hash, EVENT_SIGNATURE_ANY, true, reset);
}

void NEvent::RegisterSenderById(CEvent** handle, u32 hash)
{
    if (handle && *handle)
        (*handle)->RegisterById(hash, EVENT_SIGNATURE_ANY, false, true);
}

void CEvent::RegisterFrom(const CEvent& other)
{
    if (!other.IsBound())
        return;
    CEventSystem* system = CEventSystem::Instance;
    u16 indices[MAX_HANDLE_EVENTS];
    u32 bound = 0;
    const u32 count = other.GetCount();
    for (u32 i = 0; i < count; ++i)
        if (system->AddReference(other.GetIndex(i)))
            indices[bound++] = other.GetIndex(i);
    Bind(indices, bound);
}

void CEvent::Send() const
{
    SendWithArguments(SEventArguments());
}

void CEvent::SendWithArguments(const SEventArguments& arguments) const
{
    if (!IsBound())
        return;
    CEventSystem* system = CEventSystem::Instance;
    // The header may change under a handler (the handle re-registered): read it afresh each time.
    for (u32 i = 0; m_EventImpl && !IsUnresolved() && i < GetCount(); ++i)
        system->GetRecord(GetIndex(i))->Send(arguments);
}

void CEvent::Post(const SEventArguments& arguments)
{
    if (!m_EventImpl)
        return;
    // Several threads may post one handle at once: the flag is set with one atomic step.
    if (!IsUnresolved())
        std::atomic_ref<u8>(m_EventImpl[1]).fetch_or(POSTED_FLAG, std::memory_order_relaxed);
    CEventSystem::Instance->PostEvent(this, arguments);
}

void CEvent::Send(CEvent* const* event)
{
    if (event && *event)
        (*event)->Send();
}

void CEvent::SendWithArguments(CEvent* const* event, const SEventArguments& arguments)
{
    if (event && *event)
        (*event)->SendWithArguments(arguments);
}

void CEvent::Post(CEvent* const* event, const SEventArguments& arguments)
{
    if (event && *event)
        (*event)->Post(arguments);
}

bool CEvent::Matches(const SEventRecord* record) const
{
    if (!record || !IsBound())
        return false;
    const u16 index = CEventSystem::Instance->GetRecordIndex(record);
    for (u32 i = 0; i < GetCount(); ++i)
        if (GetIndex(i) == index)
            return true;
    return false;
}

void CEvent::GetEventNames(char* buffer, u64 size) const
{
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    u64 used = 0;
    for (u32 i = 0; IsBound() && i < GetCount(); ++i)
    {
        const SEventRecord* record = CEventSystem::Instance->GetRecord(GetIndex(i));
        const char* name = LookupEventName(record->m_NameHash, nullptr, 0);
        const i32 written = SNPrintf(buffer + used, size - used, "%s%s", i ? " " : "", name ? name : "(null)");
        if (written < 0 || u64(written) >= size - used)
        {
            buffer[used] = 0; // a name that does not fit is left out whole
            return;
        }
        used += u64(written);
    }
}

void CEvent::GetText(std::string& out) const
{
    out.clear();
    for (u32 i = 0; IsBound() && i < GetCount(); ++i)
    {
        const char* name = LookupEventName(CEventSystem::Instance->GetRecord(GetIndex(i))->m_NameHash, nullptr, 0);
        if (i)
            out += ' ';
        out += name ? name : "(null)";
    }
}

void NEvent::DeleteEvent(CEvent** event)
{
    if (!event || !*event)
        return;
    if ((*event)->IsPosted() && CEventSystem::Instance)
        CEventSystem::Instance->QueueDestroy(*event);
    else
        delete *event;
    *event = nullptr;
}

void NEvent::SendEventById(u32 hash)
{
    const SEventId id(hash, 0);
    CEventSystem::Instance->SendEvents(&id, 1, SEventArguments());
}

void NEvent::SendEventsByName(const char* names)
{
    SEventId ids[64];
    const u32 count = ParseEventNames(names, ids, 64);
    CEventSystem::Instance->SendEvents(ids, count, SEventArguments());
}

void NEvent::PostEvent(u32 hash)
{
    PostEventByHash(hash);
}

void PostEventByName(const char* names)
{
    SEventId ids[CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME];
    const u32 count = ParseEventNames(names, ids, CEventSystem::MAX_EVENTS_TO_REGISTER_AT_TIME);
    if (count == 0)
        return;
    // The dispatch owns and frees the unresolved handle.
    CEvent* event = new CEvent(ids, count);
    CEventSystem::Instance->PostEvent(event, SEventArguments());
}

void PostEventByHash(u32 hash)
{
    const SEventId id(hash, 0);
    CEventSystem::Instance->PostEvent(new CEvent(&id, 1), SEventArguments());
}

// ---- Handlers ----------------------------------------------------------------------------------

static u64 SubscriptionBlockSize(u32 count)
{
    return ((u64(count) + 1) * 2 + 7) & ~u64(7);
}

CEventHandler::~CEventHandler()
{
    CEventSystem* system = CEventSystem::Instance;
    const u32 count = GetSubscriptionCount();
    for (u32 i = 0; system && i < count; ++i)
    {
        const u16 index = m_Subscriptions[1 + i];
        system->GetRecord(index)->RemoveHandler(this);
        system->ReleaseRecord(index);
    }
    Free(m_Subscriptions);
    m_Subscriptions = nullptr;
}

i32 CEventHandler::FindSubscription(u16 index) const
{
    const u32 count = GetSubscriptionCount();
    for (u32 i = 0; i < count; ++i)
        if (m_Subscriptions[1 + i] == index)
            return i32(i);
    return -1;
}

void CEventHandler::AddSubscriptions(u32 count, const u16* indices)
{
    if (count == 0)
        return;
    const u32 old_count = GetSubscriptionCount();
    const u32 new_count = old_count + count;
    if (!m_Subscriptions || SubscriptionBlockSize(new_count) != SubscriptionBlockSize(old_count))
    {
        u16* list = static_cast<u16*>(Alloc(SubscriptionBlockSize(new_count), 8));
        if (m_Subscriptions)
            std::memcpy(list + 1, m_Subscriptions + 1, old_count * sizeof(u16));
        Free(m_Subscriptions);
        m_Subscriptions = list;
    }
    std::memcpy(m_Subscriptions + 1 + old_count, indices, count * sizeof(u16));
    m_Subscriptions[0] = u16(new_count);
}

bool CEventHandler::RemoveSubscription(u16 index)
{
    const i32 position = FindSubscription(index);
    if (position < 0)
        return false;
    const u32 count = GetSubscriptionCount() - 1;
    if (count == 0)
    {
        Free(m_Subscriptions);
        m_Subscriptions = nullptr;
        return true;
    }
    m_Subscriptions[1 + position] = m_Subscriptions[1 + count];
    if (SubscriptionBlockSize(count) != SubscriptionBlockSize(count + 1))
    {
        u16* list = static_cast<u16*>(Alloc(SubscriptionBlockSize(count), 8));
        std::memcpy(list + 1, m_Subscriptions + 1, count * sizeof(u16));
        Free(m_Subscriptions);
        m_Subscriptions = list;
    }
    m_Subscriptions[0] = u16(count);
    return true;
}

void CEventHandler::Subscribe(const CEvent& handle)
{
    Unsubscribe(handle);
    if (!handle.IsBound())
        return;
    CEventSystem* system = CEventSystem::Instance;
    u16 collected[MAX_HANDLE_EVENTS];
    u32 collected_count = 0;
    for (u32 i = 0; i < handle.GetCount(); ++i)
    {
        const u16 index = handle.GetIndex(i);
        // Only the subscriptions left over after the unsubscribe above count as doubles: a list
        // that names an event twice subscribes twice, and unsubscribing it removes both.
        if (FindSubscription(index) >= 0)
        {
            VD_LOG_WARNING("EVENT", "BAD!!! something fishy in event.cpp::Subscribe");
            continue;
        }
        VD_ASSERT(collected_count < 128 && "handle_count < 128");
        if (system->GetRecord(index)->AddHandler(this))
            collected[collected_count++] = index;
    }
    AddSubscriptions(collected_count, collected);
}

void CEventHandler::Unsubscribe(const CEvent& handle)
{
    if (!handle.IsBound())
        return;
    CEventSystem* system = CEventSystem::Instance;
    for (u32 i = 0; handle.IsBound() && i < handle.GetCount(); ++i)
    {
        const u16 index = handle.GetIndex(i);
        if (RemoveSubscription(index))
        {
            system->GetRecord(index)->RemoveHandler(this);
            system->ReleaseRecord(index);
        }
    }
}

void CEventHandler::SubscribeToId(CEvent& handle, u32 hash)
{
    Unsubscribe(handle);
    handle.RegisterReceiverById(hash, true);
    Subscribe(handle);
}

void CEventHandler::SubscribeTo(CEvent& handle, const char* names)
{
    Unsubscribe(handle);
    handle.RegisterByName(names, EVENT_SIGNATURE_ANY, true);
    Subscribe(handle);
}

void CEventHandler::SubscribeByName(CEvent& handle, const char* names)
{
    Unsubscribe(handle);
    handle.RegisterByName(names, EVENT_SIGNATURE_GAME_OBJECT_RECEIVER, true);
    Subscribe(handle);
}

CEventHandler::Relay::Relay(u32 hash_in, u32 hash_out)
{
    SubscribeToId(m_In, hash_in);
    m_Out.RegisterById(hash_out, EVENT_SIGNATURE_ANY, false, true);
}

void CEventHandler::Relay::HandleEvent(const SEventRecord*, const SEventArguments& arguments)
{
    m_Out.SendWithArguments(arguments);
}

// ---- Posting and dispatch ----------------------------------------------------------------------

void CEventSystem::PostEvent(CEvent* event, const SEventArguments& arguments)
{
    if (!event)
        return;
    if (!m_Dispatch || (m_ImmediateDispatch.load(std::memory_order_acquire) &&
                        ThreadGetCurrentID() == m_DispatchThread.load(std::memory_order_relaxed)))
    {
        // The final drain of a dispatch (or a system without rings) sends at once on the dispatching thread.
        DispatchEntry(event, arguments);
        return;
    }
    u32 position = 0;
    u32 used = 0;
    const bool reserved = m_Dispatch->Reserve(&position, &used);
    if (used > u32(f32(m_Dispatch->m_Capacity) * 0.8f))
        VD_LOG_ERROR("EVENT", "Event dispatch buffer nearly full! consider growing the buffer(CEventSystem constructor parameter)");
    if (!reserved)
    {
        // A full ring drops this post (the game goes on); an unresolved handle belonged to the ring.
        VD_LOG_ERROR("EVENT", "Event dispatch buffer overrun (game will crash now)! Increase size of buffer (CEventSystem constructor parameter)");
        m_DroppedPosts.fetch_add(1);
        if (event->IsUnresolved())
            delete event;
        return;
    }
    SPostedEvent& entry = m_Dispatch->At(position);
    entry.m_Payload = arguments;
    // The release store publishes the payload written before it to the dispatching thread.
    entry.m_Event.store(event, std::memory_order_release);
}

void* CEventSystem::AllocPostedArguments(u32 size)
{
    const u64 rounded = (u64(size) + 15) & ~u64(15);
    VD_ASSERT_MSG(rounded < m_EventArgumentsBufferCapacity / 10, "event wants to reserve a large block");
    if (rounded >= m_EventArgumentsBufferCapacity / 10 || rounded == 0)
        return nullptr;
    u32 used = m_ArgumentsUsed.load(std::memory_order_relaxed);
    for (;;)
    {
        if (used + rounded > u32(f32(m_EventArgumentsBufferCapacity) * 0.8f))
            VD_LOG_ERROR("EVENT", "Argument buffer for posted events nearly full! Consider growing the buffer");
        if (used + rounded > m_EventArgumentsBufferCapacity)
        {
            VD_LOG_ERROR("EVENT", "Argument buffer overflow for posted events! Game will crash now!");
            m_DroppedPosts.fetch_add(1);
            return nullptr;
        }
        if (m_ArgumentsUsed.compare_exchange_weak(used, u32(used + rounded), std::memory_order_acq_rel))
            return m_ArgumentBuffer + used;
    }
}

void CEventSystem::DispatchEntry(CEvent* event, const SEventArguments& arguments)
{
    if (!event)
        return;
    if (event->IsUnresolved())
    {
        for (u32 i = 0; i < event->GetCount(); ++i)
        {
            const SEventId id = event->GetUnresolvedId(i);
            if (SEventRecord* record = FindRecord(id.m_NameHash, id.m_NameSpace))
                record->Send(arguments);
        }
        // The dispatch owns a posted unresolved handle; a handle sent meanwhile still is one.
        VD_ASSERT_TEXT(event->IsUnresolved(), "*m_EventImpl == 0");
        delete event;
        return;
    }
    event->SendWithArguments(arguments);
}

void CEventSystem::DispatchUntil(u32 target)
{
    while (m_Dispatch->m_Read.load(std::memory_order_relaxed) != target)
    {
        SEventArguments arguments;
        CEvent* event = m_Dispatch->Take(&arguments);
        DispatchEntry(event, arguments);
    }
}

void CEventSystem::DestroyUntil(u32 target)
{
    while (m_EventImplDestroyArray->m_Read.load(std::memory_order_relaxed) != target)
    {
        SNoPayload none;
        delete m_EventImplDestroyArray->Take(&none);
    }
}

void CEventSystem::DispatchPostedEvents()
{
    if (!m_Dispatch)
        return;
    m_DispatchThread.store(ThreadGetCurrentID(), std::memory_order_relaxed);
    const u32 destroy_end = m_EventImplDestroyArray->m_Write.load(std::memory_order_acquire);
    size_t overflow_end = 0;
    {
        CScopedMutexLock lock(m_Blocked->m_OverflowMutex);
        overflow_end = m_Blocked->m_DestroyOverflow.size();
    }
    for (u32 pass = 0; pass < 3; ++pass)
    {
        const u32 write = m_Dispatch->m_Write.load(std::memory_order_acquire);
        if (m_Dispatch->m_Read.load(std::memory_order_relaxed) == write)
            break;
        DispatchUntil(write);
    }
    m_ImmediateDispatch.store(true, std::memory_order_release);
    for (;;)
    {
        const u32 write = m_Dispatch->m_Write.load(std::memory_order_acquire);
        if (m_Dispatch->m_Read.load(std::memory_order_relaxed) == write)
            break;
        DispatchUntil(write);
    }
    m_ImmediateDispatch.store(false, std::memory_order_release);
    DestroyUntil(destroy_end);
    if (overflow_end > 0)
    {
        std::vector<CEvent*> doomed;
        {
            CScopedMutexLock lock(m_Blocked->m_OverflowMutex);
            std::vector<CEvent*>& overflow = m_Blocked->m_DestroyOverflow;
            doomed.assign(overflow.begin(), overflow.begin() + overflow_end);
            overflow.erase(overflow.begin(), overflow.begin() + overflow_end);
        }
        for (CEvent* event : doomed)
            delete event;
    }
    m_ArgumentsUsed.exchange(0);
}

void CEventSystem::QueueDestroy(CEvent* event)
{
    if (!event)
        return;
    u32 position = 0;
    if (!m_EventImplDestroyArray || !m_EventImplDestroyArray->Reserve(&position))
    {
        VD_ASSERT_MSG(false, "CEventSystem::m_EventImplDestroyArray buffer overrun. Increase size of buffer (CEventSystem constructor parameter)");
        // Kept aside and destroyed after the next dispatch, like the ring's own entries.
        CScopedMutexLock lock(m_Blocked->m_OverflowMutex);
        m_Blocked->m_DestroyOverflow.push_back(event);
        return;
    }
    m_EventImplDestroyArray->At(position).m_Event.store(event, std::memory_order_release);
}

void CEventSystem::SendEvents(const SEventId* ids, u32 count, const SEventArguments& arguments)
{
    for (u32 i = 0; i < count; ++i)
        if (SEventRecord* record = FindRecord(ids[i].m_NameHash, ids[i].m_NameSpace))
            record->Send(arguments);
}

// ---- Dump --------------------------------------------------------------------------------------

void CEventSystem::DumpEvents()
{
    CScopedMutexLock lock(m_Mutex);
    SFile* file = FileOpenWrite("event_dump.txt");
    if (!file)
    {
        VD_LOG_ERROR("EVENT", "Could not write dump file");
        return;
    }
    std::map<std::string, i32> counts;
    for (u32 bucket = 0; bucket < INDEX_BUCKETS; ++bucket)
        for (u16 entry = m_Buckets[bucket]; entry != INDEX_NONE; entry = m_Index[entry].m_Next)
        {
            const char* name = m_Records[m_Index[entry].m_Record].GetName();
            const char* cut = std::strrchr(name, '/');
            if (!cut)
                cut = std::strrchr(name, ':');
            ++counts[cut ? cut : name];
        }
    const char* rule = "-----------------------\n";
    FilePrintf(file, "Total count:  %d (cache: %d)\n", i32(counts.size()), i32(m_IndexCount));
    FilePrintf(file, "%s", rule);
    FilePrintf(file, "%zd / %zd handles used (%zd%%)\n", ssize_t(m_IndexCount), ssize_t(MAX_REGISTERED_EVENTS),
               ssize_t(u64(m_IndexCount) * 100 / MAX_REGISTERED_EVENTS));
    FilePrintf(file, "%s", rule);
    for (i32 block = 0; block < 2; ++block)
    {
        i32 total = 0;
        for (const auto& [name, count] : counts)
            if ((block == 0) == (count > 1))
            {
                FilePrintf(file, "%s  \t\t -  %d \n", name.c_str(), count);
                total += count;
            }
        FilePrintf(file, "Total count so far:  %d \n", total);
        FilePrintf(file, "%s", rule);
    }
    FileClose(file);
}
