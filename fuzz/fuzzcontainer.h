// Shared by the runtime-container readers' fuzz targets and seed writers: the input loaded as a
// container, and property trees built by name and written into blocks with the project's own converter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "components/filesystem/runtimecontainerloader.h"
#include "engine/property/propertyconversion.h"
#include "fuzz/fuzzsupport.h"
#include "libs/corelibs/base/hash.h"

/// The input loaded the way data files are: an aligned copy of the bytes and the loader's check over it.
struct SFuzzContainerInput
{
    SFuzzContainerInput(const u8* data, size_t size) : m_Copy(data, size), m_Loader(m_Copy.Data(), size) {}
    /// The root of a block that passed the check, or null.
    const SRuntimeContainerInstance* Root() const { return m_Loader.GetRoot(); }

    SFuzzAlignedCopy m_Copy;
    CRuntimeContainerLoader m_Loader;
};

/// The body of a container reader's fuzz target: loads the input and hands an accepted root to `read`.
/// Always 0, libFuzzer's "go on".
inline int FuzzReadContainer(const u8* data, size_t size, void (*read)(const SRuntimeContainerInstance& root))
{
    FuzzQuietLog();
    SFuzzContainerInput input(data, size);
    if (input.Root())
        read(*input.Root());
    return 0;
}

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
