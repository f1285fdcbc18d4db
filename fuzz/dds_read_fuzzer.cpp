// libFuzzer target for the DDS loader: the input loaded both copied and in place; an accepted image must
// describe a file no larger than the input, and every subresource walk must stay inside it.
#include "fuzz/fuzzsupport.h"
#include "libs/texture/ddstexture.h"

namespace
{
struct SBounds
{
    const u8* m_Begin;
    const u8* m_End;
};

bool CheckSubresource(DDSTexture*, const SDDSSubresource& subresource, void* user)
{
    const SBounds* bounds = static_cast<const SBounds*>(user);
    const u64 bytes = u64(subresource.m_SliceSize) * subresource.m_Depth;
    FuzzCheck(subresource.m_Data >= bounds->m_Begin && subresource.m_Data + bytes <= bounds->m_End);
    if (bytes)
    {
        volatile u8 first = subresource.m_Data[0];
        volatile u8 last = subresource.m_Data[bytes - 1];
        (void)first;
        (void)last;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SFuzzAlignedCopy copy(data, size);
    for (const SDDSAllocator* allocator : {static_cast<const SDDSAllocator*>(nullptr), DDSGetInPlaceAllocator()})
    {
        DDSTexture texture;
        DDSTextureInit(&texture, nullptr);
        if (DDSTextureLoad(&texture, copy.Data(), size, allocator))
        {
            FuzzCheck(DDSTextureGetSize(&texture) <= size);
            const u8* begin = DDSTextureGetRawMemory(&texture);
            SBounds bounds{begin, begin + DDSTextureGetSize(&texture)};
            DDSTextureForEachSubresource(&texture, &CheckSubresource, &bounds);
            (void)DDSTextureGetFormat(&texture);
            (void)DDSTextureGetDimension(&texture);
        }
        DDSTextureRelease(&texture);
    }
    return 0;
}
