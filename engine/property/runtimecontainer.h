// Runtime property containers: the compact read-only "RTPC" blocks game data arrives in, with
// properties found by hashed name (sorted layout, version 1, or hashed layout, version 2).
#pragma once

#include <cstring>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/property/objectid.h"
#include "engine/property/variant.h"
#include "libs/corelibs/base/types.h"

constexpr u32 RUNTIME_CONTAINER_MAGIC = 0x43505452; // "RTPC"
constexpr u32 RUNTIME_CONTAINER_SORTED = 1;
constexpr u32 RUNTIME_CONTAINER_HASHED = 2;
constexpr u32 RUNTIME_CONTAINER_FILE_HEADER_SIZE = 8;
constexpr u32 RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE = 12;
constexpr u32 RUNTIME_CONTAINER_PROPERTY_SIZE = 9;
/// Deepest instance nesting a block may have to pass validation.
constexpr u32 RUNTIME_CONTAINER_MAX_DEPTH = 256;

/// Little-endian reads at any alignment (property entries are 9 bytes apart).
inline u32 RuntimeContainerReadU32(const u8* p)
{
    u32 value;
    std::memcpy(&value, p, 4);
    return value;
}
inline u16 RuntimeContainerReadU16(const u8* p)
{
    u16 value;
    std::memcpy(&value, p, 2);
    return value;
}

/// A property cursor into a block: a null entry means "not found". The hashed flag is set when the
/// entry was found through a version-2 hash table.
struct SRuntimeContainerProperty
{
    const u8* m_Block = nullptr;
    const u8* m_Entry = nullptr;
    u8 m_Hashed = 0;

    bool IsValid() const { return m_Entry != nullptr; }
    u32 GetNameHash() const { return m_Entry ? RuntimeContainerReadU32(m_Entry) : 0; }
    /// The variant type number, 0 for a null entry.
    u32 GetType() const { return m_Entry ? m_Entry[8] : 0; }
    /// The raw value field: the value of integers and floats, the data offset of every other type.
    u32 GetValueField() const { return m_Entry ? RuntimeContainerReadU32(m_Entry + 4) : 0; }

    // Typed getters. A wrong type reports "GetType() == T_VARIANT_..." and yields 0, null or nothing.
    i32 GetInt() const;
    f32 GetFloat() const;
    /// The zero-terminated text inside the block.
    const char* GetString() const;
    const f32* GetVec2() const;
    const f32* GetVec3() const;
    const f32* GetVec4() const;
    /// Copies the 64 bytes into `matrix`; false (matrix unchanged) on a wrong type.
    bool GetMatrix(CMatrix4f& matrix) const;
    /// The 16 floats inside the block.
    const f32* GetMatrix() const;
    const SObjectID* GetObjectID() const;
    /// Element count and a pointer to the first element inside the block.
    u32 GetInts(const i32** first) const;
    u32 GetFloats(const f32** first) const;
    u32 GetBytes(const u8** first) const;
    u32 GetEvents(const SVariantEventId** first) const;
    /// The elements copied into a caller's vector.
    void GetInts(std::vector<i32>& values) const;
    void GetFloats(std::vector<f32>& values) const;
    void GetBytes(std::vector<u8>& values) const;
    void GetEvents(std::vector<SVariantEventId>& values) const;

private:
    bool CheckType(u32 type) const;
    u32 GetArray(u32 type, const u8** first) const;
};

/// An instance of a block: {first byte of the block, instance header}. A null header is an empty
/// instance. The block must outlive it.
struct SRuntimeContainerInstance
{
    const u8* m_Block = nullptr;
    const u8* m_Header = nullptr;

    /// The root instance of a block (its header follows the 8-byte file header).
    static SRuntimeContainerInstance Root(const void* block);

    bool IsValid() const { return m_Header != nullptr; }
    u32 GetNameHash() const { return m_Header ? RuntimeContainerReadU32(m_Header) : 0; }
    u32 GetDataOffset() const { return m_Header ? RuntimeContainerReadU32(m_Header + 4) : 0; }
    /// Entries of the property table (in version 2 the slots, empty ones included).
    u32 GetPropertySlotCount() const { return m_Header ? RuntimeContainerReadU16(m_Header + 8) : 0; }
    u32 GetChildCount() const { return m_Header ? RuntimeContainerReadU16(m_Header + 10) : 0; }
    /// Number of properties present: version 2 reads the count behind the child table.
    u32 GetPropertyCount() const;

