// Writes a seed corpus for the debugger-stream fuzzer with the project's own record writers: frame
// allowances, an end of frame, a run record with a trace, and a cut record.
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "libs/btvm/btdebug.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    u8 out[256];
    std::vector<u8> stream;
    i32 n = BtDbgWriteFrameAllowance(0xFFFFFFFFu, out, sizeof(out));
    stream.insert(stream.end(), out, out + n);
    n = BtDbgWriteFrameAllowance(3, out, sizeof(out));
    stream.insert(stream.end(), out, out + n);
    n = BtDbgWriteEndOfFrame(out, sizeof(out));
    stream.insert(stream.end(), out, out + n);
    bool ok = FuzzWriteSeed(dir + "/frames.bin", stream);

    u8 trace[128];
    u8 memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const u64 record[2] = {5, 0x41};
    const u64 registers[16] = {};
    i32 t = BtDbgWriteTimedNodeEvent(record, registers, 40000, trace, sizeof(trace));
    t += BtDbgWriteText("warning", trace + t, u32(sizeof(trace)) - u32(t));
    t += BtDbgWriteDump(3, 8, u64(reinterpret_cast<uintptr_t>(memory)), trace + t, u32(sizeof(trace)) - u32(t));
    const i32 head = BtDbgWriteRunRecord(2, 150, 77, "owner", "tree", u32(t), out, sizeof(out));
    std::vector<u8> run(out, out + head);
    run.insert(run.end(), trace, trace + t);
    while (run.size() % 4)
        run.push_back(0);
    ok &= FuzzWriteSeed(dir + "/run.bin", run);
    ok &= FuzzWriteSeed(dir + "/trace.bin", std::vector<u8>(trace, trace + t));
    run.resize(run.size() - 5);
    ok &= FuzzWriteSeed(dir + "/cut.bin", run);
    return ok ? 0 : 1;
}
