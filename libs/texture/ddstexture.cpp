// DDS images in memory: the format table, the checked loader, header queries and subresource walks, the
// writers of DX10-headed textures, and the atlas and mip-range reshaping.
#include "libs/texture/ddstexture.h"

#include <cstdlib>
#include <cstring>

#include "libs/corelibs/base/assert.h"

namespace
{
// Header field offsets from the start of the block.
constexpr u32 OFS_MAGIC = 0;
constexpr u32 OFS_SIZE = 4;
constexpr u32 OFS_FLAGS = 8;
constexpr u32 OFS_HEIGHT = 12;
constexpr u32 OFS_WIDTH = 16;
constexpr u32 OFS_PITCH = 20;
constexpr u32 OFS_DEPTH = 24;
constexpr u32 OFS_MIPS = 28;
constexpr u32 OFS_USER = 32;
constexpr u32 OFS_TAG = 36;
constexpr u32 OFS_PF_SIZE = 76;
constexpr u32 OFS_PF_FLAGS = 80;
constexpr u32 OFS_PF_FOURCC = 84;
constexpr u32 OFS_PF_BITS = 88;
constexpr u32 OFS_PF_RMASK = 92;
constexpr u32 OFS_PF_GMASK = 96;
constexpr u32 OFS_PF_BMASK = 100;
constexpr u32 OFS_PF_AMASK = 104;
constexpr u32 OFS_CAPS = 108;
constexpr u32 OFS_CAPS2 = 112;
constexpr u32 OFS_DXGI_FORMAT = 128;
constexpr u32 OFS_DIMENSION = 132;
constexpr u32 OFS_MISC = 136;
constexpr u32 OFS_ARRAY = 140;

constexpr u32 PF_ALPHA = 0x2;
constexpr u32 PF_FOURCC = 0x4;
constexpr u32 PF_RGB = 0x40;
constexpr u32 PF_LUMINANCE = 0x20000;
constexpr u32 FLAGS_REQUIRED = 0x21007;
constexpr u32 FLAG_PITCH = 0x8;
constexpr u32 FLAG_LINEAR_SIZE = 0x80000;
constexpr u32 FLAG_DEPTH = 0x800000;
constexpr u32 CAPS_COMPLEX = 0x8;
constexpr u32 CAPS_TEXTURE = 0x1000;
constexpr u32 CAPS_MIPMAP_COMPLEX = 0x400008;
constexpr u32 CAPS2_CUBEMAP = 0x200;
constexpr u32 CAPS2_CUBE_FACES = 0xFE00;
constexpr u32 CAPS2_VOLUME = 0x200000;
constexpr u32 MISC_TEXTURECUBE = 0x4;

constexpr u32 FourCC(char a, char b, char c, char d)
{
    return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}
constexpr u32 FOURCC_DX10 = FourCC('D', 'X', '1', '0');

/// The empty texture's header: all zero, long enough for every header read.
alignas(8) u8 s_ZeroHeader[DDS_HEADER_SIZE_DX10] = {};

u32 Read32(const u8* memory, u32 offset)
{
    u32 value;
    std::memcpy(&value, memory + offset, 4);
    return value;
}

void Write32(u8* memory, u32 offset, u32 value)
{
    std::memcpy(memory + offset, &value, 4);
}

constexpr u64 Info(u32 bits, u32 block, u32 kind, u32 components, u32 srgb, u32 legacy)
{
    return u64(bits) | (u64(block) << 8) | (u64(block) << 13) | (u64(kind) << 18) | (u64(components) << 20) |
           (u64(srgb) << 23) | (u64(legacy) << 24);
}

struct SFormatTable
{
    u64 m_Entries[DDS_FORMAT_COUNT] = {};

