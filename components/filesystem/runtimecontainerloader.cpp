// The runtime container loader and the event-list property utilities.
#include "components/filesystem/runtimecontainerloader.h"

#include <cstring>
#include <new>

#include "components/filesystem/fssetup.h"
#include "engine/property/stream.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/io/vfs.h"
#include "libs/profile/profiler.h"

namespace
{
constexpr const char* LOADER_CHANNEL = "DEFAULT";
constexpr const char* PROPERTY_UTIL_CHANNEL = "PropertyUtil";

u8* AllocateZeroed(u64 size)
{
    u8* block = new (std::nothrow) u8[size];
    if (block)
        std::memset(block, 0, size);
    return block;
}
} // namespace

CRuntimeContainerLoader::CRuntimeContainerLoader(const char* path)
    : m_Buffer(nullptr), m_FileSize(0), m_Root(nullptr), m_Path(path), m_Borrowed(false)
{
    VD_PROFILE_SCOPE("CRuntimeContainerLoader_Path");
    if (LoadFromPath(path))
        MakeRoot(path);
}

CRuntimeContainerLoader::CRuntimeContainerLoader(CStream& stream)
    : m_Buffer(nullptr), m_FileSize(0), m_Root(nullptr), m_Path(nullptr), m_Borrowed(false)
{
    VD_PROFILE_SCOPE("CRuntimeContainerLoader_Stream");
    const u64 start = stream.GetPosition();
    stream.SeekFromEnd(0);
    const u64 end = stream.GetPosition();
    stream.SetPosition(start);
    const u64 data_size = end > start ? end - start : 0;
    m_Buffer = AllocateZeroed(data_size);
    VD_ASSERT_MSG(m_Buffer, "Out of memory?  Failed to allocate buffer for Runtime Container data");
    if (!m_Buffer)
        return;
    m_FileSize = data_size;
    u64 size_read = 0;
    stream.Read(m_Buffer, data_size, 1, &size_read);
    VD_ASSERT(size_read == data_size);
    MakeRoot(stream.GetName().c_str());
}

CRuntimeContainerLoader::CRuntimeContainerLoader(const void* block, u64 size)
    : m_Buffer(static_cast<u8*>(const_cast<void*>(block))), m_FileSize(size), m_Root(nullptr), m_Path(nullptr),
      m_Borrowed(true)
{
    VD_PROFILE_SCOPE("CRuntimeContainerLoader_Buffer");
    MakeRoot("<buffer>");
}

CRuntimeContainerLoader::~CRuntimeContainerLoader()
{
    if (!m_Borrowed)
        delete[] m_Buffer;
    delete m_Root;
}

bool CRuntimeContainerLoader::LoadFromPath(const char* path)
{
    SVfs* vfs = GetVfs();
    u64 size = 0;
    u32 error = vfs && path ? VfsGetFileSize(vfs, path, &size) : u32(E_VFS_ERROR_FILE_NOT_FOUND);
    if (error != E_VFS_ERROR_OK)
    {
        VD_LOG_WARNING(LOADER_CHANNEL, "CRuntimeContainerLoader: could not open file %s (error = %d)",
                       path ? path : "", i32(error));
        return false;
    }
    m_Buffer = AllocateZeroed(size);
    if (!m_Buffer)
    {
        VD_LOG_ERROR(LOADER_CHANNEL, "CRuntimeContainerLoader: failed to allocate memory");
        return false;
    }
    m_FileSize = size;
    u64 num_read = 0;
    error = VfsReadFile(vfs, path, 0, m_Buffer, size, &num_read);
    VD_ASSERT(error != E_VFS_ERROR_OK || num_read == m_FileSize);
    if (error == E_VFS_ERROR_OK && num_read != m_FileSize)
        error = E_VFS_ERROR_IO_ERROR;
    if (error != E_VFS_ERROR_OK)
    {
        VD_LOG_ERROR(LOADER_CHANNEL, "CRuntimeContainerLoader: error reading file %s (error = %d)", path, i32(error));
        delete[] m_Buffer;
        m_Buffer = nullptr;
        m_FileSize = 0;
        return false;
    }
    return true;
}

void CRuntimeContainerLoader::MakeRoot(const char* source)
{
    // Lookups read the block without checks of their own, so it is checked once here.
    (void)source;
    const ERuntimeContainerCheck check = RuntimeContainerValidate(m_Buffer, m_FileSize);
    if (check != E_RUNTIME_CONTAINER_VALID)
    {
        VD_LOG_WARNING(LOADER_CHANNEL, "CRuntimeContainerLoader: %s holds no valid runtime container (%s)",
                       source ? source : "", RuntimeContainerCheckName(check));
        return;
    }
    m_Root = new SRuntimeContainerInstance(SRuntimeContainerInstance::Root(m_Buffer));
}

// ---- Event lists ----------------------------------------------------------------------------------

namespace
{
bool ReportWrongType(u32 type)
{
    (void)type;
    VD_LOG_ERROR(PROPERTY_UTIL_CHANNEL, "Wrong type for variant: %d", i32(type));
    return false;
}

template <class TContainer, class TKey>
bool GetContainerEventList(const TContainer& store, const TKey& name, u32* count, const SVariantEventId** first)
{
    const NVariant* value = store.FindValue(name);
    if (!value || value->GetType() != NVariant::T_VARIANT_VEC_EVENTS)
        return ReportWrongType(value ? value->GetType() : 0);
    store.GetEvents(name, count, first);
    return *count != 0;
}

bool CopyEvents(u32 stored, const SVariantEventId* source, u32* count, SVariantEventId* events)
{
    const u32 _numevents = stored;
    const u32 numevents = *count;
    VD_ASSERT(_numevents <= numevents);
    const u32 copied = _numevents <= numevents ? _numevents : numevents;
    if (copied)
        std::memcpy(events, source, sizeof(SVariantEventId) * copied);
    *count = copied;
    return copied != 0;
}
} // namespace

bool GetEventList(const THashedPropertyContainer& store, u32 name, u32* count, const SVariantEventId** first)
{
    return GetContainerEventList(store, name, count, first);
}

bool GetEventList(const TIdStringPropertyContainer& store, const TPropertyIdString& name, u32* count,
                  const SVariantEventId** first)
{
    return GetContainerEventList(store, name, count, first);
}

bool GetEventList(const SRuntimeContainerInstance& store, u32 name, u32* count, const SVariantEventId** first)
{
    const SRuntimeContainerProperty property = store.FindProperty(name);
    if (property.GetType() != NVariant::T_VARIANT_VEC_EVENTS)
        return ReportWrongType(property.GetType());
    *count = property.GetEvents(first);
    return *count != 0;
}

bool CopyEventList(const THashedPropertyContainer& store, u32 name, u32* count, SVariantEventId* events)
{
    u32 stored = 0;
    const SVariantEventId* first = nullptr;
    const NVariant* value = store.FindValue(name);
    if (!value || value->GetType() != NVariant::T_VARIANT_VEC_EVENTS)
        return ReportWrongType(value ? value->GetType() : 0);
    store.GetEvents(name, &stored, &first);
    return CopyEvents(stored, first, count, events);
}

bool CopyEventList(const SRuntimeContainerInstance& store, u32 name, u32* count, SVariantEventId* events)
{
    const SRuntimeContainerProperty property = store.FindProperty(name);
    if (property.GetType() != NVariant::T_VARIANT_VEC_EVENTS)
        return ReportWrongType(property.GetType());
    const SVariantEventId* first = nullptr;
    const u32 stored = property.GetEvents(&first);
    return CopyEvents(stored, first, count, events);
}
