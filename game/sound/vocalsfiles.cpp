// Reading the vocals settings and definition files from runtime containers.
#include "game/sound/vocalsfiles.h"

#include <cstdio>

#include "components/filesystem/fssetup.h"
#include "components/filesystem/runtimecontainerloader.h"
#include "engine/property/variant.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/io/vfs.h"

namespace
{
/// Largest vocals file accepted; the biggest definitions are a few hundred kilobytes.
constexpr u64 MAX_VOCALS_FILE_SIZE = 64ull << 20;

SRuntimeContainerProperty Typed(const SRuntimeContainerInstance& node, const char* name, u32 type)
{
    return node.FindTypedProperty(HashString(name), type);
}
void ReadU32(const SRuntimeContainerInstance& node, const char* name, u32& value)
{
    SRuntimeContainerProperty p = Typed(node, name, NVariant::T_VARIANT_INTEGER);
    if (p.IsValid())
        value = u32(p.GetInt());
}
void ReadF32(const SRuntimeContainerInstance& node, const char* name, f32& value)
{
    SRuntimeContainerProperty p = Typed(node, name, NVariant::T_VARIANT_FLOAT);
    if (p.IsValid())
        value = p.GetFloat();
}
void ReadText(const SRuntimeContainerInstance& node, const char* name, std::string& value)
{
    SRuntimeContainerProperty p = Typed(node, name, NVariant::T_VARIANT_STRING);
    if (p.IsValid())
        value = p.GetString();
}
void ReadU32s(const SRuntimeContainerInstance& node, const char* name, std::vector<u32>& values)
{
    SRuntimeContainerProperty p = Typed(node, name, NVariant::T_VARIANT_VEC_INTS);
    if (!p.IsValid())
        return;
    std::vector<i32> ints;
    p.GetInts(ints);
    values.assign(ints.begin(), ints.end());
}
/// Calls f(element) for the children "0", "1", ... of the member's child, up to the first missing index.
template <class F>
void ForEachElement(const SRuntimeContainerInstance& node, const char* member, F&& f)
{
    const SRuntimeContainerInstance array = node.FindChild(HashString(member));
    if (!array.IsValid())
        return;
    for (u32 i = 0;; ++i)
    {
        char index[16];
        std::snprintf(index, sizeof(index), "%u", i);
        const SRuntimeContainerInstance element = array.FindChild(HashString(index));
        if (!element.IsValid())
            return;
        f(element);
    }
}

template <class T, class R>
EVocalsLoadResult LoadFile(const char* path, std::shared_ptr<T>& out, R&& read)
{
    out.reset();
    std::vector<u8> bytes;
    const EVocalsLoadResult result = LoadWholeFileResource(path, bytes);
    if (result != E_VOCALS_LOAD_OK)
        return result;
    CRuntimeContainerLoader loader(bytes.data(), bytes.size());
    if (!loader.GetRoot())
    {
        VD_LOG_ERROR("VOCALS", "Invalid file '%s'", path);
        return E_VOCALS_LOAD_BAD_CONTAINER;
    }
    out = read(*loader.GetRoot(), path);
    return out ? E_VOCALS_LOAD_OK : E_VOCALS_LOAD_BAD_FORMAT;
}
} // namespace

const char* VocalsLoadResultName(i32 result)
{
    switch (result)
    {
#define VD_VOCALS_LOAD_RESULT_NAME(name, value) \
    case value: return #name;
        VD_VOCALS_LOAD_RESULT_LIST(VD_VOCALS_LOAD_RESULT_NAME)
#undef VD_VOCALS_LOAD_RESULT_NAME
    default: return "E_VOCALS_LOAD_UNKNOWN";
    }
}

