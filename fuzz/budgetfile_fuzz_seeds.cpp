// Writes a seed corpus for the budget-file fuzzer: budget lines with and without a budget, a shared
// context, a comment-like line, Windows line ends and a name at the length limit.
#include <string>

#include "fuzz/fuzzsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = FuzzWriteSeed(dir + "/budgets.txt", std::string("MainThread Update 4.5\nMainThread Render\n"
                                                              "Worker \"Physics\\Step\" 2\n# note\n\n"));
    ok &= FuzzWriteSeed(dir + "/crlf.txt", std::string("RenderThread Submit 1.25\r\nRenderThread Present 0.5\r\n"));
    ok &= FuzzWriteSeed(dir + "/long.txt", std::string(255, 'c') + " " + std::string(255, 's') + " 3\n");
    return ok ? 0 : 1;
}
