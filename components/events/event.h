// Named events: event ids, typed argument records, shared event records, event handles that bind to
// records, handlers that subscribe to handles, and the process-wide event system that sends and posts.
#pragma once

#include <atomic>
#include <string>

#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/types.h"

class CEventSystem;

namespace NEvent
{
class CEvent;
class CEventHandler;

/// An event's identity: the lookup3 hash of its lower-cased name and a namespace (0 for named events).
struct SEventId
{
    u32 m_NameHash = 0;
    u32 m_NameSpace = 0;

    SEventId() = default;
    SEventId(u32 hash, u32 name_space) : m_NameHash(hash), m_NameSpace(name_space) {}
    /// From a packed value: the low word is the hash, the high word the namespace.
    explicit SEventId(u64 packed) : m_NameHash(u32(packed)), m_NameSpace(u32(packed >> 32)) {}
    u64 GetPacked() const { return (u64(m_NameSpace) << 32) | m_NameHash; }
    /// The hash values 0 and 0xDEADBEEF are never valid ids.
    bool IsValid() const { return m_NameHash != 0 && m_NameHash != 0xDEADBEEFu; }
};

/// Argument signature: one byte per argument slot (argument 1 lowest); low 7 bits the type code,
/// bit 7 "any type". 0xFF stands for no argument or any argument.
constexpr u64 EVENT_SIGNATURE_ANY = 0xFFFFFFFFFFull;
/// What game objects receive through SubscribeByName: argument 1 of type 0x17, any further arguments.
constexpr u64 EVENT_SIGNATURE_GAME_OBJECT_RECEIVER = 0x000000FFFFFFFF17ull;
constexpr u32 EVENT_MAX_ARGUMENTS = 5;
constexpr u8 EVENT_ARG_ANY_FLAG = 0x80;
constexpr u8 EVENT_ARG_TYPE_MASK = 0x7F;

/// Argument type codes (non-zero, below 0x7F).
enum EEventArgType : u8
{
    E_EVENT_ARG_BOOL = 1,
    E_EVENT_ARG_FLOAT = 2,
    E_EVENT_ARG_TEXT = 3,
    E_EVENT_ARG_U32 = 4,
    E_EVENT_ARG_INT = 5,
    E_EVENT_ARG_U64 = 6,
    E_EVENT_ARG_VEC3 = 7,
    E_EVENT_ARG_OBJECT = 11,
    E_EVENT_ARG_POINTER = 0x23,
};

/// The type code of an argument value type.
template <typename T> struct TEventArgType;
template <> struct TEventArgType<bool> { static constexpr u8 CODE = E_EVENT_ARG_BOOL; };
template <> struct TEventArgType<f32> { static constexpr u8 CODE = E_EVENT_ARG_FLOAT; };
template <> struct TEventArgType<const char*> { static constexpr u8 CODE = E_EVENT_ARG_TEXT; };
template <> struct TEventArgType<u32> { static constexpr u8 CODE = E_EVENT_ARG_U32; };
template <> struct TEventArgType<i32> { static constexpr u8 CODE = E_EVENT_ARG_INT; };
template <> struct TEventArgType<u64> { static constexpr u8 CODE = E_EVENT_ARG_U64; };
template <> struct TEventArgType<void*> { static constexpr u8 CODE = E_EVENT_ARG_POINTER; };

/// Signature of a list of argument types, for registrations: Signature<i32, f32>() = 0xFFFFFF0205.
template <typename... TArgs>
constexpr u64 Signature()
{
    u64 result = EVENT_SIGNATURE_ANY;
    u32 slot = 0;
    ((result = (result & ~(0xFFull << (8 * slot))) | (u64(TEventArgType<TArgs>::CODE) << (8 * slot)), ++slot), ...);
    return result;
}

/// The argument record of a send: the sender's signature and one pointer per argument (null when absent).
struct SEventArguments
{
    u64 m_Types = EVENT_SIGNATURE_ANY;
    const void* m_Pointers[EVENT_MAX_ARGUMENTS] = {};

    /// Type code in slot `index` (1-based).
    u8 GetType(u32 index) const { return u8(m_Types >> (8 * (index - 1))) & EVENT_ARG_TYPE_MASK; }

    /// Sets argument `index` (1 to 5) to point at `value`; a slot may be filled once.
    template <typename T>
    void Set(u32 index, const T* value)
    {
        VD_ASSERT(index >= 1 && index <= EVENT_MAX_ARGUMENTS);
        if (index < 1 || index > EVENT_MAX_ARGUMENTS)
            return;
        VD_ASSERT(m_Pointers[index - 1] == 0);
        const u32 shift = 8 * (index - 1);
        m_Types = (m_Types & ~(0xFFull << shift)) | (u64(TEventArgType<T>::CODE) << shift);
        m_Pointers[index - 1] = value;
    }

