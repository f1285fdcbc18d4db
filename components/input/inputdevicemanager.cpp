// The device manager: device listing, the per-stamp update that feeds the action maps, device lookups,
// the program-wide input values and the first-gamepad lock.
#include "components/input/inputdevicemanager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "components/appsystem/clock.h"
#include "components/input/gamepad.h"
#include "components/input/gamepaddualshock4.h"
#include "components/input/joystick.h"
#include "components/input/keyboardmouse.h"
#include "components/input/tobiitracker.h"
#include "libs/corelibs/base/timer.h"
#include "platform/inputplatform/scriptedinputplatform.h"

namespace Input
{
namespace
{
// Product word of an instance that is never listed.
constexpr u32 IGNORED_PRODUCT = 0x046DBEEFu;
// Pad activity thresholds of the idle poll: one below the stick dead zones.
constexpr i32 IDLE_LEFT_STICK = 7848;
constexpr i32 IDLE_RIGHT_STICK = 8688;

struct SProgramValues
{
    f32 m_IdleTime = 0.0f;
    u8 m_FirstGamepadSkip = 0;
    std::vector<std::pair<DeviceAddedCallback, void*>> m_Callbacks;
    i32 m_PreferredSlot = -1;
    u8 m_PreferredSlotChanged = 0;
    u8 m_ValuesEnabled = 1;
    int m_LockFd = -1;
    std::string m_LockPath;
    InputPlatform::IInputPlatform* m_Platform = nullptr;
    void* m_Window = nullptr;
};

SProgramValues& Values()
{
    static SProgramValues s_Values;
    return s_Values;
}

u64 MonotonicUs(void*)
{
    return TimerTicksToUs(TimerGetTicks());
}

// The headless default: a keyboard and a mouse on the monotonic clock, no timeline.
InputPlatform::IInputPlatform* DefaultPlatform()
{
    static InputPlatform::CScriptedInputPlatform* s_Platform = [] {
        static InputPlatform::CScriptedInputPlatform platform;
        platform.AddKeyboard();
        platform.AddMouse();
        platform.SetClock(MonotonicUs, nullptr);
        return &platform;
    }();
    return s_Platform;
}

std::string LockPath()
{
    SProgramValues& values = Values();
    if (!values.m_LockPath.empty())
        return values.m_LockPath;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/vordale-first-gamepad.lock";
    return "/tmp/vordale-first-gamepad-" + std::to_string(getuid()) + ".lock";
}

bool PadIsIdle(const InputPlatform::SPadState& state)
{
    auto within = [](i32 value, i32 limit) { return value >= -limit && value <= limit; };
    return state.m_Buttons == 0 && state.m_LeftTrigger <= TRIGGER_THRESHOLD &&
           state.m_RightTrigger <= TRIGGER_THRESHOLD && within(state.m_LeftX, IDLE_LEFT_STICK) &&
           within(state.m_LeftY, IDLE_LEFT_STICK) && within(state.m_RightX, IDLE_RIGHT_STICK) &&
           within(state.m_RightY, IDLE_RIGHT_STICK);
}
} // namespace

// Program-wide values ----------------------------------------------------------------------------------------

f32 GetInputIdleTime()
{
    return Values().m_IdleTime;
}
void SetInputIdleTime(f32 seconds)
{
    Values().m_IdleTime = seconds;
}
void SetInputValuesEnabled(bool enabled)
{
    Values().m_ValuesEnabled = enabled ? 1 : 0;
}
bool AreInputValuesEnabled()
{
    return Values().m_ValuesEnabled != 0;
}
i32 GetPreferredUserSlot()
{
    return Values().m_PreferredSlot;
}
bool IsPreferredSlotChanged()
{
    return Values().m_PreferredSlotChanged != 0;
}
void ClearPreferredSlotChanged()
{
    Values().m_PreferredSlotChanged = 0;
}
bool IsFirstGamepadSkipped()
{
    return Values().m_FirstGamepadSkip != 0;
}
void ResetFirstGamepadSkip()
{
    Values().m_FirstGamepadSkip = 0;
}

void SetInputWindow(void* window)
{
    Values().m_Window = window;
}

void* GetInputWindow()
{
    return Values().m_Window;
}

void SetInputPlatform(InputPlatform::IInputPlatform* platform)
{
    Values().m_Platform = platform;
}

InputPlatform::IInputPlatform* GetInputPlatform()
{
    InputPlatform::IInputPlatform* platform = Values().m_Platform;
    return platform ? platform : DefaultPlatform();
}

void SetFirstGamepadLockPath(const char* path)
{
    Values().m_LockPath = path ? path : "";
}

bool IsFirstGamepadTaken()
{
    SProgramValues& values = Values();
    if (values.m_LockFd >= 0)
        return false;
    // An advisory lock on a per-user file: it dies with the process that holds it.
    const std::string path = LockPath();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        values.m_LockFd = fd;
        return false;
    }
    close(fd);
    return true;
}

