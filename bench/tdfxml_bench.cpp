// The TDF XML form on a 20 MiB document of instances of every member kind: the writer, and the two-pass
// reader beside one raw expat pass and pugixml parsing the same document in the same iterations.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchreport.h"
#include "libs/corelibs/base/log.h"
#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdftype.h"
#include "libs/tdf/tdfxml.h"
#include "libs/tdf/tests/tdftestlibrary.h"
#include "libs/tdf/tests/tdfxmlsample.h"

namespace
{
using namespace NTestTypes;

constexpr u64 DOCUMENT_BYTES = 20ull << 20;

/// A context with the all-kinds library and enough instances to make a 20 MiB document.
struct SBenchData
{
    std::vector<u8> m_Library = BuildTestLibrary(AllKindsLibrary());
    STdfContext* m_Context = TdfContextCreateDefault();
    SAllData m_Sample;
    std::vector<std::string> m_InstanceNames;
    std::vector<const char*> m_NamePointers;
    std::vector<u32> m_Types;
    std::vector<const void*> m_Instances;
    std::string m_Document;

    SBenchData()
    {
        TdfContextReadTypeLibraryEx(m_Context, m_Library.data(), m_Library.size(), 3);
        // Measure one instance, then repeat it under distinct names up to the document size.
        const std::string one = Write(1);
        const u64 per_instance = one.size() > 64 ? one.size() - 48 : one.size();
        Write(u32(DOCUMENT_BYTES / per_instance));
    }
    ~SBenchData() { TdfContextDestroy(m_Context); }

    std::string Write(u32 count)
    {
        m_InstanceNames.clear();
        for (u32 i = 0; i < count; ++i)
            m_InstanceNames.push_back("instance" + std::to_string(i));
        m_NamePointers.clear();
        for (const std::string& name : m_InstanceNames)
            m_NamePointers.push_back(name.c_str());
        m_Types.assign(count, ALL);
        m_Instances.assign(count, &m_Sample.m_All);
        CTdfXmlTextStream stream;
        TdfXmlWriteStream(m_Context, &stream, m_NamePointers.data(), m_Types.data(), m_Instances.data(), count);
        m_Document.assign(stream.GetText(), stream.GetSize());
        return m_Document;
    }
};

SBenchData& Data()
{
    static SBenchData s_Data;
    return s_Data;
}

// ---- Our writer and reader ----

u64 WriteDocument()
{
    SBenchData& data = Data();
    CTdfXmlTextStream stream;
    TdfXmlWriteStream(data.m_Context, &stream, data.m_NamePointers.data(), data.m_Types.data(),
                      data.m_Instances.data(), u32(data.m_Instances.size()));
    return stream.GetSize();
}

u64 ReadDocument()
{
    SBenchData& data = Data();
    CTdfXmlMemoryInStream stream(data.m_Document.data(), data.m_Document.size());
    void* image = nullptr;
    u64 size = 0;
    if (TdfXmlReadStream(data.m_Context, &stream, &image, &size, 1) != E_TDF_ERROR_OK)
        return 0;
    TdfContextFree(data.m_Context, image);
    return size;
}

// ---- Peers ----

struct SExpatCounts
{
    u64 m_Elements = 0;
    u64 m_TextBytes = 0;
};

void XMLCALL CountStart(void* user, const XML_Char*, const XML_Char**)
{
    ++static_cast<SExpatCounts*>(user)->m_Elements;
}
void XMLCALL CountEnd(void*, const XML_Char*) {}
void XMLCALL CountText(void* user, const XML_Char*, int length)
{
    static_cast<SExpatCounts*>(user)->m_TextBytes += u64(length);
}

// One raw expat pass over the document, fed in the reader's chunk size, with handlers that only count.
u64 ExpatPass()
{
    const std::string& xml = Data().m_Document;
    XML_Parser parser = XML_ParserCreate(nullptr);
    SExpatCounts counts;
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, &CountStart, &CountEnd);
    XML_SetCharacterDataHandler(parser, &CountText);
    const u64 chunk = 65535;
    for (u64 at = 0; at < xml.size(); at += chunk)
    {
        const u64 n = xml.size() - at < chunk ? xml.size() - at : chunk;
        XML_Parse(parser, xml.data() + at, int(n), at + n == xml.size());
    }
    XML_ParserFree(parser);
    return counts.m_Elements + counts.m_TextBytes;
}

bool PugixmlParse()
{
    const std::string& xml = Data().m_Document;
    pugi::xml_document document;
    return bool(document.load_buffer(xml.data(), xml.size()));
}

struct SStringWriter : pugi::xml_writer
{
    u64 m_Size = 0;
    std::string m_Text;
    void write(const void* data, size_t size) override { m_Text.append(static_cast<const char*>(data), size); }
};

// ---- Benchmarks ----

void BM_XmlWriteVsPugixmlSave(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_buffer(Data().m_Document.data(), Data().m_Document.size());
    RunPaired(
        state, [] { benchmark::DoNotOptimize(WriteDocument()); },
        [&document] {
            SStringWriter writer;
            document.save(writer, "    ");
            benchmark::DoNotOptimize(writer.m_Text.size());
        });
    state.SetBytesProcessed(i64(state.iterations()) * i64(Data().m_Document.size()));
}
BENCHMARK(BM_XmlWriteVsPugixmlSave)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XmlReadVsExpatPass(benchmark::State& state)
{
    RunPaired(
        state, [] { benchmark::DoNotOptimize(ReadDocument()); }, [] { benchmark::DoNotOptimize(ExpatPass()); });
    state.SetBytesProcessed(i64(state.iterations()) * i64(Data().m_Document.size()));
}
BENCHMARK(BM_XmlReadVsExpatPass)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XmlReadVsPugixml(benchmark::State& state)
{
    RunPaired(
        state, [] { benchmark::DoNotOptimize(ReadDocument()); }, [] { benchmark::DoNotOptimize(PugixmlParse()); });
}
BENCHMARK(BM_XmlReadVsPugixml)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    std::printf("Document: %.1f MiB, %zu instances\n", double(Data().m_Document.size()) / (1 << 20),
                Data().m_Instances.size());
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nTime relative to the peer in the same iterations (median; below 1.00 is faster):\n");
    const char* const names[][2] = {
        {"BM_XmlWriteVsPugixmlSave", "XML writer vs pugixml saving the same document"},
        {"BM_XmlReadVsExpatPass", "two-pass XML read vs one raw expat pass"},
        {"BM_XmlReadVsPugixml", "two-pass XML read vs pugixml parse"},
    };
    for (const auto& name : names)
        std::printf("  %-72s %.2fx\n", name[1], reporter.Ratio(name[0]));

    // Speed targets are throughput relative to one raw expat pass: the whole read runs two passes.
    const double whole = reporter.Ratio("BM_XmlReadVsExpatPass");
    std::printf("\nTargets (throughput relative to one raw expat pass):\n");
    PrintTarget("each reader pass (half of the two-pass read)", whole > 0 ? 2.0 / whole : 0.0, 0.85, false);
    PrintTarget("whole two-pass read", whole > 0 ? 1.0 / whole : 0.0, 0.40, false);
    return 0;
}
