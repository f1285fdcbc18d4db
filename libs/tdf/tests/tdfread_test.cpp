// Tests of TDF reading: header checks, instance lookup, in-place and allocated reads, and the check that
// refuses damaged payloads before anything is relocated.
#include <sys/mman.h>

#include <cstring>

#include "libs/tdf/tests/tdfwritefixture.h"

using namespace NTestTypes;

namespace
{
std::vector<u8> HeaderBytes(u32 magic, u32 version, u32 size)
{
    std::vector<u8> bytes(size, 0);
    if (size >= 4)
        TdfStore32(bytes.data(), magic);
    if (size >= 8)
        TdfStore32(bytes.data() + 4, version);
    return bytes;
}
} // namespace

TEST(TdfHeader, ChecksSizeMagicAndVersion)
{
    struct SCase
    {
        std::vector<u8> m_Data;
        ETdfError m_Error;
        const char* m_Log;
        const char* m_Why;
    } cases[] = {
        {HeaderBytes(TDF_HEADER_MAGIC, 4, 4), E_TDF_ERROR_INVALID_HEADER,
         "The TDF header was only 4 bytes, at least 24 is expected.", "4 bytes"},
        {HeaderBytes(TDF_HEADER_MAGIC, 4, 10), E_TDF_ERROR_INVALID_HEADER,
         "The TDF header was only 10 bytes, at least 24 is expected. Was the file possibly read as text instead of "
         "binary?",
         "10 bytes"},
        {HeaderBytes(TDF_HEADER_MAGIC, 2, 23), E_TDF_ERROR_INVALID_HEADER, "only 23 bytes", "23 bytes"},
        {HeaderBytes(0x44434241, 4, 64), E_TDF_ERROR_INVALID_HEADER, "Invalid header 0x44434241 (\"ABCD\")!",
         "letters"},
        {HeaderBytes(0x0A203141, 4, 64), E_TDF_ERROR_INVALID_HEADER,
         "Invalid header 0xA203141 (\"A1\"0x20\"\"0x0A\"\")!", "space and line feed"},
        {HeaderBytes(TDF_HEADER_MAGIC, 5, 64), E_TDF_ERROR_UNSUPPORTED_VERSION,
         "Unsupported version! Version in header 5, versions supported: 2, 3 and 4", "version 5"},
        {HeaderBytes(TDF_HEADER_MAGIC_SWAPPED, 0x05000000, 64), E_TDF_ERROR_UNSUPPORTED_VERSION,
         "Version in header 5,", "byte-swapped version 5"},
        {HeaderBytes(TDF_HEADER_MAGIC, 4, 40), E_TDF_ERROR_INVALID_HEADER, "only 40 bytes", "version 4 in 40 bytes"},
        {HeaderBytes(TDF_HEADER_MAGIC, 2, 24), E_TDF_ERROR_OK, nullptr, "empty version 2 file"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        CLogCapture log;
        STdfHeader header;
        bool swap = false;
        EXPECT_EQ(TdfReadHeader(c.m_Data.data(), c.m_Data.size(), &header, &swap), c.m_Error);
#if VD_LOG_ENABLED
        if (c.m_Log)
        {
            EXPECT_TRUE(log.Contains(c.m_Log)) << (log.Lines().empty() ? "" : log.Lines()[0]);
        }
#endif
        if (c.m_Error == E_TDF_ERROR_OK)
        {
            EXPECT_EQ(header.m_InstanceCount, 0u);
            EXPECT_EQ(header.m_Description, nullptr);
        }
    }
    // The description of a version-4 header is handed out only when it ends inside the data: unterminated
    // at the data's end, it was read past it (the conversion warning quotes it).
    struct SDescription
    {
        std::vector<u8> m_Tail;
        const char* m_Description; // null: none
        const char* m_Why;
    } descriptions[] = {
        {{}, nullptr, "a header and nothing behind it"},
        {{'l', 'i', 'b'}, nullptr, "a description cut at the data's end"},
        {{'l', 'i', 'b', 0}, "lib", "a terminated description"},
    };
    for (const SDescription& d : descriptions)
    {
        SCOPED_TRACE(d.m_Why);
        std::vector<u8> data = HeaderBytes(TDF_HEADER_MAGIC, 4, 64);
        data.insert(data.end(), d.m_Tail.begin(), d.m_Tail.end());
        STdfHeader header;
        bool swap = false;
        ASSERT_EQ(TdfReadHeader(data.data(), data.size(), &header, &swap), E_TDF_ERROR_OK);
        if (d.m_Description)
        {
            EXPECT_STREQ(header.m_Description, d.m_Description);
        }
        else
        {
            EXPECT_EQ(header.m_Description, nullptr);
        }
    }

    std::vector<u8> text_hint = HeaderBytes(TDF_HEADER_MAGIC, 4, 4);
    CLogCapture log;
    STdfHeader header;
    bool swap = false;
    TdfReadHeader(text_hint.data(), 4, &header, &swap);
    EXPECT_FALSE(log.Contains("text instead of binary"));
}

TEST_F(STdfImageFixture, TotalSizeMustMatchWhenRecorded)
{
    SVec v{1, 2, 3};
    std::vector<u8> image = Write({"v"}, {VEC}, {&v});
    image.push_back(0);
    {
        CLogCapture log;
        ETdfError err;
        EXPECT_EQ(Read(image, "v", VEC, &err), nullptr);
        EXPECT_EQ(err, E_TDF_ERROR_INVALID_HEADER);
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Contains("gotten from perforce as a text file"));
#endif
    }
    TdfStore32(&image[40], 0);
    void* read = Read(image, "v", VEC);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(((SVec*)read)->z, 3.0f);
    TdfContextFree(m_Ctx, read);
}

