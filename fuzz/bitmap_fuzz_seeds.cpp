// Writes a seed corpus for the bitmap fuzzer with the bitmap writer: a paletted 8-bit image, a 24-bit
// image and a 1-bit image with a two-colour table.
#include <string>
#include <vector>

#include "components/base/bitmap.h"
#include "fuzz/fuzzsupport.h"

namespace
{
bool WriteImage(const std::string& path, i32 width, i32 height, u16 bits, u32 colours)
{
    CBmpFile image;
    const u32 row = u32((width * bits + 31) / 32 * 4);
    std::vector<u8> pixels(row * u32(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = u8(i * 13);
    image.m_Type = BMP_FILE_TYPE;
    image.Bitmap.bmiHeader = {40, width, height, 1, bits, 0, u32(pixels.size()), 2835, 2835, colours, 0};
    for (u32 c = 0; c < 256; ++c)
        image.Bitmap.bmiColors[c] = {u8(c), u8(255 - c), u8(c / 2), 0};
    const u32 table = bits <= 8 ? (colours ? colours : 1u << bits) : colours;
    image.m_FileHeader.m_PixelOffset = 14 + 40 + 4 * table;
    image.m_FileHeader.m_FileSize = image.m_FileHeader.m_PixelOffset + u32(pixels.size());
    image.SetPixels(pixels.data(), pixels.size());
    return image.Save(path.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = WriteImage(dir + "/paletted.bmp", 7, 5, 8, 16);
    ok &= WriteImage(dir + "/truecolour.bmp", 6, 4, 24, 0);
    ok &= WriteImage(dir + "/mono.bmp", 9, 3, 1, 0);
    return ok ? 0 : 1;
}
