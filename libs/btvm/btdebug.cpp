// Writers and parsers of the behaviour-tree debugger records.
#include "libs/btvm/btdebug.h"

#include <cstring>

void BtDbgPutU8(u8** cursor, u8 value)
{
    *(*cursor)++ = value;
}

void BtDbgPutU16(u8** cursor, u16 value)
{
    BtDbgPutU8(cursor, u8(value >> 8));
    BtDbgPutU8(cursor, u8(value));
}

void BtDbgPutU32(u8** cursor, u32 value)
{
    BtDbgPutU16(cursor, u16(value >> 16));
    BtDbgPutU16(cursor, u16(value));
}

void BtDbgPutU64(u8** cursor, u64 value)
{
    BtDbgPutU32(cursor, u32(value >> 32));
    BtDbgPutU32(cursor, u32(value));
}

void BtDbgPutBytes(u8** cursor, const void* data, u32 size)
{
    if (size != 0)
        memcpy(*cursor, data, size);
    *cursor += size;
}

u8 BtDbgGetU8(const u8** cursor)
{
    return *(*cursor)++;
}

u16 BtDbgGetU16(const u8** cursor)
{
    const u16 high = BtDbgGetU8(cursor);
    return u16((high << 8) | BtDbgGetU8(cursor));
}

u32 BtDbgGetU32(const u8** cursor)
{
    const u32 high = BtDbgGetU16(cursor);
    return (high << 16) | BtDbgGetU16(cursor);
}

u64 BtDbgGetU64(const u8** cursor)
{
    const u64 high = BtDbgGetU32(cursor);
    return (high << 32) | BtDbgGetU32(cursor);
}

const u8* BtDbgSkip(const u8** cursor, u32 n)
{
    const u8* old = *cursor;
    *cursor += n;
    return old;
}

void BtDbgPutBits(u8* byte, u32 value, u32 bits, u32 shift)
{
    *byte = u8(*byte | ((value & ((1u << bits) - 1u)) << shift));
}

u32 BtDbgGetBits(u8 byte, u32 bits, u32 shift)
{
    return (u32(byte) >> shift) & ((1u << bits) - 1u);
}

i32 BtDbgWriteRecordHeader(u8** cursor, u8 type, u32 length)
{
    BtDbgPutU8(cursor, type);
    BtDbgPutU8(cursor, u8(length >> 16));
    BtDbgPutU16(cursor, u16(length));
    return 4;
}

i32 BtDbgWriteRunRecord(u32 value0, u32 value1, u32 value2, const char* text2, const char* text1, u32 trace_size,
                        u8* out, u32 space)
{
    const u64 length1 = text1 ? strlen(text1) : 0;
    const u64 length2 = text2 ? strlen(text2) : 0;
    if (length1 > 0xFFFF || length2 > 0xFFFF)
        return -1;
    const u64 total = u64(trace_size) + length1 + length2 + 17;
    const u64 padded = (total + 3) & ~u64(3);
    const u64 pad = padded - total;
    if (padded > 0xFFFFFF || u64(space) < length1 + length2 + pad + 21)
        return -1;
    u8* cursor = out;
    BtDbgWriteRecordHeader(&cursor, E_BTDBG_RECORD_RUN, u32(padded));
    BtDbgPutU32(&cursor, value0);
    BtDbgPutU32(&cursor, value1);
    BtDbgPutU32(&cursor, value2);
    BtDbgPutU16(&cursor, u16(length1));
    BtDbgPutU16(&cursor, u16(length2));
    BtDbgPutU8(&cursor, u8(pad));
    BtDbgPutBytes(&cursor, text1, u32(length1));
    BtDbgPutBytes(&cursor, text2, u32(length2));
    for (u64 i = 0; i < pad; ++i)
        BtDbgPutU8(&cursor, 0);
    return i32(length1 + length2 + pad + 21);
}

i32 BtDbgWriteEndOfFrame(u8* out, u32 space)
{
    if (space < 4)
        return -1;
    return BtDbgWriteRecordHeader(&out, E_BTDBG_RECORD_END_OF_FRAME, 0);
}

i32 BtDbgWriteFrameAllowance(u32 value, u8* out, u32 space)
{
    if (space < 8)
        return -1;
    BtDbgWriteRecordHeader(&out, E_BTDBG_RECORD_FRAMES, 4);
    BtDbgPutU32(&out, value);
    return 8;
}

