// Resource creation: the cache route through the extension's creator, the resource factory, the
// container hooks, occluder files, location data, recreation of stale resources, drop-zone files
// and background creation with at most two jobs of one type at once.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "game/landscape/landscapemanager.h"
#include "game/resource/containerhandler.h"
#include "game/resource/resourcecontainer.h"
#include "game/resource/resourceloader.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"
#include "libs/resourcecachekzt/resourcecache.h"

namespace
{
constexpr u64 DROPZONE_BUFFER_SIZE = 0x2000000;
u8* s_DropzoneFileBuffer = nullptr;

constexpr u32 OCCLUDER_RECORD_SIZE = 76; // extents (3 floats) and a 4x4 transform

CResourceLoaderManager* Manager()
{
    return CResourceLoaderManager::Instance();
}

/// The names of a type's creation route: the creation function "CResourceLoader::CreateType_<type>" (the
/// memory scope's name) and its profiler scope "Loading_<type>", where <type> is the type name without
/// its "E_LRT_" prefix (type 63 as its creation function spells it, types without a name "OTHER").
struct SCreationNames
{
    std::string m_Function[E_LRT_COUNT];
    std::string m_Scope[E_LRT_COUNT];
#if !VD_BUILD_FINAL
    SProfilerScopeDesc m_Descs[E_LRT_COUNT];
#endif
};

const SCreationNames& CreationNames()
{
    static SCreationNames s_Names;
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        for (u32 i = 0; i < E_LRT_COUNT; ++i)
        {
            std::string name = ResourceLoaderTypeName(i);
            if (name.rfind("E_LRT_", 0) == 0)
                name.erase(0, 6);
            if (i == E_LRT_AmmunitoinTdfTuning)
                name = "AmmunitionTdfTuning";
            if (name.empty())
                name = "OTHER";
            s_Names.m_Function[i] = "CResourceLoader::CreateType_" + name;
            // The model-collection route is timed as the cull grid it builds.
            s_Names.m_Scope[i] = "Loading_" + (i == E_LRT_ModelCollection ? std::string("CullGrid") : name);
#if !VD_BUILD_FINAL
            s_Names.m_Descs[i] = {-1, 0, s_Names.m_Scope[i].c_str(), __FILE__, __LINE__, 0, nullptr};
#endif
        }
    });
    return s_Names;
}

u32 NameIndex(u32 type)
{
    return type < E_LRT_COUNT ? type : 0;
}

/// The memory scope's name of a creation function.
const char* CreationFunctionName(u32 type)
{
    return CreationNames().m_Function[NameIndex(type)].c_str();
}

#if VD_BUILD_FINAL
#define VD_PROFILE_LOADING_SCOPE(type)
#else
SProfilerScopeDesc* LoadingScopeDesc(u32 type)
{
    return const_cast<SProfilerScopeDesc*>(&CreationNames().m_Descs[NameIndex(type)]);
}
#define VD_PROFILE_LOADING_SCOPE(type) CProfilerScope loading_scope(LoadingScopeDesc(type))
#endif

void StampBegin(SResourceLoadRequest* request)
{
    if (!g_ResourceLoaderEnableDebugInfo)
        return;
    request->m_CreateBegin = TimerGetTicks();
    request->m_ThreadId = ThreadGetCurrentID();
}

void StampEnd(SResourceLoadRequest* request)
{
    if (g_ResourceLoaderEnableDebugInfo)
        request->m_CreateEnd = TimerGetTicks();
}

CResourceContainer* OwnerOf(SResourceLoadRequest* request)
{
    return request->m_Loader ? request->m_Loader->GetOwner() : nullptr;
}

// The cache route shared by every cache-created type.
void CreateType_Cache(SResourceLoadRequest* request)
{
    MemoryScopePush(28, CreationFunctionName(request->m_Entry.m_Type));
    VD_PROFILE_LOADING_SCOPE(request->m_Entry.m_Type);
    StampBegin(request);
    AddToResourceCache(request);
    StampEnd(request);
    request->m_State = ECreated;
    MemoryScopePop();
}

