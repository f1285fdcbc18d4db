// Key codes: the one small number that names every bindable key, mouse input and pad control; the table
// from keyboard scan codes to key codes and the display name of a key code.
#pragma once

#include "libs/corelibs/base/types.h"

namespace Input
{
/// Key codes of the named keys, mouse inputs and pad controls that code refers to.
enum EKeyCode : u8
{
    E_KEY_A = 0,
    E_KEY_Z = 25,
    E_KEY_1 = 26,
    E_KEY_0 = 35,
    E_KEY_F1 = 36,
    E_KEY_F12 = 47,
    E_KEY_SPACE = 48,
    E_KEY_RETURN = 50,
    E_KEY_BACK = 64,
    E_KEY_TAB = 65,
    E_KEY_MOUSE_LEFT = 103,
    E_KEY_MOUSE_RIGHT = 104,
    E_KEY_MOUSE_DOWN = 105,
    E_KEY_MOUSE_UP = 106,
    E_KEY_MOUSE_WHEEL_UP = 107,
    E_KEY_MOUSE_WHEEL_DOWN = 108,
    E_KEY_MOUSE1 = 109,
    E_KEY_MOUSE5 = 113,
    E_KEY_OEM_102 = 114,
    E_KEY_PAD_A = 115,
    E_KEY_PAD_B = 116,
    E_KEY_PAD_X = 117,
    E_KEY_PAD_Y = 118,
    E_KEY_PAD_LEFT_TRIGGER = 119,
    E_KEY_PAD_RIGHT_TRIGGER = 120,
    E_KEY_PAD_RIGHT_SHOULDER = 121,
    E_KEY_PAD_LEFT_SHOULDER = 122,
    E_KEY_PAD_DPAD_UP = 123,
    E_KEY_PAD_DPAD_DOWN = 124,
    E_KEY_PAD_DPAD_LEFT = 125,
    E_KEY_PAD_DPAD_RIGHT = 126,
    E_KEY_PAD_LEFT_STICK_UP = 127,
    E_KEY_PAD_LEFT_STICK_DOWN = 128,
    E_KEY_PAD_LEFT_STICK_RIGHT = 129,
    E_KEY_PAD_LEFT_STICK_LEFT = 130,
    E_KEY_PAD_RIGHT_STICK_UP = 131,
    E_KEY_PAD_RIGHT_STICK_DOWN = 132,
    E_KEY_PAD_RIGHT_STICK_RIGHT = 133,
    E_KEY_PAD_RIGHT_STICK_LEFT = 134,
    E_KEY_PAD_LEFT_THUMB = 135,
    E_KEY_PAD_RIGHT_THUMB = 136,
    E_KEY_PAD_START = 137,
    E_KEY_PAD_BACK = 138,
    E_KEY_NONE = 255,
};

/// Key code of every keyboard scan code; 255 where a scan code names no key.
extern const u8 ScanCodeToKeyCode[256];

/// The text shown for a key code: letters, digits, F-keys and literal signs as they are; named keys
/// their localised text ("" when the locator has none); anything else logs "Unsupported key name!" and
/// answers " ". Never null.
const char* GetKeyDisplayName(u32 key_code);
} // namespace Input
