// The SDL2 backend against the scripted one: equal raw input (keys and mouse motion pushed as SDL events
// under the dummy video driver, a virtual game controller with SDL's standard mapping) gives equal action
// values through the same device manager and maps.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "components/input/tests/inputtestfixture.h"
#include "platform/inputplatform/sdlinputplatform.h"

namespace
{
using namespace Input;

struct SRawInput
{
    bool m_KeyA;
    i32 m_MouseDx;
    i16 m_LeftX;
    i16 m_LeftY;
    bool m_PadA;
    u8 m_LeftTrigger;
    const char* m_pWhy;
};

struct SValues
{
    f32 m_Key = -1, m_Mouse = -1, m_StickRight = -1, m_StickUp = -1, m_PadA = -1, m_Trigger = -1;
};

u64 g_TestClockUs = 0;
u64 TestClock(void*)
{
    return g_TestClockUs;
}

class CSdlBackendTest : public CInputFixture
{
protected:
    void SetUp() override
    {
        CInputFixture::SetUp();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        ASSERT_STREQ("dummy", SDL_GetCurrentVideoDriver());
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1;
        desc.name = "Vordale virtual pad";
        m_VirtualIndex = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(m_VirtualIndex, 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(m_VirtualIndex)) << "the standard mapping applies";
        m_Virtual = SDL_JoystickOpen(m_VirtualIndex);
        ASSERT_NE(nullptr, m_Virtual);
        m_Platform.AddKeyboard();
        m_Platform.AddMouse();
        m_Platform.GetPad(0).m_Connected = true;
    }
    void TearDown() override
    {
        DestroyManager();
        if (m_Virtual)
            SDL_JoystickClose(m_Virtual);
        if (m_VirtualIndex >= 0)
            SDL_JoystickDetachVirtual(m_VirtualIndex);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        CInputFixture::TearDown();
    }

    // Binds the actions on a manager over `platform`, gives it the raw input, runs two frames past the
    // pad's first read and answers the values of the last window.
    SValues Run(InputPlatform::IInputPlatform& platform, const SRawInput& raw, bool sdl)
    {
        SetInputPlatform(&platform);
        g_TestClockUs = 1000000;
        CreateManager();
        CInputActionMap& map = Map();
        EXPECT_TRUE(map.Bind(1, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x1E, 0));
        EXPECT_TRUE(map.Bind(2, E_DEVICE_MOUSE, 0, E_KIND_AXIS_POSITIVE, 0, 104));
        EXPECT_TRUE(map.Bind(3, E_DEVICE_GAMEPAD, 0, E_KIND_AXIS_POSITIVE, 0, 129));
        EXPECT_TRUE(map.Bind(4, E_DEVICE_GAMEPAD, 0, E_KIND_AXIS_POSITIVE, 1, 127));
        EXPECT_TRUE(map.Bind(5, E_DEVICE_GAMEPAD, 0, E_KIND_BUTTON, 0, 115));
        EXPECT_TRUE(map.Bind(6, E_DEVICE_GAMEPAD, 0, E_KIND_ANALOG_BUTTON, 6, 119));
        CInputContext context;
        g_TestClockUs += 2000000;
        m_Platform.AdvanceMs(2000);
        if (sdl)
        {
            SDL_Event key;
            SDL_zero(key);
            key.type = raw.m_KeyA ? SDL_KEYDOWN : SDL_KEYUP;
            key.key.keysym.scancode = SDL_SCANCODE_A;
            SDL_PushEvent(&key);
            SDL_Event motion;
            SDL_zero(motion);
            motion.type = SDL_MOUSEMOTION;
            motion.motion.xrel = raw.m_MouseDx;
            SDL_PushEvent(&motion);
            SDL_JoystickSetVirtualAxis(m_Virtual, SDL_CONTROLLER_AXIS_LEFTX, raw.m_LeftX);
            // SDL's vertical axis grows downwards.
            SDL_JoystickSetVirtualAxis(m_Virtual, SDL_CONTROLLER_AXIS_LEFTY,
                                       raw.m_LeftY == INT16_MIN ? INT16_MAX : i16(-raw.m_LeftY));
            // A virtual trigger spans the whole axis range (-32768 released).
            SDL_JoystickSetVirtualAxis(m_Virtual, SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                                       i16(raw.m_LeftTrigger * 257 - 32768));
            SDL_JoystickSetVirtualButton(m_Virtual, SDL_CONTROLLER_BUTTON_A, raw.m_PadA ? 1 : 0);
        }
        else
        {
            m_Platform.SetKey(0, 0x1E, raw.m_KeyA);
            m_Platform.MoveMouse(1, raw.m_MouseDx, 0, 0);
            InputPlatform::SPadState& state = m_Platform.GetPad(0).m_State;
            state.m_LeftX = raw.m_LeftX;
            state.m_LeftY = raw.m_LeftY;
            state.m_Buttons = raw.m_PadA ? 0x1000 : 0;
            state.m_LeftTrigger = raw.m_LeftTrigger;
        }
        g_TestClockUs += 16000;
        m_Platform.AdvanceMs(16);
        context.Update(0.016f);
        const SActionFrameWindow window = context.GetActionQuery(1);
        SValues values;
        values.m_Key = window.GetActionValue(1);
        values.m_Mouse = window.GetActionValue(2);
        values.m_StickRight = window.GetActionValue(3);
        values.m_StickUp = window.GetActionValue(4);
        values.m_PadA = window.GetActionValue(5);
        values.m_Trigger = window.GetActionValue(6);
        DestroyManager();
        return values;
    }

