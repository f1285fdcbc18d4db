// Tests of the game system manager: creation order and slices, the singleton creator, initialisation
// rules and the exact reverse order of the teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/events/tdfsubscription.h"
#include "components/gamesystem/gamesystemlist.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/gamesystem/tests/logcapture.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::vector<std::string> s_Events;

// A system that records each call as "<Step> <Name>".
class CRecordingSystem : public Base::IAppSystem
{
public:
    explicit CRecordingSystem(const char* name) : m_Name(name) {}
    ~CRecordingSystem() override { s_Events.push_back(std::string("Destroy ") + m_Name); }
    const char* GetName() const override { return m_Name; }
    bool Init(const Base::SAppSystemStartup* params) override
    {
        m_Params = *params;
        s_Events.push_back(std::string("Init ") + m_Name);
        return false; // a failing Init still counts as initialised
    }
    bool PostInit() override
    {
        s_Events.push_back(std::string("PostInit ") + m_Name);
        return true;
    }
    void PreShutdown() override { s_Events.push_back(std::string("PreShutdown ") + m_Name); }
    void Shutdown() override { s_Events.push_back(std::string("Shutdown ") + m_Name); }
    Base::SAppSystemStartup m_Params;

private:
    const char* m_Name;
};

class CRecordingCreator : public Base::IAppSystemCreator
{
public:
    CRecordingCreator(const char* name, bool refuse) : m_Name(name), m_Refuse(refuse) {}
    Base::IAppSystem* Create() override
    {
        s_Events.push_back(std::string("Create ") + m_Name);
        return m_Refuse ? nullptr : new CRecordingSystem(m_Name);
    }
    void Destroy(Base::IAppSystem* system) override { delete system; }

private:
    const char* m_Name;
    bool m_Refuse;
};

std::string s_Refused;

Base::IAppSystemCreator* MakeRecordingCreator(const char* name)
{
    return new CRecordingCreator(name, s_Refused == name);
}

class CGameSystemManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        s_Refused.clear();
        u32 count = 0;
        const SGameSystemListEntry* core = GameSystemCoreList(&count);
        for (u32 i = 0; i < count; ++i)
            GameSystemSetCreatorFactory(core[i].m_Name, MakeRecordingCreator);
        const SGameSystemListEntry* game = GameSystemGameList(&count);
        for (u32 i = 0; i < count; ++i)
            GameSystemSetCreatorFactory(game[i].m_Name, MakeRecordingCreator);
    }
    void TearDown() override { GameSystemClearCreatorFactories(); }

    // Names of the listed systems of this build, core first.
    static std::vector<std::string> BuildNames(bool core, bool game)
    {
        std::vector<std::string> names;
        u32 count = 0;
        const SGameSystemListEntry* lists[2] = {core ? GameSystemCoreList(&count) : nullptr, nullptr};
        u32 counts[2] = {core ? count : 0, 0};
        if (game)
        {
            lists[1] = GameSystemGameList(&count);
            counts[1] = count;
        }
        for (u32 l = 0; l < 2; ++l)
            for (u32 i = 0; i < counts[l]; ++i)
                if (lists[l][i].m_Builds & GameSystemCurrentBuild())
                    names.push_back(lists[l][i].m_Name);
        return names;
    }
    static std::vector<std::string> EventsOf(const std::string& step)
    {
        std::vector<std::string> names;
        for (const std::string& e : s_Events)
            if (e.compare(0, step.size() + 1, step + " ") == 0)
                names.push_back(e.substr(step.size() + 1));
        return names;
    }
};

TEST(GameSystemListTest, SixtyNineSystemsWithTheirBuilds)
{
    u32 core = 0, game = 0;
    const SGameSystemListEntry* core_list = GameSystemCoreList(&core);
    const SGameSystemListEntry* game_list = GameSystemGameList(&game);
    EXPECT_EQ(15u, core);
    EXPECT_EQ(54u, game);
    struct SCase
    {
        u32 m_Build;
        u32 m_Core;
        u32 m_Game;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_GAME_SYSTEM_BUILDS_DEVELOPMENT, 15, 54, "development has every system"},
        {E_GAME_SYSTEM_BUILDS_PROFILE, 15, 52, "profile drops the development-only ones"},
        {E_GAME_SYSTEM_BUILDS_FINAL, 10, 48, "final drops the developer tools"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u32 in_core = 0, in_game = 0;
        for (u32 i = 0; i < core; ++i)
            in_core += (core_list[i].m_Builds & c.m_Build) ? 1 : 0;
        for (u32 i = 0; i < game; ++i)
            in_game += (game_list[i].m_Builds & c.m_Build) ? 1 : 0;
        EXPECT_EQ(c.m_Core, in_core);
        EXPECT_EQ(c.m_Game, in_game);
    }
    EXPECT_STREQ("CResourceLoaderManager", core_list[0].m_Name);
    EXPECT_STREQ("CWorldManager", core_list[14].m_Name);
    EXPECT_STREQ("COnlinePlatformSystemBase", core_list[6].m_Name);
    EXPECT_STREQ("CBaseNetworkManager", game_list[19].m_Name);
    EXPECT_STREQ("CDebugScrubber", game_list[53].m_Name);
}

