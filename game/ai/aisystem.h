// The AI system: the application system that owns the AI entity registry, the behaviour-tree dispatcher,
// the action tokens and the AI tuning file, and runs the time-sliced queue of asynchronous AI jobs.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "game/ai/aientityregistry.h"
#include "game/ai/aiglobals.h"
#include "libs/corelibs/base/lock.h"

class CActionTokenManager;

/// An asynchronous AI job (the senses): Run returns true when the job is finished.
class IAIAsyncJob
{
public:
    virtual ~IAIAsyncJob() = default;
    virtual bool Run(f32 dt) = 0;
};

constexpr u32 MAX_AI_MESSAGES = 256;

enum EAiDispatchState : u32
{
    E_AIDISPATCH_IDLE = 0,
};

/// A 64-byte AI message (its byte 0 is the skip flag).
struct SAiMessage
{
    u8 m_Bytes[64];
};

/// The behaviour-tree dispatcher as its construction leaves it.
struct CBehaviorTreeDispatcher
{
    explicit CBehaviorTreeDispatcher(SAiEntityRegistry* registry);

    /// The serial number of a new tree instance: the counter plus one, stored back.
    u64 NextInstanceSerial() { return ++m_InstanceSerial; }

    std::vector<void*> m_BtAgents;
    std::vector<void*> m_GatedAgents;
    SAiMessage m_InMessages[MAX_AI_MESSAGES];
    u32 m_InMessageCount = 0;
    SAiMessage m_OutMessages[MAX_AI_MESSAGES];
    u32 m_OutMessageCount = 0;
    std::vector<SAiMessage> m_QueuedOutMessages;
    u32 m_DispatchState = E_AIDISPATCH_IDLE;
    u64 m_InstanceSerial = 1;
    SAiEntityRegistry* m_Registry;
    u32 m_Word = 512;
    u8 m_Area[8192];
};

class CAISystemKZT : public Base::IAppSystem, public Base::CSingle<CAISystemKZT>
{
public:
    CAISystemKZT();
    ~CAISystemKZT() override;

    const char* GetName() const override { return "CAISystemKZT"; }
    /// Creates the registry (11264 entities), the dispatcher and the action tokens, and reads
    /// "ai/aisystem.aisystunec"; false when the file cannot be opened (the later steps undone).
    bool Init(const Base::SAppSystemStartup* params) override;
    /// Builds the action-token tables from the settings.
    bool PostInit() override;
    void Shutdown() override;

    /// The per-frame step: action-token timers, then the asynchronous jobs while fewer than 2 whole
    /// milliseconds have passed (the first job always runs); unfinished jobs go to the back in order.
    void Update(f32 dt);
    void AddAsyncJob(IAIAsyncJob* job);
    void RemoveAsyncJob(IAIAsyncJob* job);
    size_t GetAsyncJobCount() const { return m_Jobs.size(); }

    /// The settings (null without a tuning file).
    const SAiGlobals* GetSettings() const { return m_Settings ? m_Settings->Get() : nullptr; }
    SAiEntityRegistry* GetEntityRegistry() { return &m_Registry; }
    CBehaviorTreeDispatcher* GetDispatcher() { return m_Dispatcher; }
    /// Lifespan and range of awareness event types 0 to 12; 0 for any other type or without settings.
    u32 GetAwarenessLifespan(u32 event_type) const;
    f32 GetAwarenessRange(u32 event_type) const;

    /// Reads settings from bytes in place of the file (tests and tools).
    bool ApplySettingsBytes(const u8* data, u64 size, const char* path);
    /// The real-time clock of the job step in milliseconds; replaceable for tests.
    void SetJobClock(u64 (*clock)()) { m_JobClock = clock; }

private:
    SAiEntityRegistry m_Registry;
    CBehaviorTreeDispatcher* m_Dispatcher = nullptr;
    CActionTokenManager* m_Tokens = nullptr;
    std::unique_ptr<CAiGlobalsFile> m_Settings;
    std::deque<IAIAsyncJob*> m_Jobs;
    CMutex* m_JobMutex = nullptr;
    u64 (*m_JobClock)() = nullptr;
    u32 m_SettingsNameHash = 0;
};

/// Lets the game system manager create the AI system.
void AiRegisterSystem();