TEST_F(STdfImageFixture, InstanceSelectionAndTypeChecks)
{
    SVec v{1, 2, 3};
    std::vector<u8> image = Write({"v"}, {VEC}, {&v});
    ETdfError err;
    CLogCapture log;
    EXPECT_EQ(Read(image, "absent", VEC, &err), nullptr);
    EXPECT_EQ(err, E_TDF_ERROR_NO_SUCH_INSTANCE);
    // The file carries type records: another wanted type converts the instance through the XML form into
    // the context's type of the instance's type name.
    {
        STdfReadParams params;
        TdfReadParamsInit(&params, image.data(), image.size(), HashString("v"), NODE);
        STdfReadResult result{nullptr, 0};
        EXPECT_EQ(TdfContextReadInstance(m_Ctx, &params, &result), E_TDF_ERROR_OK);
        EXPECT_EQ(result.m_TypeHash, VEC);
        ASSERT_NE(result.m_Instance, nullptr);
        EXPECT_EQ(((SVec*)result.m_Instance)->z, 3.0f);
        TdfContextFree(m_Ctx, result.m_Instance);
        // A caller that reads the instance as the wanted type gets that type or nothing.
        result = {nullptr, 0};
        EXPECT_EQ(TdfContextReadInstanceAs(m_Ctx, &params, &result), E_TDF_ERROR_TYPE_MISMATCH);
        EXPECT_EQ(result.m_Instance, nullptr);
        TdfReadParamsInit(&params, image.data(), image.size(), HashString("v"), VEC);
        EXPECT_EQ(TdfContextReadInstanceAs(m_Ctx, &params, &result), E_TDF_ERROR_OK);
        TdfContextFree(m_Ctx, result.m_Instance);
    }

    STdfWriteDesc desc;
    const char* names[] = {"v"};
    const u32 types[] = {VEC};
    const void* values[] = {&v};
    TdfWriteDescInit(&desc, names, types, values, 1, 1);
    desc.m_Flags |= TDF_WRITE_FLAG_NO_TYPES;
    u64 size = 0;
    ASSERT_EQ(TdfContextGetWriteSize(m_Ctx, desc, &size), E_TDF_ERROR_OK);
    std::vector<u8> bare(size);
    desc.m_Data = bare.data();
    desc.m_DataSize = size;
    ASSERT_EQ(TdfContextWriteInstances(m_Ctx, desc), E_TDF_ERROR_OK);
    EXPECT_EQ(Header(bare).m_TypeCount, 0u);
    EXPECT_EQ(Read(bare, "v", NODE, &err), nullptr);
    EXPECT_EQ(err, E_TDF_ERROR_TYPE_MISMATCH);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("Type mismatch! Wanted: 0x"));
