// Registration of the road manager as the game system manager's "CRoadManager" system.
#pragma once

class CRoadManager;

/// Told of the road manager the creator made, and of null before the creator destroys it.
typedef void (*RoadManagerInstallFunc)(CRoadManager* manager);

/// Installs the creator of "CRoadManager"; `install` (may be null) is told when the manager comes and
/// goes, so that the loading states drive its load queue exactly while it exists.
void RoadsRegisterSystem(RoadManagerInstallFunc install);
