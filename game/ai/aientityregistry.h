// The AI entity registry: a fixed-capacity table of everything a behaviour tree can name (characters,
// vehicles, points, splines, areas, context actions, proxies, interests, groups), named by 32-bit
// entity handles (slot << 16 | generation) that resolve to nothing once the entity is gone.
#pragma once

#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/types.h"

struct SAllocator;

constexpr u32 AI_ENTITY_INVALID_HANDLE = 0;
constexpr u32 AI_ENTITY_REGISTRY_CAPACITY = 11264;

enum EAiEntityType : i32
{
    E_AIEI_NAMED_POINT = 0,
    E_AIEI_CHARACTER = 1,
    E_AIEI_VEHICLE = 2,
    E_AIEI_SPLINE = 3,
    E_AIEI_AREA_OF_OPERATIONS = 4,
    E_AIEI_COVER_POINT = 5,
    E_AIEI_CONTEXT_ACTION = 6,
    E_AIEI_EXTERNAL_BEHAVIOR_TREE = 7,
    E_AIEI_AI_ENTITY_PROXY = 8,
    E_AIEI_ANIMAL_INTEREST = 9,
    E_AIEI_ANIMAL_GROUP = 10,
    E_AIEI_COUNT = 11,
};

enum : u32
{
    AI_ENTITY_FLAG_VALID = 1u << 0,
    AI_ENTITY_FLAG_HAS_ALIAS = 1u << 1,
};

/// What an AI entity proxy answers about itself (its transform, position and health live with it).
class IAiEntityProxy
{
public:
    virtual ~IAiEntityProxy() = default;
    virtual bool GetTransform(f32 out[16]) const = 0;
    virtual bool GetPosition(f32 out[3]) const = 0;
    virtual bool GetHealthPoints(i32* out) const = 0;
};

/// Per-type data of an entity record. Types use the fields their owners keep: points, characters,
/// vehicles, splines, cover points and context actions a transform (row 3 the position); areas,
/// external trees, interests and groups a position; characters and vehicles velocity and health.
struct SAiEntityPayload
{
    f32 m_Transform[16];
    f32 m_InverseTransform[16];
    f32 m_Velocity[3];
    f32 m_Position[3];
    void* m_Object;             ///< the game object the entity stands for (proxy: its IAiEntityProxy)
    u32 m_VehicleHandle;        ///< character: the vehicle entity it occupies
    f32 m_Health;               ///< character, vehicle: health at registration, kept by the owner
    i16 m_LiveHealth;           ///< character, vehicle: the owner's current health points
    const f32* m_SplinePoints;  ///< spline: control points, four floats each
    u32 m_SplinePointCount;
};

struct SAiEntityInstance
{
    SAiEntityPayload m_Payload;
    i32 m_Type;
    u16 m_HandleSlot;
    u16 m_TypeArrayIndex;
    u32 m_GroupId;
    u32 m_Flags;
};

/// Object id of an alias: four 16-bit words, ordered as w0 << 48 | w1 << 32 | w2 << 16 | w3.
struct SAiObjectId
{
    u16 m_Words[4];
    u64 Value() const
    {
        return (u64(m_Words[0]) << 48) | (u64(m_Words[1]) << 32) | (u64(m_Words[2]) << 16) | u64(m_Words[3]);
    }
    /// Valid when one of the three name words is non-zero.
    bool IsValid() const { return (m_Words[0] | m_Words[1] | m_Words[2]) != 0; }
};

struct SAiEntityAlias
{
    SAiObjectId m_Id;
    u32 m_Handle;
};

struct SAiEntityTypeIndex
{
    u16* m_Indices;
    u16 m_TypeCount;
};

struct SAiEntityRegistry
{
    SAiEntityInstance* m_Entities = nullptr;
    u32* m_HandleMap = nullptr;
    u32* m_FreeSlots = nullptr;
    u16 m_FreeTop = 0;
    u16 m_Count = 0;
    SAiEntityAlias* m_Aliases = nullptr;
    u32 m_AliasCount = 0;
    SAiEntityTypeIndex m_TypeIndex[E_AIEI_COUNT] = {};
    u32 m_Capacity = 0;
    u16 m_Generation = 0;
    CMutex* m_Lock = nullptr;
    void* m_Block = nullptr;
};

/// Results of AiEntityAddAlias.
enum EAiEntityAliasResult : u32
{
    E_AIALIAS_OK = 0,
    E_AIALIAS_FULL = 1,
    E_AIALIAS_TAKEN = 2,
    E_AIALIAS_INVALID_HANDLE = 3,
};

/// Allocates every array for `capacity` entities (at most 65535: slots and dense indices are 16-bit).
void AiEntityRegistryCreate(SAiEntityRegistry* reg, u32 capacity);
/// Frees the arrays and clears the record.
void AiEntityRegistryDestroy(SAiEntityRegistry* reg);
/// A new handle, or 0 with "Entity array is full." when every record is in use (the generation still
/// advances). The record's payload, type and flags are the caller's to fill.
u32 AiEntityAllocate(SAiEntityRegistry* reg);
/// AiEntityAllocate and the new record; the handle is written only when a record comes back.
SAiEntityInstance* AiEntityAllocateRecord(SAiEntityRegistry* reg, u32* out_handle);
/// Releases an entity; a handle that does not resolve is ignored. The last record moves into the hole.
void AiEntityFree(SAiEntityRegistry* reg, u32 handle);
/// The record of a live handle, or null (null registry, 0, out of range or stale). Takes no lock.
SAiEntityInstance* GetAiEntityDataByHandle(const SAiEntityRegistry* reg, u32 handle);
/// Generation non-zero and slot below the capacity (generations are not compared).
bool AiEntityIsHandleInRange(const SAiEntityRegistry* reg, u32 handle);
u32 AiEntityGetHandle(const SAiEntityRegistry* reg, const SAiEntityInstance* record);
SAiEntityInstance* AiEntityGetByTypeIndex(SAiEntityRegistry* reg, i32 type, u32 position);
void AiEntityTypeIndexAdd(SAiEntityRegistry* reg, SAiEntityInstance* record);
void AiEntityTypeIndexRemove(SAiEntityRegistry* reg, SAiEntityInstance* record);
u32 AiEntityAddAlias(SAiEntityRegistry* reg, SAiObjectId id, u32 handle);
void AiEntityRemoveAlias(SAiEntityRegistry* reg, SAiObjectId id, u32 handle);
u32 AiEntityFindByAlias(SAiEntityRegistry* reg, SAiObjectId id);
/// Accessors by type; false (out untouched) without the valid bit or for a type without that datum.
bool AiEntityGetPosition(f32 out[3], const SAiEntityInstance* record);
bool AiEntityGetTransform(f32 out[16], const SAiEntityInstance* record);
bool AiEntityGetVelocity(f32 out[3], const SAiEntityInstance* record);
bool AiEntityGetHealthPoints(i32* out, const SAiEntityInstance* record);
/// Display name of a type ("Named point"); asserts on a type outside the table.
const char* AiEntityGetTypeName(i32 type);
/// Checks that every live record's slot maps back to it.
bool AiEntityVerifyMappings(const SAiEntityRegistry* reg);

/// One text line of the count overlay: position, scale and colour (RGBA).
typedef void (*AiEntityDrawText)(f32 x, f32 y, f32 scale, const f32 colour[4], const char* text, void* user);
/// Draws the count overlay through the given text routine.
void AiEntityDrawCounts(const SAiEntityRegistry* reg, AiEntityDrawText draw, void* user);
