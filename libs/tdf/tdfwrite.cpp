// The TDF writer: payloads with relocation chains, the instance, type, string-hash and name tables.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfmemorystream.h"
#include "libs/tdf/tdfwrite.h"

namespace
{
constexpr u32 PLACEHOLDER_OFFSET = 0xDEADBEAF;

u64 ReadUnit(const void* p, u32 size)
{
    u64 v = 0;
    memcpy(&v, p, size);
    return v;
}
} // namespace

CTdfBitFieldWriter::~CTdfBitFieldWriter()
{
    VD_ASSERT(m_OutputStream == nullptr);
}

void CTdfBitFieldWriter::Begin(u32 base_size, CTdfMemoryStream* stream)
{
    VD_ASSERT_TEXT(base_size > 0 && base_size <= 8 && !(base_size & (base_size - 1)), "new_base_size > 0 && new_base_size <= 8 && !( new_base_size & (new_base_size-1) )");
    VD_ASSERT(stream);
    Flush();
    m_Value = 0;
    m_NextWriteBitPos = 0;
    m_Copied = false;
    m_BaseSize = base_size;
    m_OutputStream = stream;
    m_StreamWriteMarker = stream->Tell();
    stream->Skip(base_size);
}

void CTdfBitFieldWriter::WriteBits(const void* source, u32 bits)
{
    VD_ASSERT(m_OutputStream);
    VD_ASSERT_TEXT(bits > 0, "num_bits > 0");
    VD_ASSERT_TEXT(m_NextWriteBitPos + bits <= m_BaseSize * 8, "m_NextWriteBitPos + num_bits <= ( datatype_max_bitpos + 1 )");
    if (!m_OutputStream || bits == 0 || m_NextWriteBitPos + bits > m_BaseSize * 8)
        return;
    const u64 unit = ReadUnit(source, m_BaseSize);
    if (!m_OutputStream->IsByteSwapped())
    {
        if (!m_Copied)
            m_Value = unit;
        m_Copied = true;
    }
    else
    {
        const u64 mask = bits >= 64 ? ~u64(0) : (u64(1) << bits) - 1;
        const u64 field = (unit >> m_NextWriteBitPos) & mask;
        const u32 shift = m_BaseSize * 8 - m_NextWriteBitPos - bits;
        m_Value |= field << shift;
    }
    m_NextWriteBitPos += bits;
}

void CTdfBitFieldWriter::Flush()
{
    if (!m_OutputStream)
        return;
    const u32 resume = m_OutputStream->Tell();
    VD_ASSERT_TEXT(resume >= m_StreamWriteMarker + m_BaseSize, "stream_resume_marker >= ( m_StreamWriteMarker + m_BaseSize )");
    m_OutputStream->Seek(m_StreamWriteMarker);
    m_OutputStream->WriteValue(&m_Value, m_BaseSize);
    m_OutputStream->Seek(resume);
    m_OutputStream = nullptr;
}

namespace
{
struct SWriter
{
    const STdfContext* m_Context;
    CTdfMemoryStream* m_Stream;
    bool m_WriteTypes;
    // Type lookups repeat for every element written: a small direct-mapped cache in front of the context.
    struct SCached
    {
        u32 m_Hash;
        const STdfType* m_Type;
    } m_Cache[64] = {};