    int m_VirtualIndex = -1;
    SDL_Joystick* m_Virtual = nullptr;
};

TEST_F(CSdlBackendTest, EqualRawInputGivesEqualActionValues)
{
    const SRawInput cases[] = {
        {true, 64, 16384, 0, true, 255, "key, mouse right, half stick right, A, full trigger"},
        {false, 0, 0, 32767, false, 0, "stick up only"},
        {true, 200, -32768, -20000, false, 128, "stick left and down, half trigger"},
    };
    for (const SRawInput& raw : cases)
    {
        SCOPED_TRACE(raw.m_pWhy);
        const SValues scripted = Run(m_Platform, raw, false);
        InputPlatform::CSdlInputPlatform sdl;
        sdl.SetClock(TestClock, nullptr);
        ASSERT_TRUE(sdl.Open()) << sdl.GetError();
        const SValues real = Run(sdl, raw, true);
        EXPECT_FLOAT_EQ(scripted.m_Key, real.m_Key);
        EXPECT_FLOAT_EQ(scripted.m_Mouse, real.m_Mouse);
        EXPECT_NEAR(scripted.m_StickRight, real.m_StickRight, 1e-4f);
        EXPECT_NEAR(scripted.m_StickUp, real.m_StickUp, 1e-4f);
        EXPECT_FLOAT_EQ(scripted.m_PadA, real.m_PadA);
        EXPECT_NEAR(scripted.m_Trigger, real.m_Trigger, 0.01f);
    }
}

TEST(SdlInputPlatform, ScancodesBecomeSetOneOffsetsAndExclusiveAccessIsRefused)
{
    EXPECT_EQ(0x1E, InputPlatform::SdlScancodeToKeyOffset(SDL_SCANCODE_A));
    EXPECT_EQ(0x1C, InputPlatform::SdlScancodeToKeyOffset(SDL_SCANCODE_RETURN));
    EXPECT_EQ(0xB8, InputPlatform::SdlScancodeToKeyOffset(SDL_SCANCODE_RALT));
    EXPECT_EQ(0x52, InputPlatform::SdlScancodeToKeyOffset(SDL_SCANCODE_KP_0));
    EXPECT_EQ(0, InputPlatform::SdlScancodeToKeyOffset(-5));
    EXPECT_EQ(0, InputPlatform::SdlScancodeToKeyOffset(SDL_NUM_SCANCODES));

    InputPlatform::CSdlInputPlatform sdl;
    ASSERT_TRUE(sdl.Open()) << sdl.GetError();
    InputPlatform::SGuid keyboard_guid;
    sdl.EnumDevices(
        [](const InputPlatform::SDeviceInstance& instance, void* context) {
            if (instance.m_DevType == InputPlatform::E_CLASS_KEYBOARD)
                *static_cast<InputPlatform::SGuid*>(context) = instance.m_Instance;
            return true;
        },
        &keyboard_guid);
    std::unique_ptr<InputPlatform::IDevicePort> port(sdl.CreateDevice(keyboard_guid));
    ASSERT_TRUE(port);
    int window = 0;
    EXPECT_NE(InputPlatform::E_INPUT_OK, port->SetCooperativeLevel(&window, InputPlatform::COOPERATE_EXCLUSIVE));
    EXPECT_EQ(InputPlatform::E_INPUT_OK,
              port->SetCooperativeLevel(&window, InputPlatform::COOPERATE_NONEXCLUSIVE | InputPlatform::COOPERATE_FOREGROUND));
    char name[64];
    EXPECT_EQ(InputPlatform::E_INPUT_OK, port->GetKeyName(0x1E, name, sizeof(name)));
    EXPECT_STREQ("A", name);
    // Keys held when the focus leaves are let go.
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_B;
    SDL_PushEvent(&event);
    sdl.PumpEvents();
    EXPECT_EQ(0x80, sdl.m_Keys[0x30]);
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
    EXPECT_FALSE(sdl.IsForegroundWindow(&window));
    EXPECT_EQ(0, sdl.m_Keys[0x30]);
}

TEST(SdlInputPlatform, WindowEventsBecomeMessagesAndFocusFollowsTheWindow)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    InputPlatform::CSdlInputPlatform sdl;
    ASSERT_TRUE(sdl.OpenWindow("Vordale test", 320, 200)) << sdl.GetError();
    ASSERT_TRUE(sdl.HasWindow());
    struct SMessage
    {
        uint32_t m_Message;
        uint64_t m_WParam;
        int64_t m_LParam;
    };
    std::vector<SMessage> messages;
    sdl.SetMessageSink(
        [](uint32_t message, uint64_t wparam, int64_t lparam, void* context) {
            static_cast<std::vector<SMessage>*>(context)->push_back({message, wparam, lparam});
        },
        &messages);
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_GRAVE;
    SDL_PushEvent(&event);
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 20;
    SDL_PushEvent(&event);
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
    SDL_zero(event);
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);

    // The device manager's focus follows the window once it has one.
    SetInputPlatform(&sdl);
    SetInputWindow(sdl.GetWindowHandle());
    {
        CInputDeviceManager manager;
        manager.SetWindow(GetInputWindow());
        manager.RefreshFocus();
        EXPECT_FALSE(manager.HasFocus());
    }
    SetInputWindow(nullptr);
    SetInputPlatform(nullptr);

    bool key = false, move = false, focus = false, close = false;
    for (const SMessage& message : messages)
    {
        key |= message.m_Message == InputPlatform::SDL_WM_KEYDOWN && message.m_WParam == 0xC0;
        move |= message.m_Message == InputPlatform::SDL_WM_MOUSEMOVE && message.m_LParam == (10 | (20 << 16));
        focus |= message.m_Message == InputPlatform::SDL_WM_KILLFOCUS;
        close |= message.m_Message == InputPlatform::SDL_WM_CLOSE;
    }
    EXPECT_TRUE(key) << "the console key as its virtual-key code";
    EXPECT_TRUE(move);
    EXPECT_TRUE(focus);
    EXPECT_TRUE(close);
    EXPECT_EQ(uint32_t('A'), InputPlatform::SdlScancodeToVirtualKey(SDL_SCANCODE_A));
    EXPECT_EQ(0x70u, InputPlatform::SdlScancodeToVirtualKey(SDL_SCANCODE_F1));
    EXPECT_EQ(0u, InputPlatform::SdlScancodeToVirtualKey(SDL_SCANCODE_KP_5));
}
} // namespace
