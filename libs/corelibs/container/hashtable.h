// THashTable: a chained hash table of integer keys with a fixed bucket count, an entry pool addressed
// by 16- or 32-bit ids and a free list; storage from the default allocator or from the caller.
#pragma once

#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/container/array.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/types.h"

/// Hash table from integer keys K (in practice hashed names) to values V, with entry ids of type I
/// (u16: at most 65535 entries, or u32). The bucket of a key is key modulo the bucket count; new
/// entries go to the front of their chain. Entry ids stay valid while the entry is in the table, also
/// across pool growth; value pointers do not survive growth. Not thread-safe.
template <typename K, typename V, typename I = u16>
struct THashTable
{
    static_assert(std::is_same_v<I, u16> || std::is_same_v<I, u32>, "entry ids are 16 or 32 bits");
    static_assert(std::is_integral_v<K>, "keys are integers");

    static constexpr I THASHTABLE_INVALID_ID = std::numeric_limits<I>::max();

    /// One pool entry: the key, the next entry of its chain or of the free list, the value.
    struct SEntry
    {
        K m_Key;
        I m_Next;
        V m_Value;
    };

    I* m_HashTable;
    SEntry* m_ChainPool;
    I m_HashTableLength;
    I m_FreeChain;
    I m_ChainPoolSize;
    I m_UnusedChains;
    I m_Count;
    u16 m_UserAllocated : 1;
    u16 m_Dirty : 1;

    /// An empty user-allocated table: one empty bucket, no pool. Lookups work; inserts fail until
    /// SetUserAllocatedMemory gives it memory (or Init gives it its own).
    THashTable() { SetEmpty(); }

    /// Init (length, capacity).
    THashTable(u64 length, u64 capacity)
    {
        SetEmpty();
        Init(length, capacity);
    }

    ~THashTable() { FreeStorage(); }

    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    THashTable(THashTable&& other) noexcept
    {
        TakeFields(other);
        other.SetEmpty();
    }

    THashTable& operator=(THashTable&& other) noexcept
    {
        if (this != &other)
        {
            FreeStorage();
            TakeFields(other);
            other.SetEmpty();
        }
        return *this;
    }

    /// Bytes a caller block needs for `length` buckets and `capacity` entries: the bucket array rounded
    /// up to a multiple of 16, then the pool.
    static u64 GetUserAllocatedSizeRequired(u64 length, u64 capacity)
    {
        return ((length * sizeof(I) + 15) & ~u64(15)) + capacity * sizeof(SEntry);
    }

    /// Gives the table `length` buckets and a pool of `capacity` entries of its own from the default
    /// allocator, dropping whatever it held.
    void Init(u64 length, u64 capacity)
    {
        FreeStorage();
        SetEmpty();
        VD_VERIFY_OR(length > 0, length = 1);
        length = ClampToIds(length);
        capacity = ClampToIds(capacity);
        SAllocator* allocator = AllocatorGetDefault();
        I* buckets = static_cast<I*>(AllocatorAlloc(allocator, length * sizeof(I), sizeof(I)));
        SEntry* pool = nullptr;
        if (capacity)
            pool = static_cast<SEntry*>(AllocatorAlloc(allocator, capacity * sizeof(SEntry), alignof(SEntry)));
        if (!buckets || (capacity && !pool))
        {
            // Left empty and owning nothing, so inserts fail cleanly.
            AllocatorFree(allocator, buckets);
            AllocatorFree(allocator, pool);
            return;
        }
        FillInvalid(buckets, length);
        m_HashTable = buckets;
        m_ChainPool = pool;
        m_HashTableLength = I(length);
        m_ChainPoolSize = I(capacity);
        m_UnusedChains = I(capacity);
        m_UserAllocated = 0;
    }