void CreateType_Pfx(SResourceLoadRequest* request)
{
    MemoryScopePush(28, CreationFunctionName(E_LRT_Pfx));
    VD_PROFILE_LOADING_SCOPE(request->m_Entry.m_Type);
    StampBegin(request);
    std::shared_ptr<void> object =
        Manager()->CreateFromFactory(request->m_Name, request->m_Entry.m_Type, request->m_Data, request->m_DataSize);
    if (object)
        request->m_CreatedResource = std::move(object);
    StampEnd(request);
    request->m_State = ECreated;
    MemoryScopePop();
}

void CreateModelCollectionEntry(SResourceLoadRequest* request)
{
    VD_PROFILE_LOADING_SCOPE(request->m_Entry.m_Type);
    MemoryScopePush(25);
    StampBegin(request);
    if (CResourceContainer* owner = OwnerOf(request))
        owner->CreateModelCollection(request->m_Data, request->m_DataSize, request->m_Name);
    StampEnd(request);
    request->m_State = ECreated;
    MemoryScopePop();
}

void CreateStaticCollisionEntry(SResourceLoadRequest* request)
{
    VD_PROFILE_LOADING_SCOPE(request->m_Entry.m_Type);
    MemoryScopePush(27);
    StampBegin(request);
    if (CResourceContainer* owner = OwnerOf(request))
        owner->CreateStaticCollision(request->m_Name, request->m_Data, u32(request->m_DataSize));
    StampEnd(request);
    request->m_State = ECreated;
    MemoryScopePop();
}

void CreateOccluderEntry(SResourceLoadRequest* request)
{
    VD_PROFILE_LOADING_SCOPE(request->m_Entry.m_Type);
    MemoryScopePush(25);
    StampBegin(request);
    const i32 count = OccluderFileCheck(request->m_Data, request->m_DataSize);
    if (count > 0)
        if (CResourceContainer* owner = OwnerOf(request))
            owner->CreateOccluderHandler(request->m_Data + 8, u32(count));
    StampEnd(request);
    request->m_State = ECreated;
    MemoryScopePop();
}

// The sound-event list: the events a file names join the loader's list once sound events exist; until
// then the file is accepted and dropped.
void CreateFmodEventGuidsEntry(SResourceLoadRequest* request)
{
    MemoryScopePush(28);
    VD_PROFILE_LOADING_SCOPE(request->m_Entry.m_Type);
    StampBegin(request);
    StampEnd(request);
    request->m_State = ECreated;
    MemoryScopePop();
}

// The landscape manager keeps a copy of a terrain-system file's bytes and name (no scopes, no stamps).
void CreateTerrainSystemEntry(SResourceLoadRequest* request)
{
    if (CLandscapeManager* landscape = CLandscapeManager::Instance)
        landscape->SetTerrainSystemData(request->m_Name, request->m_Data, u32(request->m_DataSize));
    request->m_State = ECreated;
}

bool IsCacheType(u32 type)
{
    switch (type)
    {
    case E_LRT_Pfx:
    case E_LRT_ModelCollection:
    case E_LRT_Location:
    case E_LRT_ExportedBinary:
    case E_LRT_ExportedEntity:
    case E_LRT_StaticCollision:
    case E_LRT_Font:
    case E_LRT_OcclusionBoxCollection:
    case E_LRT_ShaderBundle:
    case E_LRT_VertexProgram:
    case E_LRT_FragmentProgram:
    case E_LRT_CSV:
    case E_LRT_NavMesh:
    case E_LRT_GenericTdf:
    case E_LRT_FMODEventGuids:
    case E_LRT_TerrainSystemc:
        return false;
    default:
        return type > E_LRT_Unknown && type < E_LRT_Unresolved;
    }
}

struct SBackgroundJob
{
    CResourceLoader* m_Loader;
    SResourceLoadRequest* m_Request;
    std::shared_ptr<SBackgroundJobRecord> m_Record;
};

