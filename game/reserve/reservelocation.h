// Where a reserve's location archive lives, shared by the reserve world and the data generator.
#pragma once

#include <string>

/// The folder of the reserves' location archives.
constexpr const char* RESERVE_LOCATION_FOLDER = "locations/reserves";

/// The location archive of a reserve: "locations/reserves/<reserve name>.blo".
inline std::string ReserveLocationArchivePath(const std::string& reserve_name)
{
    return std::string(RESERVE_LOCATION_FOLDER) + "/" + reserve_name + ".blo";
}

/// The name of the runtime-container entry inside a reserve's archive that places its objects.
inline std::string ReserveLocationObjectsEntry(const std::string& reserve_name)
{
    return std::string(RESERVE_LOCATION_FOLDER) + "/" + reserve_name + "/objects.blo";
}