    /// Lays the table out in a caller block (at least GetUserAllocatedSizeRequired bytes, aligned for
    /// the entries). The first time the table is empty and the result is null; later the pool is
    /// copied (ids unchanged, `capacity` not below the current pool), the chains kept or rebuilt for a
    /// new length, and the previous block is returned for the caller to free. A refused block is
    /// returned unused.
    void* SetUserAllocatedMemory(u64 length, u64 capacity, void* user_allocated, u64 user_allocated_size)
    {
        VD_VERIFY_OR(m_UserAllocated != 0, return user_allocated);
        VD_VERIFY_OR(length > 0, return user_allocated);
        VD_VERIFY_OR(user_allocated_size >= GetUserAllocatedSizeRequired(length, capacity),
                     return user_allocated);
        VD_VERIFY_TEXT_OR(reinterpret_cast<uintptr_t>(user_allocated) % alignof(SEntry) == 0,
                          "((uintptr) user_allocated) % ALIGNOF(SEntry) == 0", return user_allocated);
        VD_VERIFY_OR(user_allocated != static_cast<void*>(m_HashTable), return nullptr);
        length = ClampToIds(length);
        capacity = ClampToIds(capacity);
        I* buckets = static_cast<I*>(user_allocated);
        SEntry* pool = reinterpret_cast<SEntry*>(static_cast<u8*>(user_allocated) +
                                                 GetUserAllocatedSizeRequired(length, 0));
        m_Dirty = 1;
        if (m_HashTable == EmptyBucket())
        {
            FillInvalid(buckets, length);
            m_HashTable = buckets;
            m_ChainPool = pool;
            m_HashTableLength = I(length);
            m_FreeChain = THASHTABLE_INVALID_ID;
            m_ChainPoolSize = I(capacity);
            m_UnusedChains = I(capacity);
            m_Count = 0;
            return nullptr;
        }
        VD_VERIFY_OR(capacity >= m_ChainPoolSize, return user_allocated);
        MovePool(pool);
        m_ChainPool = pool;
        I* previous = m_HashTable;
        if (length == m_HashTableLength)
        {
            std::memcpy(buckets, previous, length * sizeof(I));
        }
        else
        {
            FillInvalid(buckets, length);
            Relink(previous, m_HashTableLength, buckets, I(length));
        }
        m_HashTable = buckets;
        m_HashTableLength = I(length);
        m_UnusedChains = I(m_UnusedChains + (capacity - m_ChainPoolSize));
        m_ChainPoolSize = I(capacity);
        return previous;
    }

    /// The value stored under the key, or null.
    V* Find(K key)
    {
        for (I id = m_HashTable[BucketOf(key, m_HashTableLength)]; id != THASHTABLE_INVALID_ID;
             id = m_ChainPool[id].m_Next)
        {
            if (m_ChainPool[id].m_Key == key)
                return &m_ChainPool[id].m_Value;
        }
        return nullptr;
    }
    const V* Find(K key) const { return const_cast<THashTable*>(this)->Find(key); }

    /// Stores the value under the key (an existing key gets the new value) and returns where it is
    /// stored. A full pool grows first (to 8 entries when below 4, else twice, at most the id range);
    /// when no entry can be had, logs "OUT OF MEMORY", reports, leaves the table as it was and
    /// returns null.
    V* Insert(K key, const V& value)
    {
        m_Dirty = 1;
        if (m_Count == m_ChainPoolSize)
        {
            // The value may live in the pool that growth replaces.
            V copy(value);
            u64 grown = m_ChainPoolSize < 4 ? 8 : u64(m_ChainPoolSize) * 2;
            if (grown > THASHTABLE_INVALID_ID)
                grown = THASHTABLE_INVALID_ID;
            if (grown > m_ChainPoolSize)
                GrowChainPool(grown);
            return Store(key, copy);
        }
        return Store(key, value);
    }

    /// Insert under the name some callers use.
    V* Set(K key, const V& value) { return Insert(key, value); }

