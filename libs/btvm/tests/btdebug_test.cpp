// Tests of the debugger records: byte layouts of the writers, their limits, and the parsers' handling of
// whole, partial and unknown records and entries.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/btvm/btdebug.h"

namespace
{
std::vector<u8> Bytes(const u8* data, i32 size)
{
    return size < 0 ? std::vector<u8>() : std::vector<u8>(data, data + size);
}
} // namespace

TEST(BtDebug, TextEntries)
{
    struct SCase
    {
        const char* m_Text;
        u32 m_Space;
        std::vector<u8> m_Expected; // empty: refused
        const char* m_pWhy;
    };
    const std::string long_text(256, 'x');
    const SCase cases[] = {
        {"abc", 64, {1, 3, 'a', 'b', 'c', 0}, "odd length gets one pad byte"},
        {"abcd", 64, {1, 4, 'a', 'b', 'c', 'd'}, "even length has none"},
        {nullptr, 64, {1, 0}, "null text has length 0"},
        {long_text.c_str(), 1024, {}, "256 bytes are refused"},
        {"abcde", 7, {}, "5 bytes need 8 with the pad byte"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u8 out[1024];
        memset(out, 0xEE, sizeof(out));
        const i32 written = BtDbgWriteText(c.m_Text, out, c.m_Space);
        EXPECT_EQ(Bytes(out, written), c.m_Expected);
        if (c.m_Expected.empty())
        {
            EXPECT_EQ(out[0], 0xEE) << "nothing written";
        }
    }
}

TEST(BtDebug, TimedNodeEvents)
{
    const u64 trace[2] = {0xABCD1234u, 0x45u}; // node id 0x1234; kind 5, flag from bit 6 set
    u64 registers[16] = {};
    registers[13] = 2;
    struct SCase
    {
        u32 m_Time;
        std::vector<u8> m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {32767, {3, 0xA5, 0x12, 0x34, 0x7F, 0xFF}, "32767 takes 2 bytes"},
        {32768, {3, 0xA5, 0x12, 0x34, 0x80, 0x00, 0x00, 0x01}, "32768 takes 4 bytes"},
        {0x80000000u | 5, {3, 0xA5, 0x12, 0x34, 0x00, 0x05}, "bit 31 is dropped"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u8 out[16];
        EXPECT_EQ(Bytes(out, BtDbgWriteTimedNodeEvent(trace, registers, c.m_Time, out, sizeof(out))), c.m_Expected);
        // The parser gives the same event back.
        SBtDbgTraceCallbacks callbacks;
        struct SSeen
        {
            u16 m_Node = 0;
            u32 m_Kind = 0, m_Result = 0, m_Flag = 0;
            i64 m_Time = 0;
        } seen;
        callbacks.m_Node = [](u16 node, u32 kind, u32 result, u32 flag, i64 time, void* user) {
            *static_cast<SSeen*>(user) = {node, kind, result, flag, time};
        };
        EXPECT_EQ(BtDbgParseTrace(out, u32(c.m_Expected.size()), &callbacks, &seen), c.m_Expected.size());
        EXPECT_EQ(seen.m_Node, 0x1234);
        EXPECT_EQ(seen.m_Kind, 5u);
        EXPECT_EQ(seen.m_Result, 2u);
        EXPECT_EQ(seen.m_Flag, 1u);
        EXPECT_EQ(seen.m_Time, i64(c.m_Time & 0x7FFFFFFFu));
    }
    u8 out[8];
    EXPECT_EQ(BtDbgWriteTimedNodeEvent(trace, registers, 32768, out, 7), -1);
    EXPECT_EQ(BtDbgWriteTimedNodeEvent(trace, registers, 1, out, 5), -1);
    EXPECT_EQ(Bytes(out, BtDbgWriteNodeEvent(trace, registers, out, 4)), (std::vector<u8>{0, 0xA5, 0x12, 0x34}));
}

TEST(BtDebug, RecordsAndFrames)
{
    u8 out[64];
    EXPECT_EQ(Bytes(out, BtDbgWriteEndOfFrame(out, 4)), (std::vector<u8>{1, 0, 0, 0}));
    EXPECT_EQ(Bytes(out, BtDbgWriteFrameAllowance(0xFFFFFFFFu, out, 8)),
              (std::vector<u8>{2, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(BtDbgWriteEndOfFrame(out, 3), -1);

    // A tree without a name: L1 = 0 and the owner name follows at body offset 17.
    const i32 written = BtDbgWriteRunRecord(7, 100, 0x55, "owner", nullptr, 2, out, sizeof(out));
    const std::vector<u8> expected = {0,    0, 0, 24, 0, 0, 0, 7, 0, 0, 0, 100, 0,   0,   0,   0x55, 0,
                                      0,    0, 5, 0,  'o', 'w', 'n', 'e', 'r'};
    // 17 + 5 + 2 trace bytes = 24: no pad needed.
    EXPECT_EQ(Bytes(out, written), expected);
    EXPECT_EQ(BtDbgWriteRunRecord(7, 100, 0x55, "owner", nullptr, 2, out, 25), -1);
    const std::string too_long(65536, 'x');
    EXPECT_EQ(BtDbgWriteRunRecord(0, 0, 0, too_long.c_str(), nullptr, 0, out, sizeof(out)), -1);

    // Pad bytes make the whole record a multiple of 4.
    const i32 padded = BtDbgWriteRunRecord(1, 2, 3, "ab", "tree", 1, out, sizeof(out));
    EXPECT_EQ(padded, 21 + 6 + 0);
    EXPECT_EQ((padded + 1) % 4, 0);
}

TEST(BtDebug, ParsingStopsAtIncompleteRecordsAndSkipsUnknownOnes)
{
    struct SSeen
    {
        u32 m_Ends = 0;
        std::vector<u32> m_Allowances;
        std::string m_Owner;
        std::string m_Tree;
        u32 m_Trace = 0;
    } seen;
    SBtDbgRecordCallbacks callbacks;
    callbacks.m_EndOfFrame = [](void* user) { ++static_cast<SSeen*>(user)->m_Ends; };
    callbacks.m_FrameAllowance = [](u32 value, void* user) {
        static_cast<SSeen*>(user)->m_Allowances.push_back(value);
    };
    callbacks.m_Run = [](u32, u32, u32, const char* text2, u32 length2, const char* text1, u32 length1, const u8*,
                         u32 trace_length, void* user) {
        SSeen* s = static_cast<SSeen*>(user);
        s->m_Owner.assign(text2, length2);
        s->m_Tree.assign(text1, length1);
        s->m_Trace = trace_length;
    };
    const u8 end_only[4] = {1, 0, 0, 0};
    EXPECT_EQ(BtDbgParseRecords(end_only, 4, &callbacks, &seen), 0u) << "kept until more bytes follow";
    const u8 allowance[8] = {2, 0, 0, 4, 0, 0, 0, 3};
    EXPECT_EQ(BtDbgParseRecords(allowance, 8, &callbacks, &seen), 8u);
    EXPECT_EQ(seen.m_Allowances, std::vector<u32>{3});
    const u8 unknown_then_end[] = {5, 0, 0, 2, 9, 9, 1, 0, 0, 0, 2, 0, 0};
    EXPECT_EQ(BtDbgParseRecords(unknown_then_end, sizeof(unknown_then_end), &callbacks, &seen), 10u);
    EXPECT_EQ(seen.m_Ends, 1u);

    u8 record[64];
    const i32 head = BtDbgWriteRunRecord(1, 2, 3, "ab", "tree", 2, record, sizeof(record));
    record[head] = 1;
    record[head + 1] = 0;
    EXPECT_EQ(BtDbgParseRecords(record, u32(head + 2), &callbacks, &seen), u32(head + 2));
    EXPECT_EQ(seen.m_Owner, "ab");
    EXPECT_EQ(seen.m_Tree, "tree");
    EXPECT_EQ(seen.m_Trace, 2u);
}

TEST(BtDebug, TraceStopsBeforeAnIncompleteDump)
{
    u8 memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8 trace[64];
    i32 size = BtDbgWriteText("hi", trace, sizeof(trace));
    const i32 dump = BtDbgWriteDump(9, 8, u64(reinterpret_cast<uintptr_t>(memory)), trace + size, 64);
    ASSERT_EQ(dump, 24);
    EXPECT_EQ(BtDbgWriteDump(9, 0xFFFF, 0, trace, 64), -1) << "n + 12 must fit 16 bits";
    struct SSeen
    {
        u32 m_Texts = 0;
        std::vector<u8> m_Dump;
    } seen;
    SBtDbgTraceCallbacks callbacks;
    callbacks.m_Text = [](const char*, u32, void* user) { ++static_cast<SSeen*>(user)->m_Texts; };
    callbacks.m_Dump = [](u32 id, u64, u32 length, const u8* data, void* user) {
        EXPECT_EQ(id, 9u);
        static_cast<SSeen*>(user)->m_Dump.assign(data, data + length);
    };
    EXPECT_EQ(BtDbgParseTrace(trace, u32(size + dump), &callbacks, &seen), u32(size + dump));
    EXPECT_EQ(seen.m_Dump, std::vector<u8>(memory, memory + 8));
    // The dump's length field claims more bytes than are left: the parse ends after the text.
    seen = SSeen();
    EXPECT_EQ(BtDbgParseTrace(trace, u32(size + dump - 1), &callbacks, &seen), u32(size));
    EXPECT_EQ(seen.m_Texts, 1u);
    EXPECT_TRUE(seen.m_Dump.empty());
    const u8 unknown[] = {7, 0, 0, 0};
    EXPECT_EQ(BtDbgParseTrace(unknown, 4, &callbacks, &seen), 0u);
}
