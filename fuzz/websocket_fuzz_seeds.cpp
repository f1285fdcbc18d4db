// Writes a seed corpus for the web-socket fuzzer: the opening request of RFC 6455 followed by masked
// frames of each kind and length form (text, binary, ping, pong, close, pieces of a frame), a refused
// path and a request with a foreign origin.
#include <string>

#include "fuzz/fuzzsupport.h"

namespace
{
const char OPENING[] = "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// A masked client frame with the shortest length form that holds the payload.
std::string Frame(u8 first_byte, const std::string& payload)
{
    const u8 key[4] = {0x37, 0xfa, 0x21, 0x3d};
    std::string frame(1, char(first_byte));
    const u64 length = payload.size();
    if (length <= 125)
        frame += char(0x80 | length);
    else if (length <= 65535)
    {
        frame += char(0x80 | 126);
        frame += char(length >> 8);
        frame += char(length);
    }
    else
    {
        frame += char(0x80 | 127);
        for (int i = 0; i < 8; ++i)
            frame += char(length >> (56 - 8 * i));
    }
    frame.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < payload.size(); ++i)
        frame += char(payload[i] ^ key[i & 3]);
    return frame;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    const std::string opening = OPENING;
    bool ok = FuzzWriteSeed(dir + "/messages.ws", opening + Frame(0x81, "Hello") + Frame(0x82, std::string("\0\1\2", 3)) +
                                                      Frame(0x81, std::string(300, 'm')) +
                                                      Frame(0x81, "gr\xc3\xbc\xc3\x9f") + Frame(0x81, ""));
    ok &= FuzzWriteSeed(dir + "/control.ws", opening + Frame(0x89, "ping") + Frame(0x8a, "pong") + Frame(0x89, "") +
                                                 Frame(0x88, std::string("\x03\xe8", 2)));
    ok &= FuzzWriteSeed(dir + "/invalid.ws", opening + Frame(0x81, "bad \xff text"));
    ok &= FuzzWriteSeed(dir + "/fragment.ws", opening + Frame(0x01, "part") + Frame(0x80, "rest"));
    ok &= FuzzWriteSeed(dir + "/quit.ws", opening + Frame(0x81, "quit") + Frame(0x81, "after"));
    ok &= FuzzWriteSeed(dir + "/long.ws", opening + Frame(0x82, std::string(2000, 'l')));
    std::string refused = OPENING;
    refused.replace(4, 5, "/refused");
    ok &= FuzzWriteSeed(dir + "/refused.ws", refused + Frame(0x81, "never"));
    std::string foreign = OPENING;
    foreign.insert(foreign.size() - 2, "Origin: http://evil.example\r\n");
    ok &= FuzzWriteSeed(dir + "/foreign.ws", foreign);
    return ok ? 0 : 1;
}