#endif

    auto [offset, payload_size] = Payload(image);
    std::vector<u8> buffer(payload_size);
    void* destination = buffer.data();
    EXPECT_EQ(TdfContextReadInstanceInPlace(m_Ctx, image.data(), image.size(), HashString("v"), NODE, &destination,
                                            payload_size),
              E_TDF_ERROR_TYPE_NOT_FOUND);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("can't be converted in-place"));
#endif
}

TEST_F(STdfImageFixture, InPlaceReadIntoTooSmallBufferWritesNothing)
{
    SNode node{5, nullptr};
    node.next = &node;
    std::vector<u8> image = Write({"n"}, {NODE}, {&node});
    auto [offset, size] = Payload(image);
    std::vector<u8> buffer(size, 0xAB);
    void* destination = buffer.data();
    CLogCapture log;
    EXPECT_EQ(TdfContextReadInstanceInPlace(m_Ctx, image.data(), image.size(), HashString("n"), NODE, &destination,
                                            size - 1),
              E_TDF_ERROR_BUFFER_OVERRUN);
    EXPECT_EQ(buffer, std::vector<u8>(size, 0xAB));
    EXPECT_EQ(TdfContextReadInstanceInPlace(m_Ctx, image.data(), image.size(), HashString("n"), NODE, &destination,
                                            size),
              E_TDF_ERROR_OK);
    EXPECT_EQ(((SNode*)buffer.data())->next, (SNode*)buffer.data());
}

TEST_F(STdfImageFixture, PayloadWithoutReferencesIsCopiedUnchanged)
{
    SVec v{1, 2, 3};
    std::vector<u8> image = Write({"v"}, {VEC}, {&v});
    auto [offset, size] = Payload(image);
    EXPECT_EQ(TdfLoad32(&image[offset + size]), 0u);
    const std::vector<u8> before = image;
    void* destination = &image[offset];
    EXPECT_EQ(TdfContextReadInstanceInPlace(m_Ctx, image.data(), image.size(), HashString("v"), VEC, &destination, size),
              E_TDF_ERROR_OK);
    EXPECT_EQ(image, before);
}

TEST_F(STdfImageFixture, InstanceInfoReportsUnloadedTypes)
{
    SVec v{1, 2, 3};
    std::vector<u8> image = Write({"vec"}, {VEC}, {&v});
    STdfInstanceInfo info;
    ASSERT_EQ(TdfGetInstanceInfo(m_Ctx, image.data(), image.size(), 0, &info), E_TDF_ERROR_OK);
    EXPECT_EQ(info.m_NameHash, HashString("vec"));
    EXPECT_STREQ(info.m_Name, "vec");
    EXPECT_EQ(info.m_PayloadSize, 12u);

    STdfContext* empty = TdfContextCreateDefault();
    ASSERT_EQ(TdfGetInstanceInfo(empty, image.data(), image.size(), 0, &info), E_TDF_ERROR_UNRESOLVED_TYPES);
    EXPECT_EQ(info.m_TypeHash, VEC);
    EXPECT_STREQ(info.m_Name, "vec");
    EXPECT_EQ(info.m_Payload, nullptr);
    TdfContextDestroy(empty);

    u32 count = 0;
    EXPECT_EQ(TdfGetInstanceCount(image.data(), image.size(), &count), E_TDF_ERROR_OK);
    EXPECT_EQ(count, 1u);
    u32 endian = 7;
    EXPECT_EQ(TdfGetEndian(image.data(), image.size(), &endian), E_TDF_ERROR_OK);
    EXPECT_EQ(endian, 1u);
}

