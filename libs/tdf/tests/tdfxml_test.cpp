// Tests of the TDF XML form: the writer's text and layout, the reader's errors, values and defaults,
// instances written and read back for every member kind, and conversion of instances between types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "libs/corelibs/file/file.h"
#include "libs/tdf/tdftype.h"
#include "libs/tdf/tdfxml.h"
#include "libs/tdf/tests/tdfwritefixture.h"
#include "libs/tdf/tests/tdfxmlsample.h"

namespace
{
using namespace NTestTypes;

std::string Text(const CTdfXmlTextStream& stream)
{
    return std::string(stream.GetText(), stream.GetSize());
}

struct STdfXmlFixture : STdfImageFixture
{
    /// The document of the instances written to a character stream.
    std::string WriteXml(std::vector<const char*> names, std::vector<u32> hashes, std::vector<const void*> values,
                         ETdfError expected = E_TDF_ERROR_OK, i32 indent = 4)
    {
        CTdfXmlTextStream stream;
        STdfXmlWriteDesc desc;
        TdfXmlWriteDescInit(&desc, names.data(), hashes.data(), values.data(), u32(names.size()));
        desc.m_OutStream = &stream;
        desc.m_IndentStep = indent;
        EXPECT_EQ(TdfXmlWrite(m_Ctx, desc), expected);
        return Text(stream);
    }

