// The scripted input platform: in-memory devices and pads, queued call results, the timeline replay.
#include "platform/inputplatform/scriptedinputplatform.h"

#include <cstdio>
#include <cstring>

namespace InputPlatform
{
const char* InputPlatformResultName(uint32_t result)
{
    switch (result)
    {
#define VD_INPUTPLATFORM_RESULT_NAME(name, value, text)                                                      \
    case value:                                                                                              \
        return text;
        VD_INPUTPLATFORM_RESULT_LIST(VD_INPUTPLATFORM_RESULT_NAME)
#undef VD_INPUTPLATFORM_RESULT_NAME
    default:
        return "Unknown result";
    }
}

namespace
{
bool SameGuid(const SGuid& a, const SGuid& b)
{
    return memcmp(&a, &b, sizeof(SGuid)) == 0;
}

std::string Format(const char* format, uint32_t a, uint32_t b = 0, int32_t c = 0, int32_t d = 0)
{
    char text[96];
    snprintf(text, sizeof(text), format, a, b, c, d);
    return text;
}

// One opened device of the scripted platform; its state lives in the platform so tests can change it.
class CScriptedDevicePort : public IDevicePort
{
public:
    CScriptedDevicePort(CScriptedInputPlatform& platform, SScriptedDevice& device)
        : m_Platform(platform), m_Device(device)
    {
        ++m_Device.m_Opened;
    }
    ~CScriptedDevicePort() override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back("Release");
        --m_Device.m_Opened;
        m_Device.m_Acquired = false;
    }

    uint32_t SetDataFormat(EDataFormat format) override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back(Format("SetDataFormat %u", uint32_t(format)));
        m_Device.m_Format = format;
        return E_INPUT_OK;
    }
    uint32_t SetCooperativeLevel(void*, uint32_t flags) override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back(Format("SetCooperativeLevel %x", flags));
        m_Device.m_Cooperation = flags;
        return E_INPUT_OK;
    }
    uint32_t Acquire() override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back("Acquire");
        const uint32_t result = Queued(E_CALL_ACQUIRE, E_INPUT_OK);
        if (InputSucceeded(result))
            m_Device.m_Acquired = true;
        return result;
    }
    uint32_t Unacquire() override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back("Unacquire");
        m_Device.m_Acquired = false;
        return E_INPUT_OK;
    }
    uint32_t Poll() override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back("Poll");
        m_Platform.Pump();
        return Queued(E_CALL_POLL, m_Device.m_Acquired ? E_INPUT_FALSE : E_INPUT_NOT_ACQUIRED);
    }
    uint32_t GetDeviceState(uint32_t size, void* out) override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back(Format("GetDeviceState %u", size));
        m_Platform.Pump();
        const uint32_t result = Queued(E_CALL_READ, m_Device.m_Acquired ? E_INPUT_OK : E_INPUT_NOT_ACQUIRED);
        if (!InputSucceeded(result))
            return result;
        const void* source = nullptr;
        uint32_t source_size = 0;
        switch (m_Device.m_Format)
        {
        case E_FORMAT_KEYBOARD:
            source = m_Device.m_Keys;
            source_size = KEYBOARD_STATE_SIZE;
            break;
        case E_FORMAT_MOUSE:
            source = &m_Device.m_Mouse;
            source_size = sizeof(SMouseState);
            break;
        case E_FORMAT_JOYSTICK:
            source = &m_Device.m_Joy;
            source_size = sizeof(SJoyState);
            break;
        default:
            return E_INPUT_INVALID_ARGUMENT;
        }
        if (!out || size != source_size)
            return E_INPUT_INVALID_ARGUMENT;
        memcpy(out, source, size);
        // Mouse deltas are counted from one read to the next.
        if (m_Device.m_Format == E_FORMAT_MOUSE)
            m_Device.m_Mouse.m_X = m_Device.m_Mouse.m_Y = m_Device.m_Mouse.m_Z = 0;
        return result;
    }
    uint32_t EnumObjects(uint32_t type_bits, std::vector<SObjectInstance>& out) override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back(Format("EnumObjects %x", type_bits));
        for (const SObjectInstance& object : m_Device.m_Objects)
            if (object.m_Type & type_bits)
                out.push_back(object);
        return E_INPUT_OK;
    }
    uint32_t EnumEffects(std::vector<SEffectInfo>& out) override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back("EnumEffects");
        out.insert(out.end(), m_Device.m_Effects.begin(), m_Device.m_Effects.end());
        return E_INPUT_OK;
    }
    uint32_t GetDeviceInfo(SDeviceInstance& out) override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back("GetDeviceInfo");
        out = m_Device.m_Instance;
        return E_INPUT_OK;
    }
    uint32_t SetProperty(EProperty property, uint32_t offset, int32_t value, int32_t value2) override
    {
        if (m_Platform.m_LogCalls)
            m_Device.m_Calls.push_back(Format("SetProperty %u %x %d %d", uint32_t(property), offset, value, value2));
        return E_INPUT_OK;
    }
    uint32_t GetKeyName(uint32_t offset, char* out, uint32_t size) override
    {
        if (!out || size == 0)
            return E_INPUT_INVALID_ARGUMENT;
        for (const auto& entry : m_Device.m_KeyNames)
            if (entry.first == offset)
            {
                snprintf(out, size, "%s", entry.second.c_str());
                return E_INPUT_OK;
            }
        out[0] = 0;
        return E_INPUT_FAIL;
    }