    /// True when argument `index` was sent with type T and a value.
    template <typename T>
    bool Has(u32 index) const
    {
        return index >= 1 && index <= EVENT_MAX_ARGUMENTS && GetType(index) == TEventArgType<T>::CODE &&
               m_Pointers[index - 1] != nullptr;
    }

    /// The value of argument `index`, or null (reported) when it was sent with another type.
    template <typename T>
    const T* Get(u32 index) const
    {
        const bool same = index >= 1 && index <= EVENT_MAX_ARGUMENTS && GetType(index) == TEventArgType<T>::CODE;
        VD_ASSERT_MSG(same, "Trying to read argument of different type then sent!");
        return same ? static_cast<const T*>(m_Pointers[index - 1]) : nullptr;
    }

    /// Reports values in slots past the first `count` that a receiver reads.
    void CheckArgumentCount(u32 count) const
    {
        for (u32 i = count; i < EVENT_MAX_ARGUMENTS; ++i)
            VD_ASSERT_MSG(m_Pointers[i] == nullptr, "More arguments sent than type can receive!");
    }
};

/// Handler list of a record: a header with the slot count, then the slots (null for removed ones).
struct SHandlerList
{
    u16 m_Size;
    u16 m_Pad[3];
    CEventHandler* m_Slots[1];
};

/// One registered event (index = position in the record table).
struct SEventRecord
{
    u64 m_TypeSender = 0;
    u64 m_TypeReceiver = 0;
    SHandlerList* m_Handlers = nullptr;
    u32 m_EventNameSpace = 0;
    /// The name hash; while the record is free, (next free index << 4) | 1.
    u32 m_NameHash = 0;
    i16 m_References = 0;
    u8 m_IsInSendLoop = 0;
    u8 m_CompactPending = 0;

    /// The event's name (never null: "0x%08X" of an unknown hash).
    const char* GetName() const;
    /// Sends the event at once to every handler.
    void Send(const SEventArguments& arguments);
    u32 GetHandlerCount() const;
    /// Adds a handler (one more reference); false when the record cannot take another reference.
    bool AddHandler(CEventHandler* handler);
    /// Clears the handler's slot (compacting now or after the running send loop).
    void RemoveHandler(CEventHandler* handler);
    void CompactHandlers();
};

/// The empty argument record.
inline SEventArguments EmptyArguments()
{
    return SEventArguments();
}

/// A handle bound to one or more event records through a header shared by its copies.
class CEvent
{
public:
    CEvent() = default;
    /// An unresolved handle holding ids, for posting only (the ids need not be registered yet).
    CEvent(const SEventId* ids, u32 count);
    CEvent(const CEvent& other);
    CEvent& operator=(const CEvent& other);
    ~CEvent();

    /// Binds to every name of the space-separated text (at most 128), for receiving or sending.
    void RegisterByName(const char* names, u64 signature, bool receive);
    /// Binds to a list of ids (fewer than 128); with `reset` the old binding goes first.
    void RegisterIds(u32 count, const SEventId* ids, u64 signature, bool receive, bool reset);
    /// As RegisterIds with packed ids (low word hash, high word namespace).
    void RegisterPackedIds(u32 count, const u64* ids, u64 signature, bool receive, bool reset);
    /// One id, namespace 0.
    void RegisterById(u32 hash, u64 signature, bool receive, bool reset);
    /// One id, namespace 0, any signature, for receiving.
    void RegisterReceiverById(u32 hash, bool reset);
    /// Also binds to every event the other handle is bound to.
    void RegisterFrom(const CEvent& other);

    /// Sends every bound event at once with the empty argument record.
    void Send() const;
    /// Sends every bound event at once, in binding order; nothing when unbound.
    void SendWithArguments(const SEventArguments& arguments) const;
    /// Queues this handle object with a copy of the record; it must live until the next dispatch.
    void Post(const SEventArguments& arguments);

    /// The owned-pointer forms: the handle behind `*event` (nothing when null).
    static void Send(CEvent* const* event);
    static void SendWithArguments(CEvent* const* event, const SEventArguments& arguments);
    static void Post(CEvent* const* event, const SEventArguments& arguments);

    /// True when the record is one of this handle's bound events; false for null or unbound.
    bool Matches(const SEventRecord* record) const;
    static bool Matches(const SEventRecord* record, const CEvent& handle) { return handle.Matches(record); }
    /// Releases the binding; the handle becomes unbound.
    void Reset();
    /// The names of the bound events joined by single spaces ("(null)" where none is known).
    void GetEventNames(char* buffer, u64 size) const;
    /// The same as a string, for logging.
    void GetText(std::string& out) const;

