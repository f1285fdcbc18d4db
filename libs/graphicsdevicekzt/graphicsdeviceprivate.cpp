// What every create and destroy operation of the device layer shares: record allocation through the
// device's callbacks with live counters, the rotating and lowest-free id allotment over the live tables,
// the named-texture map, notifications and native debug names.
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/text/printf.h"

const u32 g_FloatConstantClasses[FLOAT_CONSTANT_CLASS_COUNT] = {1,  2,  4,  6,   8,   12,  16,  24, 32,
                                                                48, 64, 96, 128, 196, 256, 384, 512};

namespace
{
// The cursors are process-wide, one per create operation, as the id tables' users expect: a second device
// continues where the first left off.
u32 g_IdCursors[IDCURSOR_COUNT];
u32 g_RenderSetupHighWater;
} // namespace

void LiveCountAdd(SGraphicsDevice* device, u32 kind, i32 delta)
{
    std::atomic_ref<i32>(device->m_LiveCounts[kind]).fetch_add(delta);
}

void* AllocateDeviceObject(SGraphicsDevice* device, u32 kind)
{
    static const u32 s_Sizes[RESOURCETYPE_TEXTUREBUFFER + 1] = {
        0,
        sizeof(Graphics::HTexture_t),
        0,
        sizeof(Graphics::HTexture_t),
        sizeof(Graphics::HIndexBuffer_t),
        sizeof(Graphics::HVertexBuffer_t),
        sizeof(Graphics::HVertexProgram_t),
        sizeof(Graphics::HFragmentProgram_t),
        sizeof(Graphics::HComputeProgram_t),
        sizeof(Graphics::HHullProgram_t),
        sizeof(Graphics::HDomainProgram_t),
        sizeof(Graphics::HGeometryProgram_t),
        sizeof(Graphics::HConstantBuffer_t),
        sizeof(Graphics::HVertexDeclaration_t),
        sizeof(Graphics::HContext_t),
        sizeof(SGraphicsDevice),
        sizeof(Graphics::HCommandBuffer_t),
        sizeof(Graphics::HRenderSetup_t),
        sizeof(Graphics::HSamplerState_t),
        sizeof(Graphics::HQuery_t),
        sizeof(Graphics::HTextureBuffer_t),
    };
    const bool valid = kind <= RESOURCETYPE_TEXTUREBUFFER && s_Sizes[kind] != 0;
    VD_ASSERT_TEXT(valid, "kind is a record kind");
    if (!valid)
        return nullptr;
    void* pMemory = device->m_Allocate(device->m_AllocatorUserData, 0, s_Sizes[kind], 16, device->m_MemoryTag, kind);
    VD_ASSERT(pMemory != NULL);
    if (!pMemory)
        return nullptr;
    std::memset(pMemory, 0, s_Sizes[kind]);
    LiveCountAdd(device, kind, 1);
    return pMemory;
}

void FreeDeviceObject(SGraphicsDevice* device, u32 kind, void* memory)
{
    VD_ASSERT(memory != NULL);
    if (!memory)
        return;
    LiveCountAdd(device, kind, -1);
    device->m_Free(device->m_AllocatorUserData, 0, memory);
}

void* AllocateDeviceBlock(SGraphicsDevice* device, u64 size)
{
    void* pMemory =
        device->m_Allocate(device->m_AllocatorUserData, 0, size ? size : 1, 4, device->m_MemoryTag, RESOURCETYPE_MISC);
    VD_ASSERT(pMemory != NULL);
    return pMemory;
}

void FreeDeviceBlock(SGraphicsDevice* device, void* block)
{
    if (block)
        device->m_Free(device->m_AllocatorUserData, 0, block);
}

