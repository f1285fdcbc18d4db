// Tests of the TDF context: built-in types, lookup, and merging type libraries.
#include <gtest/gtest.h>

#include <cstring>

#include "libs/tdf/tdf.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tests/tdftestlibrary.h"

namespace
{
const u32 INT32 = 0x192FE633;
const u32 FLOAT = BuiltinHash("float");
const u32 INT8 = BuiltinHash("int8");
const u32 STRING = 0x8955583E;

struct SContextFixture : ::testing::Test
{
    STdfContext* m_Ctx = TdfContextCreateDefault();
    ~SContextFixture() override { TdfContextDestroy(m_Ctx); }

    u64 TypeCount() const { return m_Ctx->m_Types.GetSize(); }
    ETdfError Load(const STestLibrary& lib, u32 flags = 0)
    {
        m_Images.push_back(BuildTestLibrary(lib));
        return TdfContextReadTypeLibraryEx(m_Ctx, m_Images.back().data(), m_Images.back().size(), flags);
    }
    std::vector<std::vector<u8>> m_Images;
};

STestType PointStruct(u32 hash = 0x10000001, const char* name = "Point")
{
    return STestType{TDF_TYPE_STRUCT, 8, 4, hash, name, 0x8003, 0, 0, 0, 0,
                     {{"x", INT32, 4, 0}, {"y", INT32, 4, 4}}, {}};
}
} // namespace

TEST_F(SContextFixture, BuiltinTypesAreIndexedInOrderWithTheirHashes)
{
    const char* names[] = {"uint8", "int8",   "uint16", "int16", "uint32", "int32",
                           "uint64", "int64", "float",  "double", "String", "void"};
    for (u32 i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(names[i]);
        const STdfType* t = m_Ctx->m_Types[i];
        EXPECT_STREQ(t->m_Name, names[i]);
        EXPECT_EQ(TdfContextFindTypeIndex(m_Ctx, t->m_TypeHash), i32(i));
        EXPECT_EQ(t->m_Flags & TDF_TYPE_FLAG_ANALYSED, 0);
    }
    EXPECT_EQ(TdfContextFindTypeIndex(m_Ctx, INT32), 5);
    EXPECT_EQ(TdfContextFindType(m_Ctx, 0x0CA2821D)->m_Name, std::string("uint8"));
    EXPECT_EQ(TdfContextFindTypeIndex(m_Ctx, STRING), 10);
    EXPECT_EQ(TdfContextFindTypeIndex(m_Ctx, TDF_VOID_TYPE_HASH), 11);
    EXPECT_EQ(TdfContextFindType(m_Ctx, TDF_VOID_TYPE_HASH)->m_Align, 8u);
    EXPECT_EQ(m_Ctx->m_Types[5]->m_Flags, 0x0003);
    EXPECT_EQ(m_Ctx->m_Types[10]->m_Flags, 0x0000);
}

TEST_F(SContextFixture, LookupFindsEndsAndRejectsGaps)
{
    const TTdfArray<STdfTypeLookupEntry>& lookup = m_Ctx->m_TypeLookup;
    const u32 lowest = lookup[0].m_TypeHash;
    const u32 highest = lookup[lookup.GetSize() - 1].m_TypeHash;
    EXPECT_GE(TdfContextFindTypeIndex(m_Ctx, lowest), 0);
    EXPECT_GE(TdfContextFindTypeIndex(m_Ctx, highest), 0);
    if (lowest > 0)
    {
        EXPECT_EQ(TdfContextFindTypeIndex(m_Ctx, lowest - 1), -1);
    }
    if (highest < 0xFFFFFFFF)
    {
        EXPECT_EQ(TdfContextFindTypeIndex(m_Ctx, highest + 1), -1);
    }
    for (u64 i = 0; i + 1 < lookup.GetSize(); ++i)
    {
        if (lookup[i + 1].m_TypeHash - lookup[i].m_TypeHash > 1)
        {
            EXPECT_EQ(TdfContextFindTypeIndex(m_Ctx, lookup[i].m_TypeHash + 1), -1);
        }
    }
}

