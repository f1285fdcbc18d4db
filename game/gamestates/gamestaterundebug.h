// The Run state's development tools: the debug update (aim point, graphics tasks, developer tools,
// debug renderer, time-of-day keys, timed messages, tuning page) and the debug render of the overlays.
#pragma once

#include <string>

#include "engine/math/vector.h"
#include "game/gameobject/gameupdateinfo.h"
#include "libs/corelibs/base/types.h"

class CCamera;

/// One frame of a debug keyboard: whether its state is valid, keys held and keys pressed this frame.
struct SDebugKeyboardState
{
    bool m_Valid = false;
    bool m_Held[256] = {};
    bool m_Pressed[256] = {};
    bool IsHeld(u32 key) const { return key < 256 && m_Held[key]; }
    bool WasPressed(u32 key) const { return key < 256 && m_Pressed[key]; }
};

/// What the debug update asks of systems around it; every entry may be null (the step is then skipped,
/// or takes the default named).
struct SRunDebugHooks
{
    /// Fills the state of input device `device` (1 or 3); null: no device is valid.
    void (*m_ReadKeyboard)(u32 device, SDebugKeyboardState& state) = nullptr;
    /// True while a network session runs in which the local peer is not the host; null: no session.
    bool (*m_IsNetworkClient)() = nullptr;
    /// True when the local player exists; null: the network manager's local player.
    bool (*m_HasLocalPlayer)() = nullptr;
    /// Sends the time-of-day network message.
    void (*m_SendTimeOfDay)(f32 hours) = nullptr;
    /// The weather's cloud clock; without either entry the clock is not moved.
    f32 (*m_GetCloudClock)() = nullptr;
    void (*m_SetCloudClock)(f32 value) = nullptr;
    /// The post-effect tuning page's frame (while "Dev|Graphics|PostEffects|Edit Parameters" is on).
    void (*m_PostEffectTuningPage)() = nullptr;
};

class CGameStateRunDebug
{
public:
    static constexpr u32 TIMED_MESSAGE_SLOTS = 5;
    static constexpr f32 AIM_RAY_LENGTH = 2000.0f;

    /// Debug keys (input-system key codes).
    enum EDebugKey : u32
    {
        E_KEY_TIME_MODIFIER = 162,
        E_KEY_TIME_PLUS_TENTH = 76,
        E_KEY_TIME_MINUS_TENTH = 77,
        E_KEY_TIME_MINUS_HUNDREDTH = 78,
        E_KEY_TIME_PLUS_HUNDREDTH = 79,
        E_KEY_FREEZE_TIME = 83,
    };

    /// Installs the hooks (copied); null clears them.
    static void SetHooks(const SRunDebugHooks* hooks);
    /// The player position and camera direction of this frame (from the world centre).
    static void SetViewPoint(const CVector3f& player_position, const CVector3f& camera_direction);

    /// The simulation update's debug step.
    static void UpdateDebug(const SGameUpdateInfo& info);
    /// The debug keys, the timed messages and the tuning page (called by UpdateDebug).
    static void UpdateDebugSettings(f32 step_time);
    /// Draws the debug overlays of both render paths; `camera` may be null.
    static void UpdateRender_Debug(const SGameUpdateInfo& info, const CCamera* camera);

    /// Puts a text in a free timed-message slot (the oldest is replaced when none is free).
    static void AddTimedMessage(const std::string& text, f32 seconds);
    static const std::string& GetTimedMessage(u32 slot);
    static f32 GetTimedMessageTime(u32 slot);
    static const CVector3f& GetTerrainAimPoint();
    static f32 GetSavedTimeRate();
    /// Back to the start values (tests and a new Run).
    static void Reset();
};