TEST_F(STdfImageFixture, InstanceDirectoryListsEveryInstance)
{
    SVec v{1, 2, 3};
    std::vector<u8> image = Write({"first", "second"}, {VEC, VEC}, {&v, &v});
    STdfHeader header;
    ASSERT_EQ(TdfResolveReadHeader(image.data(), image.size(), &header), E_TDF_ERROR_OK);
    const u64 size = TdfResolveGetInstancesSize(image.data(), header);
    EXPECT_EQ(size, 2 * sizeof(STdfResolvedInstance) + 6 + 7);
    std::vector<u64> storage(size / 8 + 1);
    STdfResolvedInstance* entries = (STdfResolvedInstance*)storage.data();
    {
        CAssertRecorder recorder;
        EXPECT_EQ(TdfResolveGetInstances(image.data(), header, entries, size - 1), E_TDF_ERROR_BUFFER_OVERRUN);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("array_size >= needed"));
#endif
    }
    ASSERT_EQ(TdfResolveGetInstances(image.data(), header, entries, size), E_TDF_ERROR_OK);
    EXPECT_STREQ(entries[1].m_Name, "second");
    EXPECT_EQ(entries[0].m_PayloadSize, 12u);
    EXPECT_EQ(entries[1].m_TypeHash, VEC);

    std::vector<u8> swapped = Write({"first"}, {VEC}, {&v}, 0);
    CAssertRecorder recorder;
    EXPECT_EQ(TdfResolveReadHeader(swapped.data(), swapped.size(), &header), E_TDF_ERROR_ENDIAN_MISMATCH);
    STdfInstanceInfo info;
    EXPECT_EQ(TdfGetInstanceInfo(m_Ctx, swapped.data(), swapped.size(), 0, &info), E_TDF_ERROR_ENDIAN_MISMATCH);
}

namespace
{
/// Offsets inside the payload of an SAll value written by the writer.
constexpr u32 ALL_NODE = 88, ALL_STR = 80, ALL_INTS = 200, ALL_DEFERRED = 168;
} // namespace

