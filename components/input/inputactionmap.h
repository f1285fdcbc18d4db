// Action maps: per action and device an effector with short down/up and value histories stamped in
// milliseconds; bindings from device controls to actions; blockers; and the frame window game code
// polls actions through.
#pragma once

#include <utility>
#include <vector>

#include "components/input/inputdevice.h"
#include "libs/corelibs/base/types.h"

namespace Input
{
/// A map's size must stay below this: at most 265 actions.
constexpr u32 INPUT_MAP_MAX_ACTION = 266;
constexpr u32 MAX_BLOCKER_COUNT = 32;
/// Entries each effector history keeps.
constexpr u32 EFFECTOR_HISTORY = 16;

/// One action's input from one device: the newest 16 down/up changes and the newest 16 values.
class CInputDeviceEffector
{
public:
    struct SDigital
    {
        u32 m_Time;
        u8 m_Down;
    };
    struct SAnalog
    {
        u32 m_Time;
        f32 m_Value;
    };

    explicit constexpr CInputDeviceEffector(i32 device_id = -1) : m_DeviceId(device_id) {}

    /// The shared effector that stands for a missing action or device: answers as for an untouched action.
    static CInputDeviceEffector& Null() { return s_Null; }
    /// False for the null effector.
    bool IsValid() const { return this != &s_Null; }

    /// Records a value at `stamp`: one analog entry always, one digital entry when down (value above
    /// the threshold) changes. Asserts on the null effector and changes nothing there.
    void Update(u32 stamp, f32 value, f32 threshold);

    i32 m_DigitalCount = 1;
    SDigital m_Digital[EFFECTOR_HISTORY] = {{0, 0}};
    i32 m_AnalogCount = 1;
    SAnalog m_Analog[EFFECTOR_HISTORY] = {{0, 0.0f}};
    /// The analog query sums the window's values (mouse axes).
    u8 m_Accumulate = 0;
    u8 m_Updated = 0;
    i32 m_DeviceId = -1;
    CInputDeviceEffector* m_Next = nullptr;

private:
    static CInputDeviceEffector s_Null;
};

class CInputActionMap;

/// A range of frame stamps (start, end] of one map, through which game code polls actions.
struct SActionFrameWindow
{
    u32 m_Start = 0;
    u32 m_End = 0;
    CInputActionMap* m_Map = nullptr;

    CInputActionMap* GetActionMap() const { return m_Map; }
    /// The action's newest state at or before the end is down; false while blocked.
    bool IsActionDown(u32 action) const;
    /// The action went down inside the window; false while blocked.
    bool WasActionPressed(u32 action) const;
    /// The action went up inside the window; false while blocked.
    bool WasActionReleased(u32 action) const;
    /// The action's analog value (the window's sum for accumulating effectors); 0 while blocked.
    f32 GetActionValue(u32 action) const;
    /// The value of the first effector of a device type; 0 when none, blocked or out of range.
    f32 GetActionValueOfDeviceType(u32 action, u32 device_type) const;
    /// Seconds the action has been down at the end; 0 when up.
    f32 GetHeldTime(u32 action) const;
    /// Seconds the last press lasted, when the newest change at or before the end is a release; else 0.
    f32 GetLastHoldDuration(u32 action) const;
    f32 GetLastPressDuration(u32 action) const { return GetLastHoldDuration(action); }
    f32 GetHoldTime(u32 action) const { return GetLastHoldDuration(action); }
    /// Seconds since the newest release at or before the end; 0 when none.
    f32 GetTimeSinceRelease(u32 action) const;

private:
    bool IsBlocked() const;
    const CInputDeviceEffector& Effector(u32 action) const;
};

/// Turns device controls into actions (0 to size - 1) that game code polls.
class CInputActionMap
{
public:
    CInputActionMap() = default;
    ~CInputActionMap();
    CInputActionMap(const CInputActionMap&) = delete;
    CInputActionMap& operator=(const CInputActionMap&) = delete;