    const STdfType* FindType(u32 hash)
    {
        SCached& slot = m_Cache[(hash * 2654435761u) >> 26];
        if (slot.m_Type && slot.m_Hash == hash)
            return slot.m_Type;
        const STdfType* type = TdfContextFindType(m_Context, hash);
        if (type)
            slot = SCached{hash, type};
        return type;
    }
};

ETdfError WriteValue(SWriter& w, u32 pass, const STdfType* type, CTdfBitFieldWriter* bits, const u8* value);

ETdfError WriteStruct(SWriter& w, u32 pass, const STdfType* type, const u8* value)
{
    VD_ASSERT(type->m_TdfType == TDF_TYPE_STRUCT);
    CTdfMemoryStream* s = w.m_Stream;
    const u32 begin = s->Tell();
    if (pass == 0 && (type->m_Flags & TDF_TYPE_FLAG_RAW_COPY) && !s->IsByteSwapped())
    {
        s->Align(type->m_Align);
        s->Write(value, type->m_Size);
        return E_TDF_ERROR_OK;
    }
    CTdfBitFieldWriter bit_writer;
    for (u32 k = 0; k < type->m_MemberCount; ++k)
    {
        const STdfMember& m = TdfTypeGetMembers(type)[k];
        if (pass == 0)
            s->Align(m.m_Align);
        const STdfType* mt = w.FindType(m.m_TypeHash);
        VD_ASSERT_MSG(mt != nullptr, "member_type");
        if (!mt)
        {
            bit_writer.Flush();
            return E_TDF_ERROR_UNRESOLVED_TYPES;
        }
        if (pass == 0 && mt->m_TdfType == TDF_TYPE_BITFIELD && m.m_BitOffset == 0)
            bit_writer.Begin(mt->m_Size, s);
        ETdfError err = WriteValue(w, pass, mt, &bit_writer, value + m.m_Offset);
        if (err != E_TDF_ERROR_OK)
        {
            bit_writer.Flush();
            return err;
        }
    }
    if (pass == 1)
        return E_TDF_ERROR_OK;
    bit_writer.Flush();
    s->Align(type->m_Align);
    VD_ASSERT_TEXT((s->Tell() - begin) == type->m_Size, "(stream->Tell() - begin) == type->m_Size");
    return E_TDF_ERROR_OK;
}

u64 ReadHashValue(const u8* p, u32 size)
{
    if (size == 6)
        return TdfReadHash48(p);
    if (size == 4)
        return TdfLoad32(p);
    return TdfLoad64(p);
}

void WriteScalars(CTdfMemoryStream* s, const u8* data, u32 size, u32 count)
{
    if (size == 6 && s->IsByteSwapped())
    {
        for (u32 i = 0; i < count; ++i)
            s->WriteValue(data + u64(i) * 6, 6);
        return;
    }
    s->WriteArray(data, size, count);
}

/// Writes a pointed value (pass 0, pass 1, back, pass 0 again) once every reference inside it is known.
ETdfError WriteTarget(SWriter& w, const STdfType* type, const u8* value)
{
    CTdfMemoryStream* s = w.m_Stream;
    if (type->m_TdfType == TDF_TYPE_STRING_HASH)
    {
        if (!s->AddStringHash(ReadHashValue(value, type->m_Size)))
            return E_TDF_ERROR_OUT_OF_MEMORY;
        s->WriteValue(value, type->m_Size);
        return E_TDF_ERROR_OK;
    }
    if (type->m_TdfType == TDF_TYPE_SCALAR || type->m_TdfType == TDF_TYPE_ENUM)
    {
        s->WriteValue(value, type->m_Size);
        return E_TDF_ERROR_OK;
    }
    const u32 start = s->Tell();
    CTdfBitFieldWriter none;
    ETdfError err = WriteValue(w, 0, type, &none, value);
    if (err == E_TDF_ERROR_OK)
        err = WriteValue(w, 1, type, &none, value);
    if (err != E_TDF_ERROR_OK)
        return err;
    s->Seek(start);
    err = WriteValue(w, 0, type, &none, value);
    s->SeekToEnd();
    return err;
}

ETdfError WriteReference(SWriter& w, u64 key, bool null)
{
    CTdfMemoryStream* s = w.m_Stream;
    const u32 offset = null ? 0 : s->FindReferenceOr(key, PLACEHOLDER_OFFSET);
    s->WriteU32(offset);
    if (offset != 0 && !s->AddChainEntry())
        return E_TDF_ERROR_OUT_OF_MEMORY;
    s->WriteU32(0);
    return E_TDF_ERROR_OK;
}

ETdfError WriteValue(SWriter& w, u32 pass, const STdfType* type, CTdfBitFieldWriter* bits, const u8* value)
{
    CTdfMemoryStream* s = w.m_Stream;
    s->Align(type->m_Align);
    switch (type->m_TdfType)
    {
    case TDF_TYPE_SCALAR:
    case TDF_TYPE_ENUM:
        if (pass == 0)
            s->WriteValue(value, type->m_Size);
        return E_TDF_ERROR_OK;
    case TDF_TYPE_STRING_HASH:
        if (pass == 0)
            s->WriteValue(value, type->m_Size);
        else if (!s->AddStringHash(ReadHashValue(value, type->m_Size)))
            return E_TDF_ERROR_OUT_OF_MEMORY;
        return E_TDF_ERROR_OK;
    case TDF_TYPE_BITFIELD:
        if (pass == 0)
            bits->WriteBits(value, type->m_ElementCount);
        return E_TDF_ERROR_OK;
    case TDF_TYPE_STRUCT:
        return WriteStruct(w, pass, type, value);
    case TDF_TYPE_POINTER:
    case TDF_TYPE_DEFERRED_POINTER:
    {
        const u8* target = (const u8*)uintptr_t(TdfLoad64(value));
        const bool deferred = type->m_TdfType == TDF_TYPE_DEFERRED_POINTER;
        const u32 target_hash = deferred ? TdfLoad32(value + 8) : type->m_SubTypeHash;
        if (pass == 0)
        {
            ETdfError err = WriteReference(w, u64(uintptr_t(target)), target == nullptr);
            if (err != E_TDF_ERROR_OK)
                return err;
            if (deferred)
            {
                s->WriteU32(target_hash);
                s->WriteU32(0);
                if (target && w.m_WriteTypes && s->m_TypeHashes)
                {
                    bool listed = false;
                    for (u32 h : *s->m_TypeHashes)
                        listed = listed || h == target_hash;
                    if (!listed && !s->m_TypeHashes->Append(target_hash))
                        return E_TDF_ERROR_OUT_OF_MEMORY;
                }
            }
            return E_TDF_ERROR_OK;
        }
        if (!target)
            return E_TDF_ERROR_OK;
        const STdfType* target_type = w.FindType(target_hash);
        if (!target_type)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "The type 0x%08X was not loaded into the context", target_hash);
            return E_TDF_ERROR_UNRESOLVED_TYPES;
        }
        if (s->HasReference(u64(uintptr_t(target))))
            return E_TDF_ERROR_OK;
        u32 alignment = target_type->m_Align;
        if (!deferred && type->m_MemberCount > alignment)
            alignment = type->m_MemberCount;
        s->Align(alignment);
        const bool registered = s->RegisterReference(u64(uintptr_t(target)), alignment);
        VD_ASSERT_TEXT(registered, "stream->RegisterReference(ptr, alignment)");
        if (!registered)
            return E_TDF_ERROR_OUT_OF_MEMORY;
        return WriteTarget(w, target_type, target);
    }
    case TDF_TYPE_STRING:
    {
        const char* text = (const char*)uintptr_t(TdfLoad64(value));
        const u64 key = u64(uintptr_t(text));
        if (pass == 0)
            return WriteReference(w, key, false);
        if (s->HasReference(key))
            return E_TDF_ERROR_OK;
        const bool registered = s->RegisterReference(key, 1);
        VD_ASSERT_TEXT(registered, "stream->RegisterReference((uint64) (uintptr) p, 1)");
        if (!registered)
            return E_TDF_ERROR_OUT_OF_MEMORY;
        if (text)
            s->Write(text, u32(strlen(text)) + 1);
        else
            s->WriteZeros(1);
        return E_TDF_ERROR_OK;
    }
    case TDF_TYPE_ARRAY:
    {
        const u8* data = (const u8*)uintptr_t(TdfLoad64(value));
        // An array without data is written empty: a count without elements could not be read back.
        const u32 count = data ? TdfLoad32(value + 8) : 0;
        const bool empty = count == 0;
        if (pass == 0)
        {
            ETdfError err = WriteReference(w, u64(uintptr_t(data)), empty);
            if (err != E_TDF_ERROR_OK)
                return err;
            s->WriteU32(count);
            s->WriteU32(0);
            return E_TDF_ERROR_OK;
        }
        const STdfType* element = w.FindType(type->m_SubTypeHash);
        VD_ASSERT_MSG(element != nullptr, "sub_type");
        if (!element)
            return E_TDF_ERROR_UNRESOLVED_TYPES;
        if (empty || s->HasReference(u64(uintptr_t(data))))
            return E_TDF_ERROR_OK;
        u32 alignment = element->m_Align > type->m_MemberCount ? element->m_Align : type->m_MemberCount;
        s->Align(alignment);
        const bool registered = s->RegisterReference(u64(uintptr_t(data)), alignment);
        VD_ASSERT_TEXT(registered, "stream->RegisterReference((uint64) (uintptr) p, alignment)");
        if (!registered)
            return E_TDF_ERROR_OUT_OF_MEMORY;
        const u32 stride = TdfTypeGetStride(element);
        const u32 kind = element->m_TdfType;
        if ((element->m_Flags & TDF_TYPE_FLAG_RAW_COPY) && !s->IsByteSwapped())
        {
            s->Write(data, u32(u64(count) * stride));
            return E_TDF_ERROR_OK;
        }
        if (kind == TDF_TYPE_SCALAR || kind == TDF_TYPE_ENUM || kind == TDF_TYPE_STRING_HASH)
        {
            if (kind == TDF_TYPE_STRING_HASH && !s->AddStringHashes(element->m_Size, data, count))
                return E_TDF_ERROR_OUT_OF_MEMORY;
            WriteScalars(s, data, element->m_Size, count);
            return E_TDF_ERROR_OK;
        }
        const u32 first = s->Tell();
        for (u32 p : {0u, 1u, 0u})
        {
            if (p == 0 && s->Tell() != first)
                s->Seek(first);
            CTdfBitFieldWriter none;
            for (u32 i = 0; i < count; ++i)
                if (ETdfError err = WriteValue(w, p, element, &none, data + u64(i) * stride); err != E_TDF_ERROR_OK)
                    return err;
        }
        s->SeekToEnd();
        return E_TDF_ERROR_OK;
    }
    case TDF_TYPE_INLINE_ARRAY:
    {
        const STdfType* element = w.FindType(type->m_SubTypeHash);
        VD_ASSERT_MSG(element != nullptr, "sub_type");
        if (!element)
            return E_TDF_ERROR_UNRESOLVED_TYPES;
        const u32 n = type->m_ElementCount;
        const u32 kind = element->m_TdfType;
        if ((element->m_Flags & TDF_TYPE_FLAG_RAW_COPY) && !s->IsByteSwapped())
        {
            if (pass == 0)
                s->Write(value, u32(u64(n) * TdfTypeGetStride(element)));
            return E_TDF_ERROR_OK;
        }
        if (kind == TDF_TYPE_SCALAR || kind == TDF_TYPE_ENUM || kind == TDF_TYPE_STRING_HASH)
        {
            if (pass != 0)
                return E_TDF_ERROR_OK;
            if (kind == TDF_TYPE_STRING_HASH && !s->AddStringHashes(element->m_Size, value, n))
                return E_TDF_ERROR_OUT_OF_MEMORY;
            WriteScalars(s, value, element->m_Size, n);
            return E_TDF_ERROR_OK;
        }
        u32 stride = TdfTypeGetStride(element);
        if (kind == TDF_TYPE_STRING || kind == TDF_TYPE_POINTER)
        {
            s->SetHeaderFlags(s->GetHeaderFlags() | TDF_HEADER_FLAG_INLINE_REFERENCES);
            stride = 8;
        }
        CTdfBitFieldWriter none;
        for (u32 i = 0; i < n; ++i)
            if (ETdfError err = WriteValue(w, pass, element, &none, value + u64(i) * stride); err != E_TDF_ERROR_OK)
                return err;
        return E_TDF_ERROR_OK;
    }
    default:
        return E_TDF_ERROR_UNSUPPORTED_OPERATION;
    }
}

