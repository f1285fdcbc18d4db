// DDS images in memory: one block holding the file exactly as on disk (magic, header, optional DX10
// header, data), the checked loader, header queries, subresource walks, writers and mip/atlas reshaping.
#pragma once

#include "libs/corelibs/base/types.h"

/// Block allocation for DDS images: Alloc (user, size, alignment) -> block or null, Free (user, block).
struct SDDSAllocator
{
    void* (*m_Alloc)(void* user, u64 size, u64 alignment) = nullptr;
    void (*m_Free)(void* user, void* block) = nullptr;
    void* m_User = nullptr;
};

/// A DDS image: `m_Memory` is the file image, or the shared all-zero header when the texture holds nothing.
struct DDSTexture
{
    u8* m_Memory;
    SDDSAllocator m_Allocator;
};

/// One subresource as the walks hand it out.
struct SDDSSubresource
{
    u32 m_Slice;
    u32 m_Face;
    u32 m_Mip;
    u32 m_Width;
    u32 m_Height;
    u32 m_Depth;
    u8* m_Data;
    u32 m_RowPitch;
    /// Row pitch times rows: one depth slice of the mip.
    u32 m_SliceSize;
};

/// One entry of DDSTextureGetSubresources.
struct SDDSSubresourceData
{
    u8* m_Data;
    u32 m_RowPitch;
    u32 m_SliceSize;
};

/// Walk callback; false stops the walk.
typedef bool (*DDSSubresourceCallback)(DDSTexture* texture, const SDDSSubresource& subresource, void* user);

constexpr u32 DDS_MAGIC = 0x20534444; // "DDS "
constexpr u32 DDS_HEADER_SIZE = 128;
constexpr u32 DDS_HEADER_SIZE_DX10 = 148;
constexpr u32 DDS_FORMAT_COUNT = 116;
/// Limits a loaded file is held to (beyond them the file is refused): the largest edge, array size and
/// the total size.
constexpr u32 DDS_MAX_DIMENSION = 65536;
constexpr u32 DDS_MAX_ARRAY_SIZE = 2048;
constexpr u64 DDS_MAX_FILE_SIZE = 1ull << 32;

// ---- Format table -----------------------------------------------------------------------------------------

/// Bits 0-7 bits per element, 8-12 block width, 13-17 block height, 18-19 kind (0 plain, 1 block
/// compressed, 2 two-texel packed), 20-22 components, 23 sRGB, 24-55 the legacy format code or FourCC.
u64 DDSGetFormatInfo(u32 format);
inline u32 DDSFormatBits(u64 info)
{
    return u32(info & 0xFF);
}
inline u32 DDSFormatKind(u64 info)
{
    return u32((info >> 18) & 3);
}
inline u32 DDSFormatComponents(u64 info)
{
    return u32((info >> 20) & 7);
}
inline bool DDSFormatSrgb(u64 info)
{
    return ((info >> 23) & 1) != 0;
}
inline u32 DDSFormatLegacy(u64 info)
{
    return u32((info >> 24) & 0xFFFFFFFFu);
}
bool DDSIsMagic(u32 word);
bool DDSIsBlockCompressed(u32 format);
/// Bytes of one `width` x `height` surface of the format, with its row pitch.
u64 DDSComputeSurfaceSize(u32 format, u32 width, u32 height, u32* out_row_pitch);
/// Bytes of every subresource of the shape.
u64 DDSComputeDataSize(u32 format, u32 width, u32 height, u32 depth, u32 slices, u32 mips, u32 faces);
u32 DDSGetHeaderSize(bool dx10);

// ---- Allocators and life cycle -------------------------------------------------------------------------------

const SDDSAllocator* DDSGetDefaultAllocator();
/// Replaces the default allocator (null restores the heap allocator); returns the previous one.
const SDDSAllocator* DDSSetDefaultAllocator(const SDDSAllocator* allocator);
/// The allocator that allocates and frees nothing: a texture loaded with it points at the caller's memory.
const SDDSAllocator* DDSGetInPlaceAllocator();
const SDDSAllocator* DDSGetHeapAllocator();

/// An empty texture with the allocator (null: the heap allocator).
void DDSTextureInit(DDSTexture* texture, const SDDSAllocator* allocator);
void DDSTextureSetAllocator(DDSTexture* texture, const SDDSAllocator* allocator);
/// Frees the image (null is ignored) and leaves the texture empty.
void DDSTextureRelease(DDSTexture* texture);
/// Checks the file (magic, header sizes, dimensions, mips, slices and the data size against `size`) and
/// keeps it: copied through the texture's allocator, or pointed at in place with the in-place allocator.
/// False, with the texture empty, for a file that does not check out or a failed allocation.
bool DDSTextureLoad(DDSTexture* texture, const void* memory, u64 size, const SDDSAllocator* allocator);
bool DDSTextureCopy(DDSTexture* destination, const DDSTexture* source);
u8* DDSTextureGetRawMemory(DDSTexture* texture);

