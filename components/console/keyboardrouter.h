// The keyboard router: turns key-down and character messages into key codes and offers each code to
// its listeners in order (the console first, then the hot keys); the first that takes it ends the chain.
#pragma once

#include <vector>

#include "components/appsystem/appsystem.h"
#include "libs/corelibs/base/types.h"

namespace Base
{
/// Key codes: 0x8000 plus the virtual-key code for a special key, 33..126 for a printable character.
constexpr i32 KEY_SPECIAL = 0x8000;

class IKeyboardRouter
{
public:
    /// One receiver of key codes.
    class IListener
    {
    public:
        virtual ~IListener() {}
        /// True when the listener takes the code (later listeners do not see it).
        virtual bool OnKey(i32 key) = 0;
    };

    virtual ~IKeyboardRouter() {}
    /// Once per frame: polls the keyboard device.
    virtual void Update() = 0;
    virtual void AddListener(IListener* listener) = 0;
    virtual void RemoveListener(IListener* listener) = 0;
    /// A key went down (virtual-key code).
    virtual void OnKeyDown(u32 virtual_key) = 0;
    /// A character was typed.
    virtual void OnChar(u32 character) = 0;

    /// The process-wide router, or null.
    static IKeyboardRouter* Instance;
};
} // namespace Base

class CKeyboardRouter final : public Base::IKeyboardRouter, public Base::IAppSystem
{
public:
    /// Becomes the process-wide router.
    CKeyboardRouter();
    ~CKeyboardRouter() override;
    CKeyboardRouter(const CKeyboardRouter&) = delete;
    CKeyboardRouter& operator=(const CKeyboardRouter&) = delete;

    const char* GetName() const override { return "CKeyboardRouter"; }
    bool Init(const Base::SAppSystemStartup* /*params*/) override { return true; }
    bool PostInit() override { return true; }

    void Update() override;
    void AddListener(IListener* listener) override;
    void RemoveListener(IListener* listener) override;
    void OnKeyDown(u32 virtual_key) override;
    void OnChar(u32 character) override;

    /// Offers the code to the listeners; true when one took it. A zero code is offered to none.
    bool Dispatch(i32 code);
    i32 GetLastKey() const { return m_LastKey; }
    /// The keyboard device's current key code that Update polls; null (the default) reads 0.
    void SetKeyboardPoll(i32 (*poll)()) { m_Poll = poll; }

private:
    std::vector<IListener*> m_Listeners;
    i32 m_LastKey = 0;
    i32 (*m_Poll)() = nullptr;
};

/// Window-procedure slots that hand key-down and character messages to the process-wide router.
void KeyboardRouterWindowKeyDown(u32 key);
void KeyboardRouterWindowChar(u32 character);