bool IsStoredType(const STdfType* type)
{
    return type->m_TdfType != TDF_TYPE_SCALAR && type->m_TdfType != TDF_TYPE_STRING &&
           type->m_TdfType != TDF_TYPE_DEFERRED_POINTER;
}

ETdfError WriteTypes(const STdfContext* context, CTdfMemoryStream* s, const TTdfArray<u32>& listed, u32* out_count)
{
    u32 ancestors[256];
    u64 total = 0;
    for (u32 hash : listed)
    {
        const u32 n = TdfContextCountTypes(context, hash, ancestors, 0);
        if (n == 0)
            return E_TDF_ERROR_TYPE_NOT_FOUND;
        total += n;
    }
    TTdfArray<u32> collected;
    collected.m_Allocator = context->m_Allocator;
    if (total && !collected.SetCapacity(total))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    for (u32 hash : listed)
        if (!TdfContextCollectTypes(context, hash, ancestors, 0, &collected))
        {
            collected.Free();
            return E_TDF_ERROR_UNRESOLVED_TYPES;
        }
    u32 written = 0;
    ETdfError err = E_TDF_ERROR_OK;
    for (u32 hash : collected)
    {
        const STdfType* t = TdfContextFindType(context, hash);
        if (!IsStoredType(t))
            continue;
        s->WriteU32(t->m_TdfType);
        s->WriteU32(t->m_Size);
        s->WriteU32(t->m_Align);
        s->WriteU32(t->m_TypeHash);
        if (!s->WriteNameIndex(t->m_Name))
        {
            err = E_TDF_ERROR_OUT_OF_MEMORY;
            break;
        }
        s->WriteInteger(t->m_Flags, 2);
        s->WriteInteger(t->m_ScalarType, 2);
        s->WriteU32(t->m_SubTypeHash);
        s->WriteU32(t->m_ElementCount);
        s->WriteU32(t->m_MemberCount);
        const u32 members = TdfTypeGetMemberCount(t);
        for (u32 k = 0; k < members && err == E_TDF_ERROR_OK; ++k)
        {
            if (t->m_TdfType == TDF_TYPE_ENUM)
            {
                const STdfEnumMember& e = TdfTypeGetEnumMembers(t)[k];
                if (!s->WriteNameIndex(e.m_Name))
                    err = E_TDF_ERROR_OUT_OF_MEMORY;
                s->WriteU32(e.m_Value);
                continue;
            }
            const STdfMember& m = TdfTypeGetMembers(t)[k];
            if (!s->WriteNameIndex(m.m_Name))
                err = E_TDF_ERROR_OUT_OF_MEMORY;
            s->WriteU32(m.m_TypeHash);
            s->WriteU32(m.m_Align);
            // The offset word: 24 bits of offset then 8 bits of bit offset, from the top when swapped.
            const u32 word = s->IsByteSwapped() ? (u32(m.m_Offset) << 8) | m.m_BitOffset
                                                : (u32(m.m_BitOffset) << 24) | m.m_Offset;
            s->WriteU32(word);
            s->WriteU32(m.m_Flags);
            s->WriteInteger(m.m_DefaultValue, 8);
        }
        ++written;
    }
    collected.Free();
    *out_count = written;
    return err;
}

