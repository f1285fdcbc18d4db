// Writes a seed corpus for the TDF reader fuzzer: instances of every member kind in both byte orders.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfwrite.h"
#include "libs/tdf/tests/tdftestlibrary.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::vector<u8> library = BuildTestLibrary(AllKindsLibrary());
    STdfContext* ctx = TdfContextCreateDefault();
    TdfContextReadTypeLibraryEx(ctx, library.data(), library.size(), 3);
    SNode node{3, nullptr};
    node.next = &node;
    SVec vecs[2] = {{1, 2, 3}, {4, 5, 6}};
    const char* texts[2] = {"one", "two"};
    i32 ints[3] = {1, 2, 3};
    SAll all;
    memset((void*)&all, 0, sizeof(all));
    all.str = "seed";
    all.node = &node;
    all.vecs = {vecs, 2, 0};
    all.names = {(void*)texts, 2, 0};
    all.inlstr[0] = "inline";
    all.deferred = {&vecs[0], NTestTypes::VEC, 0};
    all.nested = {1, &node};
    all.ints = {ints, 3, 0};
    const char* names[] = {"all", "node"};
    const u32 types[] = {NTestTypes::ALL, NTestTypes::NODE};
    const void* values[] = {&all, &node};
    int written = 0;
    for (u32 endian : {1u, 0u})
    {
        u64 size = 0;
        if (TdfContextGetWriteSizeSimple(ctx, names, types, values, 2, &size) != E_TDF_ERROR_OK)
            continue;
        std::vector<u8> image(size);
        if (TdfContextWriteInstancesToBuffer(ctx, image.data(), size, names, types, values, 2, endian) !=
            E_TDF_ERROR_OK)
            continue;
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(endian) + ".tdf";
        if (FILE* f = fopen(path.c_str(), "wb"))
        {
            fwrite(image.data(), 1, image.size(), f);
            fclose(f);
            ++written;
        }
    }
    const std::string path = std::string(argv[1]) + "/library.tdf";
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(library.data(), 1, library.size(), f);
        fclose(f);
    }
    TdfContextDestroy(ctx);
    return written == 2 ? 0 : 1;
}
