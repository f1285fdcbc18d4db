// Tests of the type utilities: member and element access through variants, and built data with defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdftype.h"
#include "libs/tdf/tests/tdftestlibrary.h"

using namespace NTestTypes;

namespace
{
constexpr u32 VOID_PTR = 0xC0000001, HOLDER = 0xC0000002, FULL_BITS = 0xC0000003, DEFAULTS = 0xC0000004,
              DEFAULTS_ARRAY = 0xC0000005, NAMED = 0xC0000006, DEFAULTS_INLINE = 0xC0000007;

struct SHolder
{
    void* p;
    SVec* q;
    i8 full;
};

struct SDefaults
{
    i32 a;
    SVec v;
    u8 bits;
};

struct SNamed
{
    const char* name;
    SDefaults inner[2];
};

STestLibrary ExtraLibrary()
{
    const u32 i32h = BuiltinHash("int32"), str = BuiltinHash("String");
    STestLibrary lib;
    lib.m_Description = "extra";
    lib.m_Types = {
        {TDF_TYPE_POINTER, 8, 8, VOID_PTR, "VoidPtr", 0x8000, 0, TDF_VOID_TYPE_HASH, 0, 0, {}, {}},
        {TDF_TYPE_BITFIELD, 1, 1, FULL_BITS, "Full8", 0x8001, TDF_SCALARTYPE_SIGNED, 0, 8, 0, {}, {}},
        {TDF_TYPE_STRUCT, 24, 8, HOLDER, "Holder", 0x8000, 0, 0, 0, 0,
         {{"p", VOID_PTR, 8, 0}, {"q", VEC_PTR, 8, 8}, {"full", FULL_BITS, 1, 16}}, {}},
        {TDF_TYPE_STRUCT, 20, 4, DEFAULTS, "Defaults", 0x8001, 0, 0, 0, 0,
         {{"a", i32h, 4, 0, 0, TDF_MEMBER_FLAG_DEFAULT_VALUE, 42},
          {"v", VEC, 4, 4},
          {"bits", BITS_A, 1, 16, 0, TDF_MEMBER_FLAG_DEFAULT_VALUE, 0b011}},
         {}},
        {TDF_TYPE_ARRAY, 16, 8, DEFAULTS_ARRAY, "DefaultsArray", 0x8000, 0, DEFAULTS, 0, 0, {}, {}},
        {TDF_TYPE_INLINE_ARRAY, 40, 4, DEFAULTS_INLINE, "Defaults[2]", 0x8001, 0, DEFAULTS, 2, 0, {}, {}},
        {TDF_TYPE_STRUCT, 48, 8, NAMED, "Named", 0x8000, 0, 0, 0, 0,
         {{"name", str, 8, 0, 0, TDF_MEMBER_FLAG_DEFAULT_INSTANCE, HashString("DefaultName")},
          {"inner", DEFAULTS_INLINE, 4, 8}},
         {}},
    };
    std::vector<u8> text(8, 0);
    TdfStore32(&text[0], 8);
    text.insert(text.end(), {'d', 'f', 'l', 't', 0});
    lib.m_Instances = {{"DefaultName", str, text}};
    return lib;
}

struct STypeFixture : ::testing::Test
{
    STdfContext* m_Ctx = TdfContextCreateDefault();
    std::vector<u8> m_Library = BuildTestLibrary(AllKindsLibrary());
    std::vector<u8> m_Extra = BuildTestLibrary(ExtraLibrary());
    STdfAllocationList* m_List = TdfAllocationListCreate();
    STypeFixture()
    {
        EXPECT_EQ(TdfContextReadTypeLibraryEx(m_Ctx, m_Library.data(), m_Library.size(), 3), E_TDF_ERROR_OK);
        EXPECT_EQ(TdfContextReadTypeLibraryEx(m_Ctx, m_Extra.data(), m_Extra.size(), 3), E_TDF_ERROR_OK);
    }
    ~STypeFixture() override
    {
        TdfAllocationListDestroy(m_List);
        TdfContextDestroy(m_Ctx);
    }
};
} // namespace

