// buildversion: writes "settings/build_version.bin", the runtime-container file that tells which data
// build is mounted, from the values given on the command line.
//   buildversion OUTPUT BRANCH DATE TIME CHANGELIST MILESTONE MAJOR MINOR
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/property/propertyconversion.h"
#include "engine/property/propertycontainer.h"

namespace
{
// Hashed names of the version-information child and its properties.
constexpr u32 kVersionInfo = 0x31326582;
constexpr u32 kBranch = 0xD008FAAD;
constexpr u32 kDataDate = 0xC27F7955;
constexpr u32 kDataTime = 0x420FF89E;
constexpr u32 kChangelist = 0x3171FC53;
constexpr u32 kMilestone = 0xF0743B91;
constexpr u32 kMajor = 0x241011D4;
constexpr u32 kMinor = 0x575A9CB4;

bool ParseNumber(const char* text, i32* out)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 0x7FFFFFFF)
        return false;
    *out = i32(value);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 9)
    {
        std::fprintf(stderr, "usage: buildversion OUTPUT BRANCH DATE TIME CHANGELIST MILESTONE MAJOR MINOR\n");
        return 2;
    }
    i32 numbers[4];
    for (i32 i = 0; i < 4; ++i)
    {
        if (!ParseNumber(argv[5 + i], &numbers[i]))
        {
            std::fprintf(stderr, "buildversion: '%s' is not a non-negative whole number\n", argv[5 + i]);
            return 2;
        }
    }
    THashedPropertyContainer root;
    THashedPropertyContainer& info = root.GetOrInsertChild(kVersionInfo);
    info.GetOrInsertValue(kBranch).Set(std::string(argv[2]));
    info.GetOrInsertValue(kDataDate).Set(std::string(argv[3]));
    info.GetOrInsertValue(kDataTime).Set(std::string(argv[4]));
    info.GetOrInsertValue(kChangelist).Set(numbers[0]);
    info.GetOrInsertValue(kMilestone).Set(numbers[1]);
    info.GetOrInsertValue(kMajor).Set(numbers[2]);
    info.GetOrInsertValue(kMinor).Set(numbers[3]);

    std::vector<u8> block;
    if (!ConvertToRuntimeContainer(block, 0, root, argv[1]))
    {
        std::fprintf(stderr, "buildversion: could not convert the version record\n");
        return 1;
    }
    FILE* file = std::fopen(argv[1], "wb");
    if (!file)
    {
        std::fprintf(stderr, "buildversion: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        std::fprintf(stderr, "buildversion: writing %s failed\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
