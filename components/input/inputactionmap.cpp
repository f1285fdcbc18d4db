// Action maps, their effectors and the frame-window queries.
#include "components/input/inputactionmap.h"

#include <algorithm>

#include "components/input/inputdevicemanager.h"
#include "components/input/keycodes.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/memory.h"

namespace Input
{
namespace
{
// Memory tag of the maps' effectors.
constexpr u8 INPUT_MEMORY_TAG = 25;

// Pushes the input memory tag for the scope.
struct SInputMemoryScope
{
    SInputMemoryScope() { MemoryScopePush(INPUT_MEMORY_TAG); }
    ~SInputMemoryScope() { MemoryScopePop(); }
    SInputMemoryScope(const SInputMemoryScope&) = delete;
    SInputMemoryScope& operator=(const SInputMemoryScope&) = delete;
};

// Newest analog entry with a value above 0; its time, or 0 when none.
u32 NewestPositiveTime(const CInputDeviceEffector& effector)
{
    for (i32 i = 0; i < effector.m_AnalogCount; ++i)
        if (effector.m_Analog[i].m_Value > 0.0f)
            return effector.m_Analog[i].m_Time;
    return 0;
}

// The effector's analog value for a window.
f32 AnalogValue(const CInputDeviceEffector& effector, u32 start, u32 end)
{
    if (!effector.m_Accumulate)
    {
        for (i32 i = 0; i < effector.m_AnalogCount; ++i)
            if (effector.m_Analog[i].m_Time <= end)
                return effector.m_Analog[i].m_Value;
        return 0.0f;
    }
    f32 sum = 0.0f;
    for (i32 i = 0; i < effector.m_AnalogCount; ++i)
    {
        const u32 time = effector.m_Analog[i].m_Time;
        if (time <= start)
            break;
        if (time <= end)
            sum += effector.m_Analog[i].m_Value;
    }
    return sum;
}

// True when a digital entry with the down flag lies in (start, end].
bool HasChangeInWindow(const CInputDeviceEffector& effector, u32 start, u32 end, u8 down)
{
    for (i32 i = 0; i < effector.m_DigitalCount; ++i)
    {
        const u32 time = effector.m_Digital[i].m_Time;
        if (time <= start)
            break;
        if (time <= end && effector.m_Digital[i].m_Down == down)
            return true;
    }
    return false;
}
} // namespace

// Effector -------------------------------------------------------------------------------------------------

constinit CInputDeviceEffector CInputDeviceEffector::s_Null;

void CInputDeviceEffector::Update(u32 stamp, f32 value, f32 threshold)
{
    VD_ASSERT_TEXT(IsValid(), "IsValid()");
    if (!IsValid())
        return;
    for (i32 i = EFFECTOR_HISTORY - 1; i > 0; --i)
        m_Analog[i] = m_Analog[i - 1];
    m_AnalogCount = std::min<i32>(m_AnalogCount + 1, EFFECTOR_HISTORY);
    m_Analog[0] = {stamp, value};
    const u8 down = value > threshold ? 1 : 0;
    if (down != m_Digital[0].m_Down)
    {
        for (i32 i = EFFECTOR_HISTORY - 1; i > 0; --i)
            m_Digital[i] = m_Digital[i - 1];
        m_DigitalCount = std::min<i32>(m_DigitalCount + 1, EFFECTOR_HISTORY);
        m_Digital[0] = {stamp, down};
    }
    m_Updated = 1;
}

// Frame window -----------------------------------------------------------------------------------------------

bool SActionFrameWindow::IsBlocked() const
{
    return !m_Map || m_Map->IsBlocked();
}

const CInputDeviceEffector& SActionFrameWindow::Effector(u32 action) const
{
    return m_Map ? m_Map->GetEffector(action) : CInputDeviceEffector::Null();
}

bool SActionFrameWindow::IsActionDown(u32 action) const
{
    const CInputDeviceEffector& effector = Effector(action);
    if (IsBlocked() && !effector.IsValid())
        return false;
    for (i32 i = 0; i < effector.m_DigitalCount; ++i)
        if (effector.m_Digital[i].m_Time <= m_End)
            return effector.m_Digital[i].m_Down != 0;
    return false;
}

bool SActionFrameWindow::WasActionPressed(u32 action) const
{
    const CInputDeviceEffector& effector = Effector(action);
    if (IsBlocked() && !effector.IsValid())
        return false;
    return HasChangeInWindow(effector, m_Start, m_End, 1);
}

bool SActionFrameWindow::WasActionReleased(u32 action) const
{
    const CInputDeviceEffector& effector = Effector(action);
    if (IsBlocked() && !effector.IsValid())
        return false;
    return HasChangeInWindow(effector, m_Start, m_End, 0);
}

f32 SActionFrameWindow::GetActionValue(u32 action) const
{
    const CInputDeviceEffector& effector = Effector(action);
    if (IsBlocked() && !effector.IsValid())
        return 0.0f;
    return AnalogValue(effector, m_Start, m_End);
}

f32 SActionFrameWindow::GetActionValueOfDeviceType(u32 action, u32 device_type) const
{
    if (!m_Map || (m_Map->IsBlocked() && !m_Map->GetEffector(action).IsValid()))
        return 0.0f;
    const CInputDeviceEffector* effector = m_Map->FindEffectorOfType(action, device_type);
    return effector ? AnalogValue(*effector, m_Start, m_End) : 0.0f;
}

f32 SActionFrameWindow::GetHeldTime(u32 action) const
{
    const CInputDeviceEffector& effector = Effector(action);
    for (i32 i = 0; i < effector.m_DigitalCount; ++i)
        if (effector.m_Digital[i].m_Time <= m_End)
            return effector.m_Digital[i].m_Down ? f32(m_End - effector.m_Digital[i].m_Time) * 0.001f : 0.0f;
    return 0.0f;
}

f32 SActionFrameWindow::GetLastHoldDuration(u32 action) const
{
    const CInputDeviceEffector& effector = Effector(action);
    const i32 count = effector.m_DigitalCount;
    for (i32 i = 0; i < count - 1; ++i)
        if (effector.m_Digital[i].m_Time <= m_End)
            return effector.m_Digital[i].m_Down
                       ? 0.0f
                       : f32(effector.m_Digital[i].m_Time - effector.m_Digital[i + 1].m_Time) * 0.001f;
    return 0.0f;
}

f32 SActionFrameWindow::GetTimeSinceRelease(u32 action) const
{
    const CInputDeviceEffector& effector = Effector(action);
    for (i32 i = 0; i < effector.m_DigitalCount; ++i)
        if (effector.m_Digital[i].m_Time <= m_End && !effector.m_Digital[i].m_Down)
            return f32(m_End - effector.m_Digital[i].m_Time) * 0.001f;
    return 0.0f;
}

// Map --------------------------------------------------------------------------------------------------------

CInputActionMap::~CInputActionMap()
{
    ClearBindings();
    SetActionCount(0);
}

void CInputActionMap::Init(u32 size, i32 lookup_mode)
{
    VD_ASSERT_TEXT(size < INPUT_MAP_MAX_ACTION, "size<INPUT_MAP_MAX_ACTION");
    SetActionCount(size);
    m_LookupMode = lookup_mode;
    m_IgnoreBlockers = 0;
    std::fill(std::begin(m_FallbackKeyCodes), std::end(m_FallbackKeyCodes), -1);
    m_Initialized = 1;
}

void CInputActionMap::FreeEffectors()
{
    for (CInputDeviceEffector*& head : m_EffectorLists)
    {
        while (head)
        {
            CInputDeviceEffector* next = head->m_Next;
            delete head;
            head = next;
        }
    }
}

void CInputActionMap::SetActionCount(u32 size)
{
    VD_ASSERT_TEXT(size < INPUT_MAP_MAX_ACTION, "size<INPUT_MAP_MAX_ACTION");
    SInputMemoryScope scope;
    FreeEffectors();
    m_EffectorLists.assign(size, nullptr);
}

bool CInputActionMap::IsUnblockable(u32 action) const
{
    return std::find(m_UnblockableActions.begin(), m_UnblockableActions.end(), i32(action)) !=
           m_UnblockableActions.end();
}

bool CInputActionMap::IsDeviceBlocked(i32 device_id) const
{
    return std::find(m_BlockedDevices.begin(), m_BlockedDevices.end(), device_id) != m_BlockedDevices.end();
}

CInputDeviceEffector& CInputActionMap::GetActionEvents(u32 action, i32 device_id, bool create)
{
    SInputMemoryScope scope;
    if (!create && IsBlocked() && !IsUnblockable(action))
        return CInputDeviceEffector::Null();
    if (action >= m_EffectorLists.size())
        return CInputDeviceEffector::Null();
    CInputDeviceEffector*& head = m_EffectorLists[action];
    if (device_id == -1)
    {
        if (!head)
            return CInputDeviceEffector::Null();
        CInputDeviceEffector* best = head;
        u32 best_time = NewestPositiveTime(*head);
        for (CInputDeviceEffector* effector = head->m_Next; effector; effector = effector->m_Next)
        {
            const u32 time = NewestPositiveTime(*effector);
            if (time > best_time)
            {
                best = effector;
                best_time = time;
            }
        }
        return IsDeviceBlocked(best->m_DeviceId) ? CInputDeviceEffector::Null() : *best;
    }
    CInputDeviceEffector* last = nullptr;
    for (CInputDeviceEffector* effector = head; effector; effector = effector->m_Next)
    {
        if (effector->m_DeviceId == device_id)
            return *effector;
        last = effector;
    }
    CInputDeviceEffector* created = new CInputDeviceEffector(device_id);
    if (last)
    {
        VD_ASSERT_TEXT(last->m_Next == nullptr, "effector->m_Next == 0");
        last->m_Next = created;
    }
    else
    {
        VD_ASSERT_TEXT(head == nullptr, "EffectorLists[ActionIndex] == 0");
        head = created;
    }
    return *created;
}

const CInputDeviceEffector* CInputActionMap::FindEffectorOfType(u32 action, u32 device_type) const
{
    if (action >= m_EffectorLists.size())
        return nullptr;
    for (const CInputDeviceEffector* effector = m_EffectorLists[action]; effector; effector = effector->m_Next)
        if ((u32(effector->m_DeviceId) >> 16) == device_type)
            return effector;
    return nullptr;
}

bool CInputActionMap::Bind(u32 action, u32 device_type, u32 device_index, u32 kind, u32 code, i32 key_code)
{
    CInputDeviceManager* manager = CInputDeviceManager::Instance;
    IInputDevice* found = manager ? manager->GetDevice(device_type, device_index, m_LookupMode) : nullptr;
    CInputDevice* device = static_cast<CInputDevice*>(found);
    if (!device)
    {
        if (action < INPUT_MAP_MAX_ACTION)
            m_FallbackKeyCodes[action] = key_code;
        SetBlocker(0, false);
        return false;
    }
    SInputControlInfo descriptor = device->MakeControlDescriptor(kind, code);
    CInputDeviceEffector& effector = GetActionEvents(action, device->GetDeviceId(), true);
    if (!effector.IsValid())
        return false;
    if ((kind == E_KIND_ANALOG_BUTTON || kind == E_KIND_AXIS_NEGATIVE || kind == E_KIND_AXIS_POSITIVE) &&
        descriptor.GetDeviceType() == E_DEVICE_MOUSE)
        effector.m_Accumulate = 1;
    SInputControlInfo* record = new SInputControlInfo(descriptor);
    record->SetDeviceIndex(device_index);
    record->m_Action = i16(action);
    record->m_KeyCode = u8(key_code);
    const u32 type = device->GetDeviceType();
    if (type == E_DEVICE_KEYBOARD || type == E_DEVICE_MOUSE)
    {
        const char* name = device->GetControlName(*record);
        record->m_Name = name && name[0] ? name : GetKeyDisplayName(record->m_KeyCode);
    }
    device->AddBinding(record, &effector);
    m_Bindings.push_back(record);
    return true;
}

void CInputActionMap::Unbind(u32 action, u32 device_type)
{
    CInputDeviceManager* manager = CInputDeviceManager::Instance;
    for (size_t i = 0; i < m_Bindings.size();)
    {
        SInputControlInfo* record = m_Bindings[i];
        if (u16(record->m_Action) != u16(action) ||
            (device_type != E_DEVICE_NONE && record->GetDeviceType() != device_type))
        {
            ++i;
            continue;
        }
        IInputDevice* device =
            manager ? manager->GetDevice(record->GetDeviceType(), record->GetDeviceIndex(), m_LookupMode) : nullptr;
        if (device && device->GetDeviceType() == record->GetDeviceType())
            device->RemoveBinding(record);
        m_Bindings.erase(m_Bindings.begin() + std::ptrdiff_t(i));
        delete record;
    }
}

void CInputActionMap::ClearBindings()
{
    CInputDeviceManager* manager = CInputDeviceManager::Instance;
    if (manager)
    {
        for (SInputControlInfo* record : m_Bindings)
        {
            VD_ASSERT_TEXT(record != nullptr, "info != 0");
            if (!record)
                continue;
            for (u32 i = 0; IInputDevice* device = manager->GetDevice(0, i, 0); ++i)
                if (device->GetDeviceType() == record->GetDeviceType())
                    device->RemoveBinding(record);
        }
    }
    // Without a manager no device holds the records any more; they are freed all the same.
    for (SInputControlInfo* record : m_Bindings)
        delete record;
    m_Bindings.clear();
}

void CInputActionMap::SetBlocker(u32 blocker, bool release)
{
    VD_ASSERT_TEXT(blocker < MAX_BLOCKER_COUNT, "blocker < MAX_BLOCKER_COUNT");
    if (blocker >= MAX_BLOCKER_COUNT)
        return;
    if (release)
        m_Blockers &= ~(1u << blocker);
    else
        m_Blockers |= 1u << blocker;
}

void CInputActionMap::SetDeviceBlocked(u32 device_type, u32 device_index, bool unblock)
{
    CInputDeviceManager* manager = CInputDeviceManager::Instance;
    IInputDevice* device = manager ? manager->GetDevice(device_type, device_index, m_LookupMode) : nullptr;
    if (!device)
        return;
    const i32 id = device->GetDeviceId();
    if (unblock)
        m_BlockedDevices.erase(std::remove(m_BlockedDevices.begin(), m_BlockedDevices.end(), id),
                               m_BlockedDevices.end());
    else if (!IsDeviceBlocked(id))
        m_BlockedDevices.push_back(id);
}

void CInputActionMap::RemoveUnblockableAction(i32 action)
{
    m_UnblockableActions.erase(std::remove(m_UnblockableActions.begin(), m_UnblockableActions.end(), action),
                               m_UnblockableActions.end());
}

void CInputActionMap::ClearUnblockableActions()
{
    std::vector<i32>().swap(m_UnblockableActions);
}

i32 CInputActionMap::GetBindingKeyCode(u32 action, u32 device_type) const
{
    if (action >= INPUT_MAP_MAX_ACTION)
        return -1;
    for (const SInputControlInfo* record : m_Bindings)
        if (u16(record->m_Action) == u16(action) && record->GetDeviceType() == device_type)
            return record->m_KeyCode;
    return m_FallbackKeyCodes[action];
}

const char* CInputActionMap::GetBindingName(u32 action, u32 device_type) const
{
    for (const SInputControlInfo* record : m_Bindings)
        if (u16(record->m_Action) == u16(action) && record->GetDeviceType() == device_type)
            return record->m_Name.c_str();
    return nullptr;
}

void CInputActionMap::GetActionKeyPairs(std::vector<std::pair<i32, i32>>& out) const
{
    out.clear();
    out.reserve(m_Bindings.size());
    for (const SInputControlInfo* record : m_Bindings)
        out.emplace_back(i32(u16(record->m_Action)), i32(record->m_KeyCode));
    std::sort(out.begin(), out.end());
}

void CInputActionMap::GetActionsBoundToKey(std::vector<i32>& out, i32 key_code) const
{
    out.clear();
    for (const SInputControlInfo* record : m_Bindings)
        if (i32(record->m_KeyCode) == key_code)
            out.push_back(i32(u16(record->m_Action)));
}
} // namespace Input
