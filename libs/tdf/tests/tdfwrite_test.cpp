// Tests of the TDF writer: payload layout, relocation chains, shared data, measuring, round trips.
#include <cmath>
#include <cstring>

#include "libs/tdf/tests/tdfwritefixture.h"

using namespace NTestTypes;

namespace
{
struct SAllValue
{
    SNode m_Node{7, nullptr};
    SVec m_Vecs[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const char* m_Names[2] = {"alpha", "beta"};
    i32 m_Ints[4] = {-1, 0, 1, 0x7FFFFFFF};
    SVec m_Target{10, 20, 30};
    SAll m_All;

    SAllValue()
    {
        memset((void*)&m_All, 0, sizeof(m_All));
        m_Node.next = &m_Node; // a cycle
        SAll& a = m_All;
        a.u8v = 0xFE;
        a.i8v = -5;
        a.u16v = 0xBEEF;
        a.i16v = -1234;
        a.u32v = 0xDEADBEEF;
        a.i32v = -123456789;
        a.u64v = 0x0123456789ABCDEFull;
        a.i64v = -0x0123456789ABCDEFll;
        a.f32v = 1.5f;
        a.f64v = -2.25;
        a.colour = 2;
        a.bits = u8((0b101) | (17 << 3));
        a.bits2 = u16(1000 | (45 << 10));
        a.hash32 = HashString("thirty-two");
        TdfWriteHash48(a.hash48, HashString64("forty-eight") >> 16);
        a.hash64 = HashString64("sixty-four");
        a.str = "hello";
        a.node = &m_Node;
        a.vecs = {m_Vecs, 3, 0};
        a.names = {(void*)m_Names, 2, 0};
        a.inl[0] = {1, 1, 1};
        a.inl[1] = {2, 2, 2};
        a.inlstr[0] = "left";
        a.inlstr[1] = nullptr;
        a.deferred = {&m_Target, VEC, 0};
        a.nested = {99, &m_Node};
        a.ints = {m_Ints, 4, 0};
    }
};

void ExpectSameAll(const SAll& want, const SAll& got)
{
    EXPECT_EQ(got.u8v, want.u8v);
    EXPECT_EQ(got.i8v, want.i8v);
    EXPECT_EQ(got.u16v, want.u16v);
    EXPECT_EQ(got.i16v, want.i16v);
    EXPECT_EQ(got.u32v, want.u32v);
    EXPECT_EQ(got.i32v, want.i32v);
    EXPECT_EQ(got.u64v, want.u64v);
    EXPECT_EQ(got.i64v, want.i64v);
    EXPECT_EQ(got.f32v, want.f32v);
    EXPECT_EQ(got.f64v, want.f64v);
    EXPECT_EQ(got.colour, want.colour);
    EXPECT_EQ(got.bits, want.bits);
    EXPECT_EQ(got.bits2, want.bits2);
    EXPECT_EQ(got.hash32, want.hash32);
    EXPECT_EQ(memcmp(got.hash48, want.hash48, 6), 0);
    EXPECT_EQ(got.hash64, want.hash64);
    EXPECT_STREQ(got.str, want.str);
    ASSERT_NE(got.node, nullptr);
    EXPECT_EQ(got.node->value, want.node->value);
    EXPECT_EQ(got.node->next, got.node); // the cycle survives
    ASSERT_EQ(got.vecs.m_Count, 3u);
    EXPECT_EQ(memcmp(got.vecs.m_Data, want.vecs.m_Data, sizeof(SVec) * 3), 0);
    ASSERT_EQ(got.names.m_Count, 2u);
    EXPECT_STREQ(((const char**)got.names.m_Data)[0], "alpha");
    EXPECT_STREQ(((const char**)got.names.m_Data)[1], "beta");
    EXPECT_EQ(memcmp(got.inl, want.inl, sizeof(got.inl)), 0);
    EXPECT_STREQ(got.inlstr[0], "left");
    EXPECT_STREQ(got.inlstr[1], ""); // a null string is written as an empty one
    EXPECT_EQ(got.deferred.m_TypeHash, VEC);
    ASSERT_NE(got.deferred.m_Data, nullptr);
    EXPECT_EQ(((const SVec*)got.deferred.m_Data)->y, 20.0f);
    EXPECT_EQ(got.nested.value, 99);
    EXPECT_EQ(got.nested.next, got.node); // shared with the node member: written once
    ASSERT_EQ(got.ints.m_Count, 4u);
    EXPECT_EQ(memcmp(got.ints.m_Data, want.ints.m_Data, 16), 0);
}
} // namespace

TEST_F(STdfImageFixture, TwoInt32RootIsEightBytesWithNoChain)
{
    STestLibrary lib;
    lib.m_Description = "pair";
    lib.m_Types.push_back({TDF_TYPE_STRUCT, 8, 4, 0xB0000001, "IntPair", 0x8003, 0, 0, 0, 0,
                           {{"a", BuiltinHash("int32"), 4, 0}, {"b", BuiltinHash("int32"), 4, 4}}, {}});
    std::vector<u8> lib_image = BuildTestLibrary(lib);
    ASSERT_EQ(TdfContextReadTypeLibraryEx(m_Ctx, lib_image.data(), lib_image.size(), 3), E_TDF_ERROR_OK);
    const i32 value[2] = {1, 2};
    std::vector<u8> image = Write({"pair"}, {0xB0000001}, {value});
    auto [offset, size] = Payload(image);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(TdfLoad32(&image[offset + size]), 0u);
    EXPECT_EQ(memcmp(&image[offset], value, 8), 0);
    const STdfHeader h = Header(image);
    EXPECT_EQ(h.m_TotalSize, image.size());
    EXPECT_EQ(h.m_Flags, TDF_HEADER_FLAG_RELOCATION_CHAIN);
    EXPECT_STREQ(h.m_Description, "all kinds\npair");
}

TEST_F(STdfImageFixture, SelfPointerIsOffsetOneWithChainHeadFour)
{
    SSelf self{&self};
    std::vector<u8> image = Write({"self"}, {SELF}, {&self});
    auto [offset, size] = Payload(image);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(TdfLoad32(&image[offset]), 1u);
    EXPECT_EQ(TdfLoad32(&image[offset + 4]), 0u);
    EXPECT_EQ(TdfLoad32(&image[offset + size]), 4u);
    SSelf* read = (SSelf*)Read(image, "self", SELF);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->self, read);
    TdfContextFree(m_Ctx, read);
}

