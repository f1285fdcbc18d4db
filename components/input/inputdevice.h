// The input device base: device types and ids, the control record shared by control descriptors and
// binding records, the device interface with its binding list, and the common device over a platform port.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libs/corelibs/base/types.h"
#include "platform/inputplatform/inputplatform.h"

namespace Input
{
class CInputDeviceEffector;

enum EDeviceType : u32
{
    E_DEVICE_KEYBOARD = 1,
    E_DEVICE_MOUSE = 2,
    E_DEVICE_JOYSTICK = 3,
    E_DEVICE_GAMEPAD = 4,
    E_DEVICE_EYE_TRACKER = 8,
    E_DEVICE_NONE = 9,
};

/// How a control is read: a button, an analog button, an axis in one direction, a hat direction.
enum EControlKind : u32
{
    E_KIND_BUTTON = 0,
    E_KIND_ANALOG_BUTTON = 1,
    E_KIND_AXIS_NEGATIVE = 2, ///< the value is negated
    E_KIND_AXIS_POSITIVE = 3,
    E_KIND_POV_UP = 4,
    E_KIND_POV_DOWN = 5,
    E_KIND_POV_LEFT = 6,
    E_KIND_POV_RIGHT = 7,
};

/// Control code of "no control".
constexpr u32 NO_CONTROL = 0xFFF;

/// The id of a device in action maps: (device type << 16) | index within type.
inline i32 MakeDeviceId(u32 type, u32 index)
{
    return i32((type << 16) | (index & 0xFFFF));
}

/// One control of one device: control descriptors made by devices and binding records kept by maps.
struct SInputControlInfo
{
    /// Bits 0-11 control code, 12-15 device type, 16-19 kind, 20-23 low four bits of the device index.
    u32 m_Packed = NO_CONTROL;
    i16 m_Action = -1;
    u8 m_KeyCode = 255;
    std::string m_Name;

    u32 GetCode() const { return m_Packed & 0xFFF; }
    u32 GetDeviceType() const { return (m_Packed >> 12) & 0xF; }
    u32 GetKind() const { return (m_Packed >> 16) & 0xF; }
    u32 GetDeviceIndex() const { return (m_Packed >> 20) & 0xF; }
    void SetCode(u32 code) { m_Packed = (m_Packed & ~0xFFFu) | (code & 0xFFF); }
    void SetDeviceIndex(u32 index) { m_Packed = (m_Packed & ~0xF00000u) | ((index & 0xF) << 20); }
    /// A record of (type, index, kind, code).
    static SInputControlInfo Make(u32 type, u32 index, u32 kind, u32 code);
};

/// A short busy-wait lock for a device's binding list.
class CSpinLock
{
public:
    void Lock()
    {
        while (m_Flag.test_and_set(std::memory_order_acquire))
        {
        }
    }
    void Unlock() { m_Flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_Flag = ATOMIC_FLAG_INIT;
};

/// A (binding record, effector) pair; the map owns both.
typedef std::pair<SInputControlInfo*, CInputDeviceEffector*> TInputBinding;

/// Interface of every input device.
class IInputDevice
{
public:
    IInputDevice() = default;
    virtual ~IInputDevice() = default;
    IInputDevice(const IInputDevice&) = delete;
    IInputDevice& operator=(const IInputDevice&) = delete;

    /// Reads the device's state once.
    virtual void Update(bool enabled, bool has_focus) = 0;
    /// The descriptor of control `code` read as `kind`; control code NO_CONTROL when there is none.
    virtual SInputControlInfo MakeControlDescriptor(u32 kind, u32 code) = 0;
    /// The name of a descriptor's control, or null.
    virtual const char* GetControlName(const SInputControlInfo& descriptor) = 0;
    /// The control's value; false when it is not active (the value may be left untouched).
    virtual bool GetControlValue(const SInputControlInfo& descriptor, f32& value) = 0;
    /// The control that is pressed now (control code NO_CONTROL when none).
    virtual SInputControlInfo GetPressedControl() = 0;
    /// The key character typed; 0 for every device here.
    virtual i32 GetCharacter() = 0;

