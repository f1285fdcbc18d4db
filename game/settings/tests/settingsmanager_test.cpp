// Tests of the settings value store.
#include <gtest/gtest.h>

#include "game/settings/settingsmanager.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
TEST(SettingsManager, StoresValuesPerTypeAndAnswersNotSetOtherwise)
{
    CSettingsManager settings;
    EXPECT_EQ(SETTING_NOT_SET, settings.GetSettingValue(56));
    settings.SetSettingValue(56, 70);
    settings.SetSettingValue(1, 0);
    settings.SetSettingValue(120, 3);
    EXPECT_EQ(70, settings.GetSettingValue(56));
    EXPECT_EQ(0, settings.GetSettingValue(1));
    EXPECT_EQ(3, settings.GetSettingValue(120));
    EXPECT_EQ(SETTING_NOT_SET, settings.GetSettingValue(59));
}

TEST(SettingsManager, TypesOutsideTheRangeAssertAndReadNothing)
{
#if VD_ASSERTS_ENABLED
    const i32 bad[] = {0, -5, 121, 100000};
    CSettingsManager settings;
    for (i32 type : bad)
    {
        SCOPED_TRACE(type);
        CAssertRecorder recorder;
        settings.SetSettingValue(type, 9);
        EXPECT_EQ(SETTING_NOT_SET, settings.GetSettingValue(type));
        EXPECT_EQ(2u, recorder.Count());
        EXPECT_TRUE(recorder.Saw("type > EFirstSettingType && type < ENumSettingTypes"));
    }
#endif
}
} // namespace