    /// Reads a document into an image; the code in *out_error (expected OK when null).
    std::vector<u8> ReadXml(const std::string& xml, ETdfError* out_error = nullptr, i32 byte_order = 1)
    {
        CTdfXmlMemoryInStream stream(xml.data(), xml.size());
        void* image = nullptr;
        u64 size = 0;
        const ETdfError err = TdfXmlReadStream(m_Ctx, &stream, &image, &size, byte_order);
        if (out_error)
            *out_error = err;
        else
            EXPECT_EQ(err, E_TDF_ERROR_OK) << TdfGetErrorName(err);
        std::vector<u8> bytes;
        if (image)
        {
            bytes.assign(static_cast<u8*>(image), static_cast<u8*>(image) + size);
            TdfContextFree(m_Ctx, image);
        }
        else
        {
            EXPECT_EQ(size, 0u);
        }
        return bytes;
    }
};

// A document of one Vec instance whose root holds the given members.
std::string VecDocument(const std::string& members, const char* name = "v")
{
    return std::string("<tdf><instances><instance root=\"") + name + "\"><struct type=\"Vec\" name=\"" + name +
           "\" id=\"#0\">" + members + "</struct></instance></instances></tdf>";
}

// ---- Writer ---------------------------------------------------------------------------------------------

TEST_F(STdfXmlFixture, DocumentLayoutIdsAndBlocks)
{
    SNode tail{7, nullptr};
    SNode head{5, &tail};
    SNode second{9, &second}; // a pointer back to its own root uses the root's id
    const std::string xml = WriteXml({"head", "second"}, {NODE, NODE}, {&head, &second});
    char expected[1024];
    snprintf(expected, sizeof(expected),
             "<tdf>\n"
             "    <instances>\n"
             "        <instance root=\"head\">\n"
             "            <struct type=\"Node\" name=\"head\" id=\"#0\">\n"
             "                <member name=\"value\">5</member>\n"
             "                <member name=\"next\">#1</member>\n"
             "            </struct>\n"
             "            <pointer type=\"%x\" id=\"#1\">\n"
             "                <struct type=\"Node\">\n"
             "                    <member name=\"value\">7</member>\n"
             "                    <member name=\"next\">#2</member>\n"
             "                </struct>\n"
             "            </pointer>\n"
             "            <pointer type=\"%x\" id=\"#2\">\n"
             "            </pointer>\n"
             "        </instance>\n"
             "        <instance root=\"second\">\n"
             "            <struct type=\"Node\" name=\"second\" id=\"#3\">\n"
             "                <member name=\"value\">9</member>\n"
             "                <member name=\"next\">#3</member>\n"
             "            </struct>\n"
             "        </instance>\n"
             "    </instances>\n"
             "</tdf>\n",
             NODE, NODE);
    EXPECT_EQ(xml, expected);

    // Indent step 0: every line starts in the first column.
    const std::string flat = WriteXml({"head"}, {NODE}, {&head}, E_TDF_ERROR_OK, 0);
    EXPECT_EQ(flat.find("\n "), std::string::npos);
    EXPECT_NE(flat.find("<member name=\"value\">5</member>\n<member"), std::string::npos);
}

TEST_F(STdfXmlFixture, ValuesAreWrittenInTheirTextForms)
{
    SAll all{};
    all.u64v = 0xFFFFFFFFFFFFFFFFull;
    all.i8v = -128;
    all.i64v = INT64_MIN;
    all.f32v = 1.5f;
    all.f64v = 1234.56789012;
    all.colour = 7;
    all.bits = u8(0x5 | (17 << 3)); // a = -3 (3 bits signed), b = 17
    all.str = "q\"b\\<>&'";
    all.hash32 = 0xBEEF;
    TdfWriteHash48(all.hash48, 0x123456789ABCull);
    const std::string xml = WriteXml({"all"}, {ALL}, {&all});
    struct SCase
    {
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"<member name=\"u64v\">18446744073709551615</member>", "the largest u64 in full, 20 digits"},
        {"<member name=\"i8v\">-128</member>", "the smallest int8"},
        {"<member name=\"i64v\">-9223372036854775808</member>", "the smallest int64"},
        {"<member name=\"f32v\">1.5</member>", "a float widened to double"},
        {"<member name=\"f64v\">1234.56789</member>", "a double keeps nine digits in a document"},
        {"<member name=\"colour\">(7)</member>", "an enum value without an entry: the number alone"},
        {"<member name=\"a\">-3</member>", "a signed bit field is sign-extended"},
        {"<member name=\"b\">17</member>", "an unsigned bit field"},
        {"<member name=\"str\">\"q\\&quot;b\\\\&lt;&gt;&amp;&apos;\"</member>", "string escapes"},
        {"<member name=\"hash32\">beef</member>", "a string hash in lower-case hexadecimal"},
        {"<member name=\"hash48\">123456789abc</member>", "a 6-byte hash as one 48-bit value"},
        {"<member name=\"inlstr\">\n", "an inline array member opens on its own line"},
        {"<inline_array>\"\" \"\" </inline_array>", "null strings are written as empty quoted strings"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NE(xml.find(c.m_Text), std::string::npos) << xml;
    }
    all.colour = 2;
    EXPECT_NE(WriteXml({"all"}, {ALL}, {&all}).find("<member name=\"colour\">Green(2)</member>"), std::string::npos);
}

TEST_F(STdfXmlFixture, NullPointersAndSharedData)
{
    SAll all{};
    SVec shared_vec{1, 2, 3};
    SPair pair{&shared_vec, &shared_vec};
    std::string xml = WriteXml({"pair", "all"}, {PAIR, ALL}, {&pair, &all});
    // Two pointers to one target: one block, one id.
    EXPECT_NE(xml.find("<member name=\"a\">#1</member>"), std::string::npos);
    EXPECT_NE(xml.find("<member name=\"b\">#1</member>"), std::string::npos);
    EXPECT_EQ(xml.find("id=\"#2\"", xml.find("instance root=\"all\"")) != std::string::npos, true);
    char vec_block[64];
    snprintf(vec_block, sizeof(vec_block), "<pointer type=\"%x\" id=\"#1\">", VEC);
    EXPECT_NE(xml.find(vec_block), std::string::npos);
    // A null pointer: a reference and an empty block typed by the target; a null deferred pointer names "void".
    char node_block[64];
    snprintf(node_block, sizeof(node_block), "<pointer type=\"%x\" id=\"#3\">", NODE);
    EXPECT_NE(xml.find(node_block), std::string::npos) << xml;
    EXPECT_NE(xml.find("<pointer type=\"defe88ed\""), std::string::npos);
    // Empty arrays of one array type share one id and one empty block.
    const size_t first = xml.find("<member name=\"vecs\">#");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(xml.find("<array id="), std::string::npos);
}

TEST_F(STdfXmlFixture, OutputsAgreeAndWriteErrorsAreReported)
{
    SNode node{3, nullptr};
    const char* names[] = {"node"};
    const u32 types[] = {NODE};
    const void* values[] = {&node};
    const std::string streamed = WriteXml({"node"}, {NODE}, {&node});

    char path[] = "/tmp/tdfxmlXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    SFile* handle = nullptr;
    ASSERT_EQ(FileOpen(path, E_FILE_MODE_WRITE, &handle), E_FILE_OK);
    STdfXmlWriteDesc desc;
    TdfXmlWriteDescInit(&desc, names, types, values, 1);
    desc.m_FileHandle = handle;
    EXPECT_EQ(TdfXmlWrite(m_Ctx, desc), E_TDF_ERROR_OK);
    FileClose(handle);
    void* data = nullptr;
    u64 size = 0;
    ASSERT_EQ(FileReadAll(path, AllocatorGetDefault(), &data, &size), E_FILE_OK);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), streamed);
    AllocatorFree(AllocatorGetDefault(), data);

    FILE* file = fopen(path, "w+");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(TdfXmlWriteFile(m_Ctx, file, names, types, values, 1), E_TDF_ERROR_OK);
    fclose(file);
    ASSERT_EQ(FileReadAll(path, AllocatorGetDefault(), &data, &size), E_FILE_OK);
    const std::string with_comments(static_cast<char*>(data), size);
    AllocatorFree(AllocatorGetDefault(), data);
    EXPECT_EQ(with_comments, "<!-- Type libraries loaded when this file was written: -->\n<!-- all kinds -->\n" + streamed);
    remove(path);

    // A device that takes no byte: both file outputs report the failed write.
    CLogCapture log;
    FILE* full = fopen("/dev/full", "w");
    if (full)
    {
        EXPECT_EQ(TdfXmlWriteFile(m_Ctx, full, names, types, values, 1), E_TDF_ERROR_IO_ERROR);
        fclose(full);
    }
    SFile* full_handle = nullptr;
    if (FileOpen("/dev/full", E_FILE_MODE_WRITE, &full_handle) == E_FILE_OK)
    {
        desc.m_FileHandle = full_handle;
        EXPECT_EQ(TdfXmlWrite(m_Ctx, desc), E_TDF_ERROR_IO_ERROR);
        FileClose(full_handle);
    }
}

TEST_F(STdfXmlFixture, MissingInstanceTypeStopsTheWrite)
{
    CLogCapture log;
    SVec v{};
    const std::string xml = WriteXml({"v"}, {0x12345678}, {&v}, E_TDF_ERROR_TYPE_NOT_FOUND);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("No type with hash 0x12345678 found."));