    constexpr void Range(u32 first, u32 last, u64 value)
    {
        for (u32 format = first; format <= last; ++format)
            m_Entries[format] = value;
    }
    constexpr SFormatTable()
    {
        Range(1, 4, Info(128, 1, 0, 4, 0, 0));
        Range(5, 8, Info(96, 1, 0, 3, 0, 0));
        Range(9, 14, Info(64, 1, 0, 4, 0, 0));
        Range(15, 22, Info(64, 1, 0, 2, 0, 0));
        Range(23, 25, Info(32, 1, 0, 4, 0, 0));
        Range(26, 26, Info(32, 1, 0, 3, 0, 0));
        Range(27, 32, Info(32, 1, 0, 4, 0, 0));
        Range(33, 38, Info(32, 1, 0, 2, 0, 0));
        Range(39, 43, Info(32, 1, 0, 1, 0, 0));
        Range(44, 47, Info(32, 1, 0, 2, 0, 0));
        Range(48, 52, Info(16, 1, 0, 2, 0, 0));
        Range(53, 59, Info(16, 1, 0, 1, 0, 0));
        Range(60, 65, Info(8, 1, 0, 1, 0, 0));
        Range(66, 66, Info(1, 1, 0, 1, 0, 0));
        Range(67, 67, Info(32, 1, 0, 3, 0, 0));
        Range(68, 69, Info(32, 1, 2, 4, 0, 0));
        Range(70, 72, Info(4, 4, 1, 4, 0, FourCC('D', 'X', 'T', '1')));
        Range(73, 75, Info(8, 4, 1, 4, 0, FourCC('D', 'X', 'T', '3')));
        Range(76, 78, Info(8, 4, 1, 4, 0, FourCC('D', 'X', 'T', '5')));
        Range(79, 81, Info(4, 4, 1, 4, 0, 0));
        Range(82, 84, Info(8, 4, 1, 4, 0, 0));
        Range(85, 85, Info(16, 1, 0, 3, 0, 0));
        Range(86, 86, Info(16, 1, 0, 4, 0, 0));
        Range(87, 93, Info(32, 1, 0, 4, 0, 0));
        Range(94, 99, Info(8, 4, 1, 4, 0, 0));
        Range(115, 115, Info(16, 1, 0, 4, 0, 26));
        // BC5 typeless and unorm and the packed green format keep their FourCCs.
        m_Entries[82] = Info(8, 4, 1, 4, 0, FourCC('A', 'T', 'I', '2'));
        m_Entries[83] = Info(8, 4, 1, 4, 0, FourCC('A', 'T', 'I', '2'));
        m_Entries[69] = Info(32, 1, 2, 4, 0, FourCC('R', 'G', 'B', 'G'));
        const u32 srgb[] = {29, 72, 75, 78, 91, 93, 99};
        for (u32 format : srgb)
            m_Entries[format] |= u64(1) << 23;
        const u32 legacy[][2] = {{2, 116}, {10, 113}, {11, 36}, {16, 115}, {28, 21}, {29, 21}, {31, 63},
                                 {34, 112}, {35, 34}, {37, 64}, {41, 114}, {45, 75}, {46, 77}, {49, 51},
                                 {51, 60}, {54, 111}, {55, 80}, {61, 50}, {65, 28}, {87, 21}, {90, 21},
                                 {91, 21}, {88, 22}};
        for (const auto& entry : legacy)
            m_Entries[entry[0]] = (m_Entries[entry[0]] & 0xFFFFFF) | (u64(entry[1]) << 24);
    }
};
constexpr SFormatTable g_FormatTable;

void* HeapAlloc(void*, u64 size, u64)
{
    return std::malloc(size + 128);
}
void HeapFree(void*, void* block)
{
    std::free(block);
}
void* InPlaceAlloc(void*, u64, u64)
{
    return nullptr;
}
void InPlaceFree(void*, void*) {}

const SDDSAllocator g_HeapAllocator = {&HeapAlloc, &HeapFree, nullptr};
const SDDSAllocator g_InPlaceAllocator = {&InPlaceAlloc, &InPlaceFree, nullptr};
const SDDSAllocator* g_DefaultAllocator = &g_HeapAllocator;

bool IsInPlace(const SDDSAllocator& allocator)
{
    return allocator.m_Alloc == &InPlaceAlloc;
}

bool IsEmpty(const DDSTexture* texture)
{
    return texture->m_Memory == s_ZeroHeader;
}

bool HeaderIsDX10(const u8* memory)
{
    return (Read32(memory, OFS_PF_FLAGS) & PF_FOURCC) && Read32(memory, OFS_PF_FOURCC) == FOURCC_DX10;
}

/// The shape a header describes.
struct SShape
{
    u32 m_Format;
    u32 m_Width;
    u32 m_Height;
    u32 m_Depth;
    u32 m_Mips;
    u32 m_Slices;
    u32 m_Faces;
};

u32 LegacyFormat(const u8* memory)
{
    const u32 flags = Read32(memory, OFS_PF_FLAGS);
    const u32 bits = Read32(memory, OFS_PF_BITS);
    const u32 r = Read32(memory, OFS_PF_RMASK), g = Read32(memory, OFS_PF_GMASK);
    const u32 b = Read32(memory, OFS_PF_BMASK), a = Read32(memory, OFS_PF_AMASK);
    auto masks = [&](u32 mr, u32 mg, u32 mb, u32 ma) { return r == mr && g == mg && b == mb && a == ma; };
    if (flags & PF_RGB)
    {
        if (bits == 16)
        {
            if (masks(0x7C00, 0x3E0, 0x1F, 0x8000))
                return 86;
            if (masks(0xF800, 0x7E0, 0x1F, 0))
                return 85;
            if (masks(0xF00, 0xF0, 0xF, 0xF000))
                return 115;
        }
        else if (bits == 32)
        {
            if (masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000))
                return 28;
            if (masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000))
                return 87;
            if (masks(0xFF0000, 0xFF00, 0xFF, 0))
                return 88;
            if (masks(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000))
                return 24;
            if (masks(0xFFFF, 0xFFFF0000, 0, 0))
                return 35;
            if (masks(0xFFFFFFFF, 0, 0, 0))
                return 41;
        }
        return 0;
    }
    if (flags & PF_LUMINANCE)
    {
        if (bits == 8 && r == 0xFF)
            return 61;
        if (bits == 16 && r == 0xFFFF)
            return 56;
        if (bits == 16 && r == 0xFF && a == 0xFF00)
            return 49;
        return 0;
    }
    if ((flags & PF_ALPHA) && bits == 8)
        return 65;
    if (flags & PF_FOURCC)
    {
        const u32 code = Read32(memory, OFS_PF_FOURCC);
        const u32 table[][2] = {
            {36, 11},
            {110, 13},
            {111, 54},
            {112, 34},
            {113, 10},
            {114, 41},
            {115, 16},
            {116, 2},
            {FourCC('D', 'X', 'T', '1'), 71},
            {FourCC('D', 'X', 'T', '2'), 74},
            {FourCC('D', 'X', 'T', '3'), 74},
            {FourCC('D', 'X', 'T', '4'), 77},
            {FourCC('D', 'X', 'T', '5'), 77},
            {FourCC('A', 'T', 'I', '1'), 80},
            {FourCC('B', 'C', '4', 'U'), 80},
            {FourCC('B', 'C', '4', 'S'), 81},
            {FourCC('A', 'T', 'I', '2'), 83},
            {FourCC('B', 'C', '5', 'U'), 83},
            {FourCC('B', 'C', '5', 'S'), 84},
            {FourCC('R', 'G', 'B', 'G'), 68},
            {FourCC('G', 'R', 'G', 'B'), 69},
        };
        for (const auto& entry : table)
            if (entry[0] == code)
                return entry[1];
    }
    return 0;
}