i32 BtDbgWriteTextBytes(const char* text, u32 length, u8* out, u32 space)
{
    if (length > 255)
        return -1;
    const u32 size = 2 + length + (length & 1u);
    if (space < size)
        return -1;
    BtDbgPutU8(&out, E_BTDBG_ENTRY_TEXT);
    BtDbgPutU8(&out, u8(length));
    BtDbgPutBytes(&out, text, length);
    if (length & 1u)
        BtDbgPutU8(&out, 0);
    return i32(size);
}

i32 BtDbgWriteText(const char* text, u8* out, u32 space)
{
    const size_t length = text ? strlen(text) : 0;
    if (length > 255)
        return -1;
    return BtDbgWriteTextBytes(text, u32(length), out, space);
}

i32 BtDbgWriteDump(u32 id, u32 n, u64 address, u8* out, u32 space)
{
    if (u64(n) + 12 > 0xFFFF || u64(space) < u64(n) + 16)
        return -1;
    BtDbgPutU8(&out, E_BTDBG_ENTRY_DUMP);
    BtDbgPutU8(&out, 0);
    BtDbgPutU16(&out, u16(n + 12));
    BtDbgPutU32(&out, id);
    BtDbgPutU64(&out, address);
    BtDbgPutBytes(&out, reinterpret_cast<const void*>(uintptr_t(address)), n);
    return i32(n + 16);
}

i32 BtDbgWriteNodeHeader(u8 type, const u64* trace_record, const u64* registers, u8* out, u32 space)
{
    if (space < 4)
        return -1;
    const u32 a = u32(trace_record[1]);
    u8 flags = 0;
    BtDbgPutBits(&flags, a, 4, 0);
    BtDbgPutBits(&flags, u32(registers[13]), 3, 4);
    BtDbgPutBits(&flags, a >> 6, 1, 7);
    BtDbgPutU8(&out, type);
    BtDbgPutU8(&out, flags);
    BtDbgPutU16(&out, u16(trace_record[0]));
    return 4;
}

i32 BtDbgWriteNodeEvent(const u64* trace_record, const u64* registers, u8* out, u32 space)
{
    return BtDbgWriteNodeHeader(E_BTDBG_ENTRY_NODE, trace_record, registers, out, space);
}

i32 BtDbgWriteTimedNodeEvent(const u64* trace_record, const u64* registers, u32 time, u8* out, u32 space)
{
    if (space < 4)
        return -1;
    const u32 t = time & 0x7FFFFFFFu;
    const u32 needed = t <= 0x7FFF ? 6u : 8u;
    if (space < needed)
        return -1;
    BtDbgWriteNodeHeader(E_BTDBG_ENTRY_TIMED_NODE, trace_record, registers, out, space);
    u8* cursor = out + 4;
    if (t <= 0x7FFF)
    {
        BtDbgPutU16(&cursor, u16(t));
    }
    else
    {
        BtDbgPutU16(&cursor, u16((t & 0x7FFFu) | 0x8000u));
        BtDbgPutU16(&cursor, u16(t >> 15));
    }
    return i32(needed);
}

u8 BtDbgReadRecordHeader(const u8** cursor, u32* length)
{
    const u8 type = BtDbgGetU8(cursor);
    const u32 high = BtDbgGetU8(cursor);
    *length = (high << 16) | BtDbgGetU16(cursor);
    return type;
}

bool BtDbgDispatchRun(u32 length, const u8* body, const SBtDbgRecordCallbacks* callbacks, void* user)
{
    if (length < 17)
        return false;
    const u8* cursor = body;
    const u32 value0 = BtDbgGetU32(&cursor);
    const u32 value1 = BtDbgGetU32(&cursor);
    const u32 value2 = BtDbgGetU32(&cursor);
    const u32 length1 = BtDbgGetU16(&cursor);
    const u32 length2 = BtDbgGetU16(&cursor);
    const u32 pad = BtDbgGetU8(&cursor);
    if (u64(length1) + length2 + pad + 17 > length)
        return false;
    const char* text1 = reinterpret_cast<const char*>(BtDbgSkip(&cursor, length1));
    const char* text2 = reinterpret_cast<const char*>(BtDbgSkip(&cursor, length2));
    BtDbgSkip(&cursor, pad);
    if (callbacks->m_Run)
        callbacks->m_Run(value0, value1, value2, text2, length2, text1, length1, cursor,
                         length - (17 + length1 + length2 + pad), user);
    return true;
}

void BtDbgDispatchEndOfFrame(const u8*, const SBtDbgRecordCallbacks* callbacks, void* user)
{
    if (callbacks->m_EndOfFrame)
        callbacks->m_EndOfFrame(user);
}

void BtDbgDispatchFrameAllowance(const u8* body, const SBtDbgRecordCallbacks* callbacks, void* user)
{
    if (callbacks->m_FrameAllowance)
    {
        const u8* cursor = body;
        callbacks->m_FrameAllowance(BtDbgGetU32(&cursor), user);
    }
}

