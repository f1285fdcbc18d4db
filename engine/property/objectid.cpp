// Text form of object ids.
#include "engine/property/objectid.h"

#include <cstdio>

const char* SObjectID::ToString(char* text, size_t size) const
{
    if (!text || size == 0)
        return text;
    u64 value = GetValue();
    if (value == 0)
        std::snprintf(text, size, "(empty)");
    else
        std::snprintf(text, size, "%016llx", static_cast<unsigned long long>(value));
    return text;
}
