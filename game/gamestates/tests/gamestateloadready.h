// Test helper: the loading status of a world that is ready.
#pragma once

#include "game/gamestates/gamestateloadstatus.h"

/// The player's character stands with its controller; nothing loads or spawns.
inline SLoadingStatus ReadyWorld()
{
    SLoadingStatus status;
    status.m_CharacterExists = true;
    status.m_HasController = true;
    return status;
}
