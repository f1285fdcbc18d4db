// Tests of the DDS images: sizes per format, the checked loader (legacy and DX10 headers, in-place
// memory, refused files), the writers, subresource walks, and the mip-range and atlas reshaping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libs/testsupport/assertrecorder.h"
#include "libs/texture/ddstexture.h"

namespace
{
/// A legacy header (no DX10 extension) with a FourCC or an RGB layout, followed by `data` zero bytes.
std::vector<u8> LegacyFile(u32 width, u32 height, u32 mips, u32 pf_flags, u32 fourcc_or_bits, u32 masks[4],
                           u64 data)
{
    std::vector<u8> file(DDS_HEADER_SIZE + data, 0);
    auto put = [&](u32 offset, u32 value) { std::memcpy(file.data() + offset, &value, 4); };
    put(0, DDS_MAGIC);
    put(4, 124);
    put(8, 0x21007);
    put(12, height);
    put(16, width);
    put(28, mips);
    put(76, 32);
    put(80, pf_flags);
    if (pf_flags & 4)
        put(84, fourcc_or_bits);
    else
        put(88, fourcc_or_bits);
    if (masks)
        for (u32 i = 0; i < 4; ++i)
            put(92 + 4 * i, masks[i]);
    put(108, 0x1000);
    return file;
}

std::vector<u8> FileOf(DDSTexture* texture)
{
    const u8* memory = DDSTextureGetRawMemory(texture);
    return std::vector<u8>(memory, memory + DDSTextureGetSize(texture));
}

/// Fills every subresource with bytes that name its slice, face and mip.
bool FillSubresource(DDSTexture*, const SDDSSubresource& subresource, void*)
{
    const u64 bytes = u64(subresource.m_SliceSize) * subresource.m_Depth;
    for (u64 i = 0; i < bytes; ++i)
        subresource.m_Data[i] = u8(subresource.m_Slice * 16 + subresource.m_Face * 4 + subresource.m_Mip);
    return true;
}

// ---- Sizes -----------------------------------------------------------------------------------------------------

TEST(DDSTexture, SurfaceSizes)
{
    struct SCase
    {
        u32 m_Format;
        u32 m_Width;
        u32 m_Height;
        u64 m_Size;
        u32 m_Pitch;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {71, 1, 1, 8, 8, "a 1 x 1 BC1 mip is one block"},
        {77, 5, 5, 64, 32, "5 x 5 BC3 is 2 x 2 blocks"},
        {71, 10, 6, 48, 24, "BC1 10 x 6: 3 x 2 blocks"},
        {28, 3, 2, 24, 12, "plain 32-bit"},
        {68, 3, 1, 8, 8, "two-texel packed rounds up to pairs"},
        {66, 9, 2, 4, 2, "1-bit rows round up to bytes"},
        {100, 16, 16, 0, 0, "video formats have no size"},
        {200, 16, 16, 0, 0, "outside the table"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u32 pitch = 99;
        EXPECT_EQ(DDSComputeSurfaceSize(c.m_Format, c.m_Width, c.m_Height, &pitch), c.m_Size);
        EXPECT_EQ(pitch, c.m_Pitch);
    }
    EXPECT_EQ(DDSComputeDataSize(71, 64, 64, 1, 2, 3, 6), 2u * 6u * (2048u + 512u + 128u));
    EXPECT_TRUE(DDSIsBlockCompressed(98));
    EXPECT_FALSE(DDSIsBlockCompressed(28));
    EXPECT_EQ(DDSFormatLegacy(DDSGetFormatInfo(71)), u32('D') | u32('X') << 8 | u32('T') << 16 | u32('1') << 24);
    EXPECT_EQ(DDSFormatLegacy(DDSGetFormatInfo(2)), 116u);
    EXPECT_EQ(DDSFormatLegacy(DDSGetFormatInfo(88)), 22u);
    EXPECT_TRUE(DDSFormatSrgb(DDSGetFormatInfo(29)));
    EXPECT_EQ(DDSFormatComponents(DDSGetFormatInfo(77)), 4u);
}

// ---- Loading ----------------------------------------------------------------------------------------------------

TEST(DDSTexture, LegacyHeaders)
{
    u32 rgb24[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    u32 bgra[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    u32 lum[4] = {0xFF, 0, 0, 0xFF00};
    struct SCase
    {
        u32 m_Flags;
        u32 m_CodeOrBits;
        u32* m_Masks;
        u32 m_Format;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {4, u32('D') | u32('X') << 8 | u32('T') << 16 | u32('5') << 24, nullptr, 77, "DXT5"},
        {4, u32('A') | u32('T') << 8 | u32('I') << 16 | u32('2') << 24, nullptr, 83, "ATI2"},
        {4, 113, nullptr, 10, "numeric half-float code"},
        {0x40, 24, rgb24, 0, "24-bit RGB is not recognised"},
        {0x40, 32, bgra, 87, "BGRA"},
        {0x20000, 16, lum, 49, "luminance with alpha"},
        {2, 8, nullptr, 65, "alpha only"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const u64 data = DDSComputeDataSize(c.m_Format, 512, 512, 1, 1, 10, 1);
        std::vector<u8> file = LegacyFile(512, 512, 10, c.m_Flags, c.m_CodeOrBits, c.m_Masks, data);
        DDSTexture texture;
        DDSTextureInit(&texture, nullptr);
        ASSERT_TRUE(DDSTextureLoad(&texture, file.data(), file.size(), nullptr));
        EXPECT_EQ(DDSTextureGetFormat(&texture), c.m_Format);
        EXPECT_EQ(DDSTextureGetHeaderSize(&texture), 128u);
        EXPECT_EQ(DDSTextureGetArraySize(&texture), 1u);
        EXPECT_EQ(DDSTextureGetFaceCount(&texture), 1u);
        EXPECT_EQ(DDSTextureGetDimension(&texture), 2u);
        EXPECT_EQ(DDSTextureGetMipCount(&texture), 10u);
        EXPECT_EQ(DDSTextureGetSize(&texture), file.size());
        DDSTextureRelease(&texture);
    }
}

TEST(DDSTexture, InPlaceLoadPointsAtTheCallersMemory)
{
    DDSTexture made;
    DDSTextureInit(&made, nullptr);
    ASSERT_TRUE(DDSTextureCreate2D(&made, 28, 8, 8, 1, 4));
    std::vector<u8> file = FileOf(&made);
    DDSTextureRelease(&made);

    DDSTexture texture;
    DDSTextureInit(&texture, nullptr);
    ASSERT_TRUE(DDSTextureLoad(&texture, file.data(), file.size(), DDSGetInPlaceAllocator()));
    EXPECT_EQ(DDSTextureGetRawMemory(&texture), file.data());
    EXPECT_EQ(DDSTextureGetMipCount(&texture), 4u);
    DDSTextureRelease(&texture);
    EXPECT_NE(DDSTextureGetRawMemory(&texture), file.data());
    EXPECT_EQ(file[0], 'D') << "nothing was freed or cleared";
}

TEST(DDSTexture, RefusedFiles)
{
    DDSTexture made;
    DDSTextureInit(&made, nullptr);
    ASSERT_TRUE(DDSTextureCreate2D(&made, 71, 16, 16, 2, 3));
    const std::vector<u8> good = FileOf(&made);
    DDSTextureRelease(&made);
    auto patched = [&](u32 offset, u32 value) {
        std::vector<u8> file = good;
        std::memcpy(file.data() + offset, &value, 4);
        return file;
    };
    struct SCase
    {
        std::vector<u8> m_File;
        u64 m_Size;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {good, 0, "no size: nothing can be checked"},
        {good, 127, "shorter than a header"},
        {good, 140, "the DX10 header does not fit"},
        {good, good.size() - 1, "the data is cut"},
        {patched(0, 0x20534441), good.size(), "bad magic"},
        {patched(4, 200), good.size(), "bad header size"},
        {patched(16, 0), good.size(), "zero width"},
        {patched(12, 0x7FFFFFFF), good.size(), "height past the limit"},
        {patched(28, 40), good.size(), "more mips than the chain"},
        {patched(140, 0), good.size(), "zero slices"},
        {patched(140, 100000), good.size(), "slices past the limit"},
        {patched(140, 3), good.size(), "a third slice past the end"},
        {patched(24, 4), good.size(), "a volume array"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        for (const SDDSAllocator* allocator : {static_cast<const SDDSAllocator*>(nullptr), DDSGetInPlaceAllocator()})
        {
            DDSTexture texture;
            DDSTextureInit(&texture, nullptr);
            EXPECT_FALSE(DDSTextureLoad(&texture, c.m_File.data(), c.m_Size, allocator));
            EXPECT_NE(DDSTextureGetRawMemory(&texture), c.m_File.data());
            DDSTextureRelease(&texture);
        }
    }
    DDSTexture texture;
    DDSTextureInit(&texture, nullptr);
    EXPECT_TRUE(DDSTextureLoad(&texture, good.data(), good.size(), nullptr));
    DDSTextureRelease(&texture);
}

// ---- Writers and walks -------------------------------------------------------------------------------------------

TEST(DDSTexture, CubeArrayWalk)
{
    DDSTexture texture;
    DDSTextureInit(&texture, nullptr);
    ASSERT_TRUE(DDSTextureCreateCube(&texture, 71, 64, 2, 3));
    EXPECT_TRUE(DDSTextureIsDX10(&texture));
    EXPECT_TRUE(DDSTextureIsCubeMap(&texture));
    EXPECT_EQ(DDSTextureGetArraySize(&texture), 2u);
    EXPECT_EQ(DDSTextureGetDimension(&texture), 2u);
    EXPECT_EQ(DDSTextureGetSubresources(&texture, nullptr, 0), 36u);
    EXPECT_EQ(DDSTextureGetDataSize(&texture), 2u * 6u * (2048u + 512u + 128u));
    std::vector<SDDSSubresourceData> entries(36);
    EXPECT_EQ(DDSTextureGetSubresources(&texture, entries.data(), 35), 0u) << "too small";
    ASSERT_EQ(DDSTextureGetSubresources(&texture, entries.data(), 36), 36u);
    u64 size = 0;
    u8* pointer = DDSTextureGetSubresourcePointer(&texture, 1, 1, 2, &size);
    EXPECT_EQ(size, 512u);
    EXPECT_EQ(pointer, entries[(1 * 6 + 2) * 3 + 1].m_Data) << "slice, face, mip in data order";
    EXPECT_EQ(DDSTextureGetSubresourceOffset(&texture, 3, 0, 0, &size, nullptr), 0u);
    EXPECT_EQ(size, 0u) << "no such mip";
    EXPECT_EQ(entries.back().m_Data + 128, DDSTextureGetDataPointer(&texture) + DDSTextureGetDataSize(&texture));

    // A written image reads back as the same shape.
    std::vector<u8> file = FileOf(&texture);
    DDSTexture loaded;
    DDSTextureInit(&loaded, nullptr);
    ASSERT_TRUE(DDSTextureLoad(&loaded, file.data(), file.size(), nullptr));
    EXPECT_EQ(DDSTextureGetFormat(&loaded), 71u);
    EXPECT_EQ(DDSTextureGetFaceCount(&loaded), 6u);
    DDSTextureRelease(&loaded);
    DDSTextureRelease(&texture);
}

TEST(DDSTexture, FormatWordsOfTheHeader)
{
    DDSTexture texture;
    DDSTextureInit(&texture, nullptr);
    ASSERT_TRUE(DDSTextureCreate2D(&texture, 71, 10, 6, 1, 1));
    u32 word = 0;
    std::memcpy(&word, DDSTextureGetRawMemory(&texture) + 20, 4);
    EXPECT_EQ(word, 48u) << "block formats store the whole first mip";
    ASSERT_TRUE(DDSTextureCreate3D(&texture, 28, 10, 6, 4, 2));
    std::memcpy(&word, DDSTextureGetRawMemory(&texture) + 20, 4);
    EXPECT_EQ(word, 40u) << "others store the row pitch";
    EXPECT_EQ(DDSTextureGetDimension(&texture), 3u);
    EXPECT_EQ(DDSTextureGetDepth(&texture), 4u);
    EXPECT_EQ(DDSTextureSetTag(&texture, 0x1A5), 0u);
    EXPECT_EQ(DDSTextureGetTag(&texture), 0xA5u);
    EXPECT_EQ(DDSTextureSetUserFlag(&texture, 1), 0u);
    EXPECT_EQ(DDSTextureGetUserFlag(&texture), 1u);
    DDSTextureRelease(&texture);
}

// ---- Reshaping ---------------------------------------------------------------------------------------------------

TEST(DDSTexture, SelectMips)
{
    DDSTexture texture;
    DDSTextureInit(&texture, nullptr);
    ASSERT_TRUE(DDSTextureCreate2D(&texture, 28, 256, 128, 1, 8));
    DDSTextureForEachSubresource(&texture, &FillSubresource, nullptr);
    EXPECT_FALSE(DDSTextureSelectMips(&texture, 8, 1)) << "first outside the chain";
    EXPECT_FALSE(DDSTextureSelectMips(&texture, 0, 0));
    EXPECT_TRUE(DDSTextureSelectMips(&texture, 6, 3)) << "past the end: nothing to do";
    EXPECT_EQ(DDSTextureGetMipCount(&texture), 8u);
    ASSERT_TRUE(DDSTextureSelectMips(&texture, 2, 3));
    EXPECT_EQ(DDSTextureGetWidth(&texture), 64u);
    EXPECT_EQ(DDSTextureGetHeight(&texture), 32u);
    EXPECT_EQ(DDSTextureGetMipCount(&texture), 3u);
    u64 size = 0;
    const u8* mip1 = DDSTextureGetSubresourcePointer(&texture, 1, 0, 0, &size);
    EXPECT_EQ(size, 32u * 16u * 4u);
    EXPECT_EQ(mip1[0], 3) << "mip 1 holds what was mip 3";
    EXPECT_EQ(mip1[size - 1], 3);
    DDSTextureRelease(&texture);
}

TEST(DDSTexture, ArrayToAtlas)
{
    DDSTexture texture;
    DDSTextureInit(&texture, nullptr);
    ASSERT_TRUE(DDSTextureCreate2D(&texture, 28, 16, 16, 8, 5));
    DDSTextureForEachSubresource(&texture, &FillSubresource, nullptr);
    EXPECT_FALSE(DDSTextureArrayToAtlas(&texture, 3, 2)) << "six tiles for eight slices";
    EXPECT_FALSE(DDSTextureArrayToAtlas(&texture, 16, 1)) << "across must stay below the width";
    ASSERT_TRUE(DDSTextureArrayToAtlas(&texture, 4, 2));
    EXPECT_EQ(DDSTextureGetWidth(&texture), 64u);
    EXPECT_EQ(DDSTextureGetHeight(&texture), 32u);
    EXPECT_EQ(DDSTextureGetMipCount(&texture), 3u) << "tiles of 16, 8 and 4 texels";
    EXPECT_EQ(DDSTextureGetArraySize(&texture), 1u);
    u32 pitch = 0;
    DDSTextureGetSubresourceOffset(&texture, 0, 0, 0, nullptr, &pitch);
    const u8* mip0 = DDSTextureGetSubresourcePointer(&texture, 0, 0, 0, nullptr);
    // Slice 5 sits in column 1, row 1.
    EXPECT_EQ(mip0[16 * pitch + 16 * 4], 5 * 16);
    EXPECT_EQ(mip0[31 * pitch + 32 * 4 - 1], 5 * 16);
    const u8* mip2 = DDSTextureGetSubresourcePointer(&texture, 2, 0, 0, nullptr);
    DDSTextureGetSubresourceOffset(&texture, 2, 0, 0, nullptr, &pitch);
    EXPECT_EQ(mip2[4 * pitch + 3 * 4 * 4], 7 * 16 + 2) << "slice 7 at mip 2";
    DDSTextureRelease(&texture);

    ASSERT_TRUE(DDSTextureCreate2D(&texture, 28, 16, 16, 8, 1));
    ASSERT_TRUE(DDSTextureArrayToAtlas(&texture, 4, 2));
    EXPECT_EQ(DDSTextureGetMipCount(&texture), 1u);
    DDSTextureRelease(&texture);
}

TEST(DDSTexture, CopyAndEmptyQueries)
{
    DDSTexture source, copy;
    DDSTextureInit(&source, nullptr);
    DDSTextureInit(&copy, nullptr);
    ASSERT_TRUE(DDSTextureCreate1D(&source, 28, 32, 2, 6));
    EXPECT_EQ(DDSTextureGetDimension(&source), 1u);
    ASSERT_TRUE(DDSTextureCopy(&copy, &source));
    EXPECT_EQ(FileOf(&copy), FileOf(&source));
    EXPECT_FALSE(DDSTextureCopy(nullptr, &source));
    DDSTextureRelease(&source);
    DDSTextureRelease(&copy);
    DDSTextureRelease(nullptr);
    CAssertRecorder recorder;
    EXPECT_EQ(DDSTextureGetFormat(&copy), 0u);
    EXPECT_FALSE(DDSTextureIsValid(&copy));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("GetDDSHeader(texture)->dwMagic == DDS_MAGIC"));
#endif
}
} // namespace