#endif
    EXPECT_NE(xml.find("<instance root=\"v\">"), std::string::npos);
    EXPECT_EQ(xml.find("</instance>"), std::string::npos);

    // A deferred pointer whose target type the context lacks.
    SAll all{};
    SVec target{};
    all.deferred = {&target, 0xABCDEF12, 0};
    WriteXml({"all"}, {ALL}, {&all}, E_TDF_ERROR_UNRESOLVED_TYPES);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("The type 0xABCDEF12 was not loaded into the context"));
#endif
}

// ---- Written and read back --------------------------------------------------------------------------

void ExpectSameAll(const SAll& read, const SAll& a, bool exact_doubles)
{
    EXPECT_EQ(read.u8v, a.u8v);
    EXPECT_EQ(read.i8v, a.i8v);
    EXPECT_EQ(read.u16v, a.u16v);
    EXPECT_EQ(read.i16v, a.i16v);
    EXPECT_EQ(read.u32v, a.u32v);
    EXPECT_EQ(read.i32v, a.i32v);
    EXPECT_EQ(read.u64v, a.u64v);
    EXPECT_EQ(read.i64v, a.i64v);
    EXPECT_EQ(read.f32v, a.f32v);
    if (exact_doubles)
        EXPECT_EQ(read.f64v, a.f64v);
    else
        EXPECT_NEAR(read.f64v, a.f64v, 1e-5);
    EXPECT_EQ(read.colour, a.colour);
    EXPECT_EQ(read.bits, a.bits);
    EXPECT_EQ(read.bits2, a.bits2);
    EXPECT_EQ(read.hash32, a.hash32);
    EXPECT_EQ(TdfReadHash48(read.hash48), TdfReadHash48(a.hash48));
    EXPECT_EQ(read.hash64, a.hash64);
    EXPECT_STREQ(read.str, a.str);
    ASSERT_NE(read.node, nullptr);
    EXPECT_EQ(read.node->value, 42);
    ASSERT_NE(read.node->next, nullptr);
    EXPECT_EQ(read.node->next->value, -5);
    EXPECT_EQ(read.node->next->next, nullptr);
    ASSERT_EQ(read.vecs.m_Count, 2u);
    const SVec* vecs = static_cast<const SVec*>(read.vecs.m_Data);
    EXPECT_EQ(vecs[1].z, 6.0f);
    ASSERT_EQ(read.names.m_Count, 3u);
    const char* const* names = static_cast<const char* const*>(read.names.m_Data);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_STREQ(names[i], static_cast<const char* const*>(a.names.m_Data)[i]);
    EXPECT_EQ(read.inl[0].z, a.inl[0].z);
    EXPECT_EQ(read.inl[1].x, 3.0f);
    EXPECT_STREQ(read.inlstr[0], "first");
    ASSERT_NE(read.inlstr[1], nullptr); // a null string comes back as an empty one
    EXPECT_STREQ(read.inlstr[1], "");
    EXPECT_EQ(read.deferred.m_TypeHash, VEC);
    ASSERT_NE(read.deferred.m_Data, nullptr);
    EXPECT_EQ(static_cast<const SVec*>(read.deferred.m_Data)->y, 8.0f);
    EXPECT_EQ(read.nested.value, 11);
    ASSERT_NE(read.nested.next, nullptr);
    EXPECT_EQ(read.nested.next->value, -5);
    EXPECT_EQ(read.nested.next, read.node->next); // one target, reached from two pointers: one copy
    ASSERT_EQ(read.ints.m_Count, 3u);
    EXPECT_EQ(static_cast<const i32*>(read.ints.m_Data)[2], 2147483647);
}

TEST_F(STdfXmlFixture, EveryMemberKindReadsBackAsWritten)
{
    struct SCase
    {
        u32 m_ArrayReferences;
        i32 m_Indent;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, 4, "arrays by reference, default layout"},
        {0, 4, "arrays inline"},
        {1, 0, "no indentation, as the conversion writes"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        TdfContextSetXmlArrayReferences(m_Ctx, c.m_ArrayReferences);
        SAllData data;
        const std::string xml = WriteXml({"all", "vec"}, {ALL, VEC}, {&data.m_All, &data.m_Vecs[1]},
                                         E_TDF_ERROR_OK, c.m_Indent);
        const std::vector<u8> image = ReadXml(xml);
        ASSERT_FALSE(image.empty()) << xml;
        const STdfHeader header = Header(image);
        EXPECT_EQ(header.m_Version, 4u);
        EXPECT_EQ(header.m_InstanceCount, 2u);
        EXPECT_EQ(header.m_TotalSize, image.size());
        EXPECT_EQ(Payload(image, 0).first % 16, 0u);
        EXPECT_EQ(Payload(image, 1).first % 16, 0u);
        SAll* read = static_cast<SAll*>(Read(image, "all", ALL));
        ASSERT_NE(read, nullptr);
        ExpectSameAll(*read, data.m_All, false);
        TdfContextFree(m_Ctx, read);
        SVec* vec = static_cast<SVec*>(Read(image, "vec", VEC));
        ASSERT_NE(vec, nullptr);
        EXPECT_EQ(vec->y, 5.0f);
        TdfContextFree(m_Ctx, vec);
    }
    TdfContextSetXmlArrayReferences(m_Ctx, 1);
}

