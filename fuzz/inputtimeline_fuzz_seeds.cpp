// Writes a seed corpus for the input timeline fuzzer: every device and field, comments, Windows line
// ends, a hat centred, the value limits and a refused line.
#include <string>

#include "fuzz/fuzzsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = FuzzWriteSeed(dir + "/devices.txt",
                            std::string("# every device\n@1016ms mouse dx=64 dy=-3 wheel=120 down=1\n"
                                        "@1016ms keyboard down=0x1C\n@1020ms keyboard up=0x1c\n"
                                        "@2000ms pad0 connected=1 buttons=0x1000 lt=255 rt=30 lx=-32768 ly=32767\n"
                                        "@2500ms joystick0 x=256 y=-512 pov0=4500 down=3\n"
                                        "@3000ms ds4 connected=1 rx=65535 pov0=-1 down=9\n"
                                        "@3000ms window focus=0\n"));
    ok &= FuzzWriteSeed(dir + "/crlf.txt", std::string("@0ms window focus=1\r\n@5ms mouse up=8\r\n"));
    ok &= FuzzWriteSeed(dir + "/limits.txt",
                        std::string("@4294967295ms pad3 rx=-32768 ry=32767 # the last millisecond\n"));
    ok &= FuzzWriteSeed(dir + "/refused.txt", std::string("@10ms mouse dx=1\n@5ms mouse dx=1\n"));
    return ok ? 0 : 1;
}