u32 HeaderFormat(const u8* memory)
{
    if (!DDSIsMagic(Read32(memory, OFS_MAGIC)))
        return 0;
    return HeaderIsDX10(memory) ? Read32(memory, OFS_DXGI_FORMAT) : LegacyFormat(memory);
}

SShape HeaderShape(const u8* memory)
{
    SShape shape;
    const bool dx10 = HeaderIsDX10(memory);
    shape.m_Format = HeaderFormat(memory);
    shape.m_Width = Read32(memory, OFS_WIDTH);
    shape.m_Height = Read32(memory, OFS_HEIGHT);
    shape.m_Depth = Read32(memory, OFS_DEPTH) ? Read32(memory, OFS_DEPTH) : 1;
    shape.m_Mips = Read32(memory, OFS_MIPS) ? Read32(memory, OFS_MIPS) : 1;
    shape.m_Slices = dx10 ? Read32(memory, OFS_ARRAY) : 1;
    const bool cube = (Read32(memory, OFS_CAPS2) & CAPS2_CUBEMAP) || (dx10 && (Read32(memory, OFS_MISC) & MISC_TEXTURECUBE));
    shape.m_Faces = cube ? 6 : 1;
    return shape;
}

u64 ShapeDataSize(const SShape& shape)
{
    return DDSComputeDataSize(shape.m_Format, shape.m_Width, shape.m_Height, shape.m_Depth, shape.m_Slices,
                              shape.m_Mips, shape.m_Faces);
}

u32 Levels(u32 largest)
{
    u32 levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

/// Checks a file image against its size before anything else reads it; the file size when it holds.
bool CheckFile(const u8* memory, u64 size, u64* file_size)
{
    if (!memory || size < DDS_HEADER_SIZE || !DDSIsMagic(Read32(memory, OFS_MAGIC)) || Read32(memory, OFS_SIZE) != 124)
        return false;
    const u32 header = DDSGetHeaderSize(HeaderIsDX10(memory));
    if (size < header)
        return false;
    const SShape shape = HeaderShape(memory);
    if (shape.m_Width < 1 || shape.m_Width > DDS_MAX_DIMENSION || shape.m_Height < 1 ||
        shape.m_Height > DDS_MAX_DIMENSION || shape.m_Depth > DDS_MAX_DIMENSION)
        return false;
    u32 largest = shape.m_Width > shape.m_Height ? shape.m_Width : shape.m_Height;
    largest = largest > shape.m_Depth ? largest : shape.m_Depth;
    if (shape.m_Mips > Levels(largest))
        return false;
    if (shape.m_Slices < 1 || shape.m_Slices > DDS_MAX_ARRAY_SIZE)
        return false;
    if (shape.m_Depth > 1 && (shape.m_Faces != 1 || shape.m_Slices != 1))
        return false;
    const u64 bytes = header + ShapeDataSize(shape);
    if (bytes > DDS_MAX_FILE_SIZE || bytes > size)
        return false;
    *file_size = bytes;
    return true;
}

void AssertHeader(const DDSTexture* texture)
{
    VD_ASSERT(texture != 0);
    VD_ASSERT_TEXT(DDSIsMagic(Read32(texture->m_Memory, OFS_MAGIC)), "GetDDSHeader(texture)->dwMagic == DDS_MAGIC");
}

/// Allocates and zeroes a new image of the shape with DX10 headers into `texture` (its memory released).
bool CreateShape(DDSTexture* texture, const SShape& shape, u32 dimension)
{
    VD_ASSERT(texture != 0);
    if (!texture)
        return false;
    DDSTextureRelease(texture);
    if (shape.m_Width < 1 || shape.m_Height < 1 || shape.m_Depth < 1 || shape.m_Mips < 1 || shape.m_Slices < 1)
        return false;
    const u64 bytes = DDS_HEADER_SIZE_DX10 + ShapeDataSize(shape);
    if (bytes > DDS_MAX_FILE_SIZE)
        return false;
    u8* memory = static_cast<u8*>(texture->m_Allocator.m_Alloc(texture->m_Allocator.m_User, bytes, 8));
    if (!memory)
        return false;
    std::memset(memory, 0, size_t(bytes));
    texture->m_Memory = memory;
    DDSTextureInitHeader(texture, true);
    Write32(memory, OFS_DIMENSION, dimension);
    Write32(memory, OFS_WIDTH, shape.m_Width);
    Write32(memory, OFS_HEIGHT, shape.m_Height);
    Write32(memory, OFS_DEPTH, shape.m_Depth);
    DDSTextureSetMipCount(texture, shape.m_Mips);
    Write32(memory, OFS_ARRAY, shape.m_Slices);
    if (dimension == 4)
        DDSTextureSetDimension(texture, 3);
    if (shape.m_Faces == 6)
        DDSTextureSetFaceCount(texture, 6);
    DDSTextureSetFormat(texture, shape.m_Format);
    return true;
}

/// A new texture for a reshaping: the texture's allocator, or the default one for in-place memory.
void InitReshapeTarget(const DDSTexture* texture, DDSTexture* target)
{
    DDSTextureInit(target, IsInPlace(texture->m_Allocator) ? g_DefaultAllocator : &texture->m_Allocator);
}

/// Gives `texture` the image of `target` (its own memory released) with the target's allocator.
void TakeImage(DDSTexture* texture, DDSTexture* target)
{
    DDSTextureRelease(texture);
    texture->m_Memory = target->m_Memory;
    texture->m_Allocator = target->m_Allocator;
    target->m_Memory = s_ZeroHeader;
}
} // namespace

