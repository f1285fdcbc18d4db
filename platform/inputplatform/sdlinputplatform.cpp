// The input platform over SDL2: events into key, mouse and focus state; controllers as pad users, the
// PS4 pad and joystick ports.
#include "platform/inputplatform/sdlinputplatform.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace InputPlatform
{
namespace
{
// Instance GUIDs this platform hands out: a tag word, then the kind and place of the device.
constexpr uint32_t SDL_GUID_TAG = 0x5D1C0000u;
constexpr uint32_t KEYBOARD_GUID = SDL_GUID_TAG | 1;
constexpr uint32_t MOUSE_GUID = SDL_GUID_TAG | 2;
constexpr uint32_t PS4_GUID = SDL_GUID_TAG | 0x100;
constexpr uint32_t JOYSTICK_GUID = SDL_GUID_TAG | 0x200;
// The PS4 pad's product word (vendor 0x054C, product 0x05C4).
constexpr uint32_t PS4_PRODUCT = 0x05C4054Cu;

// Set-1 key offsets of SDL scancodes 0 to 231.
uint8_t g_ScanTable[SDL_NUM_SCANCODES];

void FillScanTable()
{
    static const uint8_t LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i)
        g_ScanTable[SDL_SCANCODE_A + i] = LETTERS[i];
    for (int i = 0; i < 10; ++i) // 1..9, 0
        g_ScanTable[SDL_SCANCODE_1 + i] = uint8_t(0x02 + i);
    static const std::pair<int, uint8_t> OTHERS[] = {
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
        {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
        {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
        {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_RGUI, 0xDC}};
    for (const auto& entry : OTHERS)
        g_ScanTable[entry.first] = entry.second;
    for (int i = 0; i < 10; ++i) // F1..F10
        g_ScanTable[SDL_SCANCODE_F1 + i] = uint8_t(0x3B + i);
    static const uint8_t KEYPAD[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    for (int i = 0; i < 9; ++i)
        g_ScanTable[SDL_SCANCODE_KP_1 + i] = KEYPAD[i];
}

const uint8_t* ScanTable()
{
    static const bool s_Filled = (FillScanTable(), true);
    (void)s_Filled;
    return g_ScanTable;
}

// The SDL scancode of a set-1 offset (the first one that maps to it), or 0.
int KeyOffsetToScancode(uint32_t offset)
{
    const uint8_t* table = ScanTable();
    for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode)
        if (table[scancode] == offset)
            return scancode;
    return 0;
}

SGuid MakeGuid(uint32_t data1)
{
    SGuid guid;
    guid.m_Data1 = data1;
    return guid;
}

int16_t Negate(int16_t value)
{
    return value == INT16_MIN ? INT16_MAX : int16_t(-value);
}

// Common port behaviour: acquire state and a call that succeeds on what needs no device work.
class CSdlPortBase : public IDevicePort
{
public:
    explicit CSdlPortBase(CSdlInputPlatform& platform) : m_Platform(platform) {}
    uint32_t SetDataFormat(EDataFormat format) override
    {
        m_Format = format;
        return E_INPUT_OK;
    }
    uint32_t SetCooperativeLevel(void*, uint32_t flags) override
    {
        // Input comes through the focused window only: exclusive access is not offered.
        return (flags & COOPERATE_EXCLUSIVE) ? E_INPUT_INVALID_ARGUMENT : E_INPUT_OK;
    }
    uint32_t Acquire() override
    {
        m_Acquired = true;
        return E_INPUT_OK;
    }
    uint32_t Unacquire() override
    {
        m_Acquired = false;
        return E_INPUT_OK;
    }
    uint32_t Poll() override
    {
        m_Platform.PumpEvents();
        return m_Acquired ? E_INPUT_FALSE : E_INPUT_NOT_ACQUIRED;
    }
    uint32_t EnumObjects(uint32_t, std::vector<SObjectInstance>&) override { return E_INPUT_OK; }
    uint32_t EnumEffects(std::vector<SEffectInfo>&) override { return E_INPUT_OK; }
    uint32_t GetDeviceInfo(SDeviceInstance& out) override
    {
        out = m_Info;
        return E_INPUT_OK;
    }
    uint32_t SetProperty(EProperty, uint32_t, int32_t, int32_t) override { return E_INPUT_OK; }
    uint32_t GetKeyName(uint32_t, char* out, uint32_t size) override
    {
        if (out && size)
            out[0] = 0;
        return E_INPUT_FAIL;
    }

    SDeviceInstance m_Info;

protected:
    // Copies `source` when the read is in order.
    uint32_t Read(uint32_t size, void* out, const void* source, uint32_t source_size)
    {
        m_Platform.PumpEvents();
        if (!m_Acquired)
            return E_INPUT_NOT_ACQUIRED;
        if (!out || size != source_size)
            return E_INPUT_INVALID_ARGUMENT;
        memcpy(out, source, size);
        return E_INPUT_OK;
    }

    CSdlInputPlatform& m_Platform;
    EDataFormat m_Format = E_FORMAT_NONE;
    bool m_Acquired = false;
};

class CSdlKeyboardPort : public CSdlPortBase
{
public:
    using CSdlPortBase::CSdlPortBase;
    uint32_t GetDeviceState(uint32_t size, void* out) override
    {
        return Read(size, out, m_Platform.m_Keys, KEYBOARD_STATE_SIZE);
    }
    uint32_t GetKeyName(uint32_t offset, char* out, uint32_t size) override
    {
        if (!out || size == 0)
            return E_INPUT_INVALID_ARGUMENT;
        const int scancode = KeyOffsetToScancode(offset);
        const char* name = scancode ? SDL_GetScancodeName(SDL_Scancode(scancode)) : "";
        snprintf(out, size, "%s", name ? name : "");
        return out[0] ? E_INPUT_OK : E_INPUT_FAIL;
    }
};

class CSdlMousePort : public CSdlPortBase
{
public:
    using CSdlPortBase::CSdlPortBase;
    uint32_t GetDeviceState(uint32_t size, void* out) override
    {
        const uint32_t result = Read(size, out, &m_Platform.m_Mouse, sizeof(SMouseState));
        if (result == E_INPUT_OK)
            m_Platform.m_Mouse.m_X = m_Platform.m_Mouse.m_Y = m_Platform.m_Mouse.m_Z = 0;
        return result;
    }
    uint32_t EnumObjects(uint32_t type_bits, std::vector<SObjectInstance>& out) override
    {
        for (uint16_t i = 0; i < 3 && (type_bits & OBJECT_AXIS); ++i)
            out.push_back({SGuid(), uint32_t(i) * 4, 0x01, i});
        for (uint16_t i = 0; i < 5 && (type_bits & OBJECT_BUTTON); ++i)
            out.push_back({SGuid(), 12u + i, 0x04, i});
        return E_INPUT_OK;
    }
};

// A joystick, or a PS4 pad laid out as its joystick state.
class CSdlJoystickPort : public CSdlPortBase
{
public:
    CSdlJoystickPort(CSdlInputPlatform& platform, uint8_t kind, uint32_t nth)
        : CSdlPortBase(platform), m_Kind(kind), m_Nth(nth)
    {
    }
    uint32_t GetDeviceState(uint32_t size, void* out) override
    {
        m_Platform.PumpEvents();
        CSdlInputPlatform::SController* controller = m_Platform.FindController(m_Kind, m_Nth);
        if (!controller)
            return E_INPUT_NOT_READY;
        SJoyState state;
        if (m_Kind == 1)
            FillPs4(static_cast<SDL_GameController*>(controller->m_Handle), state);
        else
            FillJoystick(static_cast<SDL_Joystick*>(controller->m_Handle), state);
        return Read(size, out, &state, sizeof(state));
    }
    uint32_t EnumObjects(uint32_t type_bits, std::vector<SObjectInstance>& out) override
    {
        CSdlInputPlatform::SController* controller = m_Platform.FindController(m_Kind, m_Nth);
        if (!controller || m_Kind != 2)
            return E_INPUT_OK;
        SDL_Joystick* joystick = static_cast<SDL_Joystick*>(controller->m_Handle);
        const int axes = std::min(SDL_JoystickNumAxes(joystick), 6);
        const int buttons = std::min(SDL_JoystickNumButtons(joystick), 128);
        const int hats = std::min(SDL_JoystickNumHats(joystick), 4);
        for (int i = 0; i < axes && (type_bits & OBJECT_AXIS); ++i)
            out.push_back({SGuid(), uint32_t(i) * 4, 0x02, uint16_t(i)});
        for (int i = 0; i < buttons && (type_bits & OBJECT_BUTTON); ++i)
            out.push_back({SGuid(), 48u + uint32_t(i), 0x04, uint16_t(i)});
        for (int i = 0; i < hats && (type_bits & OBJECT_POV); ++i)
            out.push_back({SGuid(), 32u + uint32_t(i) * 4, OBJECT_POV, uint16_t(i)});
        return E_INPUT_OK;
    }

private:
    static uint32_t HatAngle(uint8_t hat)
    {
        switch (hat)
        {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 0xFFFFFFFFu;
        }
    }
    static void FillJoystick(SDL_Joystick* joystick, SJoyState& state)
    {
        // Axes on the -512..512 range the joystick asks for.
        int32_t* axes[6] = {&state.m_X, &state.m_Y, &state.m_Z, &state.m_Rx, &state.m_Ry, &state.m_Rz};
        const int count = std::min(SDL_JoystickNumAxes(joystick), 6);
        for (int i = 0; i < count; ++i)
            *axes[i] = int32_t(SDL_JoystickGetAxis(joystick, i)) * 512 / 32768;
        for (int i = 0; i < std::min(SDL_JoystickNumHats(joystick), 4); ++i)
            state.m_Pov[i] = HatAngle(SDL_JoystickGetHat(joystick, i));
        for (int i = 0; i < std::min(SDL_JoystickNumButtons(joystick), 128); ++i)
            state.m_Buttons[i] = SDL_JoystickGetButton(joystick, i) ? 0x80 : 0;
    }
    static void FillPs4(SDL_GameController* pad, SJoyState& state)
    {
        auto axis = [pad](SDL_GameControllerAxis which) { return int32_t(SDL_GameControllerGetAxis(pad, which)); };
        auto button = [pad](SDL_GameControllerButton which) -> uint8_t {
            return SDL_GameControllerGetButton(pad, which) ? 0x80 : 0;
        };
        state.m_X = axis(SDL_CONTROLLER_AXIS_LEFTX) + 0x8000;
        state.m_Y = axis(SDL_CONTROLLER_AXIS_LEFTY) + 0x8000;
        state.m_Z = axis(SDL_CONTROLLER_AXIS_RIGHTX) + 0x8000;
        state.m_Rz = axis(SDL_CONTROLLER_AXIS_RIGHTY) + 0x8000;
        state.m_Rx = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) * 2;
        state.m_Ry = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) * 2;
        uint8_t hat = 0;
        hat = uint8_t(hat | (button(SDL_CONTROLLER_BUTTON_DPAD_UP) ? SDL_HAT_UP : 0));
        hat = uint8_t(hat | (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? SDL_HAT_DOWN : 0));
        hat = uint8_t(hat | (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? SDL_HAT_LEFT : 0));
        hat = uint8_t(hat | (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? SDL_HAT_RIGHT : 0));
        state.m_Pov[0] = HatAngle(hat);
        state.m_Buttons[0] = button(SDL_CONTROLLER_BUTTON_X);
        state.m_Buttons[1] = button(SDL_CONTROLLER_BUTTON_A);
        state.m_Buttons[2] = button(SDL_CONTROLLER_BUTTON_B);
        state.m_Buttons[3] = button(SDL_CONTROLLER_BUTTON_Y);
        state.m_Buttons[4] = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        state.m_Buttons[5] = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        state.m_Buttons[9] = button(SDL_CONTROLLER_BUTTON_START);
        state.m_Buttons[10] = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
        state.m_Buttons[11] = button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
        state.m_Buttons[13] = button(SDL_CONTROLLER_BUTTON_TOUCHPAD);
    }

    uint8_t m_Kind;
    uint32_t m_Nth;
};
} // namespace