TEST_F(SContextFixture, LookupStaysExactOverManyTypes)
{
    STestLibrary lib;
    for (u32 i = 0; i < 300; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "T%u", i);
        lib.m_Types.push_back(PointStruct(HashString(name), name));
    }
    ASSERT_EQ(Load(lib), E_TDF_ERROR_OK);
    for (u32 i = 0; i < 300; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "T%u", i);
        const STdfType* t = TdfContextFindType(m_Ctx, HashString(name));
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->m_Name, name);
    }
    for (u32 i = 0; i < 2000; ++i)
    {
        const u32 key = i * 2654435761u;
        const STdfType* t = TdfContextFindType(m_Ctx, key);
        if (t)
        {
            EXPECT_EQ(t->m_TypeHash, key);
        }
    }
}

TEST_F(SContextFixture, SameLibraryTwiceAddsNothing)
{
    STestLibrary lib;
    lib.m_Types.push_back(PointStruct());
    ASSERT_EQ(Load(lib), E_TDF_ERROR_OK);
    const u64 types = TypeCount();
    ASSERT_EQ(Load(lib), E_TDF_ERROR_OK);
    EXPECT_EQ(TypeCount(), types);
    EXPECT_EQ(m_Ctx->m_TypeLibraryNames.GetSize(), 1u);
    EXPECT_EQ(TdfTypeGetMembers(TdfContextFindType(m_Ctx, 0x10000001))[1].m_Offset, 4u);
}

TEST_F(SContextFixture, NameOrHashCollisionsFailAndLeaveTheContextAlone)
{
    STestLibrary first;
    first.m_Types.push_back(PointStruct());
    ASSERT_EQ(Load(first), E_TDF_ERROR_OK);
    const u64 types = TypeCount();
    const u64 blocks = m_Ctx->m_Blocks.GetSize();
    struct SCase
    {
        STestType m_Type;
        const char* m_Log;
        const char* m_Why;
    } cases[] = {
        {PointStruct(0x10000002, "Point"), "is already present in typelibrary, but with a different hash",
         "struct name with another hash"},
        {PointStruct(0x10000001, "Other"), "they can't coexist in the same TDF context", "hash with another name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        STestLibrary lib;
        lib.m_Description = "second";
        lib.m_Types.push_back(c.m_Type);
        CLogCapture log;
        EXPECT_EQ(Load(lib), E_TDF_ERROR_TYPE_NAME_COLLISION);
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Contains(c.m_Log));
#endif
        EXPECT_EQ(TypeCount(), types);
        EXPECT_EQ(m_Ctx->m_Blocks.GetSize(), blocks);
        EXPECT_EQ(m_Ctx->m_TypeLibraryNames.GetSize(), 1u);
    }
}

TEST_F(SContextFixture, UnresolvedMemberFailsNamesItAndUndoesTheLoad)
{
    STestLibrary base;
    base.m_Description = "base";
    base.m_Types.push_back(PointStruct());
    STestLibrary user;
    user.m_Description = "user";
    user.m_Types.push_back(STestType{TDF_TYPE_STRUCT, 8, 4, 0x20000001, "Line", 0x8003, 0, 0, 0, 0,
                                     {{"from", 0x10000001, 4, 0}}, {}});
    {
        CLogCapture log;
        EXPECT_EQ(Load(user), E_TDF_ERROR_UNRESOLVED_TYPES);
#if VD_LOG_ENABLED
        char expected[128];
        snprintf(expected, sizeof(expected), "Unable to resolve member type 0x%X(%d) for Line.from", 0x10000001,
                 0x10000001);
        EXPECT_TRUE(log.Contains(expected));
#endif
    }
    EXPECT_EQ(TypeCount(), 12u);
    EXPECT_EQ(m_Ctx->m_Blocks.GetSize(), 1u);
    EXPECT_EQ(m_Ctx->m_TypeLibraryNames.GetSize(), 0u);
    // In dependency order both load.
    EXPECT_EQ(Load(base), E_TDF_ERROR_OK);
    EXPECT_EQ(Load(user), E_TDF_ERROR_OK);
    EXPECT_NE(TdfContextFindType(m_Ctx, 0x20000001), nullptr);
}