bool AllotRotatingId(SGraphicsDevice* device, EIdCursor cursor, u8* table, u32 table_size, u32* id)
{
    ThreadMutexLock(device->m_Lock);
    u32& next = g_IdCursors[cursor];
    if (next >= table_size)
        next = 0;
    const u32 start_id = next;
    u32 curr_id = start_id;
    next = next + 1 < table_size ? next + 1 : 0;
    bool found = table[curr_id] == 0;
    while (!found)
    {
        curr_id = next;
        next = next + 1 < table_size ? next + 1 : 0;
        if (curr_id == start_id)
            break;
        found = table[curr_id] == 0;
    }
    // Every id alive: the search came back to where it began; the request is refused.
    VD_ASSERT_TEXT(found, "curr_id != start_id");
    if (found)
    {
        table[curr_id] = 1;
        *id = curr_id;
    }
    ThreadMutexUnlock(device->m_Lock);
    return found;
}

bool AllotRenderSetupId(SGraphicsDevice* device, u32* id)
{
    ThreadMutexLock(device->m_Lock);
    bool found = false;
    for (u32 candidate = 0; candidate < g_RenderSetupHighWater && candidate < RS_ID_COUNT && !found; ++candidate)
    {
        if (!device->m_RSAlive[candidate])
        {
            *id = candidate;
            found = true;
        }
    }
    if (!found)
    {
        const u32 fresh = g_RenderSetupHighWater;
        VD_ASSERT_TEXT(fresh < RS_ID_COUNT, "pRenderSetup->m_ID < ARRAY_LENGTH(device->m_RSAlive)");
        if (fresh < RS_ID_COUNT)
        {
            ++g_RenderSetupHighWater;
            *id = fresh;
            found = true;
        }
    }
    if (found)
        device->m_RSAlive[*id] = 1;
    ThreadMutexUnlock(device->m_Lock);
    return found;
}

void GraphicsDeviceResetIdCursors()
{
    for (u32& cursor : g_IdCursors)
        cursor = 0;
    g_RenderSetupHighWater = 0;
}

u32 GraphicsDeviceIdCursor(EIdCursor cursor)
{
    return g_IdCursors[cursor];
}

void RegisterTextureName(SGraphicsDevice* device, Graphics::HTexture_t* texture, const char* name)
{
    SNPrintf(texture->m_Name, sizeof(texture->m_Name), "%s", name ? name : "");
    // Unnamed records have no map entry (their destroy looks for none).
    if (texture->m_Name[0] == 0)
        return;
    TDeviceAllocator<char> allocator(device->m_Allocate, device->m_Free, device->m_AllocatorUserData,
                                     device->m_MemoryTag);
    ThreadMutexLock(device->m_Lock);
    device->m_TexMap.emplace(HashString(texture->m_Name), TDeviceString(texture->m_Name, allocator));
    ThreadMutexUnlock(device->m_Lock);
}

void UnregisterTextureName(SGraphicsDevice* device, Graphics::HTexture_t* texture)
{
    if (texture->m_Name[0] == 0)
        return;
    ThreadMutexLock(device->m_Lock);
    auto it = device->m_TexMap.find(HashString(texture->m_Name));
    VD_ASSERT(it != device->m_TexMap.end());
    if (it != device->m_TexMap.end())
        device->m_TexMap.erase(it);
    ThreadMutexUnlock(device->m_Lock);
}

void NotifyResourceCreated(SGraphicsDevice* device, void* record, u32 type, const char* name)
{
    if (device->m_CreateParams.m_CallbackUserData && device->m_CreateParams.m_OnResourceCreated)
        device->m_CreateParams.m_OnResourceCreated(device->m_CreateParams.m_CallbackUserData, record, type, name);
}

void NotifyResourceDestroyed(SGraphicsDevice* device, void* record, u32 type)
{
    if (device->m_CreateParams.m_CallbackUserData && device->m_CreateParams.m_OnResourceDestroyed)
        device->m_CreateParams.m_OnResourceDestroyed(device->m_CreateParams.m_CallbackUserData, record, type);
}

void NameNativeObject(NDx11::IObject* object, const char* name)
{
    if (object && name)
        object->SetDebugName(u32(std::strlen(name)), name);
}