TEST_F(CGameSystemManagerTest, FullLifeRunsEveryStepInOrderAndTearsDownInExactReverse)
{
    SAppSystemInitParams params;
    params.m_Words[0] = 11;
    params.m_Words[1] = 22;
    {
        CGameSystemManager manager;
        EXPECT_EQ(&manager, CGameSystemManager::Instance);
        manager.SetupCoreGameSystems(&params);
        const std::vector<std::string> core = BuildNames(true, false);
        EXPECT_EQ(core, EventsOf("Create"));
        EXPECT_EQ(core, EventsOf("Init"));
        EXPECT_EQ(core.size(), manager.GetCoreCount());
        const CRecordingSystem* first = static_cast<const CRecordingSystem*>(manager.GetSystems()[0].m_System);
        EXPECT_EQ(22u, first->m_Params.m_Words[1]);

        manager.RegisterGameSystems();
        u32 frames = 0;
        while (!manager.CreateGameSystems(4000))
            ++frames;
        EXPECT_LT(frames, 1000u);
        manager.PostCreateGameSystems();
        EXPECT_EQ(manager.GetCoreCount(), manager.GetNextToInitialize());
        manager.InitializeSystems();
        EXPECT_TRUE(manager.IsInitializeDone());
        const std::vector<std::string> all = BuildNames(true, true);
        EXPECT_EQ(all, EventsOf("Init"));
        EXPECT_EQ(all, EventsOf("PostInit"));
        s_Events.clear();
    }
    EXPECT_EQ(nullptr, CGameSystemManager::Instance);

    std::vector<std::string> reverse_all = BuildNames(true, true);
    std::reverse(reverse_all.begin(), reverse_all.end());
    EXPECT_EQ(reverse_all, EventsOf("PreShutdown"));
    EXPECT_EQ(reverse_all, EventsOf("Shutdown"));
    EXPECT_EQ(reverse_all, EventsOf("Destroy"));
    // Game systems are shut down and destroyed before any core system is shut down.
    const std::vector<std::string> game = BuildNames(false, true);
    size_t last_game_destroy = 0, first_core_shutdown = s_Events.size();
    for (size_t i = 0; i < s_Events.size(); ++i)
    {
        if (s_Events[i] == "Destroy " + game.front())
            last_game_destroy = i;
        if (s_Events[i] == "Shutdown CWorldManager")
            first_core_shutdown = i;
    }
    EXPECT_LT(last_game_destroy, first_core_shutdown);
}

TEST_F(CGameSystemManagerTest, SliceOfZeroCreatesExactlyOneSystemPerCall)
{
    CGameSystemManager manager;
    manager.SetupCoreGameSystems(nullptr);
    manager.RegisterGameSystems();
    const u32 core = manager.GetCoreCount();
    EXPECT_FALSE(manager.CreateGameSystems(0));
    EXPECT_EQ(core + 1, manager.GetCreatedCount());
    EXPECT_FALSE(manager.CreateGameSystems(0));
    EXPECT_EQ(core + 2, manager.GetCreatedCount());
    EXPECT_STREQ("CUIManager", manager.GetSystems().back().m_System->GetName());
    while (!manager.CreateGameSystems(0))
    {
    }
    const u32 created = manager.GetCreatedCount();
    EXPECT_TRUE(manager.CreateGameSystems(0)) << "after the last creator nothing more is created";
    EXPECT_EQ(created, manager.GetCreatedCount());
    EXPECT_EQ(core, manager.GetNextToInitialize());
}