// ---- Format table -----------------------------------------------------------------------------------------

u64 DDSGetFormatInfo(u32 format)
{
    return format < DDS_FORMAT_COUNT ? g_FormatTable.m_Entries[format] : 0;
}

bool DDSIsMagic(u32 word)
{
    return word == DDS_MAGIC;
}

bool DDSIsBlockCompressed(u32 format)
{
    return DDSFormatKind(DDSGetFormatInfo(format)) == 1;
}

u64 DDSComputeSurfaceSize(u32 format, u32 width, u32 height, u32* out_row_pitch)
{
    const u64 info = DDSGetFormatInfo(format);
    const u64 bits = DDSFormatBits(info);
    const u64 block_bytes = ((info >> 8) & 0x1F) * ((info >> 13) & 0x1F) * bits / 8;
    u64 pitch = 0;
    u64 rows = height;
    switch (DDSFormatKind(info))
    {
    case 1:
        pitch = block_bytes * ((u64(width) + 3) / 4 > 1 ? (u64(width) + 3) / 4 : 1);
        rows = (u64(height) + 3) / 4 > 1 ? (u64(height) + 3) / 4 : 1;
        break;
    case 2: pitch = block_bytes * ((u64(width) + 1) / 2); break;
    default: pitch = (u64(width) * bits + 7) / 8; break;
    }
    if (out_row_pitch)
        *out_row_pitch = u32(pitch);
    return pitch * rows;
}

u64 DDSComputeDataSize(u32 format, u32 width, u32 height, u32 depth, u32 slices, u32 mips, u32 faces)
{
    VD_ASSERT(depth == 1 || faces == 1);
    VD_ASSERT(depth == 1 || slices == 1);
    VD_ASSERT(faces == 6 || faces == 1);
    u64 chain = 0;
    for (u32 mip = 0; mip < mips; ++mip)
    {
        const u32 w = width >> mip ? width >> mip : 1;
        const u32 h = height >> mip ? height >> mip : 1;
        const u32 d = depth >> mip ? depth >> mip : 1;
        chain += DDSComputeSurfaceSize(format, w, h, nullptr) * d;
    }
    return chain * slices * faces;
}

u32 DDSGetHeaderSize(bool dx10)
{
    return dx10 ? DDS_HEADER_SIZE_DX10 : DDS_HEADER_SIZE;
}

// ---- Allocators and life cycle ---------------------------------------------------------------------------------

const SDDSAllocator* DDSGetDefaultAllocator()
{
    return g_DefaultAllocator;
}

const SDDSAllocator* DDSSetDefaultAllocator(const SDDSAllocator* allocator)
{
    const SDDSAllocator* previous = g_DefaultAllocator;
    g_DefaultAllocator = allocator ? allocator : &g_HeapAllocator;
    return previous;
}

const SDDSAllocator* DDSGetInPlaceAllocator()
{
    return &g_InPlaceAllocator;
}

const SDDSAllocator* DDSGetHeapAllocator()
{
    return &g_HeapAllocator;
}

void DDSTextureInit(DDSTexture* texture, const SDDSAllocator* allocator)
{
    texture->m_Memory = s_ZeroHeader;
    DDSTextureSetAllocator(texture, allocator);
}

void DDSTextureSetAllocator(DDSTexture* texture, const SDDSAllocator* allocator)
{
    VD_ASSERT_TEXT(texture->m_Memory == s_ZeroHeader, "texture->m_Memory == &s_ZeroHeader");
    texture->m_Allocator = allocator ? *allocator : g_HeapAllocator;
}