TEST_F(STdfImageFixture, SharedTargetIsWrittenOnce)
{
    SVec v{1, 2, 3};
    SPair pair{&v, &v};
    std::vector<u8> image = Write({"pair"}, {PAIR}, {&pair});
    auto [offset, size] = Payload(image);
    EXPECT_EQ(size, 16u + 12u + 4u); // the second pointer aligns the tail to 8 before finding its target written
    EXPECT_EQ(TdfLoad32(&image[offset]), TdfLoad32(&image[offset + 8]));
    // Chain: head 4 -> link 8 -> 0.
    EXPECT_EQ(TdfLoad32(&image[offset + size]), 4u);
    EXPECT_EQ(TdfLoad32(&image[offset + 4]), 8u);
    EXPECT_EQ(TdfLoad32(&image[offset + 12]), 0u);
    SPair* read = (SPair*)Read(image, "pair", PAIR);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->a, read->b);
    EXPECT_EQ(read->a->z, 3.0f);
    TdfContextFree(m_Ctx, read);
}

TEST_F(STdfImageFixture, NullAndEmptyReferences)
{
    SPair pair{nullptr, nullptr};
    std::vector<u8> image = Write({"nulls"}, {PAIR}, {&pair});
    auto [offset, size] = Payload(image);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(TdfLoad32(&image[offset + size]), 0u);
    SPair* read = (SPair*)Read(image, "nulls", PAIR);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->a, nullptr);
    TdfContextFree(m_Ctx, read);

    STdfArrayRecord empty{nullptr, 0, 0};
    image = Write({"empty"}, {INT_ARRAY}, {&empty});
    std::tie(offset, size) = Payload(image);
    EXPECT_EQ(TdfLoad32(&image[offset]), 0u);
    EXPECT_EQ(TdfLoad32(&image[offset + 8]), 0u);
    EXPECT_EQ(TdfLoad32(&image[offset + size]), 0u);
}

