// Registration of the world services that run as application systems: the world clock, terrain sampling
// for projected effects, vegetation interaction and the multiplayer points of interest.
#pragma once

/// Installs the creators of "CWorldTime", "CProjectEffectToTerrain", "CVegetationInteraction" and
/// "CMultiplayerPOIManager" with the game system manager.
void WorldServicesRegisterSystems();
