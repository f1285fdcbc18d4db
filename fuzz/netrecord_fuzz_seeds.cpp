// Writes a seed corpus for the network record fuzzer: a compressed block between unaligned fields, a
// time-sync message and a handshake stamp.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/netrecord_fuzz_format.h"
#include "game/network/networkbitstream.h"
#include "game/network/networksessionclock.h"

namespace
{
bool WriteSeed(const std::string& path, const std::vector<u8>& script, const CNetworkBitStream& record)
{
    const BitStream& bits = record.GetBitStream();
    std::vector<u8> seed;
    seed.push_back(u8(script.size()));
    seed.insert(seed.end(), script.begin(), script.end());
    seed.push_back(u8((8 - bits.GetNumberOfBitsUsed() % 8) % 8));
    seed.insert(seed.end(), bits.GetData(), bits.GetData() + bits.GetNumberOfBytesUsed());
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = fwrite(seed.data(), 1, seed.size(), file) == seed.size();
    return fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = true;

    CNetworkBitStream compressed;
    compressed.Write(true);
    const char text[] = "seed text seed text seed text seed text";
    compressed.WriteCompressed(text, sizeof(text));
    compressed.Write(u16(7));
    ok &= WriteSeed(dir + "/compressed", {u8(E_NRF_BITS | (0 << 3)), E_NRF_VALUES, E_NRF_COMPRESSED, E_NRF_COMPRESSED},
                    compressed);

    CNetworkBitStream time;
    time.Write(E_NMI_NETWORK_TIME_SYNC);
    time.Write(u32(5000));
    ok &= WriteSeed(dir + "/time", {E_NRF_TIME, E_NRF_HANDSHAKE, u8(E_NRF_WRITE_AT | (2 << 3))}, time);

    CNetworkBitStream mixed;
    mixed.Write(u8(3));
    mixed.WriteAligned(text, 9);
    ok &= WriteSeed(dir + "/mixed",
                    {u8(E_NRF_SKIP | (1 << 3)), u8(E_NRF_ALIGNED | (4 << 3)), u8(E_NRF_BITS | (3 << 3))}, mixed);
    return ok ? 0 : 1;
}