TEST_F(STdfXmlFixture, SwappedByteOrderAndPointersToTheRoot)
{
    SSelf self{&self};
    const std::string xml = WriteXml({"self"}, {SELF}, {&self});
    const std::vector<u8> swapped = ReadXml(xml, nullptr, 0);
    ASSERT_GE(swapped.size(), 4u);
    EXPECT_EQ(TdfLoad32(swapped.data()), u32(TDF_HEADER_MAGIC_SWAPPED));
    const std::vector<u8> image = ReadXml(xml);
    EXPECT_EQ(TdfLoad32(image.data()), u32(TDF_HEADER_MAGIC));
    SSelf* read = static_cast<SSelf*>(Read(image, "self", SELF));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->self, read);
    TdfContextFree(m_Ctx, read);
}

TEST_F(STdfXmlFixture, FileInputsReadLikeStreams)
{
    SAllData data;
    const char* names[] = {"all"};
    const u32 types[] = {ALL};
    const void* values[] = {&data.m_All};
    char path[] = "/tmp/tdfxmlreadXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    FILE* file = fopen(path, "w+");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(TdfXmlWriteFile(m_Ctx, file, names, types, values, 1), E_TDF_ERROR_OK);
    const std::vector<u8> from_stream = ReadXml(WriteXml({"all"}, {ALL}, {&data.m_All}));

    struct SCase
    {
        bool m_Handle;
        const char* m_pWhy;
    };
    const SCase cases[] = {{false, "standard I/O file, read from its first byte"}, {true, "platform file handle"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        void* image = nullptr;
        u64 size = 0;
        if (c.m_Handle)
        {
            SFile* handle = nullptr;
            ASSERT_EQ(FileOpen(path, E_FILE_MODE_READ, &handle), E_FILE_OK);
            STdfXmlReadDesc desc;
            TdfXmlReadDescInit(&desc);
            desc.m_FileHandle = handle;
            EXPECT_EQ(TdfXmlRead(m_Ctx, desc, &image, &size), E_TDF_ERROR_OK);
            FileClose(handle);
        }
        else
        {
            EXPECT_EQ(TdfXmlReadFile(m_Ctx, file, &image, &size, 1), E_TDF_ERROR_OK);
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::vector<u8>(static_cast<u8*>(image), static_cast<u8*>(image) + size), from_stream);
        TdfContextFree(m_Ctx, image);
    }
    fclose(file);
    remove(path);
}

TEST_F(STdfXmlFixture, StringHashTextsTravelThroughTheLookup)
{
    STdfHashLookup* lookup = TdfHashLookupCreate(m_Ctx);
    ASSERT_NE(lookup, nullptr);
    const STdfType* hash_type = TdfContextFindType(m_Ctx, HASH32);
    ASSERT_NE(hash_type, nullptr);
    u8 bytes[8] = {};
    ASSERT_EQ(TdfHashLookupWriteStringHash(lookup, hash_type, "hello", bytes), E_TDF_ERROR_OK);
    SAllData data;
    data.m_All.hash32 = TdfLoad32(bytes);

    CTdfXmlTextStream stream;
    const char* names[] = {"all"};
    const u32 types[] = {ALL};
    const void* values[] = {&data.m_All};
    STdfXmlWriteDesc desc;
    TdfXmlWriteDescInit(&desc, names, types, values, 1);
    desc.m_OutStream = &stream;
    desc.m_HashLookup = lookup;
    ASSERT_EQ(TdfXmlWrite(m_Ctx, desc), E_TDF_ERROR_OK);
    std::string xml = Text(stream);
    char written[64];
    snprintf(written, sizeof(written), "<member name=\"hash32\">\"hello\":%x</member>", data.m_All.hash32);
    const size_t at = xml.find(written);
    ASSERT_NE(at, std::string::npos) << xml;

    // The text alone: the reader hashes it through the lookup.
    xml.replace(at, strlen(written), "<member name=\"hash32\">\"hello\":</member>");
    CTdfXmlMemoryInStream in(xml.data(), xml.size());
    STdfXmlReadDesc read_desc;
    TdfXmlReadDescInit(&read_desc);
    read_desc.m_InStream = &in;
    read_desc.m_HashLookup = lookup;
    void* image = nullptr;
    u64 size = 0;
    ASSERT_EQ(TdfXmlRead(m_Ctx, read_desc, &image, &size), E_TDF_ERROR_OK);
    const std::vector<u8> bytes_read(static_cast<u8*>(image), static_cast<u8*>(image) + size);
    TdfContextFree(m_Ctx, image);
    SAll* read = static_cast<SAll*>(Read(bytes_read, "all", ALL));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->hash32, data.m_All.hash32);
    TdfContextFree(m_Ctx, read);
    TdfHashLookupDestroy(lookup);
}

// ---- Reader -----------------------------------------------------------------------------------------------