    /// Removes the key's entry and puts it on the free list; true when the key was present.
    bool Remove(K key)
    {
        I* link = &m_HashTable[BucketOf(key, m_HashTableLength)];
        for (I id = *link; id != THASHTABLE_INVALID_ID; id = *link)
        {
            SEntry& entry = m_ChainPool[id];
            if (entry.m_Key == key)
            {
                *link = entry.m_Next;
                entry.m_Value.~V();
                FreeEntry(id);
                --m_Count;
                m_Dirty = 1;
                return true;
            }
            link = &entry.m_Next;
        }
        return false;
    }

    /// Empties the table; the memory stays.
    void Clear()
    {
        DestroyValues();
        m_Dirty = 1;
        m_Count = 0;
        m_FreeChain = THASHTABLE_INVALID_ID;
        m_UnusedChains = m_ChainPoolSize;
        if (m_HashTable != EmptyBucket())
            FillInvalid(m_HashTable, m_HashTableLength);
    }

    /// Grows the pool of a table that owns its memory to `capacity` entries, keeping every id.
    void GrowChainPool(u64 capacity)
    {
        VD_VERIFY_OR(capacity > m_ChainPoolSize, return);
        VD_VERIFY_OR(m_UserAllocated == 0, return);
        capacity = ClampToIds(capacity);
        if (capacity <= m_ChainPoolSize)
            return;
        m_Dirty = 1;
        SAllocator* allocator = AllocatorGetDefault();
        SEntry* pool = static_cast<SEntry*>(AllocatorAlloc(allocator, capacity * sizeof(SEntry), alignof(SEntry)));
        if (!pool)
            return;
        MovePool(pool);
        AllocatorFree(allocator, m_ChainPool);
        m_ChainPool = pool;
        m_UnusedChains = I(m_UnusedChains + (capacity - m_ChainPoolSize));
        m_ChainPoolSize = I(capacity);
    }

    /// Gives a table that owns its memory `length` buckets and relinks every entry.
    void Rehash(u64 length)
    {
        VD_VERIFY_OR(m_UserAllocated == 0, return);
        VD_VERIFY_OR(length > 0, return);
        length = ClampToIds(length);
        SAllocator* allocator = AllocatorGetDefault();
        I* buckets = static_cast<I*>(AllocatorAlloc(allocator, length * sizeof(I), sizeof(I)));
        if (!buckets)
            return;
        FillInvalid(buckets, length);
        Relink(m_HashTable, m_HashTableLength, buckets, I(length));
        AllocatorFree(allocator, m_HashTable);
        m_HashTable = buckets;
        m_HashTableLength = I(length);
        m_Dirty = 1;
    }

    /// Frees what the table owns and leaves it empty and user-allocated (Init makes it usable again).
    void Release()
    {
        FreeStorage();
        SetEmpty();
    }

    // Iteration in bucket order. An iterator holds the bucket index in its high 32 bits and the entry
    // id in its low bits; the end is (bucket count, invalid id). The table must not change between
    // GetFirst and the GetNext calls.

    /// The first entry, or the end; starts an iteration (clears m_Dirty).
    u64 GetFirst()
    {
        m_Dirty = 0;
        if (m_HashTableLength == 0)
            return THASHTABLE_INVALID_ID;
        for (u64 slot = 0; slot < m_HashTableLength; ++slot)
        {
            if (m_HashTable[slot] != THASHTABLE_INVALID_ID)
                return MakeIterator(slot, m_HashTable[slot]);
        }
        return End();
    }

