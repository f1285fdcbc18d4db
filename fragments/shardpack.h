// What the plug-in's fragment routines share: the allocator and engine object that the host hands over
// with "SetupFragment", and the fragment interface pointer it may set.
#pragma once

#include "libs/corelibs/base/allocator.h"

/// The allocator every routine of the plug-in allocates through: the host's after "SetupFragment",
/// the plug-in's own default before.
SAllocator* ShardpackGetAllocator();
/// The engine object the host handed over, or null.
void* ShardpackGetEngine();