void DDSTextureRelease(DDSTexture* texture)
{
    if (!texture)
        return;
    if (!IsEmpty(texture))
        texture->m_Allocator.m_Free(texture->m_Allocator.m_User, texture->m_Memory);
    texture->m_Memory = s_ZeroHeader;
}

bool DDSTextureLoad(DDSTexture* texture, const void* memory, u64 size, const SDDSAllocator* allocator)
{
    DDSTextureRelease(texture);
    const u8* bytes = static_cast<const u8*>(memory);
    u64 file_size = 0;
    const bool checked = CheckFile(bytes, size, &file_size);
    if (allocator && IsInPlace(*allocator))
    {
        if (!checked)
            return false;
        texture->m_Allocator = *allocator;
        texture->m_Memory = const_cast<u8*>(bytes);
        return true;
    }
    if (!checked)
        return false;
    const u64 keep = size > file_size ? size : file_size;
    u8* block = static_cast<u8*>(texture->m_Allocator.m_Alloc(texture->m_Allocator.m_User, keep, 8));
    if (!block)
        return false;
    std::memcpy(block, bytes, size_t(keep));
    texture->m_Memory = block;
    return true;
}

bool DDSTextureCopy(DDSTexture* destination, const DDSTexture* source)
{
    if (!destination || !source)
        return false;
    DDSTextureRelease(destination);
    if (IsEmpty(source))
        return true;
    const u64 bytes = DDSTextureGetSize(source);
    u8* block = static_cast<u8*>(destination->m_Allocator.m_Alloc(destination->m_Allocator.m_User, bytes, 8));
    if (!block)
        return false;
    std::memcpy(block, source->m_Memory, size_t(bytes));
    destination->m_Memory = block;
    return true;
}

u8* DDSTextureGetRawMemory(DDSTexture* texture)
{
    VD_ASSERT(texture != 0);
    return texture->m_Memory;
}

// ---- Header queries ----------------------------------------------------------------------------------------------

bool DDSTextureIsValid(const DDSTexture* texture)
{
    AssertHeader(texture);
    return DDSIsMagic(Read32(texture->m_Memory, OFS_MAGIC));
}

bool DDSTextureIsDX10(const DDSTexture* texture)
{
    AssertHeader(texture);
    return HeaderIsDX10(texture->m_Memory);
}

u32 DDSTextureGetHeaderSize(const DDSTexture* texture)
{
    AssertHeader(texture);
    return DDSGetHeaderSize(HeaderIsDX10(texture->m_Memory));
}

u32 DDSTextureGetWidth(const DDSTexture* texture)
{
    AssertHeader(texture);
    return Read32(texture->m_Memory, OFS_WIDTH);
}

u32 DDSTextureGetHeight(const DDSTexture* texture)
{
    AssertHeader(texture);
    return Read32(texture->m_Memory, OFS_HEIGHT);
}

u32 DDSTextureGetDepth(const DDSTexture* texture)
{
    AssertHeader(texture);
    return HeaderShape(texture->m_Memory).m_Depth;
}

u32 DDSTextureGetMipCount(const DDSTexture* texture)
{
    AssertHeader(texture);
    return HeaderShape(texture->m_Memory).m_Mips;
}

u32 DDSTextureGetArraySize(const DDSTexture* texture)
{
    AssertHeader(texture);
    return HeaderShape(texture->m_Memory).m_Slices;
}

u32 DDSTextureGetFaceCount(const DDSTexture* texture)
{
    AssertHeader(texture);
    return HeaderShape(texture->m_Memory).m_Faces;
}

bool DDSTextureIsCubeMap(const DDSTexture* texture)
{
    return DDSTextureGetFaceCount(texture) == 6;
}

u32 DDSTextureGetDimension(const DDSTexture* texture)
{
    AssertHeader(texture);
    if (HeaderIsDX10(texture->m_Memory))
        return Read32(texture->m_Memory, OFS_DIMENSION) - 1;
    return (Read32(texture->m_Memory, OFS_CAPS2) & CAPS2_VOLUME) ? 3 : 2;
}

u32 DDSTextureGetFormat(const DDSTexture* texture)
{
    return HeaderFormat(texture->m_Memory);
}

u64 DDSTextureGetFormatInfo(const DDSTexture* texture)
{
    return DDSGetFormatInfo(DDSTextureGetFormat(texture));
}

u32 DDSTextureGetUserFlag(const DDSTexture* texture)
{
    return Read32(texture->m_Memory, OFS_USER) & 1;
}

u32 DDSTextureGetTag(const DDSTexture* texture)
{
    return Read32(texture->m_Memory, OFS_TAG) & 0xFF;
}

u8* DDSTextureGetDataPointer(DDSTexture* texture)
{
    AssertHeader(texture);
    return texture->m_Memory + DDSGetHeaderSize(HeaderIsDX10(texture->m_Memory));
}

u64 DDSTextureGetDataSize(const DDSTexture* texture)
{
    AssertHeader(texture);
    return ShapeDataSize(HeaderShape(texture->m_Memory));
}

