// libFuzzer target for the behaviour-tree debugger stream: the input is what a debugger client sends
// (records with frame allowances) and, read as a run's trace, the entries inside a run record. The
// parsers must consume only whole records and entries and never read past the input.
#include "fuzz/fuzzsupport.h"
#include "libs/btvm/btdebug.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    // A private copy of exactly `size` bytes so that any read past it is seen.
    std::vector<u8> bytes(data, data + size);
    SBtDbgRecordCallbacks records;
    records.m_Run = [](u32, u32, u32, const char* text2, u32 length2, const char* text1, u32 length1,
                       const u8* trace, u32 trace_length, void*) {
        volatile u8 sink = 0;
        for (u32 i = 0; i < length1; ++i)
            sink = sink ^ u8(text1[i]);
        for (u32 i = 0; i < length2; ++i)
            sink = sink ^ u8(text2[i]);
        SBtDbgTraceCallbacks entries;
        FuzzCheck(BtDbgParseTrace(trace, trace_length, &entries, nullptr) <= trace_length);
    };
    records.m_EndOfFrame = [](void*) {};
    records.m_FrameAllowance = [](u32, void*) {};
    const u32 consumed = BtDbgParseRecords(bytes.data(), u32(size), &records, nullptr);
    FuzzCheck(consumed <= size);
    SBtDbgTraceCallbacks entries;
    entries.m_Dump = [](u32, u64, u32 length, const u8* dump, void*) {
        volatile u8 sink = 0;
        for (u32 i = 0; i < length; ++i)
            sink = sink ^ dump[i];
    };
    entries.m_Text = [](const char*, u32, void*) {};
    entries.m_Node = [](u16, u32, u32, u32, i64, void*) {};
    FuzzCheck(BtDbgParseTrace(bytes.data(), u32(size), &entries, nullptr) <= size);
    return 0;
}
