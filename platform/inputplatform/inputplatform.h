// Our input platform layer: device enumeration and state reads in the layouts the input devices read
// (keyboard bytes, mouse and joystick state records, pad users, the vendor pad library), with result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace InputPlatform
{
// Results of device calls (32-bit, negative on failure) --------------------------------------------------
#define VD_INPUTPLATFORM_RESULT_LIST(X)                                                                      \
    X(E_INPUT_OK, 0x00000000u, "OK")                                                                         \
    X(E_INPUT_FALSE, 0x00000001u, "Done, nothing changed")                                                   \
    X(E_INPUT_NOT_ACQUIRED, 0x8007000Cu, "The device is not acquired")                                       \
    X(E_INPUT_NOT_READY, 0x80070015u, "The device is not ready")                                             \
    X(E_INPUT_LOST, 0x8007001Eu, "The device's input was lost")                                              \
    X(E_INPUT_INVALID_ARGUMENT, 0x80070057u, "Invalid argument")                                             \
    X(E_INPUT_FAIL, 0x80004005u, "The call failed")

enum EResult : uint32_t
{
#define VD_INPUTPLATFORM_RESULT_ENUM(name, value, text) name = value,
    VD_INPUTPLATFORM_RESULT_LIST(VD_INPUTPLATFORM_RESULT_ENUM)
#undef VD_INPUTPLATFORM_RESULT_ENUM
};

/// The text of a result; "Unknown result" for a value that is not one.
const char* InputPlatformResultName(uint32_t result);
/// True for every result whose top bit is clear.
inline bool InputSucceeded(uint32_t result)
{
    return (result & 0x80000000u) == 0;
}

/// Pad-user read results.
constexpr uint32_t PAD_SUCCESS = 0;
constexpr uint32_t PAD_NOT_CONNECTED = 1167;

// Records in the layouts the devices read ----------------------------------------------------------------
struct SGuid
{
    uint32_t m_Data1 = 0;
    uint16_t m_Data2 = 0;
    uint16_t m_Data3 = 0;
    uint8_t m_Data4[8] = {};
};
static_assert(sizeof(SGuid) == 16, "a GUID is 16 bytes");

/// Device classes (low byte of an instance's device type).
enum EDeviceClass : uint8_t
{
    E_CLASS_MOUSE = 0x12,
    E_CLASS_KEYBOARD = 0x13,
    E_CLASS_JOYSTICK = 0x14,
    E_CLASS_GAMEPAD = 0x15,
    E_CLASS_FIRST_PERSON = 0x18,
};

/// One enumerated device (580 bytes).
struct SDeviceInstance
{
    uint32_t m_Size = 580;
    SGuid m_Instance;
    SGuid m_Product;
    uint32_t m_DevType = 0;
    char m_InstanceName[260] = {};
    char m_ProductName[260] = {};
    SGuid m_ForceFeedbackDriver;
    uint16_t m_UsagePage = 0;
    uint16_t m_Usage = 0;
};
static_assert(sizeof(SDeviceInstance) == 580, "a device instance record is 580 bytes");

/// Object type bits of a device control.
constexpr uint32_t OBJECT_AXIS = 0x03;
constexpr uint32_t OBJECT_BUTTON = 0x0C;
constexpr uint32_t OBJECT_POV = 0x10;
/// EnumObjects filter: axes, buttons and hats.
constexpr uint32_t OBJECT_ALL = 0x1F;

/// One control of a device.
struct SObjectInstance
{
    SGuid m_TypeGuid;
    uint32_t m_Offset = 0;   ///< byte offset of the control in the device's state record
    uint32_t m_Type = 0;     ///< type bits (OBJECT_...)
    uint16_t m_Instance = 0; ///< number of the control among those of its type
};

/// One force-feedback effect (292 bytes).
struct SEffectInfo
{
    uint32_t m_Size = 292;
    SGuid m_Guid;
    uint32_t m_EffectType = 0;
    uint32_t m_StaticParams = 0;
    uint32_t m_DynamicParams = 0;
    char m_Name[260] = {};
};
static_assert(sizeof(SEffectInfo) == 292, "an effect record is 292 bytes");

/// Mouse state: relative x, y and wheel deltas and eight button bytes (20 bytes).
struct SMouseState
{
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Z = 0;
    uint8_t m_Buttons[8] = {};
};
static_assert(sizeof(SMouseState) == 20, "the mouse state is 20 bytes");

/// Joystick state (272 bytes).
struct SJoyState
{
    int32_t m_X = 0, m_Y = 0, m_Z = 0;
    int32_t m_Rx = 0, m_Ry = 0, m_Rz = 0;
    int32_t m_Sliders[2] = {};
    uint32_t m_Pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t m_Buttons[128] = {};
    int32_t m_Velocity[6] = {};
    int32_t m_VelocitySliders[2] = {};
    int32_t m_Acceleration[6] = {};
    int32_t m_AccelerationSliders[2] = {};
    int32_t m_Force[6] = {};
    int32_t m_ForceSliders[2] = {};
};
static_assert(sizeof(SJoyState) == 272, "the joystick state is 272 bytes");

constexpr uint32_t KEYBOARD_STATE_SIZE = 256;

/// Pad-user state: packet number, buttons, two triggers and two sticks.
struct SPadState
{
    uint32_t m_Packet = 0;
    uint16_t m_Buttons = 0;
    uint8_t m_LeftTrigger = 0;
    uint8_t m_RightTrigger = 0;
    int16_t m_LeftX = 0;
    int16_t m_LeftY = 0;
    int16_t m_RightX = 0;
    int16_t m_RightY = 0;
};
static_assert(sizeof(SPadState) == 16, "the pad state is 16 bytes");

struct SPadVibration
{
    uint16_t m_Left = 0;
    uint16_t m_Right = 0;
};

/// Vendor pad data: 120 bytes; byte 76 is the connected flag.
struct SVendorPadData
{
    uint8_t m_Bytes[120] = {};
};
constexpr size_t VENDOR_PAD_CONNECTED_BYTE = 76;

/// State formats a device is read in.
enum EDataFormat : uint32_t
{
    E_FORMAT_NONE = 0,
    E_FORMAT_KEYBOARD,
    E_FORMAT_MOUSE,
    E_FORMAT_JOYSTICK,
};

/// Device properties.
enum EProperty : uint32_t
{
    E_PROPERTY_AXIS_MODE = 1,
    E_PROPERTY_BUFFER_SIZE,
    E_PROPERTY_CALIBRATION_MODE,
    E_PROPERTY_RANGE,
    E_PROPERTY_DEAD_ZONE,
    E_PROPERTY_SATURATION,
};
constexpr int32_t AXIS_MODE_ABSOLUTE = 0;
constexpr int32_t AXIS_MODE_RELATIVE = 1;

/// Cooperation flags.
constexpr uint32_t COOPERATE_EXCLUSIVE = 0x01;
constexpr uint32_t COOPERATE_NONEXCLUSIVE = 0x02;
constexpr uint32_t COOPERATE_FOREGROUND = 0x04;
constexpr uint32_t COOPERATE_BACKGROUND = 0x08;
constexpr uint32_t COOPERATE_NO_WIN_KEY = 0x10;

// Interfaces ---------------------------------------------------------------------------------------------

/// One opened device. Destroying it releases it.
class IDevicePort
{
public:
    virtual ~IDevicePort() = default;
    virtual uint32_t SetDataFormat(EDataFormat format) = 0;
    /// `flags` are COOPERATE_ bits; a layer may refuse exclusive access (answering E_INPUT_INVALID_ARGUMENT).
    virtual uint32_t SetCooperativeLevel(void* window, uint32_t flags) = 0;
    virtual uint32_t Acquire() = 0;
    virtual uint32_t Unacquire() = 0;
    virtual uint32_t Poll() = 0;
    /// Copies the device's state in its data format into `out` (`size` bytes).
    virtual uint32_t GetDeviceState(uint32_t size, void* out) = 0;
    /// Appends the device's controls whose type has any of `type_bits`.
    virtual uint32_t EnumObjects(uint32_t type_bits, std::vector<SObjectInstance>& out) = 0;
    virtual uint32_t EnumEffects(std::vector<SEffectInfo>& out) = 0;
    virtual uint32_t GetDeviceInfo(SDeviceInstance& out) = 0;
    /// Sets a property of the whole device (`offset` 0xFFFFFFFF) or of the control at `offset`.
    virtual uint32_t SetProperty(EProperty property, uint32_t offset, int32_t value, int32_t value2) = 0;
    /// The name of the keyboard key at `offset` (UTF-8, zero-terminated in `size` bytes).
    virtual uint32_t GetKeyName(uint32_t offset, char* out, uint32_t size) = 0;
};
constexpr uint32_t WHOLE_DEVICE = 0xFFFFFFFFu;

/// The platform's input services.
class IInputPlatform
{
public:
    virtual ~IInputPlatform() = default;
    /// Calls `callback` for every attached device, in the platform's order, until it answers false.
    virtual void EnumDevices(bool (*callback)(const SDeviceInstance& instance, void* context), void* context) = 0;
    /// Opens the device of an instance GUID; null when there is none. The caller owns the port.
    virtual IDevicePort* CreateDevice(const SGuid& instance) = 0;

    /// Pad users 0 to 3: PAD_SUCCESS with the state, or PAD_NOT_CONNECTED.
    virtual uint32_t PadGetState(uint32_t user, SPadState& out) = 0;
    virtual uint32_t PadSetState(uint32_t user, const SPadVibration& vibration) = 0;

    /// The vendor pad library: 0 on success; a negative handle or result on failure.
    virtual int32_t VendorPadInit() = 0;
    virtual int32_t VendorPadOpen(int32_t user, int32_t type, int32_t index) = 0;
    virtual int32_t VendorPadReadState(int32_t handle, SVendorPadData& out) = 0;
    virtual int32_t VendorPadSetVibration(int32_t handle, uint8_t large, uint8_t small) = 0;
    virtual int32_t VendorPadClose(int32_t handle) = 0;

    /// True when `window` is the window that has the input focus.
    virtual bool IsForegroundWindow(void* window) = 0;
    /// The platform's clock in microseconds.
    virtual uint64_t GetTimeUs() = 0;
};
} // namespace InputPlatform
