// libFuzzer target for property files: the input loaded as the XML form into both container kinds and as
// the binary form (a runtime block); a tree read from XML is converted to a runtime block, which must pass
// the block check and read back.
#include <vector>

#include "engine/property/propertyfile.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    {
        CRamStream stream(static_cast<const void*>(data), size, "fuzz.xml");
        THashedPropertyContainer tree;
        TPropertyFile<THashedPropertyContainer> file;
        if (file.Load(stream, tree, E_LOAD_FORMAT_FROM_NAME))
        {
            std::vector<u8> block;
            if (ConvertToRuntimeContainer(block, 0, tree, "fuzz"))
            {
                // The converter's block is a copy that ends with its last byte.
                SFuzzAlignedCopy copy(block.data(), block.size());
                FuzzCheck(RuntimeContainerValidate(copy.Data(), block.size()) == E_RUNTIME_CONTAINER_VALID);
                CRamStream binary(static_cast<const void*>(copy.Data()), block.size(), "again.bin");
                THashedPropertyContainer again;
                FuzzCheck(TPropertyFile<THashedPropertyContainer>().Load(binary, again, E_LOAD_FORMAT_FROM_NAME));
            }
        }
    }
    {
        CRamStream stream(static_cast<const void*>(data), size, "fuzz.xml");
        TIdStringPropertyContainer tree;
        TPropertyFile<TIdStringPropertyContainer> file;
        file.Load(stream, tree, E_LOAD_FORMAT_XML);
    }
    {
        CRamStream stream(static_cast<const void*>(data), size, "fuzz.bin");
        THashedPropertyContainer tree;
        TPropertyFile<THashedPropertyContainer> file;
        file.Load(stream, tree, E_LOAD_FORMAT_FROM_NAME);
    }
    return 0;
}