void RunBackgroundJob(void* argument)
{
    SBackgroundJob* job = static_cast<SBackgroundJob*>(argument);
    CResourceLoaderManager* manager = Manager();
    if (ResourceCreationFunc function = manager->GetResourceCreationFunction(job->m_Request->m_Entry.m_Type))
        function(job->m_Request);
    else
        job->m_Loader->CreateType(job->m_Request, nullptr);
    std::shared_ptr<SBackgroundJobRecord> record = job->m_Record;
    ThreadMutexLock(manager->GetMutex());
    job->m_Loader->ScheduleBackgroundCreate(job->m_Request, true);
    ThreadMutexUnlock(manager->GetMutex());
    delete job;
    record->m_Completion.store(1);
}
} // namespace

i32 OccluderFileCheck(const u8* data, u64 size)
{
    if (!data || size <= 8)
    {
        VD_ASSERT_MSG(false, "read_size > 8 && \"Not even the OBC-file-header fit in this!\"");
        return -1;
    }
    u32 version = 0;
    u32 count = 0;
    std::memcpy(&version, data, 4);
    std::memcpy(&count, data + 4, 4);
    if (version != 1)
    {
        VD_ASSERT_MSG(false, "*(uint32*)data == 0x01 && \"OBC-version mismatch\"");
        return -1;
    }
    // A count of 0 cannot divide the size; the records must fill the file exactly.
    if (count == 0 || count > 0x7FFFFFFF / OCCLUDER_RECORD_SIZE || (size - 8) % (u64(count) * OCCLUDER_RECORD_SIZE) != 0 ||
        size - 8 != u64(count) * OCCLUDER_RECORD_SIZE)
    {
        VD_ASSERT_MSG(false, "(read_size - 8) %% (num_occluders*(sizeof(CVector3f)+sizeof(CMatrix4f))) == 0");
        return -1;
    }
    return i32(count);
}

void ResourceLoaderRegisterCreationFunctions(CResourceLoaderManager* manager)
{
    for (u32 type = 1; type < E_LRT_Unresolved; ++type)
        if (IsCacheType(type))
            manager->RegistrateCallbacks(type, &CreateType_Cache, ResourceLoaderTypeIsBackground(type));
    manager->RegistrateCallbacks(E_LRT_Pfx, &CreateType_Pfx, false);
    manager->RegistrateCallbacks(E_LRT_ModelCollection, &CreateModelCollectionEntry, true);
    manager->RegistrateCallbacks(E_LRT_StaticCollision, &CreateStaticCollisionEntry, false);
    manager->RegistrateCallbacks(E_LRT_OcclusionBoxCollection, &CreateOccluderEntry, false);
    manager->RegistrateCallbacks(E_LRT_FMODEventGuids, &CreateFmodEventGuidsEntry, false);
    manager->RegistrateCallbacks(E_LRT_TerrainSystemc, &CreateTerrainSystemEntry, false);
}

