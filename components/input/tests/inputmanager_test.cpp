// Tests of the device-less input manager.
#include <gtest/gtest.h>

#include "components/input/inputmanager.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
TEST(InputManager, BlockCountBalancesAndQueriesReportNothing)
{
    CInputManager input;
    CInputContext& context = input.GetContext();
    EXPECT_FALSE(context.GetActionQuery(0).m_Blocked);
    EXPECT_FALSE(context.GetActionQuery(0).WasActionPressed(3));
    EXPECT_FALSE(context.GetActionQuery(0).IsActionDown(3));
    context.IncrementCount();
    context.IncrementCount();
    context.DecrementCount();
    EXPECT_TRUE(context.GetActionQuery(0).m_Blocked);
    context.DecrementCount();
    EXPECT_FALSE(context.IsBlocked());
    EXPECT_TRUE(context.GetActionQuery(CInputContext::MAX_PLAYERS).m_Blocked) << "slot past the players";
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    context.DecrementCount();
    EXPECT_TRUE(recorder.Saw("m_BlockCount > 0"));
    EXPECT_EQ(0u, context.GetBlockCount());
#endif
    CInputDeviceManager devices;
    EXPECT_EQ(0u, devices.GetDeviceCount());
}
} // namespace
