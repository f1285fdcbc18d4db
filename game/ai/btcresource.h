// Compiled behaviour trees (".btc") as resources: the version check, the load-time verification and the
// one relocation, and the resource-cache creator that copies a file or takes it in place.
#pragma once

#include "game/ai/btdispatch.h"

struct SResourceCache;
struct ResourceCacheAllocator;

/// The extension hash the creator is registered under (the hashed name of ".btc").
constexpr u32 BTC_EXTENSION_HASH = 0xD6AEB351u;

/// Checks a ".btc" file in place and relocates its image once. A file of another version logs
/// "Behavior tree file version does not match library (file: %u vs exe: %u). Make sure your content &
/// executable are in sync (%s)" on "DEFAULT" ("?" for a null name); a damaged file logs what is wrong.
/// Both are refused (false) with nothing written. `file` must be 8-byte aligned.
bool BtTreeLoadFile(u8* file, u32 size, const char* name, SBtTree* out);
/// The tree of a file that BtTreeLoadFile accepted (verified again, not relocated again).
bool BtTreeFromLoadedFile(u8* file, u32 size, SBtTree* out);

/// Resource-cache callbacks: the copying create, the in-place create and the destroy.
u64 BehaviorTreeResourceCreate(SResourceCache* cache, void* user_data, ResourceCacheAllocator* allocator,
                               void* extra_data, u32 path_hash, void* data, u64 size, void* user, const char* path);
u64 BehaviorTreeResourceCreateInPlace(SResourceCache* cache, void* user_data, ResourceCacheAllocator* allocator,
                                      void* extra_data, u32 path_hash, void* data, u64 size, void* user,
                                      const char* path);
void BehaviorTreeResourceDestroy(SResourceCache* cache, void* user_data, ResourceCacheAllocator* allocator,
                                 void* extra_data, u32 path_hash, u64 resource_data);
/// Registers the three callbacks for ".btc".
bool BehaviorTreeRegisterResourceCreator(SResourceCache* cache, ResourceCacheAllocator* allocator);
