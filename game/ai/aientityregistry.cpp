// The AI entity registry: dense records, a slot map with generations, a free-slot stack, per-type
// indexes and the sorted alias map, all in one block sized once for the capacity.
#include "game/ai/aientityregistry.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
u32 SlotOf(u32 handle)
{
    return handle >> 16;
}

u16 GenerationOf(u32 handle)
{
    return u16(handle & 0xFFFFu);
}

u32 DenseIndex(const SAiEntityRegistry* reg, const SAiEntityInstance* record)
{
    return u32(record - reg->m_Entities);
}

// First alias whose id is not below `value`.
u32 LowerBound(const SAiEntityRegistry* reg, u64 value)
{
    u32 low = 0, high = reg->m_AliasCount;
    while (low < high)
    {
        const u32 middle = (low + high) / 2;
        if (reg->m_Aliases[middle].m_Id.Value() < value)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const char* const s_TypeNames[] = {"Named point",          "Character",        "Vehicle",        "Spline",
                                   "Area of operations",   "Cover Point",      "Context Action", "External Behavior Tree",
                                   "AI Entity Proxy",      "Animal Interest",  "Animal Group"};
} // namespace

void AiEntityRegistryCreate(SAiEntityRegistry* reg, u32 capacity)
{
    VD_ASSERT(capacity <= 0xFFFFu);
    *reg = SAiEntityRegistry();
    const u64 entities = sizeof(SAiEntityInstance) * u64(capacity);
    const u64 handles = 4ull * capacity;
    const u64 aliases = sizeof(SAiEntityAlias) * u64(capacity);
    const u64 free_slots = 4ull * capacity;
    const u64 indexes = 2ull * capacity * E_AIEI_COUNT;
    const u64 total = entities + handles + aliases + free_slots + indexes;
    u8* block = static_cast<u8*>(AllocatorAlloc(AllocatorGetDefault(), total, 16));
    VD_ASSERT(block);
    if (!block)
        return;
    memset(block, 0, total);
    reg->m_Block = block;
    reg->m_Entities = reinterpret_cast<SAiEntityInstance*>(block);
    reg->m_HandleMap = reinterpret_cast<u32*>(block + entities);
    reg->m_Aliases = reinterpret_cast<SAiEntityAlias*>(block + entities + handles);
    reg->m_FreeSlots = reinterpret_cast<u32*>(block + entities + handles + aliases);
    u16* index = reinterpret_cast<u16*>(block + entities + handles + aliases + free_slots);
    for (u32 t = 0; t < E_AIEI_COUNT; ++t)
        reg->m_TypeIndex[t].m_Indices = index + u64(t) * capacity;
    for (u32 i = 0; i < capacity; ++i)
        reg->m_FreeSlots[i] = i;
    reg->m_Capacity = capacity;
    reg->m_Generation = 1;
    reg->m_Lock = new CMutex();
}

void AiEntityRegistryDestroy(SAiEntityRegistry* reg)
{
    if (reg->m_Block)
        AllocatorFree(AllocatorGetDefault(), reg->m_Block);
    delete reg->m_Lock;
    *reg = SAiEntityRegistry();
}

bool AiEntityVerifyMappings(const SAiEntityRegistry* reg)
{
    for (u32 i = 0; i < reg->m_Count; ++i)
        if ((reg->m_HandleMap[reg->m_Entities[i].m_HandleSlot] >> 16) != i)
            return false;
    return true;
}

u32 AiEntityAllocate(SAiEntityRegistry* reg)
{
    if (!reg->m_Lock)
        return AI_ENTITY_INVALID_HANDLE;
    CScopedMutexLock lock(*reg->m_Lock);
    reg->m_Generation = u16(reg->m_Generation + 1);
    if (reg->m_Generation == 0)
        reg->m_Generation = 1;
    if (reg->m_Count >= reg->m_Capacity)
    {
        VD_LOG_ERROR("AI", "Entity array is full.");
        return AI_ENTITY_INVALID_HANDLE;
    }
    const u32 slot = reg->m_FreeSlots[reg->m_FreeTop] & 0xFFFFu;
    ++reg->m_FreeTop;
    const u32 dense = reg->m_Count;
    ++reg->m_Count;
    reg->m_HandleMap[slot] = (dense << 16) | reg->m_Generation;
    reg->m_Entities[dense].m_HandleSlot = u16(slot);
    reg->m_Entities[dense].m_GroupId = 0;
    VD_ASSERT_TEXT(AiEntityVerifyMappings(reg), "VerifyMappings(reg)");
    return (slot << 16) | reg->m_Generation;
}

SAiEntityInstance* AiEntityAllocateRecord(SAiEntityRegistry* reg, u32* out_handle)
{
    const u32 handle = AiEntityAllocate(reg);
    SAiEntityInstance* record = GetAiEntityDataByHandle(reg, handle);
    if (record)
        *out_handle = handle;
    return record;
}

SAiEntityInstance* GetAiEntityDataByHandle(const SAiEntityRegistry* reg, u32 handle)
{
    if (!reg || !AiEntityIsHandleInRange(reg, handle))
        return nullptr;
    const u32 word = reg->m_HandleMap[SlotOf(handle)];
    if ((word & 0xFFFFu) != GenerationOf(handle))
        return nullptr;
    return reg->m_Entities + (word >> 16);
}

bool AiEntityIsHandleInRange(const SAiEntityRegistry* reg, u32 handle)
{
    return GenerationOf(handle) != 0 && SlotOf(handle) < reg->m_Capacity;
}

u32 AiEntityGetHandle(const SAiEntityRegistry* reg, const SAiEntityInstance* record)
{
    return (u32(record->m_HandleSlot) << 16) | (reg->m_HandleMap[record->m_HandleSlot] & 0xFFFFu);
}

void AiEntityFree(SAiEntityRegistry* reg, u32 handle)
{
    if (!reg->m_Lock)
        return;
    CScopedMutexLock lock(*reg->m_Lock);
    SAiEntityInstance* record = GetAiEntityDataByHandle(reg, handle);
    if (!record)
        return;
    const u32 slot = SlotOf(handle);
    const u32 dense = DenseIndex(reg, record);
    AiEntityTypeIndexRemove(reg, record);
    reg->m_HandleMap[slot] &= 0xFFFF0000u;
    --reg->m_Count;
    if (dense != reg->m_Count)
    {
        const SAiEntityInstance& moved = reg->m_Entities[reg->m_Count];
        *record = moved;
        reg->m_HandleMap[record->m_HandleSlot] = (dense << 16) | (reg->m_HandleMap[record->m_HandleSlot] & 0xFFFFu);
        if (record->m_Type >= 0 && record->m_Type < E_AIEI_COUNT &&
            record->m_TypeArrayIndex < reg->m_TypeIndex[record->m_Type].m_TypeCount)
            reg->m_TypeIndex[record->m_Type].m_Indices[record->m_TypeArrayIndex] = u16(dense);
    }
    --reg->m_FreeTop;
    reg->m_FreeSlots[reg->m_FreeTop] = slot;
    VD_ASSERT_TEXT(AiEntityVerifyMappings(reg), "VerifyMappings(reg)");
}

SAiEntityInstance* AiEntityGetByTypeIndex(SAiEntityRegistry* reg, i32 type, u32 position)
{
    if (type < 0 || type >= E_AIEI_COUNT || position >= reg->m_TypeIndex[type].m_TypeCount)
        return nullptr;
    return reg->m_Entities + reg->m_TypeIndex[type].m_Indices[position];
}

void AiEntityTypeIndexAdd(SAiEntityRegistry* reg, SAiEntityInstance* record)
{
    const u32 dense = DenseIndex(reg, record);
    VD_ASSERT_TEXT(dense < reg->m_Capacity, "entity_index >= 0 && entity_index < reg->m_Capacity");
    if (record->m_Type < 0 || record->m_Type >= E_AIEI_COUNT || dense >= reg->m_Capacity)
        return;
    SAiEntityTypeIndex& index = reg->m_TypeIndex[record->m_Type];
    index.m_Indices[index.m_TypeCount] = u16(dense);
    record->m_TypeArrayIndex = index.m_TypeCount;
    ++index.m_TypeCount;
}

void AiEntityTypeIndexRemove(SAiEntityRegistry* reg, SAiEntityInstance* record)
{
    const u32 dense = DenseIndex(reg, record);
    VD_ASSERT_TEXT(dense < reg->m_Capacity, "entity_index >= 0 && entity_index < reg->m_Capacity");
    if (record->m_Type < 0 || record->m_Type >= E_AIEI_COUNT)
        return;
    SAiEntityTypeIndex& index = reg->m_TypeIndex[record->m_Type];
    // A record never added to its index (allocated but not registered) has nothing to remove.
    if (record->m_TypeArrayIndex >= index.m_TypeCount || index.m_Indices[record->m_TypeArrayIndex] != dense)
        return;
    const u16 last = u16(index.m_TypeCount - 1);
    if (record->m_TypeArrayIndex != last)
    {
        const u16 moved = index.m_Indices[last];
        index.m_Indices[record->m_TypeArrayIndex] = moved;
        reg->m_Entities[moved].m_TypeArrayIndex = record->m_TypeArrayIndex;
    }
    index.m_TypeCount = last;
}

u32 AiEntityAddAlias(SAiEntityRegistry* reg, SAiObjectId id, u32 handle)
{
    if (reg->m_AliasCount >= reg->m_Capacity)
        return E_AIALIAS_FULL;
    if (!AiEntityIsHandleInRange(reg, handle))
        return E_AIALIAS_INVALID_HANDLE;
    CScopedMutexLock lock(*reg->m_Lock);
    const u64 value = id.Value();
    const u32 at = LowerBound(reg, value);
    if (at < reg->m_AliasCount && reg->m_Aliases[at].m_Id.Value() == value)
        return reg->m_Aliases[at].m_Handle == handle ? E_AIALIAS_OK : E_AIALIAS_TAKEN;
    memmove(reg->m_Aliases + at + 1, reg->m_Aliases + at, sizeof(SAiEntityAlias) * (reg->m_AliasCount - at));
    reg->m_Aliases[at] = {id, handle};
    ++reg->m_AliasCount;
    if (SAiEntityInstance* record = GetAiEntityDataByHandle(reg, handle))
        record->m_Flags |= AI_ENTITY_FLAG_HAS_ALIAS;
    return E_AIALIAS_OK;
}

void AiEntityRemoveAlias(SAiEntityRegistry* reg, SAiObjectId id, u32 handle)
{
    if (!AiEntityIsHandleInRange(reg, handle))
        return;
    CScopedMutexLock lock(*reg->m_Lock);
    const u64 value = id.Value();
    const u32 at = LowerBound(reg, value);
    if (at >= reg->m_AliasCount || reg->m_Aliases[at].m_Id.Value() != value || reg->m_Aliases[at].m_Handle != handle)
        return;
    memmove(reg->m_Aliases + at, reg->m_Aliases + at + 1, sizeof(SAiEntityAlias) * (reg->m_AliasCount - at - 1));
    --reg->m_AliasCount;
    if (SAiEntityInstance* record = GetAiEntityDataByHandle(reg, handle))
        record->m_Flags &= ~AI_ENTITY_FLAG_HAS_ALIAS;
}

u32 AiEntityFindByAlias(SAiEntityRegistry* reg, SAiObjectId id)
{
    if (!reg->m_Lock)
        return AI_ENTITY_INVALID_HANDLE;
    CScopedMutexLock lock(*reg->m_Lock);
    const u64 value = id.Value();
    const u32 at = LowerBound(reg, value);
    return at < reg->m_AliasCount && reg->m_Aliases[at].m_Id.Value() == value ? reg->m_Aliases[at].m_Handle
                                                                                : AI_ENTITY_INVALID_HANDLE;
}

namespace
{
bool Valid(const SAiEntityInstance* record)
{
    return record && (record->m_Flags & AI_ENTITY_FLAG_VALID);
}

const IAiEntityProxy* Proxy(const SAiEntityInstance* record)
{
    return static_cast<const IAiEntityProxy*>(record->m_Payload.m_Object);
}
} // namespace

bool AiEntityGetPosition(f32 out[3], const SAiEntityInstance* record)
{
    if (!Valid(record))
        return false;
    switch (record->m_Type)
    {
    case E_AIEI_NAMED_POINT:
    case E_AIEI_CHARACTER:
    case E_AIEI_VEHICLE:
    case E_AIEI_SPLINE:
    case E_AIEI_COVER_POINT:
    case E_AIEI_CONTEXT_ACTION:
        memcpy(out, record->m_Payload.m_Transform + 12, 12);
        return true;
    case E_AIEI_AREA_OF_OPERATIONS:
    case E_AIEI_EXTERNAL_BEHAVIOR_TREE:
    case E_AIEI_ANIMAL_INTEREST:
        memcpy(out, record->m_Payload.m_Position, 12);
        return true;
    case E_AIEI_AI_ENTITY_PROXY:
        return Proxy(record) && Proxy(record)->GetPosition(out);
    default:
        VD_ASSERT(false);
        return false;
    }
}

bool AiEntityGetTransform(f32 out[16], const SAiEntityInstance* record)
{
    if (!Valid(record))
        return false;
    switch (record->m_Type)
    {
    case E_AIEI_NAMED_POINT:
    case E_AIEI_CHARACTER:
    case E_AIEI_VEHICLE:
    case E_AIEI_SPLINE:
    case E_AIEI_COVER_POINT:
    case E_AIEI_CONTEXT_ACTION:
        memcpy(out, record->m_Payload.m_Transform, 64);
        return true;
    case E_AIEI_AI_ENTITY_PROXY:
        return Proxy(record) && Proxy(record)->GetTransform(out);
    case E_AIEI_ANIMAL_GROUP:
        // Only the translation row: the rows of the axes keep what the caller's matrix held.
        memcpy(out + 12, record->m_Payload.m_Position, 12);
        out[15] = 1.0f;
        return true;
    case E_AIEI_EXTERNAL_BEHAVIOR_TREE:
        VD_ASSERT(false);
        return false;
    default:
        return false;
    }
}

bool AiEntityGetVelocity(f32 out[3], const SAiEntityInstance* record)
{
    if (!Valid(record))
        return false;
    switch (record->m_Type)
    {
    case E_AIEI_NAMED_POINT:
    case E_AIEI_CHARACTER:
    case E_AIEI_VEHICLE:
        memcpy(out, record->m_Payload.m_Velocity, 12);
        return true;
    case E_AIEI_ANIMAL_GROUP:
        VD_ASSERT(false);
        return false;
    default:
        return false;
    }
}

bool AiEntityGetHealthPoints(i32* out, const SAiEntityInstance* record)
{
    if (!Valid(record))
        return false;
    switch (record->m_Type)
    {
    case E_AIEI_CHARACTER:
    case E_AIEI_VEHICLE:
        *out = record->m_Payload.m_LiveHealth;
        return true;
    case E_AIEI_AI_ENTITY_PROXY:
        return Proxy(record) && Proxy(record)->GetHealthPoints(out);
    case E_AIEI_ANIMAL_GROUP:
        VD_ASSERT(false);
        return false;
    default:
        return false;
    }
}

const char* AiEntityGetTypeName(i32 type)
{
    const bool known = type >= 0 && type < i32(sizeof(s_TypeNames) / sizeof(s_TypeNames[0]));
    VD_ASSERT_TEXT(known, "type >= 0 && type < (int)(sizeof(names) / sizeof(names[0]))");
    return known ? s_TypeNames[type] : "";
}

void AiEntityDrawCounts(const SAiEntityRegistry* reg, AiEntityDrawText draw, void* user)
{
    u32 counts[E_AIEI_COUNT] = {};
    for (u32 i = 0; i < reg->m_Count; ++i)
        if (reg->m_Entities[i].m_Type >= 0 && reg->m_Entities[i].m_Type < E_AIEI_COUNT)
            ++counts[reg->m_Entities[i].m_Type];
    static const f32 yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    static const f32 red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    static const f32 white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 y = 0.05f;
    draw(0.05f, y, 0.75f, yellow, "AI Entity Count", user);
    y += 0.03f;
    char line[96];
    snprintf(line, sizeof(line), "Total: %d / %d", i32(reg->m_Count), i32(reg->m_Capacity));
    const f32 fill = reg->m_Capacity ? f32(reg->m_Count) / f32(reg->m_Capacity) : 0.0f;
    draw(0.05f, y, 0.67f, fill >= 0.9f ? red : (fill >= 0.7f ? yellow : white), line, user);
    y += 0.025f;
    for (i32 t = 0; t < E_AIEI_COUNT; ++t)
    {
        snprintf(line, sizeof(line), "%s: %d", s_TypeNames[t], i32(counts[t]));
        draw(0.05f, y, 0.67f, white, line, user);
        y += 0.025f;
    }
}
