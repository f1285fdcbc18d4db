// The scripted input platform: devices, states, per-call results, key names, pad users 0-3 and the vendor
// pad held in memory, a replayed timeline and call logs; time comes only from the injected clock. Tests
// and headless runs use it.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/inputplatform/inputplatform.h"
#include "platform/inputplatform/inputtimeline.h"

namespace InputPlatform
{
/// Which call a queued result answers.
enum EScriptedCall : uint8_t
{
    E_CALL_ACQUIRE,
    E_CALL_POLL,
    E_CALL_READ,
    E_CALL_COUNT,
};

/// The DualShock 4's product GUID word (vendor 0x054C, product 0x05C4).
constexpr uint32_t DUALSHOCK4_PRODUCT = 0x05C4054Cu;

/// One device the scripted platform lists.
struct SScriptedDevice
{
    SDeviceInstance m_Instance;
    std::vector<SObjectInstance> m_Objects;
    std::vector<SEffectInfo> m_Effects;
    uint8_t m_Keys[KEYBOARD_STATE_SIZE] = {};
    SMouseState m_Mouse;
    SJoyState m_Joy;
    /// Key names by key offset (keyboards); an offset without one answers E_INPUT_FAIL.
    std::vector<std::pair<uint32_t, std::string>> m_KeyNames;
    /// Results the next calls answer, oldest first; an empty queue answers the natural result.
    std::deque<uint32_t> m_Results[E_CALL_COUNT];
    EDataFormat m_Format = E_FORMAT_NONE;
    uint32_t m_Cooperation = 0;
    bool m_Acquired = false;
    uint32_t m_Opened = 0;
    /// Every call made on the device, in order ("Acquire", "SetProperty 1 ffffffff 1 0", ...).
    std::vector<std::string> m_Calls;
};

/// One pad user.
struct SScriptedPad
{
    bool m_Connected = false;
    SPadState m_State;
    SPadVibration m_Vibration;
    uint32_t m_GetStateCalls = 0;
    uint32_t m_SetStateCalls = 0;
};

class CScriptedInputPlatform : public IInputPlatform
{
public:
    CScriptedInputPlatform();

    // Building the device list ---------------------------------------------------------------------------
    /// Appends a device of the class with the controls a device of that class has; returns its list index.
    uint32_t AddKeyboard(const char* name = "Keyboard");
    uint32_t AddMouse(const char* name = "Mouse");
    /// A joystick (class 0x14) with `axes` axes (at most 6), `buttons` buttons and `hats` hats.
    uint32_t AddJoystick(const char* name, const char* product, uint32_t axes, uint32_t buttons, uint32_t hats);
    /// A gamepad-class device; `product` is the first word of its product GUID.
    uint32_t AddGamepad(const char* name, uint32_t product);
    /// Any device instance (tests of unusual classes and products); returns its index.
    uint32_t AddDevice(const SDeviceInstance& instance);
    SScriptedDevice& GetDevice(uint32_t index) { return *m_Devices[index]; }
    uint32_t GetDeviceCount() const { return uint32_t(m_Devices.size()); }

    // Raw input ------------------------------------------------------------------------------------------
    void SetKey(uint32_t device, uint32_t scan_code, bool down);
    /// Adds deltas that the next state read returns (and clears).
    void MoveMouse(uint32_t device, int32_t dx, int32_t dy, int32_t wheel);
    /// Button 1 to 8.
    void SetMouseButton(uint32_t device, uint32_t button, bool down);
    void QueueResult(uint32_t device, EScriptedCall call, uint32_t result);
    SScriptedPad& GetPad(uint32_t user) { return m_Pads[user & 3]; }

    // Vendor pad library -----------------------------------------------------------------------------------
    int32_t m_VendorInitResult = 0;
    bool m_VendorConnected = false;
    uint8_t m_VendorLarge = 0;
    uint8_t m_VendorSmall = 0;
    uint32_t m_VendorVibrationCalls = 0;
    int32_t m_VendorOpenHandle = -1;

    // Window and clock -------------------------------------------------------------------------------------
    bool m_Foreground = true;
    void SetTimeUs(uint64_t now) { m_TimeUs = now; }
    void AdvanceMs(uint64_t ms) { m_TimeUs += ms * 1000; }
    /// A clock function in place of the held time (null: the held time again).
    void SetClock(uint64_t (*clock)(void* context), void* context);

    // Timeline -------------------------------------------------------------------------------------------
    /// Replaces the timeline; its events apply, in order, once the clock reaches their time.
    void SetTimeline(std::vector<STimelineEvent> events);
    /// Applies every timeline event due at the clock's time. Every state read does this first.
    void Pump();
    /// Events that named a device the platform does not list.
    uint32_t m_UnmatchedEvents = 0;

    /// Calls made on the platform (not on its devices), in order.
    std::vector<std::string> m_Calls;
    /// Off: no call is logged (and the logs allocate nothing), for measurements.
    bool m_LogCalls = true;

    // IInputPlatform ---------------------------------------------------------------------------------------
    void EnumDevices(bool (*callback)(const SDeviceInstance& instance, void* context), void* context) override;
    IDevicePort* CreateDevice(const SGuid& instance) override;
    uint32_t PadGetState(uint32_t user, SPadState& out) override;
    uint32_t PadSetState(uint32_t user, const SPadVibration& vibration) override;
    int32_t VendorPadInit() override;
    int32_t VendorPadOpen(int32_t user, int32_t type, int32_t index) override;
    int32_t VendorPadReadState(int32_t handle, SVendorPadData& out) override;
    int32_t VendorPadSetVibration(int32_t handle, uint8_t large, uint8_t small) override;
    int32_t VendorPadClose(int32_t handle) override;
    bool IsForegroundWindow(void* window) override;
    uint64_t GetTimeUs() override;

private:
    uint32_t AddNamed(uint32_t device_class, const char* name, const char* product, uint32_t product_word);
    void ApplyEvent(const STimelineEvent& event);
    SScriptedDevice* FindDevice(uint8_t device_class, uint32_t nth, bool dualshock4);

    std::vector<std::unique_ptr<SScriptedDevice>> m_Devices;
    SScriptedPad m_Pads[4];
    std::vector<STimelineEvent> m_Timeline;
    size_t m_TimelineNext = 0;
    uint64_t m_TimeUs = 0;
    uint64_t (*m_Clock)(void*) = nullptr;
    void* m_ClockContext = nullptr;
    uint32_t m_NextGuid = 1;
};
} // namespace InputPlatform