private:
    uint32_t Queued(EScriptedCall call, uint32_t natural)
    {
        std::deque<uint32_t>& queue = m_Device.m_Results[call];
        if (queue.empty())
            return natural;
        const uint32_t result = queue.front();
        queue.pop_front();
        return result;
    }

    CScriptedInputPlatform& m_Platform;
    SScriptedDevice& m_Device;
};

void SetName(char (&field)[260], const char* name)
{
    snprintf(field, sizeof(field), "%s", name ? name : "");
}

void AddObject(SScriptedDevice& device, uint32_t type, uint32_t offset, uint16_t instance)
{
    SObjectInstance object;
    object.m_Type = type;
    object.m_Offset = offset;
    object.m_Instance = instance;
    device.m_Objects.push_back(object);
}
} // namespace

CScriptedInputPlatform::CScriptedInputPlatform() = default;

uint32_t CScriptedInputPlatform::AddDevice(const SDeviceInstance& instance)
{
    auto device = std::make_unique<SScriptedDevice>();
    device->m_Instance = instance;
    if (device->m_Instance.m_Instance.m_Data1 == 0)
        device->m_Instance.m_Instance.m_Data1 = 0x51000000u + m_NextGuid++;
    m_Devices.push_back(std::move(device));
    return uint32_t(m_Devices.size() - 1);
}

uint32_t CScriptedInputPlatform::AddNamed(uint32_t device_class, const char* name, const char* product,
                                          uint32_t product_word)
{
    SDeviceInstance instance;
    instance.m_DevType = device_class;
    instance.m_Product.m_Data1 = product_word;
    SetName(instance.m_InstanceName, name);
    SetName(instance.m_ProductName, product);
    return AddDevice(instance);
}

uint32_t CScriptedInputPlatform::AddKeyboard(const char* name)
{
    return AddNamed(E_CLASS_KEYBOARD, name, name, 0);
}

uint32_t CScriptedInputPlatform::AddMouse(const char* name)
{
    const uint32_t index = AddNamed(E_CLASS_MOUSE, name, name, 0);
    SScriptedDevice& device = *m_Devices[index];
    // Axes x, y, wheel at their state offsets, then five buttons.
    for (uint16_t axis = 0; axis < 3; ++axis)
        AddObject(device, 0x01, uint32_t(axis) * 4, axis);
    for (uint16_t button = 0; button < 5; ++button)
        AddObject(device, 0x04, 12u + button, button);
    return index;
}

uint32_t CScriptedInputPlatform::AddJoystick(const char* name, const char* product, uint32_t axes, uint32_t buttons,
                                             uint32_t hats)
{
    const uint32_t index = AddNamed(E_CLASS_JOYSTICK, name, product, 0);
    SScriptedDevice& device = *m_Devices[index];
    // Listed buttons first and hats last, so the device's own sorting is exercised.
    for (uint32_t button = 0; button < buttons && button < 128; ++button)
        AddObject(device, 0x04, 48 + button, uint16_t(button));
    for (uint32_t axis = 0; axis < axes && axis < 6; ++axis)
        AddObject(device, 0x02, axis * 4, uint16_t(axis));
    for (uint32_t hat = 0; hat < hats && hat < 4; ++hat)
        AddObject(device, OBJECT_POV, 32 + hat * 4, uint16_t(hat));
    return index;
}

uint32_t CScriptedInputPlatform::AddGamepad(const char* name, uint32_t product)
{
    return AddNamed(E_CLASS_GAMEPAD, name, name, product);
}

void CScriptedInputPlatform::SetKey(uint32_t device, uint32_t scan_code, bool down)
{
    if (device < m_Devices.size() && scan_code < KEYBOARD_STATE_SIZE)
        m_Devices[device]->m_Keys[scan_code] = down ? 0x80 : 0;
}