void ReleaseFirstGamepad()
{
    SProgramValues& values = Values();
    if (values.m_LockFd < 0)
        return;
    flock(values.m_LockFd, LOCK_UN);
    close(values.m_LockFd);
    values.m_LockFd = -1;
}

// Interface part -----------------------------------------------------------------------------------------------

IInputDeviceManager::~IInputDeviceManager() = default;

bool IInputDeviceManager::GetFirstPressedControl(IInputDevice*& device, SInputControlInfo& control)
{
    if (m_Devices.empty())
        return false;
    device = m_Devices.front().get();
    control = device->GetPressedControl();
    return true;
}

void IInputDeviceManager::GetPressedControls(std::vector<SInputControlInfo>& out)
{
    for (const auto& device : m_Devices)
    {
        const u32 type = device->GetDeviceType();
        if (!HasFocus() && (type == E_DEVICE_KEYBOARD || type == E_DEVICE_MOUSE))
            continue;
        SInputControlInfo control = device->GetPressedControl();
        if (control.GetCode() != NO_CONTROL)
            out.push_back(control);
    }
}

// Manager ------------------------------------------------------------------------------------------------------

CInputDeviceManager::CInputDeviceManager() : m_Platform(GetInputPlatform()) {}

CInputDeviceManager::~CInputDeviceManager()
{
    ReleaseFirstGamepad();
    // Bindings leave the devices while both still exist.
    for (CInputActionMap& map : m_ActionMaps)
        map.ClearBindings();
    m_Devices.clear();
}

void CInputDeviceManager::SetWindow(void* window)
{
    m_Window = window;
    if (window)
        m_HasFocus = m_Platform->IsForegroundWindow(window) ? 1 : 0;
}

bool CInputDeviceManager::CreateDevices()
{
    if (!m_Devices.empty())
        return false;
    m_Platform->EnumDevices(OnDeviceEnumerated, this);
    const bool has_gamepad = std::any_of(m_Devices.begin(), m_Devices.end(), [](const auto& device) {
        return device->GetDeviceType() == E_DEVICE_GAMEPAD;
    });
    auto tracker = std::make_unique<CTobiiTracker>();
    tracker->Initialize(m_Window);
    m_Devices.push_back(std::move(tracker));
    if (!has_gamepad)
    {
        InputPlatform::SDeviceInstance fallback;
        fallback.m_DevType = InputPlatform::E_CLASS_GAMEPAD;
        AddEnumeratedDevice(fallback);
    }
    return true;
}

bool CInputDeviceManager::OnDeviceEnumerated(const InputPlatform::SDeviceInstance& instance, void* context)
{
    static_cast<CInputDeviceManager*>(context)->AddEnumeratedDevice(instance);
    return true;
}

void CInputDeviceManager::AddEnumeratedDevice(const InputPlatform::SDeviceInstance& instance)
{
    using namespace InputPlatform;
    if (instance.m_Product.m_Data1 == IGNORED_PRODUCT)
        return;
    const bool dualshock4 = instance.m_Product.m_Data1 == DUALSHOCK4_PRODUCT;
    const u8 device_class = dualshock4 ? u8(E_CLASS_GAMEPAD) : u8(instance.m_DevType & 0xFF);
    IDevicePort* port = nullptr;
    std::unique_ptr<CInputDevice> device;
    switch (device_class)
    {
    case E_CLASS_MOUSE:
        port = m_Platform->CreateDevice(instance.m_Instance);
        if (port)
            port->SetDataFormat(E_FORMAT_MOUSE);
        device = std::make_unique<CMouse>();
        break;
    case E_CLASS_KEYBOARD:
        port = m_Platform->CreateDevice(instance.m_Instance);
        if (port)
            port->SetDataFormat(E_FORMAT_KEYBOARD);
        device = std::make_unique<CKeyboard>();
        break;
    case E_CLASS_JOYSTICK:
    case E_CLASS_FIRST_PERSON:
        port = m_Platform->CreateDevice(instance.m_Instance);
        if (port)
            port->SetDataFormat(E_FORMAT_JOYSTICK);
        device = std::make_unique<CJoystick>();
        device->SetDeviceType(E_DEVICE_JOYSTICK);
        break;
    case E_CLASS_GAMEPAD:
        if (dualshock4)
        {
            port = m_Platform->CreateDevice(instance.m_Instance);
            device = std::make_unique<CGamepadDualshock4>();
        }
        else
            device = std::make_unique<CGamepad>(m_Platform);
        device->SetDeviceType(E_DEVICE_GAMEPAD);
        break;
    default:
        return;
    }
    const u32 type = device->GetDeviceType();
    u32 index = u32(std::count_if(m_Devices.begin(), m_Devices.end(),
                                  [type](const auto& other) { return other->GetDeviceType() == type; }));
    SProgramValues& values = Values();
    if (type == E_DEVICE_GAMEPAD && values.m_FirstGamepadSkip)
        ++index;
    if (m_FirstGamepadLockOption && type == E_DEVICE_GAMEPAD && index == 0 && !values.m_FirstGamepadSkip &&
        IsFirstGamepadTaken())
    {
        delete port;
        values.m_FirstGamepadSkip = 1;
        return;
    }
    device->SetIndex(index);
    device->Attach(m_Platform, instance.m_Instance, port);
    device->SetName(instance.m_InstanceName);
    device->Initialize(m_Window);
    i32 slot = -1;
    for (size_t i = 0; i < m_Devices.size(); ++i)
        if (m_Devices[i]->GetDeviceType() == type)
        {
            slot = i32(i);
            break;
        }
    device->SetUserSlot(slot);
    IInputDevice* added = device.get();
    m_Devices.push_back(std::move(device));
    // Copied: a callback may register or unregister callbacks.
    const auto callbacks = values.m_Callbacks;
    for (const auto& callback : callbacks)
        callback.first(added, 0, callback.second);
}