uint32_t SdlScancodeToVirtualKey(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return uint32_t('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return uint32_t('1' + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 0x70u + uint32_t(scancode - SDL_SCANCODE_F1);
    switch (scancode)
    {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    default: return 0;
    }
}

uint8_t SdlScancodeToKeyOffset(int scancode)
{
    return scancode > 0 && scancode < SDL_NUM_SCANCODES ? ScanTable()[scancode] : 0;
}

CSdlInputPlatform::~CSdlInputPlatform()
{
    if (!m_Open)
        return;
    for (const SController& controller : m_Controllers)
    {
        if (controller.m_Kind == 2)
            SDL_JoystickClose(static_cast<SDL_Joystick*>(controller.m_Handle));
        else
            SDL_GameControllerClose(static_cast<SDL_GameController*>(controller.m_Handle));
    }
    if (m_Window)
    {
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
}

bool CSdlInputPlatform::OpenWindow(const char* title, int width, int height)
{
    if (m_Window)
        return true;
    if (!Open())
        return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        m_Error = std::string("SDL video could not start: ") + SDL_GetError();
        return false;
    }
    SDL_Window* window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::max(width, 64), std::max(height, 64), SDL_WINDOW_SHOWN);
    if (!window)
    {
        m_Error = std::string("SDL window could not open: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m_Window = window;
    SDL_StartTextInput();
    return true;
}

void CSdlInputPlatform::Post(uint32_t message, uint64_t wparam, int64_t lparam)
{
    if (m_Sink)
        m_Sink(message, wparam, lparam, m_SinkContext);
}

bool CSdlInputPlatform::Open()
{
    if (m_Open)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
    {
        m_Error = std::string("SDL input could not start: ") + SDL_GetError();
        return false;
    }
    m_Open = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        OpenController(i);
    return true;
}

void CSdlInputPlatform::OpenController(int device_index)
{
    SController controller;
    controller.m_InstanceId = SDL_JoystickGetDeviceInstanceID(device_index);
    for (const SController& open : m_Controllers)
        if (open.m_InstanceId == controller.m_InstanceId)
            return;
    if (SDL_IsGameController(device_index))
    {
        SDL_GameController* pad = SDL_GameControllerOpen(device_index);
        if (!pad)
            return;
        controller.m_Handle = pad;
        controller.m_Kind = SDL_GameControllerGetType(pad) == SDL_CONTROLLER_TYPE_PS4 ? 1 : 0;
    }
    else
    {
        SDL_Joystick* joystick = SDL_JoystickOpen(device_index);
        if (!joystick)
            return;
        controller.m_Handle = joystick;
        controller.m_Kind = 2;
    }
    m_Controllers.push_back(controller);
}

void CSdlInputPlatform::CloseController(int32_t instance_id)
{
    for (auto it = m_Controllers.begin(); it != m_Controllers.end(); ++it)
        if (it->m_InstanceId == instance_id)
        {
            if (it->m_Kind == 2)
                SDL_JoystickClose(static_cast<SDL_Joystick*>(it->m_Handle));
            else
                SDL_GameControllerClose(static_cast<SDL_GameController*>(it->m_Handle));
            m_Controllers.erase(it);
            return;
        }
}

CSdlInputPlatform::SController* CSdlInputPlatform::FindController(uint8_t kind, uint32_t nth)
{
    for (SController& controller : m_Controllers)
        if (controller.m_Kind == kind && nth-- == 0)
            return &controller;
    return nullptr;
}

void CSdlInputPlatform::PumpEvents()
{
    if (!m_Open)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        switch (event.type)
        {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (const uint8_t offset = SdlScancodeToKeyOffset(event.key.keysym.scancode))
                m_Keys[offset] = event.type == SDL_KEYDOWN ? 0x80 : 0;
            if (const uint32_t key = SdlScancodeToVirtualKey(event.key.keysym.scancode))
                Post(event.type == SDL_KEYDOWN ? SDL_WM_KEYDOWN : SDL_WM_KEYUP, key, 0);
            break;
        case SDL_TEXTINPUT:
            // Characters of one byte; longer UTF-8 sequences are not typed into the game's fields.
            for (const char* c = event.text.text; *c; ++c)
                if (uint8_t(*c) < 0x80)
                    Post(SDL_WM_CHAR, uint8_t(*c), 0);
            break;
        case SDL_MOUSEMOTION:
            m_Mouse.m_X += event.motion.xrel;
            m_Mouse.m_Y += event.motion.yrel;
            Post(SDL_WM_MOUSEMOVE, 0,
                 int64_t(uint32_t(uint16_t(int16_t(event.motion.x))) | (uint32_t(uint16_t(int16_t(event.motion.y))) << 16)));
            break;
        case SDL_QUIT:
            Post(SDL_WM_CLOSE, 0, 0);
            break;
        case SDL_MOUSEWHEEL:
            // One notch is 120 units.
            m_Mouse.m_Z += event.wheel.y * 120;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            static const int BUTTONS[6] = {-1, 0, 2, 1, 3, 4}; // left, middle, right, X1, X2
            const int button = event.button.button < 6 ? BUTTONS[event.button.button] : -1;
            if (button >= 0)
                m_Mouse.m_Buttons[button] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            {
                m_Focus = true;
                Post(SDL_WM_SETFOCUS, 0, 0);
            }
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            {
                // Keys held while the focus leaves would otherwise stay down.
                m_Focus = false;
                memset(m_Keys, 0, sizeof(m_Keys));
                Post(SDL_WM_KILLFOCUS, 0, 0);
            }
            else if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                Post(SDL_WM_CLOSE, 0, 0);
            break;
        case SDL_JOYDEVICEADDED:
            OpenController(event.jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            CloseController(event.jdevice.which);
            break;
        default:
            break;
        }
    }
}

void CSdlInputPlatform::EnumDevices(bool (*callback)(const SDeviceInstance& instance, void* context), void* context)
{
    PumpEvents();
    std::vector<SDeviceInstance> devices;
    SDeviceInstance keyboard;
    keyboard.m_Instance = MakeGuid(KEYBOARD_GUID);
    keyboard.m_DevType = E_CLASS_KEYBOARD;
    snprintf(keyboard.m_InstanceName, sizeof(keyboard.m_InstanceName), "Keyboard");
    devices.push_back(keyboard);
    SDeviceInstance mouse;
    mouse.m_Instance = MakeGuid(MOUSE_GUID);
    mouse.m_DevType = E_CLASS_MOUSE;
    snprintf(mouse.m_InstanceName, sizeof(mouse.m_InstanceName), "Mouse");
    devices.push_back(mouse);
    uint32_t counts[3] = {};
    for (const SController& controller : m_Controllers)
    {
        SDeviceInstance instance;
        const uint32_t nth = counts[controller.m_Kind]++;
        const char* name = controller.m_Kind == 2
                               ? SDL_JoystickName(static_cast<SDL_Joystick*>(controller.m_Handle))
                               : SDL_GameControllerName(static_cast<SDL_GameController*>(controller.m_Handle));
        snprintf(instance.m_InstanceName, sizeof(instance.m_InstanceName), "%s", name ? name : "");
        snprintf(instance.m_ProductName, sizeof(instance.m_ProductName), "%s", name ? name : "");
        if (controller.m_Kind == 0)
        {
            // A pad user: listed as a gamepad without an instance, like a pad read by user number.
            instance.m_DevType = E_CLASS_GAMEPAD;
        }
        else if (controller.m_Kind == 1)
        {
            instance.m_Instance = MakeGuid(PS4_GUID + nth);
            instance.m_Product.m_Data1 = PS4_PRODUCT;
            instance.m_DevType = E_CLASS_GAMEPAD;
        }
        else
        {
            instance.m_Instance = MakeGuid(JOYSTICK_GUID + nth);
            instance.m_DevType = E_CLASS_JOYSTICK;
        }
        devices.push_back(instance);
    }
    for (const SDeviceInstance& instance : devices)
        if (!callback(instance, context))
            break;
}

IDevicePort* CSdlInputPlatform::CreateDevice(const SGuid& instance)
{
    const uint32_t id = instance.m_Data1;
    CSdlPortBase* port = nullptr;
    if (id == KEYBOARD_GUID)
        port = new CSdlKeyboardPort(*this);
    else if (id == MOUSE_GUID)
        port = new CSdlMousePort(*this);
    else if (id >= PS4_GUID && id < PS4_GUID + 0x100)
        port = new CSdlJoystickPort(*this, 1, id - PS4_GUID);
    else if (id >= JOYSTICK_GUID && id < JOYSTICK_GUID + 0x100)
        port = new CSdlJoystickPort(*this, 2, id - JOYSTICK_GUID);
    if (port)
        port->m_Info.m_Instance = instance;
    if (port && id >= JOYSTICK_GUID)
        if (SController* controller = FindController(2, id - JOYSTICK_GUID))
        {
            const char* name = SDL_JoystickName(static_cast<SDL_Joystick*>(controller->m_Handle));
            snprintf(port->m_Info.m_ProductName, sizeof(port->m_Info.m_ProductName), "%s", name ? name : "");
        }
    return port;
}

uint32_t CSdlInputPlatform::PadGetState(uint32_t user, SPadState& out)
{
    PumpEvents();
    SController* controller = user < 4 ? FindController(0, user) : nullptr;
    if (!controller)
        return PAD_NOT_CONNECTED;
    SDL_GameController* pad = static_cast<SDL_GameController*>(controller->m_Handle);
    static const std::pair<SDL_GameControllerButton, uint16_t> BUTTONS[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},        {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},            {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},            {SDL_CONTROLLER_BUTTON_Y, 0x8000}};
    SPadState state;
    for (const auto& entry : BUTTONS)
        if (SDL_GameControllerGetButton(pad, entry.first))
            state.m_Buttons = uint16_t(state.m_Buttons | entry.second);
    auto trigger = [pad](SDL_GameControllerAxis axis) {
        return uint8_t(std::max<int32_t>(0, SDL_GameControllerGetAxis(pad, axis)) * 255 / 32767);
    };
    state.m_LeftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    state.m_RightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // SDL's vertical axes grow downwards; the pad state's grow upwards.
    state.m_LeftX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    state.m_LeftY = Negate(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    state.m_RightX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    state.m_RightY = Negate(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    state.m_Packet = SDL_GetTicks();
    out = state;
    return PAD_SUCCESS;
}

uint32_t CSdlInputPlatform::PadSetState(uint32_t user, const SPadVibration& vibration)
{
    SController* controller = user < 4 ? FindController(0, user) : nullptr;
    if (!controller)
        return PAD_NOT_CONNECTED;
    // Held until changed: the longest rumble SDL takes, renewed by every call.
    SDL_GameControllerRumble(static_cast<SDL_GameController*>(controller->m_Handle), vibration.m_Left,
                             vibration.m_Right, 0xFFFF);
    return PAD_SUCCESS;
}

int32_t CSdlInputPlatform::VendorPadInit()
{
    return m_Open ? 0 : -1;
}

int32_t CSdlInputPlatform::VendorPadOpen(int32_t, int32_t, int32_t)
{
    // Handle n is the n-th PS4 pad; the first one here.
    return FindController(1, 0) ? 0 : -1;
}

int32_t CSdlInputPlatform::VendorPadReadState(int32_t handle, SVendorPadData& out)
{
    SController* controller = handle >= 0 ? FindController(1, uint32_t(handle)) : nullptr;
    out = SVendorPadData();
    if (!controller)
        return -1;
    out.m_Bytes[VENDOR_PAD_CONNECTED_BYTE] =
        SDL_GameControllerGetAttached(static_cast<SDL_GameController*>(controller->m_Handle)) ? 1 : 0;
    return 0;
}

int32_t CSdlInputPlatform::VendorPadSetVibration(int32_t handle, uint8_t large, uint8_t small)
{
    SController* controller = handle >= 0 ? FindController(1, uint32_t(handle)) : nullptr;
    if (!controller)
        return -1;
    SDL_GameControllerRumble(static_cast<SDL_GameController*>(controller->m_Handle), uint16_t(large * 257),
                             uint16_t(small * 257), 0xFFFF);
    return 0;
}

int32_t CSdlInputPlatform::VendorPadClose(int32_t)
{
    return 0;
}

bool CSdlInputPlatform::IsForegroundWindow(void*)
{
    PumpEvents();
    return m_Focus;
}

uint64_t CSdlInputPlatform::GetTimeUs()
{
    return m_Clock ? m_Clock(m_ClockContext) : SDL_GetTicks64() * 1000;
}
} // namespace InputPlatform