void CScriptedInputPlatform::MoveMouse(uint32_t device, int32_t dx, int32_t dy, int32_t wheel)
{
    if (device >= m_Devices.size())
        return;
    SMouseState& mouse = m_Devices[device]->m_Mouse;
    mouse.m_X += dx;
    mouse.m_Y += dy;
    mouse.m_Z += wheel;
}

void CScriptedInputPlatform::SetMouseButton(uint32_t device, uint32_t button, bool down)
{
    if (device < m_Devices.size() && button >= 1 && button <= 8)
        m_Devices[device]->m_Mouse.m_Buttons[button - 1] = down ? 0x80 : 0;
}

void CScriptedInputPlatform::QueueResult(uint32_t device, EScriptedCall call, uint32_t result)
{
    if (device < m_Devices.size() && call < E_CALL_COUNT)
        m_Devices[device]->m_Results[call].push_back(result);
}

void CScriptedInputPlatform::SetClock(uint64_t (*clock)(void* context), void* context)
{
    m_Clock = clock;
    m_ClockContext = context;
}

uint64_t CScriptedInputPlatform::GetTimeUs()
{
    return m_Clock ? m_Clock(m_ClockContext) : m_TimeUs;
}

void CScriptedInputPlatform::SetTimeline(std::vector<STimelineEvent> events)
{
    m_Timeline = std::move(events);
    m_TimelineNext = 0;
}

void CScriptedInputPlatform::Pump()
{
    const uint64_t now_ms = GetTimeUs() / 1000;
    while (m_TimelineNext < m_Timeline.size() && m_Timeline[m_TimelineNext].m_TimeMs <= now_ms)
        ApplyEvent(m_Timeline[m_TimelineNext++]);
}

SScriptedDevice* CScriptedInputPlatform::FindDevice(uint8_t device_class, uint32_t nth, bool dualshock4)
{
    for (const auto& device : m_Devices)
    {
        const uint8_t type = uint8_t(device->m_Instance.m_DevType & 0xFF);
        const bool ds4 = device->m_Instance.m_Product.m_Data1 == DUALSHOCK4_PRODUCT;
        const bool match = dualshock4 ? ds4 : (type == device_class || (device_class == E_CLASS_JOYSTICK &&
                                                                         type == E_CLASS_FIRST_PERSON));
        if (match && nth-- == 0)
            return device.get();
    }
    return nullptr;
}

void CScriptedInputPlatform::ApplyEvent(const STimelineEvent& event)
{
    const int32_t value = int32_t(event.m_Value);
    if (event.m_Target == E_TIMELINE_WINDOW)
    {
        m_Foreground = value != 0;
        return;
    }
    if (event.m_Target == E_TIMELINE_PAD)
    {
        SScriptedPad& pad = m_Pads[event.m_Index & 3];
        SPadState& state = pad.m_State;
        switch (event.m_Field)
        {
        case E_FIELD_CONNECTED: pad.m_Connected = value != 0; break;
        case E_FIELD_BUTTONS: state.m_Buttons = uint16_t(value); break;
        case E_FIELD_LT: state.m_LeftTrigger = uint8_t(value); break;
        case E_FIELD_RT: state.m_RightTrigger = uint8_t(value); break;
        case E_FIELD_LX: state.m_LeftX = int16_t(value); break;
        case E_FIELD_LY: state.m_LeftY = int16_t(value); break;
        case E_FIELD_RX: state.m_RightX = int16_t(value); break;
        case E_FIELD_RY: state.m_RightY = int16_t(value); break;
        default: break;
        }
        ++state.m_Packet;
        return;
    }
    SScriptedDevice* device = nullptr;
    switch (event.m_Target)
    {
    case E_TIMELINE_KEYBOARD: device = FindDevice(E_CLASS_KEYBOARD, 0, false); break;
    case E_TIMELINE_MOUSE: device = FindDevice(E_CLASS_MOUSE, 0, false); break;
    case E_TIMELINE_JOYSTICK: device = FindDevice(E_CLASS_JOYSTICK, event.m_Index, false); break;
    case E_TIMELINE_DS4: device = FindDevice(0, 0, true); break;
    default: break;
    }
    if (!device)
    {
        ++m_UnmatchedEvents;
        return;
    }
    SJoyState& joy = device->m_Joy;
    const uint8_t down = event.m_Field == E_FIELD_DOWN ? 0x80 : 0;
    switch (event.m_Field)
    {
    case E_FIELD_DOWN:
    case E_FIELD_UP:
        if (event.m_Target == E_TIMELINE_KEYBOARD)
            device->m_Keys[value & 0xFF] = down;
        else if (event.m_Target == E_TIMELINE_MOUSE)
            device->m_Mouse.m_Buttons[(value - 1) & 7] = down;
        else
            joy.m_Buttons[value & 127] = down;
        break;
    case E_FIELD_DX: device->m_Mouse.m_X += value; break;
    case E_FIELD_DY: device->m_Mouse.m_Y += value; break;
    case E_FIELD_WHEEL: device->m_Mouse.m_Z += value; break;
    case E_FIELD_X: joy.m_X = value; break;
    case E_FIELD_Y: joy.m_Y = value; break;
    case E_FIELD_Z: joy.m_Z = value; break;
    case E_FIELD_RX: joy.m_Rx = value; break;
    case E_FIELD_RY: joy.m_Ry = value; break;
    case E_FIELD_RZ: joy.m_Rz = value; break;
    case E_FIELD_POV: joy.m_Pov[event.m_Code & 3] = value < 0 ? 0xFFFFFFFFu : uint32_t(value); break;
    case E_FIELD_CONNECTED: m_VendorConnected = value != 0; break;
    default: break;
    }
}

