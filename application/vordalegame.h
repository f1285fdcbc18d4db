// The game that VordaleKwy runs: the game-state machine over the game system manager, installed into
// the program's game hooks.
#pragma once

/// Installs the start-up services, the game object and the shutdown of the game states into the
/// program's hooks (ApplicationSetGameHooks).
void VordaleGameInstallHooks();