u64 DDSTextureGetSize(const DDSTexture* texture)
{
    return DDSTextureGetHeaderSize(texture) + DDSTextureGetDataSize(texture);
}

u64 DDSTextureComputeSurfaceSize(const DDSTexture* texture, u32 width, u32 height, u32* out_row_pitch)
{
    return DDSComputeSurfaceSize(DDSTextureGetFormat(texture), width, height, out_row_pitch);
}

u64 DDSTextureGetSubresourceOffset(const DDSTexture* texture, u32 mip, u32 slice, u32 face, u64* out_size,
                                   u32* out_row_pitch)
{
    AssertHeader(texture);
    const SShape shape = HeaderShape(texture->m_Memory);
    if (out_size)
        *out_size = 0;
    if (out_row_pitch)
        *out_row_pitch = 0;
    if (mip >= shape.m_Mips || slice >= shape.m_Slices || face >= shape.m_Faces)
        return 0;
    SShape chain = shape;
    chain.m_Slices = 1;
    chain.m_Faces = 1;
    u64 offset = ShapeDataSize(chain) * (u64(slice) * shape.m_Faces + face);
    chain.m_Mips = mip;
    offset += ShapeDataSize(chain);
    const u32 w = shape.m_Width >> mip ? shape.m_Width >> mip : 1;
    const u32 h = shape.m_Height >> mip ? shape.m_Height >> mip : 1;
    const u32 d = shape.m_Depth >> mip ? shape.m_Depth >> mip : 1;
    const u64 size = DDSComputeSurfaceSize(shape.m_Format, w, h, out_row_pitch) * d;
    if (out_size)
        *out_size = size;
    return offset;
}

u8* DDSTextureGetSubresourcePointer(DDSTexture* texture, u32 mip, u32 slice, u32 face, u64* out_size)
{
    const u64 offset = DDSTextureGetSubresourceOffset(texture, mip, slice, face, out_size, nullptr);
    return DDSTextureGetDataPointer(texture) + offset;
}

namespace
{
struct SCollect
{
    SDDSSubresourceData* m_Out;
    u32 m_Capacity;
    u32 m_Count;
};

bool CollectSubresource(DDSTexture*, const SDDSSubresource& subresource, void* user)
{
    SCollect* collect = static_cast<SCollect*>(user);
    if (collect->m_Count >= collect->m_Capacity)
        return false;
    collect->m_Out[collect->m_Count++] = {subresource.m_Data, subresource.m_RowPitch, subresource.m_SliceSize};
    return true;
}
} // namespace

u32 DDSTextureGetSubresources(DDSTexture* texture, SDDSSubresourceData* out, u32 capacity)
{
    const u32 count = DDSTextureForEachSubresource(texture, nullptr, nullptr);
    if (!out)
        return count;
    if (capacity < count)
        return 0;
    SCollect collect{out, capacity, 0};
    return DDSTextureForEachSubresource(texture, &CollectSubresource, &collect) == count ? count : 0;
}

u32 DDSTextureForEachSubresource(DDSTexture* texture, DDSSubresourceCallback callback, void* user)
{
    AssertHeader(texture);
    const SShape shape = HeaderShape(texture->m_Memory);
    const u32 total = shape.m_Slices * shape.m_Faces * shape.m_Mips;
    if (!callback)
        return total;
    u8* data = DDSTextureGetDataPointer(texture);
    u32 calls = 0;
    for (u32 slice = 0; slice < shape.m_Slices; ++slice)
        for (u32 face = 0; face < shape.m_Faces; ++face)
            for (u32 mip = 0; mip < shape.m_Mips; ++mip)
            {
                SDDSSubresource subresource;
                subresource.m_Slice = slice;
                subresource.m_Face = face;
                subresource.m_Mip = mip;
                subresource.m_Width = shape.m_Width >> mip ? shape.m_Width >> mip : 1;
                subresource.m_Height = shape.m_Height >> mip ? shape.m_Height >> mip : 1;
                subresource.m_Depth = shape.m_Depth >> mip ? shape.m_Depth >> mip : 1;
                subresource.m_Data = data;
                subresource.m_SliceSize = u32(DDSComputeSurfaceSize(shape.m_Format, subresource.m_Width,
                                                                    subresource.m_Height, &subresource.m_RowPitch));
                ++calls;
                if (!callback(texture, subresource, user))
                    return calls;
                data += u64(subresource.m_SliceSize) * subresource.m_Depth;
            }
    return calls;
}

// ---- Writers ------------------------------------------------------------------------------------------------------

bool DDSTextureCreate1D(DDSTexture* texture, u32 format, u32 width, u32 array_size, u32 mips)
{
    return CreateShape(texture, {format, width, 1, 1, mips, array_size, 1}, 2);
}

bool DDSTextureCreate2D(DDSTexture* texture, u32 format, u32 width, u32 height, u32 array_size, u32 mips)
{
    return CreateShape(texture, {format, width, height, 1, mips, array_size, 1}, 3);
}

bool DDSTextureCreate3D(DDSTexture* texture, u32 format, u32 width, u32 height, u32 depth, u32 mips)
{
    return CreateShape(texture, {format, width, height, depth, mips, 1, 1}, 4);
}