void CScriptedInputPlatform::EnumDevices(bool (*callback)(const SDeviceInstance& instance, void* context),
                                         void* context)
{
    if (m_LogCalls)
        m_Calls.push_back("EnumDevices");
    for (const auto& device : m_Devices)
        if (!callback(device->m_Instance, context))
            break;
}

IDevicePort* CScriptedInputPlatform::CreateDevice(const SGuid& instance)
{
    if (m_LogCalls)
        m_Calls.push_back(Format("CreateDevice %x", instance.m_Data1));
    for (const auto& device : m_Devices)
        if (SameGuid(device->m_Instance.m_Instance, instance))
            return new CScriptedDevicePort(*this, *device);
    return nullptr;
}

uint32_t CScriptedInputPlatform::PadGetState(uint32_t user, SPadState& out)
{
    Pump();
    if (user > 3)
        return PAD_NOT_CONNECTED;
    SScriptedPad& pad = m_Pads[user];
    ++pad.m_GetStateCalls;
    if (!pad.m_Connected)
        return PAD_NOT_CONNECTED;
    out = pad.m_State;
    return PAD_SUCCESS;
}

uint32_t CScriptedInputPlatform::PadSetState(uint32_t user, const SPadVibration& vibration)
{
    if (user > 3)
        return PAD_NOT_CONNECTED;
    SScriptedPad& pad = m_Pads[user];
    ++pad.m_SetStateCalls;
    if (!pad.m_Connected)
        return PAD_NOT_CONNECTED;
    pad.m_Vibration = vibration;
    return PAD_SUCCESS;
}

int32_t CScriptedInputPlatform::VendorPadInit()
{
    if (m_LogCalls)
        m_Calls.push_back("VendorPadInit");
    return m_VendorInitResult;
}

int32_t CScriptedInputPlatform::VendorPadOpen(int32_t user, int32_t type, int32_t index)
{
    if (m_LogCalls)
        m_Calls.push_back(Format("VendorPadOpen %u %u %d", uint32_t(user), uint32_t(type), index));
    m_VendorOpenHandle = m_VendorInitResult == 0 ? 7 : -1;
    return m_VendorOpenHandle;
}

int32_t CScriptedInputPlatform::VendorPadReadState(int32_t handle, SVendorPadData& out)
{
    Pump();
    if (handle < 0 || handle != m_VendorOpenHandle)
        return -1;
    out = SVendorPadData();
    out.m_Bytes[VENDOR_PAD_CONNECTED_BYTE] = m_VendorConnected ? 1 : 0;
    return 0;
}

int32_t CScriptedInputPlatform::VendorPadSetVibration(int32_t handle, uint8_t large, uint8_t small)
{
    if (handle < 0 || handle != m_VendorOpenHandle)
        return -1;
    ++m_VendorVibrationCalls;
    m_VendorLarge = large;
    m_VendorSmall = small;
    return 0;
}

int32_t CScriptedInputPlatform::VendorPadClose(int32_t handle)
{
    if (m_LogCalls)
        m_Calls.push_back(Format("VendorPadClose %u", uint32_t(handle)));
    if (handle == m_VendorOpenHandle)
        m_VendorOpenHandle = -1;
    return 0;
}

bool CScriptedInputPlatform::IsForegroundWindow(void*)
{
    Pump();
    return m_Foreground;
}
} // namespace InputPlatform