void AddToResourceCache(SResourceLoadRequest* request)
{
    SResourceCache* cache = request->m_Cache;
    EResourceCacheResult result = E_RESOURCECACHERESULT_NO_MATCHING_CREATOR;
    SResourceCacheHandle* handle = nullptr;
    if (cache)
    {
        const u32 path = request->m_Entry.m_NameHash;
        const u32 type = request->m_Entry.m_ExtensionHash;
        if (request->m_Origin == E_RDO_CREATOR)
        {
            u64 data = 0;
            result = ResourceCacheCreateResourceDataInPlace(cache, path, type, request->m_Data, request->m_DataSize,
                                                            nullptr, request->m_Name, &data);
            if (result == E_RESOURCECACHERESULT_OK)
                result = ResourceCacheAddResource(cache, path, type, data, &handle, nullptr, request->m_Name);
        }
        else
        {
            result = ResourceCacheCreateResource(cache, path, type, request->m_Data, request->m_DataSize, &handle,
                                                 nullptr, request->m_Name);
        }
        if (result == E_RESOURCECACHERESULT_ALREADY_CREATED && handle)
            result = E_RESOURCECACHERESULT_OK; // the existing resource is shared
        VD_ASSERT_MSG(result == E_RESOURCECACHERESULT_OK || !handle, "Failed to add resource to cache, the error was %s",
                      ResourceCacheGetResultName(result));
    }
    if (handle)
    {
        VD_ASSERT_TEXT(!request->m_ResourceHandle, "!m_ResourceHandle");
        if (request->m_ResourceHandle)
            ResourceCacheReleaseResource(request->m_ResourceHandle);
        request->m_ResourceHandle = handle;
        return;
    }
    [[maybe_unused]] const char* name = request->m_Name ? request->m_Name : "";
    switch (result)
    {
    case E_RESOURCECACHERESULT_OUT_OF_MEM:
        VD_LOG_ERROR("DEFAULT", "Out of resourcecache memory. Asset '%s' will be not be loaded.", name);
        break;
    case E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED:
        VD_LOG_ERROR("DEFAULT", "Failed to load asset '%s' to cache: resource not allocated", name);
        break;
    case E_RESOURCECACHERESULT_RESOURCES_FULL:
        VD_LOG_ERROR("DEFAULT",
                     "Resource Cache Full. Asset '%s' will be ignored. Reduce number of assets or increase "
                     "m_MaxNumResources in GameResourceCacheCreateGameCache",
                     name);
        break;
    case E_RESOURCECACHERESULT_HANDLES_FULL:
        VD_LOG_ERROR("DEFAULT",
                     "Failed to load asset '%s' to cache: Resource Cache Out of Handles. Reduce number of assets or "
                     "increase m_MaxNumHandles in GameResourceCacheCreateGameCache",
                     name);
        break;
    case E_RESOURCECACHERESULT_NO_MATCHING_CREATOR:
        VD_LOG_ERROR("DEFAULT", "Failed to load asset '%s' to cache: no matching creator", name);
        break;
    default:
        VD_LOG_ERROR("DEFAULT", "Failed to load asset '%s' to cache.", name);
        break;
    }
    if (result != E_RESOURCECACHERESULT_OK)
        VD_ASSERT_MSG(false, "Failed to get resource from cache, read the log for more info, the error was %s",
                      ResourceCacheGetResultName(result));
}

void ResourceLoaderRecreate(SResourceLoadRequest* request)
{
    request->m_State = ECreated;
    SResourceCacheHandle* handle = nullptr;
    if (!request->m_Cache ||
        ResourceCacheGetResource(request->m_Cache, request->m_Entry.m_NameHash, &handle, nullptr) !=
            E_RESOURCECACHERESULT_OK ||
        !handle)
        return;
    const u32 stamp = request->m_Loader ? request->m_Loader->GetDropzoneStamp() : 0;
    u32* resource_stamp = static_cast<u32*>(ResourceCacheGetUserData(handle));
    bool recreate = true;
    if (resource_stamp)
    {
        if (stamp != 0xFFFFFFFF && !(*resource_stamp < stamp))
            recreate = false;
        else
            *resource_stamp = stamp;
    }
    else if (stamp == 0)
    {
        recreate = false;
    }
    else
    {
        resource_stamp = Manager()->NewResourceStamp(stamp);
    }
    if (recreate)
    {
        Manager()->NotifyDataChange(request->m_Entry.m_Type, request->m_Entry.m_NameHash, request->m_Name, false);
        // The stamp stays the resource's user data across the rebuild.
        const EResourceCacheResult result = ResourceCacheReloadResource(
            request->m_Cache, request->m_Entry.m_NameHash, request->m_Entry.m_ExtensionHash, request->m_Data,
            request->m_DataSize, resource_stamp, request->m_Name);
        VD_ASSERT(result == E_RESOURCECACHERESULT_OK);
        (void)result;
        VD_LOG_INFO("DEFAULT", "Recreating:%s", request->m_Name ? request->m_Name : "");
        Manager()->NotifyDataChange(request->m_Entry.m_Type, request->m_Entry.m_NameHash, request->m_Name, true);
    }
    if (request->m_Loader)
        request->m_Loader->KeepHandle(handle);
    else
        ResourceCacheReleaseResource(handle);
}

