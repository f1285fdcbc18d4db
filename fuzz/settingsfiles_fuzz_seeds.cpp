// Writes a seed corpus for the settings-file fuzzer: argument files and memory configurations of the
// forms the program reads (options with values, several lines, trace destinations, shark limits).
#include <string>

#include "fuzz/fuzzsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = FuzzWriteSeed(dir + "/commandline", std::string("-buttfile=autorun --frames=60\r\n/windowed  -j4\n"));
    ok &= FuzzWriteSeed(dir + "/memory", std::string("-mem_tag -mem_fill\n-mem_trace=run.trace\n-mem_shark "
                                                     "-mem_shark_min 64 -mem_shark_max 0x1000 -mem_shark_heaps 3\n"));
    ok &= FuzzWriteSeed(dir + "/viewer", std::string("-mem_trace:127.0.0.1:9811 -mem_map -mem_age"));
    return ok ? 0 : 1;
}
