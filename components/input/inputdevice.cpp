// The device base: binding lists under the device's lock, effector feeding, control descriptors and the
// control list read from the device's port.
#include "components/input/inputdevice.h"

#include <algorithm>
#include <cstring>

#include "components/input/inputactionmap.h"
#include "libs/corelibs/base/assert.h"

namespace Input
{
SInputControlInfo SInputControlInfo::Make(u32 type, u32 index, u32 kind, u32 code)
{
    SInputControlInfo info;
    info.m_Packed = (code & 0xFFF) | ((type & 0xF) << 12) | ((kind & 0xF) << 16) | ((index & 0xF) << 20);
    return info;
}

bool IInputDevice::AddBinding(SInputControlInfo* record, CInputDeviceEffector* effector)
{
    if (!record)
        return false;
    VD_ASSERT(effector != nullptr);
    m_Lock.Lock();
    m_Bindings.emplace_back(record, effector);
    m_Lock.Unlock();
    return true;
}

bool IInputDevice::RemoveBinding(const SInputControlInfo* record)
{
    m_Lock.Lock();
    bool removed = false;
    for (auto it = m_Bindings.begin(); it != m_Bindings.end(); ++it)
        if (it->first == record)
        {
            m_Bindings.erase(it);
            removed = true;
            break;
        }
    m_Lock.Unlock();
    return removed;
}

void IInputDevice::FeedEffectors(u32 stamp, bool values_enabled)
{
    m_Lock.Lock();
    // An effector that several bindings of this device share is fed by the first of them: it is fed
    // once per stamp, and stamps change from one update to the next (one pass instead of a clearing pass).
    for (TInputBinding& binding : m_Bindings)
    {
        CInputDeviceEffector* effector = binding.second;
        if (effector->m_Updated && effector->m_Analog[0].m_Time == stamp)
            continue;
        f32 value = 0.0f;
        if (!values_enabled || !GetControlValue(*binding.first, value))
            value = 0.0f;
        effector->Update(stamp, value, m_PressThreshold);
    }
    m_Lock.Unlock();
}

CInputDevice::~CInputDevice()
{
    if (m_Port)
        m_Port->Unacquire();
}

void CInputDevice::Attach(InputPlatform::IInputPlatform* platform, const InputPlatform::SGuid& instance,
                          InputPlatform::IDevicePort* port)
{
    m_Platform = platform;
    m_InstanceGuid = instance;
    m_Port.reset(port);
}

bool CInputDevice::HasInstanceGuid() const
{
    static const u8 ZERO[8] = {};
    return memcmp(&m_InstanceGuid, ZERO, sizeof(ZERO)) != 0;
}

SInputControlInfo CInputDevice::MakeControlDescriptor(u32 kind, u32 code)
{
    SInputControlInfo info = SInputControlInfo::Make(GetDeviceType(), GetIndex(), kind, NO_CONTROL);
    if (GetDeviceType() == E_DEVICE_KEYBOARD)
    {
        info.SetCode(code);
        return info;
    }
    i32 category = -1;
    if (kind == E_KIND_BUTTON)
        category = 0;
    else if (kind == E_KIND_AXIS_NEGATIVE || kind == E_KIND_AXIS_POSITIVE)
        category = 1;
    else if (kind >= E_KIND_POV_UP && kind <= E_KIND_POV_RIGHT)
        category = 2;
    u32 nth = 0;
    for (const SControlRecord& control : m_Controls)
        if (control.m_Category == category && nth++ == code)
        {
            info.SetCode(u32(control.m_Code));
            break;
        }
    return info;
}

const char* CInputDevice::GetControlName(const SInputControlInfo& descriptor)
{
    if (GetDeviceType() == E_DEVICE_KEYBOARD)
    {
        if (!m_Port)
            return nullptr;
        char name[128];
        if (!InputPlatform::InputSucceeded(m_Port->GetKeyName(descriptor.GetCode(), name, sizeof(name))))
            return nullptr;
        m_NameBuffer = name;
        return m_NameBuffer.c_str();
    }
    for (const SControlRecord& control : m_Controls)
        if (u32(control.m_Code) == descriptor.GetCode())
            return control.m_Name.c_str();
    return nullptr;
}

SInputControlInfo CInputDevice::GetPressedControl()
{
    return SInputControlInfo();
}

void CInputDevice::SetUpControls()
{
    if (!m_Port)
        return;
    m_Controls.clear();
    m_Effects.clear();
    std::vector<InputPlatform::SObjectInstance> objects;
    m_Port->EnumObjects(InputPlatform::OBJECT_ALL, objects);
    const u32 type = GetDeviceType();
    for (const InputPlatform::SObjectInstance& object : objects)
    {
        SControlRecord control;
        control.m_Instance = object.m_Instance;
        control.m_TypeBits = u8(object.m_Type & 0xFF);
        control.m_TypeGuid = object.m_TypeGuid;
        control.m_Offset = object.m_Offset;
        const bool axis = (object.m_Type & InputPlatform::OBJECT_AXIS) != 0;
        const bool button = (object.m_Type & InputPlatform::OBJECT_BUTTON) != 0;
        const bool pov = (object.m_Type & InputPlatform::OBJECT_POV) != 0;
        if (type == E_DEVICE_MOUSE)
        {
            if (!axis && !button)
                continue;
            control.m_Category = axis ? 1 : 0;
            control.m_Code = i32(object.m_Offset);
        }
        else if (button)
        {
            control.m_Category = 0;
            control.m_Code = object.m_Instance + 48;
        }
        else if (axis)
        {
            control.m_Category = 1;
            control.m_Code = object.m_Instance * 4;
        }
        else if (pov)
        {
            control.m_Category = 2;
            control.m_Code = object.m_Instance * 4 + 32;
        }
        else
            continue;
        m_Controls.push_back(control);
    }
    std::stable_sort(m_Controls.begin(), m_Controls.end(), [](const SControlRecord& a, const SControlRecord& b) {
        return a.m_Category != b.m_Category ? a.m_Category < b.m_Category : a.m_Code < b.m_Code;
    });
    m_Port->EnumEffects(m_Effects);
}

void CInputDevice::MarkLost()
{
    m_Lost = 1;
    if (m_Port)
        m_Port->Acquire();
}

u32 CInputDevice::PollAndRead(u32 size, void* out)
{
    if (m_Port->Poll() == InputPlatform::E_INPUT_LOST)
    {
        MarkLost();
        return InputPlatform::E_INPUT_LOST;
    }
    u32 hr = m_Port->GetDeviceState(size, out);
    if (hr == InputPlatform::E_INPUT_NOT_ACQUIRED)
    {
        m_Port->Unacquire();
        m_Port->Acquire();
        hr = m_Port->GetDeviceState(size, out);
    }
    return hr;
}
} // namespace Input
