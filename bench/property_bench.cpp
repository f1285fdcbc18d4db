// Property lookups in runtime blocks against std::unordered_map, and the simple XML parser against
// expat and pugixml on the same 20 MiB document; prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ulvcore/propertyconversion.h"
#include "engine/ulvcore/simplexmlparser.h"
#include "engine/ulvcore/stream.h"
#include "engine/ulvcore/tests/rtpcbuilder.h"

namespace
{
constexpr u32 PROPERTY_COUNT = 10000;

struct SLookupData
{
    std::vector<u32> m_Hashes; // in a shuffled order
    std::vector<u8> m_Sorted;
    std::vector<u8> m_Hashed;
    std::unordered_map<u32, i32> m_Map;

    SLookupData()
    {
        THashedPropertyContainer container;
        for (u32 i = 0; i < PROPERTY_COUNT; ++i)
        {
            u32 hash = HashString(("property_" + std::to_string(i)).c_str());
            container.GetOrInsertValue(hash).Set(i32(i));
            m_Map[hash] = i32(i);
            m_Hashes.push_back(hash);
        }
        ConvertToRuntimeContainer(m_Sorted, 0, container, "bench");
        BuildHashed();
        std::shuffle(m_Hashes.begin(), m_Hashes.end(), std::mt19937(7));
    }

    // A hashed table: every name within three slots of its start slot, with as few slots as allow it.
    void BuildHashed()
    {
        for (u32 slots = PROPERTY_COUNT + PROPERTY_COUNT / 4; slots <= 0xFFFF; slots += PROPERTY_COUNT / 8)
        {
            SRtpcNode root;
            root.m_Slots.resize(slots);
            bool placed_all = true;
            for (u32 hash : m_Hashes)
            {
                u32 slot = (hash >> 16) % slots;
                u32 probe = 0;
                while (probe < 4 && root.m_Slots[slot].m_Hash != 0)
                {
                    slot = slot + 1 == slots ? 0 : slot + 1;
                    ++probe;
                }
                if (probe == 4)
                {
                    placed_all = false;
                    break;
                }
                root.m_Slots[slot].m_Hash = hash;
                root.m_Slots[slot].m_Type = NVariant::T_VARIANT_INTEGER;
                root.m_Slots[slot].m_Value = u32(m_Map[hash]);
            }
            if (placed_all)
            {
                m_Hashed = CRtpcBuilder::Build(2, root);
                return;
            }
        }
    }
};

const SLookupData& Lookups()
{
    static const SLookupData s_Data;
    return s_Data;
}

void FindInBlock(benchmark::State& state, const std::vector<u8>& block)
{
    const SLookupData& data = Lookups();
    SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(block.data());
    i64 sum = 0;
    for (auto _ : state)
        for (u32 hash : data.m_Hashes)
            sum += root.FindProperty(hash).GetInt();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * data.m_Hashes.size());
}

void BM_FindPropertySorted(benchmark::State& state)
{
    FindInBlock(state, Lookups().m_Sorted);
}
BENCHMARK(BM_FindPropertySorted);

void BM_FindPropertyHashed(benchmark::State& state)
{
    FindInBlock(state, Lookups().m_Hashed);
}
BENCHMARK(BM_FindPropertyHashed);

void BM_UnorderedMapFind(benchmark::State& state)
{
    const SLookupData& data = Lookups();
    i64 sum = 0;
    for (auto _ : state)
        for (u32 hash : data.m_Hashes)
            sum += data.m_Map.find(hash)->second;
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * data.m_Hashes.size());
}
BENCHMARK(BM_UnorderedMapFind);

// A property file of about 20 MiB: objects with attributes, values, text and comments.
const std::string& Document()
{
    static const std::string s_Document = [] {
        std::string xml = "<?xml version=\"1.0\"?>\n<root>\n";
        for (u32 i = 0; xml.size() < 20u * 1024 * 1024; ++i)
        {
            xml += "  <object name=\"object_" + std::to_string(i) + "\" type=\"Camera\">\n";
            xml += "    <!-- object " + std::to_string(i) + " -->\n";
            xml += "    <value name=\"position\" type=\"vec\">1.5,2.25," + std::to_string(i) + "</value>\n";
            xml += "    <value name=\"label\" type=\"string\">some label text</value>\n";
            xml += "    <value name=\"enabled\" type=\"int\"/>\n";
            xml += "  </object>\n";
        }
        xml += "</root>\n";
        return xml;
    }();
    return s_Document;
}

class CCountingCallbacks : public CSimpleXMLParserCallbacks
{
public:
    void StartElement(const std::string&, const TXmlAttributes&) override { ++m_Elements; }
    i32 EndElement(const std::string&, const TXmlAttributes&, const std::string&) override { return 0; }
    i32 EmptyElement(const std::string&, const TXmlAttributes&) override
    {
        ++m_Elements;
        return 0;
    }
    u64 m_Elements = 0;
};

void BM_SimpleXMLParser(benchmark::State& state)
{
    const std::string& xml = Document();
    for (auto _ : state)
    {
        CRamStream stream(static_cast<const void*>(xml.data()), xml.size(), "bench.xml");
        CCountingCallbacks callbacks;
        CSimpleXMLParser parser;
        parser.Start(&stream, &callbacks);
        if (parser.GetState() != E_XML_STATE_FINISHED)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(callbacks.m_Elements);
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}
BENCHMARK(BM_SimpleXMLParser)->Unit(benchmark::kMillisecond);

void BM_Expat(benchmark::State& state)
{
    const std::string& xml = Document();
    for (auto _ : state)
    {
        u64 elements = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(
            parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<u64*>(data); },
            [](void*, const XML_Char*) {});
        if (XML_Parse(parser, xml.data(), int(xml.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("expat failed");
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

void BM_Pugixml(benchmark::State& state)
{
    const std::string& xml = Document();
    for (auto _ : state)
    {
        pugi::xml_document document;
        if (!document.load_buffer(xml.data(), xml.size()))
            state.SkipWithError("pugixml failed");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios printed after the run.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.iterations > 0)
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void PrintRatio(const char* ours, const char* peer)
    {
        if (m_Times.count(ours) && m_Times.count(peer) && m_Times[peer] > 0.0)
            std::printf("ratio %s / %s = %.2f\n", ours, peer, m_Times[ours] / m_Times[peer]);
    }
    std::map<std::string, double> m_Times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_FindPropertySorted", "BM_UnorderedMapFind");
    reporter.PrintRatio("BM_FindPropertyHashed", "BM_UnorderedMapFind");
    reporter.PrintRatio("BM_SimpleXMLParser", "BM_Expat");
    reporter.PrintRatio("BM_SimpleXMLParser", "BM_Pugixml");
    benchmark::Shutdown();
    return 0;
}
