// One-instance files over built-in type libraries.
#include "game/resource/tdfinstancefile.h"

#include "libs/tdf/tdf.h"
#include "libs/tdf/tdfwrite.h"

STdfContext* TdfCreateContextWithLibrary(const std::vector<u8>& library)
{
    STdfContext* context = TdfContextCreateDefault();
    if (!context)
        return nullptr;
    if (library.empty() || TdfContextReadTypeLibraryEx(context, library.data(), library.size(), 0) != E_TDF_ERROR_OK)
    {
        TdfContextDestroy(context);
        return nullptr;
    }
    return context;
}

std::vector<u8> TdfWriteSingleInstance(const STdfContext* context, const char* name, u32 type_hash,
                                       const void* instance)
{
    if (!context || !name || !instance)
        return {};
    const char* names[1] = {name};
    const u32 hashes[1] = {type_hash};
    const void* instances[1] = {instance};
    u64 size = 0;
    std::vector<u8> image;
    if (TdfContextGetWriteSizeSimple(context, names, hashes, instances, 1, &size) != E_TDF_ERROR_OK || size == 0)
        return image;
    image.assign(size, 0);
    if (TdfContextWriteInstancesToBuffer(context, image.data(), size, names, hashes, instances, 1, 1) != E_TDF_ERROR_OK)
        image.clear();
    return image;
}
