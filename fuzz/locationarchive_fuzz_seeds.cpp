// Writes a seed corpus for the location-archive fuzzer with the project's own archive writer.
#include <cstdio>
#include <string>
#include <vector>

#include "game/resource/locationarchive.h"

namespace
{
bool WriteSeed(const std::string& path, const std::vector<u8>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = true;
    ok &= WriteSeed(dir + "/mixed", LocationArchiveWrite({{"textures/a.ddsc", std::vector<u8>(40, 1), false},
                                                          {"shared/b.modelc", {}, true},
                                                          {"locations/c.blo", std::vector<u8>(8, 2), false}}));
    ok &= WriteSeed(dir + "/empty", LocationArchiveWrite({}));
    std::vector<u8> cut = LocationArchiveWrite({{"a.vmodc", std::vector<u8>(64, 3), false}});
    cut.resize(cut.size() - 10);
    ok &= WriteSeed(dir + "/cut", cut);
    return ok ? 0 : 1;
}