TEST_F(STdfImageFixture, EveryKindRoundTrips)
{
    SAllValue value;
    STdfHashLookup* lookup = TdfHashLookupCreate(m_Ctx);
    ASSERT_EQ(TdfHashLookupAddString(lookup, value.m_All.hash32, "thirty-two"), E_TDF_ERROR_OK);
    std::vector<u8> image = Write({"all", "second"}, {ALL, ALL}, {&value.m_All, &value.m_All}, 1, lookup);
    const STdfHeader h = Header(image);
    EXPECT_EQ(h.m_StringHashCount, 1u);
    EXPECT_EQ(h.m_Flags, TDF_HEADER_FLAG_RELOCATION_CHAIN | TDF_HEADER_FLAG_INLINE_REFERENCES);
    EXPECT_GT(h.m_TypeCount, 10u);
    for (const char* name : {"all", "second"})
    {
        SCOPED_TRACE(name);
        STdfHashLookup* read_lookup = TdfHashLookupCreate(m_Ctx);
        SAll* read = (SAll*)Read(image, name, ALL, nullptr, read_lookup);
        ASSERT_NE(read, nullptr);
        ExpectSameAll(value.m_All, *read);
        EXPECT_STREQ(TdfHashLookupFindString(read_lookup, value.m_All.hash32), "thirty-two");
        TdfContextFree(m_Ctx, read);
        TdfHashLookupDestroy(read_lookup);
    }
    // A fresh context learns the types from the image itself.
    STdfContext* other = TdfContextCreateDefault();
    EXPECT_EQ(TdfContextReadTypeLibraryEx(other, image.data(), image.size(), 0), E_TDF_ERROR_OK);
    const STdfType* all = TdfContextFindType(other, ALL);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->m_Size, 216u);
    EXPECT_EQ(TdfTypeGetMembers(all)[14].m_BitOffset, 10u);
    EXPECT_STREQ(TdfTypeGetMembers(all)[14].m_Name, "d");
    TdfContextDestroy(other);
    TdfHashLookupDestroy(lookup);
}

