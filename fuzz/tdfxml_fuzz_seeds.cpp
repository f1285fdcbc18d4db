// Writes a seed corpus for the TDF XML reader fuzzer with the XML writer: the all-kinds sample instance
// with arrays written in place and as references, and a document of two small instances.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfxml.h"
#include "libs/tdf/tests/tdfxmlsample.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    const std::vector<u8> library = BuildTestLibrary(AllKindsLibrary());
    STdfContext* ctx = TdfContextCreateDefault();
    if (TdfContextReadTypeLibraryEx(ctx, library.data(), library.size(), 3) != E_TDF_ERROR_OK)
        return 1;
    SAllData sample;
    bool ok = true;
    for (u32 references : {0u, 1u})
    {
        ctx->m_XmlArrayReferences = references;
        CTdfXmlTextStream text;
        const char* names[] = {"all", "head"};
        const u32 types[] = {NTestTypes::ALL, NTestTypes::NODE};
        const void* values[] = {&sample.m_All, &sample.m_Head};
        ok &= TdfXmlWriteStream(ctx, &text, names, types, values, references ? 2 : 1) == E_TDF_ERROR_OK;
        ok &= FuzzWriteSeed(dir + "/sample" + std::to_string(references) + ".xml", text.GetText(), text.GetSize());
    }
    TdfContextDestroy(ctx);
    return ok ? 0 : 1;
}