bool LoadDropzoneFile(SResourceLoadRequest* request)
{
    VD_PROFILE_SCOPE("CResourceLoader::LoadDropzoneFile");
    CResourceLoaderManager* manager = Manager();
    if (!manager->IsDropzoneMounted() || !manager->DropzoneFind(request->m_Name, nullptr))
        return false;
    VD_LOG_INFO("DEFAULT", "From dropzone:%s", request->m_Name);
    if (!s_DropzoneFileBuffer)
        s_DropzoneFileBuffer = static_cast<u8*>(AllocatorAlloc(AllocatorGetDefault(), DROPZONE_BUFFER_SIZE, 16));
    VD_ASSERT(s_DropzoneFileBuffer);
    const std::string path = manager->GetDropzoneRoot() + "/" + request->m_Name;
    FILE* file = std::fopen(path.c_str(), "rb");
    VD_ASSERT_MSG(file, "file.IsOK()");
    u64 read = 0;
    if (file)
    {
        read = std::fread(s_DropzoneFileBuffer, 1, DROPZONE_BUFFER_SIZE, file);
        std::fclose(file);
    }

    SResourceLoadRequest temporary;
    temporary.m_Loader = request->m_Loader;
    temporary.m_Cache = request->m_Cache;
    temporary.m_Name = request->m_Name;
    temporary.m_Entry = request->m_Entry;
    temporary.m_State = EDropzone;
    temporary.m_Origin = E_RDO_DROPZONE;
    temporary.m_Data = s_DropzoneFileBuffer;
    temporary.m_FileSize = temporary.m_DataSize = read;

    const u32 type = temporary.m_Entry.m_Type;
    ResourceCreationFunc function = manager->GetResourceCreationFunction(type);
    if (function)
        function(&temporary);
    else if (request->m_Loader)
        request->m_Loader->CreateType(&temporary, request);
    else
        temporary.m_State = ECreated;

    request->m_CreatedObject = std::move(temporary.m_CreatedObject);
    request->m_CreatedResource = std::move(temporary.m_CreatedResource);
    if (request->m_ResourceHandle)
        ResourceCacheReleaseResource(request->m_ResourceHandle);
    request->m_ResourceHandle = temporary.m_ResourceHandle;
    temporary.m_ResourceHandle = nullptr;
    // A location handler keeps the caller's request creating until its objects exist.
    if (request->m_State != ECreating || temporary.m_State != ECreated || !request->m_Loader ||
        !request->m_Loader->GetHandler())
        request->m_State = u32(temporary.m_State);
    if (request->m_State == EDropzone)
        request->m_State = ECreated;
    return true;
}

bool CreateRequest(CResourceLoader* loader, SResourceLoadRequest* request)
{
    MemoryScopePush(25);
    request->m_State = ECreating;
    bool background = false;
    CResourceLoaderManager* manager = Manager();
    const u32 type = request->m_Entry.m_Type;
    if (request->m_Entry.m_Needed == 1)
    {
        ResourceLoaderRecreate(request);
    }
    else if (manager->IsDropzoneMounted() && LoadDropzoneFile(request))
    {
    }
    else if (type >= E_LRT_COUNT)
    {
        manager->GetResourceCreationFunction(type); // logs the range error
        loader->CreateType(request, nullptr);
    }
    else if (ResourceCreationFunc function = manager->GetResourceCreationFunction(type))
    {
        if (manager->GetUseCPUFragment(type))
        {
            ThreadMutexLock(manager->GetMutex());
            loader->ScheduleBackgroundCreate(request, false);
            ThreadMutexUnlock(manager->GetMutex());
            background = true;
        }
        else
        {
            function(request);
        }
    }
    else
    {
        loader->CreateType(request, nullptr);
    }
    MemoryScopePop();
    return background;
}

void CResourceLoader::StartBackgroundJob(SResourceLoadRequest* request)
{
    m_NrOfActiveBGCreate.fetch_add(1);
    SBackgroundJob* job = new SBackgroundJob{this, request, std::make_shared<SBackgroundJobRecord>()};
    request->m_Job = job->m_Record;
    Manager()->RunJob(&RunBackgroundJob, job);
}