TEST_F(STdfXmlFixture, BadDocumentsAreRefusedWithTheirMessage)
{
    struct SCase
    {
        std::string m_Xml;
        ETdfError m_Result;
        const char* m_Message;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"<tdf><instances><foo/></instances></tdf>", E_TDF_ERROR_INVALID_XML, "line 1: Unexpected start tag foo",
         "an element outside the form"},
        {"<tdf><instances>", E_TDF_ERROR_INVALID_XML, "Parse error at line 1:", "a document that ends early"},
        {"<instances/>", E_TDF_ERROR_INVALID_XML, "Unexpected tag '<instances>', expected <tdf>", "wrong root"},
        {"<tdf>\n  text\n</tdf>", E_TDF_ERROR_INVALID_XML, "The document has no <instances> element",
         "no list of instances (once read as an image of zeros without a header)"},
        {"<tdf><instances/><instances/></tdf>", E_TDF_ERROR_INVALID_XML, "More than one <instances> element",
         "two lists of instances"},
        {VecDocument("<member name=\"x\">1</member><member name=\"y\">2</member>"), E_TDF_ERROR_INVALID_XML,
         "Member float.z in Vec is not set and has no default-value loaded!", "a member without default left out"},
        {VecDocument("<member name=\"x\">1</member><member name=\"x\">1</member>"), E_TDF_ERROR_INVALID_XML,
         "Duplicated member x", "a member given twice"},
        {VecDocument("<member name=\"x\">one</member>"), E_TDF_ERROR_INVALID_XML,
         "Could not parse \"one\" as float!", "a float that is no number"},
        {"<tdf><instances><instance root=\"v\"><struct type=\"Nope\" name=\"v\"/></instance></instances></tdf>",
         E_TDF_ERROR_INVALID_XML, "Unable to find type Nope", "a root type the context lacks"},
        {"<tdf><instances><instance root=\"v\"><struct type=\"Vec\" name=\"w\"/></instance></instances></tdf>",
         E_TDF_ERROR_INVALID_XML, "Instance name mismatch 'w' != 'v'", "root name differs"},
        {"<tdf><instances><instance><struct/></instance></instances></tdf>", E_TDF_ERROR_INVALID_XML,
         "'root' attribute missing", "instance without root"},
        {"<tdf><instances><instance root=\"n\"><struct type=\"Node\" name=\"n\"><member name=\"value\">1</member>"
         "<member name=\"next\">#1</member></struct></instance><instance root=\"n\"/></instances></tdf>",
         E_TDF_ERROR_INVALID_XML, "Duplicated instance name ('n')", "two instances of one name"},
        {"<tdf><instances><instance root=\"n\"><pointer type=\"a0000002\" id=\"#1\"><struct type=\"Node\">"
         "<member name=\"value\">2</member><member name=\"next\">#2</member></struct></pointer>"
         "<struct type=\"Node\" name=\"n\" id=\"#0\"><member name=\"value\">1</member>"
         "<member name=\"next\">#1</member></struct></instance></instances></tdf>",
         E_TDF_ERROR_BUFFER_OVERRUN, nullptr, "a block before its first reference runs past the measured size"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        CAssertRecorder recorder; // the overrun case trips the stream's check
        ETdfError err = E_TDF_ERROR_OK;
        EXPECT_TRUE(ReadXml(c.m_Xml, &err).empty());
        EXPECT_EQ(err, c.m_Result) << TdfGetErrorName(err);
#if VD_LOG_ENABLED
        if (c.m_Message)
        {
            EXPECT_TRUE(log.Contains(c.m_Message)) << (log.Lines().empty() ? "" : log.Lines().back());
        }
#endif
    }
}

TEST_F(STdfXmlFixture, ScalarRangesAndTheirMessages)
{
    struct SCase
    {
        const char* m_Member;
        const char* m_Text;
        const char* m_Message; // null: accepted
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"i8v", "127", nullptr, "largest int8"},
        {"i8v", "128", "Value in scalar with size 1 is 128, this is bigger than 1 bytes!", "int8 above"},
        {"i8v", "-129", "Value in scalar with size 1 is -129, this is bigger than 1 bytes!", "int8 below"},
        {"i8v", "x1", "Could not parse \"x1\" as signed scalar!", "not a number"},
        {"u16v", "70000", "Value in scalar with size 2 is 70000, this is bigger than 2 bytes!", "uint16 above"},
        {"u32v", "-1", nullptr, "a negative uint32 wraps to 0xFFFFFFFF"},
        {"u32v", "4294967296", "Could not parse \"4294967296\" as unsigned scalar!", "uint32 above 32 bits"},
        {"u64v", "18446744073709551616", "Could not parse \"18446744073709551616\" as uint64!", "uint64 above"},
        {"a", "-4", nullptr, "a 3-bit signed field takes -4"},
        {"a", "4", "Value in bit field with size 1 is 4, this is bigger than 1 bytes!", "and refuses 4"},
        {"b", "31", nullptr, "a 5-bit unsigned field takes 31"},
        {"b", "32", "Value in bit field with size 1 is 32, this is bigger than 1 bytes!", "and refuses 32"},
        {"colour", "Gr", nullptr, "an enum name matched by its beginning"},
        {"colour", "Blue", "Expected an enum with format Name(Value) but got \"Blue\"", "an unknown enum name"},
        {"str", "\"a\" \"b\"", "Junk-char (\") after string.", "a second string after the first"},
        {"str", "a\"", "Non-space char (a) before string!", "text before the quote"},
        {"hash32", "\"text\":", "Reading StringHash failed, no hash found and no hash lookup available",
         "a hash given by text alone needs a lookup"},
    };
    SAllData data;
    const std::string xml = WriteXml({"all"}, {ALL}, {&data.m_All});
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::string open = std::string("<member name=\"") + c.m_Member + "\">";
        const size_t at = xml.find(open);
        ASSERT_NE(at, std::string::npos);
        const size_t end = xml.find("</member>", at);
        std::string changed = xml;
        changed.replace(at + open.size(), end - at - open.size(), c.m_Text);
        CLogCapture log;
        ETdfError err = E_TDF_ERROR_OK;
        const std::vector<u8> image = ReadXml(changed, &err);
        if (!c.m_Message)
        {
            ASSERT_EQ(err, E_TDF_ERROR_OK);
            SAll* read = static_cast<SAll*>(Read(image, "all", ALL));
            ASSERT_NE(read, nullptr);
            if (std::string(c.m_Member) == "u32v")
            {
                EXPECT_EQ(read->u32v, 0xFFFFFFFFu);
            }
            if (std::string(c.m_Member) == "a")
            {
                EXPECT_EQ(i32(read->bits << 29) >> 29, -4);
            }
            if (std::string(c.m_Member) == "colour")
            {
                EXPECT_EQ(read->colour, 2u);
            }
            TdfContextFree(m_Ctx, read);
            continue;
        }
        EXPECT_EQ(err, E_TDF_ERROR_INVALID_XML);
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Contains(c.m_Message)) << (log.Lines().empty() ? "" : log.Lines().back());
#endif
    }
}

