// libFuzzer target for reading network data records: compressed blocks, unaligned and aligned reads,
// skips, positioned writes and the time-sync and handshake reads, driven by a script at the front of
// the input. The rest of the input is the received packet, read in place.
#include <cstring>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "fuzz/netrecord_fuzz_format.h"
#include "game/network/networkbitstream.h"
#include "game/network/networksessionclock.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLog();
    SNetRecordFuzzInput input;
    if (!NetRecordFuzzSplit(data, size, &input))
        return 0;
    CNetworkBitStream record(input.m_Packet, input.m_PacketBits);
    record.m_SenderPeerIndex = 0;
    CNetworkSessionClock clock;
    const BitStream& bits = record.GetBitStream();
    const u64 total = bits.GetNumberOfBitsUsed();
    for (size_t i = 0; i < input.m_ScriptLength; ++i)
    {
        const u8 op = input.m_Script[i];
        const u32 count = op >> 3;
        const u64 before = bits.GetReadOffset();
        u8 buffer[32];
        switch (op & 7)
        {
        case E_NRF_COMPRESSED:
        {
            std::vector<u8> out;
            const u32 read = record.ReadCompressed(&out);
            FuzzCheck(read == out.size());
            FuzzCheck(read != 0 || bits.GetReadOffset() == before);
            break;
        }
        case E_NRF_BITS:
            FuzzCheck(record.ReadBits(buffer, count) == (count * 8 <= total - before));
            break;
        case E_NRF_ALIGNED:
            record.ReadAligned(buffer, count);
            break;
        case E_NRF_SKIP:
            FuzzCheck(record.Skip(u16(count)) == (count * 8 <= total - before));
            break;
        case E_NRF_VALUES:
        {
            u64 value64 = 0;
            f32 value32 = 0;
            bool flag = false;
            record.Read(value64);
            record.Read(value32);
            record.Read(flag);
            break;
        }
        case E_NRF_TIME:
            clock.HandleTimeMessage(&record);
            break;
        case E_NRF_HANDSHAKE:
            clock.ReadHandshakeTime(&record);
            break;
        case E_NRF_WRITE_AT:
            memset(buffer, 0xA5, sizeof(buffer));
            record.WriteAt(buffer, count, before);
            FuzzCheck(bits.GetNumberOfBitsUsed() == total);
            break;
        }
        FuzzCheck(bits.GetReadOffset() <= total);
    }
    return 0;
}