TEST_F(STdfImageFixture, DamagedPayloadsAreRefusedBeforeRelocation)
{
    SNode node{1, nullptr};
    node.next = &node;
    i32 ints[2] = {1, 2};
    SVec target{1, 1, 1};
    SAll all;
    memset((void*)&all, 0, sizeof(all));
    all.str = "text";
    all.node = &node;
    all.ints = {ints, 2, 0};
    all.deferred = {&target, VEC, 0};
    const std::vector<u8> image = Write({"all"}, {ALL}, {&all});
    const auto [p, size] = Payload(image);
    const u32 head = p + size;
    const u32 node_target = TdfLoad32(&image[p + ALL_NODE]), ints_target = TdfLoad32(&image[p + ALL_INTS]);

    struct SCase
    {
        u32 m_At;
        u32 m_Value;
        ETdfError m_Error;
        const char* m_Why;
    } cases[] = {
        {p + ALL_NODE, size + 100, E_TDF_ERROR_OUT_OF_RANGE, "pointer beyond the payload"},
        {p + ALL_NODE, size - 4, E_TDF_ERROR_OUT_OF_RANGE, "pointed struct runs past the payload"},
        {p + ALL_STR, size, E_TDF_ERROR_OUT_OF_RANGE, "string starts at the payload end"},
        {p + ALL_NODE, node_target + 4, E_TDF_ERROR_OUT_OF_RANGE, "pointed struct off its alignment"},
        {p + ALL_INTS, ints_target + 2, E_TDF_ERROR_OUT_OF_RANGE,
         "array of int32 off its alignment (its values were read as misaligned loads)"},
        {p + ALL_INTS + 8, 0x40000000, E_TDF_ERROR_OUT_OF_RANGE, "array count beyond the payload"},
        {p + ALL_INTS + 8, 0xFFFFFFFF, E_TDF_ERROR_OUT_OF_RANGE, "array count times stride overflows"},
        {p + ALL_DEFERRED + 8, 0x12345678, E_TDF_ERROR_TYPE_NOT_FOUND, "deferred pointer to an unknown type"},
        {head, 0, E_TDF_ERROR_OUT_OF_RANGE, "references missing from the chain"},
        {head, size + 8, E_TDF_ERROR_OUT_OF_RANGE, "chain head beyond the payload"},
        {head, 2, E_TDF_ERROR_OUT_OF_RANGE, "chain head before the payload start"},
        {head, ALL_STR + 2, E_TDF_ERROR_OUT_OF_RANGE, "misaligned chain entry"},
        {p + ALL_STR + 4, 4, E_TDF_ERROR_OUT_OF_RANGE, "chain link that does not advance"},
        {p + ALL_STR + 4, 0xFFFFFFF0, E_TDF_ERROR_OUT_OF_RANGE, "chain link that leaves the payload"},
        {p + ALL_NODE, 0, E_TDF_ERROR_OUT_OF_RANGE, "chained reference with offset 0"},
        {p + ALL_NODE + 4, 88, E_TDF_ERROR_OUT_OF_RANGE, "link skipping a reference after one was relocated"},
        {p + ALL_INTS + 4, 8, E_TDF_ERROR_OUT_OF_RANGE, "chain runs through an array count"},
        {8, 0xFFFFFF00, E_TDF_ERROR_INVALID_HEADER, "instance count beyond the data"},
        {12, 0xFFFFFFF0, E_TDF_ERROR_INVALID_HEADER, "instance table beyond the data"},
        {Header(image).m_InstanceOffset + 12, 0xFFFFFFF0, E_TDF_ERROR_OUT_OF_RANGE, "payload size beyond the data"},
        {Header(image).m_InstanceOffset + 8, 0xFFFFFFF0, E_TDF_ERROR_OUT_OF_RANGE, "payload offset beyond the data"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        std::vector<u8> bad = image;
        TdfStore32(&bad[c.m_At], c.m_Value);
        const std::vector<u8> before = bad;
        CLogCapture log;
        void* destination = &bad[p];
        EXPECT_EQ(TdfContextReadInstanceInPlace(m_Ctx, bad.data(), bad.size(), HashString("all"), ALL, &destination,
                                                0xFFFFFFFF),
                  c.m_Error);
        EXPECT_EQ(bad, before) << "the data was changed";
        ETdfError err;
        EXPECT_EQ(Read(bad, "all", ALL, &err), nullptr);
        EXPECT_NE(err, E_TDF_ERROR_OK);
    }
}

TEST_F(STdfImageFixture, UnterminatedStringIsRefused)
{
    SAll all;
    memset((void*)&all, 0, sizeof(all));
    all.str = "abc";
    std::vector<u8> image = Write({"all"}, {ALL}, {&all});
    const auto [p, size] = Payload(image);
    // The text is the last thing in the payload; overwrite its terminator.
    ASSERT_EQ(image[p + size - 1], 0);
    for (u32 i = p + TdfLoad32(&image[p + ALL_STR]); i < p + size; ++i)
        image[i] = 'x';
    CLogCapture log;
    ETdfError err;
    EXPECT_EQ(Read(image, "all", ALL, &err), nullptr);
    EXPECT_EQ(err, E_TDF_ERROR_OUT_OF_RANGE);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("string not terminated"));
#endif
}

