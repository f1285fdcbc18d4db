// The pause utility's state changes and per-step update.
#include "game/worldservices/pauseutility.h"

#include "libs/corelibs/base/assert.h"

CGamePauseUtility* CGamePauseUtility::Instance = nullptr;

bool CGamePauseUtility::CheckSlowMotionManager() const
{
    const bool present = m_Services->HasSlowMotionManager();
    VD_ASSERT_TEXT(present, "slow_motion_mgr != nullptr && \"Slow motion manager is null, cannot slow down to pause\"");
    return present;
}

void CGamePauseUtility::OnSlowDownReached(u64 data)
{
    reinterpret_cast<CGamePauseUtility*>(data)->SetPauseState(E_PAUSE_PAUSED);
}

void CGamePauseUtility::SetPauseState(u32 state)
{
    for (;;)
    {
        if (!CheckSlowMotionManager())
            return;
        if (state == m_PauseState)
            return;
        if (state == E_PAUSE_SLOWING_DOWN)
        {
            m_Services->RegisterSlowMotionCallback(&OnSlowDownReached, reinterpret_cast<u64>(this), 1.0f);
            m_Services->StartSlowMotion(SLOW_DOWN_TIME, 0.0f, 0.0f, PAUSE_TIME_SCALE);
            m_Slowed = true;
            m_PauseState = E_PAUSE_SLOWING_DOWN;
            return;
        }
        if (state == E_PAUSE_RESUMING)
        {
            if (m_Slowed)
            {
                m_Services->StartSlowMotion(0.0f, 0.0f, RESUME_TIME, PAUSE_TIME_SCALE);
                m_Slowed = false;
                m_PauseState = E_PAUSE_RESUMING;
                return;
            }
            // Without a slow-down there is nothing to ramp back: the game simply runs.
            m_Slowed = false;
            state = E_PAUSE_RUNNING;
            continue;
        }
        m_PauseState = state;
        return;
    }
}

bool CGamePauseUtility::PauseUntilAction(u32 action_map_id, i32 action, bool slow_down, bool reclick)
{
    VD_ASSERT_TEXT(!reclick, "The reclick functionality is no longer supported.");
    VD_ASSERT_TEXT(m_action == -1, "Already waiting on an action");
    if (!m_Services->HasActionMap())
    {
        VD_ASSERT_TEXT(false, "valid_action_effector && \"Null action map or action not found in action map specified "
                             "for 'Pause Game Until Action.'\"");
        return false;
    }
    m_action = action;
    m_ActionMapId = action_map_id;
    m_ReclickAction = reclick ? action : -1;
    if (slow_down)
        SetPauseState(E_PAUSE_SLOWING_DOWN);
    else if (CheckSlowMotionManager())
        m_PauseState = E_PAUSE_PAUSED;
    return true;
}

void CGamePauseUtility::PauseWithCallback(PauseCallback callback, u64 callback_data,
                                          IPauseServices::SlowMotionCallback slow_motion_callback, u64 slow_motion_data,
                                          f32 threshold)
{
    if (!CheckSlowMotionManager())
        return;
    threshold = threshold < 0.0f ? 0.0f : (threshold > 1.0f ? 1.0f : threshold);
    m_callback = callback;
    m_CallbackData = callback_data;
    m_Services->RegisterSlowMotionCallback(slow_motion_callback, slow_motion_data, threshold);
    SetPauseState(E_PAUSE_SLOWING_DOWN);
}

void CGamePauseUtility::SetPauseCallback(PauseCallback callback, u64 callback_data, bool slow_down)
{
    VD_ASSERT_TEXT(m_callback == nullptr, "m_callback == nullptr && \"Already have a pause callback\"");
    m_callback = callback;
    m_CallbackData = callback_data;
    if (slow_down)
        SetPauseState(E_PAUSE_SLOWING_DOWN);
}

void CGamePauseUtility::PauseForTime(f32 seconds)
{
    m_MinimumTime = seconds;
    m_TimerRunning = true;
    if (CheckSlowMotionManager())
        m_PauseState = E_PAUSE_PAUSED;
}

void CGamePauseUtility::CancelWaitForAction()
{
    m_action = -1;
    m_ReclickAction = -1;
}

void CGamePauseUtility::SetResumeCallback(ResumeCallback callback, u64 data)
{
    m_ResumeCallback = callback;
    m_ResumeData = data;
}

bool CGamePauseUtility::Update(f32 camera_step_time)
{
    if (m_PauseState == E_PAUSE_SLOWING_DOWN || m_PauseState == E_PAUSE_RESUMING)
    {
        if (m_PauseState == E_PAUSE_RESUMING && m_ReclickAction != -1)
        {
            VD_ASSERT_TEXT(false, "false && \"The reclick functionality is no longer supported.\"");
            m_ReclickAction = -1;
        }
        return false;
    }
    if (m_callback)
    {
        if (!m_callback(m_CallbackData))
        {
            m_callback = nullptr;
            m_CallbackData = 0;
        }
        return true;
    }
    if (m_action != -1)
    {
        if (!m_Services->HasActionMap())
        {
            VD_ASSERT_TEXT(false, "action_map != nullptr");
            m_action = -1;
            return true;
        }
        if (m_Services->IsActionMapActive() && !m_Services->HasActionFired(m_action))
            return true;
        m_action = -1;
        return true;
    }
    if (m_TimerRunning)
    {
        if (m_Services->GetSpawnBurstTime() < m_MinimumTime)
            m_Services->SetSpawnBurstTime(m_MinimumTime);
        if (m_Services->HasPendingSpawnLoads() || m_Services->IsStreamerBusy() || m_Services->AreLocationsBusy())
            return true;
        m_MinimumTime -= camera_step_time;
        if (m_MinimumTime > 0.0f)
            return true;
        m_Services->SetSpawnBurstTime(0.0f);
        m_MinimumTime = 0.0f;
        m_TimerRunning = false;
    }
    if (m_PauseState == E_PAUSE_PAUSED)
    {
        if (m_ResumeCallback)
        {
            ResumeCallback callback = m_ResumeCallback;
            const u64 data = m_ResumeData;
            m_ResumeCallback = nullptr;
            m_ResumeData = 0;
            callback(data);
        }
        SetPauseState(E_PAUSE_RESUMING);
    }
    return false;
}