TEST_F(SContextFixture, OlderLibrariesGetTheirFlagsComputed)
{
    struct SCase
    {
        std::vector<STestMember> m_Members;
        u32 m_Size;
        u16 m_Flags;
        const char* m_Why;
    } cases[] = {
        {{{"a", INT32, 4, 0}, {"b", FLOAT, 4, 4}}, 8, 0x8003, "scalars without padding"},
        {{{"a", INT8, 1, 0}, {"b", INT32, 4, 4}}, 8, 0x8001, "padding after int8"},
        {{{"s", STRING, 8, 0}}, 8, 0x8000, "holds a string"},
        {{}, 0, 0x8003, "empty struct"},
    };
    u32 hash = 0x30000000;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        STestLibrary lib;
        lib.m_Version = 3;
        lib.m_Types.push_back(STestType{TDF_TYPE_STRUCT, c.m_Size, 4, ++hash, "S" + std::to_string(hash), 0, 0, 0, 0,
                                        0, c.m_Members, {}});
        ASSERT_EQ(Load(lib), E_TDF_ERROR_OK);
        EXPECT_EQ(TdfContextFindType(m_Ctx, hash)->m_Flags, c.m_Flags);
    }
    EXPECT_EQ(m_Ctx->m_Types[5]->m_Flags, 0x0003); // built-ins keep theirs
}

TEST_F(SContextFixture, VersionTwoRecordsLoadWithInlineNames)
{
    STestLibrary lib;
    lib.m_Version = 2;
    STestType e{TDF_TYPE_ENUM, 4, 4, 0x40000001, "Colour", 0, 0, 0, 0, 0, {}, {{"Red", 1}, {"Green", 7}}};
    lib.m_Types = {PointStruct(), e};
    ASSERT_EQ(Load(lib), E_TDF_ERROR_OK);
    const STdfType* colour = TdfContextFindType(m_Ctx, 0x40000001);
    ASSERT_NE(colour, nullptr);
    EXPECT_STREQ(TdfTypeGetEnumMembers(colour)[1].m_Name, "Green");
    EXPECT_EQ(TdfTypeGetEnumMembers(colour)[1].m_Value, 7u);
    EXPECT_STREQ(TdfTypeGetMembers(TdfContextFindType(m_Ctx, 0x10000001))[1].m_Name, "y");
}

TEST_F(SContextFixture, ByteSwappedLibraryReadsBackInPlatformOrder)
{
    STestLibrary lib;
    lib.m_Swap = true;
    STestType bits{TDF_TYPE_BITFIELD, 4, 4, 0x50000001, "Bits3", 0x8001, TDF_SCALARTYPE_UNSIGNED, 0, 3, 0, {}, {}};
    STestType s{TDF_TYPE_STRUCT, 12, 4, 0x50000002, "Swapped", 0x8001, 0, 0, 0, 0,
                {{"a", INT32, 4, 0, 0, TDF_MEMBER_FLAG_DEFAULT_VALUE, 0x1234567800000000ull},
                 {"b", 0x50000001, 4, 4, 0},
                 {"c", 0x50000001, 4, 4, 3}},
                {}};
    lib.m_Types = {bits, s};
    CLogCapture log;
    ASSERT_EQ(Load(lib, E_TDF_TYPE_LIBRARY_LOAD_FLAG_DEFAULTS), E_TDF_ERROR_OK);
    const STdfType* t = TdfContextFindType(m_Ctx, 0x50000002);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_Size, 12u);
    EXPECT_EQ(t->m_Flags, 0x8001);
    const STdfMember* m = TdfTypeGetMembers(t);
    EXPECT_EQ(m[2].m_Offset, 4u);
    EXPECT_EQ(m[2].m_BitOffset, 3u);
    EXPECT_EQ(u32(m[0].m_DefaultValue), 0x12345678u);
    EXPECT_EQ(TdfContextFindType(m_Ctx, 0x50000001)->m_ElementCount, 3u);
}

TEST_F(SContextFixture, DefaultsAreClearedUnlessKept)
{
    STestLibrary lib;
    lib.m_Types.push_back(STestType{TDF_TYPE_STRUCT, 4, 4, 0x60000001, "WithDefault", 0x8003, 0, 0, 0, 0,
                                    {{"a", INT32, 4, 0, 0, TDF_MEMBER_FLAG_DEFAULT_VALUE, 42}}, {}});
    ASSERT_EQ(Load(lib, 0), E_TDF_ERROR_OK);
    EXPECT_EQ(TdfTypeGetMembers(TdfContextFindType(m_Ctx, 0x60000001))[0].m_Flags, 0u);
}