TEST_F(STdfImageFixture, FilesWithoutChainsAreRelocatedByTheirTypes)
{
    STestLibrary file;
    file.m_Description = "";
    // A root inline array of two strings: packed offsets {8 -> "hi", null}, the text behind.
    std::vector<u8> strings(16, 0);
    TdfStore32(&strings[0], 16);
    strings.insert(strings.end(), {'h', 'i', 0});
    // A struct pointing to itself.
    std::vector<u8> self(8, 0);
    TdfStore32(&self[0], 1);
    // An array root in 12 bytes (its reserved word left out) with no elements.
    std::vector<u8> short_array(12, 0);
    file.m_Instances = {{"strings", STRING_INLINE2, strings}, {"self", SELF, self}, {"short", ROOT_ARRAY, short_array}};
    std::vector<u8> image = BuildTestLibrary(file);
    EXPECT_EQ(Header(image).m_Flags & TDF_HEADER_FLAG_RELOCATION_CHAIN, 0u);

    const char** texts = (const char**)Read(image, "strings", STRING_INLINE2);
    ASSERT_NE(texts, nullptr);
    EXPECT_STREQ(texts[0], "hi");
    EXPECT_EQ(texts[1], nullptr);
    TdfContextFree(m_Ctx, texts);

    SSelf* s = (SSelf*)Read(image, "self", SELF);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->self, s);
    TdfContextFree(m_Ctx, s);

    STdfArrayRecord* array = (STdfArrayRecord*)Read(image, "short", ROOT_ARRAY);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->m_Count, 0u);
    EXPECT_EQ(array->m_Reserved, 0u);
    TdfContextFree(m_Ctx, array);
}

TEST_F(STdfImageFixture, PackedReferenceArraysMustNotOverlapOtherReferences)
{
    // Two pointers whose slots overlap the packed inline array: an offset read after relocation would be a
    // pointer half.
    STestLibrary lib;
    lib.m_Types.push_back({TDF_TYPE_STRUCT, 24, 8, 0xB1000001, "Overlap", 0x8000, 0, 0, 0, 0,
                           {{"strs", STRING_INLINE2, 8, 0}, {"again", STRING_INLINE2, 8, 8}}, {}});
    std::vector<u8> lib_image = BuildTestLibrary(lib);
    CLogCapture log;
    ASSERT_EQ(TdfContextReadTypeLibraryEx(m_Ctx, lib_image.data(), lib_image.size(), 0), E_TDF_ERROR_OK);
    STestLibrary file;
    std::vector<u8> payload(32, 0);
    TdfStore32(&payload[0], 24);
    payload[24] = 0;
    file.m_Instances = {{"o", 0xB1000001, payload}};
    std::vector<u8> image = BuildTestLibrary(file);
    ETdfError err;
    EXPECT_EQ(Read(image, "o", 0xB1000001, &err), nullptr);
    EXPECT_EQ(err, E_TDF_ERROR_OUT_OF_RANGE);
}

namespace
{
/// Hands out addresses whose low 32 bits are below any payload size, from a 4 GiB-aligned page.
struct SLowAddressAllocator
{
    SAllocator m_Base;
    u8* m_Reserved;
    u64 m_ReservedSize;
    u8* m_Page;
    u32 m_Allocs = 0;
    u32 m_Frees = 0;

    SLowAddressAllocator() : m_Base{Alloc, Free}
    {
        m_ReservedSize = 12ull << 30;
        m_Reserved = (u8*)mmap(nullptr, m_ReservedSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        m_Page = nullptr;
        if (m_Reserved == MAP_FAILED)
            return;
        m_Page = (u8*)((uintptr_t(m_Reserved) + (4ull << 30)) & ~((4ull << 30) - 1));
        mprotect(m_Page, 4096, PROT_READ | PROT_WRITE);
    }
    ~SLowAddressAllocator()
    {
        if (m_Reserved != MAP_FAILED)
            munmap(m_Reserved, m_ReservedSize);
    }
    static void* Alloc(SAllocator* a, u64, u32)
    {
        SLowAddressAllocator* self = (SLowAddressAllocator*)a;
        return self->m_Page + 16 * self->m_Allocs++;
    }
    static void Free(SAllocator* a, void*) { ++((SLowAddressAllocator*)a)->m_Frees; }
};
} // namespace

TEST_F(STdfImageFixture, AllocatedReadWithoutChainNeedsAUsableAddress)
{
    STestLibrary file;
    std::vector<u8> self(64, 0);
    TdfStore32(&self[0], 1);
    file.m_Instances = {{"self", SELF, self}};
    std::vector<u8> image = BuildTestLibrary(file);
    SLowAddressAllocator allocator;
    if (!allocator.m_Page)
        GTEST_SKIP() << "cannot reserve address space";
    STdfReadParams params;
    TdfReadParamsInit(&params, image.data(), image.size(), HashString("self"), SELF);
    params.m_Allocator = &allocator.m_Base;
    STdfReadResult result{nullptr, 0};
    CLogCapture log;
    EXPECT_EQ(TdfContextReadInstance(m_Ctx, &params, &result), E_TDF_ERROR_INTERNAL_ERROR);
    EXPECT_EQ(allocator.m_Allocs, 3u);
    EXPECT_EQ(allocator.m_Frees, 3u);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("can't allocate a valid pointer"));
#endif
}