    /// The property of that name hash, or a null cursor. Allocation-free, callable from any thread.
    SRuntimeContainerProperty FindProperty(u32 name_hash) const;
    /// The property of that name hash when it holds a value of `type` (a T_VARIANT_ value), else a null
    /// cursor: settings readers keep their defaults for a missing or wrongly typed property.
    SRuntimeContainerProperty FindTypedProperty(u32 name_hash, u32 type) const
    {
        const SRuntimeContainerProperty property = FindProperty(name_hash);
        return property.GetType() == type ? property : SRuntimeContainerProperty{};
    }
    /// The child of that name hash (bisection), or an empty instance.
    SRuntimeContainerInstance FindChild(u32 name_hash) const;
    /// The child at a table position (below GetChildCount).
    SRuntimeContainerInstance GetChild(u32 index) const;
    /// The first child whose integer property `property_hash` equals `value`; a child without such an
    /// integer property counts as having 0.
    bool FindChildByIntProperty(u32 property_hash, i32 value, SRuntimeContainerInstance* child) const;

    /// Calls f (SRuntimeContainerProperty) for every entry in table order, skipping empty version-2 slots.
    template <class F>
    void ForEachProperty(F&& f) const
    {
        const u8* entry = GetPropertyTable();
        u8 hashed = IsHashed() ? 1 : 0;
        for (u32 i = 0, count = GetPropertySlotCount(); i < count; ++i, entry += RUNTIME_CONTAINER_PROPERTY_SIZE)
        {
            if (hashed && RuntimeContainerReadU32(entry) == 0)
                continue;
            f(SRuntimeContainerProperty{m_Block, entry, hashed});
        }
    }

    const u8* GetPropertyTable() const { return m_Header ? m_Block + GetDataOffset() : nullptr; }
    /// Start of the child table; null when there are no children.
    const u8* GetChildTable() const;
    bool IsHashed() const;

private:
    u32 GetChildTableOffset() const;
};

/// True when the block's version word is 2.
bool IsHashedLayout(const void* block);
/// True when the block's first u32 is the "RTPC" magic.
bool IsRuntimeContainer(const void* block);

/// Interpolation search over a sorted range of 9-byte entries; returns the entry where the search
/// stopped (the caller compares its hash) or `end`.
const u8* FindPropertyInterpolated(const u8* first, const u8* end, u32 name_hash);

#define VD_RUNTIME_CONTAINER_CHECK_LIST(X)                                                                   \
    X(E_RUNTIME_CONTAINER_VALID, 0)                                                                          \
    X(E_RUNTIME_CONTAINER_TOO_SMALL, 1)                                                                      \
    X(E_RUNTIME_CONTAINER_BAD_MAGIC, 2)                                                                      \
    X(E_RUNTIME_CONTAINER_BAD_VERSION, 3)                                                                    \
    X(E_RUNTIME_CONTAINER_MISALIGNED, 4)                                                                     \
    X(E_RUNTIME_CONTAINER_OUT_OF_BOUNDS, 5)                                                                  \
    X(E_RUNTIME_CONTAINER_BAD_TYPE, 6)                                                                       \
    X(E_RUNTIME_CONTAINER_UNTERMINATED_STRING, 7)                                                            \
    X(E_RUNTIME_CONTAINER_TOO_DEEP, 8)                                                                       \
    X(E_RUNTIME_CONTAINER_TOO_MANY_INSTANCES, 9)

enum ERuntimeContainerCheck : i32
{
#define VD_RUNTIME_CONTAINER_CHECK_ENUM(name, value) name = value,
    VD_RUNTIME_CONTAINER_CHECK_LIST(VD_RUNTIME_CONTAINER_CHECK_ENUM)
#undef VD_RUNTIME_CONTAINER_CHECK_ENUM
};

const char* RuntimeContainerCheckName(i32 check);

/// Checks a block once when it is loaded, so that lookups need no checks afterwards: magic, version 1
/// or 2, a 4-byte aligned address, every table, count, offset and value inside the `size` bytes,
/// type numbers up to 14, terminated strings, bounded nesting and instance count.
ERuntimeContainerCheck RuntimeContainerValidate(const void* block, u64 size);

/// Writes a standalone block (into an empty vector) whose root is a copy of `source` and its sub-tree,
/// with every table kept as it is; version 2 when the source block is version 2, else 1.
bool WriteRuntimeContainer(std::vector<u8>& target, const SRuntimeContainerInstance& source);
