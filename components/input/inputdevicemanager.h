// The input device manager: lists the devices once, updates them once per millisecond stamp, feeds the
// six action maps' effectors, keeps the input idle time and answers which device is which.
#pragma once

#include <memory>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/input/inputactionmap.h"
#include "components/input/inputdevice.h"
#include "platform/inputplatform/inputplatform.h"

namespace Input
{
/// Action-map slots: 0 and 2 special cameras, 1 player, 3 user interface, 4 "wasd", 5 debug.
constexpr u32 ACTION_MAP_SLOTS = 6;

/// The interface part of the device manager.
class IInputDeviceManager
{
public:
    virtual ~IInputDeviceManager();
    /// Lists the devices once; false when there are devices already.
    virtual bool CreateDevices() = 0;
    /// Updates every device once per millisecond stamp and feeds their effectors.
    virtual void Update(f32 frame_time) = 0;
    /// False without devices; else the first device and its pressed-control record.
    virtual bool GetFirstPressedControl(IInputDevice*& device, SInputControlInfo& control);
    /// Appends the pressed-control record of every device that has one (keyboard and mouse only with focus).
    virtual void GetPressedControls(std::vector<SInputControlInfo>& out);
    void CollectDeviceInputs(std::vector<SInputControlInfo>& out) { GetPressedControls(out); }
    virtual void SetEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }
    virtual bool IsEnabled() const { return m_Enabled != 0; }
    virtual bool HasFocus() const { return true; }
    virtual bool GetSpareFlag() const { return m_SpareFlag != 0; }

    u32 GetFrameStamp() const { return m_FrameStamp; }
    u32 GetDeviceCount() const { return u32(m_Devices.size()); }

protected:
    u32 m_FrameStamp = 0;
    u8 m_Enabled = 1;
    u8 m_SpareFlag = 0;
    std::vector<std::unique_ptr<IInputDevice>> m_Devices;
    CInputActionMap m_ActionMaps[ACTION_MAP_SLOTS];
};

/// Called when a device joins the list: (device, event 0, context).
typedef void (*DeviceAddedCallback)(IInputDevice* device, u32 event, void* context);

class CInputDeviceManager : public Base::CSingle<CInputDeviceManager>, public IInputDeviceManager, public Base::IAppSystem
{
public:
    /// Opens the installed input platform (the scripted one when none is installed).
    CInputDeviceManager();
    ~CInputDeviceManager() override;

    const char* GetName() const override { return "CInputDeviceManager"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }

    bool CreateDevices() override;
    void Update(f32 frame_time) override;
    bool HasFocus() const override { return m_HasFocus != 0; }

    /// Stores the game window; a window also sets the focus flag from whether it is in front.
    void SetWindow(void* window);
    void SetFocus(bool focus) { m_HasFocus = focus ? 1 : 0; }
    /// With a window, the focus flag follows whether the window is in front now.
    void RefreshFocus()
    {
        if (m_Window)
            m_HasFocus = m_Platform->IsForegroundWindow(m_Window) ? 1 : 0;
    }
    void* GetWindow() const { return m_Window; }
    /// Type 0: the index-th device of the list; else among that type, mode 0 the index-th, mode 1 the one
    /// whose user slot is `index`. Null otherwise.
    IInputDevice* GetDevice(u32 type, u32 index, i32 mode) const;
    /// The device of the type in the preferred user slot with the most bindings, or null.
    IInputDevice* GetActiveDevice(u32 type) const;
    /// List position of the first device of the type, or -1.
    i32 GetDeviceListIndex(u32 type) const;
    /// The map of a slot 0 to 5; null for any other slot.
    CInputActionMap* GetActionMap(u32 slot);
    /// The slot's map, initialised the first time; every call clears its blocker 0. Null past slot 5.
    CInputActionMap* InitActionMap(u32 slot, u32 size, i32 lookup_mode);
    void SetPreferredUserSlot(i32 slot);
    void SetFirstGamepadLockOption(bool on) { m_FirstGamepadLockOption = on ? 1 : 0; }

    static void RegisterDeviceAddedCallback(DeviceAddedCallback function, void* context);
    static void UnregisterDeviceAddedCallback(DeviceAddedCallback function, void* context);
    static void AddDeviceListener(DeviceAddedCallback function, void* context)
    {
        RegisterDeviceAddedCallback(function, context);
    }
    static void RemoveDeviceListener(DeviceAddedCallback function, void* context)
    {
        UnregisterDeviceAddedCallback(function, context);
    }

    InputPlatform::IInputPlatform* GetPlatform() const { return m_Platform; }

private:
    static bool OnDeviceEnumerated(const InputPlatform::SDeviceInstance& instance, void* context);
    void AddEnumeratedDevice(const InputPlatform::SDeviceInstance& instance);
    void UpdateDevice(IInputDevice& device, u32 stamp);
    void PollGamepadsForActivity();
    u32 ReadStamp();

    InputPlatform::IInputPlatform* m_Platform = nullptr;
    void* m_Window = nullptr;
    u8 m_HasFocus = 1;
    u8 m_FirstGamepadLockOption = 0;
};

// Program-wide input values ------------------------------------------------------------------------------

/// Seconds since the last pad activity.
f32 GetInputIdleTime();
void SetInputIdleTime(f32 seconds);
/// When off, every effector receives the value 0.
void SetInputValuesEnabled(bool enabled);
bool AreInputValuesEnabled();
inline void SetActionInputEnabled(bool enabled)
{
    SetInputValuesEnabled(enabled);
}
inline void SetGameInputEnabled(bool enabled)
{
    SetInputValuesEnabled(enabled);
}
i32 GetPreferredUserSlot();
/// Raised when the preferred user slot changes; the steering layer rebinds and clears it.
bool IsPreferredSlotChanged();
void ClearPreferredSlotChanged();

/// True when another process owns the first gamepad; false when this process holds it (or takes it now).
bool IsFirstGamepadTaken();
/// Releases this process's hold on the first gamepad.
void ReleaseFirstGamepad();
/// The lock file of the first gamepad; null restores the per-user default under $XDG_RUNTIME_DIR.
void SetFirstGamepadLockPath(const char* path);
/// Whether a gamepad was left to another process in this run (later pads count from index 1).
bool IsFirstGamepadSkipped();
void ResetFirstGamepadSkip();

/// The game window the device manager is given at start-up (null: headless).
void SetInputWindow(void* window);
void* GetInputWindow();

/// The platform that new device managers open; null restores the default scripted platform.
void SetInputPlatform(InputPlatform::IInputPlatform* platform);
InputPlatform::IInputPlatform* GetInputPlatform();
} // namespace Input
