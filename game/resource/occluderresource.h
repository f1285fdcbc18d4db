// Dynamic occluder boxes (".dyn_obcc"): the occluder type library the program carries, the resource
// cache's creator of occluder collections and a writer of such files.
#pragma once

#include <vector>

#include "libs/corelibs/base/types.h"
#include "libs/tdf/tdftype.h"

struct SAllocator;
struct SGameResourceCache;
struct STdfContext;

/// `OccluderBox` as a read instance holds it (76 bytes): half extents, then the world transform.
struct SOccluderBox
{
    f32 m_Extents[3];
    f32 m_Transform[16];
};
static_assert(sizeof(SOccluderBox) == 76, "OccluderBox layout");

/// `OccluderBoxCollection` (16 bytes): the boxes.
struct SOccluderBoxCollection
{
    STdfArrayRecord m_Boxes; ///< of SOccluderBox
};
static_assert(sizeof(SOccluderBoxCollection) == 16, "OccluderBoxCollection layout");

/// The occluder type library image ("Occluder.tdf in Tm2 KZT~38.0.0").
const std::vector<u8>& OccluderTypeLibrary();
u32 OccluderBoxCollectionTypeHash();

/// Adds the occluder type library to the cache's TDF context and registers the ".dyn_obcc" creator with
/// the cache (through the extension's budget allocator when the cache has one). False when either fails.
bool GameResourceRegisterOccluderCreator(SGameResourceCache* cache);

/// Reads the instance "occluders" of a ".dyn_obcc" file through a context that holds the occluder type
/// library, into a block from `allocator` (the context's when null; free it there). Null when refused.
SOccluderBoxCollection* OccluderCollectionRead(const STdfContext* context, const void* data, u64 size,
                                               SAllocator* allocator);

/// A ".dyn_obcc" file holding the boxes as the instance "occluders"; empty on failure.
std::vector<u8> OccluderCollectionWrite(const std::vector<SOccluderBox>& boxes);
