// The input platform over SDL2: the keyboard and mouse from SDL's events (scancodes turned into set-1 key
// offsets, relative motion and the wheel), SDL game controllers as pad users 0-3 with rumble, PS4 pads as
// the vendor-library pad, other joysticks as joystick ports. Input is bound to the window's focus; nothing
// is grabbed system-wide and no raw device file is opened.
#pragma once

#include <string>
#include <vector>

#include "platform/inputplatform/inputplatform.h"

namespace InputPlatform
{
/// The set-1 key offset of an SDL scancode; 0 for one without.
uint8_t SdlScancodeToKeyOffset(int scancode);
/// The virtual-key code of an SDL scancode (letters and digits as their capital characters); 0 for none.
uint32_t SdlScancodeToVirtualKey(int scancode);

/// Window message numbers the window layer posts.
constexpr uint32_t SDL_WM_SETFOCUS = 0x0007;
constexpr uint32_t SDL_WM_KILLFOCUS = 0x0008;
constexpr uint32_t SDL_WM_CLOSE = 0x0010;
constexpr uint32_t SDL_WM_KEYDOWN = 0x0100;
constexpr uint32_t SDL_WM_KEYUP = 0x0101;
constexpr uint32_t SDL_WM_CHAR = 0x0102;
constexpr uint32_t SDL_WM_MOUSEMOVE = 0x0200;

class CSdlInputPlatform : public IInputPlatform
{
public:
    CSdlInputPlatform() = default;
    ~CSdlInputPlatform() override;
    CSdlInputPlatform(const CSdlInputPlatform&) = delete;
    CSdlInputPlatform& operator=(const CSdlInputPlatform&) = delete;

    /// Starts SDL's events, joysticks and game controllers and opens the controllers attached now;
    /// false with GetError () naming why.
    bool Open();
    const std::string& GetError() const { return m_Error; }
    /// A clock function in place of SDL's tick count (null: SDL's again).
    void SetClock(uint64_t (*clock)(void* context), void* context)
    {
        m_Clock = clock;
        m_ClockContext = context;
    }
    /// Opens the game window (SDL's video with it); false with GetError () naming why. Input stays bound to
    /// the window's focus: the pointer is neither hidden nor held.
    bool OpenWindow(const char* title, int width, int height);
    bool HasWindow() const { return m_Window != nullptr; }
    /// The window (an SDL_Window), or null.
    void* GetWindowHandle() const { return m_Window; }
    /// Where the window's key, character, mouse, focus and close events go as window messages
    /// (message, wparam, lparam): key messages carry virtual-key codes.
    typedef void (*MessageSink)(uint32_t message, uint64_t wparam, int64_t lparam, void* context);
    void SetMessageSink(MessageSink sink, void* context)
    {
        m_Sink = sink;
        m_SinkContext = context;
    }
    /// Takes every event SDL has queued: keys, mouse, focus, controllers coming and going.
    void PumpEvents();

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

    // What the ports read -----------------------------------------------------------------------------------
    uint8_t m_Keys[KEYBOARD_STATE_SIZE] = {};
    SMouseState m_Mouse;
    bool m_Focus = true;

    /// One opened SDL joystick or controller, by kind.
    struct SController
    {
        void* m_Handle = nullptr; ///< SDL_GameController* or SDL_Joystick*
        int32_t m_InstanceId = -1;
        uint8_t m_Kind = 0;       ///< 0 pad user, 1 PS4 pad, 2 other joystick
    };
    /// Controllers of a kind, in the order they were opened.
    SController* FindController(uint8_t kind, uint32_t nth);

private:
    void OpenController(int device_index);
    void CloseController(int32_t instance_id);

    void Post(uint32_t message, uint64_t wparam, int64_t lparam);

    bool m_Open = false;
    std::string m_Error;
    void* m_Window = nullptr;
    MessageSink m_Sink = nullptr;
    void* m_SinkContext = nullptr;
    uint64_t (*m_Clock)(void*) = nullptr;
    void* m_ClockContext = nullptr;
    std::vector<SController> m_Controllers;
};
} // namespace InputPlatform