EVocalsLoadResult LoadWholeFileResource(const char* path, std::vector<u8>& out)
{
    out.clear();
    SVfs* vfs = GetVfs();
    u64 size = 0;
    if (!vfs || !path || VfsGetFileSize(vfs, path, &size) != E_VFS_ERROR_OK)
    {
        VD_LOG_ERROR("VOCALS", "Cannot open file '%s'", path ? path : "");
        return E_VOCALS_LOAD_CANNOT_OPEN;
    }
    if (size == 0 || size > MAX_VOCALS_FILE_SIZE)
    {
        VD_LOG_ERROR("VOCALS", "Invalid file '%s'", path);
        return E_VOCALS_LOAD_INVALID_FILE;
    }
    out.resize(size);
    u64 read = 0;
    if (VfsReadFile(vfs, path, 0, out.data(), size, &read) != E_VFS_ERROR_OK || read < size)
    {
        VD_LOG_ERROR("VOCALS", "Failed to read file '%s'", path);
        out.clear();
        return E_VOCALS_LOAD_READ_FAILED;
    }
    return E_VOCALS_LOAD_OK;
}

std::shared_ptr<SVocalsSettings> VocalsReadSettings(const SRuntimeContainerInstance& root, const char* name)
{
    const SRuntimeContainerInstance node = root.FindChild(HashString("Settings"));
    if (!node.IsValid())
    {
        VD_LOG_ERROR("VOCALS", "Vocals settings '%s' have no Settings record", name);
        return nullptr;
    }
    auto settings = std::make_shared<SVocalsSettings>();
    ForEachElement(node, "GlobalFilters", [&](const SRuntimeContainerInstance& e) {
        SVocalsGlobalFilterDef filter;
        ReadF32(e, "MinRetriggerTime", filter.MinRetriggerTime);
        ReadF32(e, "MaxRetriggerTime", filter.MaxRetriggerTime);
        ReadText(e, "EnableEvent", filter.EnableEvent);
        ReadText(e, "DisableEvent", filter.DisableEvent);
        settings->GlobalFilters.push_back(std::move(filter));
    });
    ForEachElement(node, "Types", [&](const SRuntimeContainerInstance& e) {
        SVocalsTypeDef type;
        ReadU32(e, "SettingsNameHash", type.SettingsNameHash);
        ReadF32(e, "PreDelay", type.PreDelay);
        ReadF32(e, "MinRetriggerTime", type.MinRetriggerTime);
        ReadF32(e, "MaxRetriggerTime", type.MaxRetriggerTime);
        ReadU32s(e, "GlobalFilters", type.GlobalFilters);
        ReadU32(e, "Type", type.Type);
        ReadU32(e, "Flags", type.Flags);
        ReadF32(e, "MaxDistance", type.MaxDistance);
        ReadU32(e, "Priority", type.Priority);
        ReadU32(e, "MaxTriggerCount", type.MaxTriggerCount);
        settings->Types.push_back(std::move(type));
    });
    return settings;
}

std::shared_ptr<SVocalsDefinition> VocalsReadDefinition(const SRuntimeContainerInstance& root, const char* name)
{
    const SRuntimeContainerInstance node = root.FindChild(HashString("Definition"));
    if (!node.IsValid())
    {
        VD_LOG_ERROR("VOCALS", "Vocals definition '%s' has no Definition record", name);
        return nullptr;
    }
    auto definition = std::make_shared<SVocalsDefinition>();
    ReadF32(node, "MinRetriggerTime", definition->MinRetriggerTime);
    ReadF32(node, "MaxRetriggerTime", definition->MaxRetriggerTime);
    ReadF32(node, "MinExclRetriggerTime", definition->MinExclRetriggerTime);
    ReadF32(node, "MaxExclRetriggerTime", definition->MaxExclRetriggerTime);
    ForEachElement(node, "VocalEvents", [&](const SRuntimeContainerInstance& e) {
        SVocalsEventDef event;
        ReadU32(e, "NameHash", event.NameHash);
        ReadU32(e, "GlobalEventHash", event.GlobalEventHash);
        ReadU32(e, "TypeIndex", event.TypeIndex);
        ReadU32s(e, "Variations", event.Variations);
        ReadU32(e, "VariationIndex", event.VariationIndex);
        definition->VocalEvents.push_back(std::move(event));
    });
    return definition;
}

EVocalsLoadResult VocalsLoadSettings(const char* path, std::shared_ptr<SVocalsSettings>& out)
{
    return LoadFile(path, out, VocalsReadSettings);
}

EVocalsLoadResult VocalsLoadDefinition(const char* path, std::shared_ptr<SVocalsDefinition>& out)
{
    return LoadFile(path, out, VocalsReadDefinition);
}
