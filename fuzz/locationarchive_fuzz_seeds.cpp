// Writes a seed corpus for the location-archive fuzzer with the project's own archive writer.
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "game/resource/locationarchive.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = true;
    ok &= FuzzWriteSeed(dir + "/mixed", LocationArchiveWrite({{"textures/a.ddsc", std::vector<u8>(40, 1), false},
                                                          {"shared/b.modelc", {}, true},
                                                          {"locations/c.blo", std::vector<u8>(8, 2), false}}));
    ok &= FuzzWriteSeed(dir + "/empty", LocationArchiveWrite({}));
    std::vector<u8> cut = LocationArchiveWrite({{"a.vmodc", std::vector<u8>(64, 3), false}});
    cut.resize(cut.size() - 10);
    ok &= FuzzWriteSeed(dir + "/cut", cut);
    return ok ? 0 : 1;
}