/// Writes the chain head at the payload end and each link at its place: the positions are marked in a
/// bitmap over the payload and read back in order, which sorts and removes repeats in one go.
ETdfError ThreadChain(const STdfContext* context, CTdfMemoryStream* s, u32 start, u32 end)
{
    TTdfArray<u32>& chain = s->ChainEntries();
    u32 first = 0;
    if (chain.GetSize() > 0)
    {
        const u64 words = (u64(end - start) + 8) / 64 + 1;
        u64* bits = (u64*)TdfContextAlloc(context, words * 8, 16);
        if (!bits)
            return E_TDF_ERROR_OUT_OF_MEMORY;
        memset(bits, 0, words * 8);
        for (u32 position : chain)
            bits[position / 64] |= u64(1) << (position % 64);
        u32 previous = 0;
        for (u64 w = 0; w < words; ++w)
            for (u64 b = bits[w]; b; b &= b - 1)
            {
                const u32 position = u32(w * 64 + u64(__builtin_ctzll(b)));
                if (previous == 0)
                    first = position;
                else
                {
                    s->Seek(start + previous);
                    s->WriteU32(position - previous);
                }
                previous = position;
            }
        TdfContextFree(context, bits);
    }
    s->Seek(end);
    s->WriteU32(first);
    return E_TDF_ERROR_OK;
}
} // namespace