TEST_F(CGameSystemManagerTest, RefusedSystemsAreSkippedEverywhere)
{
    struct SCase
    {
        const char* m_Refused;
        bool m_Core;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"CClock", true, "a core creator that makes nothing asserts and keeps an empty entry"},
        {"CGameWorld", false, "a game creator that makes nothing is skipped silently"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        s_Events.clear();
        s_Refused = c.m_Refused;
        {
            CAssertRecorder recorder;
            CGameSystemManager manager;
            manager.SetupCoreGameSystems(nullptr);
            manager.RegisterGameSystems();
            while (!manager.CreateGameSystems(4000))
            {
            }
            manager.InitializeSystems();
            const size_t core = BuildNames(true, false).size();
            EXPECT_EQ(core, manager.GetCoreCount());
            EXPECT_EQ(BuildNames(true, true).size() - (c.m_Core ? 0 : 1), manager.GetSystems().size());
#if VD_ASSERTS_ENABLED
            EXPECT_EQ(c.m_Core ? 2u : 0u, recorder.Count()) << "create and initialise each report the empty entry";
            EXPECT_EQ(c.m_Core, recorder.Saw("core_system != 0x0"));
#endif
        }
        const std::string refused = c.m_Refused;
        for (const char* step : {"Init", "PostInit", "PreShutdown", "Shutdown", "Destroy"})
        {
            const std::vector<std::string> names = EventsOf(step);
            EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), refused)) << step;
        }
        EXPECT_EQ(1u, std::count(s_Events.begin(), s_Events.end(), "Create " + refused));
    }
}

TEST_F(CGameSystemManagerTest, AlreadyInitialisedSystemIsSkippedButTheIndexAdvances)
{
    CGameSystemManager manager;
    manager.SetupCoreGameSystems(nullptr);
    manager.RegisterGameSystems();
    while (!manager.CreateGameSystems(4000))
    {
    }
    const u32 core = manager.GetCoreCount();
    manager.GetSystems()[core].m_System->SetHasBeenInitialized(true);
    s_Events.clear();
    EXPECT_FALSE(manager.InitializeGameSystems(0));
    EXPECT_EQ(core + 1, manager.GetNextToInitialize());
    EXPECT_TRUE(s_Events.empty()) << "the pre-set system was not initialised again";
    EXPECT_FALSE(manager.InitializeGameSystems(0));
    EXPECT_EQ(core + 2, manager.GetNextToInitialize());
    EXPECT_EQ(1u, s_Events.size());
}

class CSingletonSystem : public Base::IAppSystem, public Base::CSingle<CSingletonSystem>
{
public:
    const char* GetName() const override { return "CConsole"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }
};

TEST(AppSystemCreatorTest, SecondCreateIsRefusedAndDestroyAllowsANewOne)
{
    CAppSystemCreator<CSingletonSystem> creator("CConsole");
    CLogCapture log;
    Base::IAppSystem* first = creator.Create();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, CSingletonSystem::Instance);
    EXPECT_EQ(nullptr, creator.Create());
    EXPECT_EQ(LOGGED(1u), log.Count("AppSystem CConsole singleton is already created!!!!"));
    EXPECT_EQ(first, CSingletonSystem::Instance);
    creator.Destroy(first);
    EXPECT_EQ(nullptr, CSingletonSystem::Instance);
    Base::IAppSystem* again = creator.Create();
    EXPECT_NE(nullptr, again);
    creator.Destroy(again);
}

TEST(StandInCreatorTest, MakesOneSystemAtATime)
{
    Base::IAppSystemCreator* creator = GameSystemCreateStandInCreator("CVideoManager");
    CLogCapture log;
    Base::IAppSystem* system = creator->Create();
    ASSERT_NE(nullptr, system);
    EXPECT_STREQ("CVideoManager", system->GetName());
    EXPECT_EQ(nullptr, creator->Create());
    EXPECT_EQ(LOGGED(1u), log.Count("AppSystem CVideoManager singleton is already created!!!!"));
    creator->Destroy(system);
    delete creator;
}
} // namespace