    /// Sets the size (below INPUT_MAP_MAX_ACTION, asserted) and the device lookup mode; clears the fallback
    /// key codes; marks the map initialised.
    void Init(u32 size, i32 lookup_mode);
    bool IsInitialized() const { return m_Initialized != 0; }
    /// Frees every effector; the map then has `size` actions without effectors.
    void SetActionCount(u32 size);
    void Resize(u32 size) { SetActionCount(size); }
    u32 GetActionCount() const { return u32(m_EffectorLists.size()); }

    /// Binds a device control to an action. An absent device records the key code as the action's
    /// fallback, sets blocker 0 and answers false; an out-of-range action answers false.
    bool Bind(u32 action, u32 device_type, u32 device_index, u32 kind, u32 code, i32 key_code);
    bool MapAction(u32 action, u32 device_type, u32 device_index, u32 kind, u32 code, i32 key_code)
    {
        return Bind(action, device_type, device_index, kind, code, key_code);
    }
    /// Removes every binding of the action on the device type (E_DEVICE_NONE: every type).
    void Unbind(u32 action, u32 device_type);
    void UnmapAction(u32 action, u32 device_type) { Unbind(action, device_type); }
    /// Removes every binding from its devices and deletes the records.
    void ClearBindings();
    void ClearMappings() { ClearBindings(); }
    u32 GetBindingCount() const { return u32(m_Bindings.size()); }

    /// Sets (release false) or clears blocker 0 to 31; a higher blocker asserts and changes nothing.
    void SetBlocker(u32 blocker, bool release);
    bool IsBlockerSet(u32 blocker) const { return blocker < MAX_BLOCKER_COUNT && (m_Blockers >> blocker) & 1u; }
    /// Adds (or with `unblock` removes) the device of that type and index to the blocked devices.
    void SetDeviceBlocked(u32 device_type, u32 device_index, bool unblock);
    bool IsInputAllowed() const { return m_IgnoreBlockers != 0 || m_Blockers == 0; }
    void SetIgnoreBlockers(bool ignore) { m_IgnoreBlockers = ignore ? 1 : 0; }
    void AddUnblockableAction(i32 action) { m_UnblockableActions.push_back(action); }
    void RemoveUnblockableAction(i32 action);
    void ClearUnblockableActions();

    /// The key code of the first binding of the action and device type; else the action's fallback
    /// key code; -1 for an action above 265.
    i32 GetBindingKeyCode(u32 action, u32 device_type) const;
    /// The name of the first binding of the action and device type, or null.
    const char* GetBindingName(u32 action, u32 device_type) const;
    /// (action, key code) of every binding, sorted by action then key code.
    void GetActionKeyPairs(std::vector<std::pair<i32, i32>>& out) const;
    void GetMappings(std::vector<std::pair<i32, i32>>& out) const { GetActionKeyPairs(out); }
    /// The action of every binding that carries the key code, in binding order.
    void GetActionsBoundToKey(std::vector<i32>& out, i32 key_code) const;

    /// The action's effector of a device (created when `create`), or of the device that most recently
    /// gave a positive value (device id -1); the null effector when blocked, out of range or missing.
    CInputDeviceEffector& GetActionEvents(u32 action, i32 device_id, bool create);
    CInputDeviceEffector& GetEffector(u32 action) { return GetActionEvents(action, -1, false); }
    /// The first effector of the action whose device has the type, or null (nothing is created).
    const CInputDeviceEffector* FindEffectorOfType(u32 action, u32 device_type) const;

    bool IsBlocked() const { return m_IgnoreBlockers == 0 && m_Blockers != 0; }

private:
    bool IsUnblockable(u32 action) const;
    bool IsDeviceBlocked(i32 device_id) const;
    void FreeEffectors();

    std::vector<i32> m_UnblockableActions;
    std::vector<SInputControlInfo*> m_Bindings;
    std::vector<i32> m_BlockedDevices;
    i32 m_FallbackKeyCodes[INPUT_MAP_MAX_ACTION] = {};
    std::vector<CInputDeviceEffector*> m_EffectorLists;
    i32 m_LookupMode = 0;
    u32 m_Blockers = 0;
    u8 m_IgnoreBlockers = 0;
    u8 m_Initialized = 0;
};
} // namespace Input
