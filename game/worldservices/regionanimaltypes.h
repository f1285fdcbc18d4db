// The animal types a region names: its white-space separated text of type names, resolved once against
// the loaded reserve's animal-type table and kept for the region's life.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

class CAnimalType;

/// The reserve's animal-type table, in ascending type id order.
class IAnimalTypeTable
{
public:
    virtual ~IAnimalTypeTable() = default;
    virtual u32 GetCount() const = 0;
    virtual const CAnimalType* Get(u32 index) const = 0;
    /// Hashed name of the type at `index`.
    virtual u32 GetNameHash(u32 index) const = 0;
};

class CRegionAnimalTypes
{
public:
    /// The region's text of type names, as its properties give it.
    std::string m_AnimalTypesText;

    /// The types the text names, in text order, resolved against `table` on the first call (a null
    /// table counts as empty) and returned unchanged afterwards. Unknown names are left out.
    const std::vector<const CAnimalType*>& GetAnimalTypes(const IAnimalTypeTable* table);
    bool IsComputed() const { return m_AnimalTypes.has_value(); }

private:
    std::optional<std::vector<const CAnimalType*>> m_AnimalTypes;
};
