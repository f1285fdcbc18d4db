// Compiled behaviour-tree resources.
#include "game/ai/btcresource.h"

#include <cstring>

#include "libs/btvm/btvmverify.h"
#include "libs/corelibs/base/log.h"
#include "libs/resourcecachekzt/resourcecache.h"

namespace
{
bool Fill(u8* file, u32 size, const SBtVmVerifyReport& report, SBtTree* out)
{
    SBtFileHeader header;
    memcpy(&header, file, sizeof(header));
    out->m_File = file;
    out->m_FileSize = size;
    out->m_Image = file + header.m_ImageOffset;
    out->m_Limits = report.m_Limits;
    out->m_TreeId = header.m_TreeId;
    out->m_Name = header.m_NameOffset == 0xFFFFFFFFu ? nullptr : reinterpret_cast<const char*>(file + header.m_NameOffset);
    return true;
}

bool Check(const u8* data, u64 size, const char* name, SBtVmVerifyReport* report)
{
    if (size > 0xFFFFFFFFu)
    {
        VD_LOG_ERROR("DEFAULT", "Behavior tree file too large (%s)", name ? name : "?");
        return false;
    }
    if (size >= 4)
    {
        u32 version = 0;
        memcpy(&version, data, 4);
        if (version != BtVmGetVersion())
        {
            VD_LOG_ERROR("DEFAULT",
                         "Behavior tree file version does not match library (file: %u vs exe: %u). Make sure your "
                         "content & executable are in sync (%s)",
                         version, BtVmGetVersion(), name ? name : "?");
            return false;
        }
    }
    if (BtVmVerifyFile(data, u32(size), BT_VM_INSTANCE_MEMORY, report) != E_BTVM_VERIFY_OK)
    {
        VD_LOG_ERROR("DEFAULT", "Behavior tree file is damaged: %s at byte %u (%s)",
                     BtVmVerifyResultText(report->m_Result), report->m_FileOffset, name ? name : "?");
        return false;
    }
    return true;
}
} // namespace

bool BtTreeLoadFile(u8* file, u32 size, const char* name, SBtTree* out)
{
    SBtVmVerifyReport report;
    if (!Check(file, size, name, &report))
        return false;
    Fill(file, size, report, out);
    BtVmRelocate(out->m_Image);
    return true;
}

bool BtTreeFromLoadedFile(u8* file, u32 size, SBtTree* out)
{
    SBtVmVerifyReport report;
    if (BtVmVerifyFile(file, size, BT_VM_INSTANCE_MEMORY, &report) != E_BTVM_VERIFY_OK)
        return false;
    return Fill(file, size, report, out);
}

u64 BehaviorTreeResourceCreate(SResourceCache*, void*, ResourceCacheAllocator* allocator, void*, u32, void* data,
                               u64 size, void*, const char* path)
{
    SBtVmVerifyReport report;
    if (!Check(static_cast<const u8*>(data), size, path, &report))
        return 0;
    u8* block = static_cast<u8*>(ResourceCacheAllocatorAlloc(allocator, size));
    if (!block)
        return 0;
    memcpy(block, data, size);
    SBtTree tree;
    Fill(block, u32(size), report, &tree);
    BtVmRelocate(tree.m_Image);
    return u64(reinterpret_cast<uintptr_t>(block));
}

u64 BehaviorTreeResourceCreateInPlace(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32, void* data,
                                      u64 size, void*, const char* path)
{
    // Relocation stores 64-bit words: a block the cache did not align is refused rather than misused.
    if (reinterpret_cast<uintptr_t>(data) % 8 != 0)
        return 0;
    SBtTree tree;
    if (size > 0xFFFFFFFFu || !BtTreeLoadFile(static_cast<u8*>(data), u32(size), path, &tree))
        return 0;
    return u64(reinterpret_cast<uintptr_t>(data));
}

void BehaviorTreeResourceDestroy(SResourceCache*, void*, ResourceCacheAllocator* allocator, void*, u32,
                                 u64 resource_data)
{
    ResourceCacheAllocatorFree(allocator, reinterpret_cast<void*>(static_cast<uintptr_t>(resource_data)));
}

bool BehaviorTreeRegisterResourceCreator(SResourceCache* cache, ResourceCacheAllocator* allocator)
{
    return ResourceCacheRegisterCreator(cache, BTC_EXTENSION_HASH, &BehaviorTreeResourceCreate,
                                        &BehaviorTreeResourceCreateInPlace, &BehaviorTreeResourceDestroy, nullptr,
                                        allocator, nullptr) == E_RESOURCECACHERESULT_OK;
}
