// Tests of a region's animal types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/worldservices/regionanimaltypes.h"
#include "libs/corelibs/base/hash.h"

class CAnimalType
{
public:
    u8 m_TypeId;
    u32 m_NameHash;
};

namespace
{
class CFakeTypeTable : public IAnimalTypeTable
{
public:
    u32 GetCount() const override
    {
        ++m_Reads;
        return u32(m_Types.size());
    }
    const CAnimalType* Get(u32 index) const override { return &m_Types[index]; }
    u32 GetNameHash(u32 index) const override { return m_Types[index].m_NameHash; }
    void Add(const char* name) { m_Types.push_back({u8(m_Types.size()), HashString(name)}); }
    std::vector<CAnimalType> m_Types;
    mutable u32 m_Reads = 0;
};

std::vector<u8> Ids(const std::vector<const CAnimalType*>& list)
{
    std::vector<u8> ids;
    for (const CAnimalType* type : list)
        ids.push_back(type->m_TypeId);
    return ids;
}
} // namespace

TEST(CRegionAnimalTypes, TextIsResolvedInTextOrder)
{
    CFakeTypeTable table;
    table.Add("moose");
    table.Add("roe_deer");
    table.Add("wild_boar");
    struct SCase
    {
        const char* m_Text;
        std::vector<u8> m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"wild_boar moose", {2, 0}, "text order, not table order"},
        {"  \twild_boar \t\t moose\n ", {2, 0}, "runs of blanks and tabs count as one separator"},
        {"moose moose", {0, 0}, "a name given twice is listed twice"},
        {"moose bison roe_deer", {0, 1}, "unknown names are left out"},
        {"bison", {}, "no known name gives an empty list"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CRegionAnimalTypes region;
        region.m_AnimalTypesText = c.m_Text;
        EXPECT_EQ(Ids(region.GetAnimalTypes(&table)), c.m_Expected);
    }
}

TEST(CRegionAnimalTypes, TheFirstAnswerIsKept)
{
    CFakeTypeTable table;
    CRegionAnimalTypes empty;
    EXPECT_TRUE(empty.GetAnimalTypes(&table).empty());
    EXPECT_EQ(table.m_Reads, 0u) << "an empty text does not look at the table";

    CRegionAnimalTypes region;
    region.m_AnimalTypesText = "moose";
    const std::vector<const CAnimalType*>& first = region.GetAnimalTypes(&table);
    EXPECT_TRUE(first.empty()) << "the table was still empty";
    table.Add("moose");
    region.m_AnimalTypesText = "moose moose";
    EXPECT_EQ(&region.GetAnimalTypes(&table), &first);
    EXPECT_TRUE(region.GetAnimalTypes(&table).empty());
    EXPECT_TRUE(region.IsComputed());
}
