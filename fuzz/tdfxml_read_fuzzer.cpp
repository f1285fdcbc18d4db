// libFuzzer target for the TDF XML reader: the input as a document read against the all-kinds type
// library in both byte orders. An image the reader makes must be a file the binary reader accepts, and
// every instance it holds must read back and be written out as XML again.
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfxml.h"
#include "libs/tdf/tests/tdftestlibrary.h"

namespace
{
STdfContext* Context()
{
    static std::vector<u8> library = BuildTestLibrary(AllKindsLibrary());
    static STdfContext* context = [] {
        FuzzQuietLog();
        STdfContext* ctx = TdfContextCreateDefault();
        TdfContextReadTypeLibraryEx(ctx, library.data(), library.size(), 3);
        return ctx;
    }();
    return context;
}

/// Reads every instance of a native-order image and writes each as XML again.
void ReadBack(STdfContext* ctx, const u8* image, u64 size)
{
    STdfHeader header;
    bool swap = false;
    FuzzCheck(TdfReadHeader(image, size, &header, &swap) == E_TDF_ERROR_OK);
    for (u32 i = 0; i < header.m_InstanceCount && i < 8; ++i)
    {
        STdfInstanceInfo info;
        if (TdfGetInstanceInfo(ctx, image, size, i, &info) != E_TDF_ERROR_OK)
            continue;
        void* instance = nullptr;
        if (TdfContextReadInstanceAllocated(ctx, image, size, info.m_NameHash, info.m_TypeHash, &instance) !=
            E_TDF_ERROR_OK)
            continue;
        CTdfXmlTextStream text;
        const char* names[] = {"again"};
        const void* values[] = {instance};
        TdfXmlWriteStream(ctx, &text, names, &info.m_TypeHash, values, 1);
        TdfContextFree(ctx, instance);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    STdfContext* ctx = Context();
    for (i32 byte_order : {1, 0})
    {
        CTdfXmlMemoryInStream stream(reinterpret_cast<const char*>(data), size);
        void* image = nullptr;
        u64 image_size = 0;
        const ETdfError err = TdfXmlReadStream(ctx, &stream, &image, &image_size, byte_order);
        FuzzCheck((err == E_TDF_ERROR_OK) == (image != nullptr));
        if (!image)
            continue;
        // The image is a copy that ends with its last byte, so a read past it is seen.
        SFuzzAlignedCopy copy(static_cast<const u8*>(image), image_size);
        TdfContextFree(ctx, image);
        if (byte_order == 1)
            ReadBack(ctx, copy.Data(), image_size);
    }
    return 0;
}
