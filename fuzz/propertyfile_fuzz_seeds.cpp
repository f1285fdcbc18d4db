// Writes a seed corpus for the property-file fuzzer: the XML documents the parser's seeds use, and the
// runtime blocks the property converter makes from the trees they hold.
#include <string>
#include <vector>

#include "engine/property/propertyfile.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/propertyfile_fuzz_documents.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FuzzQuietLog();
    const std::string dir = argv[1];
    bool ok = true;
    for (size_t i = 0; i < FuzzPropertyDocumentCount(); ++i)
    {
        const std::string text = FuzzPropertyDocument(i);
        ok &= FuzzWriteSeed(dir + "/document" + std::to_string(i) + ".xml", text);
        CRamStream stream(static_cast<const void*>(text.data()), text.size(), "seed.xml");
        THashedPropertyContainer tree;
        std::vector<u8> block;
        ok &= TPropertyFile<THashedPropertyContainer>().Load(stream, tree, E_LOAD_FORMAT_XML) &&
              ConvertToRuntimeContainer(block, 0, tree, "seed") &&
              FuzzWriteSeed(dir + "/block" + std::to_string(i) + ".bin", block);
    }
    return ok ? 0 : 1;
}
