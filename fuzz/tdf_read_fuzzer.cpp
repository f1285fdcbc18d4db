// libFuzzer target for the TDF reader: headers, instance lists, in-place and allocated reads, type-library
// loading. Every instance that reads is walked again by the measuring writer, so a reference the check
// let through that points outside the data shows up under the address sanitizer.
#include <cstring>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "libs/corelibs/base/log.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfwrite.h"
#include "libs/tdf/tests/tdftestlibrary.h"

namespace
{
STdfContext* Context()
{
    static std::vector<u8> library = BuildTestLibrary(AllKindsLibrary());
    static STdfContext* context = [] {
        // Quiet log: refused inputs are the normal case here.
        static SLogStream quiet;
        SLogInitParams params;
        params.m_Stream0 = &quiet;
        LogInit(params);
        STdfContext* ctx = TdfContextCreateDefault();
        TdfContextReadTypeLibraryEx(ctx, library.data(), library.size(), 3);
        return ctx;
    }();
    return context;
}

void Walk(const STdfContext* ctx, void* instance, u32 type_hash)
{
    const char* names[] = {"walk"};
    const void* values[] = {instance};
    u64 size = 0;
    TdfContextGetWriteSizeSimple(ctx, names, &type_hash, values, 1, &size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    STdfContext* ctx = Context();
    // An aligned private copy that ends with the input: in-place reads write into it.
    SFuzzAlignedCopy aligned(data, size);
    u8* copy = aligned.Data();

    STdfHeader header;
    bool swap = false;
    if (TdfReadHeader(copy, size, &header, &swap) != E_TDF_ERROR_OK)
        return 0;
    const u32 count = header.m_InstanceCount < 4 ? header.m_InstanceCount : 4;
    for (u32 i = 0; i < count; ++i)
    {
        STdfInstanceInfo info;
        const ETdfError err = TdfGetInstanceInfo(ctx, copy, size, i, &info);
        if (err != E_TDF_ERROR_OK && err != E_TDF_ERROR_UNRESOLVED_TYPES)
            continue;
        void* instance = nullptr;
        if (TdfContextReadInstanceAllocated(ctx, copy, size, info.m_NameHash, info.m_TypeHash, &instance) ==
            E_TDF_ERROR_OK)
        {
            Walk(ctx, instance, info.m_TypeHash);
            TdfContextFree(ctx, instance);
        }
        if (err == E_TDF_ERROR_OK)
        {
            // The payload in the data as destination, with the room that is really behind it.
            void* destination = (void*)info.m_Payload;
            const u64 room = size - u64((const u8*)info.m_Payload - copy);
            for (int pass = 0; pass < 2; ++pass)
                if (TdfContextReadInstanceInPlace(ctx, copy, size, info.m_NameHash, info.m_TypeHash, &destination,
                                                  u32(room < 0xFFFFFFFF ? room : 0xFFFFFFFF)) == E_TDF_ERROR_OK)
                    Walk(ctx, destination, info.m_TypeHash);
        }
    }
    memcpy(copy, data, size);
    STdfContext* scratch = TdfContextCreateDefault();
    TdfContextReadTypeLibraryEx(scratch, copy, size, 3);
    TdfContextDestroy(scratch);
    STdfHeader resolved;
    if (TdfResolveReadHeader(copy, size, &resolved) == E_TDF_ERROR_OK)
    {
        std::vector<u64> directory(TdfResolveGetInstancesSize(copy, resolved) / 8 + 1);
        TdfResolveGetInstances(copy, resolved, (STdfResolvedInstance*)directory.data(), directory.size() * 8);
    }
    return 0;
}