void CResourceLoader::ScheduleBackgroundCreate(SResourceLoadRequest* request, bool finished)
{
    // Runs under the manager's mutex.
    if (!finished)
    {
        const u32 type = request->m_Entry.m_Type;
        const u32 running = m_NrOfActiveBGCreate.load();
        if (running >= 2 || (running > 0 && m_BackgroundType != 0 && m_BackgroundType != type))
        {
            m_CreateBG.Push(request);
            return;
        }
        m_BackgroundType = type;
        StartBackgroundJob(request);
        return;
    }
    m_NrOfActiveBGCreate.fetch_sub(1);
    const u32 running = m_NrOfActiveBGCreate.load();
    if (running >= 2 || m_CreateBG.Empty())
    {
        if (running == 0)
            m_BackgroundType = 0;
        return;
    }
    SResourceLoadRequest* head = m_CreateBG.Front();
    if (head->m_Entry.m_Type == m_BackgroundType)
    {
        StartBackgroundJob(m_CreateBG.Pop());
        return;
    }
    if (running > 0)
        return; // the other job's end comes back here
    SResourceLoadRequest* next = m_CreateBG.Pop();
    m_BackgroundType = next->m_Entry.m_Type;
    StartBackgroundJob(next);
    while (!m_CreateBG.Empty() && m_CreateBG.Front()->m_Entry.m_Type == m_BackgroundType &&
           m_NrOfActiveBGCreate.load() <= 1)
        StartBackgroundJob(m_CreateBG.Pop());
}

void CResourceLoader::CreateType(SResourceLoadRequest* request, SResourceLoadRequest* outer)
{
    StampBegin(request);
    request->m_State = ECreated;
    const u32 type = request->m_Entry.m_Type;
    const char* name = request->m_Name ? request->m_Name : "";
    // Locations, entities and shader bundles have scopes of their own; the rest is "Loading_OTHER".
    [[maybe_unused]] const bool own_scope = type == E_LRT_Location || type == E_LRT_ExportedEntity || type == E_LRT_ShaderBundle;
    VD_PROFILE_LOADING_SCOPE(type == E_LRT_ExportedBinary ? u32(E_LRT_ExportedEntity) : own_scope ? type : 0u);
    if (type == E_LRT_Location)
    {
        MemoryScopePush(25, CreationFunctionName(E_LRT_Location));
        if (request->m_DataSize >= 4 && std::memcmp(request->m_Data, "RTPC", 4) == 0)
        {
            CResourceLoaderRuntimeContainerHandler* handler = Manager()->AllocRuntimeContainerHandler();
            m_Handler = handler;
            handler->Start(this, request, outer, m_Owner ? m_Owner->CreateObjectLoader(name) : nullptr);
            if (m_Cache)
                handler->SetResourceCache(m_Cache);
        }
        else
        {
            VD_ASSERT_MSG(false, "false && \"Shouldn't be any Property Containers for locations any more\"");
        }
        MemoryScopePop();
    }
    else if (type == E_LRT_ExportedBinary || type == E_LRT_ExportedEntity)
    {
        MemoryScopePush(25, CreationFunctionName(E_LRT_ExportedEntity));
        std::string str_path(name);
        str_path.resize(str_path.size() >= 3 ? str_path.size() - 3 : 0);
        str_path += "unchanged_instance";
        VD_ASSERT(m_UnchangedInstances.find(str_path) == m_UnchangedInstances.end());
        SCopiedRuntimeContainer& copied = m_UnchangedInstances[str_path];
        copied.m_Data.assign(request->m_Data, request->m_Data + request->m_DataSize);
        copied.m_Loaded = true;
        MemoryScopePop();
    }
    else
    {
        MemoryScopePush(28, CreationFunctionName(type == E_LRT_ShaderBundle ? u32(E_LRT_ShaderBundle) : 0u));
        std::shared_ptr<void> object = Manager()->CreateFromFactory(name, type, request->m_Data, request->m_DataSize);
        if (object)
            m_Bundle.m_CreatedResources.push_back(std::move(object));
        MemoryScopePop();
    }
    StampEnd(request);
}