ETdfError TdfWriteInstances(const STdfContext* context, STdfHashLookup* lookup, CTdfMemoryStream* stream,
                            const char* const* names, const u32* type_hashes, const void* const* instances, u32 count,
                            u32 flags)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (strlen(names[i]) > 255)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "The name of instance %d is longer than 255 bytes: '%s'", int(i), names[i]);
            return E_TDF_ERROR_INVALID_PARAMETERS;
        }
        for (u32 j = i + 1; j < count; ++j)
        {
            if (strcmp(names[i], names[j]) == 0)
            {
                VD_LOG_ERROR(TDF_CHANNEL, "Instance %d and instance %d has the same name which is invalid: '%s'", int(i),
                             int(j), names[i]);
                return E_TDF_ERROR_INVALID_PARAMETERS;
            }
            if (HashString(names[i]) == HashString(names[j]))
            {
                VD_LOG_ERROR(TDF_CHANNEL,
                             "Hashing the name if instance %d (%s) and instance %d (%s) results in the same has which "
                             "is invalid",
                             int(i), names[i], int(j), names[j]);
                return E_TDF_ERROR_HASH_COLLISION;
            }
        }
    }
    CTdfMemoryStream* s = stream;
    const bool no_description = (flags & TDF_WRITE_FLAG_NO_DESCRIPTION) != 0;
    const bool write_types = !(flags & TDF_WRITE_FLAG_NO_TYPES);
    s->Align(4);
    u64 description = 0;
    if (!no_description)
        for (const char* name : context->m_TypeLibraryNames)
            description += strlen(name) + 1;
    if (description == 0)
        description = 1;
    s->Skip(u32(64 + description));
    s->ClearReferences();

    u32* bounds = (u32*)TdfContextAlloc(context, u64(count ? count : 1) * 8, 16);
    TTdfArray<u32> type_list;
    type_list.m_Allocator = context->m_Allocator;
    if (!bounds || !s->Names().Reserve(count, 256) || !s->NameHashes().Reserve(count, 256) ||
        (write_types && !type_list.SetCapacity(count * 2 > 256 ? count * 2 : 256)))
    {
        TdfContextFree(context, bounds);
        return E_TDF_ERROR_OUT_OF_MEMORY;
    }
    if (write_types)
    {
        for (u32 i = 0; i < count; ++i)
            type_list.PushBack(type_hashes[i]);
        s->m_TypeHashes = &type_list;
    }
    SWriter w{context, s, write_types, {}};
    ETdfError err = E_TDF_ERROR_OK;
    for (u32 i = 0; i < count && err == E_TDF_ERROR_OK; ++i)
    {
        const STdfType* root = TdfContextFindType(context, type_hashes[i]);
        if (!root)
        {
            err = E_TDF_ERROR_TYPE_NOT_FOUND;
            break;
        }
        s->Align(root->m_Align);
        const u32 start = s->Tell();
        s->SetBase(start);
        const u8* value = (const u8*)instances[i];
        if (!s->RegisterReference(u64(uintptr_t(value)), root->m_Align))
        {
            err = E_TDF_ERROR_OUT_OF_MEMORY;
            break;
        }
        CTdfBitFieldWriter none;
        err = WriteValue(w, 0, root, &none, value);
        s->ChainEntries().Clear();
        if (err == E_TDF_ERROR_OK)
            err = WriteValue(w, 1, root, &none, value);
        if (err != E_TDF_ERROR_OK)
            break;
        s->SeekToEnd();
        const u32 end = s->Tell();
        s->WriteU32(0);
        if (s->Tell() > s->GetCapacity())
        {
            err = E_TDF_ERROR_BUFFER_OVERRUN;
            break;
        }
        s->Seek(start);
        err = WriteValue(w, 0, root, &none, value);
        if (err != E_TDF_ERROR_OK)
            break;
        // Thread the chain through the distinct link positions in ascending order (each pass 0 lists its
        // references again, so positions repeat).
        err = ThreadChain(context, s, start, end);
        if (err != E_TDF_ERROR_OK)
            break;
        s->Seek(end + 4);
        s->SetBase(0);
        s->ClearReferences();
        bounds[2 * i] = start;
        bounds[2 * i + 1] = end;
    }
    s->m_TypeHashes = nullptr;
    if (err == E_TDF_ERROR_OK)
    {
        // String hashes: distinct ones whose text the lookup knows.
        TTdfArray<u64>& hashes = s->StringHashes();
        std::sort(hashes.begin(), hashes.end());
        u32 known = 0;
        for (u64 k = 0; k < hashes.GetSize(); ++k)
            if ((k == 0 || hashes[k] != hashes[k - 1]) && lookup && TdfHashLookupFindString(lookup, hashes[k]))
                ++known;

        s->Align(8);
        const u32 instance_offset = s->Tell();
        for (u32 i = 0; i < count && err == E_TDF_ERROR_OK; ++i)
        {
            s->WriteU32(HashString(names[i]));
            s->WriteU32(type_hashes[i]);
            s->WriteU32(bounds[2 * i]);
            s->WriteU32(bounds[2 * i + 1] - bounds[2 * i]);
            if (!s->WriteNameIndex(names[i]))
                err = E_TDF_ERROR_OUT_OF_MEMORY;
        }
        u32 type_count = 0, type_offset = 0;
        if (err == E_TDF_ERROR_OK && write_types)
        {
            const u32 before = s->Tell();
            err = WriteTypes(context, s, type_list, &type_count);
            type_offset = type_count ? before : 0;
        }
        u32 hash_offset = 0;
        if (err == E_TDF_ERROR_OK && lookup && known)
        {
            hash_offset = s->Tell();
            for (u64 k = 0; k < hashes.GetSize(); ++k)
            {
                if (k > 0 && hashes[k] == hashes[k - 1])
                    continue;
                if (const char* text = TdfHashLookupFindString(lookup, hashes[k]))
                {
                    s->Write(text, u32(strlen(text)) + 1);
                    s->WriteInteger(hashes[k], 8);
                }
            }
        }
        if (err == E_TDF_ERROR_OK)
        {
            const u32 name_offset = s->Tell();
            const u32 name_count = u32(s->Names().GetSize());
            for (const char* name : s->Names())
            {
                const u8 len = u8(strlen(name));
                s->Write(&len, 1);
            }
            for (const char* name : s->Names())
                s->Write(name, u32(strlen(name)) + 1);
            const u32 total = s->Tell();
            s->Seek(0);
            const u32 header[14] = {TDF_HEADER_MAGIC, 4,           count,          instance_offset, type_count,
                                    type_offset,      known ? known : 0, hash_offset, name_count,      name_offset,
                                    total,            0,           s->GetHeaderFlags(), 0};
            for (u32 field : header)
                s->WriteU32(field);
            s->WriteZeros(8);
            if (no_description || context->m_TypeLibraryNames.GetSize() == 0)
                s->WriteZeros(1);
            else
            {
                const u64 n = context->m_TypeLibraryNames.GetSize();
                for (u64 k = 0; k < n; ++k)
                {
                    const char* name = context->m_TypeLibraryNames[k];
                    s->Write(name, u32(strlen(name)));
                    const u8 end = k + 1 < n ? 0x0A : 0;
                    s->Write(&end, 1);
                }
            }
            s->Seek(total);
            if (s->Overran())
                err = E_TDF_ERROR_BUFFER_OVERRUN;
        }
    }
    type_list.Free();
    TdfContextFree(context, bounds);
    return err;
}