bool DDSTextureCreateCube(DDSTexture* texture, u32 format, u32 edge, u32 array_size, u32 mips)
{
    return CreateShape(texture, {format, edge, edge, 1, mips, array_size, 6}, 3);
}

void DDSTextureInitHeader(DDSTexture* texture, bool dx10)
{
    VD_ASSERT(texture != 0);
    u8* memory = texture->m_Memory;
    VD_ASSERT(!IsEmpty(texture));
    if (IsEmpty(texture))
        return;
    Write32(memory, OFS_MAGIC, DDS_MAGIC);
    Write32(memory, OFS_SIZE, 124);
    Write32(memory, OFS_FLAGS, Read32(memory, OFS_FLAGS) | FLAGS_REQUIRED);
    Write32(memory, OFS_CAPS, Read32(memory, OFS_CAPS) | CAPS_TEXTURE);
    if (dx10)
    {
        Write32(memory, OFS_PF_FLAGS, Read32(memory, OFS_PF_FLAGS) | PF_FOURCC);
        Write32(memory, OFS_PF_FOURCC, FOURCC_DX10);
    }
}

void DDSTextureSetWidth(DDSTexture* texture, u32 width)
{
    AssertHeader(texture);
    Write32(texture->m_Memory, OFS_WIDTH, width);
}

void DDSTextureSetHeight(DDSTexture* texture, u32 height)
{
    AssertHeader(texture);
    Write32(texture->m_Memory, OFS_HEIGHT, height);
}

void DDSTextureSetDepth(DDSTexture* texture, u32 depth)
{
    AssertHeader(texture);
    Write32(texture->m_Memory, OFS_DEPTH, depth);
}

void DDSTextureSetMipCount(DDSTexture* texture, u32 count)
{
    AssertHeader(texture);
    u8* memory = texture->m_Memory;
    Write32(memory, OFS_MIPS, count);
    const u32 caps = Read32(memory, OFS_CAPS);
    Write32(memory, OFS_CAPS, count > 1 ? caps | CAPS_MIPMAP_COMPLEX : caps & ~CAPS_MIPMAP_COMPLEX);
}

void DDSTextureSetArraySize(DDSTexture* texture, u32 count)
{
    AssertHeader(texture);
    if (HeaderIsDX10(texture->m_Memory))
        Write32(texture->m_Memory, OFS_ARRAY, count);
}

void DDSTextureSetDimension(DDSTexture* texture, i32 dim)
{
    AssertHeader(texture);
    VD_ASSERT(dim >= 0 && dim <= 3);
    if (dim < 0 || dim > 3)
        return;
    u8* memory = texture->m_Memory;
    if (HeaderIsDX10(memory))
        Write32(memory, OFS_DIMENSION, u32(dim) + 1);
    else
        VD_ASSERT(dim > 1);
    const u32 flags = Read32(memory, OFS_FLAGS), caps2 = Read32(memory, OFS_CAPS2);
    Write32(memory, OFS_FLAGS, dim == 3 ? flags | FLAG_DEPTH : flags & ~FLAG_DEPTH);
    Write32(memory, OFS_CAPS2, dim == 3 ? caps2 | CAPS2_VOLUME : caps2 & ~CAPS2_VOLUME);
}

void DDSTextureSetFaceCount(DDSTexture* texture, u32 count)
{
    AssertHeader(texture);
    u8* memory = texture->m_Memory;
    const bool dx10 = HeaderIsDX10(memory);
    if (count == 6)
    {
        Write32(memory, OFS_CAPS, Read32(memory, OFS_CAPS) | CAPS_COMPLEX);
        Write32(memory, OFS_CAPS2, Read32(memory, OFS_CAPS2) | CAPS2_CUBEMAP | CAPS2_CUBE_FACES);
        if (dx10)
            Write32(memory, OFS_MISC, Read32(memory, OFS_MISC) | MISC_TEXTURECUBE);
        return;
    }
    Write32(memory, OFS_CAPS2, Read32(memory, OFS_CAPS2) & ~(CAPS2_CUBEMAP | CAPS2_CUBE_FACES));
    if (dx10)
        Write32(memory, OFS_MISC, Read32(memory, OFS_MISC) & ~MISC_TEXTURECUBE);
}

void DDSTextureSetFormat(DDSTexture* texture, u32 format)
{
    AssertHeader(texture);
    u8* memory = texture->m_Memory;
    Write32(memory, OFS_PF_SIZE, 32);
    if (HeaderIsDX10(memory))
        Write32(memory, OFS_DXGI_FORMAT, format);
    else
    {
        VD_ASSERT_TEXT(format == 28, "format == NTexture::DXGI_FORMAT_R8G8B8A8_UNORM");
        if (format != 28)
            return;
        Write32(memory, OFS_PF_FLAGS, PF_RGB);
        Write32(memory, OFS_PF_BITS, 32);
        Write32(memory, OFS_PF_RMASK, 0xFF);
        Write32(memory, OFS_PF_GMASK, 0xFF00);
        Write32(memory, OFS_PF_BMASK, 0xFF0000);
        Write32(memory, OFS_PF_AMASK, 0xFF000000);
    }
    u32 pitch = 0;
    const u64 size = DDSComputeSurfaceSize(format, Read32(memory, OFS_WIDTH), Read32(memory, OFS_HEIGHT), &pitch);
    const u32 flags = Read32(memory, OFS_FLAGS);
    if (DDSIsBlockCompressed(format))
    {
        Write32(memory, OFS_FLAGS, flags | FLAG_LINEAR_SIZE);
        Write32(memory, OFS_PITCH, u32(size));
    }
    else
    {
        Write32(memory, OFS_FLAGS, flags | FLAG_PITCH);
        Write32(memory, OFS_PITCH, pitch);
    }
}

