// The message-type name table.
#include "game/network/networkcomponent.h"

namespace
{
// Names of the message classes, by type id; the ids after these belong to message classes that are not
// part of this library yet and read "Unknown" until their names are entered here.
const char* const s_MessageTypeNames[NETWORK_MESSAGE_TYPE_COUNT] = {
    "Base",        "Damage",           "SetWorldTime",  "LoadingStarted",
    "LoadingDone", "AnimalPopulation", "AnimalSpawned", "AnimalDespawned",
};
} // namespace

const char* NetworkMessageTypeName(u32 type_id)
{
    if (type_id >= NETWORK_MESSAGE_TYPE_COUNT || !s_MessageTypeNames[type_id])
        return "Unknown";
    return s_MessageTypeNames[type_id];
}