TEST_F(STdfImageFixture, ChainInAValueWithoutReferencesIsRefused)
{
    SVec v{1, 2, 3};
    std::vector<u8> image = Write({"v"}, {VEC}, {&v});
    const auto [p, size] = Payload(image);
    TdfStore32(&image[p + size], 4000000); // a chain head far outside the data
    CLogCapture log;
    ETdfError err;
    EXPECT_EQ(Read(image, "v", VEC, &err), nullptr);
    EXPECT_EQ(err, E_TDF_ERROR_OUT_OF_RANGE);
}

namespace
{
/// Counts what a context asks for, so a test can show that nothing grows with a count in the data.
struct SCountingAllocator
{
    SAllocator m_Base{Alloc, Free};
    u64 m_Requests = 0;
    u64 m_Bytes = 0;
    static void* Alloc(SAllocator* a, u64 size, u32 alignment)
    {
        SCountingAllocator* self = (SCountingAllocator*)a;
        ++self->m_Requests;
        self->m_Bytes += size;
        return AllocatorAlloc(AllocatorGetDefault(), size, alignment);
    }
    static void Free(SAllocator*, void* block) { AllocatorFree(AllocatorGetDefault(), block); }
};

/// An array record of a file without chains: offset (1 for offset 0), count.
void PutArray(std::vector<u8>* payload, u32 at, u32 offset, u32 count)
{
    TdfStore32(&(*payload)[at], offset == 0 ? 1 : offset);
    TdfStore32(&(*payload)[at + 4], 0);
    TdfStore32(&(*payload)[at + 8], count);
    TdfStore32(&(*payload)[at + 12], 0);
}
} // namespace