u32 CInputDeviceManager::ReadStamp()
{
    if (Base::CClock* clock = Base::CClock::Instance)
        return u32(clock->UpdateRealTime());
    return u32(m_Platform->GetTimeUs() / 1000);
}

void CInputDeviceManager::Update(f32 frame_time)
{
    if (!m_Enabled)
    {
        PollGamepadsForActivity();
        return;
    }
    Values().m_IdleTime += frame_time;
    const u32 stamp = ReadStamp();
    if (stamp == m_FrameStamp)
        return;
    m_FrameStamp = stamp;
    for (const auto& device : m_Devices)
        UpdateDevice(*device, stamp);
}

void CInputDeviceManager::UpdateDevice(IInputDevice& device, u32 stamp)
{
    device.Update(m_Enabled != 0, m_HasFocus != 0);
    device.FeedEffectors(stamp, AreInputValuesEnabled());
}

void CInputDeviceManager::PollGamepadsForActivity()
{
    for (u32 user = 0; user < 4; ++user)
    {
        InputPlatform::SPadState state;
        if (m_Platform->PadGetState(user, state) != InputPlatform::PAD_SUCCESS)
            continue;
        if (!PadIsIdle(state))
        {
            Values().m_IdleTime = 0.0f;
            return;
        }
    }
}

IInputDevice* CInputDeviceManager::GetDevice(u32 type, u32 index, i32 mode) const
{
    if (type == 0)
        return index < m_Devices.size() ? m_Devices[index].get() : nullptr;
    if (mode != 0 && mode != 1)
        return nullptr;
    u32 nth = 0;
    for (const auto& device : m_Devices)
    {
        if (device->GetDeviceType() != type)
            continue;
        if (mode == 0 ? nth++ == index : device->GetUserSlot() == i32(index))
            return device.get();
    }
    return nullptr;
}

IInputDevice* CInputDeviceManager::GetActiveDevice(u32 type) const
{
    IInputDevice* best = nullptr;
    u32 best_count = 0;
    for (const auto& device : m_Devices)
        if (device->GetDeviceType() == type && device->GetUserSlot() == Values().m_PreferredSlot &&
            device->GetBindingCount() > best_count)
        {
            best = device.get();
            best_count = device->GetBindingCount();
        }
    return best;
}

i32 CInputDeviceManager::GetDeviceListIndex(u32 type) const
{
    for (size_t i = 0; i < m_Devices.size(); ++i)
        if (m_Devices[i]->GetDeviceType() == type)
            return i32(i);
    return -1;
}

CInputActionMap* CInputDeviceManager::GetActionMap(u32 slot)
{
    return slot < ACTION_MAP_SLOTS ? &m_ActionMaps[slot] : nullptr;
}

CInputActionMap* CInputDeviceManager::InitActionMap(u32 slot, u32 size, i32 lookup_mode)
{
    CInputActionMap* map = GetActionMap(slot);
    if (!map)
        return nullptr;
    if (!map->IsInitialized())
        map->Init(size, lookup_mode);
    map->SetBlocker(0, true);
    return map;
}

void CInputDeviceManager::SetPreferredUserSlot(i32 slot)
{
    SProgramValues& values = Values();
    if (slot == values.m_PreferredSlot)
        return;
    values.m_PreferredSlot = slot;
    values.m_PreferredSlotChanged = 1;
}

void CInputDeviceManager::RegisterDeviceAddedCallback(DeviceAddedCallback function, void* context)
{
    auto& callbacks = Values().m_Callbacks;
    const auto pair = std::make_pair(function, context);
    if (std::find(callbacks.begin(), callbacks.end(), pair) == callbacks.end())
        callbacks.push_back(pair);
}

void CInputDeviceManager::UnregisterDeviceAddedCallback(DeviceAddedCallback function, void* context)
{
    auto& callbacks = Values().m_Callbacks;
    const auto it = std::find(callbacks.begin(), callbacks.end(), std::make_pair(function, context));
    if (it == callbacks.end())
        return;
    *it = callbacks.back();
    callbacks.pop_back();
}
} // namespace Input