u32 BtDbgParseRecords(const u8* data, u32 size, const SBtDbgRecordCallbacks* callbacks, void* user)
{
    u32 consumed = 0;
    while (size - consumed > 4)
    {
        const u8* cursor = data + consumed;
        u32 length = 0;
        const u8 type = BtDbgReadRecordHeader(&cursor, &length);
        if (u64(length) > size - consumed - 4)
            break;
        switch (type)
        {
        case E_BTDBG_RECORD_RUN:
            BtDbgDispatchRun(length, cursor, callbacks, user);
            break;
        case E_BTDBG_RECORD_END_OF_FRAME:
            BtDbgDispatchEndOfFrame(cursor, callbacks, user);
            break;
        case E_BTDBG_RECORD_FRAMES:
            // A frame record shorter than its value is skipped rather than read past its end.
            if (length >= 4)
                BtDbgDispatchFrameAllowance(cursor, callbacks, user);
            break;
        default:
            break;
        }
        consumed += 4 + length;
    }
    return consumed;
}

i32 BtDbgDecodeNode(const u8* body, u32 size, u32* kind, u32* result, u32* flag, u16* node_id)
{
    if (size < 3)
        return -1;
    const u8* cursor = body;
    const u8 flags = BtDbgGetU8(&cursor);
    *kind = BtDbgGetBits(flags, 4, 0);
    *result = BtDbgGetBits(flags, 3, 4);
    *flag = BtDbgGetBits(flags, 1, 7);
    *node_id = BtDbgGetU16(&cursor);
    return 3;
}

i32 BtDbgParseNode(const u8* body, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user)
{
    u32 kind, result, flag;
    u16 node_id;
    if (BtDbgDecodeNode(body, size, &kind, &result, &flag, &node_id) < 0)
        return -1;
    if (callbacks->m_Node)
        callbacks->m_Node(node_id, kind, result, flag, -1, user);
    return 3;
}

i32 BtDbgParseTimedNode(const u8* body, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user)
{
    if (size < 5)
        return -1;
    const bool wide = (body[3] & 0x80u) != 0;
    if (wide && size < 7)
        return -1;
    u32 kind, result, flag;
    u16 node_id;
    BtDbgDecodeNode(body, size, &kind, &result, &flag, &node_id);
    const u8* cursor = body + 3;
    u32 time = BtDbgGetU16(&cursor);
    if (wide)
        time = (time & 0x7FFFu) | (u32(BtDbgGetU16(&cursor)) << 15);
    if (callbacks->m_Node)
        callbacks->m_Node(node_id, kind, result, flag, i64(time), user);
    return wide ? 7 : 5;
}

i32 BtDbgParseText(const u8* body, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user)
{
    if (size < 1)
        return -1;
    const u32 length = body[0];
    const u32 needed = 1 + length + (length & 1u);
    if (size < needed)
        return -1;
    if (callbacks->m_Text)
        callbacks->m_Text(reinterpret_cast<const char*>(body + 1), length, user);
    return i32(needed);
}

i32 BtDbgParseDump(const u8* body, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user)
{
    if (size < 15)
        return -1;
    const u8* cursor = body + 1;
    const u32 length_field = BtDbgGetU16(&cursor);
    if (length_field < 12 || size < 3 + length_field)
        return -1;
    const u32 id = BtDbgGetU32(&cursor);
    const u64 address = BtDbgGetU64(&cursor);
    if (callbacks->m_Dump)
        callbacks->m_Dump(id, address, length_field - 12, cursor, user);
    return i32(3 + length_field);
}

u32 BtDbgParseTrace(const u8* data, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user)
{
    u32 consumed = 0;
    while (size - consumed > 1)
    {
        const u8 type = data[consumed];
        const u8* body = data + consumed + 1;
        const u32 left = size - consumed - 1;
        i32 used = -1;
        switch (type)
        {
        case E_BTDBG_ENTRY_NODE:
            used = BtDbgParseNode(body, left, callbacks, user);
            break;
        case E_BTDBG_ENTRY_TEXT:
            used = BtDbgParseText(body, left, callbacks, user);
            break;
        case E_BTDBG_ENTRY_DUMP:
            used = BtDbgParseDump(body, left, callbacks, user);
            break;
        case E_BTDBG_ENTRY_TIMED_NODE:
            used = BtDbgParseTimedNode(body, left, callbacks, user);
            break;
        default:
            break;
        }
        if (used < 0)
            break;
        consumed += 1 + u32(used);
    }
    return consumed;
}