    u32 GetDeviceType() const { return m_Flags & 0xF; }
    u32 GetIndex() const { return (m_Flags >> 4) & 0x1FFF; }
    /// The user slot (-1 = none).
    i32 GetUserSlot() const { return i32(m_Flags << 2) >> 19; }
    void SetDeviceType(u32 type) { m_Flags = (m_Flags & ~0xFu) | (type & 0xF); }
    void SetIndex(u32 index) { m_Flags = (m_Flags & ~(0x1FFFu << 4)) | ((index & 0x1FFF) << 4); }
    void SetUserSlot(i32 slot) { m_Flags = (m_Flags & ~(0x1FFFu << 17)) | ((u32(slot) & 0x1FFF) << 17); }
    i32 GetDeviceId() const { return MakeDeviceId(GetDeviceType(), GetIndex()); }

    const std::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name ? name : ""; }
    f32 GetPressThreshold() const { return m_PressThreshold; }

    /// Adds a binding; false for a null record. The effector must not be null.
    bool AddBinding(SInputControlInfo* record, CInputDeviceEffector* effector);
    /// Removes the first binding of the record; false when there was none.
    bool RemoveBinding(const SInputControlInfo* record);
    u32 GetBindingCount() const { return u32(m_Bindings.size()); }

    /// Feeds every bound effector once from this device's control values at `stamp`.
    void FeedEffectors(u32 stamp, bool values_enabled);

protected:
    std::string m_Name;
    u32 m_Flags = E_DEVICE_NONE;
    std::vector<TInputBinding> m_Bindings;
    f32 m_PressThreshold = 0.2f;
    CSpinLock m_Lock;
};

/// One control of a device, as its port lists it.
struct SControlRecord
{
    i32 m_Code = 0;
    u16 m_Instance = 0;
    u8 m_TypeBits = 0;
    InputPlatform::SGuid m_TypeGuid;
    u32 m_Offset = 0;
    i32 m_Category = 0; ///< 0 button, 1 axis, 2 hat
    std::string m_Name;
};

/// The common device over a platform port.
class CInputDevice : public IInputDevice
{
public:
    CInputDevice() = default;
    ~CInputDevice() override;

    SInputControlInfo MakeControlDescriptor(u32 kind, u32 code) override;
    const char* GetControlName(const SInputControlInfo& descriptor) override;
    SInputControlInfo GetPressedControl() override;
    i32 GetCharacter() override { return 0; }
    /// One-time set-up with the game window (may be null).
    virtual void Initialize(void* window) = 0;

    /// Gives the device its platform, instance GUID and port (owned; may be null).
    void Attach(InputPlatform::IInputPlatform* platform, const InputPlatform::SGuid& instance,
                InputPlatform::IDevicePort* port);
    /// True when the first eight bytes of the instance GUID are not all zero.
    bool HasInstanceGuid() const;
    bool IsLost() const { return m_Lost != 0; }
    const std::vector<SControlRecord>& GetControls() const { return m_Controls; }

protected:
    /// Lists the port's axes, buttons and hats as control records sorted by category and code, and its
    /// effects.
    void SetUpControls();
    /// Sets the lost flag and acquires again.
    void MarkLost();
    /// Polls and reads the port's state: lost input marks the device lost and answers E_INPUT_LOST; a read
    /// refused for want of acquisition is tried once more after acquiring again.
    u32 PollAndRead(u32 size, void* out);

    InputPlatform::IInputPlatform* m_Platform = nullptr;
    InputPlatform::SGuid m_InstanceGuid;
    std::unique_ptr<InputPlatform::IDevicePort> m_Port;
    std::string m_NameBuffer;
    u8 m_Lost = 0;
    f32 m_AxisMinimum = 0.0f;
    f32 m_AxisMaximum = 65535.0f;
    std::vector<SControlRecord> m_Controls;
    std::vector<InputPlatform::SEffectInfo> m_Effects;
};

/// A pad with two vibration motors.
class CPadDevice : public CInputDevice
{
public:
    /// Motor 0 (left / large) or 1 (right / small), strength 0 to 1; other motors assert.
    virtual void SetMotor(u32 motor, f32 strength) = 0;
};
} // namespace Input