TEST_F(STdfImageFixture, InPlaceReadOfTheFileDataRelocatesOnce)
{
    SAllValue value;
    std::vector<u8> image = Write({"all"}, {ALL}, {&value.m_All});
    auto [offset, size] = Payload(image);
    void* destination = &image[offset];
    ASSERT_EQ(TdfContextReadInstanceInPlace(m_Ctx, image.data(), image.size(), HashString("all"), ALL, &destination,
                                            size),
              E_TDF_ERROR_OK);
    ExpectSameAll(value.m_All, *(const SAll*)destination);
    const std::vector<u8> relocated = image;
    CLogCapture log;
    EXPECT_EQ(TdfContextReadInstanceInPlace(m_Ctx, image.data(), image.size(), HashString("all"), ALL, &destination,
                                            size),
              E_TDF_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(image, relocated);
    ExpectSameAll(value.m_All, *(const SAll*)destination);
}

TEST_F(STdfImageFixture, MeasuringGivesTheWrittenSizeForBothByteOrders)
{
    SAllValue value;
    for (u32 endian : {1u, 0u})
    {
        SCOPED_TRACE(endian);
        std::vector<u8> image = Write({"all"}, {ALL}, {&value.m_All}, endian);
        STdfHeader h;
        bool swap = false;
        ASSERT_EQ(TdfReadHeader(image.data(), image.size(), &h, &swap), E_TDF_ERROR_OK);
        EXPECT_EQ(swap, endian != 1);
        EXPECT_EQ(h.m_TotalSize, image.size());
    }
}

TEST_F(STdfImageFixture, ByteSwappedOutputMirrorsBitFieldsAndSwapsNumbers)
{
    SAllValue value;
    std::vector<u8> image = Write({"all"}, {ALL}, {&value.m_All}, 0);
    STdfHeader h;
    bool swap = false;
    ASSERT_EQ(TdfReadHeader(image.data(), image.size(), &h, &swap), E_TDF_ERROR_OK);
    ASSERT_TRUE(swap);
    const u8* p = image.data() + TdfSwap32(TdfLoad32(image.data() + h.m_InstanceOffset + 8));
    EXPECT_EQ(TdfSwap16(TdfLoad16(p + 2)), 0xBEEF);
    EXPECT_EQ(TdfSwap64(TdfLoad64(p + 16)), value.m_All.u64v);
    // Fields 101 (3 bits) and 10001 (5 bits) from the top: 101 10001.
    EXPECT_EQ(p[52], 0b10110001);
    // 10-bit 1000 then 6-bit 45 from the top of a big-endian u16.
    EXPECT_EQ(TdfSwap16(TdfLoad16(p + 54)), u16((1000 << 6) | 45));
    // 48-bit hash: each 16-bit word swapped.
    EXPECT_EQ(TdfSwap16(TdfLoad16(p + 60)), value.m_All.hash48[0]);
    // A byte-swapped image is accepted as a type library and its types read back in platform order.
    STdfContext* other = TdfContextCreateDefault();
    EXPECT_EQ(TdfContextReadTypeLibraryEx(other, image.data(), image.size(), 0), E_TDF_ERROR_OK);
    const STdfType* all = TdfContextFindType(other, ALL);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(TdfTypeGetMembers(all)[14].m_Offset, 54u);
    EXPECT_EQ(TdfTypeGetMembers(all)[14].m_BitOffset, 10u);
    EXPECT_EQ(TdfContextFindType(other, BITS_C)->m_ElementCount, 10u);
    TdfContextDestroy(other);
    // Instances of byte-swapped data are not read.
    ETdfError err;
    CLogCapture log;
    EXPECT_EQ(Read(image, "all", ALL, &err), nullptr);
    EXPECT_EQ(err, E_TDF_ERROR_ENDIAN_MISMATCH);
}

TEST_F(STdfImageFixture, StringHashesWithAKnownTextAreListedOnce)
{
    SAllValue value;
    SAllValue second;
    STdfHashLookup* lookup = TdfHashLookupCreate(m_Ctx);
    ASSERT_EQ(TdfHashLookupAddString(lookup, value.m_All.hash64, "sixty-four"), E_TDF_ERROR_OK);
    std::vector<u8> image = Write({"a", "b"}, {ALL, ALL}, {&value.m_All, &second.m_All}, 1, lookup);
    const STdfHeader h = Header(image);
    ASSERT_EQ(h.m_StringHashCount, 1u);
    EXPECT_STREQ((const char*)&image[h.m_StringHashOffset], "sixty-four");
    EXPECT_EQ(TdfLoad64(&image[h.m_StringHashOffset + 11]), value.m_All.hash64);
    TdfHashLookupDestroy(lookup);
}

TEST_F(STdfImageFixture, BadRequestsWriteNothing)
{
    SVec v{};
    struct SCase
    {
        std::vector<const char*> m_Names;
        std::vector<u32> m_Types;
        ETdfError m_Error;
        const char* m_Why;
    } cases[] = {
        {{"same", "same"}, {VEC, VEC}, E_TDF_ERROR_INVALID_PARAMETERS, "two instances with one name"},
        {{"x"}, {0x12345678}, E_TDF_ERROR_TYPE_NOT_FOUND, "unknown root type"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        std::vector<const void*> values(c.m_Names.size(), &v);
        std::vector<u8> buffer(4096, 0xCD);
        CLogCapture log;
        STdfWriteDesc desc;
        TdfWriteDescInit(&desc, c.m_Names.data(), c.m_Types.data(), values.data(), u32(c.m_Names.size()), 1);
        desc.m_Data = buffer.data();
        desc.m_DataSize = buffer.size();
        EXPECT_EQ(TdfContextWriteInstances(m_Ctx, desc), c.m_Error);
        if (c.m_Error == E_TDF_ERROR_INVALID_PARAMETERS)
        {
            EXPECT_EQ(buffer, std::vector<u8>(4096, 0xCD));
        }
    }
}

TEST_F(STdfImageFixture, TooSmallBufferOverruns)
{
    SAllValue value;
    std::vector<u8> buffer(100);
    const char* names[] = {"all"};
    const u32 types[] = {ALL};
    const void* values[] = {&value.m_All};
    CLogCapture log;
    CAssertRecorder recorder;
    EXPECT_EQ(TdfContextWriteInstancesToBuffer(m_Ctx, buffer.data(), buffer.size(), names, types, values, 1, 1),
              E_TDF_ERROR_BUFFER_OVERRUN);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("Buffer overrun!"));
#endif
}
