// Typed property reads from the road settings containers: a missing property, or one of another type,
// leaves the value as it is.
#pragma once

#include <string>
#include <vector>

#include "engine/property/runtimecontainer.h"
#include "libs/corelibs/base/hash.h"

namespace NRoadSettings
{
enum EVariantType : u32
{
    E_VARIANT_INT = 1,
    E_VARIANT_FLOAT = 2,
    E_VARIANT_STRING = 3,
    E_VARIANT_BYTES = 11,
};

inline SRuntimeContainerProperty FindTyped(const SRuntimeContainerInstance& node, u32 hash, u32 type)
{
    return node.FindTypedProperty(hash, type);
}
inline bool ReadInt(const SRuntimeContainerInstance& node, u32 hash, i32& value)
{
    SRuntimeContainerProperty p = FindTyped(node, hash, E_VARIANT_INT);
    if (p.IsValid())
        value = p.GetInt();
    return p.IsValid();
}
inline bool ReadFloat(const SRuntimeContainerInstance& node, u32 hash, f32& value)
{
    SRuntimeContainerProperty p = FindTyped(node, hash, E_VARIANT_FLOAT);
    if (p.IsValid())
        value = p.GetFloat();
    return p.IsValid();
}
inline bool ReadString(const SRuntimeContainerInstance& node, u32 hash, std::string& value)
{
    SRuntimeContainerProperty p = FindTyped(node, hash, E_VARIANT_STRING);
    if (p.IsValid())
        value = p.GetString();
    return p.IsValid();
}
inline bool ReadBytes(const SRuntimeContainerInstance& node, u32 hash, std::vector<u8>& value)
{
    SRuntimeContainerProperty p = FindTyped(node, hash, E_VARIANT_BYTES);
    if (p.IsValid())
        p.GetBytes(value);
    return p.IsValid();
}
// By name.
inline bool ReadInt(const SRuntimeContainerInstance& node, const char* name, i32& value)
{
    return ReadInt(node, HashString(name), value);
}
inline bool ReadFloat(const SRuntimeContainerInstance& node, const char* name, f32& value)
{
    return ReadFloat(node, HashString(name), value);
}
inline bool ReadString(const SRuntimeContainerInstance& node, const char* name, std::string& value)
{
    return ReadString(node, HashString(name), value);
}
inline bool ReadBytes(const SRuntimeContainerInstance& node, const char* name, std::vector<u8>& value)
{
    return ReadBytes(node, HashString(name), value);
}
} // namespace NRoadSettings
