// Tests of the key-code table and the key display names.
#include <gtest/gtest.h>

#include "components/base/locator.h"
#include "components/input/keycodes.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/logcapture.h"

namespace
{
using namespace Input;

TEST(KeyCodes, ScanCodesMapToKeyCodes)
{
    struct SCase
    {
        u32 m_Scan;
        u32 m_Key;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x1E, 0, "A"},          {0x2C, 25, "Z"},           {0x02, 26, "digit 1"},  {0x0B, 35, "digit 0"},
        {0x3B, 36, "F1"},        {0x58, 47, "F12"},         {0x0E, 64, "backspace is 64, not 49"},
        {0x56, 114, "102nd key"}, {0xB5, 76, "numpad divide's second code"}, {0x64, 183, "F13"},
        {0xED, 223, "media select"}, {0x00, 255, "no key"}, {0xFF, 255, "no key at the top"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Key, ScanCodeToKeyCode[c.m_Scan]);
    }
}

TEST(KeyCodes, DisplayNames)
{
    CLogCapture log;
    EXPECT_STREQ("C", GetKeyDisplayName(2));
    EXPECT_STREQ("0", GetKeyDisplayName(35));
    EXPECT_STREQ("F12", GetKeyDisplayName(47));
    EXPECT_STREQ("-", GetKeyDisplayName(60));
    EXPECT_STREQ("\\", GetKeyDisplayName(71));
    EXPECT_EQ(0u, log.Count("Unsupported key name!"));

    // A text name: the locator's text, "" without one.
    CLocator locator;
    CLocator* previous = CLocator::Instance;
    CLocator::Instance = &locator;
    EXPECT_STREQ("", GetKeyDisplayName(48)) << "no localised text";
    locator.AddString(HashString("key_pc_space"), "Space");
    EXPECT_STREQ("Space", GetKeyDisplayName(48));
    CLocator::Instance = nullptr;
    EXPECT_STREQ("", GetKeyDisplayName(48)) << "no locator";
    CLocator::Instance = previous;

    for (u32 code : {80u, 81u, 114u, 115u, 200u})
    {
        SCOPED_TRACE(code);
        log.Clear();
        EXPECT_STREQ(" ", GetKeyDisplayName(code));
#if VD_LOG_ENABLED
        EXPECT_EQ(1u, log.Count("Unsupported key name!"));
#endif
    }
}
} // namespace