// ---- Header queries ----------------------------------------------------------------------------------------------

bool DDSTextureIsValid(const DDSTexture* texture);
bool DDSTextureIsDX10(const DDSTexture* texture);
u32 DDSTextureGetHeaderSize(const DDSTexture* texture);
u32 DDSTextureGetWidth(const DDSTexture* texture);
u32 DDSTextureGetHeight(const DDSTexture* texture);
u32 DDSTextureGetDepth(const DDSTexture* texture);
u32 DDSTextureGetMipCount(const DDSTexture* texture);
u32 DDSTextureGetArraySize(const DDSTexture* texture);
u32 DDSTextureGetFaceCount(const DDSTexture* texture);
bool DDSTextureIsCubeMap(const DDSTexture* texture);
/// 1 = 1D, 2 = 2D, 3 = 3D.
u32 DDSTextureGetDimension(const DDSTexture* texture);
/// The DXGI format; 0 when not recognised.
u32 DDSTextureGetFormat(const DDSTexture* texture);
u64 DDSTextureGetFormatInfo(const DDSTexture* texture);
u32 DDSTextureGetUserFlag(const DDSTexture* texture);
u32 DDSTextureGetTag(const DDSTexture* texture);
u8* DDSTextureGetDataPointer(DDSTexture* texture);
u64 DDSTextureGetDataSize(const DDSTexture* texture);
/// Header plus data: the file size.
u64 DDSTextureGetSize(const DDSTexture* texture);
u64 DDSTextureComputeSurfaceSize(const DDSTexture* texture, u32 width, u32 height, u32* out_row_pitch);
/// Offset of the subresource within the data, its size and row pitch; 0 with size 0 when there is none.
u64 DDSTextureGetSubresourceOffset(const DDSTexture* texture, u32 mip, u32 slice, u32 face, u64* out_size,
                                   u32* out_row_pitch);
u8* DDSTextureGetSubresourcePointer(DDSTexture* texture, u32 mip, u32 slice, u32 face, u64* out_size);
/// Without an array the subresource count; with one, the entries in data order and the count (0 when
/// `capacity` is too small).
u32 DDSTextureGetSubresources(DDSTexture* texture, SDDSSubresourceData* out, u32 capacity);
/// Calls back per subresource in data order; the number of calls (without a callback the count).
u32 DDSTextureForEachSubresource(DDSTexture* texture, DDSSubresourceCallback callback, void* user);

// ---- Writers ------------------------------------------------------------------------------------------------------

bool DDSTextureCreate1D(DDSTexture* texture, u32 format, u32 width, u32 array_size, u32 mips);
bool DDSTextureCreate2D(DDSTexture* texture, u32 format, u32 width, u32 height, u32 array_size, u32 mips);
bool DDSTextureCreate3D(DDSTexture* texture, u32 format, u32 width, u32 height, u32 depth, u32 mips);
bool DDSTextureCreateCube(DDSTexture* texture, u32 format, u32 edge, u32 array_size, u32 mips);
void DDSTextureInitHeader(DDSTexture* texture, bool dx10);
void DDSTextureSetWidth(DDSTexture* texture, u32 width);
void DDSTextureSetHeight(DDSTexture* texture, u32 height);
void DDSTextureSetDepth(DDSTexture* texture, u32 depth);
void DDSTextureSetMipCount(DDSTexture* texture, u32 count);
void DDSTextureSetArraySize(DDSTexture* texture, u32 count);
/// 0 to 3 (3 = volume).
void DDSTextureSetDimension(DDSTexture* texture, i32 dim);
void DDSTextureSetFaceCount(DDSTexture* texture, u32 count);
void DDSTextureSetFormat(DDSTexture* texture, u32 format);
u32 DDSTextureSetUserFlag(DDSTexture* texture, u32 value);
u32 DDSTextureSetTag(DDSTexture* texture, u32 value);
/// Lays the slices of a one-face array out as `across` x `down` tiles of one 2D texture.
bool DDSTextureArrayToAtlas(DDSTexture* texture, u32 across, u32 down);
/// Keeps `count` mips starting at `first`.
bool DDSTextureSelectMips(DDSTexture* texture, u32 first, i32 count);
