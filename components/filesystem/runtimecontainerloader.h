// Loading a runtime property container into one block (from a VFS path, a stream or a caller's
// block) with its root instance, and reading event lists out of the three property stores.
#pragma once

#include "engine/property/propertycontainer.h"
#include "engine/property/runtimecontainer.h"
#include "libs/corelibs/base/types.h"

class CStream;

/// Holds a runtime container block and its root instance for its lifetime. The block is checked
/// once when it arrives; a block that does not hold a well-formed container gives no root.
class CRuntimeContainerLoader
{
public:
    /// Reads the whole file through the file-system set-up's VFS. A missing file logs "CRuntimeContainerLoader:
    /// could not open file %s (error = %d)" as a warning on channel "DEFAULT" and leaves no root.
    explicit CRuntimeContainerLoader(const char* path);
    /// Reads the stream from its position to its end.
    explicit CRuntimeContainerLoader(CStream& stream);
    /// Borrows the caller's block, which must outlive the loader and is never freed.
    CRuntimeContainerLoader(const void* block, u64 size);
    ~CRuntimeContainerLoader();
    CRuntimeContainerLoader(const CRuntimeContainerLoader&) = delete;
    CRuntimeContainerLoader& operator=(const CRuntimeContainerLoader&) = delete;

    /// The root instance, or null when there is no data.
    const SRuntimeContainerInstance* GetRoot() const { return m_Root; }

    /// The block, or null when loading failed.
    u8* m_Buffer;
    /// The block's length in bytes.
    u64 m_FileSize;
    /// The root instance {block, block + 8}, or null.
    SRuntimeContainerInstance* m_Root;

private:
    bool LoadFromPath(const char* path);
    void MakeRoot(const char* source);

    const char* m_Path;
    bool m_Borrowed;
};

/// Event-list readers: false after "Wrong type for variant: %d" on channel "PropertyUtil" when the
/// value is not an event list (type 0 for a missing name); otherwise the count and the first event,
/// and true when there is at least one event.
bool GetEventList(const THashedPropertyContainer& store, u32 name, u32* count, const SVariantEventId** first);
bool GetEventList(const TIdStringPropertyContainer& store, const TPropertyIdString& name, u32* count,
                  const SVariantEventId** first);
bool GetEventList(const SRuntimeContainerInstance& store, u32 name, u32* count, const SVariantEventId** first);
/// Copies the event list into `events`, whose capacity is *count on entry; *count becomes the number
/// copied. A stored list longer than the capacity fails "_numevents <= numevents" and is cut to it.
bool CopyEventList(const THashedPropertyContainer& store, u32 name, u32* count, SVariantEventId* events);
bool CopyEventList(const SRuntimeContainerInstance& store, u32 name, u32* count, SVariantEventId* events);