TEST(TdfElementCounts, CountsThatNoDataBacksAreRefusedBeforeAnyElementIsWalked)
{
    // Arrays of zero-size elements (an empty inline array not marked simple) pass "count x size fits the
    // payload" with any count; arrays of arrays over one block of data multiply the walk by their number.
    // Each file here is refused at its first array with a handful of fixed allocations: walked, the first
    // cases would take 2^32 steps per array and the last a quadratic number.
    const u32 EMPTY = 0xC1000001, EMPTY_ARRAY = 0xC1000002, EMPTY_ARRAYS = 0xC1000003, NODE_ARRAY = 0xC1000004,
              NODE_ARRAYS = 0xC1000005;
    STestLibrary types;
    types.m_Types = {
        {TDF_TYPE_INLINE_ARRAY, 0, 4, EMPTY, "Empty", 0, 0, BuiltinHash("int32"), 0, 0, {}, {}},
        {TDF_TYPE_ARRAY, 16, 8, EMPTY_ARRAY, "EmptyArray", 0, 0, EMPTY, 0, 0, {}, {}},
        {TDF_TYPE_ARRAY, 16, 8, EMPTY_ARRAYS, "EmptyArrays", 0, 0, EMPTY_ARRAY, 0, 0, {}, {}},
        {TDF_TYPE_ARRAY, 16, 8, NODE_ARRAY, "NodeArray", 0, 0, NTestTypes::NODE, 0, 0, {}, {}},
        {TDF_TYPE_ARRAY, 16, 8, NODE_ARRAYS, "NodeArrays", 0, 0, NODE_ARRAY, 0, 0, {}, {}},
    };
    SCountingAllocator allocator;
    STdfContext* ctx = TdfContextCreate(&allocator.m_Base);
    const std::vector<u8> all_kinds = BuildTestLibrary(AllKindsLibrary());
    const std::vector<u8> library = BuildTestLibrary(types);
    ASSERT_EQ(TdfContextReadTypeLibraryEx(ctx, all_kinds.data(), all_kinds.size(), 3), E_TDF_ERROR_OK);
    ASSERT_EQ(TdfContextReadTypeLibraryEx(ctx, library.data(), library.size(), 3), E_TDF_ERROR_OK);

    // A root array whose count is the payload's only word that matters.
    std::vector<u8> one(16, 0);
    PutArray(&one, 0, 0, 0xFFFFFFFF);
    std::vector<u8> one_most(16, 0);
    PutArray(&one_most, 0, 0, TDF_MAX_EMPTY_ELEMENTS);
    // 256 arrays of empty elements, each with its own huge count (so none is a repeat of another).
    std::vector<u8> many(16 + 256 * 16, 0);
    PutArray(&many, 0, 16, 256);
    for (u32 i = 0; i < 256; ++i)
        PutArray(&many, 16 + 16 * i, 0, 0xFFFFFFFF - i);
    // 128 arrays over the same 128 nodes with counts 128, 127, ...: 8256 nodes in 4112 bytes.
    const u32 n = 128, nodes_at = 16 + n * 16;
    std::vector<u8> overlapping(nodes_at + n * 16, 0);
    PutArray(&overlapping, 0, 16, n);
    for (u32 i = 0; i < n; ++i)
        PutArray(&overlapping, 16 + 16 * i, nodes_at, n - i);
    // The same 128 arrays, all naming the whole block: shared data is walked once and read.
    std::vector<u8> shared = overlapping;
    for (u32 i = 0; i < n; ++i)
        PutArray(&shared, 16 + 16 * i, nodes_at, n);

    struct SCase
    {
        const char* m_Name;
        u32 m_Type;
        const std::vector<u8>* m_Payload;
        ETdfError m_Error;
        const char* m_Why;
    } cases[] = {
        {"one", EMPTY_ARRAY, &one, E_TDF_ERROR_OUT_OF_RANGE, "2^32 - 1 empty elements in 16 bytes"},
        {"one_most", EMPTY_ARRAY, &one_most, E_TDF_ERROR_OK, "the most empty elements an array may hold"},
        {"many", EMPTY_ARRAYS, &many, E_TDF_ERROR_OUT_OF_RANGE, "many arrays of 2^32 empty elements"},
        {"overlapping", NODE_ARRAYS, &overlapping, E_TDF_ERROR_OUT_OF_RANGE,
         "more nodes to walk than the payload has bytes"},
        {"shared", NODE_ARRAYS, &shared, E_TDF_ERROR_OK, "arrays sharing one block"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        STestLibrary file;
        file.m_Instances = {{c.m_Name, c.m_Type, *c.m_Payload}};
        const std::vector<u8> image = BuildTestLibrary(file);
        const u64 requests = allocator.m_Requests, bytes = allocator.m_Bytes;
        CLogCapture log;
        STdfReadParams params;
        TdfReadParamsInit(&params, image.data(), image.size(), HashString(c.m_Name), c.m_Type);
        STdfReadResult result{nullptr, 0};
        EXPECT_EQ(TdfContextReadInstance(ctx, &params, &result), c.m_Error);
        TdfContextFree(ctx, result.m_Instance);
        EXPECT_LE(allocator.m_Requests - requests, 16u);
        EXPECT_LE(allocator.m_Bytes - bytes, 64u * image.size() + 65536u);
#if VD_LOG_ENABLED
        if (c.m_Error != E_TDF_ERROR_OK)
        {
            EXPECT_TRUE(log.Contains("zero-size elements") || log.Contains("more values to check"));
        }
#endif
    }
    TdfContextDestroy(ctx);
}