u32 DDSTextureSetUserFlag(DDSTexture* texture, u32 value)
{
    const u32 word = Read32(texture->m_Memory, OFS_USER);
    if (!IsEmpty(texture))
        Write32(texture->m_Memory, OFS_USER, (word & ~1u) | (value & 1));
    return word & 1;
}

u32 DDSTextureSetTag(DDSTexture* texture, u32 value)
{
    const u32 word = Read32(texture->m_Memory, OFS_TAG);
    if (!IsEmpty(texture))
        Write32(texture->m_Memory, OFS_TAG, (word & ~0xFFu) | (value & 0xFF));
    return word & 0xFF;
}

bool DDSTextureArrayToAtlas(DDSTexture* texture, u32 across, u32 down)
{
    AssertHeader(texture);
    const SShape shape = HeaderShape(texture->m_Memory);
    if (shape.m_Faces != 1 || shape.m_Slices <= 1 || u64(across) * down < shape.m_Slices || across == 0 ||
        across >= shape.m_Width || down == 0 || down >= shape.m_Height || shape.m_Depth != 1)
        return false;
    u32 mips = 0;
    while (mips < shape.m_Mips && (shape.m_Width >> mips) > 3 && (shape.m_Height >> mips) > 3)
        ++mips;
    if (mips == 0)
        mips = 1;
    DDSTexture atlas;
    InitReshapeTarget(texture, &atlas);
    if (!DDSTextureCreate2D(&atlas, shape.m_Format, across * shape.m_Width, down * shape.m_Height, 1, mips))
        return false;
    for (u32 slice = 0; slice < shape.m_Slices; ++slice)
        for (u32 mip = 0; mip < mips; ++mip)
        {
            u64 face_size = 0;
            u32 row_size = 0;
            const u8* source = DDSTextureGetSubresourcePointer(texture, mip, slice, 0, &face_size);
            DDSTextureGetSubresourceOffset(texture, mip, slice, 0, nullptr, &row_size);
            u32 atlas_pitch = 0;
            u8* target = DDSTextureGetSubresourcePointer(&atlas, mip, 0, 0, nullptr);
            DDSTextureGetSubresourceOffset(&atlas, mip, 0, 0, nullptr, &atlas_pitch);
            VD_ASSERT_TEXT(row_size && (face_size % row_size) == 0, "(size_face % size_row) == 0");
            if (!row_size)
                continue;
            const u64 rows = face_size / row_size;
            const u64 column = slice % across, row = slice / across;
            for (u64 r = 0; r < rows; ++r)
                std::memcpy(target + (row * rows + r) * atlas_pitch + column * row_size, source + r * row_size,
                            row_size);
        }
    TakeImage(texture, &atlas);
    return true;
}

bool DDSTextureSelectMips(DDSTexture* texture, u32 first, i32 count)
{
    AssertHeader(texture);
    const SShape shape = HeaderShape(texture->m_Memory);
    if (count <= 0 || first >= shape.m_Mips)
        return false;
    if (u64(first) + u32(count) > shape.m_Mips || (first == 0 && u32(count) == shape.m_Mips))
        return true;
    SShape kept = shape;
    kept.m_Width = shape.m_Width >> first ? shape.m_Width >> first : 1;
    kept.m_Height = shape.m_Height >> first ? shape.m_Height >> first : 1;
    kept.m_Depth = shape.m_Depth >> first ? shape.m_Depth >> first : 1;
    kept.m_Mips = u32(count);
    const u32 dimension = DDSTextureGetDimension(texture);
    DDSTexture target;
    InitReshapeTarget(texture, &target);
    if (!CreateShape(&target, kept, dimension + 1))
        return false;
    for (u32 slice = 0; slice < shape.m_Slices; ++slice)
        for (u32 face = 0; face < shape.m_Faces; ++face)
            for (u32 mip = 0; mip < kept.m_Mips; ++mip)
            {
                u64 size = 0, target_size = 0;
                const u8* source = DDSTextureGetSubresourcePointer(texture, first + mip, slice, face, &size);
                u8* destination = DDSTextureGetSubresourcePointer(&target, mip, slice, face, &target_size);
                std::memcpy(destination, source, size_t(size < target_size ? size : target_size));
            }
    DDSTextureSetUserFlag(&target, DDSTextureGetUserFlag(texture));
    DDSTextureSetTag(&target, DDSTextureGetTag(texture));
    TakeImage(texture, &target);
    return true;
}
