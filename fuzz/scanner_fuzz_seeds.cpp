// Writes a seed corpus for the scanner fuzzer: property-file texts (numbers, identifiers, symbols,
// comments and strings) behind a window-size byte.
#include <string>

#include "fuzz/fuzzsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<object name=\"camp\" type=\"CCamp\">\n"
                             "  <value name=\"pos\" type=\"vec\">1.5,-2,3e2</value>\n  <value name=\"n\" type=\"int\">"
                             "-17</value>\n</object>\n";
    bool ok = true;
    for (char window : {char(0), char(6), char(63)})
        ok &= FuzzWriteSeed(dir + "/window" + std::to_string(int(window)), std::string(1, window) + text);
    return ok ? 0 : 1;
}
