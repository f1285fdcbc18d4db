// Profiler internals shared by the record operations and the built-in context library.
#pragma once

#include "libs/corelibs/base/types.h"

/// Limit of an entry that has none: past the largest limit the XML writes.
constexpr u32 PROFILER_NO_LIMIT = 0xFFFFFFFFu;
