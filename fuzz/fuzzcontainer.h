// Shared by the seed writers of the runtime-container readers: property trees built by name and
// written into blocks with the project's own converter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/ulvcore/propertyconversion.h"
#include "libs/corelibs/hash.h"

/// The child of that name, made when missing.
inline THashedPropertyContainer& FuzzChild(THashedPropertyContainer& parent, const std::string& name)
{
    return parent.GetOrInsertChild(HashString(name.c_str()));
}

/// Sets the property of that name.
template <class T>
void FuzzPut(THashedPropertyContainer& node, const char* name, T value)
{
    node.GetOrInsertValue(HashString(name)).Set(std::move(value));
}

/// The version-1 block of a tree; empty when the converter refuses it.
inline std::vector<u8> FuzzContainerBlock(const THashedPropertyContainer& root)
{
    std::vector<u8> block;
    if (!ConvertToRuntimeContainer(block, 0, root, "fuzz seed"))
        block.clear();
    return block;
}