TEST_F(SContextFixture, InvalidTypeRecordsAreRejected)
{
    struct SCase
    {
        STestType m_Type;
        ETdfError m_Error;
        const char* m_Why;
    } cases[] = {
        {STestType{TDF_TYPE_STRUCT, 8, 4, 0x70000001, "Outside", 0x8003, 0, 0, 0, 0, {{"a", INT32, 4, 6}}, {}},
         E_TDF_ERROR_OUT_OF_RANGE, "member beyond the struct"},
        {STestType{TDF_TYPE_STRUCT, 8, 3, 0x70000002, "Odd", 0x8003, 0, 0, 0, 0, {{"a", INT32, 4, 0}}, {}},
         E_TDF_ERROR_OUT_OF_RANGE, "alignment not a power of two"},
        {STestType{TDF_TYPE_STRUCT, 8, 4, 0x70000003, "Zero", 0x8003, 0, 0, 0, 0, {{"a", INT32, 0, 0}}, {}},
         E_TDF_ERROR_OUT_OF_RANGE, "member alignment zero"},
        {STestType{6, 8, 8, 0x70000004, "KindSix", 0, 0, 0, 0, 0, {}, {}}, E_TDF_ERROR_OUT_OF_RANGE, "kind 6"},
        {STestType{42, 8, 8, 0x70000005, "Kind42", 0, 0, 0, 0, 0, {}, {}}, E_TDF_ERROR_OUT_OF_RANGE, "kind beyond 10"},
        {STestType{TDF_TYPE_INLINE_ARRAY, 16, 4, 0x70000006, "Huge", 0x8003, 0, INT32, 0x40000001, 0, {}, {}},
         E_TDF_ERROR_OUT_OF_RANGE, "element count times size overflows"},
        {STestType{TDF_TYPE_POINTER, 8, 8, 0x70000007, "SimplePtr", 0x8001, 0, INT32, 0, 0, {}, {}},
         E_TDF_ERROR_OUT_OF_RANGE, "pointer claiming to be simple"},
        {STestType{TDF_TYPE_STRUCT, 8, 8, 0x70000008, "SimpleHolder", 0x8001, 0, 0, 0, 0, {{"s", STRING, 8, 0}}, {}},
         E_TDF_ERROR_OUT_OF_RANGE, "struct with a string claiming to be simple"},
        {STestType{TDF_TYPE_ARRAY, 8, 8, 0x70000009, "ShortArray", 0, 0, INT32, 0, 0, {}, {}}, E_TDF_ERROR_OUT_OF_RANGE,
         "array of 8 bytes"},
        {STestType{TDF_TYPE_BITFIELD, 1, 1, 0x7000000A, "Wide", 0x8001, 1, 0, 9, 0, {}, {}}, E_TDF_ERROR_OUT_OF_RANGE,
         "bit field wider than its unit"},
        {STestType{TDF_TYPE_STRUCT, 0xFFFFFFF9u, 8, 0x7000000B, "Vast", 0, 0, 0, 0, 0, {{"s", STRING, 8, 16}}, {}},
         E_TDF_ERROR_OUT_OF_RANGE,
         "a size whose alignment wraps the stride to zero (arrays of it once passed the range check and were read "
         "outside the data)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        STestLibrary lib;
        lib.m_Types.push_back(c.m_Type);
        CLogCapture log;
        EXPECT_EQ(Load(lib), c.m_Error);
        EXPECT_EQ(TypeCount(), 12u);
        EXPECT_EQ(m_Ctx->m_Blocks.GetSize(), 1u);
    }
}

TEST_F(SContextFixture, ValuesHoldABoundedNumberOfValuesAndNeverThemselves)
{
    // Every walker of values visits each value inside one. Values of zero-size types take no bytes, so a
    // zero-size inline array could once name any count; members may overlap, so a few records could
    // describe 2^40 values in 8 bytes, or a struct that holds itself (the XML writer recursed until the
    // stack ran out).
    const u32 EMPTY = 0x71000001, STRING = BuiltinHash("String");
    const STestType empty{TDF_TYPE_STRUCT, 0, 1, EMPTY, "Empty", 0, 0, 0, 0, 0, {}, {}};
    auto inline_array = [](u32 hash, const char* name, u32 element, u32 count, u32 size = 0) {
        return STestType{TDF_TYPE_INLINE_ARRAY, size, 1, hash, name, 0, 0, element, count, 0, {}, {}};
    };
    std::vector<STestType> levels = {
        {TDF_TYPE_STRUCT, 8, 8, 0x72000000, "Level0", 0, 0, 0, 0, 0, {{"s", STRING, 8, 0}}, {}}};
    for (u32 k = 1; k <= 40; ++k)
        levels.push_back({TDF_TYPE_STRUCT, 8, 8, 0x72000000 + k, "Level" + std::to_string(k), 0, 0, 0, 0, 0,
                          {{"a", 0x72000000 + k - 1, 8, 0}, {"b", 0x72000000 + k - 1, 8, 0}}, {}});
    const char* zero_size = "too many values of zero-size types inside a zero-size value";
    struct SCase
    {
        std::vector<STestType> m_Types;
        ETdfError m_Error;
        const char* m_Message;
        const char* m_Why;
    } cases[] = {
        {{empty, inline_array(0x71000002, "Most", EMPTY, TDF_MAX_EMPTY_ELEMENTS)}, E_TDF_ERROR_OK, nullptr,
         "the most empty elements an inline array may hold"},
        {{empty, inline_array(0x71000002, "Many", EMPTY, TDF_MAX_EMPTY_ELEMENTS + 1)}, E_TDF_ERROR_OUT_OF_RANGE,
         zero_size, "one more than that"},
        {{empty, inline_array(0x71000002, "All", EMPTY, 0xFFFFFFFF)}, E_TDF_ERROR_OUT_OF_RANGE, zero_size,
         "every count fits zero bytes"},
        {{empty, inline_array(0x71000002, "Eight", EMPTY, 8), inline_array(0x71000003, "EightByEight", 0x71000002, 8)},
         E_TDF_ERROR_OUT_OF_RANGE, zero_size, "nested inline arrays that multiply a small count"},
        {{empty,
          STestType{TDF_TYPE_STRUCT, 0, 1, 0x71000002, "Pair", 0, 0, 0, 0, 0,
                    {{"a", 0x71000003, 1, 0}, {"b", 0x71000003, 1, 0}}, {}},
          inline_array(0x71000003, "Forty", EMPTY, 40)},
         E_TDF_ERROR_OUT_OF_RANGE, zero_size, "members that add up"},
        {{STestType{TDF_TYPE_STRUCT, 0, 1, 0x71000002, "Itself", 0, 0, 0, 0, 0, {{"self", 0x71000002, 1, 0}}, {}}},
         E_TDF_ERROR_OUT_OF_RANGE, zero_size, "a zero-size struct that holds itself"},
        {{STestType{TDF_TYPE_STRUCT, 8, 8, 0x71000002, "Loop", 0, 0, 0, 0, 0, {{"self", 0x71000002, 8, 0}}, {}}},
         E_TDF_ERROR_OUT_OF_RANGE, "a value that holds itself", "a struct of 8 bytes that holds itself"},
        {std::vector<STestType>(levels.begin(), levels.begin() + 4), E_TDF_ERROR_OK, nullptr,
         "overlapping members a few times over (eight strings in one slot)"},
        {levels, E_TDF_ERROR_OUT_OF_RANGE, "more values inside than its bytes can hold",
         "forty levels of two overlapping members: 2^40 strings in 8 bytes"},
        {{STestType{TDF_TYPE_STRUCT, 16, 4, 0x71000002, "Union", 0, 0, 0, 0, 0,
                    {{"bytes", 0x71000003, 1, 0}, {"words", 0x71000004, 4, 0}}, {}},
          inline_array(0x71000003, "Bytes", BuiltinHash("uint8"), 16, 16),
          inline_array(0x71000004, "Words", BuiltinHash("int32"), 4, 16)},
         E_TDF_ERROR_OK, nullptr, "a union of two views of 16 bytes"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        TdfContextDestroy(m_Ctx);
        m_Ctx = TdfContextCreateDefault();
        STestLibrary lib;
        lib.m_Types = c.m_Types;
        CLogCapture log;
        EXPECT_EQ(Load(lib), c.m_Error);
#if VD_LOG_ENABLED
        if (c.m_Error != E_TDF_ERROR_OK)
        {
            EXPECT_TRUE(log.Contains(c.m_Message)) << (log.Lines().empty() ? "" : log.Lines().back());
        }
#endif
    }
}

TEST_F(SContextFixture, BitFieldOutsideItsUnitIsRejected)
{
    STestLibrary lib;
    STestType bits{TDF_TYPE_BITFIELD, 1, 1, 0x71000001, "B5", 0x8001, 1, 0, 5, 0, {}, {}};
    STestType s{TDF_TYPE_STRUCT, 1, 1, 0x71000002, "Packed", 0x8001, 0, 0, 0, 0, {{"b", 0x71000001, 1, 0, 4}}, {}};
    lib.m_Types = {bits, s};
    CLogCapture log;
    EXPECT_EQ(Load(lib), E_TDF_ERROR_OUT_OF_RANGE);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("a bit field lies outside its unit"));
#endif
}

TEST_F(SContextFixture, TruncatedTablesAreRejected)
{
    STestLibrary lib;
    lib.m_Types.push_back(PointStruct());
    std::vector<u8> image = BuildTestLibrary(lib);
    struct SCase
    {
        u32 m_Field;
        u32 m_Value;
        const char* m_Why;
    } cases[] = {
        {5, 0xFFFFFFF0, "type table beyond the data"},
        {4, 1000, "more type records than the data holds"},
        {9, 0xFFFFFFFF, "name table beyond the data"},
        {8, 0xFFFF, "more names than the data holds"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        std::vector<u8> bad = image;
        TdfStore32(&bad[4 * c.m_Field], c.m_Value);
        TdfStore32(&bad[40], 0); // total size not recorded
        CLogCapture log;
        ETdfError err = TdfContextReadTypeLibraryEx(m_Ctx, bad.data(), bad.size(), 0);
        EXPECT_TRUE(err == E_TDF_ERROR_INVALID_HEADER || err == E_TDF_ERROR_OUT_OF_RANGE) << TdfGetErrorName(err);
        EXPECT_EQ(TypeCount(), 12u);
    }
}

TEST_F(SContextFixture, ErrorNamesCoverGapsAndOverflow)
{
    EXPECT_STREQ(TdfGetErrorName(0), "E_TDF_ERROR_OK");
    EXPECT_STREQ(TdfGetErrorName(19), "E_TDF_ERROR_WRONG_SIZE");
    EXPECT_STREQ(TdfGetErrorName(8), "Unknown error");
    EXPECT_STREQ(TdfGetErrorName(20), "Unknown error");
}

TEST_F(SContextFixture, CountTypesStopsAtAnAncestor)
{
    STestLibrary lib;
    const u32 node = 0x80000001, array = 0x80000002, pointer = 0x80000003;
    lib.m_Types = {
        STestType{TDF_TYPE_STRUCT, 16, 8, node, "Node", 0x8000, 0, 0, 0, 0, {{"children", array, 8, 0}}, {}},
        STestType{TDF_TYPE_ARRAY, 16, 8, array, "NodePtrArray", 0x8000, 0, pointer, 0, 0, {}, {}},
        STestType{TDF_TYPE_POINTER, 8, 8, pointer, "NodePtr", 0x8000, 0, node, 0, 0, {}, {}},
    };
    ASSERT_EQ(Load(lib), E_TDF_ERROR_OK);
    u32 ancestors[256];
    EXPECT_EQ(TdfContextCountTypes(m_Ctx, node, ancestors, 0), 3u);
    TTdfArray<u32> list;
    list.m_Allocator = AllocatorGetDefault();
    EXPECT_TRUE(TdfContextCollectTypes(m_Ctx, node, ancestors, 0, &list));
    ASSERT_EQ(list.GetSize(), 3u);
    EXPECT_EQ(list[0], node);
    EXPECT_EQ(list[1], array);
    EXPECT_EQ(list[2], pointer);
    list.Free();
}

namespace
{
struct SFailingAllocator
{
    SAllocator m_Base;
    u32 m_Remaining;
    u32 m_Live;
    static void* Alloc(SAllocator* a, u64 size, u32 alignment)
    {
        SFailingAllocator* self = (SFailingAllocator*)a;
        if (self->m_Remaining == 0)
            return nullptr;
        --self->m_Remaining;
        ++self->m_Live;
        return AllocatorAlloc(AllocatorGetDefault(), size, alignment);
    }
    static void Free(SAllocator* a, void* block)
    {
        --((SFailingAllocator*)a)->m_Live;
        AllocatorFree(AllocatorGetDefault(), block);
    }
};
} // namespace

TEST(TdfContext, CreationFailsCleanlyAtEveryAllocation)
{
    for (u32 budget = 0; budget < 6; ++budget)
    {
        SCOPED_TRACE(budget);
        SFailingAllocator allocator{{SFailingAllocator::Alloc, SFailingAllocator::Free}, budget, 0};
        STdfContext* ctx = TdfContextCreate(&allocator.m_Base);
        if (ctx)
            TdfContextDestroy(ctx);
        EXPECT_EQ(allocator.m_Live, 0u);
    }
}