    /// The entry after `iterator`, or the end.
    u64 GetNext(u64 iterator) const
    {
        VD_VERIFY_OR(!m_Dirty, (void)0);
        const I current_entry = I(iterator);
        u64 hash_table_slot = iterator >> 32;
        VD_VERIFY_OR(current_entry != THASHTABLE_INVALID_ID, return End());
        VD_VERIFY_OR(hash_table_slot <= m_HashTableLength, return End());
        if (current_entry >= m_ChainPoolSize || hash_table_slot >= m_HashTableLength)
            return End();
        const I next = m_ChainPool[current_entry].m_Next;
        if (next != THASHTABLE_INVALID_ID)
            return MakeIterator(hash_table_slot, next);
        for (++hash_table_slot; hash_table_slot < m_HashTableLength; ++hash_table_slot)
        {
            if (m_HashTable[hash_table_slot] != THASHTABLE_INVALID_ID)
                return MakeIterator(hash_table_slot, m_HashTable[hash_table_slot]);
        }
        return End();
    }

    /// GetNext under the name some callers use.
    u64 Next(u64 iterator) const { return GetNext(iterator); }

    /// True while the iterator names an entry (not the end).
    static bool IsValid(u64 iterator) { return I(iterator) != THASHTABLE_INVALID_ID; }
    /// The entry id an iterator names.
    static I GetEntryId(u64 iterator) { return I(iterator); }

    /// Key and value of the entry an iterator names.
    K GetKey(u64 iterator) const { return EntryAt(I(iterator)).m_Key; }
    V* GetValue(u64 iterator) { return &EntryAt(I(iterator)).m_Value; }

private:
    static I* EmptyBucket()
    {
        // Shared by every empty table; only ever read, since an empty table has no entries to link.
        static I s_EmptyBucket = THASHTABLE_INVALID_ID;
        return &s_EmptyBucket;
    }

    static u64 ClampToIds(u64 n)
    {
        VD_VERIFY_OR(n <= THASHTABLE_INVALID_ID, n = THASHTABLE_INVALID_ID);
        return n;
    }

    static void FillInvalid(I* buckets, u64 length)
    {
        for (u64 i = 0; i < length; ++i)
            buckets[i] = THASHTABLE_INVALID_ID;
    }

    static u64 BucketOf(K key, I length)
    {
        typedef std::make_unsigned_t<K> UK;
        if constexpr (sizeof(UK) <= sizeof(u32))
            return u32(UK(key)) % u32(length);
        else
            return u64(UK(key)) % u64(length);
    }

    static u64 MakeIterator(u64 slot, I entry) { return (slot << 32) | u64(entry); }
    u64 End() const { return MakeIterator(m_HashTableLength, THASHTABLE_INVALID_ID); }

    SEntry& EntryAt(I id) const
    {
        VD_ASSERT_OR(id < m_ChainPoolSize, return Scratch());
        return m_ChainPool[id];
    }

    // Where a checked access goes after a reported bad id, so nothing outside the pool is touched.
    static SEntry& Scratch()
    {
        alignas(SEntry) static u8 s_Scratch[sizeof(SEntry)];
        return *reinterpret_cast<SEntry*>(s_Scratch);
    }

    void SetEmpty()
    {
        m_HashTable = EmptyBucket();
        m_ChainPool = nullptr;
        m_HashTableLength = 1;
        m_FreeChain = THASHTABLE_INVALID_ID;
        m_ChainPoolSize = 0;
        m_UnusedChains = 0;
        m_Count = 0;
        m_UserAllocated = 1;
        m_Dirty = 1;
    }

    void TakeFields(const THashTable& other)
    {
        m_HashTable = other.m_HashTable;
        m_ChainPool = other.m_ChainPool;
        m_HashTableLength = other.m_HashTableLength;
        m_FreeChain = other.m_FreeChain;
        m_ChainPoolSize = other.m_ChainPoolSize;
        m_UnusedChains = other.m_UnusedChains;
        m_Count = other.m_Count;
        m_UserAllocated = other.m_UserAllocated;
        m_Dirty = other.m_Dirty;
    }

    void FreeStorage()
    {
        DestroyValues();
        if (!m_UserAllocated)
        {
            SAllocator* allocator = AllocatorGetDefault();
            AllocatorFree(allocator, m_HashTable);
            AllocatorFree(allocator, m_ChainPool);
        }
    }

