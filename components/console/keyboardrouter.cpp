// The keyboard router and its window-procedure slots.
#include "components/console/keyboardrouter.h"

#include <algorithm>

#include "libs/corelibs/base/assert.h"

Base::IKeyboardRouter* Base::IKeyboardRouter::Instance = nullptr;

namespace
{
/// True for the special keys the router passes on: editing keys, cursor keys, numeric-pad digits,
/// function keys and the two console keys.
bool IsRoutedSpecialKey(i32 code)
{
    switch (code)
    {
    case 0x8008:
    case 0x8009:
    case 0x800D:
    case 0x801B:
    case 0x802D:
    case 0x802E:
    case 0x80C0:
    case 0x80DC:
        return true;
    default:
        return (code >= 0x8020 && code <= 0x8028) || (code >= 0x8060 && code <= 0x8069) ||
               (code >= 0x8070 && code <= 0x807B);
    }
}
} // namespace

CKeyboardRouter::CKeyboardRouter()
{
    Instance = this;
}

CKeyboardRouter::~CKeyboardRouter()
{
    VD_ASSERT(m_Listeners.empty());
    if (Instance == this)
        Instance = nullptr;
}

void CKeyboardRouter::AddListener(IListener* listener)
{
    VD_ASSERT(std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end());
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void CKeyboardRouter::RemoveListener(IListener* listener)
{
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    VD_ASSERT(m_Listeners.end() != it);
    if (it != m_Listeners.end())
        m_Listeners.erase(it);
}

bool CKeyboardRouter::Dispatch(i32 code)
{
    m_LastKey = code;
    if (code == 0)
        return false;
    for (IListener* listener : m_Listeners)
        if (listener->OnKey(code))
            return true;
    return false;
}

void CKeyboardRouter::OnKeyDown(u32 virtual_key)
{
    const i32 code = i32(virtual_key & 0xFFFF) | Base::KEY_SPECIAL;
    if (IsRoutedSpecialKey(code))
        Dispatch(code);
}

void CKeyboardRouter::OnChar(u32 character)
{
    if (character >= 33 && character <= 126)
        Dispatch(i32(character));
}

void CKeyboardRouter::Update()
{
    const i32 code = m_Poll ? m_Poll() : 0;
    if (code != m_LastKey)
        Dispatch(code);
}

void KeyboardRouterWindowKeyDown(u32 key)
{
    if (Base::IKeyboardRouter::Instance)
        Base::IKeyboardRouter::Instance->OnKeyDown(key);
}

void KeyboardRouterWindowChar(u32 character)
{
    if (Base::IKeyboardRouter::Instance)
        Base::IKeyboardRouter::Instance->OnChar(character);
}