void TdfWriteDescInit(STdfWriteDesc* desc, const char* const* names, const u32* type_hashes,
                      const void* const* instances, u32 count, u32 endian)
{
    memset((void*)desc, 0, sizeof(*desc));
    desc->m_Names = names;
    desc->m_TypeHashes = type_hashes;
    desc->m_Instances = instances;
    desc->m_InstanceCount = count;
    desc->m_Endian = endian;
    desc->m_Flags = TDF_WRITE_FLAG_DEFAULT;
}

void TdfWriteDescInitDefault(STdfWriteDesc* desc)
{
    memset((void*)desc, 0, sizeof(*desc));
    desc->m_Endian = 1;
    desc->m_Flags = TDF_WRITE_FLAG_DEFAULT;
}

ETdfError TdfContextWriteInstances(const STdfContext* context, const STdfWriteDesc& desc)
{
    VD_ASSERT_TEXT(desc.m_Data, "write_desc.m_Data");
    VD_ASSERT_TEXT(desc.m_Names, "write_desc.m_Names");
    VD_ASSERT_TEXT(desc.m_TypeHashes || desc.m_InstanceCount == 0, "write_desc.m_TypeHashes || write_desc.m_InstanceCount == 0");
    VD_ASSERT_TEXT(desc.m_Instances || desc.m_InstanceCount == 0, "write_desc.m_Instances || write_desc.m_InstanceCount == 0");
    if (!desc.m_Data || (!desc.m_Names && desc.m_InstanceCount))
        return E_TDF_ERROR_INVALID_PARAMETERS;
    CTdfMemoryStream stream(desc.m_Data, u32(desc.m_DataSize), false, desc.m_Endian != 1, context->m_Allocator,
                            nullptr);
    return TdfWriteInstances(context, desc.m_HashLookup, &stream, desc.m_Names, desc.m_TypeHashes, desc.m_Instances,
                             desc.m_InstanceCount, desc.m_Flags);
}