    bool IsBound() const { return m_EventImpl && GetCount() > 0 && !IsUnresolved(); }
    bool IsUnresolved() const { return m_EventImpl && m_EventImpl[0] == 0 && HeaderFlags() == 0; }
    /// Number of bound events (resolved) or held ids (unresolved).
    u32 GetCount() const
    {
        if (!m_EventImpl)
            return 0;
        if (IsUnresolved())
            return *reinterpret_cast<const u16*>(m_EventImpl + 2);
        return HeaderFlags() & 0x7F;
    }
    /// The header's count-and-posted byte; posts set its flag from any thread, so it is read atomically.
    u8 HeaderFlags() const { return std::atomic_ref<u8>(m_EventImpl[1]).load(std::memory_order_relaxed); }
    /// Record index of binding `i` (resolved handles).
    u16 GetIndex(u32 i) const { return reinterpret_cast<const u16*>(m_EventImpl + 2)[i]; }
    /// Id `i` of an unresolved handle.
    SEventId GetUnresolvedId(u32 i) const;
    bool IsPosted() const;
    /// Number of handles sharing the header (0 when unbound or unresolved).
    u32 GetSharedCount() const;

private:
    friend class ::CEventSystem;
    void Bind(const u16* indices, u32 count);
    u8* m_EventImpl = nullptr;
};

/// Registers a sending handle for one id (namespace 0, any signature, reset).
void RegisterSenderById(CEvent** handle, u32 hash);
/// Destroys an owned handle now, or after the next dispatch when it was posted; clears the pointer.
void DeleteEvent(CEvent** event);
/// Sends one id (namespace 0) with the empty record when it is registered.
void SendEventById(u32 hash);
/// Sends every named registered event at once with the empty record (at most 64 names).
void SendEventsByName(const char* names);
/// Posts one id (namespace 0) with the empty record for the next dispatch.
void PostEvent(u32 hash);

/// Base of event receivers.
class CEventHandler
{
public:
    CEventHandler() = default;
    virtual ~CEventHandler();
    CEventHandler(const CEventHandler&) = delete;
    CEventHandler& operator=(const CEventHandler&) = delete;

    /// Called for every send of a subscribed event.
    virtual void HandleEvent(const SEventRecord* record, const SEventArguments& arguments) = 0;

    /// Subscribes to every event bound to the handle, once per entry of the handle.
    void Subscribe(const CEvent& handle);
    /// Undoes Subscribe for every bound event this handler is subscribed to.
    void Unsubscribe(const CEvent& handle);
    /// Unsubscribes, re-registers the handle for receiving the one id, subscribes.
    void SubscribeToId(CEvent& handle, u32 hash);
    /// Unsubscribes, re-registers the handle for receiving the named events, subscribes.
    void SubscribeTo(CEvent& handle, const char* names);
    /// The game objects' form of SubscribeTo: the named events are registered with the receiver
    /// signature of a game object's payload (EVENT_SIGNATURE_GAME_OBJECT_RECEIVER).
    void SubscribeByName(CEvent& handle, const char* names);

    void AddSubscriptions(u32 count, const u16* indices);
    /// Removes one record index; false when absent.
    bool RemoveSubscription(u16 index);
    /// Position of the index in the subscription list, or -1.
    i32 FindSubscription(u16 index) const;
    u32 GetSubscriptionCount() const { return m_Subscriptions ? m_Subscriptions[0] : 0; }

    class Relay;

private:
    u16* m_Subscriptions = nullptr;
};

/// Forwards event a (received) as event b (sent).
class CEventHandler::Relay : public CEventHandler
{
public:
    Relay(u32 hash_in, u32 hash_out);
    void HandleEvent(const SEventRecord* record, const SEventArguments& arguments) override;

private:
    CEvent m_In;
    CEvent m_Out;
};
} // namespace NEvent

/// The process-wide event system: the record table and index, the posting ring and deferred destruction.
class CEventSystem
{
public:
    static constexpr u32 MAX_REGISTERED_EVENTS = 64512;
    static constexpr u32 MAX_EVENTS_TO_REGISTER_AT_TIME = 128;
    static constexpr u32 INDEX_BUCKETS = 4000;

    /// Capacities must be powers of two; a destroy capacity of 0 takes the dispatch capacity; a dispatch
    /// capacity of 0 creates no rings and no argument buffer.
    CEventSystem(u32 dispatch_capacity, u32 destroy_capacity);
    ~CEventSystem();
    CEventSystem(const CEventSystem&) = delete;
    CEventSystem& operator=(const CEventSystem&) = delete;

    static CEventSystem* Instance;

