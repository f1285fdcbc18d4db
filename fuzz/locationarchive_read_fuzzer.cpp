// libFuzzer target for reading location archives: the header and table checks, every entry's bytes
// read where the table says they are, and the creation windows over chunks of several sizes.
#include <cstring>

#include "fuzz/fuzzsupport.h"
#include "game/resource/locationarchive.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    CLocationToc toc;
    if (LocationArchiveReadToc(data, size, size, "fuzz.blo", &toc) != E_LOCATION_ARCHIVE_OK)
        return 0;
    volatile u32 sum = 0;
    for (u32 i = 0; i < toc.GetCount(); ++i)
    {
        const SLocationTocEntry& entry = toc.m_Entries[i];
        FuzzCheck(entry.m_NameOffset < toc.m_Names.size());
        sum = sum + u32(std::strlen(toc.GetName(i)));
        if (entry.m_Offset == 0 || entry.m_OutsideArchive)
            continue;
        FuzzCheck(u64(entry.m_Offset) + entry.m_Size <= size);
        for (u32 b = 0; b < entry.m_Size; ++b)
            sum = sum + data[entry.m_Offset + b];
    }
    const u64 chunk_sizes[] = {1, 16, 64, 4096};
    for (u64 chunk : chunk_sizes)
    {
        u64 windows = 0;
        for (u64 start = 0; start < size; start += chunk)
            windows += LocationArchiveCountWindow(toc, start, chunk);
        (void)windows;
    }
    return 0;
}
