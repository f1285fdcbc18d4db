// The TDF context: built-in types, type lookup, and merging a type library's records into the context.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "libs/corelibs/base/assert.h"
#include "libs/tdf/tdfinternal.h"

namespace
{
struct SBuiltinType
{
    const char* m_Name;
    u32 m_Kind;
    u16 m_ScalarType;
    u32 m_Size;
    u16 m_Flags;
};

const SBuiltinType BUILTIN_TYPES[TDF_BUILTIN_TYPE_COUNT] = {
    {"uint8", TDF_TYPE_SCALAR, TDF_SCALARTYPE_UNSIGNED, 1, 0x0003},
    {"int8", TDF_TYPE_SCALAR, TDF_SCALARTYPE_SIGNED, 1, 0x0003},
    {"uint16", TDF_TYPE_SCALAR, TDF_SCALARTYPE_UNSIGNED, 2, 0x0003},
    {"int16", TDF_TYPE_SCALAR, TDF_SCALARTYPE_SIGNED, 2, 0x0003},
    {"uint32", TDF_TYPE_SCALAR, TDF_SCALARTYPE_UNSIGNED, 4, 0x0003},
    {"int32", TDF_TYPE_SCALAR, TDF_SCALARTYPE_SIGNED, 4, 0x0003},
    {"uint64", TDF_TYPE_SCALAR, TDF_SCALARTYPE_UNSIGNED, 8, 0x0003},
    {"int64", TDF_TYPE_SCALAR, TDF_SCALARTYPE_SIGNED, 8, 0x0003},
    {"float", TDF_TYPE_SCALAR, TDF_SCALARTYPE_FLOAT, 4, 0x0003},
    {"double", TDF_TYPE_SCALAR, TDF_SCALARTYPE_FLOAT, 8, 0x0003},
    {"String", TDF_TYPE_STRING, 0, 8, 0x0000},
    {"void", TDF_TYPE_DEFERRED_POINTER, 0, 16, 0x0000},
};

int CompareLookup(const void* a, const void* b)
{
    u32 ha = ((const STdfTypeLookupEntry*)a)->m_TypeHash;
    u32 hb = ((const STdfTypeLookupEntry*)b)->m_TypeHash;
    return ha < hb ? -1 : (ha > hb ? 1 : 0);
}

void SortLookup(STdfTypeLookupEntry* entries, u64 count)
{
    if (count > 1)
        qsort(entries, count, sizeof(STdfTypeLookupEntry), CompareLookup);
}

/// Plain binary search over a sorted list; the entry or null.
const STdfTypeLookupEntry* BinaryFind(const STdfTypeLookupEntry* entries, u64 count, u32 hash)
{
    u64 lo = 0, hi = count;
    while (lo < hi)
    {
        u64 mid = (lo + hi) / 2;
        if (entries[mid].m_TypeHash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && entries[lo].m_TypeHash == hash ? &entries[lo] : nullptr;
}

bool IsBuiltinType(const STdfContext* context, const STdfType* type)
{
    return context->m_Types.GetSize() >= TDF_BUILTIN_TYPE_COUNT && context->m_Blocks.GetSize() > 0 &&
           type >= (const STdfType*)context->m_Blocks[0] &&
           type < (const STdfType*)context->m_Blocks[0] + TDF_BUILTIN_TYPE_COUNT;
}
} // namespace

u32 TdfTypeGetStride(const STdfType* type)
{
    return TdfAlignUp32(type->m_Size, type->m_Align);
}

u32 TdfTypeGetElementStride(const STdfType* element)
{
    const u32 kind = element->m_TdfType;
    const bool reference = kind == TDF_TYPE_POINTER || kind == TDF_TYPE_STRING || kind == TDF_TYPE_ARRAY ||
                           kind == TDF_TYPE_DEFERRED_POINTER;
    return reference ? element->m_Size : TdfTypeGetStride(element);
}

const char* TdfGetErrorName(u32 error)
{
    switch (error)
    {
#define TDF_ERROR_NAME(name, value)                                                                          \
    case value:                                                                                              \
        return #name;
        TDF_ERROR_LIST(TDF_ERROR_NAME)
#undef TDF_ERROR_NAME
    }
    return "Unknown error";
}

void* TdfContextAlloc(const STdfContext* context, u64 size, u32 alignment)
{
    return AllocatorAlloc(context->m_Allocator, size, alignment);
}

void TdfContextFree(const STdfContext* context, void* block)
{
    AllocatorFree(context->m_Allocator, block);
}

void TdfContextReleaseInstance(const STdfContext* context, void* instance)
{
    TdfContextFree(context, instance);
}

STdfContext* TdfContextCreate(SAllocator* allocator)
{
    STdfContext* ctx = (STdfContext*)AllocatorAlloc(allocator, sizeof(STdfContext), 16);
    if (!ctx)
        return nullptr;
    memset((void*)ctx, 0, sizeof(STdfContext));
    ctx->m_Allocator = allocator;
    ctx->m_XmlArrayReferences = 1;
    ctx->m_TypeLookup.m_Allocator = allocator;
    ctx->m_Types.m_Allocator = allocator;
    ctx->m_DefaultInstances.m_Allocator = allocator;
    ctx->m_DefaultInstanceData.m_Allocator = allocator;
    ctx->m_TypeLibraryNames.m_Allocator = allocator;
    ctx->m_Blocks.m_Allocator = allocator;
    ctx->m_Meta.m_MetaInstancesCount.m_Allocator = allocator;
    ctx->m_Meta.m_TypeFirstInstance.m_Allocator = allocator;
    ctx->m_Meta.m_TypeFirstMemberSlot.m_Allocator = allocator;
    ctx->m_Meta.m_SlotInstanceCount.m_Allocator = allocator;
    ctx->m_Meta.m_SlotFirstInstance.m_Allocator = allocator;
    ctx->m_Meta.m_Instances.m_Allocator = allocator;
    ctx->m_Meta.m_DataBlocks.m_Allocator = allocator;

    STdfType* records = nullptr;
    bool ok = ctx->m_TypeLookup.SetCapacity(TDF_BUILTIN_TYPE_COUNT) &&
              ctx->m_Types.SetCapacity(TDF_BUILTIN_TYPE_COUNT) && ctx->m_Blocks.SetCapacity(16);
    if (ok)
    {
        records = (STdfType*)AllocatorAlloc(allocator, sizeof(STdfType) * TDF_BUILTIN_TYPE_COUNT, 16);
        ok = records != nullptr;
    }
    if (!ok)
    {
        TdfContextDestroy(ctx);
        return nullptr;
    }
    ctx->m_Blocks.PushBack(records);
    memset((void*)records, 0, sizeof(STdfType) * TDF_BUILTIN_TYPE_COUNT);
    for (u32 i = 0; i < TDF_BUILTIN_TYPE_COUNT; ++i)
    {
        const SBuiltinType& b = BUILTIN_TYPES[i];
        STdfType* t = &records[i];
        t->m_TdfType = b.m_Kind;
        t->m_Size = b.m_Size;
        t->m_Align = b.m_Size;
        t->m_Name = b.m_Name;
        t->m_Flags = b.m_Flags;
        t->m_ScalarType = b.m_ScalarType;
        char text[64];
        int len = snprintf(text, sizeof(text), "%s%u%u%u", b.m_Name, b.m_Kind, b.m_Size, b.m_Size);
        VD_ASSERT(len > 0 && len < 64);
        (void)len;
        t->m_TypeHash = HashString(text);
        ctx->m_Types.PushBack(t);
        VD_ASSERT(!ctx->m_TypeLookup.IsFull());
        ctx->m_TypeLookup.PushBack(STdfTypeLookupEntry{t->m_TypeHash, i});
    }
    STdfType* void_type = &records[TDF_BUILTIN_TYPE_COUNT - 1];
    void_type->m_Align = 8;
    void_type->m_TypeHash = TDF_VOID_TYPE_HASH;
    ctx->m_TypeLookup[TDF_BUILTIN_TYPE_COUNT - 1].m_TypeHash = TDF_VOID_TYPE_HASH;
    SortLookup(ctx->m_TypeLookup.m_Begin, ctx->m_TypeLookup.GetSize());
    return ctx;
}

STdfContext* TdfContextCreateDefault()
{
    return TdfContextCreate(AllocatorGetDefault());
}

void TdfContextDestroy(STdfContext* context)
{
    if (!context)
        return;
    SAllocator* allocator = context->m_Allocator;
    context->m_TypeLookup.Free();
    context->m_Types.Free();
    for (STdfDefaultInstance* instance : context->m_DefaultInstances)
        AllocatorFree(allocator, instance);
    context->m_DefaultInstances.Free();
    context->m_DefaultInstanceData.Free();
    for (void* block : context->m_Blocks)
        AllocatorFree(allocator, block);
    context->m_Blocks.Free();
    context->m_TypeLibraryNames.Free();
    STdfMetaTables& meta = context->m_Meta;
    for (u8* block : meta.m_DataBlocks)
        AllocatorFree(allocator, block);
    meta.m_DataBlocks.Free();
    meta.m_MetaInstancesCount.Free();
    meta.m_TypeFirstInstance.Free();
    meta.m_TypeFirstMemberSlot.Free();
    meta.m_SlotInstanceCount.Free();
    meta.m_SlotFirstInstance.Free();
    meta.m_Instances.Free();
    AllocatorFree(allocator, context);
}

i32 TdfContextFindTypeIndex(const STdfContext* context, u32 key)
{
    const STdfTypeLookupEntry* e = context->m_TypeLookup.m_Begin;
    u64 n = context->m_TypeLookup.GetSize();
    if (n == 0)
        return -1;
    u64 lo = 0, hi = n - 1;
    u32 hi_key = e[hi].m_TypeHash;
    if (e[0].m_TypeHash <= key && key < hi_key)
    {
        for (;;)
        {
            u64 span = u64(key - e[lo].m_TypeHash);
            u64 range = u64(hi_key - e[lo].m_TypeHash);
            u64 pos = lo + (range ? (hi - lo) * span / range : 0);
            if (pos > hi)
                pos = hi;
            u32 h = e[pos].m_TypeHash;
            if (h < key)
            {
                if (pos + 1 <= hi && e[pos + 1].m_TypeHash > key)
                    return -1;
                lo = pos + 1;
                if (lo > hi)
                    return -1;
            }
            else if (h == key)
                return i32(e[pos].m_TypeIndex);
            else
            {
                if (pos == 0)
                    return -1;
                hi = pos - 1;
                hi_key = e[hi].m_TypeHash;
                if (!(hi_key > key))
                    break;
            }
        }
    }
    return e[hi].m_TypeHash == key ? i32(e[hi].m_TypeIndex) : -1;
}

STdfType* TdfContextFindType(const STdfContext* context, u32 type_hash)
{
    i32 index = TdfContextFindTypeIndex(context, type_hash);
    return index < 0 ? nullptr : context->m_Types[u64(index)];
}

STdfType* TdfContextLookupTypeByName(const STdfContext* context, const char* name)
{
    for (STdfType* type : context->m_Types)
        if (strcmp(type->m_Name, name) == 0)
            return type;
    return nullptr;
}

u32 TdfTypeGetMemberCount(const STdfType* type)
{
    return type->m_TdfType == TDF_TYPE_STRUCT || type->m_TdfType == TDF_TYPE_ENUM ? type->m_MemberCount : 0;
}

bool TdfContextAddLibraryName(STdfContext* context, const char* description)
{
    for (const char* name : context->m_TypeLibraryNames)
        if (strcmp(name, description) == 0)
            return true;
    return context->m_TypeLibraryNames.Append(description);
}

bool TdfLoadContextInit(STdfContext* context, STdfLoadContext* load_ctx, u32 count)
{
    memset((void*)load_ctx, 0, sizeof(*load_ctx));
    load_ctx->m_TypesToAdd.m_Allocator = context->m_Allocator;
    load_ctx->m_HashList.m_Allocator = context->m_Allocator;
    if (count == 0)
        return true;
    return load_ctx->m_TypesToAdd.SetCapacity(count) && load_ctx->m_HashList.SetCapacity(count);
}

void TdfLoadContextRelease(STdfLoadContext* load_ctx)
{
    load_ctx->m_TypesToAdd.Free();
    load_ctx->m_HashList.Free();
}

// ---------------------------------------------------------------------------------------------------------
// Reading type records from a file.

namespace
{
/// One type record of the file, read in platform order, with its place in the data.
struct SFileTypeRecord
{
    u32 m_Kind;
    u32 m_Hash;
    u32 m_MemberCount; // struct members or enumerators; 0 for other kinds
    const char* m_Name;
    u64 m_Offset; // of the record in the data
    u64 m_RecordSize;
};

struct SFileTypeReader
{
    const STdfHeader* m_Header;
    bool m_Swap;
    const u8* m_Data;
    u64 m_Size;
    STdfNameTable m_Names;
    u64 m_Cursor;
    u32 m_Index;
};

/// Name at an inline text field of a version 2/3 record, or null when it has no terminator.
const char* InlineName(const u8* field, u32 width)
{
    return memchr(field, 0, width) ? (const char*)field : nullptr;
}

ETdfError ReadNextTypeRecord(SFileTypeReader* r, SFileTypeRecord* out)
{
    const bool v4 = r->m_Header->m_Version >= 4;
    const u32 head = v4 ? TDF_TYPE_RECORD_SIZE_V4 : TDF_TYPE_RECORD_SIZE_V2;
    if (!TdfRangeInside(r->m_Cursor, head, r->m_Size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Type record %u lies outside the data", r->m_Index);
        return E_TDF_ERROR_INVALID_HEADER;
    }
    const u8* rec = r->m_Data + r->m_Cursor;
    out->m_Kind = TdfLoad32S(rec + 0, r->m_Swap);
    out->m_Hash = TdfLoad32S(rec + 12, r->m_Swap);
    if (out->m_Kind >= TDF_TYPE_COUNT || out->m_Kind == 6)
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Type record %u has the invalid kind %u", r->m_Index, out->m_Kind);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }
    const bool has_members = out->m_Kind == TDF_TYPE_STRUCT || out->m_Kind == TDF_TYPE_ENUM;
    out->m_MemberCount = has_members ? TdfLoad32S(rec + (v4 ? 36 : 92), r->m_Swap) : 0;
    u64 member_size = out->m_Kind == TDF_TYPE_STRUCT ? (v4 ? TDF_MEMBER_RECORD_SIZE_V4 : TDF_MEMBER_RECORD_SIZE_V2)
                                                     : (v4 ? TDF_ENUM_RECORD_SIZE_V4 : TDF_ENUM_RECORD_SIZE_V2);
    out->m_RecordSize = head + u64(out->m_MemberCount) * member_size;
    if (!TdfRangeInside(r->m_Cursor, out->m_RecordSize, r->m_Size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Type record %u with %u members lies outside the data", r->m_Index,
                     out->m_MemberCount);
        return E_TDF_ERROR_INVALID_HEADER;
    }
    out->m_Name = v4 ? TdfNameTableGet(r->m_Names, TdfLoad64S(rec + 16, r->m_Swap)) : InlineName(rec + 16, 64);
    if (!out->m_Name)
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Type record %u has an invalid name", r->m_Index);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }
    out->m_Offset = r->m_Cursor;
    r->m_Cursor += out->m_RecordSize;
    ++r->m_Index;
    return E_TDF_ERROR_OK;
}

/// Name of member or enumerator i of a record; null when invalid.
const char* FileMemberName(const SFileTypeReader& r, const SFileTypeRecord& rec, u32 i)
{
    const bool v4 = r.m_Header->m_Version >= 4;
    const u8* base = r.m_Data + rec.m_Offset + (v4 ? TDF_TYPE_RECORD_SIZE_V4 : TDF_TYPE_RECORD_SIZE_V2);
    if (rec.m_Kind == TDF_TYPE_STRUCT)
    {
        const u8* m = base + u64(i) * (v4 ? TDF_MEMBER_RECORD_SIZE_V4 : TDF_MEMBER_RECORD_SIZE_V2);
        return v4 ? TdfNameTableGet(r.m_Names, TdfLoad64S(m, r.m_Swap)) : InlineName(m, 32);
    }
    const u8* m = base + u64(i) * (v4 ? TDF_ENUM_RECORD_SIZE_V4 : TDF_ENUM_RECORD_SIZE_V2);
    return v4 ? TdfNameTableGet(r.m_Names, TdfLoad64S(m, r.m_Swap)) : InlineName(m, 96);
}

ETdfError StartTypeReader(SFileTypeReader* r, const STdfHeader& header, bool swap, const u8* data, u64 size)
{
    r->m_Header = &header;
    r->m_Swap = swap;
    r->m_Data = data;
    r->m_Size = size;
    r->m_Cursor = header.m_TypeOffset;
    r->m_Index = 0;
    r->m_Names = STdfNameTable{};
    if (header.m_Version >= 4 && header.m_TypeCount > 0 && !TdfNameTableInit(&r->m_Names, header, data, size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The name table lies outside the data");
        return E_TDF_ERROR_INVALID_HEADER;
    }
    return E_TDF_ERROR_OK;
}

char* CopyName(char** cursor, const char* name)
{
    size_t len = strlen(name);
    char* copy = *cursor;
    memcpy(copy, name, len + 1);
    *cursor += len + 1;
    return copy;
}
} // namespace

ETdfError TdfLoadTypes(STdfContext* context, const STdfHeader& header, bool byte_swap, const u8* data, u64 size,
                       STdfLoadContext* load_ctx)
{
    SFileTypeReader reader;
    ETdfError err = StartTypeReader(&reader, header, byte_swap, data, size);
    if (err != E_TDF_ERROR_OK)
        return err;

    // Measure: check names and hashes against the context, size the block.
    u64 record_space = 0, name_space = 0;
    for (u32 i = 0; i < header.m_TypeCount; ++i)
    {
        SFileTypeRecord rec;
        err = ReadNextTypeRecord(&reader, &rec);
        if (err != E_TDF_ERROR_OK)
            return err;
        if (rec.m_Kind == TDF_TYPE_STRUCT)
        {
            const STdfType* same_name = TdfContextLookupTypeByName(context, rec.m_Name);
            if (same_name && same_name->m_TypeHash != rec.m_Hash)
            {
                VD_LOG_ERROR(TDF_CHANNEL,
                             "Type with name \"%s\" is already present in typelibrary, but with a different hash "
                             "0x%X(%d) != 0x%X(%d)!",
                             rec.m_Name, same_name->m_TypeHash, same_name->m_TypeHash, rec.m_Hash, rec.m_Hash);
                return E_TDF_ERROR_TYPE_NAME_COLLISION;
            }
        }
        const STdfType* existing = TdfContextFindType(context, rec.m_Hash);
        if (existing)
        {
            if (strcmp(existing->m_Name, rec.m_Name) != 0)
            {
                VD_LOG_ERROR(TDF_CHANNEL,
                             "Type with name \"%s\" and type with name \"%s\" has the same type hash 0x%X, they can't "
                             "coexist in the same TDF context",
                             existing->m_Name, rec.m_Name, rec.m_Hash);
                return E_TDF_ERROR_TYPE_NAME_COLLISION;
            }
            continue;
        }
        u64 bytes = sizeof(STdfType) + u64(rec.m_MemberCount) *
                                           (rec.m_Kind == TDF_TYPE_STRUCT ? sizeof(STdfMember) : sizeof(STdfEnumMember));
        record_space += (bytes + 15) & ~u64(15);
        name_space += strlen(rec.m_Name) + 1;
        for (u32 m = 0; m < rec.m_MemberCount; ++m)
        {
            const char* member_name = FileMemberName(reader, rec, m);
            if (!member_name)
            {
                VD_LOG_ERROR(TDF_CHANNEL, "Member %u of type \"%s\" has an invalid name", m, rec.m_Name);
                return E_TDF_ERROR_OUT_OF_RANGE;
            }
            name_space += strlen(member_name) + 1;
        }
    }

    // Copy the new records into one block.
    if (context->m_Blocks.IsFull() && !context->m_Blocks.Reserve(16, 16))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    const bool v4 = header.m_Version >= 4;
    u64 description_space = 0;
    if (v4)
    {
        if (!header.m_Description || !memchr(header.m_Description, 0, size - 64))
        {
            VD_LOG_ERROR(TDF_CHANNEL, "The description text is not terminated inside the data");
            return E_TDF_ERROR_INVALID_HEADER;
        }
        description_space = (strlen(header.m_Description) + 1 + 15) & ~u64(15);
    }
    u64 block_size = description_space + record_space + name_space;
    u8* block = (u8*)AllocatorAlloc(context->m_Allocator, block_size ? block_size : 16, 16);
    if (!block)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    context->m_Blocks.PushBack(block);
    load_ctx->m_Block = block;
    load_ctx->m_AddedName = nullptr;
    if (v4)
    {
        char* description = (char*)block;
        memcpy(description, header.m_Description, strlen(header.m_Description) + 1);
        bool listed = false;
        for (const char* name : context->m_TypeLibraryNames)
            listed = listed || strcmp(name, description) == 0;
        if (!TdfContextAddLibraryName(context, description))
        {
            context->m_Blocks.PopBack();
            AllocatorFree(context->m_Allocator, block);
            load_ctx->m_Block = nullptr;
            return E_TDF_ERROR_OUT_OF_MEMORY;
        }
        if (!listed)
            load_ctx->m_AddedName = description;
    }
    u8* record_cursor = block + description_space;
    char* name_cursor = (char*)(block + description_space + record_space);

    StartTypeReader(&reader, header, byte_swap, data, size);
    load_ctx->m_NewCount = 0;
    for (u32 i = 0; i < header.m_TypeCount; ++i)
    {
        SFileTypeRecord rec;
        ReadNextTypeRecord(&reader, &rec);
        STdfType* copy = nullptr;
        // A type listed twice in one library is added once; the second record is skipped like a loaded one.
        bool seen = false;
        for (u64 k = 0; k < load_ctx->m_HashList.GetSize() && !seen; ++k)
            seen = load_ctx->m_HashList[k].m_TypeHash == rec.m_Hash;
        if (!TdfContextFindType(context, rec.m_Hash) && !seen)
        {
            copy = (STdfType*)record_cursor;
            const u8* src = data + rec.m_Offset;
            if (v4)
            {
                memcpy((void*)copy, src, rec.m_RecordSize);
            }
            else
            {
                memset((void*)copy, 0, sizeof(STdfType));
                copy->m_TdfType = TdfLoad32(src + 0);
                copy->m_Size = TdfLoad32(src + 4);
                copy->m_Align = TdfLoad32(src + 8);
                copy->m_TypeHash = TdfLoad32(src + 12);
                copy->m_ScalarType = TdfLoad16(src + 80);
                copy->m_SubTypeHash = TdfLoad32(src + 84);
                copy->m_ElementCount = TdfLoad32(src + 88);
                copy->m_MemberCount = TdfLoad32(src + 92);
                const u8* m = src + TDF_TYPE_RECORD_SIZE_V2;
                for (u32 k = 0; k < rec.m_MemberCount; ++k)
                {
                    if (rec.m_Kind == TDF_TYPE_STRUCT)
                    {
                        STdfMember* dm = TdfTypeGetMembers(copy) + k;
                        const u8* sm = m + u64(k) * TDF_MEMBER_RECORD_SIZE_V2;
                        dm->m_TypeHash = TdfLoad32(sm + 32);
                        dm->m_Align = TdfLoad32(sm + 36);
                        u32 word = TdfLoad32(sm + 40);
                        memcpy((u8*)dm + 16, &word, 4);
                        dm->m_Flags = TdfLoad32(sm + 44);
                        dm->m_DefaultValue = TdfLoad64(sm + 48);
                    }
                    else
                    {
                        STdfEnumMember* de = TdfTypeGetEnumMembers(copy) + k;
                        de->m_Value = TdfLoad32(m + u64(k) * TDF_ENUM_RECORD_SIZE_V2 + 96);
                    }
                }
            }
            copy->m_Name = CopyName(&name_cursor, rec.m_Name);
            for (u32 k = 0; k < rec.m_MemberCount; ++k)
            {
                const char* member_name = FileMemberName(reader, rec, k);
                if (rec.m_Kind == TDF_TYPE_STRUCT)
                    TdfTypeGetMembers(copy)[k].m_Name = CopyName(&name_cursor, member_name);
                else
                    TdfTypeGetEnumMembers(copy)[k].m_Name = CopyName(&name_cursor, member_name);
            }
            u64 bytes = sizeof(STdfType) +
                        u64(rec.m_MemberCount) *
                            (rec.m_Kind == TDF_TYPE_STRUCT ? sizeof(STdfMember) : sizeof(STdfEnumMember));
            record_cursor += bytes;
            ++load_ctx->m_NewCount;
        }
        load_ctx->m_TypesToAdd.PushBack(copy);
        load_ctx->m_HashList.PushBack(STdfTypeLookupEntry{rec.m_Hash, i});
    }
    SortLookup(load_ctx->m_HashList.m_Begin, load_ctx->m_HashList.GetSize());
    return E_TDF_ERROR_OK;
}

namespace
{
void SwapRecord(STdfContext* context, STdfLoadContext* load_ctx, STdfType* t)
{
    t->m_TdfType = TdfSwap32(t->m_TdfType);
    t->m_Size = TdfSwap32(t->m_Size);
    t->m_Align = TdfSwap32(t->m_Align);
    t->m_TypeHash = TdfSwap32(t->m_TypeHash);
    t->m_Flags = TdfSwap16(t->m_Flags);
    t->m_ScalarType = TdfSwap16(t->m_ScalarType);
    t->m_SubTypeHash = TdfSwap32(t->m_SubTypeHash);
    t->m_ElementCount = TdfSwap32(t->m_ElementCount);
    t->m_MemberCount = TdfSwap32(t->m_MemberCount);
    if (t->m_TdfType == TDF_TYPE_ENUM)
    {
        for (u32 k = 0; k < t->m_MemberCount; ++k)
            TdfTypeGetEnumMembers(t)[k].m_Value = TdfSwap32(TdfTypeGetEnumMembers(t)[k].m_Value);
    }
    else if (t->m_TdfType == TDF_TYPE_STRUCT)
    {
        for (u32 k = 0; k < t->m_MemberCount; ++k)
        {
            STdfMember* m = TdfTypeGetMembers(t) + k;
            m->m_TypeHash = TdfSwap32(m->m_TypeHash);
            m->m_Align = TdfSwap32(m->m_Align);
            m->m_Flags = TdfSwap32(m->m_Flags);
            u32 word;
            memcpy(&word, (u8*)m + 16, 4);
            word = TdfSwap32(word); // big-endian bit-field layout: offset in the high 24 bits
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion" // GCC warns on any store into a bit field, masked or not
            m->m_Offset = (word >> 8) & 0xFFFFFF;
#pragma GCC diagnostic pop
            m->m_BitOffset = word & 0xFF;
        }
    }
    (void)context;
    (void)load_ctx;
}

STdfType* FindNewOrContextType(const STdfContext* context, const STdfLoadContext* load_ctx, u32 hash)
{
    const STdfTypeLookupEntry* e = BinaryFind(load_ctx->m_HashList.m_Begin, load_ctx->m_HashList.GetSize(), hash);
    if (e && load_ctx->m_TypesToAdd[e->m_TypeIndex])
        return load_ctx->m_TypesToAdd[e->m_TypeIndex];
    return TdfContextFindType(context, hash);
}

void SwapDefaults(STdfContext* context, STdfLoadContext* load_ctx, STdfType* t)
{
    for (u32 k = 0; k < t->m_MemberCount; ++k)
    {
        STdfMember* m = TdfTypeGetMembers(t) + k;
        const STdfType* mt = FindNewOrContextType(context, load_ctx, m->m_TypeHash);
        if ((m->m_Flags & TDF_MEMBER_FLAG_DEFAULT_VALUE) && mt && mt->m_TdfType != TDF_TYPE_BITFIELD)
        {
            u8* bytes = (u8*)&m->m_DefaultValue;
            if (mt->m_Size == 2 || mt->m_Size == 4 || mt->m_Size == 8)
                TdfSwapInPlace(bytes, mt->m_Size);
        }
        else
            m->m_DefaultValue = TdfSwap64(m->m_DefaultValue);
    }
}

bool FixedSizeOk(const STdfType* t)
{
    switch (t->m_TdfType)
    {
    case TDF_TYPE_SCALAR:
        return t->m_Size == 1 || t->m_Size == 2 || t->m_Size == 4 || t->m_Size == 8;
    case TDF_TYPE_POINTER:
    case TDF_TYPE_STRING:
        return t->m_Size == 8;
    case TDF_TYPE_ARRAY:
    case TDF_TYPE_DEFERRED_POINTER:
        return t->m_Size == 16;
    case TDF_TYPE_ENUM:
        return t->m_Size == 4;
    case TDF_TYPE_BITFIELD:
        return (t->m_Size == 1 || t->m_Size == 2 || t->m_Size == 4 || t->m_Size == 8) && t->m_ElementCount > 0 &&
               t->m_ElementCount <= t->m_Size * 8;
    case TDF_TYPE_STRING_HASH:
        return t->m_Size == 4 || t->m_Size == 6 || t->m_Size == 8;
    default:
        return true;
    }
}

/// Resolves and checks one new record against the library and the context; logs the first problem.
ETdfError CheckNewRecord(STdfContext* context, STdfLoadContext* load_ctx, STdfType* t)
{
    const u32 kind = t->m_TdfType;
    if (kind == TDF_TYPE_POINTER || kind == TDF_TYPE_ARRAY || kind == TDF_TYPE_INLINE_ARRAY)
    {
        if (!FindNewOrContextType(context, load_ctx, t->m_SubTypeHash))
        {
            VD_LOG_WARNING(TDF_CHANNEL, "Unable to resolve subtype 0x%X(%d) for %s", t->m_SubTypeHash,
                           t->m_SubTypeHash, t->m_Name);
            return E_TDF_ERROR_UNRESOLVED_TYPES;
        }
    }
    else if (kind == TDF_TYPE_STRUCT)
    {
        for (u32 k = 0; k < t->m_MemberCount; ++k)
        {
            const STdfMember& m = TdfTypeGetMembers(t)[k];
            if (!FindNewOrContextType(context, load_ctx, m.m_TypeHash))
            {
                VD_LOG_WARNING(TDF_CHANNEL, "Unable to resolve member type 0x%X(%d) for %s.%s", m.m_TypeHash,
                               m.m_TypeHash, t->m_Name, m.m_Name);
                return E_TDF_ERROR_UNRESOLVED_TYPES;
            }
        }
    }
    return E_TDF_ERROR_OK;
}

/// Checks a record's layout so that walks over values of the type stay inside each value.
ETdfError ValidateNewRecord(STdfContext* context, STdfLoadContext* load_ctx, const STdfType* t)
{
    const char* problem = nullptr;
    if (!TdfIsPowerOfTwo(t->m_Align))
        problem = "alignment is not a power of two";
    else if (!FixedSizeOk(t))
        problem = "size does not fit its kind";
    else if (u64(t->m_Size) + t->m_Align - 1 > 0xFFFFFFFFull)
        problem = "size rounded up to its alignment overflows"; // its array stride would wrap to a few bytes
    else if ((t->m_TdfType == TDF_TYPE_POINTER || t->m_TdfType == TDF_TYPE_ARRAY) && t->m_MemberCount != 0 &&
             !TdfIsPowerOfTwo(t->m_MemberCount))
        problem = "data alignment is not a power of two";
    else if (t->m_TdfType == TDF_TYPE_INLINE_ARRAY)
    {
        const STdfType* e = FindNewOrContextType(context, load_ctx, t->m_SubTypeHash);
        u64 stride = (e->m_TdfType == TDF_TYPE_POINTER || e->m_TdfType == TDF_TYPE_STRING) ? 8 : TdfTypeGetStride(e);
        if (u64(t->m_ElementCount) * stride > t->m_Size)
            problem = "elements do not fit the inline array";
    }
    else if (t->m_TdfType == TDF_TYPE_STRUCT)
    {
        for (u32 k = 0; k < t->m_MemberCount && !problem; ++k)
        {
            const STdfMember& m = TdfTypeGetMembers(t)[k];
            const STdfType* mt = FindNewOrContextType(context, load_ctx, m.m_TypeHash);
            if (!TdfIsPowerOfTwo(m.m_Align))
                problem = "a member alignment is not a power of two";
            else if (u64(m.m_Offset) + mt->m_Size > t->m_Size)
                problem = "a member lies outside the struct";
            else if (mt->m_TdfType == TDF_TYPE_BITFIELD && u64(m.m_BitOffset) + mt->m_ElementCount > mt->m_Size * 8u)
                problem = "a bit field lies outside its unit";
            else if (mt->m_TdfType != TDF_TYPE_BITFIELD && m.m_BitOffset != 0)
                problem = "a member that is no bit field has a bit offset";
        }
    }
    if (problem)
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Invalid type record \"%s\" (0x%X): %s", t->m_Name, t->m_TypeHash, problem);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }
    return E_TDF_ERROR_OK;
}

/// A type that claims SIMPLE must hold no reference: checked against its members' own claims.
bool SimpleClaimHolds(STdfContext* context, STdfLoadContext* load_ctx, const STdfType* t)
{
    if (!(t->m_Flags & TDF_TYPE_FLAG_SIMPLE))
        return true;
    switch (t->m_TdfType)
    {
    case TDF_TYPE_POINTER:
    case TDF_TYPE_ARRAY:
    case TDF_TYPE_STRING:
    case TDF_TYPE_DEFERRED_POINTER:
        return false;
    case TDF_TYPE_INLINE_ARRAY:
        return (FindNewOrContextType(context, load_ctx, t->m_SubTypeHash)->m_Flags & TDF_TYPE_FLAG_SIMPLE) != 0;
    case TDF_TYPE_STRUCT:
        for (u32 k = 0; k < t->m_MemberCount; ++k)
            if (!(FindNewOrContextType(context, load_ctx, TdfTypeGetMembers(t)[k].m_TypeHash)->m_Flags &
                  TDF_TYPE_FLAG_SIMPLE))
                return false;
        return true;
    default:
        return true;
    }
}

void UndoLoad(STdfContext* context, STdfLoadContext* load_ctx)
{
    if (load_ctx->m_AddedName)
    {
        TTdfArray<const char*>& names = context->m_TypeLibraryNames;
        for (u64 i = 0; i < names.GetSize(); ++i)
            if (names[i] == load_ctx->m_AddedName)
            {
                memmove((void*)(names.m_Begin + i), (void*)(names.m_Begin + i + 1),
                        (names.GetSize() - i - 1) * sizeof(const char*));
                names.PopBack();
                break;
            }
        load_ctx->m_AddedName = nullptr;
    }
    if (load_ctx->m_Block)
    {
        TTdfArray<void*>& blocks = context->m_Blocks;
        for (u64 i = blocks.GetSize(); i-- > 0;)
            if (blocks[i] == load_ctx->m_Block)
            {
                blocks[i] = blocks[blocks.GetSize() - 1];
                blocks.PopBack();
                break;
            }
        AllocatorFree(context->m_Allocator, load_ctx->m_Block);
        load_ctx->m_Block = nullptr;
    }
}

void ComputeFlags(STdfContext* context, STdfType* type, u32 depth)
{
    if ((type->m_Flags & TDF_TYPE_FLAG_ANALYSED) || IsBuiltinType(context, type))
        return;
    // Marked first, without bits, so that a type that contains itself ends the recursion as not simple.
    type->m_Flags = TDF_TYPE_FLAG_ANALYSED;
    if (depth >= 256)
        return;
    u16 bits = 0;
    switch (type->m_TdfType)
    {
    case TDF_TYPE_STRUCT:
    {
        if (type->m_MemberCount == 0)
        {
            bits = TDF_TYPE_FLAG_SIMPLE | (type->m_Size == 0 ? TDF_TYPE_FLAG_RAW_COPY : 0);
            break;
        }
        bool simple = true, raw = true;
        u64 sum = 0;
        for (u32 k = 0; k < type->m_MemberCount && (simple || raw); ++k)
        {
            STdfType* mt = TdfContextFindType(context, TdfTypeGetMembers(type)[k].m_TypeHash);
            if (!mt)
            {
                simple = raw = false;
                break;
            }
            ComputeFlags(context, mt, depth + 1);
            simple = simple && (mt->m_Flags & TDF_TYPE_FLAG_SIMPLE);
            raw = raw && (mt->m_Flags & TDF_TYPE_FLAG_RAW_COPY);
            sum += mt->m_Size;
        }
        if (raw && sum != type->m_Size)
            raw = false;
        bits = (simple ? TDF_TYPE_FLAG_SIMPLE : 0) | (raw && simple ? TDF_TYPE_FLAG_RAW_COPY : 0);
        break;
    }
    case TDF_TYPE_INLINE_ARRAY:
    {
        STdfType* et = TdfContextFindType(context, type->m_SubTypeHash);
        if (et)
        {
            ComputeFlags(context, et, depth + 1);
            bits = et->m_Flags & (TDF_TYPE_FLAG_SIMPLE | TDF_TYPE_FLAG_RAW_COPY);
        }
        break;
    }
    case TDF_TYPE_BITFIELD:
    case TDF_TYPE_STRING_HASH:
        bits = TDF_TYPE_FLAG_SIMPLE;
        break;
    default:
        break;
    }
    type->m_Flags = u16(TDF_TYPE_FLAG_ANALYSED | bits);
}
} // namespace

void TdfContextComputeTypeFlags(STdfContext* context, STdfType* type)
{
    ComputeFlags(context, type, 0);
}

ETdfError TdfContextAddTypes(STdfContext* context, const STdfHeader& header, STdfLoadContext* load_ctx,
                             bool byte_swap, bool keep_defaults)
{
    TTdfArray<STdfType*>& added = load_ctx->m_TypesToAdd;
    if (byte_swap)
    {
        for (STdfType* t : added)
            if (t)
                SwapRecord(context, load_ctx, t);
        for (STdfType* t : added)
            if (t && t->m_TdfType == TDF_TYPE_STRUCT)
                SwapDefaults(context, load_ctx, t);
    }
    if (!keep_defaults)
    {
        for (STdfType* t : added)
            if (t && t->m_TdfType == TDF_TYPE_STRUCT)
                for (u32 k = 0; k < t->m_MemberCount; ++k)
                    TdfTypeGetMembers(t)[k].m_Flags &= ~3u;
    }
    ETdfError err = E_TDF_ERROR_OK;
    for (STdfType* t : added)
        if (t && (err = CheckNewRecord(context, load_ctx, t)) != E_TDF_ERROR_OK)
            break;
    if (err == E_TDF_ERROR_OK)
    {
        for (STdfType* t : added)
            if (t && (err = ValidateNewRecord(context, load_ctx, t)) != E_TDF_ERROR_OK)
                break;
    }
    if (err == E_TDF_ERROR_OK && header.m_Version >= 4)
    {
        for (STdfType* t : added)
            if (t && !SimpleClaimHolds(context, load_ctx, t))
            {
                VD_LOG_ERROR(TDF_CHANNEL, "Invalid type record \"%s\" (0x%X): marked simple but holds references",
                             t->m_Name, t->m_TypeHash);
                err = E_TDF_ERROR_OUT_OF_RANGE;
                break;
            }
    }
    if (err != E_TDF_ERROR_OK)
    {
        UndoLoad(context, load_ctx);
        return err;
    }

    // Merge into new, exactly full arrays.
    const u64 old_count = context->m_Types.GetSize();
    const u64 total = old_count + load_ctx->m_NewCount;
    TTdfArray<STdfType*> types;
    TTdfArray<STdfTypeLookupEntry> lookup;
    types.m_Allocator = lookup.m_Allocator = context->m_Allocator;
    if (!types.SetCapacity(total) || !lookup.SetCapacity(total))
    {
        types.Free();
        lookup.Free();
        UndoLoad(context, load_ctx);
        return E_TDF_ERROR_OUT_OF_MEMORY;
    }
    VD_ASSERT_TEXT(types.GetCapacity() >= context->m_Types.GetSize() + load_ctx->m_NewCount,
                   "result.GetCapacity() >= first.GetSize() + second.GetSize()");
    VD_ASSERT_TEXT(lookup.GetCapacity() >= context->m_TypeLookup.GetSize() + load_ctx->m_NewCount,
                   "result_hash.GetCapacity() >= first_hash.GetSize() + second_hash.GetSize()");
    for (STdfType* t : context->m_Types)
        types.PushBack(t);
    const TTdfArray<STdfTypeLookupEntry>& old_lookup = context->m_TypeLookup;
    u64 a = 0;
    for (const STdfTypeLookupEntry& entry : load_ctx->m_HashList)
    {
        STdfType* t = added[entry.m_TypeIndex];
        if (!t || t->m_TypeHash != entry.m_TypeHash)
            continue;
        while (a < old_lookup.GetSize() && old_lookup[a].m_TypeHash < entry.m_TypeHash)
            lookup.PushBack(old_lookup[a++]);
        lookup.PushBack(STdfTypeLookupEntry{entry.m_TypeHash, u32(types.GetSize())});
        VD_ASSERT_TEXT(t != nullptr, "result[k] != 0x0");
        types.PushBack(t);
    }
    while (a < old_lookup.GetSize())
        lookup.PushBack(old_lookup[a++]);
    context->m_Types = std::move(types);
    context->m_TypeLookup = std::move(lookup);

    if (header.m_Version < 4)
        for (u64 i = old_count; i < context->m_Types.GetSize(); ++i)
            ComputeFlags(context, context->m_Types[i], 0);

    VD_ASSERT(context->m_TypeLookup.GetSize() == context->m_Types.GetSize());
#if VD_ASSERTS_ENABLED
    for (const STdfTypeLookupEntry& entry : context->m_TypeLookup)
    {
        VD_ASSERT_TEXT(entry.m_TypeIndex < context->m_Types.GetSize(), "result_hash[k].m_TypeIndex < result.GetSize()");
        VD_ASSERT(context->m_Types[entry.m_TypeIndex]->m_TypeHash == entry.m_TypeHash);
    }
#endif
    return E_TDF_ERROR_OK;
}

u32 TdfContextCountTypes(const STdfContext* context, u32 type_hash, u32* ancestors, u32 depth)
{
    const STdfType* t = TdfContextFindType(context, type_hash);
    if (!t)
        return 0;
    VD_ASSERT_MSG(depth < 256, "number_of_parent_hashes < 256 && \"Infinite recursion or a very deep type stack?\"");
    if (depth >= 256)
        return 0;
    ancestors[depth] = type_hash;
    u32 count = 1;
    if (t->m_TdfType == TDF_TYPE_POINTER || t->m_TdfType == TDF_TYPE_ARRAY || t->m_TdfType == TDF_TYPE_INLINE_ARRAY)
    {
        VD_ASSERT_TEXT(t->m_SubTypeHash != 0, "type_info->m_SubTypeHash");
        bool cycle = false;
        for (u32 i = 0; i <= depth && !cycle; ++i)
            cycle = ancestors[i] == t->m_SubTypeHash;
        if (!cycle)
            count += TdfContextCountTypes(context, t->m_SubTypeHash, ancestors, depth + 1);
    }
    else if (t->m_TdfType == TDF_TYPE_STRUCT)
    {
        for (u32 k = 0; k < t->m_MemberCount; ++k)
            count += TdfContextCountTypes(context, TdfTypeGetMembers(t)[k].m_TypeHash, ancestors, depth + 1);
    }
    return count;
}

bool TdfContextCollectTypes(const STdfContext* context, u32 type_hash, u32* ancestors, u32 depth,
                            TTdfArray<u32>* hash_list)
{
    const STdfType* t = TdfContextFindType(context, type_hash);
    if (!t)
        return false;
    if (depth >= 256)
        return false;
    ancestors[depth] = type_hash;
    bool listed = false;
    for (u32 h : *hash_list)
        listed = listed || h == type_hash;
    if (!listed && !hash_list->Append(type_hash))
        return false;
    bool ok = true;
    if (t->m_TdfType == TDF_TYPE_POINTER || t->m_TdfType == TDF_TYPE_ARRAY || t->m_TdfType == TDF_TYPE_INLINE_ARRAY)
    {
        bool cycle = false;
        for (u32 i = 0; i <= depth && !cycle; ++i)
            cycle = ancestors[i] == t->m_SubTypeHash;
        if (!cycle)
            ok = TdfContextCollectTypes(context, t->m_SubTypeHash, ancestors, depth + 1, hash_list);
    }
    else if (t->m_TdfType == TDF_TYPE_STRUCT)
    {
        for (u32 k = 0; k < t->m_MemberCount && ok; ++k)
            ok = TdfContextCollectTypes(context, TdfTypeGetMembers(t)[k].m_TypeHash, ancestors, depth + 1, hash_list);
    }
    return ok;
}