    /// Queues the handle with a copy of the record (sends at once during the final drain on the
    /// dispatching thread). A full ring reports and drops the post.
    void PostEvent(NEvent::CEvent* event, const NEvent::SEventArguments& arguments);
    /// Room of `size` bytes (rounded up to 16) in the posted-argument buffer, valid until the end of the
    /// next dispatch; null (reported) when the buffer is full or the block too large.
    void* AllocPostedArguments(u32 size);
    /// Sends everything posted since the last dispatch; destroys handles deleted before it.
    void DispatchPostedEvents();
    /// The same under the name some callers use.
    void DispatchEvents() { DispatchPostedEvents(); }
    /// Sends each listed id that is registered.
    void SendEvents(const NEvent::SEventId* ids, u32 count, const NEvent::SEventArguments& arguments);

    /// Registers one id (or adds a reference); null when it cannot be registered.
    NEvent::SEventRecord* FindOrCreateRecord(const NEvent::SEventId& id, u64 signature, bool receive);
    NEvent::SEventRecord* FindRecord(u32 hash, u32 name_space);
    bool IsEventRegistered(u32 hash);
    bool IsEventRegistered(const char* name);
    /// Namespace -1 blocks the hash in every namespace.
    void BlockEvent(u32 hash, i32 name_space);
    void UnblockEvent(u32 hash, i32 name_space);
    bool IsEventBlocked(u32 hash, i32 name_space) const;
    /// True when some hash is blocked in every namespace (sends then look it up).
    bool HasBlockedHashes() const { return m_HasBlockedHashes; }
    void SetNameDebugging(bool on) { m_NameDebugging = on; }
    /// While set, the history of sent events keeps their names (empty texts otherwise).
    bool IsNameDebugging() const { return m_NameDebugging; }

    /// Drops one reference of the record at `index`; frees it at 0.
    void ReleaseRecord(u16 index);
    /// Adds one reference to a registered record; false when its count is at the maximum.
    bool AddReference(u16 index);
    NEvent::SEventRecord* GetRecord(u16 index) { return &m_Records[index]; }
    u16 GetRecordIndex(const NEvent::SEventRecord* record) const { return u16(record - m_Records); }
    /// Number of registered events.
    u32 GetRegisteredCount() const { return m_IndexCount; }
    /// Head of the free list.
    u64 GetFirstFree() const { return ms_iFirstFree; }

    /// Writes "event_dump.txt": registered events counted by their short names.
    void DumpEvents();
    /// Queues an owned handle for destruction after the next dispatch.
    void QueueDestroy(NEvent::CEvent* event);

    /// Optional hooks.
    typedef void (*UnregisterHook)(const char* name);
    typedef void (*DebugHook)(u32 hash, u32 name_space, u32 kind);
    UnregisterHook m_UnregisterHook = nullptr;
    DebugHook m_DebugHook = nullptr;

    /// Number of posts dropped because a ring or the argument buffer was full.
    u32 GetDroppedPostCount() const { return m_DroppedPosts.load(); }

private:
    struct SIndexEntry
    {
        u64 m_Key;
        u16 m_Next;
        u16 m_Record;
    };
    struct SPostedEvent;
    struct SDestroySlot;
    template <typename TEntry> struct TRing;

    void DispatchEntry(NEvent::CEvent* event, const NEvent::SEventArguments& arguments);
    void DispatchUntil(u32 target);
    void DestroyUntil(u32 target);
    u16* IndexFind(u64 key);
    void IndexInsert(u64 key, u16 record);
    void IndexRemove(u64 key);
    void MergeSignature(NEvent::SEventRecord& record, u64 signature, bool receive);

    NEvent::SEventRecord* m_Records;
    u16 m_Buckets[INDEX_BUCKETS];
    SIndexEntry* m_Index;
    u16 m_IndexFree;
    u32 m_IndexCount = 0;
    u64 ms_iFirstFree = 0;
    CMutex m_Mutex;

    TRing<SPostedEvent>* m_Dispatch = nullptr;
    TRing<SDestroySlot>* m_EventImplDestroyArray = nullptr;
    u8* m_ArgumentBuffer = nullptr;
    u32 m_EventArgumentsBufferCapacity = 0;
    std::atomic<u32> m_ArgumentsUsed{0};
    std::atomic<u32> m_DroppedPosts{0};
    std::atomic<bool> m_ImmediateDispatch{false};
    std::atomic<u32> m_DispatchThread{0}; // read by posting threads
    bool m_NameDebugging = false;
    bool m_HasBlockedHashes = false;
    struct SBlockedSets;
    SBlockedSets* m_Blocked;
};

/// Posts the named events (parsed into an unresolved handle) with the empty record.
void PostEventByName(const char* names);
/// Posts one hashed event name with the empty record.
void PostEventByHash(u32 hash);
