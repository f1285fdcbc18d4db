// Starts the game headless on the build's sample data with quick boot, as the program does, and takes
// it down again: the file system, the stand-in systems the player's character needs and the start-up
// services.
#pragma once

#include <gtest/gtest.h>

#include "components/devtools/eventdebugger.h"
#include "components/filesystem/fssetup.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "components/system/assertcallback.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatefrontend.h"
#include "game/gamestates/gamestateobjects.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/reserve/reserveworld.h"
#include "game/resource/resourcesystems.h"
#include "game/ui/uimanager.h"
#include "libs/corelibs/base/assert.h"

/// Mounts the sample data, registers the stand-ins (the player's character needs the world, the network
/// manager, the character manager and the reserve world) and runs the start-up services with
/// "-quickboot"; asserts keep failing the running test. Fails the test when a step fails.
inline void QuickBootStart()
{
    char program[] = "VordaleKwy";
    char vfs_fs[] = "--vfs-fs";
    char data[] = VORDALE_DATA_DIR;
    char* vfs_argv[] = {program, vfs_fs, data};
    ASSERT_NE(nullptr, VfsSetup(nullptr, 3, vfs_argv));
    ResourceRegisterSystems();
    PhysicsRegisterSystem();
    InputRegisterSystems();
    UIRegisterSystem();
    LandscapeRegisterSystem();
    CharacterRegisterSystem();
    ReserveWorldRegisterSystem();
    OnlineRegisterSystems();
    GameWorldRegisterSystem();
    // The event debugger listens on a free port: other tests may run at the same time.
    GameStateSetEventDebuggerPort(0);
    const AssertHandler test_handler = AssertGetHandler();
    const char* argv[] = {"VordaleKwy", "-j1", "--disable-assert-dialog", "-quickboot"};
    ASSERT_TRUE(GameStartup(4, argv));
    AssertSetHandler(test_handler);
    ASSERT_NE(nullptr, CEventSystem::Instance);
}

/// After the game flow is gone: the start-up services, the file system, the creators and the switches.
inline void QuickBootStop()
{
    GameServicesShutdown();
    VfsShutdown();
    GameSystemClearCreatorFactories();
    EXPECT_EQ(nullptr, CEventSystem::Instance);
    CGameStateFrontend::SetQuickBoot(false);
    AssertCallbackResetForTests();
    CGameState::Reset();
    GameStateSetEventDebuggerPort(CEventDebugger::E_PORT);
}