ETdfError TdfContextWriteInstancesToBuffer(const STdfContext* context, void* buffer, u64 capacity,
                                           const char* const* names, const u32* type_hashes,
                                           const void* const* instances, u32 count, u32 endian)
{
    STdfWriteDesc desc;
    TdfWriteDescInit(&desc, names, type_hashes, instances, count, endian);
    desc.m_Data = buffer;
    desc.m_DataSize = capacity;
    return TdfContextWriteInstances(context, desc);
}

ETdfError TdfContextGetWriteSize(const STdfContext* context, const STdfWriteDesc& desc, u64* out_size)
{
    CTdfMemoryStream stream(nullptr, 0xFFFFFFFF, true, false, context->m_Allocator, nullptr);
    ETdfError err = TdfWriteInstances(context, desc.m_HashLookup, &stream, desc.m_Names, desc.m_TypeHashes,
                                      desc.m_Instances, desc.m_InstanceCount, desc.m_Flags);
    if (err == E_TDF_ERROR_OK)
        *out_size = stream.GetMaxUsed();
    return err;
}

ETdfError TdfContextGetWriteSizeSimple(const STdfContext* context, const char* const* names, const u32* type_hashes,
                                       const void* const* instances, u32 count, u64* out_size)
{
    STdfWriteDesc desc;
    TdfWriteDescInit(&desc, names, type_hashes, instances, count, 1);
    return TdfContextGetWriteSize(context, desc, out_size);
}
