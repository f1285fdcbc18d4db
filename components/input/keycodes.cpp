// The scan-code table and the display names of key codes.
#include "components/input/keycodes.h"

#include "components/base/locator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/hashstring/hashstring.h"

namespace Input
{
// Indexed by keyboard scan code.
const u8 ScanCodeToKeyCode[256] = {
    255,  62,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  60,  63,  64,  65, // 0x00
     16,  22,   4,  17,  19,  24,  20,   8,  14,  15,  66,  67,  50,  53,   0,  18, // 0x10
      3,   5,   6,   7,   9,  10,  11,  68,  69,  70,  51,  71,  25,  23,   2,  21, // 0x20
      1,  13,  12,  72,  73,  74,  52,  75,  77,  48,  78,  36,  37,  38,  39,  40, // 0x30
     41,  42,  43,  44,  45,  79,  80,  99, 100, 101,  61,  96,  97,  98,  59,  93, // 0x40
     94,  95, 102,  82, 255, 255, 114,  46,  47, 255, 255, 255, 255, 255, 255, 255, // 0x50
    255, 255, 255, 255, 183, 184, 185, 255, 255, 255, 255, 255, 255, 255, 255, 255, // 0x60
    186, 255, 255, 187,  76, 255, 255,  81,  85, 188,  87, 189, 255, 190, 191,  88, // 0x70
     89, 255,  91,  92, 255, 255, 255, 255, 255, 255, 255, 255, 255, 192, 255, 255, // 0x80
    193, 194, 195, 196, 197, 198, 199, 200, 255, 201, 255, 255,  83,  54, 255, 255, // 0x90
    202, 203, 204, 255, 205, 255, 255, 255, 255, 255, 255, 255, 255, 255, 206, 255, // 0xA0
    207, 255, 208, 209, 255,  76, 255, 210,  84, 255, 255, 255, 255, 255, 255, 255, // 0xB0
    255, 255, 255, 255, 255,  81, 255,  85,  55,  87, 255,  57, 255,  58, 255,  86, // 0xC0
     56,  88,  89,  90, 255, 255, 255, 255, 255, 255, 255,  91,  92, 211, 212, 213, // 0xD0
    255, 255, 255, 214, 255, 215, 216, 217, 218, 219, 220, 221, 222, 223, 255, 255, // 0xE0
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, // 0xF0
};

namespace
{
constexpr u32 FIRST_NAMED_KEY = 48;
constexpr u32 LAST_NAMED_KEY = 113;

// Key codes 48 to 113: a literal sign, a text name to localise, or null (no name).
struct SKeyName
{
    const char* m_Text;
    bool m_Literal;
};

const SKeyName NAMED_KEYS[LAST_NAMED_KEY - FIRST_NAMED_KEY + 1] = {
    {"key_pc_space", false},           {"key_pc_backspace", false},    {"key_pc_return", false},
    {"key_pc_lshift", false},          {"key_pc_rshift", false},       {"key_pc_lcontrol", false},
    {"key_pc_rcontrol", false},        {"key_pc_up", false},           {"key_pc_down", false},
    {"key_pc_left", false},            {"key_pc_right", false},        {"key_pc_numpad_plus", false},
    {"-", true},                       {"key_pc_numpad_minus", false}, {"key_pc_escape", false},
    {"=", true},                       {"key_pc_back", false},         {"key_pc_tab", false},
    {"[", true},                       {"]", true},                    {";", true},
    {"'", true},                       {"`", true},                    {"\\", true},
    {",", true},                       {".", true},                    {"/", true},
    {"key_pc_numpad_multiply", false}, {"key_pc_numpad_divide", false}, {"key_pc_lalt", false},
    {"key_pc_capslock", false},        {"key_pc_numlock", false},      {nullptr, false},
    {nullptr, false},                  {"key_pc_decimal", false},      {"key_pc_numpad_enter", false},
    {"key_pc_ralt", false},            {"key_pc_home", false},         {"key_pc_end", false},
    {"key_pc_pageup", false},          {"key_pc_pagedown", false},     {"key_pc_insert", false},
    {"key_pc_delete", false},          {"key_pc_lwin", false},         {"key_pc_rwin", false},
    {"key_pc_numpad_1", false},        {"key_pc_numpad_2", false},     {"key_pc_numpad_3", false},
    {"key_pc_numpad_4", false},        {"key_pc_numpad_5", false},     {"key_pc_numpad_6", false},
    {"key_pc_numpad_7", false},        {"key_pc_numpad_8", false},     {"key_pc_numpad_9", false},
    {"key_pc_numpad_0", false},        {"key_pc_mouseleft", false},    {"key_pc_mouseright", false},
    {"key_pc_mousedown", false},       {"key_pc_mouseup", false},      {"key_pc_mwheelup", false},
    {"key_pc_mwheeldown", false},      {"key_pc_mouse1", false},       {"key_pc_mouse2", false},
    {"key_pc_mouse3", false},          {"key_pc_mouse4", false},       {"key_pc_mouse5", false},
};

// Letters, digits and F-keys as zero-terminated texts.
const char* const SHORT_NAMES[FIRST_NAMED_KEY] = {
    "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",   "M",   "N",   "O",   "P",
    "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "1",  "2",   "3",   "4",   "5",   "6",
    "7",  "8",  "9",  "0",  "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",  "F9",  "F10", "F11", "F12"};

// The hashed text names, computed and registered once (thread-safe local static).
const u32* NameHashes()
{
    static const struct SHashes
    {
        u32 m_Values[LAST_NAMED_KEY - FIRST_NAMED_KEY + 1] = {};
        SHashes()
        {
            for (u32 i = 0; i <= LAST_NAMED_KEY - FIRST_NAMED_KEY; ++i)
            {
                const SKeyName& name = NAMED_KEYS[i];
                if (!name.m_Text || name.m_Literal)
                    continue;
                m_Values[i] = HashString(name.m_Text);
                HashStringRegister(m_Values[i], name.m_Text);
            }
        }
    } s_Hashes;
    return s_Hashes.m_Values;
}
} // namespace

const char* GetKeyDisplayName(u32 key_code)
{
    if (key_code < FIRST_NAMED_KEY)
        return SHORT_NAMES[key_code];
    if (key_code <= LAST_NAMED_KEY)
    {
        const SKeyName& name = NAMED_KEYS[key_code - FIRST_NAMED_KEY];
        if (name.m_Literal)
            return name.m_Text;
        if (name.m_Text)
        {
            const u32 hash = NameHashes()[key_code - FIRST_NAMED_KEY];
            const char* text = CLocator::Instance ? CLocator::Instance->GetString(hash) : nullptr;
            return text ? text : "";
        }
    }
    VD_LOG(E_LOG_WARNING, "DEFAULT", "Unsupported key name!");
    return " ";
}
} // namespace Input
