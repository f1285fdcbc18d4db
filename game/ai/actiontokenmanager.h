// Action tokens: a limited number of agents (held by AI entity handle) may do one kind of thing at a
// time; a kind gives out a token once per acquire wait, and a released slot rests for a cooldown.
#pragma once

#include "components/appsystem/appsystem.h"
#include "game/ai/aiglobals.h"

struct SActionTokenSlot
{
    u32 m_Holder = 0; ///< AI entity handle, 0 = none
    f32 m_Cooldown = 0.0f;
};

struct SActionTokenKind
{
    u32 m_SlotCount = 0;
    f32 m_AcquireWait = 0.0f;
    SActionTokenSlot* m_Slots = nullptr;
    const SAiActionToken* m_Settings = nullptr;
};

class CActionTokenManager : public Base::IAppSystem, public Base::CSingle<CActionTokenManager>
{
public:
    ~CActionTokenManager() override;
    const char* GetName() const override { return "CActionTokenManager"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }
    void Shutdown() override;

    /// Builds one kind per `ActionTokens` entry of the settings (none without settings). Returns true.
    bool Setup(const SAiGlobals* settings);
    /// True when `holder` holds a token of the kind, or when the kind's wait is over and, walking the
    /// slots in order, a free one comes before any other answer.
    bool CanAcquire(u32 kind, u32 holder) const;
    /// Takes the last free slot of the walk; a holder keeps the one it has. Draws the kind's next wait.
    bool Acquire(u32 kind, u32 holder);
    /// Frees every slot of the holder, each with a drawn cooldown.
    void Release(u32 kind, u32 holder);
    /// First non-zero holder of the kind in slot order, or 0.
    u32 GetFirstHolder(u32 kind) const;
    /// Counts the waits and cooldowns down by dt.
    void Update(f32 dt);

    u32 GetKindCount() const { return m_KindCount; }
    const SActionTokenKind* GetKind(u32 kind) const { return kind < m_KindCount ? &m_Kinds[kind] : nullptr; }

private:
    SActionTokenKind* m_Kinds = nullptr;
    u32 m_KindCount = 0;
};
