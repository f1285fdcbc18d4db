// Resolves a region's animal-type names.
#include "game/worldservices/regionanimaltypes.h"

#include <locale>

#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

const std::vector<const CAnimalType*>& CRegionAnimalTypes::GetAnimalTypes(const IAnimalTypeTable* table)
{
    if (m_AnimalTypes)
        return *m_AnimalTypes;
    m_AnimalTypes.emplace();
    std::vector<const CAnimalType*>& list = *m_AnimalTypes;
    if (m_AnimalTypesText.empty())
        return list;
    const std::locale locale;
    const std::string& text = m_AnimalTypesText;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && std::isspace(text[i], locale))
            ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(text[i], locale))
            ++i;
        if (i == start)
            continue;
        const std::string token = text.substr(start, i - start);
        const u32 hash = HashData(token.data(), token.size(), 0);
        HashStringRegister(hash, token.c_str());
        const u32 count = table ? table->GetCount() : 0;
        for (u32 t = 0; t < count; ++t)
            if (table->GetNameHash(t) == hash)
            {
                list.push_back(table->Get(t));
                break;
            }
    }
    return list;
}
