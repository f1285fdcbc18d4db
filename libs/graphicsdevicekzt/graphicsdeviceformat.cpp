// The layer's pixel-format rules (element sizes, block compression, depth formats and their shader
// twins, typeless families, sRGB and linear twins) and the memory size of a texture.
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

u32 GetFormatElementSize(u32 format)
{
    if (format >= 1 && format <= 4)
        return 16;
    if (format >= 5 && format <= 8)
        return 12;
    if (format >= 9 && format <= 22)
        return 8;
    if ((format >= 23 && format <= 47) || format == 67 || (format >= 87 && format <= 93))
        return 4;
    if ((format >= 48 && format <= 59) || format == 68 || format == 69 || format == 85 || format == 86)
        return 2;
    if (format >= 60 && format <= 66)
        return 1;
    if ((format >= 70 && format <= 72) || (format >= 79 && format <= 81))
        return 8;
    if ((format >= 73 && format <= 78) || (format >= 82 && format <= 84) || (format >= 94 && format <= 99))
        return 16;
    return 0;
}

bool IsBlockCompressedFormat(u32 format)
{
    return (format >= 70 && format <= 84) || (format >= 94 && format <= 99);
}

u32 GetFormatBlockShift(u32 format)
{
    return IsBlockCompressedFormat(format) ? 2 : 0;
}

bool IsDepthFormat(u32 format)
{
    return format == 20 || format == 40 || format == 45 || format == 55;
}

u32 GetDepthShaderFormat(u32 format)
{
    switch (format)
    {
    case 20: return 21;
    case 40: return 41;
    case 45: return 46;
    case 55: return 56;
    default: return 0;
    }
}

u32 GetTypelessFormat(u32 format)
{
    struct SRange
    {
        u32 m_First, m_Last, m_Family;
    };
    static const SRange ranges[] = {{1, 4, 1},    {5, 8, 5},    {9, 14, 9},   {15, 18, 15}, {19, 22, 19},
                                    {23, 25, 23}, {27, 32, 27}, {33, 38, 33}, {39, 43, 39}, {44, 45, 44},
                                    {46, 47, 47}, {48, 52, 48}, {53, 59, 53}, {60, 66, 60}, {70, 72, 70},
                                    {73, 75, 73}, {76, 78, 76}, {79, 81, 79}, {82, 84, 82}, {94, 96, 94},
                                    {97, 99, 97}};
    for (const SRange& range : ranges)
        if (format >= range.m_First && format <= range.m_Last)
            return range.m_Family;
    return 0;
}

bool IsTypelessFormat(u32 format)
{
    switch (format)
    {
    case 1: case 5: case 9: case 15: case 22: case 27: case 33: case 39: case 44: case 47: case 48: case 53:
    case 70: case 73: case 76: case 79: case 82: case 94: case 97: return true;
    default: return false;
    }
}

u32 GetSrgbFormat(u32 format)
{
    switch (format)
    {
    case 27: case 28: return 29;
    case 70: case 71: return 72;
    case 73: case 74: return 75;
    case 76: case 77: return 78;
    case 87: case 90: return 91;
    case 88: case 92: return 93;
    case 97: case 98: return 99;
    default: return format;
    }
}

u32 GetLinearFormat(u32 format)
{
    switch (format)
    {
    case 29: return 28;
    case 72: return 71;
    case 75: return 74;
    case 78: return 77;
    case 91: return 87;
    case 93: return 88;
    case 99: return 98;
    default: return format;
    }
}

bool IsPow2u(u32 x)
{
    return x && !(x & (x - 1));
}

u32 Log2u(u32 x)
{
    u32 index = 0;
    while (x >>= 1)
        ++index;
    return index;
}

u32 TextureMemorySize(const Graphics::HTexture_t* texture)
{
    const bool volume = texture->m_Type == TEXTURE_TYPE_VOLUME;
    const u64 slices = volume ? 1 : texture->m_Depth;
    const u32 shift = GetFormatBlockShift(texture->m_Format);
    u64 x = texture->m_Width >> shift ? texture->m_Width >> shift : 1;
    u64 y = texture->m_Height >> shift ? texture->m_Height >> shift : 1;
    u64 z = volume && texture->m_Depth ? texture->m_Depth : 1;
    u64 sum = 0;
    for (u32 mip = 0; mip < texture->m_MipLevels; ++mip)
    {
        sum += x * y * z;
        x = x < 2 ? 1 : x / 2;
        y = y < 2 ? 1 : y / 2;
        z = z < 2 ? 1 : z / 2;
    }
    // 64-bit, saturating at the 31 bits the size field keeps.
    const u64 bytes = u64(GetFormatElementSize(texture->m_Format)) * 8 * sum * slices / 8;
    return bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : u32(bytes);
}
