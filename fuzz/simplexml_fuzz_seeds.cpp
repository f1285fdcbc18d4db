// Writes a seed corpus for the simple XML parser fuzzer: property-file documents with nesting, empty
// elements, comments, processing instructions and attribute-heavy tags.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fuzz/propertyfile_fuzz_documents.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = true;
    for (size_t i = 0; i < FuzzPropertyDocumentCount(); ++i)
        ok &= FuzzWriteSeed(dir + "/document" + std::to_string(i) + ".xml", FuzzPropertyDocument(i));
    return ok ? 0 : 1;
}
