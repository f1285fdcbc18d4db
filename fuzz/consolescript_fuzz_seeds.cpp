// Writes a seed corpus for the console-script fuzzer: directives, waits, echo, built-in commands, a
// variable, a secret argument, comments and Windows line ends.
#include <string>

#include "fuzz/fuzzsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = FuzzWriteSeed(dir + "/startup.butt", std::string("# start-up\nautostart new_game\ndemo\n"
                                                               "echo hello world\nfuzz.flag 1\n"
                                                               "wait.frames 2\nwait.time 10\nwait.loading\n"
                                                               "wait.event fuzz.event\nlogin player secret\n"
                                                               "help\nlist fuzz\ntoggle fuzz.flag\nexit\nnever\n"));
    ok &= FuzzWriteSeed(dir + "/crlf.butt", std::string("autostart test\r\n\r\n  spaced   words  \r\nexecute\r\n"
                                                        "execute missing_script\r\nunknown.command 1 2\r\n"));
    return ok ? 0 : 1;
}