TEST_F(STdfXmlFixture, ReaderAcceptsCaseUnknownMembersAndAnyOrder)
{
    const std::string xml = "<TDF><Instances><INSTANCE ROOT=\"v\"><Struct Type=\"Vec\" Name=\"v\">"
                            "<member name=\"unknown\">whatever</member>"
                            "<MEMBER name=\"z\">3</MEMBER><member NAME=\"y\">  2 </member><member name=\"x\">1</member>"
                            "</Struct></INSTANCE></Instances></TDF>";
    const std::vector<u8> image = ReadXml(xml);
    SVec* v = static_cast<SVec*>(Read(image, "v", VEC));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->x, 1.0f);
    EXPECT_EQ(v->y, 2.0f);
    EXPECT_EQ(v->z, 3.0f);
    TdfContextFree(m_Ctx, v);
    // Type and member names keep their case.
    ETdfError err = E_TDF_ERROR_OK;
    CLogCapture log;
    EXPECT_TRUE(ReadXml("<tdf><instances><instance root=\"v\"><struct type=\"vec\" name=\"v\"/></instance>"
                        "</instances></tdf>",
                        &err)
                    .empty());
    EXPECT_EQ(err, E_TDF_ERROR_INVALID_XML);
}

TEST_F(STdfXmlFixture, StructsWithoutReferencesEndWithAnEmptyChain)
{
    const std::vector<u8> image = ReadXml(VecDocument("<member name=\"x\">1</member><member name=\"y\">2</member>"
                                                      "<member name=\"z\">3</member>"));
    const auto payload = Payload(image);
    EXPECT_EQ(payload.second, 12u);
    EXPECT_EQ(TdfLoad32(image.data() + payload.first + payload.second), 0u);
}

TEST_F(STdfXmlFixture, OversizedTextIsRefused)
{
    // One element's text beyond the reader's limit: refused with a message, nothing allocated for it.
    std::string xml = VecDocument("<member name=\"x\">");
    const size_t at = xml.find("<member name=\"x\">") + 17;
    std::string big(TDF_XML_MAX_TEXT_SIZE + 16, '1');
    xml.insert(at, big + "</member>");
    CLogCapture log;
    ETdfError err = E_TDF_ERROR_OK;
    EXPECT_TRUE(ReadXml(xml, &err).empty());
    EXPECT_EQ(err, E_TDF_ERROR_INVALID_XML);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("The text of one element is longer than"));
#endif
}

TEST_F(STdfXmlFixture, DamagedDocumentsNeverCrashTheReader)
{
    // Every kind of member, then the document cut short and changed byte by byte: each read ends with a
    // result and nothing is left allocated (the sanitizer build checks every access).
    SAllData data;
    TdfContextSetXmlArrayReferences(m_Ctx, 0);
    const std::string inline_arrays = WriteXml({"all", "vec"}, {ALL, VEC}, {&data.m_All, &data.m_Vecs[0]});
    TdfContextSetXmlArrayReferences(m_Ctx, 1);
    const std::string by_reference = WriteXml({"all", "vec"}, {ALL, VEC}, {&data.m_All, &data.m_Vecs[0]});
    const char replacements[] = {'#', '"', '<', '>', '/', '-', '9', 'x', ' ', '\\', '(', '0'};
    u32 seed = 12345;
    CLogCapture log;
    CAssertRecorder recorder;
    for (const std::string* original : {&inline_arrays, &by_reference})
    {
        for (u32 round = 0; round < 300; ++round)
        {
            std::string damaged = *original;
            seed = seed * 1664525u + 1013904223u;
            const size_t at = seed % damaged.size();
            if (round % 10 == 0)
                damaged.resize(at);
            else
                damaged[at] = replacements[(seed >> 16) % sizeof(replacements)];
            ETdfError err = E_TDF_ERROR_OK;
            const std::vector<u8> image = ReadXml(damaged, &err);
            if (err == E_TDF_ERROR_OK)
            {
                EXPECT_FALSE(image.empty());
            }
        }
    }
}

