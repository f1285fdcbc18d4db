// Writes a seed corpus for the DDS fuzzer with our own writer: a BC1 cube array, an RGBA volume with mips
// and a 1D array.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "libs/texture/ddstexture.h"

namespace
{
bool WriteImage(const std::string& path, DDSTexture* texture)
{
    const u8* memory = DDSTextureGetRawMemory(texture);
    const std::vector<u8> bytes(memory, memory + DDSTextureGetSize(texture));
    DDSTextureRelease(texture);
    return FuzzWriteSeed(path, bytes);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    DDSTexture texture;
    DDSTextureInit(&texture, nullptr);
    bool ok = DDSTextureCreateCube(&texture, 71, 16, 2, 3) && WriteImage(dir + "/cube.dds", &texture);
    ok &= DDSTextureCreate3D(&texture, 28, 8, 4, 4, 2) && WriteImage(dir + "/volume.dds", &texture);
    ok &= DDSTextureCreate1D(&texture, 10, 32, 3, 4) && WriteImage(dir + "/line.dds", &texture);
    return ok ? 0 : 1;
}
