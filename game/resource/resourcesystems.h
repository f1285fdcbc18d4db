// The application-system creators of the data road: the resource loader manager and the world manager.
#pragma once

/// Puts the creators of "CResourceLoaderManager" and "CWorldManager" in for the game-system manager's
/// do-nothing ones.
void ResourceRegisterSystems();