TEST(TdfXmlEmptyElementsTest, ArraysOfZeroSizeElementsAreWrittenOnlyUpToTheBound)
{
    // An array of zero-size elements with a count from the data once had the writer put out one element per
    // count (gigabytes of text for a kilobyte file). Past the bound the write stops before the first element.
    constexpr u32 EMPTY = 0xD1000001, EMPTIES = 0xD1000002;
    STestLibrary lib;
    lib.m_Types = {{TDF_TYPE_STRUCT, 0, 1, EMPTY, "Empty", 0, 0, 0, 0, 0, {}, {}},
                   {TDF_TYPE_ARRAY, 16, 8, EMPTIES, "Empties", 0, 0, EMPTY, 0, 0, {}, {}}};
    const std::vector<u8> library = BuildTestLibrary(lib);
    STdfContext* context = TdfContextCreateDefault();
    ASSERT_EQ(TdfContextReadTypeLibraryEx(context, library.data(), library.size(), 3), E_TDF_ERROR_OK);
    const char* names[] = {"empties"};
    const u32 types[] = {EMPTIES};
    u8 nothing = 0;
    for (bool references : {false, true})
        for (u32 count : {TDF_MAX_EMPTY_ELEMENTS, TDF_MAX_EMPTY_ELEMENTS + 1, 0xFFFFFFFFu})
        {
            SCOPED_TRACE(testing::Message() << count << " elements, arrays as references " << references);
            context->m_XmlArrayReferences = references;
            const STdfArrayRecord array = {&nothing, count, 0};
            const void* values[] = {&array};
            CTdfXmlTextStream stream;
            STdfXmlWriteDesc desc;
            TdfXmlWriteDescInit(&desc, names, types, values, 1);
            desc.m_OutStream = &stream;
            CLogCapture log;
            const bool allowed = count <= TDF_MAX_EMPTY_ELEMENTS;
            EXPECT_EQ(TdfXmlWrite(context, desc), allowed ? E_TDF_ERROR_OK : E_TDF_ERROR_OUT_OF_RANGE);
            const std::string xml = Text(stream);
            size_t elements = 0;
            for (size_t at = xml.find("type=\"Empty\""); at != std::string::npos;
                 at = xml.find("type=\"Empty\"", at + 1))
                ++elements;
            EXPECT_EQ(elements, allowed ? count : 0u);
        }
    TdfContextDestroy(context);
}