    // Takes the free list's head, else the lowest never-used entry; with neither, logs, reports and
    // returns the invalid id.
    I AllocateEntry()
    {
        if (m_FreeChain != THASHTABLE_INVALID_ID)
        {
            I id = m_FreeChain;
            m_FreeChain = m_ChainPool[id].m_Next;
            return id;
        }
        if (m_UnusedChains != 0)
            return I(m_ChainPoolSize - m_UnusedChains--);
        VD_LOG_ERROR("THashTable", "OUT OF MEMORY");
        VD_ASSERT(false);
        return THASHTABLE_INVALID_ID;
    }

    void FreeEntry(I entry)
    {
        VD_VERIFY_OR(entry != THASHTABLE_INVALID_ID, return);
        m_ChainPool[entry].m_Next = m_FreeChain;
        m_FreeChain = entry;
    }

    V* Store(K key, const V& value)
    {
        I* head = &m_HashTable[BucketOf(key, m_HashTableLength)];
        for (I id = *head; id != THASHTABLE_INVALID_ID; id = m_ChainPool[id].m_Next)
        {
            if (m_ChainPool[id].m_Key == key)
            {
                m_ChainPool[id].m_Value = value;
                return &m_ChainPool[id].m_Value;
            }
        }
        I id = AllocateEntry();
        if (id == THASHTABLE_INVALID_ID)
            return nullptr;
        ++m_Count;
        SEntry& entry = m_ChainPool[id];
        entry.m_Key = key;
        ::new (static_cast<void*>(&entry.m_Value)) V(value);
        entry.m_Next = *head;
        *head = id;
        return &entry.m_Value;
    }

    // Calls f (id) for every entry in the table.
    template <typename F>
    void ForEachLive(F&& f) const
    {
        if (m_Count == 0)
            return;
        for (u64 slot = 0; slot < m_HashTableLength; ++slot)
            for (I id = m_HashTable[slot]; id != THASHTABLE_INVALID_ID; id = m_ChainPool[id].m_Next)
                f(id);
    }

    void DestroyValues()
    {
        if constexpr (!std::is_trivially_destructible_v<V>)
            ForEachLive([this](I id) { m_ChainPool[id].m_Value.~V(); });
    }

    // Moves every entry handed out so far into `to` under the same id (the free list's links too).
    void MovePool(SEntry* to)
    {
        const u64 used = u64(m_ChainPoolSize) - m_UnusedChains;
        if (used == 0)
            return;
        if constexpr (std::is_trivially_copyable_v<V>)
        {
            std::memcpy(static_cast<void*>(to), m_ChainPool, used * sizeof(SEntry));
        }
        else
        {
            for (u64 id = 0; id < used; ++id)
            {
                to[id].m_Key = m_ChainPool[id].m_Key;
                to[id].m_Next = m_ChainPool[id].m_Next;
            }
            ForEachLive([this, to](I id) {
                ::new (static_cast<void*>(&to[id].m_Value)) V(std::move(m_ChainPool[id].m_Value));
                m_ChainPool[id].m_Value.~V();
            });
        }
    }

    // Links every entry of the old buckets' chains at the head of its bucket in the new array.
    void Relink(const I* old_buckets, I old_length, I* new_buckets, I new_length)
    {
        for (u64 slot = 0; slot < old_length; ++slot)
        {
            I id = old_buckets[slot];
            while (id != THASHTABLE_INVALID_ID)
            {
                SEntry& entry = m_ChainPool[id];
                I next = entry.m_Next;
                I* head = &new_buckets[BucketOf(entry.m_Key, new_length)];
                entry.m_Next = *head;
                *head = id;
                id = next;
            }
        }
    }
};

/// The name some callers use for the core table of u32 keys with 16-bit entry ids.
template <typename V>
using CIndexedHashTable = THashTable<u32, V, u16>;