namespace
{
// Manager hooks that log into the same list as the systems.
bool LogMark(bool unmark)
{
    s_Events.push_back(unmark ? "Unmark" : "Mark");
    return true;
}
void LogWait()
{
    s_Events.push_back("WaitPreviousThreads");
}

class CGameSystemManagerHooksTest : public CGameSystemManagerTest
{
protected:
    void SetUp() override
    {
        CGameSystemManagerTest::SetUp();
        SGameSystemManagerHooks hooks;
        hooks.m_MarkPhysicsWorldForWrite = &LogMark;
        hooks.m_WaitPreviousThreads = &LogWait;
        GameSystemSetManagerHooks(&hooks);
    }
    void TearDown() override
    {
        GameSystemSetManagerHooks(nullptr);
        CGameSystemManagerTest::TearDown();
    }
    static size_t IndexOf(const std::string& event, size_t from = 0)
    {
        for (size_t i = from; i < s_Events.size(); ++i)
            if (s_Events[i] == event)
                return i;
        return s_Events.size();
    }
};

TEST_F(CGameSystemManagerHooksTest, InitThreadAndTeardownHoldThePhysicsWriteMark)
{
    std::vector<std::string> init_events;
    {
        CGameSystemManager manager;
        manager.SetupCoreGameSystems(nullptr);
        manager.RegisterGameSystems();
        while (!manager.CreateGameSystems(4000))
        {
        }
        EXPECT_EQ(s_Events.size(), IndexOf("Mark")) << "core start-up and creation take no mark";
        s_Events.clear();
        manager.InitializeSystems();
        init_events = s_Events;
        s_Events.clear();
    }
    const std::string first_game_init = "Init " + BuildNames(false, true).front();
    ASSERT_FALSE(init_events.empty());
    EXPECT_EQ("Mark", init_events.front()) << "before any game system initialises";
    EXPECT_EQ("Unmark", init_events.back()) << "after every post-initialisation";
    EXPECT_EQ(1u, std::count(init_events.begin(), init_events.end(), "Mark"));
    EXPECT_NE(init_events.end(), std::find(init_events.begin(), init_events.end(), first_game_init));

    // Shutdown: wait for the previous frame's jobs (they read the world), mark, every pre-shutdown,
    // unmark; destruction of the game systems likewise, and the core systems after the mark is gone.
    EXPECT_EQ(0u, IndexOf("WaitPreviousThreads"));
    EXPECT_EQ(1u, IndexOf("Mark"));
    const size_t unmark = IndexOf("Unmark");
    EXPECT_LT(IndexOf("PreShutdown CWorldManager"), unmark);
    EXPECT_EQ(unmark + 1, IndexOf("WaitPreviousThreads", unmark)) << "destruction waits again at once";
    EXPECT_EQ(unmark + 2, IndexOf("Mark", unmark + 1));
    const size_t second_unmark = IndexOf("Unmark", unmark + 1);
    EXPECT_LT(IndexOf("Destroy " + BuildNames(false, true).front()), second_unmark);
    EXPECT_GT(IndexOf("Shutdown CWorldManager"), second_unmark);
    EXPECT_EQ(2u, std::count(s_Events.begin(), s_Events.end(), "Unmark"));
}

bool NoWorld(bool)
{
    s_Events.push_back("Asked");
    return false;
}

TEST_F(CGameSystemManagerHooksTest, NoWorldToMarkIsNeverUnmarked)
{
    SGameSystemManagerHooks hooks = GameSystemGetManagerHooks();
    hooks.m_MarkPhysicsWorldForWrite = &NoWorld;
    GameSystemSetManagerHooks(&hooks);
    EXPECT_EQ(&LogWait, GameSystemGetManagerHooks().m_WaitPreviousThreads) << "the other hook stays";
    {
        CGameSystemManager manager;
        manager.SetupCoreGameSystems(nullptr);
        s_Events.clear();
    }
    EXPECT_EQ(2u, std::count(s_Events.begin(), s_Events.end(), "Asked"));
    EXPECT_EQ(0u, std::count(s_Events.begin(), s_Events.end(), "Unmark"));
    EXPECT_EQ(2u, std::count(s_Events.begin(), s_Events.end(), "WaitPreviousThreads"));
}

TEST_F(CGameSystemManagerTest, SubscriptionServiceIsMadeWhenAbsentAndFreedWithTheManager)
{
    using NTDFSubscription::TDFSubscriptionService;
    struct SCase
    {
        bool m_Existing;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, "none yet: the manager makes one and frees it at the end"},
        {true, "one exists: the manager keeps it and leaves it alone"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        TDFSubscriptionService existing;
        TDFSubscriptionService::Instance = c.m_Existing ? &existing : nullptr;
        {
            CGameSystemManager manager;
            manager.SetupCoreGameSystems(nullptr);
            manager.PreInitializeGameSystems();
            ASSERT_NE(nullptr, TDFSubscriptionService::Instance);
            EXPECT_EQ(c.m_Existing, TDFSubscriptionService::Instance == &existing);
        }
        EXPECT_EQ(c.m_Existing ? &existing : nullptr, TDFSubscriptionService::Instance);
        TDFSubscriptionService::Instance = nullptr;
    }
}

// Game objects: each hook logs "<Make|Stop|Free> <object>" into the same list as the systems.
#define VD_OBJECT_HOOKS(NAME)                                                                              \
    SGameObjectHooks NAME##Hooks()                                                                         \
    {                                                                                                      \
        SGameObjectHooks hooks;                                                                            \
        hooks.m_Create = [] { s_Events.push_back("Make " #NAME); };                                        \
        hooks.m_Shutdown = [] { s_Events.push_back("Stop " #NAME); };                                      \
        hooks.m_Destroy = [] { s_Events.push_back("Free " #NAME); };                                       \
        return hooks;                                                                                      \
    }
VD_OBJECT_HOOKS(DebugServer)
VD_OBJECT_HOOKS(EventDebugger)
VD_OBJECT_HOOKS(Camera)
VD_OBJECT_HOOKS(Pause)
#undef VD_OBJECT_HOOKS

class CGameObjectHooksTest : public CGameSystemManagerHooksTest
{
protected:
    void SetUp() override
    {
        CGameSystemManagerHooksTest::SetUp();
        SGameSystemManagerHooks hooks = GameSystemGetManagerHooks();
        hooks.m_DebugServer = DebugServerHooks();
        hooks.m_EventDebugger = EventDebuggerHooks();
        hooks.m_GameCameraManager = CameraHooks();
        hooks.m_PauseUtility = PauseHooks();
        GameSystemSetManagerHooks(&hooks);
    }
    static bool Development() { return (GameSystemCurrentBuild() & E_GAME_SYSTEM_BUILDS_DEV) != 0; }
    static std::vector<std::string> Of(const char* step) { return EventsOf(step); }
};

TEST_F(CGameObjectHooksTest, ObjectsAreMadeAfterCreationInOrderAndFreedAroundTheGameSystems)
{
    {
        CGameSystemManager manager;
        manager.SetupCoreGameSystems(nullptr);
        manager.RegisterGameSystems();
        while (!manager.CreateGameSystems(4000))
        {
        }
        EXPECT_TRUE(Of("Make").empty()) << "nothing before the last creation";
        manager.PostCreateGameSystems();
        manager.InitializeSystems();
    }
    std::vector<std::string> made = {"Camera", "Pause"};
    if (Development())
        made.insert(made.begin(), {"DebugServer", "EventDebugger"});
    EXPECT_EQ(made, Of("Make"));
    std::vector<std::string> freed = {"Pause", "Camera"};
    if (Development())
        freed.insert(freed.end(), {"DebugServer", "EventDebugger"});
    EXPECT_EQ(freed, Of("Free"));
    EXPECT_EQ(std::vector<std::string>{"Camera"}, Of("Stop"));

    const std::vector<std::string> game = BuildNames(false, true);
    const size_t first_game_init = IndexOf("Init " + game.front());
    EXPECT_LT(IndexOf("Make Pause"), first_game_init) << "every object exists before the game systems initialise";
    // The camera stops and the pause utility goes before any game system shuts down; the camera
    // manager and the debug server go once the game systems are destroyed, the event debugger after.
    const size_t first_game_shutdown = IndexOf("Shutdown " + game.back());
    EXPECT_LT(IndexOf("Stop Camera"), IndexOf("Free Pause"));
    EXPECT_LT(IndexOf("Free Pause"), first_game_shutdown);
    const size_t last_game_destroy = IndexOf("Destroy " + game.front());
    EXPECT_GT(IndexOf("Free Camera"), last_game_destroy);
    EXPECT_LT(IndexOf("Free Camera"), IndexOf("Shutdown CWorldManager"));
    if (Development())
    {
        EXPECT_LT(IndexOf("Free EventDebugger"), IndexOf("Shutdown CWorldManager"));
    }
}

TEST_F(CGameObjectHooksTest, OnlyWhatTheManagerMadeIsFreedWithTheHooksItWasMadeWith)
{
    struct SCase
    {
        u32 m_PostCreateCalls;
        bool m_ChangeHooksAfter;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, false, "no post-creation step: nothing to free"},
        {2, false, "a second post-creation step makes nothing more"},
        {1, true, "hooks emptied after creation: the objects are still freed"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetUp();
        {
            CGameSystemManager manager;
            manager.SetupCoreGameSystems(nullptr);
            for (u32 i = 0; i < c.m_PostCreateCalls; ++i)
                manager.PostCreateGameSystems();
            if (c.m_ChangeHooksAfter)
            {
                SGameSystemManagerHooks hooks = GameSystemGetManagerHooks();
                hooks.m_GameCameraManager = SGameObjectHooks();
                hooks.m_PauseUtility = SGameObjectHooks();
                GameSystemSetManagerHooks(&hooks);
            }
        }
        const size_t count = c.m_PostCreateCalls == 0 ? 0 : (Development() ? 4 : 2);
        EXPECT_EQ(count, Of("Make").size());
        EXPECT_EQ(count, Of("Free").size());
        TearDown();
    }
}
} // namespace
