// Writes a seed corpus for the option-parser fuzzer: arguments separated by zero bytes, covering flags,
// ranged numbers, texts in both forms, the worker count and arguments left for other systems.
#include <string>

#include "fuzz/fuzzsupport.h"

namespace
{
std::string Arguments(std::initializer_list<const char*> words)
{
    std::string joined;
    for (const char* word : words)
    {
        if (!joined.empty())
            joined.push_back('\0');
        joined += word;
    }
    return joined;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = FuzzWriteSeed(dir + "/display", Arguments({"/windowed", "/width=1920", "/height=1080", "/vsync=1",
                                                         "/lodfactor=1.5", "/worldscene=worlds/forest"}));
    ok &= FuzzWriteSeed(dir + "/process", Arguments({"-j4", "--frames=60", "-buttfile=startup.butt",
                                                     "-bookmark=camp", "reserve=3", "consolemenu", "--crash-report-uitype", "msgbox",
                                                     "--crash-reporter-host=reports.example", "--unknown"}));
    ok &= FuzzWriteSeed(dir + "/physicsmemory",
                        Arguments({"/physicsmemory=simple", "/physicsmemory:leak", "/physicsmemory=", "/physicsmemory=x"}));
    ok &= FuzzWriteSeed(dir + "/bad", Arguments({"/width=0", "-j", "/lodfactor=nan", "-buttfile"}));
    return ok ? 0 : 1;
}
