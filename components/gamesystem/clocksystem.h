// Registration of the engine clock as the game system manager's "CClock" core system.
#pragma once

/// Installs the creator of the engine clock (`Base::CClock`) for the listed system "CClock".
void ClockRegisterSystem();
