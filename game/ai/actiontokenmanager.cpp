// The action-token manager.
#include "game/ai/actiontokenmanager.h"

#include <cmath>
#include <cstdio>

#include "components/console/debugmenu.h"
#include "game/ai/btdispatch.h"
#include "libs/corelibs/base/assert.h"

namespace
{
CStaticDebugMenuBool s_ListActionTokens("Dev|Character|AI|List Action Tokens", false);

// A value in [low, high) from the process-wide seed, asserted finite.
f32 Draw(f32 low, f32 high)
{
    const f32 ret = low + (BtRandomUnit(BtGlobalSeed()) - 1.0f) * (high - low);
    VD_ASSERT_TEXT(!std::isnan(ret), "!IsNanf(ret)");
    VD_ASSERT_TEXT(!std::isinf(ret), "!IsInff(ret)");
    return ret;
}

bool IsFree(const SActionTokenSlot& slot)
{
    return slot.m_Holder == 0 && !(slot.m_Cooldown > 0.0f);
}
} // namespace

CActionTokenManager::~CActionTokenManager()
{
    Shutdown();
}

bool CActionTokenManager::Setup(const SAiGlobals* settings)
{
    Shutdown();
    const u32 count = settings ? settings->m_ActionTokens.m_Count : 0;
    const SAiActionToken* tokens = settings ? static_cast<const SAiActionToken*>(settings->m_ActionTokens.m_Data) : nullptr;
    if (count && tokens)
    {
        m_Kinds = new SActionTokenKind[count];
        m_KindCount = count;
        for (u32 i = 0; i < count; ++i)
        {
            m_Kinds[i].m_SlotCount = tokens[i].m_Count;
            m_Kinds[i].m_Settings = &tokens[i];
            m_Kinds[i].m_Slots = tokens[i].m_Count ? new SActionTokenSlot[tokens[i].m_Count] : nullptr;
        }
    }
    return true;
}

void CActionTokenManager::Shutdown()
{
    for (u32 i = 0; i < m_KindCount; ++i)
        delete[] m_Kinds[i].m_Slots;
    delete[] m_Kinds;
    m_Kinds = nullptr;
    m_KindCount = 0;
}

bool CActionTokenManager::CanAcquire(u32 kind, u32 holder) const
{
    if (kind >= m_KindCount)
        return false;
    const SActionTokenKind& k = m_Kinds[kind];
    bool found_free = false;
    for (u32 i = 0; i < k.m_SlotCount; ++i)
    {
        if (k.m_Slots[i].m_Holder == holder && holder != 0)
            return true;
        if (IsFree(k.m_Slots[i]))
        {
            found_free = true;
            break;
        }
    }
    return !(k.m_AcquireWait > 0.0f) && found_free;
}

bool CActionTokenManager::Acquire(u32 kind, u32 holder)
{
    if (kind >= m_KindCount)
        return false;
    SActionTokenKind& k = m_Kinds[kind];
    SActionTokenSlot* last_free = nullptr;
    for (u32 i = 0; i < k.m_SlotCount; ++i)
    {
        if (k.m_Slots[i].m_Holder == holder && holder != 0)
            return true;
        if (IsFree(k.m_Slots[i]))
            last_free = &k.m_Slots[i];
    }
    if (k.m_AcquireWait > 0.0f || !last_free)
        return false;
    last_free->m_Holder = holder;
    k.m_AcquireWait = Draw(k.m_Settings->m_AcquireWaitMin, k.m_Settings->m_AcquireWaitMax);
    return true;
}

void CActionTokenManager::Release(u32 kind, u32 holder)
{
    if (kind >= m_KindCount || holder == 0)
        return;
    SActionTokenKind& k = m_Kinds[kind];
    for (u32 i = 0; i < k.m_SlotCount; ++i)
        if (k.m_Slots[i].m_Holder == holder)
        {
            k.m_Slots[i].m_Holder = 0;
            k.m_Slots[i].m_Cooldown = Draw(k.m_Settings->m_TokenCooldownMin, k.m_Settings->m_TokenCooldownMax);
        }
}

u32 CActionTokenManager::GetFirstHolder(u32 kind) const
{
    if (kind >= m_KindCount)
        return 0;
    for (u32 i = 0; i < m_Kinds[kind].m_SlotCount; ++i)
        if (m_Kinds[kind].m_Slots[i].m_Holder)
            return m_Kinds[kind].m_Slots[i].m_Holder;
    return 0;
}

void CActionTokenManager::Update(f32 dt)
{
    for (u32 i = 0; i < m_KindCount; ++i)
    {
        SActionTokenKind& k = m_Kinds[i];
        if (k.m_AcquireWait > 0.0f)
            k.m_AcquireWait -= dt;
        for (u32 s = 0; s < k.m_SlotCount; ++s)
            if (k.m_Slots[s].m_Cooldown > 0.0f)
                k.m_Slots[s].m_Cooldown -= dt;
    }
}