TEST(TdfXmlStrideTest, ArrayElementsAreWrittenAtTheStrideTheCheckUses)
{
    // A file's own struct may give a size that is no multiple of its alignment (12 bytes aligned to 8).
    // Its array elements stand 16 bytes apart, as the payload check and relocation walk them; writing
    // them 12 bytes apart read a half-relocated text pointer (a converted file crashed this way).
    constexpr u32 PAD = 0xD0000001, PADS = 0xD0000002;
    const u32 str = BuiltinHash("String"), i32h = BuiltinHash("int32");
    STestLibrary lib;
    lib.m_Types = {{TDF_TYPE_STRUCT, 12, 8, PAD, "Pad", 0x8000, 0, 0, 0, 0, {{"text", str, 8, 0}, {"n", i32h, 4, 8}}, {}},
                   {TDF_TYPE_ARRAY, 16, 8, PADS, "Pads", 0x8000, 0, PAD, 0, 0, {}, {}}};
    const std::vector<u8> library = BuildTestLibrary(lib);
    STdfContext* context = TdfContextCreateDefault();
    ASSERT_EQ(TdfContextReadTypeLibraryEx(context, library.data(), library.size(), 3), E_TDF_ERROR_OK);
    EXPECT_EQ(TdfTypeGetElementStride(TdfContextFindType(context, PAD)), 16u);

    struct SPad
    {
        const char* m_Text;
        i32 m_N;
    };
    static_assert(sizeof(SPad) == 16, "elements stand 16 bytes apart");
    const SPad pads[2] = {{"first", 11}, {"second", 22}};
    const STdfArrayRecord array = {(void*)pads, 2, 0};
    const char* names[] = {"pads"};
    const u32 types[] = {PADS};
    const void* values[] = {&array};
    CTdfXmlTextStream stream;
    STdfXmlWriteDesc desc;
    TdfXmlWriteDescInit(&desc, names, types, values, 1);
    desc.m_OutStream = &stream;
    ASSERT_EQ(TdfXmlWrite(context, desc), E_TDF_ERROR_OK);
    const std::string xml = Text(stream);
    EXPECT_NE(xml.find("\"second\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(">22<"), std::string::npos) << xml;
    TdfContextDestroy(context);
}

// ---- Defaults and conversion ------------------------------------------------------------------------------

constexpr u32 CFG_V1 = 0xC0000001, CFG_V2 = 0xC0000002;

// Cfg as an older library had it: {i32 a; i32 b; f64 d}, and as the context has it now: {f64 d; i32 b; i32 c
// (default 7); i32 a; i32 e (default 5)}.
STestLibrary CfgLibrary(bool newer)
{
    const u32 i32h = BuiltinHash("int32"), f64h = BuiltinHash("double");
    STestLibrary lib;
    lib.m_Description = newer ? "cfg new" : "cfg old";
    if (!newer)
        lib.m_Types = {{TDF_TYPE_STRUCT, 16, 8, CFG_V1, "Cfg", 0x8003, 0, 0, 0, 0,
                        {{"a", i32h, 4, 0}, {"b", i32h, 4, 4}, {"d", f64h, 8, 8}}, {}}};
    else
        lib.m_Types = {{TDF_TYPE_STRUCT, 24, 8, CFG_V2, "Cfg", 0x8003, 0, 0, 0, 0,
                        {{"d", f64h, 8, 0},
                         {"b", i32h, 4, 8},
                         {"c", i32h, 4, 12, 0, TDF_MEMBER_FLAG_DEFAULT_VALUE, 7},
                         {"a", i32h, 4, 16},
                         {"e", i32h, 4, 20, 0, TDF_MEMBER_FLAG_DEFAULT_VALUE, 5}},
                        {}}};
    return lib;
}

struct SCfgOld
{
    i32 a, b;
    f64 d;
};
struct SCfgNew
{
    f64 d;
    i32 b, c, a, e;
};

TEST(TdfXmlConversionTest, InstancesOfAnotherTypeVersionConvertThroughTheForm)
{
    const std::vector<u8> old_library = BuildTestLibrary(CfgLibrary(false));
    const std::vector<u8> new_library = BuildTestLibrary(CfgLibrary(true));
    STdfContext* old_context = TdfContextCreateDefault();
    STdfContext* context = TdfContextCreateDefault();
    ASSERT_EQ(TdfContextReadTypeLibraryEx(old_context, old_library.data(), old_library.size(), 3), E_TDF_ERROR_OK);
    ASSERT_EQ(TdfContextReadTypeLibraryEx(context, new_library.data(), new_library.size(), 3), E_TDF_ERROR_OK);

    // A double that nine digits cannot hold: the conversion must not lose it.
    SCfgOld old_value{-3, 4, 0.1 + 1e-12};
    const char* names[] = {"cfg"};
    const u32 types[] = {CFG_V1};
    const void* values[] = {&old_value};
    u64 size = 0;
    ASSERT_EQ(TdfContextGetWriteSizeSimple(old_context, names, types, values, 1, &size), E_TDF_ERROR_OK);
    std::vector<u8> file(size);
    ASSERT_EQ(TdfContextWriteInstancesToBuffer(old_context, file.data(), size, names, types, values, 1, 1),
              E_TDF_ERROR_OK);

    CLogCapture log;
    STdfReadParams params;
    TdfReadParamsInit(&params, file.data(), file.size(), HashString("cfg"), CFG_V1);
    STdfReadResult result{nullptr, 0};
    ASSERT_EQ(TdfContextReadInstance(context, &params, &result), E_TDF_ERROR_OK);
    EXPECT_EQ(result.m_TypeHash, CFG_V2);
    const SCfgNew* converted = static_cast<const SCfgNew*>(result.m_Instance);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->a, -3);
    EXPECT_EQ(converted->b, 4);
    EXPECT_EQ(converted->c, 7);
    EXPECT_EQ(converted->e, 5);
    EXPECT_EQ(converted->d, 0.1 + 1e-12);
    TdfContextFree(context, result.m_Instance);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("It will be attempted to be converted using the bundled type library which is slow."));
    EXPECT_TRUE(log.Contains("\n  cfg old"));
#endif

    // In place there is no allocator to convert into.
    void* in_place = file.data() + STdfImageFixture::Payload(file).first;
    EXPECT_EQ(TdfContextReadInstanceInPlace(context, file.data(), file.size(), HashString("cfg"), CFG_V1, &in_place,
                                            u32(file.size())),
              E_TDF_ERROR_TYPE_NOT_FOUND);

    // A type count the file cannot hold sizes nothing: the conversion refuses it as a bad header before
    // allocating (an allocator that refuses large blocks would otherwise turn it into OUT_OF_MEMORY).
    static SAllocator capped = {
        [](SAllocator*, u64 block_size, u32 alignment) -> void* {
            return block_size > (64u << 20) ? nullptr : AllocatorAlloc(AllocatorGetDefault(), block_size, alignment);
        },
        [](SAllocator*, void* block) { AllocatorFree(AllocatorGetDefault(), block); }};
    STdfContext* capped_context = TdfContextCreate(&capped);
    ASSERT_EQ(TdfContextReadTypeLibraryEx(capped_context, new_library.data(), new_library.size(), 3), E_TDF_ERROR_OK);
    std::vector<u8> huge = file;
    const u32 type_count = 0x7FFFFFFF;
    std::memcpy(huge.data() + offsetof(STdfHeader, m_TypeCount), &type_count, sizeof(type_count));
    TdfReadParamsInit(&params, huge.data(), huge.size(), HashString("cfg"), CFG_V1);
    result = {nullptr, 0};
    EXPECT_EQ(TdfContextReadInstance(capped_context, &params, &result), E_TDF_ERROR_INVALID_HEADER);
    EXPECT_EQ(result.m_Instance, nullptr);

    // The file's own type claiming nearly 2 GB for a 16-byte payload is refused as a short payload before
    // any block is sized by it (a 679-byte file once asked for 3 GB this way).
    std::vector<u8> oversized = file;
    bool patched = false;
    for (size_t at = 8; at + 4 <= oversized.size() && !patched; at += 4)
    {
        u32 hash = 0, type_size = 0;
        std::memcpy(&hash, oversized.data() + at, 4);
        std::memcpy(&type_size, oversized.data() + at - 8, 4);
        if (hash == CFG_V1 && type_size == sizeof(SCfgOld))
        {
            const u32 claimed = 0x7FFFFFF0;
            std::memcpy(oversized.data() + at - 8, &claimed, 4);
            patched = true;
        }
    }
    ASSERT_TRUE(patched) << "the file lists its own Cfg type";
    TdfReadParamsInit(&params, oversized.data(), oversized.size(), HashString("cfg"), CFG_V1);
    result = {nullptr, 0};
    EXPECT_EQ(TdfContextReadInstance(capped_context, &params, &result), E_TDF_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(result.m_Instance, nullptr);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("is shorter than its type Cfg (2147483632 bytes)"));
#endif
    TdfContextDestroy(capped_context);

    TdfContextDestroy(old_context);
    TdfContextDestroy(context);
}
} // namespace
