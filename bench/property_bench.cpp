// Property lookups in runtime blocks against std::unordered_map, and the simple XML parser against
// expat and pugixml on the same 20 MiB document, each pair timed in the same iterations.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/benchreport.h"
#include "engine/property/propertyconversion.h"
#include "engine/property/simplexmlparser.h"
#include "engine/property/stream.h"
#include "engine/property/tests/rtpcbuilder.h"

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

i64 FindAll(const std::vector<u8>& block)
{
    SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(block.data());
    i64 sum = 0;
    for (u32 hash : Lookups().m_Hashes)
        sum += root.FindProperty(hash).GetInt();
    return sum;
}

i64 FindAllInMap()
{
    const SLookupData& data = Lookups();
    i64 sum = 0;
    for (u32 hash : data.m_Hashes)
        sum += data.m_Map.find(hash)->second;
    return sum;
}

// Looks every name up once per iteration, against std::unordered_map in the same iterations.
void BM_FindPropertySorted(benchmark::State& state)
{
    RunPaired(
        state, [] { benchmark::DoNotOptimize(FindAll(Lookups().m_Sorted)); },
        [] { benchmark::DoNotOptimize(FindAllInMap()); });
}
BENCHMARK(BM_FindPropertySorted)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FindPropertyHashed(benchmark::State& state)
{
    RunPaired(
        state, [] { benchmark::DoNotOptimize(FindAll(Lookups().m_Hashed)); },
        [] { benchmark::DoNotOptimize(FindAllInMap()); });
}
BENCHMARK(BM_FindPropertyHashed)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

u64 ParseWithSimpleXMLParser()
{
    const std::string& xml = Document();
    CRamStream stream(static_cast<const void*>(xml.data()), xml.size(), "bench.xml");
    CCountingCallbacks callbacks;
    CSimpleXMLParser parser;
    parser.Start(&stream, &callbacks);
    return parser.GetState() == E_XML_STATE_FINISHED ? callbacks.m_Elements : 0;
}

u64 ParseWithExpat()
{
    const std::string& xml = Document();
    u64 elements = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(
        parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<u64*>(data); },
        [](void*, const XML_Char*) {});
    bool ok = XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok ? elements : 0;
}

bool ParseWithPugixml()
{
    const std::string& xml = Document();
    pugi::xml_document document;
    return bool(document.load_buffer(xml.data(), xml.size()));
}

// The 20 MiB document scanned and parsed by our parser (element events, attribute maps and texts)
// against expat (element events) and pugixml (a whole DOM) in the same iterations.
void BM_SimpleXMLParserVsExpat(benchmark::State& state)
{
    RunPaired(
        state, [] { benchmark::DoNotOptimize(ParseWithSimpleXMLParser()); },
        [] { benchmark::DoNotOptimize(ParseWithExpat()); });
}
BENCHMARK(BM_SimpleXMLParserVsExpat)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SimpleXMLParserVsPugixml(benchmark::State& state)
{
    RunPaired(
        state, [] { benchmark::DoNotOptimize(ParseWithSimpleXMLParser()); },
        [] { benchmark::DoNotOptimize(ParseWithPugixml()); });
}
BENCHMARK(BM_SimpleXMLParserVsPugixml)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nTime relative to the peer in the same iterations (median; below 1.00 is faster):\n");
    const char* const names[][2] = {
        {"BM_FindPropertySorted", "FindProperty, 10,000 properties, sorted layout vs std::unordered_map"},
        {"BM_FindPropertyHashed", "FindProperty, 10,000 properties, hashed layout vs std::unordered_map"},
        {"BM_SimpleXMLParserVsExpat", "simple XML parser vs expat, 20 MiB"},
        {"BM_SimpleXMLParserVsPugixml", "simple XML parser vs pugixml, 20 MiB"},
    };
    for (const auto& name : names)
        std::printf("  %-72s %.2fx\n", name[1], reporter.Ratio(name[0]));
    return 0;
}