TEST_F(STypeFixture, BitFieldsReadWithAndWithoutSignExtension)
{
    SAll all{};
    all.bits = u8(0b101 | (0b00101 << 3));
    SHolder holder{nullptr, nullptr, i8(-2)};
    struct SCase
    {
        STdfTypedVariant m_Instance;
        const char* m_Member;
        i64 m_Expected;
        const char* m_Why;
    } cases[] = {
        {{{.m_Pointer = &all}, ALL}, "a", -3, "signed 3 bits 101"},
        {{{.m_Pointer = &all}, ALL}, "b", 5, "unsigned 5 bits 00101"},
        {{{.m_Pointer = &holder}, HOLDER}, "full", 0xFE, "signed field filling its unit is not extended"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        STdfTypedVariant value;
        ASSERT_EQ(TdfGetMemberValueByName(m_Ctx, c.m_Instance, c.m_Member, &value), E_TDF_ERROR_OK);
        EXPECT_EQ(value.m_Value.m_I64, c.m_Expected);
    }
    STdfTypedVariant value;
    EXPECT_EQ(TdfGetMemberValueByName(m_Ctx, cases[0].m_Instance, "nope", &value), E_TDF_ERROR_NO_SUCH_INSTANCE);

    // Writing a bit field changes only its bits.
    STdfTypedVariant seven{{.m_U64 = 7}, BITS_A};
    ASSERT_EQ(TdfSetMemberValue(m_Ctx, cases[0].m_Instance, 11, seven), E_TDF_ERROR_OK);
    EXPECT_EQ(all.bits, u8(0b111 | (0b00101 << 3)));
}

TEST_F(STypeFixture, PointerMembersTakeMatchingOrVoidTargets)
{
    SHolder holder{};
    SVec vec{1, 2, 3};
    SNode node{};
    const STdfTypedVariant instance{{.m_Pointer = &holder}, HOLDER};
    ASSERT_EQ(TdfSetMemberValue(m_Ctx, instance, 0, {{.m_Pointer = &vec}, VEC}), E_TDF_ERROR_OK);
    ASSERT_NE(holder.p, nullptr);
    const STdfDeferredPointer* deferred = (const STdfDeferredPointer*)holder.p;
    EXPECT_EQ(deferred->m_Data, &vec);
    EXPECT_EQ(deferred->m_TypeHash, VEC);
    TdfContextFree(m_Ctx, holder.p);

    EXPECT_EQ(TdfSetMemberValue(m_Ctx, instance, 1, {{.m_Pointer = &node}, NODE}), E_TDF_ERROR_TYPE_MISMATCH);
    EXPECT_EQ(holder.q, nullptr);
    EXPECT_EQ(TdfSetMemberValue(m_Ctx, instance, 1, {{.m_Pointer = &vec}, VEC}), E_TDF_ERROR_OK);
    EXPECT_EQ(holder.q, &vec);
}

TEST_F(STypeFixture, ArrayElementsByIndex)
{
    SVec vecs[2] = {{1, 2, 3}, {4, 5, 6}};
    STdfArrayRecord record{vecs, 2, 0};
    const STdfTypedVariant array{{.m_Pointer = &record}, VEC_ARRAY};
    STdfTypedVariant element;
    ASSERT_EQ(TdfGetArrayElement(m_Ctx, array, 1, &element), E_TDF_ERROR_OK);
    EXPECT_EQ(element.m_TypeHash, VEC);
    EXPECT_EQ(element.m_Value.m_Pointer, &vecs[1]);
    EXPECT_EQ(TdfGetArrayElement(m_Ctx, array, 2, &element), E_TDF_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(TdfSetArrayElement(m_Ctx, array, 0, {{.m_Pointer = &vecs[1]}, VEC}), E_TDF_ERROR_OK);
    EXPECT_EQ(vecs[0].x, 4.0f);

    SVec inline_vecs[2] = {{1, 1, 1}, {2, 2, 2}};
    ASSERT_EQ(TdfGetArrayElement(m_Ctx, {{.m_Pointer = inline_vecs}, VEC_INLINE2}, 1, &element), E_TDF_ERROR_OK);
    EXPECT_EQ(element.m_Value.m_Pointer, &inline_vecs[1]);
    EXPECT_EQ(TdfGetArrayElement(m_Ctx, {{.m_Pointer = inline_vecs}, VEC}, 0, &element),
              E_TDF_ERROR_UNSUPPORTED_OPERATION);
}

TEST_F(STypeFixture, CreatedDataCarriesDeclaredDefaults)
{
    STdfTypedVariant array;
    ASSERT_EQ(TdfCreateArray(m_Ctx, m_List, DEFAULTS_ARRAY, 3, &array), E_TDF_ERROR_OK);
    const STdfArrayRecord* record = (const STdfArrayRecord*)array.m_Value.m_Pointer;
    ASSERT_EQ(record->m_Count, 3u);
    for (u32 i = 0; i < 3; ++i)
    {
        const SDefaults& d = ((const SDefaults*)record->m_Data)[i];
        EXPECT_EQ(d.a, 42);
        EXPECT_EQ(d.v.x, 0.0f); // no default: stays zero
        EXPECT_EQ(d.bits, 0b011);
    }
    STdfTypedVariant named;
    ASSERT_EQ(TdfCreateStruct(m_Ctx, m_List, NAMED, &named), E_TDF_ERROR_OK);
    const SNamed* n = (const SNamed*)named.m_Value.m_Pointer;
    EXPECT_STREQ(n->name, "dflt");
    EXPECT_EQ(n->inner[1].a, 42); // inline array of structs gets each element's defaults

    const u64 blocks = m_List->m_Blocks.GetSize();
    STdfTypedVariant text;
    EXPECT_EQ(TdfCreateString(m_Ctx, m_List, nullptr, &text), E_TDF_ERROR_INVALID_PARAMETERS);
    EXPECT_EQ(m_List->m_Blocks.GetSize(), blocks);
    ASSERT_EQ(TdfCreateString(m_Ctx, m_List, "made", &text), E_TDF_ERROR_OK);
    EXPECT_STREQ(text.m_Value.m_String, "made");
    TdfAllocationListFree(m_List, (void*)text.m_Value.m_String);
    EXPECT_EQ(m_List->m_Blocks.GetSize(), blocks);
}

TEST_F(STypeFixture, LookupsByNameIndexAndHash)
{
    const STdfType* type = nullptr;
    ASSERT_EQ(TdfContextFindTypeByName(m_Ctx, "Vec", &type), E_TDF_ERROR_OK);
    EXPECT_EQ(type->m_TypeHash, VEC);
    EXPECT_EQ(TdfContextFindTypeByName(m_Ctx, "vec", &type), E_TDF_ERROR_TYPE_NOT_FOUND);
    STdfMember member;
    EXPECT_EQ(TdfTypeGetMemberByIndex(m_Ctx, VEC, 3, &member), E_TDF_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(TdfTypeGetMemberByIndex(m_Ctx, COLOUR, 0, &member), E_TDF_ERROR_INVALID_PARAMETERS);
    u32 value = 0;
    EXPECT_EQ(TdfTypeFindEnumValue(m_Ctx, COLOUR, "Green", &value), E_TDF_ERROR_OK);
    EXPECT_EQ(value, 2u);
    STdfType head;
    EXPECT_EQ(TdfContextFindPointerType(m_Ctx, NODE, &head), E_TDF_ERROR_OK);
    EXPECT_EQ(head.m_TypeHash, NODE_PTR);
    const STdfDefaultInstance* instance = TdfContextFindDefaultInstance(m_Ctx, HashString("DefaultName"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_Offset % 16, 0u);
}

TEST(TdfTypeLibrary, DefaultInstancesOnlyWithTheDefaultsFlag)
{
    std::vector<u8> extra_base = BuildTestLibrary(AllKindsLibrary());
    std::vector<u8> extra = BuildTestLibrary(ExtraLibrary());
    for (u32 flags : {0u, 3u})
    {
        SCOPED_TRACE(flags);
        STdfContext* ctx = TdfContextCreateDefault();
        ASSERT_EQ(TdfContextReadTypeLibraryEx(ctx, extra_base.data(), extra_base.size(), flags), E_TDF_ERROR_OK);
        ASSERT_EQ(TdfContextReadTypeLibraryEx(ctx, extra.data(), extra.size(), flags), E_TDF_ERROR_OK);
        EXPECT_EQ(ctx->m_DefaultInstances.GetSize(), flags ? 1u : 0u);
        EXPECT_EQ(TdfTypeGetMembers(TdfContextFindType(ctx, DEFAULTS))[0].m_Flags, flags ? 1u : 0u);
        TdfContextDestroy(ctx);
    }
}

TEST(TdfTypeLibrary, BrokenDefaultInstanceFailsTheLoad)
{
    struct SCase
    {
        void (*m_Break)(STestLibrary*);
        const char* m_Why;
    } cases[] = {
        {[](STestLibrary* lib) { TdfStore32(&lib->m_Instances[0].m_Payload[0], 200); }, "text outside its payload"},
        {[](STestLibrary* lib) {
             lib->m_Swap = true;
             lib->m_Instances.push_back({"ShortDefaults", DEFAULTS, std::vector<u8>(4, 0)});
         },
         "byte-swapped payload shorter than its type"},
    };
    std::vector<u8> base = BuildTestLibrary(AllKindsLibrary());
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        STestLibrary lib = ExtraLibrary();
        c.m_Break(&lib);
        std::vector<u8> image = BuildTestLibrary(lib);
        STdfContext* ctx = TdfContextCreateDefault();
        ASSERT_EQ(TdfContextReadTypeLibraryEx(ctx, base.data(), base.size(), 3), E_TDF_ERROR_OK);
        CLogCapture log;
        EXPECT_EQ(TdfContextReadTypeLibraryEx(ctx, image.data(), image.size(), 3), E_TDF_ERROR_OUT_OF_RANGE);
        EXPECT_NE(TdfContextFindType(ctx, NAMED), nullptr); // the types stay
        EXPECT_EQ(TdfContextFindDefaultInstance(ctx, HashString("ShortDefaults")), nullptr);
        TdfContextDestroy(ctx);
    }
}

namespace
{
void Put16(std::vector<u8>* out, u16 v)
{
    out->insert(out->end(), (u8*)&v, (u8*)&v + 2);
}
void Put32(std::vector<u8>* out, u32 v)
{
    out->insert(out->end(), (u8*)&v, (u8*)&v + 4);
}
} // namespace

TEST(TdfTypeLibrary, MetadataAttachesToTypesAndMembers)
{
    // Types in file order: a 3-member struct with one metadata instance (an int32 of 42) and one on its
    // second member (a String "tag"), and an enum without any.
    const u32 i32h = BuiltinHash("int32"), f32h = BuiltinHash("float"), str = BuiltinHash("String");
    STestLibrary lib;
    lib.m_Types = {
        {TDF_TYPE_STRUCT, 12, 4, 0xD0000001, "MetaVec", 0x8003, 0, 0, 0, 0,
         {{"x", f32h, 4, 0}, {"y", f32h, 4, 4}, {"z", f32h, 4, 8}}, {}},
        {TDF_TYPE_ENUM, 4, 4, 0xD0000002, "MetaEnum", 0x8003, 0, 0, 0, 0, {}, {{"A", 0}}},
    };
    std::vector<u8>& m = lib.m_Meta;
    Put32(&m, 3);  // member slots
    Put32(&m, 2);  // metadata instances
    Put32(&m, 20); // data bytes
    Put16(&m, 1), Put16(&m, 0);           // per type: instance counts
    Put32(&m, 0), Put32(&m, 0);           // per type: first instance
    Put16(&m, 0), Put16(&m, 0xFFFF);      // per type: first member slot
    Put16(&m, 0), Put16(&m, 1), Put16(&m, 0); // per slot: instance counts
    Put32(&m, 0), Put32(&m, 1), Put32(&m, 0); // per slot: first instance
    Put32(&m, i32h), Put32(&m, 0), Put32(&m, 0);
    Put32(&m, str), Put32(&m, 0), Put32(&m, 8);
    Put32(&m, 42), Put32(&m, 0);                // instance 0: int32 42 (padded)
    Put32(&m, 8), Put32(&m, 0);                 // instance 1: String at its own offset 8
    m.insert(m.end(), {'t', 'a', 'g', 0});
    std::vector<u8> image = BuildTestLibrary(lib);
    for (u32 flags : {0u, u32(E_TDF_TYPE_LIBRARY_LOAD_FLAG_META)})
    {
        SCOPED_TRACE(flags);
        STdfContext* ctx = TdfContextCreateDefault();
        ASSERT_EQ(TdfContextReadTypeLibraryEx(ctx, image.data(), image.size(), flags), E_TDF_ERROR_OK);
        const STdfType* vec = TdfContextFindType(ctx, 0xD0000001);
        const STdfMetaInstance* first = nullptr;
        u32 count = 7;
        ASSERT_EQ(TdfTypeGetMetaInstances(ctx, vec, &first, &count), E_TDF_ERROR_OK);
        if (flags == 0)
        {
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(first, nullptr);
            TdfContextDestroy(ctx);
            continue;
        }
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(first->m_TypeHash, i32h);
        EXPECT_EQ(*(const i32*)first->m_Data, 42);
        ASSERT_EQ(TdfTypeGetMemberMetaInstances(ctx, vec, 1, &first, &count), E_TDF_ERROR_OK);
        ASSERT_EQ(count, 1u);
        EXPECT_STREQ(*(const char* const*)first->m_Data, "tag");
        ASSERT_EQ(TdfTypeGetMemberMetaInstances(ctx, vec, 0, &first, &count), E_TDF_ERROR_OK);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(TdfTypeGetMemberMetaInstances(ctx, vec, 3, &first, &count), E_TDF_ERROR_OUT_OF_RANGE);
        ASSERT_EQ(TdfTypeGetMetaInstances(ctx, TdfContextFindType(ctx, 0xD0000002), &first, &count), E_TDF_ERROR_OK);
        EXPECT_EQ(count, 0u);
        ASSERT_EQ(TdfTypeGetMetaInstances(ctx, TdfContextFindType(ctx, i32h), &first, &count), E_TDF_ERROR_OK);
        EXPECT_EQ(count, 0u); // built-ins get rows that say none
        TdfContextDestroy(ctx);
    }
}
