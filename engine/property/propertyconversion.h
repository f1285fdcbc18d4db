// Conversion between editable property containers and runtime property container blocks.
#pragma once

#include <vector>

#include "engine/property/propertycontainer.h"
#include "engine/property/runtimecontainer.h"

/// Most values or children one instance of a block can hold (its counts are 16-bit).
constexpr u32 RUNTIME_CONTAINER_MAX_ENTRIES = 0xFFFF;

/// Writes `source` as a new version-1 block into the empty `target`, the root named `root_name`.
/// Values of the retired types 7 and 12, and instances with more than 65535 values or children, fail
/// with an error line naming `debug_name`; the target must then be discarded.
bool ConvertToRuntimeContainer(std::vector<u8>& target, u32 root_name, const THashedPropertyContainer& source,
                               const char* debug_name);
/// The same for a text container: names are the lookup3 hashes of the key texts; the tables are
/// sorted by hash.
bool ConvertToRuntimeContainer(std::vector<u8>& target, const TPropertyIdString& root_name,
                               const TIdStringPropertyContainer& source, const char* debug_name);

/// Merges an instance (either version) into `target`: each property replaces the value of its name
/// hash, each child replaces the child of its name hash. Unusable property types become unassigned.
bool ConvertFromRuntimeContainer(THashedPropertyContainer& target, const SRuntimeContainerInstance& source);
